#!/usr/bin/env bash
# The real window under Xvfb: the probe program's menu bar shows in a screenshot, File opens on
# a click and on Alt+F, and a click on File > Exit delivers WM_COMMAND 40006.
set -euo pipefail
probe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
xvfb_pid=""
probe_pid=""
cleanup() {
  [ -n "$probe_pid" ] && kill -9 "$probe_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# a free display
display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display"; exit 1; }
Xvfb "$display" -screen 0 640x480x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY="$display"
for _ in $(seq 50); do xdotool getmouselocation >/dev/null 2>&1 && break; sleep 0.1; done

SDL_VIDEODRIVER=x11 "$probe" >"$work/out.txt" 2>&1 &
probe_pid=$!
for _ in $(seq 100); do grep -q ready "$work/out.txt" && break; sleep 0.1; done
grep -q ready "$work/out.txt" || { echo "probe did not start"; cat "$work/out.txt"; exit 1; }

shot() { xwd -root -silent -out "$work/$1.xwd"; python3 "$here/xwd_image.py" "$2" "$work/$1.xwd"; }
# the screenshot taken again until it passes the check, for up to ten seconds
shot_until() {
  for _ in $(seq 100); do shot "$1" "$2" >/dev/null && break; sleep 0.1; done
  shot "$1" "$2"
}

echo "menu bar:"; shot_until bar menubar
# File opens on a click, closes on a second one
xdotool mousemove --sync 15 9 click 1
echo "File clicked:"; shot_until clicked popup
xdotool click 1
echo "File clicked again:"; shot_until closed nopopup
# and opens on Alt with its mnemonic
xdotool mousemove --sync 300 200
xdotool key alt+f
echo "Alt+F:"; shot_until mnemonic popup
# File > Exit
xdotool mousemove --sync 25 75
xdotool click 1
for _ in $(seq 50); do kill -0 "$probe_pid" 2>/dev/null || break; sleep 0.1; done
cat "$work/out.txt"
grep -qx "WM_COMMAND 40006" "$work/out.txt" || { echo "no WM_COMMAND 40006"; exit 1; }
if kill -0 "$probe_pid" 2>/dev/null; then echo "probe did not quit"; exit 1; fi
probe_pid=""
echo "menu bar test passed"
