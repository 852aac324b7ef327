#!/usr/bin/env bash
# Drives the real program under Xvfb the way a person does — start, create an account, log in, go
# through the seven views, about box, options, timed shutdown, lock and unlock with the privacy key,
# back up, restore, quit — and saves a screenshot of each step.
#   tools/shell_screenshots.sh [OUTDIR]        (default: ./shots; needs xvfb-run, xdotool, imagemagick)
# There is no window manager, so the pictures show the windows without title bars; the script finds
# every window by its exact caption, which checks the captions.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="${VELORA_BUILD_DIR:-$root/build}/bin"
out="$(mkdir -p "${1:-$root/shots}" && cd "${1:-$root/shots}" && pwd)"
if [[ -z "${VELORA_IN_XVFB:-}" ]]; then
  exec env VELORA_IN_XVFB=1 xvfb-run -a -s '-screen 0 1280x1024x24' "$0" "$out"
fi

work="$(mktemp -d)"
export XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home"
mkdir -p -m 700 "$XDG_RUNTIME_DIR" "$HOME"
data="$work/velora"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

# The id of the visible window titled exactly $1, waiting up to 10 s.
wait_window() {
  local id=""
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -1 || true)
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    sleep 0.05
  done
  echo "window '$1' did not appear" >&2
  import -window root "$out/failure.png" || true
  return 1
}
wait_gone() {
  for _ in $(seq 200); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.05
  done
  echo "window '$1' did not close" >&2
  return 1
}
# Keyboard focus to a window, with the pointer parked at its right edge (away from tooltips).
focus() {
  local WIDTH=100 HEIGHT=100
  eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null | grep -E '^(WIDTH|HEIGHT)=')"
  xdotool mousemove --window "$1" $((WIDTH - 3)) $((HEIGHT / 2)) windowfocus --sync "$1" 2>/dev/null || true
  sleep 0.3
}
shot() { sleep 0.4; import -frame -window "$1" "$out/$2.png" 2>/dev/null || import -window "$1" "$out/$2.png"; echo "saved $out/$2.png"; }
keys() { xdotool key --delay 80 "$@"; }
text() { xdotool type --delay 40 "$1"; }

"$bin/velora" --home "$data" >"$work/velora.log" 2>&1 &
velora=$!
pids+=($velora)

login=$(wait_window '系统登录')
focus "$login"
shot "$login" 01_login

keys alt+n
newuser=$(wait_window '添加用户')
focus "$newuser"
shot "$newuser" 02_new_user
text demo; keys Return; text pw123; keys Return; text pw123; keys Return
wait_gone '添加用户'

focus "$login"
text demo; keys Tab; text pw123; keys Return
main=$(wait_window 'Velora，帮助您成功的个人管理软件')
focus "$main"
shot "$main" 03_main_view0

# The seven views through the 视图 menu.
for view in 1 2 3 4 5 6 0; do
  keys alt+v
  for _ in $(seq "$view"); do keys Down; done
  keys Return
  shot "$main" "04_main_view$view"
done

# Each menu open (the whole screen, since a menu is a window of its own).
for menu in f:file o:operations v:view t:tools h:help; do
  focus "$main"
  keys "alt+${menu%%:*}"
  sleep 0.5
  import -window root "$out/05_menu_${menu#*:}.png"
  echo "saved $out/05_menu_${menu#*:}.png"
  keys Escape
done

focus "$main"
keys alt+h Up Return
about=$(wait_window '关于Velora')
shot "$about" 06_about
focus "$about"; keys Escape; wait_gone '关于Velora'

focus "$main"
keys alt+t Up Return
options=$(wait_window '系统')
shot "$options" 07_options
focus "$options"; keys Escape; wait_gone '系统'

# 工具 opens on its first enabled item: 定时关机 (密码保险箱 waits for the password safe).
focus "$main"
keys alt+t Return
shutdown=$(wait_window '定时关机')
shot "$shutdown" 08_timed_shutdown
focus "$shutdown"; keys Escape

focus "$main"
keys alt+t Down Return
compacted=$(wait_window 'Velora')
focus "$compacted"
shot "$compacted" 09_compacted
keys Return
wait_gone 'Velora'

# Lock with the privacy key (Alt + Z), unlock with the password.
focus "$main"
keys alt+z
wait_gone 'Velora，帮助您成功的个人管理软件'
keys alt+z
unlock=$(wait_window '输入密码')
focus "$unlock"
shot "$unlock" 10_unlock
text pw123; keys Return
main=$(wait_window 'Velora，帮助您成功的个人管理软件')

# Back up to a file of our own, then restore it.
focus "$main"
keys alt+t Down Down Return
save=$(wait_window 'Velora数据备份')
focus "$save"
shot "$save" 11_backup_dialog
# The dialog opens in the data folder with the suggested name selected; ".lcg" is added.
keys ctrl+a; text mybackup; keys Return
wait_gone 'Velora数据备份'
for _ in $(seq 100); do [[ -f "$data/mybackup.lcg" ]] && break; sleep 0.1; done
[[ -f "$data/mybackup.lcg" ]] || { echo "backup file missing" >&2; exit 1; }

focus "$main"
keys alt+t Down Down Down Return
open=$(wait_window 'Velora数据恢复')
focus "$open"
keys ctrl+a; text mybackup.lcg; keys Return
sleep 1
ask=$(wait_window 'Velora')
focus "$ask"
shot "$ask" 12_restore_question
keys Return   # 是
check=$(wait_window '密码验证')
focus "$check"
shot "$check" 13_restore_password
text demo; keys Tab; text pw123; keys Return
overwrite=$(wait_window 'Velora')
focus "$overwrite"
shot "$overwrite" 14_restore_overwrite
keys Return   # 是
done_box=$(wait_window 'Velora')
focus "$done_box"
shot "$done_box" 15_restore_done
keys Return
for _ in $(seq 100); do kill -0 "$velora" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$velora" 2>/dev/null; then echo "velora did not end after the restore" >&2; exit 1; fi
echo "the program ended after the restore, as it should"

# Start again: the remembered login is off, so log in by hand and quit through the menu.
"$bin/velora" --home "$data" >>"$work/velora.log" 2>&1 &
velora=$!
pids+=($velora)
login=$(wait_window '系统登录')
focus "$login"
text demo; keys Tab; text pw123; keys Return
main=$(wait_window 'Velora，帮助您成功的个人管理软件')
focus "$main"
keys alt+f Up Return
for _ in $(seq 100); do kill -0 "$velora" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$velora" 2>/dev/null; then echo "velora did not end on 退出" >&2; exit 1; fi
echo "quit through 退出: done"
