#!/usr/bin/env bash
# A throw-away PostgreSQL server for the tests and benchmarks.
#   pg_cluster.sh start        initdb a cluster in a new temp folder, start it as
#                              an unprivileged user (PostgreSQL refuses root),
#                              listening on a socket in that folder only; prints
#                              the connection URL
#   pg_cluster.sh stop URL|DIR stops it and removes the folder
set -euo pipefail

bin_dir() {
  local dir
  dir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
  [ -n "$dir" ] || { echo "pg_cluster.sh: PostgreSQL is not installed (Debian: postgresql)" >&2; exit 1; }
  echo "$dir"
}

# Runs a command as the cluster's owner: root hands over to "nobody".
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi
}

case "${1:-}" in
  start)
    bin=$(bin_dir)
    dir=$(mktemp -d /tmp/setup720-pg.XXXXXX)
    chmod 755 "$dir"
    [ "$(id -u)" -eq 0 ] && chown nobody "$dir"
    port=5432
    as_owner "$bin/initdb" -D "$dir/data" -U setup720 --auth=trust -E UTF8 --no-instructions >"$dir/initdb.log" 2>&1 \
      || { cat "$dir/initdb.log" >&2; rm -rf "$dir"; exit 1; }
    # No TCP: a socket in the folder, so clusters of parallel runs never meet.
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-c listen_addresses= -c unix_socket_directories=$dir -p $port -c fsync=on" start >/dev/null \
      || { cat "$dir/server.log" >&2; rm -rf "$dir"; exit 1; }
    as_owner "$bin/createdb" -h "$dir" -p "$port" -U setup720 setup720
    echo "postgresql://setup720@localhost:$port/setup720?host=$dir"
    ;;
  stop)
    target=${2:?pg_cluster.sh stop URL-or-DIR}
    dir=${target##*host=}
    dir=${dir%%&*}
    case "$dir" in /tmp/setup720-pg.*) ;; *) echo "pg_cluster.sh: not a cluster of this script: $dir" >&2; exit 2 ;; esac
    [ -d "$dir/data" ] && as_owner "$(bin_dir)/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || true
    rm -rf "$dir"
    ;;
  *)
    echo "usage: $0 start | stop URL-or-DIR" >&2
    exit 2
    ;;
esac
