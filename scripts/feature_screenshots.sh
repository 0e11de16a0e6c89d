#!/usr/bin/env bash
# Screenshots of the sheet-orientation and roof-slope menus and of the toolbar in the three
# languages. Usage: scripts/feature_screenshots.sh OUT_DIR [BUILD_DIR]
exec "$(dirname "$0")/language_screenshots.sh" veltrac-feature-screenshots "$@"
