#!/usr/bin/env bash
# Runs the X11-only platform tests (global hot keys, tray icon) inside the X server that
# xvfb-run started, with a tray host when trayer is installed.
set -euo pipefail
exe="$1"
tray_pid=""
if command -v trayer >/dev/null 2>&1; then
  trayer --edge top --align right --widthtype request --height 24 >/dev/null 2>&1 &
  tray_pid=$!
  # Give the tray host a moment to claim the notification-area selection.
  sleep 1
fi
status=0
QT_QPA_PLATFORM=xcb "$exe" --gtest_filter='GlobalHotKeys.*:TrayIcon.*' || status=$?
if [[ -n "$tray_pid" ]]; then kill "$tray_pid" 2>/dev/null || true; fi
exit "$status"
