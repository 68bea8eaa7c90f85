#!/usr/bin/env bash
# Whole-process time and peak memory of `meterly --diagnose` when one outside source answers with
# something huge (see bench/hostile-answers.py), beside a run where every source answers normally:
#
#   bench/diagnose-bench.sh BUILD [RUNS]
#
# Every source of the diagnosis is a loopback server; every other origin is a closed loopback
# port (bench/closed-endpoints.sh). Nothing leaves the machine.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$1" && pwd)
runs=${2:-5}
bench=${METERLY_RUNBENCH:-$build/bench/meterly-runbench}
work=$(mktemp -d /tmp/meterly-diagbench-XXXXXX)
server=
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home"
"$root/bench/closed-endpoints.sh" >"$work/closed.json"

measure() {  # MODE VENDOR
  rm -f "$work/port"
  python3 "$root/bench/hostile-answers.py" "$1" "$work/port" &
  server=$!
  for _ in $(seq 600); do [ -s "$work/port" ] && break; sleep 0.1; done
  python3 - "$work/closed.json" "$(cat "$work/port")" >"$work/endpoints.json" <<'PY'
import json, sys
endpoints = json.load(open(sys.argv[1]))
for name in ("chatgptWeb", "claudeWeb", "cloudflareResolver", "cloudflareWeb", "googleConnectivity",
             "googleCloudStatus", "ipRiskSecondary", "ipGeoPrimary", "ipGeoFallback", "benchmarkSite"):
    endpoints[name] = "http://127.0.0.1:%s/%s" % (sys.argv[2], name)
print(json.dumps(endpoints))
PY
  "$bench" --name "--diagnose $2, $1 answers" --runs "$runs" --clear-env --env PATH=/usr/bin:/bin \
    --env HOME="$work/home" --env METERLY_ENDPOINTS="$work/endpoints.json" -- "$build/meterly" --diagnose "$2"
  kill "$server"
  wait "$server" 2>/dev/null || true
  server=
}

measure normal gpt
measure trace gpt
measure ip gpt
measure bench gpt
measure bench-page gpt
measure normal antigravity
measure feed antigravity
measure feed-values antigravity
measure latency antigravity
