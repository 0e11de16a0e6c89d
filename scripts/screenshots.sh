#!/usr/bin/env bash
# Screenshots of the real window in every language and theme at two screen sizes, each run in
# an X server of its own. Needs a build configured with -DVELTRAC_BUILD_TOOLS=ON.
# Usage: scripts/screenshots.sh OUT_DIR [BUILD_DIR] [FIXTURES_DIR]
set -euo pipefail
out=${1:?usage: screenshots.sh OUT_DIR [BUILD_DIR] [FIXTURES_DIR]}
build=${2:-build}
fixtures=${3:-../shared/fixtures}
tool=${TOOL:-"$build/bin/veltrac-screenshots"}
[ -x "$tool" ] || { echo "$tool missing: configure with -DVELTRAC_BUILD_TOOLS=ON" >&2; exit 1; }
shoot() {
    local size=$1 lang=$2 theme=$3 dir="$out/$1/$2-$3"
    mkdir -p "$dir"
    exec 3< <(Xvfb -displayfd 1 -screen 0 "${size}x24" -nolisten tcp 2>/dev/null & echo "pid $!")
    local display pid
    read -r _ pid <&3
    read -r display <&3
    DISPLAY=":$display" QT_QPA_PLATFORM=xcb timeout 120 "$tool" "$dir" "$lang" "$theme" "$fixtures" \
        >"$dir/log.txt" 2>&1 || echo "failed: $size $lang $theme" >&2
    kill "$pid" 2>/dev/null || true
}
for size in 1366x768 1920x1080; do
    for lang in fr de it; do
        for theme in flatly solar darkly; do
            shoot "$size" "$lang" "$theme" &
        done
        wait
    done
done
echo "screenshots in $out"
