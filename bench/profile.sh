#!/usr/bin/env bash
# Where the time of a tagging run goes: callgrind profiles and system-call
# counts of the ID3v1 and ID3v2 first runs and reruns over a small generated
# collection, with the system calls of the floors beside them.
#
#   bench/profile.sh [N]        N MP3 files (default 2000)
#
# Environment: BUILD, BENCH_DATA as for bench/run.sh; BENCH_OUT (default
# $BENCH_DATA/profile) receives callgrind.*, callgrind.*.txt, strace.*.txt,
# trace.*.txt (one file's calls) and syscalls.md.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$root/build-bench}
BENCH_DATA=${BENCH_DATA:-/tmp/korvalin-bench}
BENCH_OUT=${BENCH_OUT:-$BENCH_DATA/profile}
count=${1:-2000}

cmake -S "$root" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
cmake --build "$BUILD" --target korvalin make_collection io_floor -j2 >/dev/null
korvalin=$BUILD/korvalin
floor=$BUILD/bench/io_floor

data=$BENCH_DATA/profile-$count
mkdir -p "$data" "$BENCH_OUT"
for kind in some none; do
    if [[ ! -f $data/$kind.done ]]; then
        rm -rf "${data:?}/$kind"
        "$BUILD/tools/make_collection" bench "$data/$kind" "$count" --id3v2 "$kind"
        touch "$data/$kind.done"
    fi
done
work=$data/work

fresh() { rm -rf "$work"; cp -a "$data/$1" "$work"; sync; }

# $1 name, $2 pristine collection to start from (or - to keep the work tree), rest: command
profile() {
    local name=$1 from=$2
    shift 2
    [[ $from == - ]] || fresh "$from"
    valgrind --tool=callgrind --callgrind-out-file="$BENCH_OUT/callgrind.$name" "$@" >/dev/null 2>&1
    callgrind_annotate --inclusive=no "$BENCH_OUT/callgrind.$name" >"$BENCH_OUT/callgrind.$name.txt"
    callgrind_annotate --inclusive=yes "$BENCH_OUT/callgrind.$name" >"$BENCH_OUT/callgrind.$name.inclusive.txt"
}

# $1 name, $2 pristine collection (or -), rest: command. Counts the system
# calls of the whole run, and keeps those that name one file of it.
syscalls() {
    local name=$1 from=$2
    shift 2
    [[ $from == - ]] || fresh "$from"
    strace -c -w -f -o "$BENCH_OUT/strace.$name.txt" "$@" >/dev/null 2>&1 || true
    [[ $from == - ]] || fresh "$from"
    strace -f -o "$BENCH_OUT/trace.$name.full" "$@" >/dev/null 2>&1 || true
    grep -F ' 451.mp3' "$BENCH_OUT/trace.$name.full" >"$BENCH_OUT/trace.$name.txt" || true
    rm -f "$BENCH_OUT/trace.$name.full"
}

v1=("$korvalin" tag "$work" --tag id3v1 --no-playlists --quiet)
v2=("$korvalin" tag "$work" --tag id3v2 --no-playlists --quiet)

echo "== callgrind" >&2
profile id3v1-first some "${v1[@]}"
profile id3v1-rerun - "${v1[@]}"
profile id3v2-first none "${v2[@]}"
profile id3v2-rerun - "${v2[@]}"

echo "== strace" >&2
syscalls id3v1-first some "${v1[@]}"
"${v1[@]}"
syscalls id3v1-rerun - "${v1[@]}"
syscalls id3v2-first none "${v2[@]}"
"${v2[@]}"
syscalls id3v2-rerun - "${v2[@]}"
syscalls floor-read - "$floor" read "$work"
syscalls floor-write some "$floor" write "$work"
rm -rf "$work.copy"
strace -c -w -f -o "$BENCH_OUT/strace.floor-copy.txt" cp -r "$data/none" "$work.copy" >/dev/null 2>&1
rm -rf "$work" "$work.copy"

# calls per file, by system call, for every run
{
    echo "### System calls per MP3 file ($count files; strace -c -w -f, wall time per call)"
    echo
    for f in "$BENCH_OUT"/strace.*.txt; do
        name=${f##*/strace.}
        name=${name%.txt}
        total=$(awk '$NF == "total" { print $4 }' "$f")
        detail=$(awk -v n="$count" '$1 ~ /^[0-9.]+$/ && NF >= 5 && $NF != "total" && $4 / n >= 0.05 {
                     printf "%.2f %s\n", $4 / n, $NF }' "$f" | sort -rn | awk '{ printf "%s%s %s", (NR > 1 ? ", " : ""), $2, $1 }')
        awk -v n="$count" -v t="$total" -v name="$name" -v d="$detail" \
            'BEGIN { printf "- **%s**: %.1f calls per file (%s)\n", name, t / n, d }'
    done
} | tee "$BENCH_OUT/syscalls.md"
