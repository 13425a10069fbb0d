#!/usr/bin/env bash
# Installs what is missing, builds the test build (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/setup.sh
build=build/test
# CI builds with warnings as errors; elsewhere they stay warnings.
werror=OFF
if [ "${CI:-}" = true ]; then werror=ON; fi
# The engine's libraries are shared: each test program's link then reads its own objects only.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVRIN_SANITIZE=ON -DBUILD_SHARED_LIBS=ON \
  -DTAVRIN_TESTS=ON -DTAVRIN_WERROR="$werror" >/dev/null
cmake --build "$build"
# LeakSanitizer does not track dynamic TLS blocks through __tls_get_addr: a record of the GL
# driver's block outlives the block when the driver is unloaded, and the exit-time scan of
# the freed range now and then crashes ("Tracer caught signal 11"). Without the records the
# blocks are still scanned as heap reachable from the thread's DTV; fewer roots can only
# report more leaks, never hide one.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
