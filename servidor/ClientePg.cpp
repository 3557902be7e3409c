#include "ClientePg.h"

#include <libpq-fe.h>
#include <poll.h>

#include <QDateTime>
#include <QLocale>
#include <cmath>
#include <memory>

#include "Excepciones.h"
#include "PoliticaEscritura.h"
#include "SqlLexico.h"

bool ConexionPgViva(PGconn* c) {
  if (!c || PQstatus(c) != CONNECTION_OK) return false;
  if (PQtransactionStatus(c) != PQTRANS_IDLE) return true;
  // Whatever the server sent an idle connection is why it ended the backend (a restart, an
  // administrator): it is read, and so is the end that follows it. Nothing waits when nothing came.
  pollfd p{PQsocket(c), POLLIN, 0};
  for (int i = 0, espera = 0; i < 3 && PQstatus(c) == CONNECTION_OK && poll(&p, 1, espera) > 0; ++i, espera = 100)
    if (!PQconsumeInput(c)) break;
  return PQstatus(c) == CONNECTION_OK;
}

TFalloPg FalloPg(PGconn* c, const PGresult* r) {
  TFalloPg f;
  f.Texto = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(c));
  if (r) {
    f.Estado = QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE));
    f.Texto += QStringLiteral("(%1)").arg(f.Estado);
  }
  f.Texto = f.Texto.trimmed();
  f.Perdida = PQstatus(c) != CONNECTION_OK;
  return f;
}

PGresult* CorrerPg(PGconn* c, const QByteArray& sql, std::optional<TFalloPg>& fallo) {
  fallo.reset();
  if (!PQsendQuery(c, sql.constData())) {
    fallo = FalloPg(c, nullptr);
    return nullptr;
  }
  PGresult* filas = nullptr;
  while (PGresult* r = PQgetResult(c)) {
    const ExecStatusType e = PQresultStatus(r);
    if (e == PGRES_TUPLES_OK) {
      PQclear(filas);
      filas = r;
      continue;
    }
    if (e != PGRES_COMMAND_OK && e != PGRES_EMPTY_QUERY && !fallo) fallo = FalloPg(c, r);
    PQclear(r);
  }
  // The connection may break only once its last message is read (a backend ended by the server).
  if (PQstatus(c) != CONNECTION_OK) {
    if (!fallo) fallo = FalloPg(c, nullptr);
    fallo->Perdida = true;
  }
  if (fallo) {
    PQclear(filas);
    return nullptr;
  }
  return filas;
}

std::optional<QByteArray> TextoParametroPg(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return std::nullopt;
  switch (v.typeId()) {
    case QMetaType::Bool: return QByteArray(v.toBool() ? "true" : "false");
    case QMetaType::QDateTime: {
      const QDateTime d = v.toDateTime();
      if (!d.isValid()) return std::nullopt;
      return d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
    }
    case QMetaType::QDate: {
      const QDate d = v.toDate();
      if (!d.isValid()) return std::nullopt;
      return d.toString(Qt::ISODate).toLatin1();
    }
    case QMetaType::QTime: {
      const QTime t = v.toTime();
      if (!t.isValid()) return std::nullopt;
      return t.toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1();
    }
    case QMetaType::QByteArray: return QByteArray("\\x") + v.toByteArray().toHex();
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = v.toDouble();
      if (std::isnan(d)) return QByteArray("NaN");
      if (std::isinf(d)) return QByteArray(d > 0 ? "Infinity" : "-Infinity");
      return QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
    }
    default: return v.toString().toUtf8();
  }
}

TSentenciaPg SentenciaPg(const QString& sql, const QVariantMap& valores) {
  // Only the numbering rests on our tokenizer: whatever it misreads, the server still takes the
  // text as one statement of the kind the caller wraps it in, or refuses it.
  QString texto;
  TSentenciaPg r;
  for (const TTokenSql& t : TokenizarSql(sql)) {
    if (t.Tipo != TTipoTokenSql::Parametro) {
      texto += t.Texto;
      continue;
    }
    r.Valores << TextoParametroPg(valores.value(t.Contenido().toUpper()));
    texto += QLatin1Char('$') + QString::number(r.Valores.size());
  }
  r.Texto = texto.toUtf8();
  return r;
}

void LanzarFalloClientePg(const TFalloPg& f, int tiempoMaxMs, bool escritura) {
  if (f.Perdida)
    throw EDatabaseError(QStringLiteral("Se perdió la conexión con la base de datos mientras se leía una consulta abierta (%1): "
                                        "ábrala de nuevo.").arg(f.Texto));
  // 42601: not one statement of the kind wrapped (several, a SET, a role change ...); 0A000: a
  // data-modifying WITH in a cursor.
  if (f.Estado == QLatin1String("42601") || f.Estado == QLatin1String("0A000"))
    throw EAppServerError(escritura ? QStringLiteral("Sentencia rechazada: EjecutarSQL solo admite una única sentencia que modifique "
                                                     "datos; nada se cambió (%1)").arg(f.Texto)
                                    : QStringLiteral("Sentencia rechazada: solo se admite una única sentencia SELECT (%1)").arg(f.Texto));
  TMotor::FalloClientePg(f.Texto, f.Estado, tiempoMaxMs);
}

namespace {

// A result freed when it goes.
struct TResultado {
  PGresult* R;
  explicit TResultado(PGresult* r) : R(r) {}
  ~TResultado() { PQclear(R); }
  TResultado(const TResultado&) = delete;
  TResultado& operator=(const TResultado&) = delete;
};

QByteArray LiteralPg(PGconn* c, const std::optional<QByteArray>& v) {
  if (!v) return QByteArrayLiteral("NULL");
  char* l = PQescapeLiteral(c, v->constData(), size_t(v->size()));
  if (!l) throw EDatabaseError(QStringLiteral("No se pudo escribir un valor de la sentencia: %1").arg(QString::fromUtf8(PQerrorMessage(c)).trimmed()));
  const QByteArray r(l);
  PQfreemem(l);
  return r;
}

const char* const KEscrituras =
    "SELECT upper(schemaname || '.' || relname), n_tup_ins, n_tup_upd, n_tup_del "
    "FROM pg_catalog.pg_stat_xact_user_tables WHERE n_tup_ins + n_tup_upd + n_tup_del > 0";

QMap<QString, TEscriturasTabla> LeerEscrituras(const PGresult* r) {
  QMap<QString, TEscriturasTabla> m;
  for (int i = 0; r && i < PQntuples(r); ++i) {
    QString nombre = QString::fromUtf8(PQgetvalue(r, i, 0));
    // The schema's tables live in public; anything else keeps its schema and is refused by name.
    if (nombre.startsWith(QLatin1String("PUBLIC."))) nombre = nombre.mid(7);
    m.insert(nombre, {QByteArray(PQgetvalue(r, i, 1)).toLongLong(), QByteArray(PQgetvalue(r, i, 2)).toLongLong(),
                      QByteArray(PQgetvalue(r, i, 3)).toLongLong()});
  }
  return m;
}

}  // namespace

TConexionClientePg::TConexionClientePg(TMotor& motor, const TLimitesClientePg& limites) : FMotor(motor), FLimites(limites) {}

TConexionClientePg::~TConexionClientePg() { Olvidar(); }

bool TConexionClientePg::Viva() const { return ConexionPgViva(FConexion); }

void TConexionClientePg::Olvidar() {
  if (!FConexion) return;
  // Told while the backend still holds its process id, which no other connection can have yet.
  if (const int pid = std::exchange(FPid, 0); pid != 0) {
    try {
      FMotor.ConexionCliente(pid, false);
    } catch (...) {
      // The connection goes all the same.
    }
  }
  PQfinish(FConexion);
  FConexion = nullptr;
  ++FGeneracion;
  FUsada = false;
}

void TConexionClientePg::Conectar() {
  Olvidar();
  const TConfigMotor& c = FMotor.Config();
  // The client login's password: its own setting, else the service's (docs/servidor.md).
  const QByteArray host = c.Host.toUtf8(), puerto = QByteArray::number(c.Puerto), base = c.Base.toUtf8(),
                   usuario = KRolClienteLoginPg.toUtf8(), clave = (c.ClaveCliente.isEmpty() ? c.Clave : c.ClaveCliente).toUtf8();
  const char* claves[] = {"host", "port", "dbname", "user", "password", "connect_timeout", "client_encoding", nullptr};
  const char* valores[] = {host.constData(), puerto.constData(), base.constData(), usuario.constData(),
                           clave.isEmpty() ? nullptr : clave.constData(), "10", "UTF8", nullptr};
  PGconn* k = PQconnectdbParams(claves, valores, 0);
  if (PQstatus(k) != CONNECTION_OK) {
    const QString motivo = QString::fromUtf8(PQerrorMessage(k)).trimmed();
    PQfinish(k);
    throw EDatabaseError(QStringLiteral("No se pudo abrir la conexión de las consultas del cliente con la base de datos %1 (rol %2, "
                                        "cuya clave es QVX_PG_CLAVE_CLIENTE o, sin ella, la del rol de servicio: docs/servidor.md): %3")
                             .arg(c.Url(false), KRolClienteLoginPg, motivo));
  }
  FConexion = k;
  ++FGeneracion;
  FPid = PQbackendPID(k);
  try {
    std::optional<TFalloPg> fallo;
    PQclear(CorrerPg(k, FMotor.AjustesSesionPg().join(QStringLiteral("; ")).toUtf8(), fallo));
    if (fallo) throw EDatabaseError(QStringLiteral("No se pudo preparar la conexión de las consultas del cliente: %1").arg(fallo->Texto));
    // Before any client text runs on it, the session registers what the database must know of it.
    FGeneracionEmpresas = FMotor.GeneracionEmpresas();
    FMotor.ConexionCliente(FPid, true);
  } catch (...) {
    Olvidar();
    throw;
  }
}

void TConexionClientePg::Preparar() {
  // Another login on the session: the connection opens again and registers the new companies.
  if (!EmpresasAlDia()) Olvidar();
  for (int intento = 0;; ++intento) {
    if (!Viva()) Conectar();
    if (!FUsada) return;
    // A reset cannot share its round trip with anything: it refuses to run in a transaction block.
    std::optional<TFalloPg> fallo;
    PQclear(CorrerPg(FConexion, "DISCARD ALL", fallo));
    if (!fallo) PQclear(CorrerPg(FConexion, FMotor.AjustesSesionPg().join(QStringLiteral("; ")).toUtf8(), fallo));
    if (!fallo) {
      FUsada = false;
      return;
    }
    // Found dead (the database restarted since the last call): a new connection, once.
    const bool perdida = fallo->Perdida;
    Olvidar();
    if (!perdida || intento > 0)
      throw EDatabaseError(QStringLiteral("No se pudo restablecer la conexión de las consultas del cliente: %1").arg(fallo->Texto));
  }
}

PGresult* TConexionClientePg::Comenzar(bool escritura, const QByteArray& despues, std::optional<TFalloPg>& fallo) {
  for (int intento = 0;; ++intento) {
    Preparar();
    QByteArray s = escritura ? "BEGIN READ WRITE; " : "BEGIN READ ONLY; ";
    s += "SET LOCAL statement_timeout = " + QByteArray::number(FLimites.TiempoMaxMs) + "; ";
    s += "SET LOCAL lock_timeout = " + QByteArray::number(FLimites.TiempoMaxMs) + "; ";
    s += "SET LOCAL idle_in_transaction_session_timeout = " + QByteArray::number(std::max(0, FLimites.InactividadMaxMs)) + "; ";
    s += "SET LOCAL work_mem = '" + QByteArray::number(std::max(64, FLimites.MemoriaKb)) + "kB'; ";
    if (FMotor.SesionServidor()) {
      s += TMotor::SentenciaUsuarioPg(FMotor.UsuarioSesion(), true).toUtf8() + "; ";
      // The log rows' address, which the owner's stamping triggers take.
      if (!FMotor.DireccionSesion().isEmpty()) s += "SET LOCAL qvx.direccion TO " + LiteralPg(FConexion, FMotor.DireccionSesion().toUtf8()) + "; ";
    }
    FUsada = true;
    PGresult* r = CorrerPg(FConexion, s + despues, fallo);
    if (!fallo || !fallo->Perdida || intento > 0) return r;
    Olvidar();
  }
}

int TConexionClientePg::EjecutarEscritura(
    const QString& sql, const QVariantMap& valores,
    const std::function<void(const QMap<QString, TEscriturasTabla>&, const QMultiMap<QString, QString>&)>& comprobar) {
  const TSentenciaPg s = SentenciaPg(sql, valores);
  PGconn* c = nullptr;
  bool confirmando = false;
  auto fallar = [&](const TFalloPg& f) {
    // The transaction goes with whatever the statement did; a broken connection goes too.
    if (Viva()) {
      std::optional<TFalloPg> otro;
      PQclear(CorrerPg(c, "ROLLBACK", otro));
    }
    if (!Viva()) {
      Olvidar();
      throw EDatabaseError(confirmando ? QStringLiteral("Se perdió la conexión con la base de datos al confirmar (%1): compruebe si la "
                                                        "operación se hizo y repítala si hace falta.").arg(f.Texto)
                                       : QStringLiteral("Se perdió la conexión con la base de datos antes de confirmar (%1); no se "
                                                        "cambió nada: repita la operación.").arg(f.Texto));
    }
    LanzarFalloClientePg(f, FLimites.TiempoMaxMs, true);
  };
  std::optional<TFalloPg> fallo;
  // The counts before the statement come in the same round trip as the transaction's start.
  QMap<QString, TEscriturasTabla> antes;
  {
    TResultado r(Comenzar(true, KEscrituras, fallo));
    c = FConexion;
    if (fallo) fallar(*fallo);
    antes = LeerEscrituras(r.R);
  }
  // The client's text only ever as the body of PREPARE, through the extended protocol.
  {
    TResultado r(PQexecParams(c, ("PREPARE qvx_e AS " + s.Texto).constData(), 0, nullptr, nullptr, nullptr, nullptr, 0));
    if (PQresultStatus(r.R) != PGRES_COMMAND_OK) fallar(FalloPg(c, r.R));
  }
  QByteArray ejecutar = "EXECUTE qvx_e";
  if (!s.Valores.isEmpty()) {
    QList<QByteArray> literales;
    for (const std::optional<QByteArray>& v : s.Valores) literales << LiteralPg(c, v);
    ejecutar += '(' + literales.join(", ") + ')';
  }
  int filas = 0;
  {
    TResultado r(PQexecParams(c, ejecutar.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0));
    const ExecStatusType e = PQresultStatus(r.R);
    if (e != PGRES_COMMAND_OK && e != PGRES_TUPLES_OK) fallar(FalloPg(c, r.R));
    filas = QByteArray(PQcmdTuples(r.R)).toInt();
  }
  QMap<QString, TEscriturasTabla> escritas;
  {
    TResultado r(CorrerPg(c, KEscrituras, fallo));
    if (fallo) fallar(*fallo);
    const QMap<QString, TEscriturasTabla> despues = LeerEscrituras(r.R);
    for (auto i = despues.cbegin(); i != despues.cend(); ++i) {
      const TEscriturasTabla a = antes.value(i.key());
      if (!(a == i.value()))
        escritas.insert(i.key(), {i.value().Insertadas - a.Insertadas, i.value().Actualizadas - a.Actualizadas, i.value().Borradas - a.Borradas});
    }
  }
  QMultiMap<QString, QString> anotadas;
  {
    TResultado r(CorrerPg(c, LecturaEscriturasAnotadasPg(), fallo));
    if (fallo) fallar(*fallo);
    if (PQntuples(r.R) > 0) anotadas = EscriturasAnotadasPg(QString::fromUtf8(PQgetvalue(r.R, 0, 0)));
  }
  try {
    if (comprobar) comprobar(escritas, anotadas);
  } catch (...) {
    std::optional<TFalloPg> otro;
    PQclear(CorrerPg(c, "ROLLBACK", otro));
    if (otro && otro->Perdida) Olvidar();
    throw;
  }
  confirmando = true;
  PQclear(CorrerPg(c, "COMMIT", fallo));
  if (fallo) fallar(*fallo);
  return filas;
}
