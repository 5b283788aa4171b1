#!/bin/sh
# Runs a command with a Secret Service of its own: a gnome-keyring-daemon on the session bus of the
# dbus-run-session that calls this, its keyring in a temporary home. Usage (as ctest does):
#   dbus-run-session -- sh tests/support/with_keyring.sh COMMAND...
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# --unlock reads the new keyring's password from standard input and creates it unlocked.
printf 'kelvra-test' | gnome-keyring-daemon --daemonize --unlock --components=secrets >/dev/null
export KELVRA_TEST_KEYRING=1
"$@"
