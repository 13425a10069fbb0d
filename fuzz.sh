#!/usr/bin/env bash
# Fuzzes the readers of outside data with libFuzzer.
#   ./fuzz.sh [TARGET[,TARGET...]|all] [SECONDS]     (default: all, 60 seconds each)
# Builds the fuzz configuration (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz, then runs each target for SECONDS, starting
# from its committed seeds (fuzz/corpus/TARGET) and the inputs earlier runs found
# (build/fuzz/corpus/TARGET). A failing input is written to build/fuzz/crashes/TARGET/;
# the run goes on with the next target and the script exits non-zero at the end.
# FUZZ_JOBS=N runs N fuzzing processes per target (default 1). Extra libFuzzer flags can
# be given in FUZZ_FLAGS. FUZZ_PARALLEL=N fuzzes N targets at once.
set -euo pipefail
cd "$(dirname "$0")"

target=${1:-all}
seconds=${2:-60}
jobs=${FUZZ_JOBS:-1}
parallel=${FUZZ_PARALLEL:-1}
build=build/fuzz

bash scripts/setup.sh
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DTAVRIN_FUZZ=ON -DTAVRIN_TESTS=OFF >/dev/null

if [ "$target" = all ]; then
  targets=$(cd fuzz/targets && ls *.cpp | sed 's/\.cpp$//')
  cmake --build "$build" --target fuzz_all
else
  targets=${target//,/ }
  for name in $targets; do
    if [ ! -f "fuzz/targets/$name.cpp" ]; then
      echo "fuzz.sh: no target \"$name\"; the targets are:" $(cd fuzz/targets && ls *.cpp | sed 's/\.cpp$//') >&2
      exit 2
    fi
  done
  cmake --build "$build" --target $(printf 'fuzz_%s ' $targets)
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
summary="$build/summary.txt"
results="$build/results"
rm -rf "$results"
mkdir -p "$results"

# Runs one target and writes its line of the summary to $results/NAME.
fuzz_one() {
  local name=$1
  local corpus="$build/corpus/$name" crashes="$build/crashes/$name" log="$build/logs/$name.log"
  mkdir -p "$corpus" "$crashes" "$(dirname "$log")"
  local flags=(-max_total_time="$seconds" -timeout=25 -rss_limit_mb=3072 -print_final_stats=1
               -artifact_prefix="$crashes/")
  [ -f "fuzz/dict/$name.dict" ] && flags+=(-dict="fuzz/dict/$name.dict")
  [ "$jobs" -gt 1 ] && flags+=(-fork="$jobs")
  echo "fuzz.sh: $name for ${seconds}s (log: $log)"
  local before status=0 runs coverage found result line
  before=$(find "$crashes" -type f | wc -l)
  # shellcheck disable=SC2086
  bash fuzz/support/in_scratch_folder.sh \
    "$build/fuzz/fuzz_$name" "${flags[@]}" ${FUZZ_FLAGS:-} "$corpus" "fuzz/corpus/$name" \
    >"$log" 2>&1 || status=$?
  runs=$( (grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$log" || true) |
         awk '{s += $2} END {print s + 0}')
  if [ "$runs" = 0 ]; then
    runs=$( (grep -Eo '^#[0-9]+' "$log" || true) | tail -1 | tr -d '#')
  fi
  coverage=$( (grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" || true) | tail -1)
  found=$(( $(find "$crashes" -type f | wc -l) - before ))
  if [ "$status" -eq 0 ] && [ "$found" -eq 0 ]; then
    result=ok
  else
    result="FAILED (exit $status, $found new failing inputs in $crashes/)"
  fi
  line="$name: ${runs:-0} executions, ${coverage:-no coverage figure}, $result"
  echo "fuzz.sh: $line"
  echo "$line" >"$results/$name"
}

for name in $targets; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || true; done
  fuzz_one "$name" &
done
wait

: >"$summary"
failed=0
for name in $targets; do
  if [ -f "$results/$name" ]; then cat "$results/$name" >>"$summary"
  else echo "$name: did not report, FAILED" >>"$summary"; fi
done
grep -q FAILED "$summary" && failed=1
echo "fuzz.sh: summary in $summary"
cat "$summary"
exit $failed
