#include "LectorFilas.h"

#include <QDateTime>
#include <QSqlResult>
#include <cmath>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <limits>

#include "Excepciones.h"
#include "Motor.h"

namespace {

// The type OIDs of PostgreSQL's catalogue that Qt's driver maps to a type of its own.
// The type OIDs of PostgreSQL's catalogue this reads; other types are left to the driver.
enum : Oid {
  KBool = 16, KBytea = 17, KInt8 = 20, KInt2 = 21, KInt4 = 23, KText = 25, KFloat4 = 700, KFloat8 = 701, KBpchar = 1042,
  KVarchar = 1043, KDate = 1082, KTime = 1083, KTimestamp = 1114, KNumeric = 1700,
};

bool Conocido(Oid t) {
  switch (t) {
    case KBool: case KBytea: case KInt8: case KInt2: case KInt4: case KText: case KFloat4: case KFloat8: case KBpchar:
    case KVarchar: case KDate: case KTime: case KTimestamp: case KNumeric:
      return true;
    default:
      return false;
  }
}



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

}  // namespace

bool LeerFilasPg(const QSqlQuery& q, const TMotor& m, const QList<TFieldType>& tipos, int cantidad, int& siguiente,
                 QList<QVariantList>& filas, bool& quedan) {
  if (q.isForwardOnly() || !q.result()) return false;
  const QVariant h = q.result()->handle();
  // Qt registers the handle under the struct's own name (as it does pg_conn* for the connection).
  if (!h.isValid() || (qstrcmp(h.typeName(), "pg_result*") != 0 && qstrcmp(h.typeName(), "PGresult*") != 0)) return false;
  const PGresult* r = *static_cast<PGresult* const*>(h.data());
  if (!r || PQresultStatus(r) != PGRES_TUPLES_OK || PQnfields(r) != tipos.size()) return false;
  const int n = int(tipos.size());
  QList<Oid> oids(n);
  for (int i = 0; i < n; ++i) {
    oids[i] = PQftype(r, i);
    // Text values only (a binary result is never asked for), of the types whose driver value this
    // builds; a result with any other goes the driver's way whole.
    if (PQfformat(r, i) != 0 || !Conocido(oids[i])) return false;
  }
  // Text columns that Qt's driver reads as QString (its default case).
  QList<bool> directoTexto(n, false);
  for (int i = 0; i < n; ++i)
    switch (oids[i]) {
      case KText: case KVarchar: case KBpchar: directoTexto[i] = IsTextType(tipos[i]); break;
      default: break;
    }
  const QSql::NumericalPrecisionPolicy precision = q.numericalPrecisionPolicy();
  const int total = PQntuples(r);
  const int hasta = cantidad < 0 ? total : std::min(total, siguiente + cantidad);
  filas.reserve(filas.size() + std::max(0, hasta - siguiente));
  for (; siguiente < hasta; ++siguiente) {
    QVariantList fila;
    fila.reserve(n);
    for (int i = 0; i < n; ++i) {
      if (PQgetisnull(r, siguiente, i)) {
        fila << QVariant();
        continue;
      }
      const char* v = PQgetvalue(r, siguiente, i);
      const int largo = PQgetlength(r, siguiente, i);
      // Where the driver's value already has the field's type, ValorDesdeMotor would hand it back
      // unchanged: built once, in place.
      if (oids[i] == KInt4 && (tipos[i] == TFieldType::ftInteger || tipos[i] == TFieldType::ftSmallint))
        fila << QVariant(std::atoi(v));
      else if (directoTexto[i])
        fila << QVariant(QString::fromUtf8(v, largo));
      else
        fila << m.ValorDesdeMotor(ValorDriver(v, largo, oids[i], precision), tipos[i]);
    }
    filas << std::move(fila);
  }
  quedan = siguiente < total;
  return true;
}

bool LeerFilasSQLite(QSqlQuery& q, const TMotor& m, const QList<TFieldType>& tipos, int cantidad, int& leidas,
                     QList<QVariantList>& filas, bool& quedan) {
  if (!q.isForwardOnly() || !q.result() || q.numericalPrecisionPolicy() != QSql::LowPrecisionDouble) return false;
  const QVariant h = q.result()->handle();
  if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3_stmt*") != 0) return false;
  sqlite3_stmt* st = *static_cast<sqlite3_stmt* const*>(h.data());
  if (!st || sqlite3_column_count(st) != tipos.size()) return false;
  const int n = int(tipos.size());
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
    QVariantList fila;
    fila.reserve(n);
    for (int i = 0; i < n; ++i) {
      // The value the driver builds for the column's storage class, then the same coercion.
      QVariant v;
      switch (sqlite3_column_type(st, i)) {
        case SQLITE_INTEGER: v = QVariant(qlonglong(sqlite3_column_int64(st, i))); break;
        case SQLITE_FLOAT: v = QVariant(sqlite3_column_double(st, i)); break;
        case SQLITE_NULL: fila << QVariant(); continue;
        case SQLITE_BLOB:
          v = QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i)));
          break;
        default: {
          const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
          const QString texto = QString::fromUtf8(t, sqlite3_column_bytes(st, i));
          if (IsTextType(tipos[i])) {
            fila << QVariant(texto);  // ValorDesdeMotor hands a string to a text field unchanged
            continue;
          }
          v = QVariant(texto);
        }
      }
      fila << m.ValorDesdeMotor(v, tipos[i]);
    }
    filas << std::move(fila);
    ++leidas;
    ++hechas;
  }
  return true;
}
