#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the tests, reachable only through a socket in its own
# temporary folder. `start STATE` makes one and writes that folder's name to STATE/socket;
# `restart STATE` and `stop STATE` act on it (stop also removes it). Run as root, the server
# runs as the `postgres` user, since PostgreSQL refuses to run as root.
set -euo pipefail

action=${1:?usage: cluster.sh start|restart|stop STATE}
state=${2:?usage: cluster.sh start|restart|stop STATE}

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
if [ -z "$bindir" ] || [ ! -x "$bindir/pg_ctl" ]; then
  echo "cluster: no PostgreSQL server programs under /usr/lib/postgresql (scripts/bootstrap installs them)" >&2
  exit 1
fi

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

stop() {
  [ -f "$state/socket" ] || return 0
  local home
  home=$(cat "$state/socket")
  if [ -d "$home/data" ]; then as_owner "$bindir/pg_ctl" -D "$home/data" -m immediate -w stop > /dev/null 2>&1 || true; fi
  rm -rf "$home" "$state/socket"
}

case $action in
start)
  stop
  mkdir -p "$state"
  home=$(mktemp -d /tmp/jev-pg.XXXXXX)
  chmod 755 "$home"
  if [ "$(id -u)" -eq 0 ]; then chown postgres "$home"; fi
  if ! as_owner "$bindir/initdb" -D "$home/data" -U jev --auth=trust -E UTF8 --locale=C > "$home/initdb.log" 2>&1; then
    echo "cluster: initdb failed:" >&2; cat "$home/initdb.log" >&2; rm -rf "$home"; exit 1
  fi
  # No TCP, no fsync: a test cluster that nobody else reaches and nobody keeps.
  if ! as_owner "$bindir/pg_ctl" -D "$home/data" -l "$home/server.log" -w -t 60 \
      -o "-k $home -c listen_addresses= -F -c max_connections=300" start > /dev/null; then
    echo "cluster: the server did not start:" >&2; cat "$home/server.log" >&2; rm -rf "$home"; exit 1
  fi
  echo "$home" > "$state/socket"
  echo "cluster: PostgreSQL test cluster at $home"
  ;;
restart)
  home=$(cat "$state/socket")
  as_owner "$bindir/pg_ctl" -D "$home/data" -m fast -w -t 60 restart > /dev/null
  ;;
stop)
  stop
  ;;
*)
  echo "cluster: unknown action $action" >&2
  exit 2
  ;;
esac
