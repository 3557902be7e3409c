# Sourced by scripts/run: a PostgreSQL URL of a superuser is first prepared for the application
# server (its roles, the schema and the demo data: quorvex-servidor --preparar-pg) and then replaced
# by the URL of the service's login role, which is what the server connects with.
QVX_PG_SERVICIO=${QVX_PG_SERVICIO:-quorvex_servicio}

es_url_pg() { case "$1" in pg://* | postgresql://*) return 0 ;; *) return 1 ;; esac; }

# The user of a pg:// URL (empty when it names none).
usuario_url() {
  local resto=${1#*://}
  resto=${resto%%/*}
  case "$resto" in *@*) resto=${resto%@*}; echo "${resto%%:*}" ;; *) echo "" ;; esac
}

# url_servicio URL: the same server and database as the service role, without a password.
url_servicio() {
  local resto=${1#*://}
  local servidor=${resto%%/*} base=${resto#*/}
  servidor=${servidor##*@}
  echo "pg://$QVX_PG_SERVICIO@$servidor/$base"
}

# preparar_pg SERVIDOR URL: prepares the database (with the demo data when it has none) unless the
# URL already names the service role; prints the URL to serve with.
preparar_pg() {
  local servidor=$1 url=$2
  if [ "$(usuario_url "$url")" != "$QVX_PG_SERVICIO" ]; then
    "$servidor" --db "$url" --preparar-pg "$QVX_PG_SERVICIO" --demo >&2
  fi
  url_servicio "$url"
}
