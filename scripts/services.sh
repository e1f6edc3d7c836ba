#!/usr/bin/env bash
# Starts or stops the online services the tests talk to, on loopback: a mosquitto broker and our
# delayed-notification server (tarnwick-push-server).
#
#   eval "$(scripts/services.sh start [SERVER_BINARY])"   # prints the exports the tests read
#                                                         # (the server binary: build/asan's by default)
#   scripts/services.sh stop [DIR]                         # DIR: $TARNWICK_SERVICES_DIR by default
#
# Each start makes its own folder (mode 700) with the broker's config, a password file holding
# only the server's user (password hashed by mosquitto_passwd), an ACL under which clients without
# a user may only read the game's topics and only the server's user may publish to them, the
# server's password and the game's key (fresh random values each time, mode 600). Ports are free
# ones picked per run, so several runs on one machine never meet. Stop ends both and fails when the
# server did not stop cleanly (a sanitizer report in its log included).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
user=tarnwick-push-server

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}
listening() { # PORT
  python3 -c 'import socket, sys
s = socket.socket(); s.settimeout(0.5)
sys.exit(0 if s.connect_ex(("127.0.0.1", int(sys.argv[1]))) == 0 else 1)' "$1"
}
secret() { python3 -c 'import secrets; print(secrets.token_hex(24))'; }

start() {
  local server="${1:-$root/build/asan/tarnwick-push-server}"
  if [ ! -x "$server" ]; then
    echo "services.sh: $server: no server binary (build it first: cmake --build build/asan)" >&2
    exit 1
  fi
  command -v mosquitto >/dev/null || { echo "services.sh: mosquitto is not installed (scripts/setup.sh)" >&2; exit 1; }
  local dir
  dir="$(mktemp -d "${TMPDIR:-/tmp}/tarnwick-services.XXXXXX")"
  chmod 700 "$dir"
  (
    umask 077
    secret >"$dir/server.password"
    secret >"$dir/game.key"
    # mosquitto_passwd -U hashes a "user:password" file in place, so the password is never an argument.
    printf '%s:%s\n' "$user" "$(cat "$dir/server.password")" >"$dir/passwd"
    mosquitto_passwd -U "$dir/passwd"
    cat >"$dir/acl" <<EOF
# Clients without a user (every installation of the game) may only read the game's topics.
topic read /topics/#
# Only the delayed-notification server publishes to them.
user $user
topic write /topics/#
EOF
  )
  local port="" attempt
  for attempt in 1 2 3 4 5; do
    port="$(free_port)"
    cat >"$dir/mosquitto.conf" <<EOF
per_listener_settings false
listener $port 127.0.0.1
allow_anonymous true
password_file $dir/passwd
acl_file $dir/acl
persistence false
max_packet_size 65536
log_dest file $dir/mosquitto.log
log_type error
log_type warning
log_type notice
user $(id -un)
EOF
    mosquitto -c "$dir/mosquitto.conf" >>"$dir/mosquitto.out" 2>&1 &
    echo $! >"$dir/mosquitto.pid"
    local i
    for i in $(seq 50); do
      listening "$port" && break
      kill -0 "$(cat "$dir/mosquitto.pid")" 2>/dev/null || break
      sleep 0.1
    done
    if listening "$port"; then break; fi
    kill "$(cat "$dir/mosquitto.pid")" 2>/dev/null || true
    port=""
  done
  if [ -z "$port" ]; then
    echo "services.sh: the broker would not start (see $dir/mosquitto.log)" >&2
    exit 1
  fi
  # A short interval: one run's end-to-end test asks once, and a run repeated at once must not be
  # refused (the rate limit itself is tested on a server of the test's own).
  "$server" --port 0 --port-file "$dir/server.port" --broker "127.0.0.1:$port" \
    --broker-password-file "$dir/server.password" --key-file "$dir/game.key" --delay 1 --min-interval 1 \
    >"$dir/server.log" 2>&1 &
  echo $! >"$dir/server.pid"
  local i
  for i in $(seq 100); do
    [ -s "$dir/server.port" ] && break
    kill -0 "$(cat "$dir/server.pid")" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$dir/server.port" ]; then
    echo "services.sh: the push server would not start:" >&2
    cat "$dir/server.log" >&2
    stop "$dir" >/dev/null 2>&1 || true
    exit 1
  fi
  cat >"$dir/env" <<EOF
export TARNWICK_SERVICES_DIR=$dir
export TARNWICK_PUSH_BROKER=127.0.0.1:$port
export TARNWICK_PUSH_SERVER=http://127.0.0.1:$(cat "$dir/server.port")
export TARNWICK_PUSH_KEY_FILE=$dir/game.key
export TARNWICK_PUSH_USER=$user
export TARNWICK_PUSH_PASSWORD_FILE=$dir/server.password
EOF
  cat "$dir/env"
}

# Sends SIGTERM and waits up to 15 s; true when the process is gone.
end_process() { # PIDFILE
  [ -f "$1" ] || return 0
  local pid
  pid="$(cat "$1")"
  kill "$pid" 2>/dev/null || return 0
  local i
  for i in $(seq 150); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
  return 1
}

stop() {
  local dir="${1:-${TARNWICK_SERVICES_DIR:-}}"
  if [ -z "$dir" ] || [ ! -d "$dir" ]; then
    echo "services.sh: nothing to stop (no services folder given, TARNWICK_SERVICES_DIR unset)" >&2
    exit 1
  fi
  local ok=1
  end_process "$dir/server.pid" || { echo "services.sh: the push server did not stop within 15 s" >&2; ok=0; }
  end_process "$dir/mosquitto.pid" || true
  if [ -f "$dir/server.log" ] && { ! grep -q "push-server: stopped" "$dir/server.log" ||
    grep -q -E "Sanitizer|runtime error" "$dir/server.log"; }; then
    echo "services.sh: the push server did not end cleanly; its log:" >&2
    cat "$dir/server.log" >&2
    ok=0
  fi
  if [ "$ok" = 1 ]; then
    rm -rf "$dir"
  else
    echo "services.sh: kept $dir" >&2
    exit 1
  fi
}

case "${1:-}" in
  start) shift; start "$@" ;;
  stop) shift; stop "$@" ;;
  *) echo "usage: scripts/services.sh start [SERVER_BINARY] | stop [DIR]" >&2; exit 2 ;;
esac
