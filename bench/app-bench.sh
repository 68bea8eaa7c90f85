#!/usr/bin/env bash
# The tray app on a virtual display with a corpus of logs: time to icon, resident memory after
# the first refresh and after N refreshes, the panel's opening time; the token detail page opened
# for the first time (its loading card, its report, hovering its bars, memory before and after).
#
#   bench/app-bench.sh CORPUS [BUILD] [RUNS] [REFRESHES] [SHOTS]
#
# CORPUS is a folder made by `meterly-logbench --generate` (claude/ and codex/ inside); BUILD the
# build folder (default build/). Runs Xvfb and a private session bus; every remote origin points
# at a closed loopback port. Prints JSON lines (see bench/meterly-appbench.cpp).
set -euo pipefail
corpus=$(cd "$1" && pwd)
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${2:-$root/build}" && pwd)
runs=${3:-5}
refreshes=${4:-100}
shots=${5:-}  # a folder for screenshots of the token detail page (none when empty)
work=$(mktemp -d /tmp/meterly-appbench-XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

mkdir -p "$work/home/.config"
"$root/bench/closed-endpoints.sh" >"$work/endpoints.json"  # every origin: a closed port

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
sleep 1

run() {
  env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
    XDG_RUNTIME_DIR="$work" DISPLAY="$display" QT_QPA_PLATFORM=xcb \
    CLAUDE_CONFIG_DIR="$corpus/claude" CODEX_HOME="$corpus/codex" \
    METERLY_ENDPOINTS="$work/endpoints.json" \
    dbus-run-session -- "$@"
}

echo "# time to icon, first refresh and memory of the real program ($runs runs)"
run "$build/bench/meterly-appbench" --icon "$build/meterly" --runs "$runs"
echo "# resident memory over $refreshes refreshes (the app's objects in the benchmark's process)"
run bash -c "'$build/bench/meterly-appbench' --watcher & watcher=\$!; sleep 1; \
  '$build/bench/meterly-appbench' --resident $refreshes --claude-dir '$corpus/claude/projects' \
  --codex-dir '$corpus/codex/sessions'; kill \$watcher"
echo "# the token detail page, opened for the first time: Claude Code's logs, then Codex's"
shotsArg=""
if [ -n "$shots" ]; then mkdir -p "$shots"; shotsArg="--shots '$(cd "$shots" && pwd)'"; fi
run bash -c "'$build/bench/meterly-appbench' --watcher & watcher=\$!; sleep 1; \
  '$build/bench/meterly-appbench' --token-page $shotsArg; kill \$watcher"
