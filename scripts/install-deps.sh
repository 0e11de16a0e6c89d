#!/usr/bin/env bash
# Installs the Debian 12 packages needed to build, run and test the program; only what is missing.
set -euo pipefail
PKGS=(build-essential cmake ninja-build pkg-config git
      qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins libqt6svg6
      qt6-l10n-tools libgl-dev
      rapidjson-dev libssl-dev libbenchmark-dev libgtest-dev libzip-dev zipcmp zip unzip
      poppler-utils fonts-noto-color-emoji fonts-dejavu-core libfontconfig-dev
      xvfb xdotool xauth x11-apps imagemagick libxkbcommon-x11-0 libxcb-cursor0 python3 python3-docx python3-ezdxf python3-xlib libxml2-utils libreoffice-writer-nogui libreoffice-calc-nogui
      clang-14 libclang-rt-14-dev
      libpoppler-private-dev libpoppler-cpp-dev libxlsxwriter-dev python3-openpyxl python3-pil
      qt6-translations-l10n locales)
missing=()
for p in "${PKGS[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Comma-decimal locales for the locale-independence pass of the test suite.
wanted_locales=(fr_FR.UTF-8 de_DE.UTF-8 fr_CH.UTF-8 it_IT.UTF-8)
missing_locales=()
for l in "${wanted_locales[@]}"; do
    locale -a 2>/dev/null | grep -qix "${l/UTF-8/utf8}" || missing_locales+=("$l")
done
if [ ${#missing_locales[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    for l in "${missing_locales[@]}"; do
        $SUDO sed -i "s/^# *\(${l} UTF-8\)/\1/" /etc/locale.gen
    done
    $SUDO locale-gen >/dev/null
fi
