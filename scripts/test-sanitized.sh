#!/usr/bin/env bash
# Builds the game and every suite with GCC's AddressSanitizer and UndefinedBehaviorSanitizer into
# ./build-sanitize (or BUILD_DIR) and runs the whole suite there: any memory error, undefined
# behaviour or leak fails the suite that met it. Arguments go to ctest (-R name, -L label, -j N).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build-sanitize}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALOR_WERROR=ON \
  -DTESSALOR_SANITIZE=address,undefined
cmake --build "$BUILD_DIR"
# Undefined behaviour stops the program (the build has no recovery either); leaks are checked at
# exit. Only the leaks of Qt and of the system listed in the suppressions file are let through.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD_DIR" --output-on-failure "$@"
