#!/usr/bin/env bash
# Builds the fuzz tree (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs the fuzz targets of fuzz/.
#
#   scripts/fuzz.sh [seconds] [target...]
#
# Each target runs for the given time (default 60 s) on its own copy of the
# seed corpus in the build folder; the repository's corpus is only read.
# Prints per target the executions, exec/s, coverage (cov and ft of
# libFuzzer's final status) and the outcome; exits non-zero when any target
# crashed or reported a leak, a timeout, running out of memory or undefined
# behaviour. Inputs that failed are kept in <build>/artifacts/<target>/.
#
# Environment: ORVAN_FUZZ_BUILD_DIR (default build-fuzz), ORVAN_FUZZ_PARALLEL
# (targets at once; default half the processors, at most the number of
# targets), ORVAN_FUZZ_ARGS (more libFuzzer options, e.g. -jobs=1).
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_PER_TARGET="${1:-60}"
if [ "$#" -gt 0 ]; then shift; fi
ALL_TARGETS=(fuzz_string_interface fuzz_config_file fuzz_config_start fuzz_can_data_file fuzz_xml_documents
             fuzz_listing_archive fuzz_listing_merge fuzz_e2prom_image fuzz_enclosure_record fuzz_e2prom_roundtrip fuzz_tdl_file fuzz_teds_image
             cal_protocol_fuzz fuzz_orvanet_packets fuzz_orvanet_documents)
TARGETS=("$@")
if [ "${#TARGETS[@]}" -eq 0 ]; then TARGETS=("${ALL_TARGETS[@]}"); fi

BUILD_DIR="${ORVAN_FUZZ_BUILD_DIR:-build-fuzz}"
PARALLEL="${ORVAN_FUZZ_PARALLEL:-$(( $(nproc) / 2 ))}"
if [ "$PARALLEL" -lt 1 ]; then PARALLEL=1; fi
if [ "$PARALLEL" -gt "${#TARGETS[@]}" ]; then PARALLEL="${#TARGETS[@]}"; fi
read -r -a EXTRA_ARGS <<< "${ORVAN_FUZZ_ARGS:-}"

source scripts/step-times.sh
bash scripts/install-deps.sh --fuzz
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DORVAN_FUZZ=ON -DORVAN_BUILD_TESTS=OFF -DORVAN_BUILD_BENCH=OFF
timed "build ($BUILD_DIR)" cmake --build "$BUILD_DIR" -j "$(nproc)" --target "${TARGETS[@]}"

# The whole-start target reads the same file as the configuration reader.
inputs_of() {
  case "$1" in
    fuzz_config_start) echo fuzz_config_file ;;
    *) echo "$1" ;;
  esac
}

RUNS="$BUILD_DIR/fuzz-runs"
mkdir -p "$RUNS"
RUNS="$(cd "$RUNS" && pwd)"
REPO="$(pwd)"

# Runs one target in a folder of its own (libFuzzer writes its job logs
# into the working folder); the private data folders go below it too.
run_target() {
  local target="$1" inputs run
  inputs="$(inputs_of "$target")"
  run="$RUNS/$target"
  mkdir -p "$run/corpus" "$run/tmp" "$REPO/$BUILD_DIR/artifacts/$target"
  rm -f "$run"/fuzz-*.log "$run/output.log"
  cp -n "$REPO/fuzz/corpus/$inputs"/* "$run/corpus/" 2>/dev/null || true
  local dict=()
  if [ -f "$REPO/fuzz/dict/$inputs.dict" ]; then dict=(-dict="$REPO/fuzz/dict/$inputs.dict"); fi
  local rc=0
  (cd "$run" && TMPDIR="$run/tmp" "$REPO/$BUILD_DIR/fuzz/$target" \
     -max_total_time="$SECONDS_PER_TARGET" -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=2 \
     -print_final_stats=1 -artifact_prefix="$REPO/$BUILD_DIR/artifacts/$target/" "${dict[@]}" \
     "${EXTRA_ARGS[@]}" corpus > output.log 2>&1) || rc=$?
  echo "$rc" > "$run/exit_code"
}

# Start the targets, at most PARALLEL at once.
running=0
for target in "${TARGETS[@]}"; do
  if [ "$running" -ge "$PARALLEL" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  echo "fuzzing $target for ${SECONDS_PER_TARGET}s"
  run_target "$target" &
  running=$((running + 1))
done
wait || true

# The outcome of a run from its logs: libFuzzer's own lines and the
# sanitizers' reports.
outcome_of() {
  local logs=("$@")
  if grep -qs "ERROR: LeakSanitizer" "${logs[@]}"; then echo "LEAK"
  elif grep -qs "ERROR: libFuzzer: timeout" "${logs[@]}"; then echo "TIMEOUT"
  elif grep -qs -e "out-of-memory" -e "malloc(.*) exceeds limit" "${logs[@]}"; then echo "OUT OF MEMORY"
  elif grep -qs "runtime error:" "${logs[@]}"; then echo "UNDEFINED BEHAVIOUR"
  elif grep -qs -e "ERROR: AddressSanitizer" -e "ERROR: UndefinedBehaviorSanitizer" "${logs[@]}"; then echo "SANITIZER REPORT"
  elif grep -qs -e "ERROR: libFuzzer" -e "==ERROR" -e "SUMMARY: " "${logs[@]}"; then echo "CRASH"
  else echo "ok"
  fi
}

failed=0
printf '\n%-24s %12s %9s %7s %7s  %s\n' target executions exec/s cov ft outcome
for target in "${TARGETS[@]}"; do
  run="$RUNS/$target"
  logs=("$run/output.log")
  for job in "$run"/fuzz-*.log; do [ -f "$job" ] && logs+=("$job"); done
  status_line="$(grep -h -E '^#[0-9]+' "${logs[@]}" | grep ' cov: ' | tail -n 1 || true)"
  cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<< "$status_line")"
  ft="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<< "$status_line")"
  execs="$(grep -h -o 'stat::number_of_executed_units: [0-9]*' "${logs[@]}" | tail -n 1 | awk '{print $2}' || true)"
  rate="$(grep -h -o 'stat::average_exec_per_sec: *[0-9]*' "${logs[@]}" | tail -n 1 | awk '{print $2}' || true)"
  outcome="$(outcome_of "${logs[@]}")"
  code="$(cat "$run/exit_code" 2>/dev/null || echo 1)"
  if [ "$outcome" = "ok" ] && [ "$code" != 0 ]; then outcome="FAILED (exit $code)"; fi
  printf '%-24s %12s %9s %7s %7s  %s\n' "$target" "${execs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "$outcome"
  if [ "$outcome" != "ok" ]; then
    failed=1
    echo "  log: $run/output.log; inputs: $BUILD_DIR/artifacts/$target/"
    tail -n 40 "${logs[@]}" | sed 's/^/  | /'
  fi
done

if [ "$failed" -ne 0 ]; then
  echo "fuzzing found problems" >&2
  exit 1
fi
