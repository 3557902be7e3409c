#include "Motor.h"

#include <sqlite3.h>

#include <QAtomicInt>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>

#include "Excepciones.h"

namespace {

QAtomicInt GContadorConexiones;

// Unicode-aware UPPER/LOWER for SQLite, whose built-ins only fold ASCII; numbers stay numbers'
// text so that UPPER(numeric_column) LIKE '12%' behaves as on PostgreSQL.
void FuncionMayMin(sqlite3_context* ctx, int argc, sqlite3_value** argv, bool mayusculas) {
  if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const auto* txt = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const int n = sqlite3_value_bytes(argv[0]);
  QString s = QString::fromUtf8(txt, n);
  const QByteArray r = (mayusculas ? s.toUpper() : s.toLower()).toUtf8();
  sqlite3_result_text(ctx, r.constData(), int(r.size()), SQLITE_TRANSIENT);
}
void FuncionUpper(sqlite3_context* c, int n, sqlite3_value** v) { FuncionMayMin(c, n, v, true); }
void FuncionLower(sqlite3_context* c, int n, sqlite3_value** v) { FuncionMayMin(c, n, v, false); }

}  // namespace

QString TMotor::TextoError(const QSqlError& e) {
  QString t = e.databaseText().trimmed();
  if (t.isEmpty()) t = e.text().trimmed();
  if (t.isEmpty()) t = e.driverText().trimmed();
  return t;
}

TConfigMotor TConfigMotor::DesdeUrl(const QString& url) {
  TConfigMotor c;
  if (url.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive)) {
    c.Tipo = TTipoMotor::SQLite;
    c.Archivo = url.mid(7);
    if (c.Archivo.startsWith(QLatin1String("//"))) c.Archivo = c.Archivo.mid(2);
    if (c.Archivo.isEmpty()) throw EDatabaseError(QStringLiteral("Falta el archivo de la base de datos en \"%1\"").arg(url));
    return c;
  }
  const QUrl u(url);
  if (!u.isValid() || (u.scheme() != QLatin1String("pg") && u.scheme() != QLatin1String("postgresql")))
    throw EDatabaseError(
        QStringLiteral("Dirección de base de datos no válida: \"%1\" (use sqlite:/ruta o pg://usuario:clave@servidor:puerto/base)")
            .arg(u.toString(QUrl::RemovePassword)));
  c.Tipo = TTipoMotor::PostgreSQL;
  c.Host = u.host().isEmpty() ? QStringLiteral("127.0.0.1") : u.host();
  c.Puerto = u.port(5432);
  c.Base = u.path().mid(1);
  c.Usuario = u.userName();
  c.Clave = u.password();
  if (c.Base.isEmpty()) throw EDatabaseError(QStringLiteral("Falta el nombre de la base de datos en \"%1\"").arg(u.toString(QUrl::RemovePassword)));
  return c;
}

QString TConfigMotor::Url(bool conClave) const {
  if (Tipo == TTipoMotor::SQLite) return QStringLiteral("sqlite:") + Archivo;
  QUrl u;
  u.setScheme(QStringLiteral("pg"));
  u.setHost(Host);
  u.setPort(Puerto);
  u.setPath(QLatin1Char('/') + Base);
  u.setUserName(Usuario);
  if (conClave) u.setPassword(Clave);
  return u.toString();
}

QString TConfigMotor::NombreBase() const { return Tipo == TTipoMotor::SQLite ? Archivo : Base; }

TMotor::TMotor(const TConfigMotor& config, const TEsquema& esquema) : FConfig(config), FEsquema(esquema) {
  FNombreConexion = QStringLiteral("qvx_motor_%1").arg(GContadorConexiones.fetchAndAddRelaxed(1));
  if (FConfig.Tipo == TTipoMotor::SQLite) {
    FDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FNombreConexion);
    FDb.setDatabaseName(FConfig.Archivo);
    FDb.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=15000"));
  } else {
    FDb = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), FNombreConexion);
    FDb.setHostName(FConfig.Host);
    FDb.setPort(FConfig.Puerto);
    FDb.setDatabaseName(FConfig.Base);
    FDb.setUserName(FConfig.Usuario);
    FDb.setPassword(FConfig.Clave);
    FDb.setConnectOptions(QStringLiteral("connect_timeout=10"));
  }
  if (!FDb.open()) {
    const QString err = TextoError(FDb.lastError());
    FDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(FNombreConexion);
    throw EDatabaseError(QStringLiteral("No se pudo abrir la base de datos %1: %2").arg(FConfig.Url(), err));
  }
  if (FConfig.Tipo == TTipoMotor::SQLite) {
    RegistrarFuncionesSQLite();
    Exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    Exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // LIKE on upper-cased text must be exact about case, as on PostgreSQL.
    Exec(QStringLiteral("PRAGMA case_sensitive_like=ON"));
  } else {
    Exec(QStringLiteral("SET client_min_messages TO warning"));
    Exec(QStringLiteral("SET DateStyle TO ISO, YMD"));
    // Statements are prepared once and run with many values (a delta, a lookup per row); a plan
    // made for "any value" may pick a wide index where the actual key hits one row.
    Exec(QStringLiteral("SET plan_cache_mode TO force_custom_plan"));
  }
}

TMotor::~TMotor() {
  if (FEnTransaccion) {
    try {
      Deshacer();
    } catch (...) {
    }
  }
  FDb.close();
  FDb = QSqlDatabase();
  QSqlDatabase::removeDatabase(FNombreConexion);
}

QString TMotor::NombreMotor() const {
  return FConfig.Tipo == TTipoMotor::PostgreSQL ? QStringLiteral("PG") : QStringLiteral("SQLITE");
}

void TMotor::RegistrarFuncionesSQLite() {
  const QVariant h = FDb.driver()->handle();
  if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) return;
  sqlite3* db = *static_cast<sqlite3* const*>(h.data());
  if (!db) return;
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  sqlite3_create_function(db, "upper", 1, flags, nullptr, FuncionUpper, nullptr, nullptr);
  sqlite3_create_function(db, "lower", 1, flags, nullptr, FuncionLower, nullptr, nullptr);
}

QString TMotor::TipoSql(const TColumna& c) const {
  const bool pg = FConfig.Tipo == TTipoMotor::PostgreSQL;
  switch (c.Tipo) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
      return c.Tamano > 0 ? QStringLiteral("VARCHAR(%1)").arg(c.Tamano) : QStringLiteral("TEXT");
    case TFieldType::ftSmallint: return QStringLiteral("SMALLINT");
    case TFieldType::ftInteger: return QStringLiteral("INTEGER");
    case TFieldType::ftLargeint: return QStringLiteral("BIGINT");
    case TFieldType::ftFloat: return QStringLiteral("DOUBLE PRECISION");
    case TFieldType::ftBCD: return QStringLiteral("NUMERIC(%1,%2)").arg(c.Tamano > 0 ? c.Tamano : 18).arg(c.Escala);
    case TFieldType::ftDate: return QStringLiteral("DATE");
    case TFieldType::ftTime: return pg ? QStringLiteral("TIME(3)") : QStringLiteral("TIME");
    case TFieldType::ftDateTime: return pg ? QStringLiteral("TIMESTAMP(3)") : QStringLiteral("TIMESTAMP");
    case TFieldType::ftBoolean: return pg ? QStringLiteral("BOOLEAN") : QStringLiteral("INTEGER");
    case TFieldType::ftMemo: return QStringLiteral("TEXT");
    case TFieldType::ftBlob: return pg ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
    case TFieldType::ftUnknown: break;
  }
  return QStringLiteral("TEXT");
}

QString TMotor::Ddl(const TTabla& t) const {
  QStringList partes;
  for (const TColumna& c : t.Columnas)
    partes << c.Nombre + QLatin1Char(' ') + TipoSql(c) + (c.Requerido ? QStringLiteral(" NOT NULL") : QString());
  if (!t.Llave.isEmpty()) partes << QStringLiteral("PRIMARY KEY (%1)").arg(t.Llave.join(QLatin1Char(',')));
  return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(t.Nombre, partes.join(QStringLiteral(", ")));
}

void TMotor::CrearEsquema() {
  const bool propia = !FEnTransaccion;
  if (propia) Comenzar();
  try {
    if (FConfig.Tipo == TTipoMotor::PostgreSQL) {
      // UPPER() over a number, as the suite's statements write it, would fail on PostgreSQL.
      Exec(QStringLiteral(
          "CREATE OR REPLACE FUNCTION upper(anynonarray) RETURNS text LANGUAGE sql IMMUTABLE STRICT AS "
          "$$ SELECT $1::text $$"));
    }
    for (const TTabla& t : FEsquema.Tablas()) {
      Exec(Ddl(t));
      for (int i = 0; i < t.Indices.size(); ++i)
        Exec(QStringLiteral("CREATE INDEX IF NOT EXISTS IX_%1_%2 ON %1 (%3)")
                 .arg(t.Nombre)
                 .arg(i + 1)
                 .arg(t.Indices[i].join(QLatin1Char(','))));
    }
    if (propia) Confirmar();
  } catch (...) {
    if (propia) Deshacer();
    throw;
  }
}

bool TMotor::TablaExiste(const QString& tabla) {
  const QString sql = FConfig.Tipo == TTipoMotor::SQLite
                          ? QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND upper(name)=upper(?)")
                          : QStringLiteral(
                                "SELECT 1 FROM information_schema.tables WHERE table_schema=current_schema() "
                                "AND upper(table_name)=upper(?)");
  QSqlQuery q = Ejecutar(sql, {tabla});
  return q.next();
}

QSqlQuery TMotor::Preparar(const QString& sql) {
  QSqlQuery q(FDb);
  q.setForwardOnly(SoloAdelante());
  if (!q.prepare(sql)) throw EDatabaseError(TextoError(q.lastError()));
  return q;
}

QSqlQuery TMotor::Ejecutar(const QString& sql, const QVariantList& valores) {
  if (valores.isEmpty()) {
    QSqlQuery q(FDb);
    q.setForwardOnly(SoloAdelante());
    if (!q.exec(sql)) throw EDatabaseError(TextoError(q.lastError()));
    return q;
  }
  QSqlQuery q = Preparar(sql);
  for (int i = 0; i < valores.size(); ++i) q.bindValue(i, valores[i]);
  Exec(q);
  return q;
}

void TMotor::Exec(QSqlQuery& query) {
  if (!query.exec()) throw EDatabaseError(TextoError(query.lastError()));
}

void TMotor::Exec(const QString& sql) { Ejecutar(sql); }

QString TMotor::TextoFechaSQLite(const QDateTime& d) { return d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")); }

QVariant TMotor::ValorParaMotor(const QVariant& v, TFieldType tipo) const {
  if (!v.isValid() || v.isNull()) return QVariant();
  const QVariant c = CoerceToFieldType(v, tipo);
  if (!c.isValid()) return v;  // let the engine report what it cannot take
  if (FConfig.Tipo == TTipoMotor::SQLite) {
    switch (tipo) {
      case TFieldType::ftDateTime: return TextoFechaSQLite(c.toDateTime());
      case TFieldType::ftDate: return c.toDateTime().date().toString(Qt::ISODate);
      case TFieldType::ftTime: return c.toDateTime().time().toString(QStringLiteral("HH:mm:ss.zzz"));
      case TFieldType::ftBoolean: return c.toBool() ? 1 : 0;
      default: break;
    }
  } else if (tipo == TFieldType::ftDate) {
    return c.toDateTime().date();
  } else if (tipo == TFieldType::ftTime) {
    return c.toDateTime().time();
  }
  return c;
}

QVariant TMotor::ValorDesdeMotor(const QVariant& v, TFieldType tipo) const {
  if (v.isNull()) return QVariant();
  if (tipo == TFieldType::ftTime && v.typeId() == QMetaType::QString) {
    const QTime t = QTime::fromString(v.toString(), Qt::ISODateWithMs);
    return t.isValid() ? QVariant(QDateTime(QDate(1899, 12, 30), t)) : QVariant();
  }
  if (tipo == TFieldType::ftTime && v.typeId() == QMetaType::QTime) return QDateTime(QDate(1899, 12, 30), v.toTime());
  return CoerceToFieldType(v, tipo);
}

void TMotor::InsertarLote(const QString& tabla, const QStringList& columnas, const QList<QVariantList>& filas) {
  const TTabla* t = FEsquema.Tabla(tabla);
  if (!t) throw EDatabaseError(QStringLiteral("La tabla %1 no existe en el esquema").arg(tabla));
  QList<TFieldType> tipos;
  for (const QString& c : columnas) {
    const TColumna* col = t->Columna(c);
    if (!col) throw EDatabaseError(QStringLiteral("La columna %1 no existe en la tabla %2").arg(c, tabla));
    tipos << col->Tipo;
  }
  if (filas.isEmpty()) return;
  // Multi-row VALUES keep round trips few on PostgreSQL, whose driver executes row by row.
  // SQLite's driver looks bound values up one by one, so its statements stay small.
  const int maxValores = FConfig.Tipo == TTipoMotor::SQLite ? 2000 : 30000;
  const int porSentencia = std::max(1, std::min(500, maxValores / std::max(1, int(columnas.size()))));
  const QString fila = QLatin1Char('(') + QStringList(columnas.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
  const QString cabeza = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(t->Nombre, columnas.join(QLatin1Char(',')));
  auto sentencia = [&](int n) { return cabeza + QStringList(n, fila).join(QLatin1Char(',')); };

  const bool propia = !FEnTransaccion;
  if (propia) Comenzar();
  try {
    QSqlQuery lleno;
    if (filas.size() >= porSentencia) lleno = Preparar(sentencia(porSentencia));
    for (int desde = 0; desde < filas.size(); desde += porSentencia) {
      const int n = std::min(porSentencia, int(filas.size()) - desde);
      QSqlQuery resto;
      QSqlQuery* q = &lleno;
      if (n < porSentencia) {
        resto = Preparar(sentencia(n));
        q = &resto;
      }
      int p = 0;
      for (int i = desde; i < desde + n; ++i) {
        const QVariantList& f = filas[i];
        if (f.size() != columnas.size())
          throw EDatabaseError(QStringLiteral("Fila %1 de %2: se esperaban %3 valores").arg(i).arg(tabla).arg(columnas.size()));
        for (int j = 0; j < f.size(); ++j) q->bindValue(p++, ValorParaMotor(f[j], tipos[j]));
      }
      Exec(*q);
    }
    if (propia) Confirmar();
  } catch (...) {
    if (propia) Deshacer();
    throw;
  }
}

void TMotor::Comenzar() {
  if (FEnTransaccion) throw EDatabaseError(QStringLiteral("Ya hay una transacción abierta"));
  if (FConfig.Tipo == TTipoMotor::SQLite) {
    // Take the write lock at once: a deferred transaction that later upgrades can deadlock.
    Exec(QStringLiteral("BEGIN IMMEDIATE"));
  } else if (!FDb.transaction()) {
    throw EDatabaseError(TextoError(FDb.lastError()));
  }
  FEnTransaccion = true;
}

void TMotor::Confirmar() {
  if (!FEnTransaccion) return;
  FEnTransaccion = false;
  if (FConfig.Tipo == TTipoMotor::SQLite)
    Exec(QStringLiteral("COMMIT"));
  else if (!FDb.commit())
    throw EDatabaseError(TextoError(FDb.lastError()));
}

void TMotor::Deshacer() {
  if (!FEnTransaccion) return;
  FEnTransaccion = false;
  if (FConfig.Tipo == TTipoMotor::SQLite)
    Exec(QStringLiteral("ROLLBACK"));
  else if (!FDb.rollback())
    throw EDatabaseError(TextoError(FDb.lastError()));
}

QDateTime TMotor::FechaServidor() {
  QSqlQuery q = Ejecutar(FConfig.Tipo == TTipoMotor::SQLite
                             ? QStringLiteral("SELECT strftime('%Y-%m-%d %H:%M:%f','now','localtime')")
                             : QStringLiteral("SELECT LOCALTIMESTAMP(3)"));
  if (!q.next()) throw EDatabaseError(QStringLiteral("El servidor no devolvió su fecha"));
  return CoerceToFieldType(q.value(0), TFieldType::ftDateTime).toDateTime();
}
