#!/usr/bin/env bash
# Runs the scripted desktop session (the program given) under a virtual X server of its own:
# Xvfb chooses a free display itself (-displayfd), so runs side by side never meet.
set -euo pipefail
programa=$1
shift
command -v Xvfb >/dev/null || { echo "Falta Xvfb (paquete xvfb de Debian; scripts/setup lo instala)" >&2; exit 1; }
carpeta=$(mktemp -d)
pid_x=""
terminar() {
  [ -n "$pid_x" ] && kill "$pid_x" 2>/dev/null && wait "$pid_x" 2>/dev/null || true
  rm -rf "$carpeta"
}
trap terminar EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$carpeta/pantalla" 2>"$carpeta/xvfb.log" &
pid_x=$!
for _ in $(seq 100); do
  [ -s "$carpeta/pantalla" ] && break
  kill -0 "$pid_x" 2>/dev/null || { cat "$carpeta/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
[ -s "$carpeta/pantalla" ] || { echo "Xvfb no dio su pantalla" >&2; exit 1; }
export DISPLAY=":$(tr -d '[:space:]' <"$carpeta/pantalla")" QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$carpeta}
set +e
"$programa" "$@"
estado=$?
set -e
exit $estado
