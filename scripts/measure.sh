#!/usr/bin/env bash
# Measures the running program as a user runs it: its window hidden, on a
# virtual desktop with a tray host, for SECONDS seconds (default 60). Prints
# the CPU time it used (per mille of one core) and its memory at the end.
#   scripts/measure.sh [BINARY] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
binary=$(realpath "${1:-build/quellix.bin}")
seconds=${2:-60}
display=:78
scripts/desktop.sh start $display >/dev/null
dir=$(mktemp -d)
cp "$binary" "$dir/quellix.bin"
trap 'kill $pid 2>/dev/null || true; scripts/desktop.sh stop $display; rm -rf "$dir"' EXIT
DISPLAY=$display "$dir/quellix.bin" >/dev/null 2>&1 &
pid=$!
sleep 3   # start-up done, window hidden

# CPU time in nanoseconds, summed over all threads (the X event reader too).
cpu_ns() { cat /proc/$pid/task/*/schedstat | awk '{ s += $1 } END { printf "%d", s }'; }
start_cpu=$(cpu_ns)
start_ns=$(date +%s%N)
sleep "$seconds"
end_cpu=$(cpu_ns)
end_ns=$(date +%s%N)

awk -v c0="$start_cpu" -v c1="$end_cpu" -v n0="$start_ns" -v n1="$end_ns" 'BEGIN {
  cpu = (c1 - c0) / 1e9; wall = (n1 - n0) / 1e9;
  printf "wall %.1f s, cpu %.3f s, %.2f per mille of one core\n", wall, cpu, 1000 * cpu / wall }'
grep -E '^(Rss|Pss|Private_Dirty|Private_Clean):' "/proc/$pid/smaps_rollup" | awk '{ printf "%s %.2f MiB\n", $1, $2 / 1024 }'
