#!/usr/bin/env bash
# Fuzzes every decoder of what servers send, of what players send the game server and of what the
# account service reads from requests, with clang's libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build of its own (FUZZ_BUILD_DIR, default build/fuzz).
#
#   scripts/fuzz.sh [SECONDS]            build, then run every target in turn, SECONDS each (600)
#   scripts/fuzz.sh build                configure and build the targets only
#   scripts/fuzz.sh run TARGET SECONDS   run one target (envelope, snapshot, input, settings,
#                                        connection, account, accounts, lobby, browse, server, door,
#                                        lan)
#   scripts/fuzz.sh coverage [TARGET...] replay each target's corpus (seeds and what runs found) in
#                                        a build with source-based coverage (FUZZ_BUILD_DIR-coverage)
#                                        and print the line and branch coverage of the files its
#                                        decoder lives in; every target when none is named
#
# Each target starts from its seeds in fuzz/corpus/TARGET and the dictionary fuzz/json.dict; what
# it finds on the way is kept in FUZZ_BUILD_DIR/corpus/TARGET, never in the source tree. A crash,
# a sanitizer report, a leak or an input slower than 10 s stops the run and fails it, leaving the
# input as crash-*, leak-* or timeout-* in the current directory.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${FUZZ_BUILD_DIR:-$ROOT/build/fuzz}"
COVERAGE="$BUILD-coverage"
TARGETS=(envelope snapshot input settings connection account accounts lobby browse server door lan)

# The files each target's decoder lives in, for the coverage report.
decoder_files() {
  case $1 in
    envelope) echo src/core/protocol.cpp ;;
    snapshot) echo src/sim/hex_snapshot.cpp ;;
    input) echo src/sim/hex_input.cpp ;;
    settings) echo src/sim/hex_settings.cpp ;;
    connection) echo src/client/connection.cpp ;;
    account) echo src/app/net/corvalen_records.cpp ;;
    accounts) echo src/accounts/query.cpp src/accounts/collections.cpp \
                   src/accounts/http_server.cpp src/core/http_request_reader.cpp ;;
    lobby) echo src/app/net/lobby_client.cpp src/app/net/lobby_wire.cpp ;;
    browse) echo src/app/net/browse_client.cpp src/app/net/lobby_wire.cpp ;;
    server) echo src/server/client_link.cpp src/server/game_server.cpp src/server/room_host.cpp \
                 src/server/server_room.cpp src/server/server_match.cpp src/server/match_pool.cpp ;;
    door) echo src/ops/http_head.cpp src/accounts/client_address.cpp ;;
    lan) echo src/app/net/lan_announcement.cpp ;;
    *) echo "unknown target $1" >&2; return 1 ;;
  esac
}

configure_and_build() {
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DTESSALOR_FUZZING=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" > /dev/null
  cmake --build "$dir" -j "${FUZZ_JOBS:-2}"
}

build() { configure_and_build "$BUILD"; }

run() {
  local target=$1 seconds=$2
  local found="$BUILD/corpus/$target"
  mkdir -p "$found"
  "$BUILD/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -dict="$ROOT/fuzz/json.dict" -print_final_stats=1 "$found" "$ROOT/fuzz/corpus/$target"
}

coverage() {
  local profdata="${LLVM_PROFDATA:-llvm-profdata-14}" cov="${LLVM_COV:-llvm-cov-14}"
  configure_and_build "$COVERAGE" -DTESSALOR_FUZZ_COVERAGE=ON
  local profiles="$COVERAGE/profiles"
  mkdir -p "$profiles"
  local targets=("$@")
  [ ${#targets[@]} -gt 0 ] || targets=("${TARGETS[@]}")
  for target in "${targets[@]}"; do
    local files=() dirs=("$ROOT/fuzz/corpus/$target") inputs
    read -r -a files <<< "$(decoder_files "$target")"
    [ -d "$BUILD/corpus/$target" ] && dirs+=("$BUILD/corpus/$target")
    inputs=$(find "${dirs[@]}" -type f | wc -l)
    rm -f "$profiles/$target".*
    # Each input runs once; nothing is written back to the corpora.
    (cd "$profiles" && LLVM_PROFILE_FILE="$profiles/$target.profraw" \
      "$COVERAGE/fuzz/fuzz_$target" -runs=0 -timeout=30 -rss_limit_mb=4096 "${dirs[@]}" \
      > "$profiles/$target.log" 2>&1)
    "$profdata" merge -sparse "$profiles/$target.profraw" -o "$profiles/$target.profdata"
    echo "== $target: $inputs inputs replayed"
    # The build names sources through its own directory ("build/../src/..."): normalised here.
    "$cov" export "$COVERAGE/fuzz/fuzz_$target" -instr-profile="$profiles/$target.profdata" -summary-only \
      | python3 "$ROOT/scripts/fuzz_coverage.py" "$ROOT" "${files[@]}"
  done
}

case "${1:-600}" in
  build) build ;;
  run) run "$2" "$3" ;;
  coverage) shift; coverage "$@" ;;
  *)
    build
    for target in "${TARGETS[@]}"; do
      run "$target" "${1:-600}"
    done
    ;;
esac
