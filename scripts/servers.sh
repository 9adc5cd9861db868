#!/usr/bin/env bash
# Installs what is missing, builds and starts the local reference servers in the foreground: the
# game server on ws://127.0.0.1:7470 (arguments are passed on to it, e.g. --listen 127.0.0.1:9000).
# Ctrl+C stops it. See "Running the servers" in the README.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$BUILD_DIR" --target tessalor-server
echo "Point the game at it with game_server_host=s:127.0.0.1:7470 in tessalor.ini (see the README)."
exec "./$BUILD_DIR/tessalor-server" "$@"
