#!/usr/bin/env bash
# Whole-process figures of the command line (see bench/meterly-runbench.cpp):
#   the fixed cost of `meterly --dump` on an empty home, `--check-update`, `--dump claude` there
#   and a bad argument; `--dump claude` and `--dump codex` on a corpus beside the scanner's own
#   cold scan of the same files; and, when given, `--dump claude` on many small files and on a
#   few big ones. Each line gives the wall time and the CPU time (user and system, all threads).
#
#   bench/cli-bench.sh BUILD CORPUS [SMALL_FILES_CORPUS BIG_FILES_CORPUS] [RUNS]
#
# Corpora are folders made by `meterly-logbench --generate` (claude/ and codex/ inside). Every
# remote origin points at a closed loopback port; nothing leaves the machine.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$1" && pwd)
corpus=$(cd "$2" && pwd)
small=${3:-}
big=${4:-}
runs=${5:-10}
bench=${METERLY_RUNBENCH:-$root/build/bench/meterly-runbench}
work=$(mktemp -d /tmp/meterly-clibench-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
"$root/bench/closed-endpoints.sh" >"$work/endpoints.json"  # every origin: a closed port
base=(--clear-env --env PATH=/usr/bin:/bin --env HOME="$work/home" --env METERLY_ENDPOINTS="$work/endpoints.json")

"$bench" --name "fixed cost: --dump, empty home" --runs $((runs * 2)) "${base[@]}" -- "$build/meterly" --dump
"$bench" --name "--check-update, empty home" --runs $((runs * 2)) "${base[@]}" -- "$build/meterly" --check-update
# A local source alone: no request, no keyring; and a bad argument, which ends before any work.
"$bench" --name "--dump claude, empty home" --runs $((runs * 2)) "${base[@]}" -- "$build/meterly" --dump claude
"$bench" --name "a bad argument: --dump gpt" --runs $((runs * 2)) "${base[@]}" -- "$build/meterly" --dump gpt
"$bench" --name "--dump claude, corpus" --runs "$runs" "${base[@]}" --env CLAUDE_CONFIG_DIR="$corpus/claude" \
  -- "$build/meterly" --dump claude
"$bench" --name "--dump codex, corpus" --runs "$runs" "${base[@]}" --env CODEX_HOME="$corpus/codex" \
  -- "$build/meterly" --dump codex
for tools in claude codex; do
  for _ in 1 2 3; do
    "$build/bench/meterly-logbench" --claude-root "$corpus/claude" --codex-home "$corpus/codex" \
      --tools "$tools" --days 32 --now "$(date +%s)" |
      python3 -c "import json,sys; x=json.load(sys.stdin); s=x['steps'][0]; print(json.dumps({'name': 'scanner cold scan, $tools', 'wallMs': s['wallMs'], 'cpuMs': s['cpuMs'], 'peakMiB': s['peakMiB']}))"
  done
done
if [ -n "$small" ] && [ -n "$big" ]; then
  for c in "$small" "$big"; do
    "$bench" --name "--dump claude, $(basename "$c") ($(du -sb "$c/claude" | cut -f1) bytes)" --runs "$runs" \
      "${base[@]}" --env CLAUDE_CONFIG_DIR="$c/claude" -- "$build/meterly" --dump claude
  done
fi
