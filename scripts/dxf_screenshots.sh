#!/usr/bin/env bash
# Screenshots of the real window with every DXF drawing of a folder imported, one per drawing,
# in an X server of its own. Needs a build configured with -DVELTRAC_BUILD_TOOLS=ON.
# Usage: scripts/dxf_screenshots.sh OUT_DIR [BUILD_DIR] [DXF_DIR] [LANG] [THEME]
set -euo pipefail
out=${1:?usage: dxf_screenshots.sh OUT_DIR [BUILD_DIR] [DXF_DIR] [LANG] [THEME]}
build=${2:-build}
drawings=${3:-../shared/fixtures/dxf}
tool="$build/bin/veltrac-dxf-screenshots"
[ -x "$tool" ] || { echo "$tool missing: configure with -DVELTRAC_BUILD_TOOLS=ON" >&2; exit 1; }
mkdir -p "$out"
exec 3< <(Xvfb -displayfd 1 -screen 0 1366x768x24 -nolisten tcp 2>/dev/null & echo "pid $!")
read -r _ pid <&3
read -r display <&3
DISPLAY=":$display" QT_QPA_PLATFORM=xcb timeout 300 "$tool" "$out" "$drawings" "${4:-fr}" \
    "${5:-flatly}" || echo "failed" >&2
kill "$pid" 2>/dev/null || true
echo "screenshots in $out"
