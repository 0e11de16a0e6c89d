#!/usr/bin/env bash
# The start window in every language and theme, each shot twice: at the first start (nothing in
# the user's cache folder) and at the next one (the glyph pictures kept by the first). Shots of
# two builds can then be compared pixel by pixel.
# Usage: scripts/startup_screenshots.sh OUT_DIR [PROGRAM]
set -euo pipefail
out=${1:?usage: startup_screenshots.sh OUT_DIR [PROGRAM]}
here=$(cd "$(dirname "$0")/.." && pwd)
export VELTRAC_BIN=${2:-$here/build/bin/veltrac}
mkdir -p "$out"
for lang in fr de it; do
    for theme in flatly solar darkly; do
        home=$(mktemp -d)
        mkdir -p "$home/Veltrac"
        printf '{"language": "%s", "theme": "%s"}\n' "$lang" "$theme" >"$home/Veltrac/config.json"
        VELTRAC_SHOT_HOME=$home "$here/tools/shot_window.sh" "$out/$lang-$theme-first.png" 1366x768
        VELTRAC_SHOT_HOME=$home "$here/tools/shot_window.sh" "$out/$lang-$theme-next.png" 1366x768
        rm -rf "$home"
    done
done
echo "screenshots in $out"
