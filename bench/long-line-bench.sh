#!/usr/bin/env bash
# Whole-process cost of over-long session-log lines: `meterly --dump claude` on a corpus of
# ordinary Claude Code logs, then with a line of LINE_MIB MiB put between the records of its
# largest log, then with another one of that length, unterminated, at that log's end. Each long
# line starts like a record (it holds the needle and the assistant mark) and goes on as a sparse
# hole, so the fixture takes no disk. Prints meterly-runbench's figures (wall and CPU time, peak
# memory) and the peak memory /usr/bin/time -v reports for each step, and fails when a step
# prints other totals than the corpus without the long lines. Everything it writes is under one
# temporary folder, removed at the end.
#
#   bench/long-line-bench.sh BUILD [RUNS] [LINE_MIB] [CORPUS_MIB]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$1" && pwd)
runs=${2:-5}
lineMiB=${3:-2048}
corpusMiB=${4:-64}
bench=${METERLY_RUNBENCH:-$build/bench/meterly-runbench}
work=$(mktemp -d "${TMPDIR:-/tmp}/meterly-longline-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
"$root/bench/closed-endpoints.sh" >"$work/endpoints.json"  # every origin: a closed port
"$build/bench/meterly-logbench" --generate "$work/corpus" --claude-mb "$corpusMiB" --codex-mb 0 \
  --big-file-mb 0 --now "$(date +%s)" >/dev/null
claude="$work/corpus/claude"
log=$(find "$claude" -name '*.jsonl' -printf '%s %p\n' | sort -n | tail -n 1 | cut -d' ' -f2-)
# The log ends with a line feed, so a line appended to it is a line of its own.
if [ "$(tail -c 1 "$log" | od -An -tx1 | tr -d ' ')" != "0a" ]; then printf '\n' >>"$log"; fi
start='{"type":"assistant","timestamp":"2026-01-05T07:00:00Z","message":{"id":"long","usage":{"input_tokens":1000000},"x":"'

measure() {  # NAME
  "$bench" --name "--dump claude, $1" --runs "$runs" --clear-env --env PATH=/usr/bin:/bin \
    --env HOME="$work/home" --env METERLY_ENDPOINTS="$work/endpoints.json" \
    --env CLAUDE_CONFIG_DIR="$claude" -- "$build/meterly" --dump claude
  env -i PATH=/usr/bin:/bin HOME="$work/home" METERLY_ENDPOINTS="$work/endpoints.json" \
    CLAUDE_CONFIG_DIR="$claude" /usr/bin/time -v "$build/meterly" --dump claude \
    >"$work/out.txt" 2>"$work/time.txt" || true
  printf '{"name": "/usr/bin/time -v --dump claude, %s", "maxRssKiB": %s, "elapsed": "%s"}\n' "$1" \
    "$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")" \
    "$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")"
  # The token totals must be those of the corpus without the long lines.
  grep -i 'token' "$work/out.txt" >"$work/totals-$2.txt" || true
  if [ -f "$work/totals-plain.txt" ] && ! cmp -s "$work/totals-plain.txt" "$work/totals-$2.txt"; then
    echo "totals differ from the run without long lines:" >&2
    diff "$work/totals-plain.txt" "$work/totals-$2.txt" >&2 || true
    exit 1
  fi
}

measure "$(du -sm "$claude" | cut -f1) MiB of ordinary logs" plain
# A long line between the records: the first half of the log, the line, the second half.
lines=$(wc -l <"$log")
head -n $((lines / 2)) "$log" >"$work/long.jsonl"
printf '%s' "$start" >>"$work/long.jsonl"
truncate -s "+${lineMiB}M" "$work/long.jsonl"
printf '"}}\n' >>"$work/long.jsonl"
tail -n "+$((lines / 2 + 1))" "$log" >>"$work/long.jsonl"
touch -r "$log" "$work/long.jsonl"
mv "$work/long.jsonl" "$log"
measure "the same with a ${lineMiB} MiB line between records" between
# And one more at the end, without its line feed.
printf '%s' "$start" >>"$log"
truncate -s "+${lineMiB}M" "$log"
measure "the same with another ${lineMiB} MiB line at the end, unterminated" end
