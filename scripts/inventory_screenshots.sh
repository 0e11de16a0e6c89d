#!/usr/bin/env bash
# Screenshots of the inventory's attach and delete commands in the real window in the three
# languages, each in an X server of its own. Needs a build configured with
# -DVELTRAC_BUILD_TOOLS=ON. Usage: scripts/inventory_screenshots.sh OUT_DIR [BUILD_DIR]
set -euo pipefail
out=${1:?usage: inventory_screenshots.sh OUT_DIR [BUILD_DIR]}
build=${2:-build}
tool="$build/bin/veltrac-inventory-screenshots"
[ -x "$tool" ] || { echo "$tool missing: configure with -DVELTRAC_BUILD_TOOLS=ON" >&2; exit 1; }
for lang in fr de it; do
    dir="$out/$lang"
    mkdir -p "$dir"
    xvfb-run -a -s "-screen 0 1366x768x24" env QT_QPA_PLATFORM=xcb timeout 120 "$tool" "$dir" "$lang" \
        >"$dir/log.txt" 2>&1 || echo "failed: $lang" >&2
done
echo "screenshots in $out"
