#!/usr/bin/env bash
# Checks the packages in $1 (scripts/package --probar): control data and contents, lintian, the
# desktop entry, the service unit and its exposure, and the extracted service answering a login.
set -euo pipefail
DIR=$1
CLI=$(ls "$DIR"/quorvex_*.deb)
SRV=$(ls "$DIR"/quorvex-servidor_*.deb)
TMP=$(mktemp -d /tmp/qvx-paquetes.XXXXXX)
PID=""
trap '[ -n "$PID" ] && kill "$PID" 2>/dev/null; rm -rf "$TMP"' EXIT INT TERM
falla() { echo "probar-paquetes: $*" >&2; exit 1; }

for d in "$CLI" "$SRV"; do
  dpkg-deb --info "$d" >"$TMP/info"
  grep -q '^ Depends: .*libqt6' "$TMP/info" || grep -q '^ Depends: .*systemd' "$TMP/info" || falla "$d: sin dependencias calculadas"
  grep -q '^ Description: ' "$TMP/info" || falla "$d: sin descripción"
done
# (Read into files first: grep -q ending a pipe early would fail it under pipefail.)
dpkg-deb --info "$CLI" >"$TMP/info-cliente"
dpkg-deb --info "$SRV" >"$TMP/info-servidor"
grep -q '^ Depends: .*libqt6widgets6' "$TMP/info-cliente" || falla "quorvex no depende de Qt Widgets"
grep -q '^ Depends: .*libpq5' "$TMP/info-servidor" || falla "quorvex-servidor no depende de libpq"

contiene() {
  local deb=$1; shift
  dpkg-deb --contents "$deb" | awk '{print $NF}' >"$TMP/contenido"
  for f in "$@"; do grep -qx "\./$f" "$TMP/contenido" || falla "$(basename "$deb") no contiene $f"; done
}
MA=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
contiene "$CLI" usr/bin/quorvex "usr/lib/$MA/quorvex/libQPzOrbel.so" "usr/lib/$MA/quorvex/libQOrParams.so" \
  "usr/lib/$MA/quorvex/libQOrError.so" "usr/lib/$MA/quorvex/libQOrGnFunci.so" usr/share/applications/quorvex.desktop \
  usr/share/icons/hicolor/scalable/apps/quorvex.svg usr/share/icons/hicolor/48x48/apps/quorvex.png \
  usr/share/man/man1/quorvex.1.gz usr/share/doc/quorvex/copyright usr/share/doc/quorvex/changelog.Debian.gz
contiene "$SRV" usr/bin/quorvex-servidor usr/lib/systemd/system/quorvex-servidor.service usr/lib/sysusers.d/quorvex.conf \
  etc/quorvex/servidor.conf usr/share/man/man8/quorvex-servidor.8.gz usr/share/doc/quorvex-servidor/copyright \
  usr/share/doc/quorvex-servidor/changelog.Debian.gz
dpkg-deb --ctrl-tarfile "$SRV" | tar -t >"$TMP/control"
grep -qx '\./conffiles' "$TMP/control" || falla "quorvex-servidor sin conffiles"

lintian --fail-on error --tag-display-limit 0 "$CLI" "$SRV"

ROOT=$TMP/raiz
mkdir -p "$ROOT"
dpkg-deb -x "$CLI" "$ROOT"
dpkg-deb -x "$SRV" "$ROOT"
desktop-file-validate "$ROOT/usr/share/applications/quorvex.desktop"
UNIDAD=$ROOT/usr/lib/systemd/system/quorvex-servidor.service
# The unit names the installed binary: verify it where the package put it.
sed "s|/usr/bin/quorvex-servidor|$ROOT/usr/bin/quorvex-servidor|" "$UNIDAD" >"$TMP/quorvex-servidor.service"
systemd-analyze verify --man=no "$TMP/quorvex-servidor.service"
EXPOSICION=$(systemd-analyze security --offline=yes "$UNIDAD" 2>/dev/null | sed -n 's/.*Overall exposure level for .*: \([0-9.]*\).*/\1/p')
[ -n "$EXPOSICION" ] || falla "systemd-analyze security no dio la exposición"
awk -v e="$EXPOSICION" 'BEGIN { exit !(e <= 2.0) }' || falla "exposición $EXPOSICION > 2.0"
echo "probar-paquetes: exposición del servicio $EXPOSICION"

# The extracted service on a free port, on its own demo database, answering a login.
"$ROOT/usr/bin/quorvex-servidor" --version >"$TMP/version"
grep -q '^quorvex-servidor ' "$TMP/version" || falla "--version"
"$ROOT/usr/bin/quorvex-servidor" --help >"$TMP/ayuda"
grep -q -- '--respaldo' "$TMP/ayuda" || falla "--help no nombra --respaldo"
PUERTO=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
QVX_ARCHIVO_CLAVE_BUZON=$TMP/servicio/clave.key "$ROOT/usr/bin/quorvex-servidor" --base "$TMP/servicio" --port "$PUERTO" --quiet \
  >"$TMP/servicio.log" 2>&1 &
PID=$!
for _ in $(seq 1 100); do
  curl -s -o /dev/null "http://127.0.0.1:$PUERTO/" && break
  kill -0 "$PID" 2>/dev/null || { cat "$TMP/servicio.log"; falla "el servicio terminó al empezar"; }
  sleep 0.2
done
RESPUESTA=$(curl -s -H 'Content-Type: application/json' "http://127.0.0.1:$PUERTO/api/v1/ProgramLogin" \
  -d '{"params":["","ADMIN","Admin#2024","C",1,"QPzOrbel","127.0.0.1","DCOM"]}')
echo "$RESPUESTA" | grep -q '"result":0' || { cat "$TMP/servicio.log"; falla "el inicio de sesión no respondió 0: $RESPUESTA"; }
echo "probar-paquetes: paquetes correctos; el servicio extraído atendió un inicio de sesión"
