#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first the normal build, then the same
# suite built with AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer, failing on
# any report. VELTRAC_SKIP_SANITIZERS=1 skips the second pass for a quick local run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
./scripts/install-deps.sh
jobs=$(nproc)

./scripts/build.sh
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$jobs")

# Once more under a decimal-comma locale: no number the program writes or reads may follow it.
if locale -a 2>/dev/null | grep -qix 'fr_FR.utf-\?8'; then
    (cd build && LC_ALL=fr_FR.UTF-8 LANG=fr_FR.UTF-8 QT_QPA_PLATFORM=offscreen \
        ctest --output-on-failure --parallel "$jobs")
else
    echo "SKIPPED: the suite under LC_ALL=fr_FR.UTF-8 (locale not installed)"
fi

if [ "${VELTRAC_SKIP_SANITIZERS:-0}" != "1" ]; then
    cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVELTRAC_SANITIZE=address,undefined -DVELTRAC_BUILD_BENCH=OFF \
        -DCMAKE_CXX_FLAGS="-fno-sanitize-recover=undefined"
    cmake --build build-asan --parallel "$jobs"
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
    (cd build-asan && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$jobs")
fi
