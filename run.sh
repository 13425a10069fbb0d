#!/usr/bin/env bash
# Installs what is missing, makes a release build and runs the client. Arguments go to
# the program (for example --headless or --frames 300).
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/setup.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIN_TESTS=OFF \
  -DTAVRIN_BENCH=ON >/dev/null
cmake --build "$build"
exec "$build/tavrin" "$@"
