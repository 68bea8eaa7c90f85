#!/usr/bin/env bash
# Runs one test executable on a private session bus with a fresh keyring, so tests of the
# Secret Service and of desktop notifications talk to real peers and never to the user's own.
set -euo pipefail
if [ -z "${METERLY_IN_TEST_BUS:-}" ]; then
  export METERLY_IN_TEST_BUS=1
  exec dbus-run-session -- "$0" "$@"
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/run"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
if command -v gnome-keyring-daemon >/dev/null; then
  # An unlocked login keyring with an empty password.
  eval "$(printf '\n' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
  export GNOME_KEYRING_CONTROL
  # Wait (up to 10 s on a busy machine) until the keyring answers on the bus.
  for _ in $(seq 100); do
    if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
         org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
         grep -q 'boolean true'; then
      break
    fi
    sleep 0.1
  done
fi
"$@"
