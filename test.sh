#!/usr/bin/env bash
# Installs what is missing, builds the test build (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/setup.sh
build=build/test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVRIN_SANITIZE=ON \
  -DTAVRIN_TESTS=ON >/dev/null
cmake --build "$build"
# Without a sound card OpenAL Soft opens no default device; its null backend plays nothing.
if [ -z "${ALSOFT_DRIVERS:-}" ] && ! ls /dev/snd/pcmC* >/dev/null 2>&1; then
  export ALSOFT_DRIVERS=null
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# A failed program runs once more before the run fails: LeakSanitizer's exit-time scan has
# crashed now and then on its own ("Tracer caught signal 11"); the first failure stays in the log.
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --repeat until-pass:2 "$@"
