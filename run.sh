#!/usr/bin/env bash
# Installs what is missing, makes a release build and runs the client on the demo game,
# with the demo game server running on loopback for the length of the run. Arguments go to
# the program (for example --headless or --frames 300). Headless and without arguments, it
# runs five seconds and writes two screenshots to build/release/screenshots/: the splash,
# and the demo's scene once the splash is gone.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/setup.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIN_TESTS=OFF \
  -DTAVRIN_BENCH=ON >/dev/null
cmake --build "$build"

# The demo game server: it reads commands on its standard input and stops when that closes.
work=$(mktemp -d)
mkfifo "$work/commands"
python3 tools/game-server/game_server.py --host 127.0.0.1 --port 0 \
  <"$work/commands" >"$work/server.log" &
server=$!
exec 3>"$work/commands"
stop_server() {
  exec 3>&-
  wait "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap stop_server EXIT
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/^PORT //p' "$work/server.log")
  [ -n "$port" ] && break
  sleep 0.05
done
if [ -z "$port" ]; then
  echo "run.sh: the demo game server did not start" >&2
  exit 1
fi
echo "demo game server on 127.0.0.1:$port"

args=("$@")
headless=false
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then headless=true; fi
for arg in "$@"; do [ "$arg" = "--headless" ] && headless=true; done
if $headless && { [ $# -eq 0 ] || [ "$*" = "--headless" ]; }; then
  mkdir -p "$build/screenshots"
  args=(--headless --frames 300
        --screenshot-at "30:$build/screenshots/splash.png"
        --screenshot-at "290:$build/screenshots/demo.png")
fi
status=0
TAVRIN_GAME_PORT=$port "$build/tavrin" "${args[@]}" || status=$?
exit $status
