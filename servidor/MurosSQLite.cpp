/*
 * Bounds what a SQLite connection may do while a statement runs, and isolates the single statement
 * in a client's text. The engine limits are replaced on construction and put back on destruction,
 * so the object has to outlive the statement it guards. After a failure, the engine's last error
 * is turned into a message for the user. The check for a single statement only prepares the text
 * and never steps it, so a refusal comes before any execution here.
 */
#include "MurosSQLite.h"

#include <sqlite3.h>

#include "Excepciones.h"

namespace {

struct TLimite {
  int Id;
  int Valor;
};
// SQLite has no depth limit for recursive common table expressions: the length of a value and
// the deadline bound them.
constexpr TLimite KLimites[] = {
    {SQLITE_LIMIT_LENGTH, KLargoMaxValorCliente},
    {SQLITE_LIMIT_SQL_LENGTH, KLargoMaxSqlCliente},
    {SQLITE_LIMIT_COLUMN, 500},
    {SQLITE_LIMIT_COMPOUND_SELECT, 50},
    {SQLITE_LIMIT_EXPR_DEPTH, 500},
    {SQLITE_LIMIT_LIKE_PATTERN_LENGTH, 1000},
    {SQLITE_LIMIT_FUNCTION_ARG, 32},
    {SQLITE_LIMIT_ATTACHED, 0},
};
// FAntes has 16 slots filled by position in this table; a longer table would write past its end.
static_assert(std::size(KLimites) <= 16);

QString Rechazo(const QString& motivo) { return QStringLiteral("Sentencia rechazada: ") + motivo; }

}  // namespace

QString TextoTiempoMaximo(int tiempoMaxMs) {
  // Whole seconds print without decimals: 2000 gives "2", while 1500 gives "1,5".
  const QString s = tiempoMaxMs % 1000 == 0
                        ? QString::number(tiempoMaxMs / 1000)
                        : QString::number(tiempoMaxMs / 1000.0, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
  return QStringLiteral("La consulta superó el tiempo máximo de %1 s y se canceló").arg(s);
}

TMurosSQLite::TMurosSQLite(sqlite3* db, int tiempoMaxMs, bool textoCliente)
    : FDb(db), FTiempoMaxMs(tiempoMaxMs), FTextoCliente(textoCliente), FVigia(db, tiempoMaxMs) {
  if (!FTextoCliente) return;
  int i = 0;
  for (const TLimite& l : KLimites) {
    // A negative value reads the limit without changing it; the destructor relies on this same
    // table order.
    FAntes[i++] = sqlite3_limit(FDb, l.Id, -1);
    sqlite3_limit(FDb, l.Id, l.Valor);
  }
  if (MemoriaSQLiteContada()) FMemoria = std::make_unique<TPresupuestoMemoria>(MemoriaMaxConsulta());
}

TMurosSQLite::~TMurosSQLite() {
  if (!FTextoCliente) return;
  int i = 0;
  for (const TLimite& l : KLimites) sqlite3_limit(FDb, l.Id, FAntes[i++]);
}

QString TMurosSQLite::Motivo() const {
  // Asked before the error code, so a budget overrun is reported with its size whatever code the
  // engine left.
  if (FMemoria && FMemoria->Excedido())
    return QStringLiteral("La consulta necesitó más de %1 MB de memoria del servidor y se canceló").arg(FMemoria->Bytes() >> 20);
  switch (sqlite3_errcode(FDb)) {
    case SQLITE_INTERRUPT:
      return TextoTiempoMaximo(FTiempoMaxMs);
    case SQLITE_TOOBIG:
      if (FTextoCliente)
        return QStringLiteral("La consulta formó un valor de más de %1 MB, más de lo que admite el servidor, y se canceló")
            .arg(KLargoMaxValorCliente >> 20);
      break;
    case SQLITE_NOMEM:
      return QStringLiteral("El servidor no tiene memoria para la consulta y la canceló");
    default:
      break;
  }
  return {};
}

QString SentenciaUnicaCliente(sqlite3* db, const QString& sql, bool soloLectura, int& escriturasAutorizadas,
                              const std::function<QString()>& motivo) {
  const QByteArray texto = sql.toUtf8();
  const char* inicio = texto.constData();
  const char* fin = inicio + texto.size();
  const char* resto = nullptr;
  sqlite3_stmt* st = nullptr;
  escriturasAutorizadas = 0;
  if (sqlite3_prepare_v2(db, inicio, int(texto.size()), &st, &resto) != SQLITE_OK) {
    const QString m = motivo();
    const QString e = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    if (!m.isEmpty()) throw EAppServerError(m);
    throw EDatabaseError(e);
  }
  // Copied now because the prepares of the tail below may run the authorizer again and alter the
  // counter.
  const int escrituras = escriturasAutorizadas;
  if (!st) return sql;  // nothing but blanks and comments: the driver says so
  const bool lee = sqlite3_stmt_readonly(st) != 0;
  sqlite3_finalize(st);
  // Counted in UTF-8 bytes, closing semicolon included: "DELETE FROM t; -- x" gives 14.
  const qsizetype largo = resto ? resto - inicio : texto.size();
  // What follows may hold more statements only where the engine sees none.
  while (resto && resto < fin) {
    sqlite3_stmt* otra = nullptr;
    const char* siguiente = nullptr;
    const int rc = sqlite3_prepare_v2(db, resto, int(fin - resto), &otra, &siguiente);
    sqlite3_finalize(otra);
    // A tail that fails to prepare also counts as a second statement, and requiring progress keeps
    // the loop from running forever.
    if (rc != SQLITE_OK || otra || !siguiente || siguiente <= resto)
      throw EAppServerError(Rechazo(QStringLiteral("se recibió más de una sentencia; nada se ejecutó.")));
    resto = siguiente;
  }
  if (!lee && soloLectura)
    throw EAppServerError(Rechazo(QStringLiteral("las consultas del cliente no pueden modificar datos; nada se cambió.")));
  if (!lee && escrituras == 0)
    throw EAppServerError(Rechazo(QStringLiteral("operación no permitida en las sentencias del cliente; nada se cambió.")));
  return QString::fromUtf8(inicio, largo);
}
