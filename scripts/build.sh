#!/usr/bin/env bash
# Configures and builds Tessalor into ./build (RelWithDebInfo unless BUILD_TYPE says otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DTESSALOR_WERROR="${TESSALOR_WERROR:-OFF}" "$@"
cmake --build "$BUILD_DIR"
