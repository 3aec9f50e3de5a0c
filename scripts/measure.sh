#!/usr/bin/env bash
# Measures the running program as a user runs it: its window hidden, on a
# virtual desktop with a tray host, for SECONDS seconds (default 60). Prints
# the CPU time it used (per mille of one core) and its memory at the end.
#   scripts/measure.sh [-m MODE] [-p PROCESSORS] [-d DISPLAY] [BINARY] [SECONDS]
# MODE says what the program reads as /proc/stat:
#   real      the machine's own (default)
#   steady    PROCESSORS processors (default 2) at constant loads: after the
#             first tick the tray icon never changes
#   changing  PROCESSORS processors whose loads swap after every read of the
#             file, that is every tick (500 ms): the icon changes every tick
# In the last two a writer (tests/e2e/stat_writer.py) keeps a file advancing
# that is bound over /proc/stat in a private mount namespace. It rewrites the
# file only right after each read, so that it wakes no more often than the
# program and disturbs the measurement little; its own CPU time is not
# counted: only the program's threads are measured.
# DISPLAY is the X display to start the desktop on (default :78).
set -euo pipefail
cd "$(dirname "$0")/.."
mode=real
processors=2
display=:78
while getopts m:p:d: opt; do
  case $opt in
  m) mode=$OPTARG ;;
  p) processors=$OPTARG ;;
  d) display=$OPTARG ;;
  *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
case $mode in
real | steady | changing) ;;
*) echo "$0: MODE is real, steady or changing, not $mode" >&2; exit 2 ;;
esac
[[ $processors =~ ^[1-9][0-9]*$ ]] || { echo "$0: PROCESSORS must be a positive number" >&2; exit 2; }
binary=$(realpath "${1:-build/quellix.bin}")
seconds=${2:-60}

# Loads per processor, comma separated. Steady: the middle of a 14-row bar
# step (3, 10, 7, 12 rows of 14, repeating), so that no bar wavers between
# two heights. Changing: 20 % and 80 % alternating across the processors, and
# the other way round on the next tick: every bar moves 8 rows each tick.
loads() {
  local i list=""
  for ((i = 0; i < processors; i++)); do
    case $1 in
    steady) list+=,$(awk -v k=$((i % 4)) 'BEGIN { split("3 10 7 12", r); print r[k + 1] / 14 }') ;;
    even) if ((i % 2 == 0)); then list+=,0.2; else list+=,0.8; fi ;;
    odd) if ((i % 2 == 0)); then list+=,0.8; else list+=,0.2; fi ;;
    esac
  done
  echo "${list#,}"
}

scripts/desktop.sh start "$display" >/dev/null
dir=$(mktemp -d)
cp "$binary" "$dir/quellix.bin"
pid=
writer=
trap 'kill $pid $writer 2>/dev/null || true; scripts/desktop.sh stop "$display"; rm -rf "$dir"' EXIT
if [ "$mode" = real ]; then
  DISPLAY=$display "$dir/quellix.bin" >/dev/null 2>&1 &
  pid=$!
else
  if [ "$mode" = steady ]; then
    /usr/bin/python3 tests/e2e/stat_writer.py "$dir/stat" "$(loads steady)" --step-on-read --period 3600 >/dev/null &
  else
    /usr/bin/python3 tests/e2e/stat_writer.py "$dir/stat" "$(loads even)" "$(loads odd)" --step-on-read --period 3600 \
      >/dev/null &
  fi
  writer=$!
  for _ in $(seq 100); do
    [ -e "$dir/stat" ] && break
    sleep 0.05
  done
  [ -e "$dir/stat" ] || { echo "the stat writer did not start" >&2; exit 1; }
  # unshare and sh both exec, so $! is the program's own process.
  # shellcheck disable=SC2016  # $0, $1 are for the inner sh
  DISPLAY=$display unshare --user --map-root-user --mount sh -c 'mount --bind "$0" /proc/stat && exec "$1"' \
    "$dir/stat" "$dir/quellix.bin" >/dev/null 2>&1 &
  pid=$!
fi
sleep 3   # start-up done, window hidden
[ "$(cat /proc/$pid/comm 2>/dev/null)" = quellix.bin ] || { echo "process $pid is not the program" >&2; exit 1; }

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
