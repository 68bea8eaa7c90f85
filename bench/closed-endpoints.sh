#!/usr/bin/env bash
# Prints a METERLY_ENDPOINTS file that sends every remote origin named in src/platform/Endpoints.cpp
# to a closed loopback port, so a benchmark never leaves the machine.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
sed -n 's/^ *{"\([A-Za-z0-9]*\)", "[^"]*"},$/\1/p' "$root/src/platform/Endpoints.cpp" |
  awk 'BEGIN { printf "{" } { printf "%s\"%s\": \"http://127.0.0.1:9\"", (NR > 1 ? ", " : ""), $0 } END { print "}" }'
