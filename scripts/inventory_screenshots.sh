#!/usr/bin/env bash
# Screenshots of the inventory's attach and delete commands in the three languages.
# Usage: scripts/inventory_screenshots.sh OUT_DIR [BUILD_DIR]
exec "$(dirname "$0")/language_screenshots.sh" veltrac-inventory-screenshots "$@"
