#!/usr/bin/env bash
# Measures the desktop program under Xvfb, as a person meets it:
#   - start to login window shown (target < 1 s)
#   - login to main window shown, for a user with the template data (target < 1.5 s)
#   - view switching once the view exists (target < 100 ms)
#   - resident memory after login, no editor open (target < 150 MB)
#   tools/measure_shell.sh [RUNS]     (default 5 runs; needs xvfb-run and xdotool)
# Windows are found by their exact captions with xdotool, polled every 10 ms, so each figure
# carries up to about 15 ms of polling on top.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bin="${VELORA_BUILD_DIR:-$root/build}/bin"
runs="${1:-5}"
if [[ -z "${VELORA_IN_XVFB:-}" ]]; then
  exec env VELORA_IN_XVFB=1 xvfb-run -a -s '-screen 0 1280x1024x24' "$0" "$@"
fi

work="$(mktemp -d)"
export XDG_RUNTIME_DIR="$work/runtime" HOME="$work/home"
mkdir -p -m 700 "$XDG_RUNTIME_DIR" "$HOME"
pid=""
cleanup() { [[ -n "$pid" ]] && kill "$pid" 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
# Waits until a window titled exactly $1 is visible; prints the time it was seen.
seen_at() {
  for _ in $(seq 1000); do
    if xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; then now_ms; return 0; fi
    sleep 0.01
  done
  echo "window '$1' did not appear" >&2
  return 1
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : int((a[NR/2]+a[NR/2+1])/2))}'; }
stop() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; pid=""; }

home="$work/velora"
printf 'pw123\n' | "$bin/velora-cli" --home "$home" user add demo
key=$(grep -E '^LoginIniKey=' "$home/config.ini" 2>/dev/null | cut -d= -f2- || true)
key="${key:-morbelquin}"

# 1. Start to login window shown (the remembered login off).
starts=()
for _ in $(seq "$runs"); do
  t0=$(now_ms)
  "$bin/velora" --home "$home" >/dev/null 2>&1 &
  pid=$!
  t1=$(seen_at '系统登录')
  starts+=($((t1 - t0)))
  stop
done

# 2. Login to main window shown: the remembered login runs as soon as the login window shows.
cat >"$home/config.ini" <<INI
[LOGIN]
AUTO=1
UNAME=$("$bin/velora-cli" cipher encrypt "$key" demo)
UPWD=$("$bin/velora-cli" cipher encrypt "$key" pw123)
INI
logins=()
rss=()
for _ in $(seq "$runs"); do
  "$bin/velora" --home "$home" >/dev/null 2>&1 &
  pid=$!
  t1=$(seen_at '系统登录')
  t2=$(seen_at 'Velora，帮助您成功的个人管理软件')
  logins+=($((t2 - t1)))
  sleep 1
  rss+=($(awk '/^VmRSS:/ {print int($2 / 1024)}' "/proc/$pid/status"))
  stop
done

# 3. View switching, measured inside the process by the main-window test suite on this display.
switching=$(QT_QPA_PLATFORM=xcb "$bin/ui_mainwindow_test" viewSwitchingIsQuick 2>&1 | grep -o 'view switch: .*' || echo 'view switch: not measured')

echo "start to login window shown: median $(printf '%s\n' "${starts[@]}" | median) ms (runs: ${starts[*]}; target < 1000)"
echo "login to main window shown:  median $(printf '%s\n' "${logins[@]}" | median) ms (runs: ${logins[*]}; target < 1500)"
echo "${switching} (target < 100 ms)"
echo "resident memory after login: median $(printf '%s\n' "${rss[@]}" | median) MB (runs: ${rss[*]}; target < 150)"
