#!/bin/sh
# Screenshot of the real window under a virtual display: tools/shot_window.sh OUT.png [SIZE] [ARGS...]
# Opens the program with its own settings folder, waits for it to draw and captures the screen.
# VELTRAC_SHOT_HOME names a settings and cache folder to use (and keep) instead of a fresh one.
set -e
out=$1; size=${2:-1366x768}; shift 2 || true
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${VELTRAC_BIN:-$here/build/bin/veltrac}
home=${VELTRAC_SHOT_HOME:-$(mktemp -d)}
xvfb-run -a -s "-screen 0 ${size}x24" sh -c "
  APPDATA=$home XDG_CONFIG_HOME=$home HOME=$home \"$bin\" $* &
  pid=\$!
  sleep ${VELTRAC_SHOT_WAIT:-4}
  ${VELTRAC_SHOT_KEYS:+xdotool search --sync --onlyvisible --class veltrac windowactivate --sync key $VELTRAC_SHOT_KEYS; sleep 1;}
  import -window root \"$out\"
  kill \$pid"
[ -n "${VELTRAC_SHOT_HOME:-}" ] || rm -rf "$home"
