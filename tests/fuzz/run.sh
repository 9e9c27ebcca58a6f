#!/usr/bin/env bash
# Builds the fuzz targets into build-fuzz (clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs each for SECONDS (default 60),
# starting from a copy of its seed corpus in tests/fuzz/corpus/<target>, so
# that nothing new is written into the repository. Fails when any target
# finds a crash, a sanitizer report or a broken property; the input that did
# it is kept in build-fuzz/fuzz-findings/<target>/.
#
#   tests/fuzz/run.sh [SECONDS]
set -euo pipefail
seconds=${1:-60}
cd "$(dirname "$0")/../.."

targets=(
  fuzz_id3v1_block
  fuzz_private_profile
  fuzz_extended_settings
  fuzz_load_pls
  fuzz_path_functions
  fuzz_name_rule
  fuzz_id3v2_fast_path
)

build=build-fuzz
cmake -S . -B "$build" -DKORVALIN_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DKORVALIN_GUI=OFF \
  -DBUILD_TESTING=OFF -DKORVALIN_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

# The settings writer syncs every file it writes; memory-backed storage keeps
# that from dominating the run.
parent=${TMPDIR:-/tmp}
if [[ -d /dev/shm && -w /dev/shm ]]; then parent=/dev/shm; fi
work=$(mktemp -d "$parent/korvalin-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT

findings=$PWD/$build/fuzz-findings
passed=0
failed=()
for target in "${targets[@]}"; do
  mkdir -p "$work/$target/corpus" "$work/$target/tmp" "$findings/$target"
  cp -R "tests/fuzz/corpus/$target/." "$work/$target/corpus/"
  log=$work/$target/log
  echo "== $target: ${seconds}s"
  if TMPDIR=$work/$target/tmp "$build/tests/fuzz/$target" -max_total_time="$seconds" -max_len=4096 \
      -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$findings/$target/" "$work/$target/corpus" >"$log" 2>&1; then
    passed=$((passed + 1))
    grep -E '^Done [0-9]+ runs|stat::number_of_executed_units|stat::peak_rss_mb' "$log" || true
    echo "   corpus: $(find "$work/$target/corpus" -type f | wc -l) inputs"
  else
    failed+=("$target")
    echo "   FAILED; the end of its log:"
    tail -n 60 "$log" | sed 's/^/   /'
  fi
done

echo "fuzz: $passed passed, ${#failed[@]} failed"
if ((${#failed[@]})); then
  echo "Failing targets: ${failed[*]}; inputs kept in $findings/" >&2
  echo "Replay one with: $build/tests/fuzz/<target> $findings/<target>/<file>" >&2
  exit 1
fi
