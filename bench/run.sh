#!/usr/bin/env bash
# Measures tagging runs over generated collections against the file-access
# floor and against another tagger, warm cache, and prints a markdown table per
# collection.
#
#   bench/run.sh [N ...]        N MP3 files per collection (default 10000)
#
# Environment:
#   SECTIONS    which sections run, of "floors peers" (the default, both):
#               floors  N tiny files against the file-access floors (below)
#               peers   ID3v2 first runs until the data is on disk, against
#                       python3-mutagen and cp -a, over collections of real size
#   BUILD       Release build folder (default build-bench beside bench/)
#   REPS        timed repetitions per figure, the median counts (default 5)
#   BENCH_DATA  where the collections are generated (default /tmp/korvalin-bench)
#   BENCH_OUT   where the raw figures and tables go (default $BENCH_DATA/results)
#   MICRO       0 skips the micro-benchmark of the per-file pure work
#   SKIP_ROWS   extended regular expression: rows whose names match are left out
#   REPS_ID3V2_FIRST  repetitions of the ID3v2 first runs (default REPS); each
#               rewrites and syncs every file, which takes minutes per run at
#               100,000 files on a slow disk
#   BIG_FILES   files in the peers' collection of big files (default 400; 0
#               leaves it out), BIG_MIB MiB of MPEG frames each (default 4)
#   TMPFS       where the peers' tmpfs rows work: "auto" (the default) mounts a
#               tmpfs under BENCH_DATA for the run when run as root, else takes
#               /dev/shm when that is a tmpfs; a folder on a tmpfs; or "none"
#
# Each timed repetition measures its floor right next to the run it is held
# against, so that a ratio compares two figures taken under the same load:
#   read floor   io_floor read: open every MP3 file, read its last 128 bytes
#   write floor  io_floor write: the same, then write 128 bytes at its end
#   copy floor   cp -r of the collection
#   replace floor  io_floor replace: give every MP3 file 4 KiB in front the
#                way a tagger that never leaves a file half written must: a
#                copy beside it, synced, renamed over it
# A first run starts from a fresh copy of the pristine collection each time;
# the copy and a sync happen outside the timing.
#
# The peers section times until durable: each command and then `sync`
# (bench/until_synced.sh), since a tagger that flushes every file and one that
# leaves the writing to the kernel only finish the same job once the data is
# on disk. Its collections: BIG_FILES files of BIG_MIB MiB without a tag; N
# tiny files each with a small ID3v2 tag that ends at its last frame, so that
# every tag must grow; the N tiny files without a tag of the floors section;
# the same small-tagged files as singles, each in a folder of its own, tagged
# with at most 1,024 files open (the usual limit), so that a batch cannot hold
# every file and its folder open.
# Per collection, the ID3v2 first run (--no-playlists) is held against
#   mutagen      bench/mutagen_tag.py, one /usr/bin/python3 process with
#                Debian's python3-mutagen doing the same job (ID3v2.3)
#   cp -a        cp -a of the collection into a new folder
#   cp -a on tmpfs  the same on a tmpfs, where Korvalin cannot insert blocks in
#                front of the audio and copies every file instead
# Targets: at most 0.1 times mutagen's time on the big files and 0.25 times on
# the tiny ones; at most 1.5 times cp -a on the tmpfs.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$root/build-bench}
REPS=${REPS:-5}
BENCH_DATA=${BENCH_DATA:-/tmp/korvalin-bench}
BENCH_OUT=${BENCH_OUT:-$BENCH_DATA/results}
MICRO=${MICRO:-1}
SKIP_ROWS=${SKIP_ROWS:-}
REPS_ID3V2_FIRST=${REPS_ID3V2_FIRST:-$REPS}
SECTIONS=${SECTIONS:-floors peers}
BIG_FILES=${BIG_FILES:-400}
BIG_MIB=${BIG_MIB:-4}
TMPFS=${TMPFS:-auto}
sizes=("$@")
((${#sizes[@]} > 0)) || sizes=(10000)
((REPS >= 1)) || { echo "REPS must be at least 1" >&2; exit 2; }
for chosen in $SECTIONS; do
    [[ $chosen == floors || $chosen == peers ]] || { echo "SECTIONS takes floors and peers" >&2; exit 2; }
done
section() { [[ " $SECTIONS " == *" $1 "* ]]; }
# The commands below are kept as words in variables.
[[ $root$BUILD$BENCH_DATA$TMPFS != *[[:space:]]* ]] || { echo "the project folder, BUILD, BENCH_DATA and TMPFS may not hold blanks" >&2; exit 2; }
python=/usr/bin/python3
if section peers && ! $python -c 'import mutagen' 2>/dev/null; then
    echo "The peers section needs Debian's python3-mutagen (scripts/setup.sh installs it)" >&2
    exit 2
fi

echo "== Building (Release) in $BUILD" >&2
cmake -S "$root" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
targets=(korvalin make_collection io_floor)
((MICRO == 0)) || targets+=(pure_work_bench)
cmake --build "$BUILD" --target "${targets[@]}" -j2 >/dev/null

korvalin=$BUILD/korvalin
built_from="commit $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)"
[[ -z $(git -C "$root" status --porcelain -- src 2>/dev/null) ]] || built_from+=" with uncommitted changes in src/"
built_from+=", $(date -r "$korvalin" '+%Y-%m-%d %H:%M')"
generator=$BUILD/tools/make_collection
floor=$BUILD/bench/io_floor
mkdir -p "$BENCH_DATA" "$BENCH_OUT"
timing=$(mktemp)
tmpfs_root="" tmpfs_mounted=0
cleanup() {
    rm -f "$timing"
    [[ -z $tmpfs_root ]] && return
    if ((tmpfs_mounted)); then umount "$tmpfs_root"; else rm -rf "$tmpfs_root"; fi
}
trap cleanup EXIT

# Runs a command; appends "nanoseconds peak-RSS-kB exit-status" to the file $1.
measure() {
    local into=$1
    shift
    local start end status=0
    start=$(date +%s%N)
    /usr/bin/time -f "%M" -o "$timing" "$@" >/dev/null 2>>"$BENCH_OUT/stderr.log" || status=$?
    end=$(date +%s%N)
    echo "$((end - start)) $(tail -n 1 "$timing") $status" >>"$into"
}

median_ns() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# A fresh copy of a pristine collection, written out before the timing starts.
fresh_copy() {
    rm -rf "$2"
    cp -a "$1" "$2"
    sync
}

# generate FOLDER COUNT WHICH-ID3V2 [more make_collection options]
generate() {
    local folder=$1 count=$2 id3v2=$3
    shift 3
    [[ -f $folder.done ]] && return
    echo "== Generating $count files ($id3v2 with a stale ID3v2 tag)${*:+ $*} in $folder" >&2
    rm -rf "$folder" "$folder.done"
    "$generator" bench "$folder" "$count" --id3v2 "$id3v2" "$@"
    touch "$folder.done"
}

# One row: name, target ratio (or -), what the run is held against (a floor
# or a peer, measured the same way), then how each repetition prepares and
# runs (shell functions taking the repetition number).
#   $1 name  $2 target  $3 floor label  $4 prepare  $5 run  $6 floor prepare  $7 floor run
row() {
    local name=$1 target=$2 floor_label=$3 prepare=$4 run=$5 floor_prepare=$6 floor_run=$7
    local raw=$results/$(echo "$name" | tr ' /+,' '____')
    [[ -n $SKIP_ROWS && $name =~ $SKIP_ROWS ]] && return
    local reps=$REPS first=0
    [[ $name == "ID3v2 first run"* ]] && reps=$REPS_ID3V2_FIRST
    # Repetition 0 warms the cache and is not counted. A first run starts
    # from a fresh copy, which leaves it warm already.
    [[ $prepare == nothing ]] || first=1
    rm -f "$raw.run" "$raw.floor"
    for ((rep = first; rep <= reps; rep++)); do
        local run_into=$raw.run floor_into=$raw.floor
        if ((rep == 0)); then run_into=/dev/null floor_into=/dev/null; fi
        $floor_prepare; measure "$floor_into" $floor_run
        $prepare; measure "$run_into" $run
    done
    local run_ns floor_ns rss failed
    run_ns=$(cut -d' ' -f1 "$raw.run" | median_ns)
    floor_ns=$(cut -d' ' -f1 "$raw.floor" | median_ns)
    rss=$(cut -d' ' -f2 "$raw.run" | sort -n | tail -n 1)
    failed=$(awk '$3 != 0' "$raw.run" "$raw.floor" | wc -l)
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$run_ns" "$floor_label" "$floor_ns" "$target" "$rss" "$failed" "$reps" >>"$results/rows.tsv"
}

# Repetition steps. $work is the collection a row works on.
nothing() { :; }
copy_some() { fresh_copy "$pristine_some" "$work"; }
copy_none() { fresh_copy "$pristine_none" "$work"; }
copy_all() { fresh_copy "$pristine_all" "$work"; }
copy_some_floor() { fresh_copy "$pristine_some" "$work_floor"; }
copy_none_floor() { fresh_copy "$pristine_none" "$work_floor"; }
copy_all_floor() { fresh_copy "$pristine_all" "$work_floor"; }
clear_copy_target() { rm -rf "$work_floor"; sync; }
copy_pristine() { fresh_copy "$pristine" "$work"; }
copy_pristine_floor() { fresh_copy "$pristine" "$work_floor"; }

# table TITLE COUNT HEADER: the rows of $results as markdown; HEADER names the
# columns of what the runs are held against.
table() {
    local title=$1 count=$2 header=$3
    echo
    echo "### $title (median of the runs counted, warm cache, $(nproc) cores)"
    echo
    echo "Built from $built_from; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
    echo
    echo "| run | runs | files/s | $header | target | met? | peak RSS |"
    echo "|---|---:|---:|---|---:|---:|---:|---|---:|"
    while IFS=$'\t' read -r name run_ns floor_label floor_ns target rss failed reps; do
        awk -v n="$name" -v c="$count" -v r="$run_ns" -v fl="$floor_label" -v f="$floor_ns" \
            -v t="$target" -v m="$rss" -v bad="$failed" -v reps="${reps:-$REPS}" 'BEGIN {
            ratio = r / f
            met = (t == "-") ? "-" : (ratio <= t ? "yes" : "no")
            if (c >= 100000 && m / 1024 > 60) met = met " (RSS no)"
            if (bad > 0) met = met " (" bad " runs failed)"
            printf "| %s | %s | %.0f | %s | %.0f | %.2f | %s | %s | %.1f MB |\n",
                n, reps, c / (r / 1e9), fl, c / (f / 1e9), ratio, (t == "-") ? "-" : "<= " t, met, m / 1024
        }'
    done <"$results/rows.tsv"
}

# Finds the tmpfs for the peers' tmpfs rows; leaves tmpfs_root empty when
# there is none to be had.
find_tmpfs() {
    case $TMPFS in
    none) return ;;
    auto)
        if (($(id -u) == 0)); then
            tmpfs_root=$BENCH_DATA/tmpfs
            mkdir -p "$tmpfs_root"
            # One left mounted by a run that was killed goes first.
            if mountpoint -q "$tmpfs_root"; then umount "$tmpfs_root"; fi
            if mount -t tmpfs korvalin-bench "$tmpfs_root"; then
                tmpfs_mounted=1
                return
            fi
        fi
        tmpfs_root=""
        [[ $(stat -f -c %T /dev/shm 2>/dev/null) == tmpfs ]] && tmpfs_root=/dev/shm/korvalin-bench-$$
        ;;
    *) tmpfs_root=$TMPFS/korvalin-bench-$$ ;;
    esac
    [[ -n $tmpfs_root ]] || { echo "== No tmpfs found (TMPFS=$TMPFS): the tmpfs rows are left out" >&2; return; }
    mkdir -p "$tmpfs_root"
    [[ $(stat -f -c %T "$tmpfs_root") == tmpfs ]] || { echo "$tmpfs_root is not on a tmpfs" >&2; exit 2; }
}

# The peers' rows over one collection: $1 pristine folder, $2 MP3 files in
# it, $3 target against mutagen, $4 folder for the results, $5 table title,
# $6 (optional) words in front of each command, such as a limit it runs
# under. Each run is timed until what it wrote is on disk.
peer_rows() {
    pristine=$1
    local count=$2 target=$3 title=$5 under=${6:-} data
    data=$(dirname "$pristine")
    results=$4
    mkdir -p "$results"
    rm -f "$results/rows.tsv"
    local durable="$root/bench/until_synced.sh${under:+ $under}"
    work=$data/work work_floor=$data/work-floor
    local v2="--tag id3v2 --quiet --no-playlists"
    echo "== Peers: $title" >&2
    row "ID3v2 first run (vs mutagen)" "$target" mutagen copy_pristine "$durable $korvalin tag $work $v2" \
        copy_pristine_floor "$durable $python $root/bench/mutagen_tag.py $work_floor"
    row "ID3v2 first run (vs cp -a)" - "cp -a" copy_pristine "$durable $korvalin tag $work $v2" \
        clear_copy_target "$durable cp -a $pristine $work_floor"
    rm -rf "$work" "$work_floor"
    if [[ -n $tmpfs_root && ! ( -n $SKIP_ROWS && "ID3v2 first run on tmpfs (vs cp -a there)" =~ $SKIP_ROWS ) ]]; then
        # The collection itself goes onto the tmpfs too, so that the copy
        # reads from memory as Korvalin does.
        pristine=$tmpfs_root/pristine work=$tmpfs_root/work work_floor=$tmpfs_root/work-floor
        rm -rf "$pristine"
        cp -a "$1" "$pristine"
        row "ID3v2 first run on tmpfs (vs cp -a there)" 1.5 "cp -a on tmpfs" copy_pristine \
            "$durable $korvalin tag $work $v2" clear_copy_target "$durable cp -a $pristine $work_floor"
        rm -rf "$pristine" "$work" "$work_floor"
    fi
    table "$title" "$count" "against | its files/s | ratio" | tee "$results/table.md"
}

for count in "${sizes[@]}"; do
    section floors || break
    data=$BENCH_DATA/$count
    results=$BENCH_OUT/$count
    mkdir -p "$data" "$results"
    rm -f "$results/rows.tsv"
    pristine_some=$data/pristine-some
    pristine_none=$data/pristine-none
    pristine_all=$data/pristine-all
    work=$data/work
    work_floor=$data/work-floor
    generate "$pristine_some" "$count" some
    generate "$pristine_none" "$count" none
    generate "$pristine_all" "$count" all

    read_floor="$floor read $work"
    write_floor="$floor write $work_floor"
    copy_floor="cp -r $pristine_none $work_floor"
    replace_floor="$floor replace $work_floor"
    for playlists in off on; do
        flags=(--quiet)
        suffix=""
        if [[ $playlists == off ]]; then flags+=(--no-playlists); else suffix=" + playlists"; fi
        v1="$korvalin tag $work --tag id3v1 ${flags[*]}"
        v2="$korvalin tag $work --tag id3v2 ${flags[*]}"
        echo "== $count files, playlists $playlists" >&2
        row "ID3v1 first run$suffix" 3 write copy_some "$v1" copy_some_floor "$write_floor"
        row "ID3v1 rerun$suffix" 2 read nothing "$v1" nothing "$read_floor"
        row "ID3v2 first run, no tag$suffix" 1.5 copy copy_none "$v2" clear_copy_target "$copy_floor"
        if [[ $playlists == off ]]; then
            row "ID3v2 first run, no tag (vs replace floor)" - replace copy_none "$v2" copy_none_floor "$replace_floor"
        fi
        # The update leaves every file tagged as the rerun expects, also when
        # the first run above is left out.
        row "ID3v2 update within padding$suffix" - write copy_all "$v2" copy_all_floor "$write_floor"
        row "ID3v2 rerun$suffix" 2 read nothing "$v2" nothing "$read_floor"
    done
    rm -rf "$work" "$work_floor"

    table "$count MP3 files" "$count" "floor | floor files/s | ratio to floor" | tee "$results/table.md"
done

if section peers; then
    find_tmpfs
    for count in "${sizes[@]}"; do
        data=$BENCH_DATA/$count
        generate "$data/pristine-small-unpadded" "$count" small-unpadded
        generate "$data/pristine-none" "$count" none
        peer_rows "$data/pristine-small-unpadded" "$count" 0.25 "$BENCH_OUT/$count/peers-small-unpadded" \
            "$count tiny MP3 files with a small ID3v2 tag without padding, until on disk"
        peer_rows "$data/pristine-none" "$count" 0.25 "$BENCH_OUT/$count/peers-untagged" \
            "$count tiny MP3 files without a tag, until on disk"
        generate "$data/pristine-singles" "$count" small-unpadded --tracks-per-album 1
        peer_rows "$data/pristine-singles" "$count" 0.25 "$BENCH_OUT/$count/peers-singles" \
            "$count singles (a folder each) with a small ID3v2 tag without padding, at most 1,024 files open, until on disk" \
            "prlimit --nofile=1024"
    done
fi

if section peers && ((BIG_FILES > 0)); then
    pristine_big=$BENCH_DATA/big-${BIG_FILES}x${BIG_MIB}MiB/pristine
    generate "$pristine_big" "$BIG_FILES" none --audio-bytes $((BIG_MIB * 1048576))
    peer_rows "$pristine_big" "$BIG_FILES" 0.1 "$BENCH_OUT/big-${BIG_FILES}x${BIG_MIB}MiB" \
        "$BIG_FILES MP3 files of $BIG_MIB MiB without a tag, until on disk"
fi

# How the time grows with the collection, for every pair of sizes measured
# (now or by an earlier invocation into the same BENCH_OUT).
if [[ -f $BENCH_OUT/10000/rows.tsv && -f $BENCH_OUT/100000/rows.tsv ]]; then
    {
        echo
        echo "### 100,000 files against 10,000 (target: at most 11 times the time)"
        echo
        echo "| run | 10,000 s | 100,000 s | factor | met? |"
        echo "|---|---:|---:|---:|---|"
        LC_ALL=C join -t $'\t' <(cut -f1,2 "$BENCH_OUT/10000/rows.tsv" | LC_ALL=C sort) \
            <(cut -f1,2 "$BENCH_OUT/100000/rows.tsv" | LC_ALL=C sort) |
            awk -F'\t' '{ f = $3 / $2; printf "| %s | %.3f | %.3f | %.2f | %s |\n", $1, $2 / 1e9, $3 / 1e9, f, f <= 11 ? "yes" : "no" }'
    } | tee "$BENCH_OUT/scaling.md"
fi

if ((MICRO != 0)); then
    echo "== Micro-benchmark of the per-file pure work" >&2
    "$BUILD/bench/pure_work_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        --benchmark_out="$BENCH_OUT/pure_work_bench.json" --benchmark_out_format=json |
        tee "$BENCH_OUT/pure_work_bench.txt"
fi
