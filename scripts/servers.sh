#!/usr/bin/env bash
# Installs what is missing, builds and starts the local reference servers in the foreground:
#   the account service on http://127.0.0.1:8090 (its database in the per-user data folder)
#   the game server     on ws://127.0.0.1:7470   (arguments are passed on to it), checking
#                          sign-ins and filing reports with the account service
# Ctrl+C stops both. See "Running the servers" in the README.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$BUILD_DIR" --target tessalor-server tessalor-accounts

pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap stop EXIT INT TERM

# The game server files player reports with a credential both share; a fresh one every run.
TESSALOR_ACCOUNTS_SERVICE_KEY=$(head -c 24 /dev/urandom | base64)
export TESSALOR_ACCOUNTS_SERVICE_KEY
"./$BUILD_DIR/tessalor-accounts" --listen 127.0.0.1:8090 &
pids+=($!)
"./$BUILD_DIR/tessalor-server" --accounts http://127.0.0.1:8090/api/db/tessalor "$@" &
pids+=($!)

echo "Point the game at them in tessalor.ini (see the README):"
echo "  account_host=s:http://127.0.0.1:8090"
echo "  game_server_host=s:127.0.0.1:7470"
# Either one ending ends both.
wait -n
