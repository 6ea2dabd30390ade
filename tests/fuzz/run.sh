#!/usr/bin/env bash
# Builds the fuzz targets and runs each for the given number of seconds from its committed
# seed corpus; prints executions and crashes per target; non-zero when any target crashed.
# Usage: tests/fuzz/run.sh <seconds> [build directory]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:?usage: run.sh <seconds> [build directory]}
build=$(realpath -m "${2:-$root/build/fuzz}")
compiler=$(command -v clang++-14 || command -v clang++) || { echo "run.sh: clang++ is missing" >&2; exit 2; }

cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 2
cmake --build "$build" --parallel "$(nproc)" >/dev/null || exit 2

# Bytes per input: the picture target needs room for a small bitmap's header and pixels.
declare -A max_len=([picture]=8192 [session]=2048)
status=0
summary=()
for target in picture session; do
    work="$build/corpus-$target"
    artifacts="$build/artifacts-$target"
    rm -rf "$artifacts"
    mkdir -p "$work" "$artifacts"
    log="$build/$target.log"
    # Leaks inside SDL are excused by the same list the sanitizer suite uses. A picture whose
    # header claims an impossible size makes SDL ask for more memory than there is; outside
    # the sanitizer that allocation just fails and the picture is reported unusable. The game
    # refuses pictures whose size their file cannot be before SDL makes room for them, so its
    # largest picture (4096 x 4096 at 32 bits) takes 64 MB: a single allocation past 256 MB is
    # a finding, and the memory stays far below the 4 GB limit with every release's clang. The
    # list's path is quoted for the sanitizers, which would end it at a space.
    ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:allocator_may_return_null=1 \
    LSAN_OPTIONS=suppressions="'$root/tests/robust/lsan.supp'":print_suppressions=0 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "$build/fuzz_$target" -max_total_time="$seconds" -max_len="${max_len[$target]}" -timeout=10 \
        -rss_limit_mb=4096 -malloc_limit_mb=256 -print_final_stats=1 -artifact_prefix="$artifacts/" \
        "$work" "$here/corpus/$target" >"$log" 2>&1
    result=$?
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
    crashes=$(find "$artifacts" -type f | wc -l)
    [ "$result" -ne 0 ] && [ "$crashes" -eq 0 ] && crashes=1
    summary+=("$(printf 'fuzz_%-8s %10s executions  %d crashes' "$target" "${runs:-?}" "$crashes")")
    if [ "$crashes" -ne 0 ]; then
        status=1
        echo "fuzz_$target crashed; the input is in $artifacts, the report in $log:" >&2
        grep -m1 -E 'ERROR|runtime error|fuzz_session:|deadly signal' "$log" >&2
    fi
done
printf '%s\n' "${summary[@]}"
exit $status
