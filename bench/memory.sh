#!/usr/bin/env bash
# The checker's peak resident memory (GNU time's %M) on long hash lists: for each list
# length, a run confined to one processor, one on two, and one that sees every processor
# of the machine, the largest figure over the rounds. Every run must end with exit code 0
# (every entry "Ok", the refresh done), or the script stops.
#
# The listed files are 1,000 small files in one folder, reached through 1,000 folder links
# in 100 folders, so a list of a million entries names a million different paths of about
# 100 characters (department-of-records-NNN/archive-backup-2026-volume-NN/invoice-scan-
# NNNNNN.pdf) without a million files. By default the entries stand folder by folder, as
# an administrator adds them; --shuffled puts them in random order, where neighbouring
# entries share little of their paths.
#
# The run on every processor does not take those processors: a preloaded library
# (bench/shown_processors.cpp) shows the checker that many and accepts its threads'
# placement, while the process stays on the processors of --cpus. It starts every thread
# and makes every buffer that the real run makes; its speed means nothing, its memory is
# that of the real run.
#
# Usage: bench/memory.sh [--cpus A,B] [--entries "1000 105000 1000000"] [--shuffled]
#                        [--data DIR] [--rounds N] [path/to/Tressik]
#   --cpus     the two processors to use (2,3 by default); the one-processor run takes
#              the first
#   --entries  the list lengths
#   --shuffled entries in random order (the same order every time)
#   --data     make the files and lists in DIR and keep them for the next run
#   --rounds   runs per placement (3 by default); the largest peak is printed
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
cpus=2,3
entries="1000 105000 1000000"
shuffled=0
data=""
rounds=3
while [ $# -gt 0 ]; do
  case "$1" in
    --cpus) cpus=$2; shift 2 ;;
    --entries) entries=$2; shift 2 ;;
    --shuffled) shuffled=1; shift ;;
    --data) data=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    -h | --help) sed -n '2,28p' "$0"; exit 0 ;;
    *) break ;;
  esac
done
tressik=${1:-$here/build/checker/Tressik}
[ -x "$tressik" ] || { echo "no Tressik at $tressik (build first)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed: apt-get install time" >&2; exit 2; }
first_cpu=${cpus%%,*}
all=$(nproc --all)

if [ -z "$data" ]; then
  data=$(mktemp -d)
  trap 'rm -rf "$data"' EXIT
fi
mkdir -p "$data"
data=$(cd "$data" && pwd)

# The preloaded library that shows the checker every processor.
shim=$data/shown_processors.so
if [ ! -f "$shim" ] || [ "$here/bench/shown_processors.cpp" -nt "$shim" ]; then
  c++ -O2 -shared -fPIC -o "$shim" "$here/bench/shown_processors.cpp"
fi

# 1,000 files of 1 to 200 bytes, and the folder links that name them a thousand ways.
make_files() {
  [ -f "$data/files.done" ] && return
  rm -rf "$data/real" "$data/t"
  mkdir -p "$data/real"
  python3 - "$data" << 'EOF'
import os, random, sys
data = sys.argv[1]
rng = random.Random(1)
for f in range(1000):
    with open(f"{data}/real/invoice-scan-{f:06d}.pdf", "wb") as out:
        out.write(os.urandom(rng.randint(1, 200)))
for d in range(100):
    folder = f"{data}/t/department-of-records-{d:03d}"
    os.makedirs(folder)
    for v in range(10):
        os.symlink("../../real", f"{folder}/archive-backup-2026-volume-{v:02d}")
EOF
  (cd "$data/real" && md5sum -- *) > "$data/digests"
  touch "$data/files.done"
}

# The list of n entries (CR LF, no mark), in folder order or shuffled.
make_list() {
  local n=$1 list=$2
  [ -f "$list" ] && return
  python3 - "$data" "$n" "$shuffled" "$list" << 'EOF'
import random, sys
data, n, shuffled, list_path = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "1", sys.argv[4]
digests = {}
for line in open(f"{data}/digests"):
    digest, name = line.split(None, 1)
    digests[name.strip()] = digest.upper()
entries = []
for i in range(n):
    d, v, f = i // 10000 % 100, i // 1000 % 10, i % 1000
    name = f"invoice-scan-{f:06d}.pdf"
    path = f"{data}/t/department-of-records-{d:03d}/archive-backup-2026-volume-{v:02d}/{name}"
    entries.append(f"{path}={digests[name]}\r\n")
if shuffled:
    random.Random(2).shuffle(entries)
with open(list_path, "w", newline="") as out:
    out.writelines(entries)
EOF
}

# The largest peak in KiB over the rounds of one placement; the checker runs from its
# own folder beside its list.
peak_kib() {
  local dir=$1
  shift
  local peak=0 kib code
  for _ in $(seq "$rounds"); do
    code=0
    /usr/bin/time -f "%M" -o "$dir/rss.out" "$@" "$dir/Tressik" -off || code=$?
    [ "$code" = 0 ] || { echo "Tressik ended with $code in $dir" >&2; exit 1; }
    kib=$(tail -n 1 "$dir/rss.out")
    [ "$kib" -gt "$peak" ] && peak=$kib
  done
  echo "$peak"
}

make_files
echo "Tressik: $tressik"
echo "Peak resident memory, MiB (largest of $rounds runs); entries $([ $shuffled = 1 ] && echo shuffled || echo in folder order)"
printf "  %10s %10s %10s %10s %12s\n" entries "list MiB" "1 proc" "2 procs" "$all procs"
for n in $entries; do
  dir=$data/list-$n-$([ $shuffled = 1 ] && echo shuffled || echo ordered)
  mkdir -p "$dir"
  make_list "$n" "$dir/TressikAdm.ini"
  cp "$tressik" "$dir/Tressik"
  one=$(peak_kib "$dir" taskset -c "$first_cpu")
  two=$(peak_kib "$dir" taskset -c "$cpus")
  every=$(peak_kib "$dir" env LD_PRELOAD="$shim" TRESSIK_SHOWN_PROCESSORS="$all" taskset -c "$cpus")
  size=$(stat -c %s "$dir/TressikAdm.ini")
  printf "  %10s %10.1f %10.1f %10.1f %12.1f\n" "$n" "$(bc -l <<< "$size / 1048576")" \
    "$(bc -l <<< "$one / 1024")" "$(bc -l <<< "$two / 1024")" "$(bc -l <<< "$every / 1024")"
done
