#!/usr/bin/env bash
# Runs a screenshot program of tools/screenshots once per language, each in an X server of its
# own. Needs a build configured with -DVELTRAC_BUILD_TOOLS=ON.
# Usage: scripts/language_screenshots.sh PROGRAM OUT_DIR [BUILD_DIR]
set -euo pipefail
program=${1:?usage: language_screenshots.sh PROGRAM OUT_DIR [BUILD_DIR]}
out=${2:?usage: language_screenshots.sh PROGRAM OUT_DIR [BUILD_DIR]}
build=${3:-build}
tool="$build/bin/$program"
[ -x "$tool" ] || { echo "$tool missing: configure with -DVELTRAC_BUILD_TOOLS=ON" >&2; exit 1; }
for lang in fr de it; do
    dir="$out/$lang"
    mkdir -p "$dir"
    xvfb-run -a -s "-screen 0 1366x768x24" env QT_QPA_PLATFORM=xcb timeout 120 "$tool" "$dir" "$lang" \
        >"$dir/log.txt" 2>&1 || echo "failed: $lang" >&2
done
echo "screenshots in $out"
