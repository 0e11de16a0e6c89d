#!/bin/sh
# Rebuilds resources/Logo-images from scripts/make_logos.cpp (needs the Qt 6 development files).
set -e
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
c++ -std=c++20 -fPIC -O1 "$here/make_logos.cpp" -o "$tmp/make_logos" $(pkg-config --cflags --libs Qt6Gui)
QT_QPA_PLATFORM=offscreen "$tmp/make_logos" "$here/../resources/Logo-images"
