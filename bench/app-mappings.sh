#!/usr/bin/env bash
# The tray program's resident memory by mapping: starts it on a virtual display with a private
# session bus, a tray watcher and an empty home (no logs unless CORPUS is given), waits, and
# prints the totals of /proc/PID/smaps_rollup and the resident size of each library, file and
# anonymous area, largest first.
#
#   bench/app-mappings.sh [PROGRAM] [CORPUS] [SECONDS]
#
# PROGRAM is `meterly` of a build (default build/meterly) or any other tray program to compare
# with; CORPUS a folder made by `meterly-logbench --generate`; SECONDS the wait after start
# (default 12). Every remote origin points at a closed loopback port.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=$(realpath "${1:-$root/build/meterly}")
corpus=${2:-/nonexistent}
wait=${3:-12}
watcher="$root/build/bench/meterly-appbench"
work=$(mktemp -d /tmp/meterly-mappings-XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

mkdir -p "$work/home/.config"
"$root/bench/closed-endpoints.sh" >"$work/endpoints.json"
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
sleep 1

# The launcher becomes the tray program (exec), so the started process is the one to read.
env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
  XDG_RUNTIME_DIR="$work" DISPLAY="$display" QT_QPA_PLATFORM=xcb \
  CLAUDE_CONFIG_DIR="$corpus/claude" CODEX_HOME="$corpus/codex" \
  METERLY_ENDPOINTS="$work/endpoints.json" \
  dbus-run-session -- bash -c "'$watcher' --watcher & sleep 1; '$program' & pid=\$!; sleep $wait; \
    echo \"# \$(cat /proc/\$pid/comm), \$(ls /proc/\$pid/task | wc -l) threads\"; \
    grep -E '^(Rss|Pss|Private_Dirty|Anonymous):' /proc/\$pid/smaps_rollup; \
    awk '/^[0-9a-f]+-[0-9a-f]+ / { name = NF >= 6 ? \$6 : \"[anon]\"; sub(/.*\\//, \"\", name) } \
         /^Rss:/ { kib[name] += \$2 } \
         END { for (n in kib) if (kib[n] >= 64) printf \"%8.2f MiB  %s\\n\", kib[n] / 1024, n }' \
      /proc/\$pid/smaps | sort -rn; \
    kill \$pid" 2>/dev/null
