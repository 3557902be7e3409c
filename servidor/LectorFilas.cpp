#include "LectorFilas.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlResult>
#include <cmath>
#include <cstring>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <limits>
#include <vector>

#include "ClientePg.h"
#include "Excepciones.h"
#include "Motor.h"
#include "SqlLexico.h"

namespace {

// The type OIDs of PostgreSQL's catalogue the driver builds a value of its own for; any other type
// is its text, as the driver gives it.
enum : Oid {
  KBool = 16, KBytea = 17, KInt8 = 20, KInt2 = 21, KInt4 = 23, KText = 25, KFloat4 = 700, KFloat8 = 701, KBpchar = 1042,
  KVarchar = 1043, KDate = 1082, KTime = 1083, KTimestamp = 1114, KTimestampTz = 1184, KTimeTz = 1266, KNumeric = 1700,
};

int Digitos(const char* s, int n) {
  int v = 0;
  for (int i = 0; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

// "yyyy-MM-dd", or an invalid date.
QDate FechaRapida(const char* s, int n) {
  if (n != 10 || s[4] != '-' || s[7] != '-') return {};
  const int a = Digitos(s, 4), m = Digitos(s + 5, 2), d = Digitos(s + 8, 2);
  return a < 0 || m < 0 || d < 0 ? QDate() : QDate(a, m, d);
}

// "HH:mm:ss" with up to three decimals (more would be rounded by Qt's parser: left to it), or an
// invalid time.
QTime HoraRapida(const char* s, int n) {
  if (n < 8 || s[2] != ':' || s[5] != ':') return {};
  const int h = Digitos(s, 2), mi = Digitos(s + 3, 2), se = Digitos(s + 6, 2);
  if (h < 0 || mi < 0 || se < 0) return {};
  int ms = 0;
  if (n > 8) {
    const int dec = n - 9;
    if (s[8] != '.' || dec < 1 || dec > 3) return {};
    ms = Digitos(s + 9, dec);
    if (ms < 0) return {};
    for (int i = dec; i < 3; ++i) ms *= 10;
  }
  return QTime(h, mi, se, ms);
}

// The value Qt's driver (6.x) builds from one text-format value of type `tipo`.
QVariant ValorDriver(const char* v, int n, Oid tipo, QSql::NumericalPrecisionPolicy precision) {
  switch (tipo) {
    case KBool: return QVariant(bool(v[0] == 't'));
    case KInt8:
      if (v[0] == '-') return QByteArray::fromRawData(v, n).toLongLong();
      return QByteArray::fromRawData(v, n).toULongLong();
    case KInt2: case KInt4:
      return std::atoi(v);
    case KNumeric: case KFloat4: case KFloat8: {
      if (tipo == KNumeric && precision == QSql::HighPrecision) return QString::fromLatin1(v, n);
      bool ok = false;
      double d = QByteArray::fromRawData(v, n).toDouble(&ok);
      if (!ok) {
        if (qstricmp(v, "NaN") == 0) d = std::numeric_limits<double>::quiet_NaN();
        else if (qstricmp(v, "Infinity") == 0) d = std::numeric_limits<double>::infinity();
        else if (qstricmp(v, "-Infinity") == 0) d = -std::numeric_limits<double>::infinity();
        else return QVariant();
      }
      if (tipo == KNumeric) {
        if (precision == QSql::LowPrecisionInt64) return QVariant(qlonglong(d));
        if (precision == QSql::LowPrecisionInt32) return QVariant(int(d));
      }
      return d;
    }
    case KDate: {
      const QDate f = FechaRapida(v, n);
      return f.isValid() ? f : QDate::fromString(QString::fromLatin1(v, n), Qt::ISODate);
    }
    case KTime: {
      const QTime h = HoraRapida(v, n);
      return h.isValid() ? h : QTime::fromString(QString::fromLatin1(v, n), Qt::ISODate);
    }
    case KTimeTz: {  // the time of day as written, its offset left out (the driver gives none)
      int largo = 8;
      while (largo < n && v[largo] != '+' && v[largo] != '-') ++largo;
      return QTime::fromString(QString::fromLatin1(v, largo), Qt::ISODateWithMs);
    }
    case KTimestampTz: {  // the instant, in the local time of the process
      QString t = QString::fromLatin1(v, n);
      if (t.size() > 10 && t[10] == QLatin1Char(' ')) t[10] = QLatin1Char('T');
      if (t.size() > 3 && (t[t.size() - 3] == QLatin1Char('+') || t[t.size() - 3] == QLatin1Char('-'))) t += QStringLiteral(":00");
      return QDateTime::fromString(t, Qt::ISODateWithMs).toLocalTime();
    }
    case KTimestamp: {
      if (n >= 19 && v[10] == ' ') {
        const QDate f = FechaRapida(v, 10);
        const QTime h = HoraRapida(v + 11, n - 11);
        if (f.isValid() && h.isValid()) return QDateTime(f, h);
      }
      return QDateTime::fromString(QString::fromLatin1(v, n), Qt::ISODate);
    }
    case KBytea: {
      size_t largo = 0;
      unsigned char* b = PQunescapeBytea(reinterpret_cast<const unsigned char*>(v), &largo);
      const QByteArray r(reinterpret_cast<const char*>(b), qsizetype(largo));
      PQfreemem(b);
      return r;
    }
    default: return QString::fromUtf8(v, n);
  }
}

// "yyyy-MM-dd" or "yyyy-MM-dd HH:mm:ss[.z{1,3}]" (or with 'T'), as ParseIsoDateTime reads them,
// or an invalid date-time: the caller then goes the general way.
QDateTime FechaHoraRapida(const char* s, int n) {
  const QDate f = FechaRapida(s, std::min(n, 10));
  if (!f.isValid()) return {};
  if (n == 10) return QDateTime(f, QTime(0, 0));
  if (n < 19 || (s[10] != ' ' && s[10] != 'T')) return {};
  const QTime h = HoraRapida(s + 11, n - 11);
  return h.isValid() ? QDateTime(f, h) : QDateTime();
}

// A row's cells start as nulls, which hold nothing: each value is built in place over its null
// (assigning would build it elsewhere and destroy a null for every value).
template <class... A>
inline void Poner(QVariant* celda, A&&... a) {
  new (celda) QVariant(std::forward<A>(a)...);
}

// The engine's text of an int2 or int4 ("-?[0-9]+"), as atoi reads it.
int Entero32(const char* s, int n) {
  const bool menos = n > 0 && s[0] == '-';
  qint64 v = 0;
  for (int i = menos ? 1 : 0; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9' || i > 11) return std::atoi(s);
    v = v * 10 + (s[i] - '0');
  }
  return int(menos ? -v : v);
}

// Equal consecutive texts of a column share one string: no allocation and no decoding for a value
// that repeats (codes, flags, the auditing user), and less memory in the packet.
class TTextoColumna {
 public:
  const QString& Texto(const char* v, int n) {
    if (!FHay || FUltimo.size() != n || !Igual(v, n)) {
      FUltimo = QString::fromUtf8(v, n);
      FHay = true;
    }
    return FUltimo;
  }

 private:
  // Only plain ASCII is compared: any other text is decoded again.
  bool Igual(const char* v, int n) const {
    const auto* p = reinterpret_cast<const char16_t*>(FUltimo.utf16());
    for (int i = 0; i < n; ++i)
      if (static_cast<unsigned char>(v[i]) >= 0x80 || p[i] != char16_t(v[i])) return false;
    return true;
  }
  QString FUltimo;
  bool FHay = false;
};

// The Qt type ValorDesdeMotor gives a field of type `t`: a value that has it already passes unchanged.
int TipoQtCampo(TFieldType t) {
  switch (t) {
    case TFieldType::ftString: case TFieldType::ftFixedChar: case TFieldType::ftMemo: return QMetaType::QString;
    case TFieldType::ftSmallint: case TFieldType::ftInteger: return QMetaType::Int;
    case TFieldType::ftLargeint: return QMetaType::LongLong;
    case TFieldType::ftFloat: case TFieldType::ftBCD: return QMetaType::Double;
    case TFieldType::ftDate: case TFieldType::ftTime: case TFieldType::ftDateTime: return QMetaType::QDateTime;
    case TFieldType::ftBoolean: return QMetaType::Bool;
    case TFieldType::ftBlob: return QMetaType::QByteArray;
    case TFieldType::ftUnknown: break;
  }
  return QMetaType::UnknownType;
}

// The result's columns are all text values (a binary one is never asked for).
bool OidsLegibles(const PGresult* r, int n, QList<Oid>& oids) {
  if (PQnfields(r) != n) return false;
  oids.resize(n);
  for (int i = 0; i < n; ++i) {
    oids[i] = PQftype(r, i);
    // A binary result is never asked for.
    if (PQfformat(r, i) != 0) return false;
  }
  return true;
}

// Rows [desde, hasta) of `r`, typed as `tipos`: the driver's value, then ValorDesdeMotor (built
// straight where that gives the driver's value unchanged or only changes its wrapping).
void AnadirFilasPg(const PGresult* r, const QList<Oid>& oids, const TMotor& m, const QList<TFieldType>& tipos,
                   QSql::NumericalPrecisionPolicy precision, int desde, int hasta, QList<QVariantList>& filas) {
  const int n = int(oids.size());
  enum TVia { General, Texto, Entero, Largo, Fecha };
  QList<TVia> via(n, General);
  QList<int> tipoQt(n);
  for (int i = 0; i < n; ++i) {
    tipoQt[i] = TipoQtCampo(tipos[i]);
    switch (oids[i]) {
      case KText: case KVarchar: case KBpchar:
        if (IsTextType(tipos[i])) via[i] = Texto;  // the driver's default case: a QString
        break;
      case KInt2: case KInt4:
        if (tipoQt[i] == QMetaType::Int) via[i] = Entero;
        break;
      case KInt8:
        if (tipoQt[i] == QMetaType::LongLong) via[i] = Largo;
        break;
      case KDate:  // the driver's QDate, as ValorDesdeMotor turns it: that day at midnight
        if (tipoQt[i] == QMetaType::QDateTime) via[i] = Fecha;
        break;
      default: break;
    }
  }
  // The value of each column in the row before: an equal text (a code, a flag, the same date)
  // shares it instead of being read again. The result's values stay put while it lives.
  struct TAnterior {
    const char* Texto = nullptr;
    int Largo = -1;
    QVariant Valor;
  };
  std::vector<TAnterior> antes(n);
  filas.reserve(filas.size() + std::max(0, hasta - desde));
  for (int f = desde; f < hasta; ++f) {
    QVariantList fila(n);  // nulls, each replaced in place by its value
    QVariant* celda = fila.data();
    for (int i = 0; i < n; ++i) {
      // A null has length 0: only then is it asked.
      const int largo = PQgetlength(r, f, i);
      if (largo == 0 && PQgetisnull(r, f, i)) continue;
      const char* v = PQgetvalue(r, f, i);
      if (via[i] == Entero) {
        Poner(celda + i, Entero32(v, largo));
        continue;
      }
      TAnterior& a = antes[i];
      if (a.Largo == largo && std::memcmp(a.Texto, v, size_t(largo)) == 0) {
        Poner(celda + i, a.Valor);
        continue;
      }
      QVariant valor;
      switch (via[i]) {
        case Texto: valor = QVariant(QString::fromUtf8(v, largo)); break;
        case Largo: valor = QVariant(QByteArray::fromRawData(v, largo).toLongLong()); break;
        case Fecha:
          if (const QDate d = FechaRapida(v, largo); d.isValid()) {
            valor = QVariant(QDateTime(d, QTime(0, 0)));
            break;
          }
          [[fallthrough]];
        default:
          valor = ValorDriver(v, largo, oids[i], precision);
          if (valor.typeId() != tipoQt[i]) valor = m.ValorDesdeMotor(valor, tipos[i]);
      }
      a.Texto = v;
      a.Largo = largo;
      a.Valor = valor;
      Poner(celda + i, std::move(valor));
    }
    filas << std::move(fila);
  }
}

// The type the driver gives a column of type `t` in a record.
QMetaType TipoRegistro(Oid t) {
  switch (t) {
    case KBool: return QMetaType(QMetaType::Bool);
    case KInt8: return QMetaType(QMetaType::LongLong);
    case KInt2: case KInt4: return QMetaType(QMetaType::Int);
    case KNumeric: case KFloat4: case KFloat8: return QMetaType(QMetaType::Double);
    case KDate: return QMetaType(QMetaType::QDate);
    case KTime: case KTimeTz: return QMetaType(QMetaType::QTime);
    case KTimestamp: case KTimestampTz: return QMetaType(QMetaType::QDateTime);
    case KBytea: return QMetaType(QMetaType::QByteArray);
    default: return QMetaType(QMetaType::QString);
  }
}

}  // namespace

bool LeerFilasPg(const QSqlQuery& q, const TMotor& m, const QList<TFieldType>& tipos, int cantidad, int& siguiente,
                 QList<QVariantList>& filas, bool& quedan) {
  if (q.isForwardOnly() || !q.result()) return false;
  const QVariant h = q.result()->handle();
  // Qt registers the handle under the struct's own name (as it does pg_conn* for the connection).
  if (!h.isValid() || (qstrcmp(h.typeName(), "pg_result*") != 0 && qstrcmp(h.typeName(), "PGresult*") != 0)) return false;
  const PGresult* r = *static_cast<PGresult* const*>(h.data());
  QList<Oid> oids;
  // A result with a type this does not build goes the driver's way whole.
  if (!r || PQresultStatus(r) != PGRES_TUPLES_OK || !OidsLegibles(r, int(tipos.size()), oids)) return false;
  const int total = PQntuples(r);
  const int hasta = cantidad < 0 ? total : std::min(total, siguiente + cantidad);
  AnadirFilasPg(r, oids, m, tipos, q.numericalPrecisionPolicy(), siguiente, hasta, filas);
  siguiente = std::max(siguiente, hasta);
  quedan = siguiente < total;
  return true;
}

namespace {

// The value Qt's driver builds for a column of the current row, by its storage class.
QVariant ValorSQLite(sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT: return QVariant(sqlite3_column_double(st, i));
    case SQLITE_NULL: return QVariant();
    case SQLITE_BLOB: return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i)));
    default: {
      const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      return QVariant(QString::fromUtf8(t, sqlite3_column_bytes(st, i)));
    }
  }
}

}  // namespace

bool LeerFilasSQLite(QSqlQuery& q, const TMotor& m, const QList<TFieldType>& tipos, int cantidad, int& leidas,
                     QList<QVariantList>& filas, bool& quedan) {
  if (!q.isForwardOnly() || !q.result() || q.numericalPrecisionPolicy() != QSql::LowPrecisionDouble) return false;
  const QVariant h = q.result()->handle();
  if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3_stmt*") != 0) return false;
  sqlite3_stmt* st = *static_cast<sqlite3_stmt* const*>(h.data());
  if (!st || sqlite3_column_count(st) != tipos.size()) return false;
  const int n = int(tipos.size());
  QList<int> tipoQt(n);
  for (int i = 0; i < n; ++i) tipoQt[i] = TipoQtCampo(tipos[i]);
  std::vector<TTextoColumna> textos(n);
  quedan = true;
  int hechas = 0;
  // The first row is the driver's: it stepped to it when the query ran.
  if (leidas == 0 && cantidad != 0) {
    if (!q.next()) {
      quedan = false;
      const QSqlError e = q.lastError();
      q.finish();
      if (e.type() != QSqlError::NoError) {
        if (!m.MotivoNegado().isEmpty()) throw EAppServerError(m.MotivoNegado());
        throw EDatabaseError(TMotor::TextoError(e));
      }
      return true;
    }
    QVariantList fila;
    fila.reserve(n);
    for (int i = 0; i < n; ++i) fila << m.ValorDesdeMotor(q.value(i), tipos[i]);
    filas << std::move(fila);
    ++leidas;
    ++hechas;
  }
  while (cantidad < 0 || hechas < cantidad) {
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) {
      quedan = false;
      q.finish();
      break;
    }
    if (rc != SQLITE_ROW) {
      quedan = false;
      const QString texto = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(st)));
      q.finish();
      if (!m.MotivoNegado().isEmpty()) throw EAppServerError(m.MotivoNegado());
      throw EDatabaseError(texto);
    }
    QVariantList fila(n);  // nulls, each replaced in place by its value
    QVariant* celda = fila.data();
    for (int i = 0; i < n; ++i) {
      // The value the driver builds for the column's storage class, then the same coercion; built
      // straight where that coercion only changes its wrapping.
      switch (sqlite3_column_type(st, i)) {
        case SQLITE_NULL: continue;
        case SQLITE_INTEGER: {
          const sqlite3_int64 x = sqlite3_column_int64(st, i);
          if (tipoQt[i] == QMetaType::Int && x >= std::numeric_limits<int>::min() && x <= std::numeric_limits<int>::max()) {
            Poner(celda + i, int(x));
            continue;
          }
          if (tipoQt[i] == QMetaType::LongLong) {
            Poner(celda + i, qlonglong(x));
            continue;
          }
          if (tipoQt[i] == QMetaType::Double) {
            Poner(celda + i, double(x));
            continue;
          }
          break;
        }
        case SQLITE_FLOAT:
          if (tipoQt[i] == QMetaType::Double) {
            Poner(celda + i, sqlite3_column_double(st, i));
            continue;
          }
          break;
        case SQLITE_TEXT: {
          const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
          const int largo = sqlite3_column_bytes(st, i);
          if (tipoQt[i] == QMetaType::QString) {
            Poner(celda + i, textos[i].Texto(t, largo));  // ValorDesdeMotor hands a string to a text field unchanged
            continue;
          }
          if (tipos[i] == TFieldType::ftDateTime || tipos[i] == TFieldType::ftDate) {
            if (const QDateTime d = FechaHoraRapida(t, largo); d.isValid()) {
              Poner(celda + i, d);
              continue;
            }
          }
          break;
        }
        default: break;
      }
      Poner(celda + i, m.ValorDesdeMotor(ValorSQLite(st, i), tipos[i]));
    }
    filas << std::move(fila);
    ++leidas;
    ++hechas;
  }
  return true;
}

// --- Cursors on the session's read connection ---

TCursorPg::TCursorPg(TConexionLecturaPg& conexion, QByteArray nombre)
    : FConexion(conexion), FNombre(std::move(nombre)), FGeneracion(conexion.Generacion()) {}

TCursorPg::~TCursorPg() {
  Soltar();
  PQclear(FResultado);
}

void TCursorPg::Soltar() {
  if (!FDeclarado) return;
  FDeclarado = false;
  FConexion.Cerrar(*this);
}

void TCursorPg::Traer(int cantidad) {
  TConexionLecturaPg& k = FConexion;
  if (FGeneracion != k.Generacion() || !k.FCliente.Handle()) {
    FDeclarado = false;
    throw EDatabaseError(QStringLiteral("Se perdió la conexión con la base de datos mientras se leía una consulta abierta: ábrala de nuevo."));
  }
  // A savepoint fences the fetch: when it fails, the other cursors of the transaction go on.
  const QByteArray fetch = cantidad < 0 ? QByteArrayLiteral("ALL") : QByteArrayLiteral("FORWARD ") + QByteArray::number(cantidad);
  const QByteArray sql = std::exchange(k.FPendiente, {}) + "SAVEPOINT qvx_f; FETCH " + fetch + " FROM " + FNombre + "; RELEASE qvx_f";
  std::optional<TFalloPg> fallo;
  PGresult* r = CorrerPg(k.FCliente.Handle(), sql, fallo);
  if (fallo) {
    FDeclarado = false;
    --k.FAbiertos;
    k.Deshacer(QByteArrayLiteral("ROLLBACK TO SAVEPOINT qvx_f; RELEASE qvx_f; CLOSE ") + FNombre);
    LanzarFalloClientePg(*fallo, k.FCliente.Limites().TiempoMaxMs, false);
  }
  PQclear(FResultado);
  FResultado = r;
  FSiguiente = 0;
  const int llegaron = r ? PQntuples(r) : 0;
  // Fewer rows than asked: the result ends here, and the server's cursor can go now.
  if (cantidad < 0 || llegaron < cantidad) Soltar();
}

bool TCursorPg::Leer(const TMotor& m, const QList<TFieldType>& tipos, int cantidad, QList<QVariantList>& filas) {
  int faltan = cantidad;
  if (!FResto.isEmpty()) {
    const qsizetype n = faltan < 0 ? FResto.size() : std::min<qsizetype>(faltan, FResto.size());
    for (qsizetype i = 0; i < n; ++i) filas << std::move(FResto[i]);
    FResto.remove(0, n);
    if (faltan > 0) faltan -= int(n);
  }
  for (;;) {
    if (FResultado) {
      const int total = PQntuples(FResultado);
      const int hasta = faltan < 0 ? total : std::min(total, FSiguiente + faltan);
      AnadirFilasPg(FResultado, FOids, m, tipos, QSql::NumericalPrecisionPolicy(FPrecision), FSiguiente, hasta, filas);
      if (faltan > 0) faltan -= hasta - FSiguiente;
      FSiguiente = hasta;
      if (FSiguiente >= total) {
        PQclear(FResultado);
        FResultado = nullptr;
      }
    }
    if (faltan == 0 || !FDeclarado) break;
    // One row more than asked tells whether the result goes on.
    Traer(faltan < 0 || faltan >= std::numeric_limits<int>::max() - 1 ? -1 : faltan + 1);
  }
  // What is left of the fetch (the row read ahead) waits as rows: the engine's result of the whole
  // fetch is not kept between calls for it.
  if (FResultado) {
    AnadirFilasPg(FResultado, FOids, m, tipos, QSql::NumericalPrecisionPolicy(FPrecision), FSiguiente, PQntuples(FResultado), FResto);
    PQclear(FResultado);
    FResultado = nullptr;
  }
  return !FResto.isEmpty() || FDeclarado;
}

TConexionLecturaPg::TConexionLecturaPg(TMotor& motor, int tiempoMaxMs, int inactividadMaxMs)
    : FMotor(motor), FCliente(motor, TLimitesClientePg{tiempoMaxMs, inactividadMaxMs}) {}

TConexionLecturaPg::~TConexionLecturaPg() = default;

quint64 TConexionLecturaPg::Generacion() const { return FCliente.Generacion(); }

bool TConexionLecturaPg::EnTransaccion() const {
  return FCliente.Handle() && PQtransactionStatus(FCliente.Handle()) != PQTRANS_IDLE;
}

void TConexionLecturaPg::Olvidar() {
  FCliente.Olvidar();
  FAbiertos = 0;
  FPendiente.clear();
}

void TConexionLecturaPg::Deshacer(const QByteArray& conOtros) {
  PGconn* c = FCliente.Handle();
  if (!c) return;
  std::optional<TFalloPg> fallo;
  // With no cursor left, the whole transaction goes: nothing stays open between calls.
  PQclear(CorrerPg(c, FAbiertos > 0 ? conOtros : QByteArrayLiteral("ROLLBACK"), fallo));
  if (FAbiertos == 0 && !fallo) FPendiente.clear();
  // A transaction that cannot be put right goes with its connection.
  if (fallo || (FAbiertos == 0 && EnTransaccion())) Olvidar();
}

void TConexionLecturaPg::Cerrar(TCursorPg& c) {
  if (c.FGeneracion != Generacion() || !FCliente.Handle()) return;
  --FAbiertos;
  Deshacer(std::exchange(FPendiente, {}) + "CLOSE " + c.FNombre);
}

std::unique_ptr<TCursorPg> TConexionLecturaPg::Abrir(const QString& sql, const QVariantMap& valores, int cantidad) {
  const TSentenciaPg s = SentenciaPg(sql, valores);
  const int tiempoMaxMs = FCliente.Limites().TiempoMaxMs;
  std::optional<TFalloPg> fallo;
  // Another login on the session: its cursors were the previous user's.
  if (!FCliente.EmpresasAlDia()) Olvidar();
  if (FAbiertos == 0 || !FCliente.Viva()) {
    // A new read transaction (on a new connection, when the one before broke: its cursors are gone).
    if (FAbiertos > 0) Olvidar();
    FPendiente.clear();
    PQclear(FCliente.Comenzar(false, "SAVEPOINT qvx_d", fallo));
  } else {
    // The session's user may have changed since the transaction began (a new login).
    QByteArray usuario;
    if (FMotor.SesionServidor() && FUsuario != FMotor.UsuarioSesion())
      usuario = TMotor::SentenciaUsuarioPg(FMotor.UsuarioSesion(), true).toUtf8() + "; ";
    PQclear(CorrerPg(FCliente.Handle(), std::exchange(FPendiente, {}) + usuario + "SAVEPOINT qvx_d", fallo));
  }
  FUsuario = FMotor.UsuarioSesion();
  if (fallo) {
    Deshacer(QByteArrayLiteral("ROLLBACK TO SAVEPOINT qvx_d; RELEASE qvx_d"));
    if (!fallo->Perdida) LanzarFalloClientePg(*fallo, tiempoMaxMs, false);
    throw EDatabaseError(QStringLiteral("Se perdió la conexión con la base de datos (%1): repita la operación.").arg(fallo->Texto));
  }
  PGconn* c = FCliente.Handle();
  const QByteArray nombre = "qvx_c" + QByteArray::number(++FContador);
  // The client's text only ever as the body of the cursor, through the extended protocol.
  const QByteArray declarar = "DECLARE " + nombre + " NO SCROLL CURSOR FOR " + s.Texto;
  QList<const char*> punteros;
  QList<int> largos;
  for (const std::optional<QByteArray>& p : s.Valores) {
    punteros << (p ? p->constData() : nullptr);
    largos << (p ? int(p->size()) : 0);
  }
  PGresult* r = PQexecParams(c, declarar.constData(), int(s.Valores.size()), nullptr, punteros.constData(), largos.constData(), nullptr, 0);
  if (PQresultStatus(r) != PGRES_COMMAND_OK) {
    const TFalloPg f = FalloPg(c, r);
    PQclear(r);
    Deshacer(QByteArrayLiteral("ROLLBACK TO SAVEPOINT qvx_d; RELEASE qvx_d"));
    LanzarFalloClientePg(f, tiempoMaxMs, false);
  }
  PQclear(r);
  FPendiente = QByteArrayLiteral("RELEASE qvx_d; ");
  std::unique_ptr<TCursorPg> cursor(new TCursorPg(*this, nombre));
  cursor->FDeclarado = true;
  ++FAbiertos;
  cursor->FPrecision = int(FMotor.Db().driver()->numericalPrecisionPolicy());
  cursor->Traer(cantidad < 0 || cantidad >= std::numeric_limits<int>::max() - 1 ? -1 : cantidad + 1);
  // The columns, from the first fetch (an empty one describes them too).
  if (!cursor->FResultado || !OidsLegibles(cursor->FResultado, PQnfields(cursor->FResultado), cursor->FOids))
    throw EDatabaseError(QStringLiteral("La base de datos no describió las columnas de la consulta"));
  for (int i = 0; i < PQnfields(cursor->FResultado); ++i)
    cursor->FRegistro.append(QSqlField(QString::fromUtf8(PQfname(cursor->FResultado, i)), TipoRegistro(cursor->FOids[i])));
  return cursor;
}
