#!/usr/bin/env bash
# Soak test of a tray program under both tray protocols that Qt speaks. Runs
# PROGRAM with the ARGUMENTs for SECONDS seconds (default 60) after a
# warm-up, once per protocol, and reports per run:
#   - its CPU time, per mille of one core (sum of field 1 of
#     /proc/PID/task/*/schedstat, as scripts/measure.sh does), and that of the
#     processes serving it (X server, tray host, message bus, and the writer
#     of the stand-in /proc/stat with --loads);
#   - Rss and Private_Dirty from /proc/PID/smaps_rollup every 10 s, and the
#     growth from the first sample to the last;
#   - entries that appeared in /tmp (top level only), in $XDG_RUNTIME_DIR and
#     in $HOME/.cache: once near the end while the program still runs, and
#     again after it has exited. /tmp is shared with every other process on
#     the machine, so its list may name files that are not the program's;
#     --trace tells them apart.
# Protocols:
#   xembed         Xvfb and trayer (scripts/desktop.sh) on :97, and a private
#                  session bus with no tray watcher on it.
#   sni            Xvfb on :98 with no XEmbed host, and a private session bus
#                  with scripts/sni_host.py as watcher and host.
#   sni-indicator  as sni, with com.canonical.indicator.application also
#                  owned on the bus (Qt then writes icons to files).
# The program gets the private bus and, when XDG_RUNTIME_DIR is not set, a
# private runtime directory. It runs from a copy in a scratch directory, so a
# configuration file written beside the executable lands there. At the end it
# is sent SIGTERM (SIGKILL after 10 s).
#
#   scripts/tray_soak.sh [options] PROGRAM [SECONDS [ARGUMENT...]]
#     --protocols LIST   comma-separated subset of xembed,sni,sni-indicator
#     --warmup S         seconds between start and the first sample (default 3)
#     --trace            run the program under strace (file calls only) and
#                        list the files it created and removed; the CPU
#                        figures of such a run include the tracing cost
#     --loads "L1 L2..." show the program a stand-in /proc/stat whose
#                        processors run at L1 on its first read, L2 on the
#                        next, and so on round (each L like "0.1,0.9": one load
#                        per processor, 0..1; tests/e2e/stat_writer.py keeps
#                        it), bind-mounted over /proc/stat in a private mount
#                        namespace; alternating loads make every tick change
#                        the icon, as in the minimal program
#     --keep             keep the scratch directory and print its path
# The last line of each run is a summary: "SUMMARY program protocol seconds
# load cpu-permille rss-start rss-growth dirty-start dirty-growth new-files
# left-after-exit new-icon-signals pixmap-fetches".
set -euo pipefail

protocols=xembed,sni,sni-indicator
warmup=3
trace=0
keep=0
loads=
while [ $# -gt 0 ]; do
  case $1 in
  --protocols) protocols=${2:?}; shift 2 ;;
  --warmup) warmup=${2:?}; shift 2 ;;
  --trace) trace=1; shift ;;
  --keep) keep=1; shift ;;
  --loads) loads=${2:?}; shift 2 ;;
  -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
  -*) echo "unknown option $1" >&2; exit 2 ;;
  *) break ;;
  esac
done
program=$(realpath "${1:?usage: $0 [options] PROGRAM [SECONDS [ARGUMENT...]]}")
seconds=${2:-60}
shift $(($# < 2 ? $# : 2))
arguments=("$@")
[ -x "$program" ] || { echo "not an executable: $program" >&2; exit 2; }
case $seconds in '' | *[!0-9]*) echo "SECONDS must be a whole number" >&2; exit 2 ;; esac
cd "$(dirname "$0")/.."
python=/usr/bin/python3 # the system interpreter carries python3-dbus and python3-gi
name=$(basename "$program")
sample_every=10

root=$(mktemp -d "${TMPDIR:-/tmp}/tray-soak.XXXXXX")
pids=()      # the helpers of the current run, stopped in reverse order
job=         # the program (or strace running it) until it has been reaped
desktop97=0
cleanup() {
  local i
  if [ -n "$job" ]; then kill "$job" 2>/dev/null || true; fi
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
  done
  if [ "$desktop97" = 1 ]; then
    QUELLIX_DESKTOP_STATE=$root/desktop97 scripts/desktop.sh stop :97 || true
  fi
  if [ "$keep" = 1 ]; then echo "scratch directory kept: $root"; else rm -rf "$root"; fi
}
trap cleanup EXIT

# Waits up to 10 s for a condition given as a command.
wait_for() {
  local _
  for _ in $(seq 100); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# CPU time in nanoseconds of a process, summed over its threads.
cpu_ns() {
  { cat /proc/"$1"/task/*/schedstat 2>/dev/null || true; } | awk '{ s += $1 } END { printf "%d", s }'
}

# "Rss Private_Dirty" in KiB.
memory_kib() {
  awk '/^Rss:/ { r = $2 } /^Private_Dirty:/ { d = $2 } END { print r, d }' /proc/"$1"/smaps_rollup
}

load() { cut -d' ' -f1 /proc/loadavg; }

# Entries that could be the program's: /tmp at the top level (the scratch
# directory excluded), and the whole of the runtime directory and ~/.cache.
snapshot() {
  {
    find /tmp -mindepth 1 -maxdepth 1 ! -path "$root" 2>/dev/null || true
    if [ -d "$runtime" ]; then find "$runtime" -mindepth 1 2>/dev/null || true; fi
    if [ -d "$HOME/.cache" ]; then find "$HOME/.cache" -mindepth 1 2>/dev/null || true; fi
  } | sort
}

# Prints up to 10 of the entries of $2 that are not in $1, or "none".
list_new() {
  local count
  count=$(comm -13 "$1" "$2" | wc -l)
  [ "$count" -gt 0 ] || { echo "    none"; return; }
  comm -13 "$1" "$2" | head -10 | sed 's/^/    /'
  [ "$count" -le 10 ] || echo "    ... and $((count - 10)) more"
}

# True once process $1 has ended (gone, or a zombie not yet reaped).
ended() {
  local state
  state=$(sed 's/.*) //' /proc/"$1"/stat 2>/dev/null | cut -d' ' -f1)
  [ -z "$state" ] || [ "$state" = Z ]
}

start_xvfb() {
  local display=$1 num=${1#:}
  if [ -e "/tmp/.X$num-lock" ]; then
    echo "display $display is taken (/tmp/.X$num-lock exists)" >&2
    return 1
  fi
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp -noreset >"$run/xvfb.log" 2>&1 &
  pids+=($!)
  xvfb_pid=$!
  wait_for env DISPLAY="$display" xdpyinfo >/dev/null 2>&1 \
    || { echo "Xvfb did not start on $display" >&2; cat "$run/xvfb.log" >&2; return 1; }
}

start_bus() {
  cat >"$run/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$run/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
  dbus-daemon --config-file="$run/bus.conf" --nofork --nopidfile >"$run/bus.log" 2>&1 &
  pids+=($!)
  bus_pid=$!
  wait_for test -S "$run/bus" || { echo "the message bus did not start" >&2; cat "$run/bus.log" >&2; return 1; }
  bus_address=unix:path=$run/bus
}

start_host() {
  local args=(--stats "$run/host.json")
  [ "$1" = sni-indicator ] && args+=(--indicator)
  DBUS_SESSION_BUS_ADDRESS=$bus_address "$python" scripts/sni_host.py "${args[@]}" >"$run/host.log" 2>&1 &
  pids+=($!)
  host_pid=$!
  wait_for test -s "$run/host.json" || { echo "the tray host did not start" >&2; cat "$run/host.log" >&2; return 1; }
}

# One value from the tray host's counts; $1 is the counts file.
host_value() {
  "$python" -c 'import json, sys; v = json.load(open(sys.argv[1]))[sys.argv[2]]; print(" ".join(map(str, v)) if isinstance(v, list) else v)' "$1" "$2"
}

host_counts() { # $1 file to copy the counts to
  rm -f "$run/host.json"
  kill -USR1 "$host_pid"
  wait_for test -s "$run/host.json" || { echo "the tray host wrote no counts" >&2; return 1; }
  cp "$run/host.json" "$1"
}

# The program's windows inside the trayer panel, found by their class name.
embedded_windows() {
  local panel
  panel=$(DISPLAY=:97 xwininfo -root -tree | awk '/"panel"/ { print $1; exit }')
  [ -n "$panel" ] || { echo 0; return; }
  DISPLAY=:97 xwininfo -tree -id "$panel" | grep -c "(\"$name\" " || true
}

# Paths the traced program opened for creation, made, linked, renamed or removed,
# from strace's logs (one file per thread, so no call is split in two).
trace_report() {
  cat "$1".* | awk '
    / = -1 / { next }
    /^(open|openat|creat)\(/ && (/O_CREAT/ || /creat\(/) { if (match($0, /"[^"]*"/)) created[substr($0, RSTART + 1, RLENGTH - 2)] = 1 }
    /^mkdir(at)?\(/ { if (match($0, /"[^"]*"/)) created[substr($0, RSTART + 1, RLENGTH - 2)] = 1 }
    /^rename(at2?)?\(/ { n = split($0, q, "\""); if (n >= 5) { created[q[4]] = 1; removed[q[2]] = 1 } }
    # linkat also names an unnamed O_TMPFILE file: the second path is the new name.
    /^(sym)?link(at)?\(/ { n = split($0, q, "\""); if (n >= 5) created[q[4]] = 1 }
    /^(unlink(at)?|rmdir)\(/ { if (match($0, /"[^"]*"/)) removed[substr($0, RSTART + 1, RLENGTH - 2)] = 1 }
    END {
      nc = 0; nk = 0
      for (p in created) { nc++; if (!(p in removed)) kept[nk++] = p }
      nr = 0; for (p in removed) nr++
      printf "  traced: %d paths made by the program, %d of them not removed by it; %d paths removed\n", nc, nk, nr
      for (i = 0; i < nk && i < 10; i++) printf "    not removed: %s\n", kept[i]
      if (nk > 10) printf "    ... and %d more\n", nk - 10
    }'
}

run_one() {
  local protocol=$1 display
  run=$root/$protocol
  mkdir -p "$run/bin"
  cp "$program" "$run/bin/$name"
  runtime=${XDG_RUNTIME_DIR:-$run/runtime}
  [ -d "$runtime" ] || mkdir -m 700 "$runtime"
  xvfb_pid='' trayer_pid='' host_pid='' bus_pid='' stat_pid=''

  start_bus
  if [ "$protocol" = xembed ]; then
    display=:97
    QUELLIX_DESKTOP_STATE=$run/desktop97 scripts/desktop.sh start :97 >/dev/null
    desktop97=1
    xvfb_pid=$(cat "$run/desktop97/xvfb.pid")
    trayer_pid=$(cat "$run/desktop97/trayer.pid")
  else
    display=:98
    start_xvfb :98
    start_host "$protocol"
  fi

  local launch=("$run/bin/$name" "${arguments[@]}")
  if [ -n "$loads" ]; then
    local load_list
    read -r -a load_list <<<"$loads"
    # Rewritten right after each read only, so the writer wakes no more often
    # than the program does.
    "$python" tests/e2e/stat_writer.py "$run/stat" "${load_list[@]}" --step-on-read --period 3600 \
      >"$run/stat.log" 2>&1 &
    pids+=($!)
    stat_pid=$!
    wait_for test -s "$run/stat" || { echo "the stand-in /proc/stat did not appear" >&2; cat "$run/stat.log" >&2; return 1; }
    # In a user namespace no root is needed for the mount; exec keeps the pid.
    # shellcheck disable=SC2016 # $0 and $@ are the inner shell's
    launch=(unshare --user --map-root-user --mount sh -c 'mount --bind "$0" /proc/stat && exec "$@"' "$run/stat"
      "${launch[@]}")
  fi
  snapshot >"$run/files.before"
  [ "$trace" = 1 ] && launch=(strace -f -ff -qq --seccomp-bpf -o "$run/strace"
    -e "trace=open,openat,creat,mkdir,mkdirat,rename,renameat,renameat2,link,linkat,symlink,symlinkat,unlink,unlinkat,rmdir" "${launch[@]}")
  env DISPLAY="$display" DBUS_SESSION_BUS_ADDRESS="$bus_address" XDG_RUNTIME_DIR="$runtime" \
    "${launch[@]}" >"$run/program.log" 2>&1 &
  local launched=$! pid
  job=$launched
  sleep "$warmup"
  pid=$launched
  if [ "$trace" = 1 ]; then # the traced program is strace's child
    pid=$(pgrep -P "$launched" | head -1)
  fi
  if [ -z "$pid" ] || ended "$pid"; then
    echo "$name ended during the warm-up:" >&2
    cat "$run/program.log" >&2
    return 1
  fi

  local load0 cpu0 t0 peers0=() peer peer_names=() peer_pids=()
  for peer in xvfb:$xvfb_pid trayer:$trayer_pid host:$host_pid bus:$bus_pid stat:$stat_pid; do
    [ -n "${peer#*:}" ] || continue
    peer_names+=("${peer%%:*}")
    peer_pids+=("${peer#*:}")
  done
  [ -n "$host_pid" ] && host_counts "$run/host.start"
  load0=$(load)
  t0=$(date +%s%N)
  cpu0=$(cpu_ns "$pid")
  for peer in "${peer_pids[@]}"; do peers0+=("$(cpu_ns "$peer")"); done
  local rss=() dirty=() elapsed=0 step r d
  read -r r d < <(memory_kib "$pid")
  rss+=("$r"); dirty+=("$d")
  local early=0
  while [ "$elapsed" -lt "$seconds" ]; do
    step=$((seconds - elapsed < sample_every ? seconds - elapsed : sample_every))
    sleep "$step"
    elapsed=$((elapsed + step))
    if ended "$pid"; then
      early=1
      break
    fi
    read -r r d < <(memory_kib "$pid")
    rss+=("$r"); dirty+=("$d")
  done
  local cpu1 t1 load1 peers1=()
  cpu1=$(cpu_ns "$pid")
  t1=$(date +%s%N)
  for peer in "${peer_pids[@]}"; do peers1+=("$(cpu_ns "$peer")"); done
  load1=$(load)
  [ -n "$host_pid" ] && host_counts "$run/host.end"
  local embedded=-
  [ "$protocol" = xembed ] && embedded=$(embedded_windows)
  snapshot >"$run/files.during"

  # Stop: SIGTERM as at the end of a session, SIGKILL if it lingers.
  local how status=0
  if [ "$early" = 1 ]; then
    wait "$launched" || status=$?
    job=
    how="ended by itself within $elapsed s of the run's start, status $status"
  elif kill -TERM "$pid" && wait_for ended "$pid"; then
    wait "$launched" || status=$?
    job=
    case $status in
    0) how="exited with status 0 on SIGTERM" ;;
    143) how="was killed by SIGTERM (no handler)" ;;
    *) how="ended with status $status on SIGTERM" ;;
    esac
  else
    kill -KILL "$pid" 2>/dev/null || true
    wait "$launched" || true
    job=
    how="was still running 10 s after SIGTERM and was killed"
  fi
  sleep 0.5
  snapshot >"$run/files.after"

  echo "== $name${arguments[*]:+ ${arguments[*]}}${loads:+ at loads $loads}, $protocol (display $display, $seconds s after $warmup s warm-up, load average $load0 -> $load1)"
  if [ "$early" = 1 ]; then
    echo "  $name $how; the end of its output:"
    tail -5 "$run/program.log" | sed 's/^/    /'
  fi
  local icons_new=- icons_fetched=-
  if [ "$protocol" = xembed ]; then
    echo "  protocol: XEmbed; windows of $name embedded in the trayer panel at the end: $embedded"
  else
    local items
    items=$(host_value "$run/host.end" items)
    if [ -n "$items" ]; then
      echo "  protocol: D-Bus; item registered with the watcher: $items"
    elif [ -n "$(host_value "$run/host.start" items)" ]; then
      echo "  protocol: D-Bus; item registered with the watcher at the start: $(host_value "$run/host.start" items)," \
        "gone at the end"
    else
      echo "  protocol: no item registered with the watcher, so Qt did not use D-Bus"
    fi
    icons_new=$(($(host_value "$run/host.end" new_icon_signals) - $(host_value "$run/host.start" new_icon_signals)))
    icons_fetched=$(($(host_value "$run/host.end" pixmap_fetches) - $(host_value "$run/host.start" pixmap_fetches)))
    local changed
    changed=$(($(host_value "$run/host.end" pixmap_changes) - $(host_value "$run/host.start" pixmap_changes)))
    echo "  icons over the bus: $icons_new NewIcon signals, $icons_fetched IconPixmap fetches, $changed of them" \
      "a different picture; sizes offered: $(host_value "$run/host.end" last_pixmap_sizes);" \
      "fetch errors in the whole run: $(host_value "$run/host.end" pixmap_fetch_errors)"
    echo "  IconName: $(host_value "$run/host.end" distinct_icon_names) distinct in the whole run," \
      "$(host_value "$run/host.end" icon_names_missing_on_fetch) named a missing file," \
      "last \"$(host_value "$run/host.end" last_icon_name)\""
  fi
  local wall cpu_pm
  wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", (b - a) / 1e9 }')
  cpu_pm=$(awk -v c0="$cpu0" -v c1="$cpu1" -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", 1000 * (c1 - c0) / (b - a) }')
  [ "$early" = 1 ] && cpu_pm=- # its threads are gone, and their times with them
  local peer_text="" i
  for i in "${!peer_names[@]}"; do
    peer_text+=$(awk -v n="${peer_names[i]}" -v c0="${peers0[i]}" -v c1="${peers1[i]}" -v a="$t0" -v b="$t1" \
      'BEGIN { printf " %s %.2f", n, 1000 * (c1 - c0) / (b - a) }')
  done
  echo "  cpu: $cpu_pm per mille of one core over $wall s; serving it:$peer_text"
  mib() { awk '{ for (i = 1; i <= NF; i++) printf "%s%.2f", (i > 1 ? " " : ""), $i / 1024 }'; }
  echo "  memory (MiB) every ${sample_every} s: Rss $(echo "${rss[@]}" | mib); Private_Dirty $(echo "${dirty[@]}" | mib)"
  local rss_growth dirty_growth
  rss_growth=$(awk -v a="${rss[0]}" -v b="${rss[-1]}" 'BEGIN { printf "%+.2f", (b - a) / 1024 }')
  dirty_growth=$(awk -v a="${dirty[0]}" -v b="${dirty[-1]}" 'BEGIN { printf "%+.2f", (b - a) / 1024 }')
  echo "  memory growth: Rss $rss_growth MiB, Private_Dirty $dirty_growth MiB"
  local during after
  echo "  new entries in /tmp, the runtime directory ($runtime) and ~/.cache near the end of the run:"
  list_new "$run/files.before" "$run/files.during"
  during=$(comm -13 "$run/files.before" "$run/files.during" | wc -l)
  echo "  left after it $how:"
  list_new "$run/files.before" "$run/files.after"
  after=$(comm -13 "$run/files.before" "$run/files.after" | wc -l)
  if [ "$trace" = 1 ]; then trace_report "$run/strace"; fi
  echo "SUMMARY $name $protocol $seconds $load0/$load1 $cpu_pm" \
    "$(awk -v a="${rss[0]}" 'BEGIN { printf "%.2f", a / 1024 }') $rss_growth" \
    "$(awk -v a="${dirty[0]}" 'BEGIN { printf "%.2f", a / 1024 }') $dirty_growth" \
    "$during $after $icons_new $icons_fetched"

  # Tear down this run's desktop before the next one. Every process left in
  # pids is a child of this shell: stop and reap each one.
  if [ "$protocol" = xembed ]; then
    QUELLIX_DESKTOP_STATE=$run/desktop97 scripts/desktop.sh stop :97
    desktop97=0
  fi
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
  pids=()
  return 0
}

IFS=, read -r -a wanted <<<"$protocols"
for protocol in "${wanted[@]}"; do
  case $protocol in
  xembed | sni | sni-indicator) run_one "$protocol" ;;
  *) echo "unknown protocol $protocol" >&2; exit 2 ;;
  esac
done
