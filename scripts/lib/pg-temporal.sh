# Sourced by scripts/test and scripts/bench: a throwaway PostgreSQL server on a temporary data
# folder, loopback only, on a free port near 55432; stopped and removed on exit whatever happens.
PGBIN=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
PGD=$(mktemp -d /tmp/qvx-pg.XXXXXX)

as_pg() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
stop_pg() {
  as_pg "$PGBIN/pg_ctl" -D "$PGD/data" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
  rm -rf "$PGD"
}

start_pg() {
  PORT=${QVX_PG_PORT:-55432}
  [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$PGD"
  chmod 700 "$PGD"
  as_pg "$PGBIN/initdb" -D "$PGD/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >"$PGD/initdb.log" 2>&1 \
    || { cat "$PGD/initdb.log"; return 1; }
  # A port can be busy without a listener (TIME-WAIT inside the ephemeral range, or another run
  # taking it between our check and the bind): a failed start moves on to another port.
  local intento
  for intento in $(seq 1 20); do
    while (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; do PORT=$((PORT + 1)); done
    if as_pg "$PGBIN/pg_ctl" -D "$PGD/data" -l "$PGD/server.log" -w -t 30 \
      -o "-p $PORT -k $PGD -c listen_addresses=127.0.0.1 -c max_connections=300 -c fsync=off -c full_page_writes=off" \
      start >/dev/null 2>&1; then
      export QVX_PG_HOST=127.0.0.1 QVX_PG_PORT=$PORT QVX_PG_USER=postgres
      return 0
    fi
    PORT=$((PORT + 1 + RANDOM % 50))
  done
  cat "$PGD/server.log"
  return 1
}
