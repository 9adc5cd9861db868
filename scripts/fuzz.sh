#!/usr/bin/env bash
# Fuzzes every decoder of what servers send and of what the account service reads from requests,
# with clang's libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, in a build of its own
# (FUZZ_BUILD_DIR, default build/fuzz).
#
#   scripts/fuzz.sh [SECONDS]            build, then run every target in turn, SECONDS each (600)
#   scripts/fuzz.sh build                configure and build the targets only
#   scripts/fuzz.sh run TARGET SECONDS   run one target (envelope, snapshot, input, settings,
#                                        connection, account, accounts)
#
# Each target starts from its seeds in fuzz/corpus/TARGET and the dictionary fuzz/json.dict; what
# it finds on the way is kept in FUZZ_BUILD_DIR/corpus/TARGET, never in the source tree. A crash,
# a sanitizer report, a leak or an input slower than 10 s stops the run and fails it, leaving the
# input as crash-*, leak-* or timeout-* in the current directory.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${FUZZ_BUILD_DIR:-$ROOT/build/fuzz}"
TARGETS=(envelope snapshot input settings connection account accounts)

build() {
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTESSALOR_FUZZING=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
  cmake --build "$BUILD" -j "${FUZZ_JOBS:-2}"
}

run() {
  local target=$1 seconds=$2
  local found="$BUILD/corpus/$target"
  mkdir -p "$found"
  "$BUILD/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -dict="$ROOT/fuzz/json.dict" -print_final_stats=1 "$found" "$ROOT/fuzz/corpus/$target"
}

case "${1:-600}" in
  build) build ;;
  run) run "$2" "$3" ;;
  *)
    build
    for target in "${TARGETS[@]}"; do
      run "$target" "${1:-600}"
    done
    ;;
esac
