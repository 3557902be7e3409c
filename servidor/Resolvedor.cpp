#include "Resolvedor.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QLocale>
#include <QSqlRecord>
#include <cmath>
#include <map>
#include <memory>

#include "Excepciones.h"
#include "PoliticaEscritura.h"

const char* const KMensajeConflicto =
    "El registro fue modificado o eliminado por otro usuario después de leerlo. Refresque los datos e intente de nuevo.";

namespace {

struct TColumnaDelta {
  int Campo;             // index in the delta's fields and rows
  const TColumna* Col;   // the table's column
  int Banderas;
};

QVariant Valor(const QVariantList& l, int i) { return i < l.size() ? l[i] : QVariant(); }
bool Nulo(const QVariant& v) { return !v.isValid() || v.isNull(); }

// The statement of a row whatever its values: rows of one shape (kind, columns written and
// compared, which compared values are null) share it.
struct TForma {
  QString Sql;    // empty: nothing to write, or Error
  QString Error;  // why a row of this shape cannot be written
  struct TParametro {
    int Campo;
    bool Nuevo;  // the new value, else the old one
    const TColumna* Col;
  };
  std::vector<TParametro> Parametros;
};

class TResolvedor {
 public:
  TResolvedor(TMotor& m, const TDialecto& d, const TTabla& t, const TDelta& delta) : M(m), D(d), T(t), Delta(delta) {
    for (int i = 0; i < delta.Fields.size(); ++i) {
      const TPacketField& f = delta.Fields[i];
      if (const TColumna* c = t.Columna(f.Name)) {
        int banderas = f.ProviderFlags;
        // The server stamped the row's audit columns when it was written, so the client's copy of
        // them is not the stored one: they never tell whether someone else changed the row.
        if (t.EsLlave(c->Nombre)) banderas |= pfInKey | pfInWhere;
        else if (ColumnaSellada(t, c->Nombre)) banderas &= ~pfInWhere;
        Columnas.push_back({i, c, banderas});
      }
    }
  }

  TTipoMotor Motor() const { return M.Tipo(); }

  // The shape of a row's statement, made once per shape.
  const TForma& Forma(const TDeltaRow& fila) {
    QByteArray clave(qsizetype(Columnas.size()) + 1, '0');
    clave[0] = char('0' + int(fila.Kind));
    for (int j = 0; j < int(Columnas.size()); ++j) {
      const TColumnaDelta& c = Columnas[j];
      int k = 0;
      if (fila.Kind == TUpdateKind::ukInsert) {
        k = Nulo(Valor(fila.NewValues, c.Campo)) ? 0 : 1;
      } else {
        if (fila.Kind == TUpdateKind::ukModify && EnSet(c, fila)) k |= 1;
        if (EnDonde(c, fila)) k |= Nulo(Valor(fila.OldValues, c.Campo)) ? 4 : 2;
      }
      clave[j + 1] = char('0' + k);
    }
    auto it = Formas.find(clave);
    if (it == Formas.end()) it = Formas.emplace(clave, Construir(fila)).first;
    return it->second;
  }

  // The values of a row's parameters, as they are bound.
  QVariantList Valores(const TForma& f, const TDeltaRow& fila) const {
    QVariantList r;
    r.reserve(qsizetype(f.Parametros.size()));
    for (const TForma::TParametro& p : f.Parametros) r << ValorEscritura(Valor(p.Nuevo ? fila.NewValues : fila.OldValues, p.Campo), *p.Col);
    return r;
  }

  // Runs a row's statement on its own through the driver. Returns the number of rows it touched.
  int Aplicar(const TDeltaRow& fila) {
    const TForma& f = Forma(fila);
    if (!f.Error.isEmpty()) throw EAppServerError(f.Error);
    if (f.Sql.isEmpty()) return 1;  // nothing changed: nothing to write
    return Ejecutar(f.Sql, Valores(f, fila));
  }

  // The row as the server holds it now, found by the key's old values.
  bool Actual(const TDeltaRow& fila, QVariantList& valores) {
    QStringList cond;
    QVariantList args;
    bool hayLlave = false;
    for (const TColumnaDelta& c : Columnas) {
      if (!(c.Banderas & pfInKey)) continue;
      hayLlave = true;
      const QVariant v = Valor(fila.OldValues, c.Campo);
      if (!v.isValid()) {
        cond << c.Col->Nombre + QStringLiteral(" IS NULL");
      } else {
        cond << c.Col->Nombre + QStringLiteral(" = ?");
        args << ValorEscritura(v, *c.Col);
      }
    }
    if (!hayLlave) return false;
    QStringList cols;
    for (const TColumnaDelta& c : Columnas) cols << c.Col->Nombre;
    QSqlQuery q = M.Ejecutar(QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(cols.join(QLatin1Char(',')), T.Nombre, cond.join(QStringLiteral(" AND "))), args);
    if (!q.next()) return false;
    valores = QVariantList(Delta.Fields.size());
    for (int i = 0; i < int(Columnas.size()); ++i) valores[Columnas[i].Campo] = M.ValorDesdeMotor(q.value(i), Columnas[i].Col->Tipo);
    return true;
  }

 private:
  bool EnSet(const TColumnaDelta& c, const TDeltaRow& fila) const {
    return (c.Banderas & pfInUpdate) && c.Campo < fila.Changed.size() && fila.Changed[c.Campo];
  }

  bool EnDonde(const TColumnaDelta& c, const TDeltaRow& fila) const {
    const bool cambiada = c.Campo < fila.Changed.size() && fila.Changed[c.Campo];
    bool usar = false;
    switch (Delta.UpdateMode) {
      case TUpdateMode::upWhereAll: usar = c.Banderas & (pfInWhere | pfInKey); break;
      case TUpdateMode::upWhereChanged: usar = (c.Banderas & pfInKey) || ((c.Banderas & pfInWhere) && cambiada); break;
      case TUpdateMode::upWhereKeyOnly: usar = c.Banderas & pfInKey; break;
    }
    // Memo and blob columns are written back without the in-where flag: compared all the same,
    // so another user's change to them is a conflict and not overwritten silently.
    if ((c.Col->Tipo == TFieldType::ftMemo || c.Col->Tipo == TFieldType::ftBlob) && (c.Banderas & pfInUpdate))
      usar = (c.Banderas & pfInKey) || Delta.UpdateMode == TUpdateMode::upWhereAll ||
             (Delta.UpdateMode == TUpdateMode::upWhereChanged && cambiada);
    return usar;
  }

  // A value as bound for its column. Dates go to PostgreSQL as the local time's text, as they are
  // read back, whatever the server's time zone.
  QVariant ValorEscritura(const QVariant& v, const TColumna& c) const {
    QVariant r = D.ValorParametro(v, c.Tipo);
    if (M.Tipo() != TTipoMotor::PostgreSQL || !IsDateType(c.Tipo)) return r;
    QDateTime fecha;
    switch (r.typeId()) {
      case QMetaType::QDateTime: fecha = r.toDateTime().toLocalTime(); break;
      case QMetaType::QDate: fecha = r.toDate().startOfDay(); break;
      case QMetaType::QTime: fecha = QDateTime(QDate(1899, 12, 30), r.toTime()); break;
      default: return r;
    }
    if (!fecha.isValid()) return QVariant();
    switch (c.Tipo) {
      case TFieldType::ftDate: return fecha.date().toString(Qt::ISODate);
      case TFieldType::ftTime: return fecha.time().toString(QStringLiteral("HH:mm:ss.zzz"));
      default: return fecha.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    }
  }

  void Donde(const TDeltaRow& fila, QStringList& cond, TForma& f) const {
    for (const TColumnaDelta& c : Columnas) {
      if (!EnDonde(c, fila)) continue;
      if (Nulo(Valor(fila.OldValues, c.Campo))) {
        cond << c.Col->Nombre + QStringLiteral(" IS NULL");
      } else {
        cond << c.Col->Nombre + QStringLiteral(" = ?");
        f.Parametros.push_back({c.Campo, false, c.Col});
      }
    }
  }

  // The table written. On SQLite the main one itself: a server session's unqualified name is its
  // view of the user's companies, which the engine does not write.
  QString Destino() const { return M.Tipo() == TTipoMotor::SQLite ? QStringLiteral("main.") + T.Nombre : T.Nombre; }

  TForma Construir(const TDeltaRow& fila) const {
    TForma f;
    QStringList cond;
    switch (fila.Kind) {
      case TUpdateKind::ukInsert: {
        QStringList cols, marcas;
        for (const TColumnaDelta& c : Columnas) {
          if (Nulo(Valor(fila.NewValues, c.Campo))) continue;  // unset columns stay NULL
          cols << c.Col->Nombre;
          marcas << QStringLiteral("?");
          f.Parametros.push_back({c.Campo, true, c.Col});
        }
        if (cols.isEmpty())
          f.Error = QStringLiteral("El registro nuevo de %1 no tiene valores").arg(T.Nombre);
        else
          f.Sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(Destino(), cols.join(QLatin1Char(',')), marcas.join(QLatin1Char(',')));
        return f;
      }
      case TUpdateKind::ukModify: {
        QStringList sets;
        for (const TColumnaDelta& c : Columnas) {
          if (!EnSet(c, fila)) continue;
          sets << c.Col->Nombre + QStringLiteral(" = ?");
          f.Parametros.push_back({c.Campo, true, c.Col});
        }
        if (sets.isEmpty()) return {};
        Donde(fila, cond, f);
        if (!cond.isEmpty())
          f.Sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(Destino(), sets.join(QStringLiteral(", ")), cond.join(QStringLiteral(" AND ")));
        break;
      }
      case TUpdateKind::ukDelete:
        Donde(fila, cond, f);
        if (!cond.isEmpty()) f.Sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(Destino(), cond.join(QStringLiteral(" AND ")));
        break;
    }
    if (cond.isEmpty()) {
      f.Parametros.clear();
      f.Error = QStringLiteral("No hay columnas para identificar el registro en %1").arg(T.Nombre);
    }
    return f;
  }

  // Each distinct statement is prepared once.
  int Ejecutar(const QString& sql, const QVariantList& args) {
    auto it = Preparadas.find(sql);
    if (it == Preparadas.end()) it = Preparadas.emplace(sql, M.Preparar(sql)).first;
    QSqlQuery& q = it->second;
    for (int i = 0; i < args.size(); ++i) q.bindValue(i, args[i]);
    M.Exec(q);
    const int n = q.numRowsAffected();
    q.finish();
    return n;
  }

  TMotor& M;
  std::map<QString, QSqlQuery> Preparadas;
  std::map<QByteArray, TForma> Formas;
  const TDialecto& D;
  const TTabla& T;
  const TDelta& Delta;
  std::vector<TColumnaDelta> Columnas;
};

// A null as the driver binds it: no value, or a null string, byte array or date.
bool NuloAlLigar(const QVariant& v) {
  if (v.isNull()) return true;
  switch (v.typeId()) {
    case QMetaType::QString: return static_cast<const QString*>(v.constData())->isNull();
    case QMetaType::QByteArray: return static_cast<const QByteArray*>(v.constData())->isNull();
    case QMetaType::QDateTime: return static_cast<const QDateTime*>(v.constData())->isNull();
    case QMetaType::QDate: return static_cast<const QDate*>(v.constData())->isNull();
    case QMetaType::QTime: return static_cast<const QTime*>(v.constData())->isNull();
    default: return false;
  }
}

// Rows of a delta run in batches on the engine's own library, each batch under a savepoint. A
// batch in which any row fails, or touches other than one row, is undone and its rows run again
// one by one the driver's way, which reports each row as always.
class TLoteEscritura {
 public:
  virtual ~TLoteEscritura() = default;
  // Runs rows [desde, hasta); true when every one touched exactly one row.
  virtual bool Ejecutar(const QList<TDeltaRow>& filas, int desde, int hasta) = 0;
  // Undoes the last batch; false when the engine ended the transaction itself.
  virtual bool Deshacer() = 0;
  // What the engine said of the failed row of the last batch, for when the transaction is gone.
  int FilaFallida = -1;
  int Codigo = 2;
  QString Motivo;
};

class TLoteSQLite final : public TLoteEscritura {
 public:
  TLoteSQLite(TMotor& m, sqlite3* db, TResolvedor& r) : M(m), Db(db), R(r) {}
  ~TLoteSQLite() override {
    for (auto& [forma, st] : Sentencias) sqlite3_finalize(st);
  }

  bool Ejecutar(const QList<TDeltaRow>& filas, int desde, int hasta) override {
    FilaFallida = -1;
    Guardado = false;
    if (!Exec("SAVEPOINT QVX_LOTE")) return false;
    Guardado = true;
    for (int i = desde; i < hasta; ++i) {
      const TDeltaRow& fila = filas[i];
      const TForma& f = R.Forma(fila);
      if (!f.Error.isEmpty()) return Fallar(i);
      if (f.Sql.isEmpty()) continue;
      sqlite3_stmt* st = Sentencia(f);
      if (!st) return Fallar(i);
      const QVariantList valores = R.Valores(f, fila);  // bound without copies: alive until the step is done
      if (!Ligar(st, valores)) {
        sqlite3_reset(st);
        return Fallar(i);
      }
      const int rc = sqlite3_step(st);
      const int n = sqlite3_changes(Db);
      if (rc != SQLITE_DONE) Fallar(i);
      sqlite3_reset(st);
      if (rc != SQLITE_DONE || n != 1) return Fallar(i);
    }
    return Exec("RELEASE SAVEPOINT QVX_LOTE");
  }

  bool Deshacer() override {
    if (!Guardado) return true;
    Guardado = false;
    if (!M.EnTransaccionMotor()) return false;
    M.Exec(QStringLiteral("ROLLBACK TO SAVEPOINT QVX_LOTE"));
    M.Exec(QStringLiteral("RELEASE SAVEPOINT QVX_LOTE"));
    return true;
  }

 private:
  bool Fallar(int fila) {
    if (FilaFallida < 0) {
      FilaFallida = fila;
      // As the driver's way reports it: the authorizer's or the time limit's reason, else the engine's.
      Codigo = M.MotivoNegado().isEmpty() ? 2 : 3;
      Motivo = M.MotivoNegado().isEmpty() ? QString::fromUtf8(sqlite3_errmsg(Db)) : M.MotivoNegado();
    }
    return false;
  }

  bool Exec(const char* sql) { return sqlite3_exec(Db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

  sqlite3_stmt* Sentencia(const TForma& f) {
    auto it = Sentencias.find(&f);
    if (it != Sentencias.end()) return it->second;
    const QByteArray sql = f.Sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    // The authorizer checks the statement here, as for any client statement.
    if (sqlite3_prepare_v2(Db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
      sqlite3_finalize(st);
      return nullptr;
    }
    Sentencias.emplace(&f, st);
    return st;
  }

  // Binds as the driver does; false for a value only the driver's way takes.
  static bool Ligar(sqlite3_stmt* st, const QVariantList& valores) {
    for (int i = 0; i < valores.size(); ++i) {
      const QVariant& v = valores[i];
      const int k = i + 1;
      int rc = SQLITE_OK;
      if (NuloAlLigar(v)) {
        rc = sqlite3_bind_null(st, k);
      } else {
        switch (v.typeId()) {
          case QMetaType::QByteArray: {
            const auto* b = static_cast<const QByteArray*>(v.constData());
            rc = sqlite3_bind_blob(st, k, b->constData(), int(b->size()), SQLITE_STATIC);
            break;
          }
          case QMetaType::Int:
          case QMetaType::Bool: rc = sqlite3_bind_int(st, k, v.toInt()); break;
          case QMetaType::UInt:
          case QMetaType::LongLong: rc = sqlite3_bind_int64(st, k, v.toLongLong()); break;
          case QMetaType::Double: rc = sqlite3_bind_double(st, k, v.toDouble()); break;
          case QMetaType::QString: {
            const auto* s = static_cast<const QString*>(v.constData());
            rc = sqlite3_bind_text16(st, k, s->utf16(), int(s->size() * sizeof(QChar)), SQLITE_STATIC);
            break;
          }
          default: return false;
        }
      }
      if (rc != SQLITE_OK) return false;
    }
    return true;
  }

  TMotor& M;
  sqlite3* Db;
  TResolvedor& R;
  std::map<const TForma*, sqlite3_stmt*> Sentencias;
  bool Guardado = false;
};

// What libpq sends for a value, meaning what the driver's literal means: text, or the bytes of a
// blob column. False for a value only the driver's way takes.
bool ParametroPg(const QVariant& v, const TColumna& c, QByteArray& texto, bool& binario) {
  binario = false;
  switch (v.typeId()) {
    case QMetaType::QString: {
      const auto* s = static_cast<const QString*>(v.constData());
      if (s->contains(QChar(0))) return false;  // libpq's text ends at a NUL
      texto = s->toUtf8();
      return true;
    }
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong: texto = QByteArray::number(v.toLongLong()); return true;
    case QMetaType::ULongLong: texto = QByteArray::number(v.toULongLong()); return true;
    case QMetaType::Double: {
      const double d = v.toDouble();
      if (std::isnan(d)) texto = "NaN";
      else if (std::isinf(d)) texto = d > 0 ? "Infinity" : "-Infinity";
      else texto = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
      return true;
    }
    case QMetaType::Bool: texto = v.toBool() ? "true" : "false"; return true;
    case QMetaType::QByteArray:
      if (c.Tipo != TFieldType::ftBlob) return false;
      texto = *static_cast<const QByteArray*>(v.constData());
      binario = true;
      return true;
    default: return false;
  }
}

// '?' placeholders as $1, $2 ... (the resolver's statements hold no other '?').
QByteArray DolaresPg(const QString& sql) {
  const QByteArray u = sql.toUtf8();
  QByteArray r;
  r.reserve(u.size() + 64);
  int n = 0;
  for (char ch : u) {
    if (ch == '?') r += '$' + QByteArray::number(++n);
    else r += ch;
  }
  return r;
}

// PostgreSQL: every statement of a batch goes in one libpq pipeline, after a savepoint, and the
// results are read at its sync point. Statements are prepared once per session and shape.
class TLotePg final : public TLoteEscritura {
 public:
  TLotePg(TMotor& m, PGconn* c, TResolvedor& r) : M(m), C(c), R(r) {}

  bool Ejecutar(const QList<TDeltaRow>& filas, int desde, int hasta) override {
    Guardado = false;
    if (!PQenterPipelineMode(C)) return false;  // the driver has results pending: its own way
    TMotor::TSentenciasPg& cache = M.SentenciasPg();
    std::vector<TComando> comandos;
    bool enviado = true, anomalia = false;
    auto control = [&](const QByteArray& sql, TTipoComando tipo) {
      enviado = enviado && PQsendQueryParams(C, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
      if (enviado) comandos.push_back({tipo, {}, {}});
    };
    if (Abierto) control("RELEASE SAVEPOINT QVX_LOTE", TTipoComando::Liberar);
    control("SAVEPOINT QVX_LOTE", TTipoComando::Guardar);
    // A session keeps a bounded number of them. Dropped after the savepoint: should one fail, the
    // batch runs again the driver's way (and DEALLOCATE is not undone by the rollback).
    if (cache.Nombres.size() >= KMaxSentencias) {
      for (const QByteArray& nombre : std::as_const(cache.Nombres)) control("DEALLOCATE " + nombre, TTipoComando::Otro);
      cache.Nombres.clear();
    }
    QHash<QString, QByteArray> nuevas;
    std::vector<QByteArray> textos;
    std::vector<const char*> punteros;
    std::vector<int> largos, formatos;
    for (int i = desde; enviado && i < hasta; ++i) {
      const TDeltaRow& fila = filas[i];
      const TForma& f = R.Forma(fila);
      if (!f.Error.isEmpty()) {
        anomalia = true;
        break;
      }
      if (f.Sql.isEmpty()) continue;
      const QVariantList valores = R.Valores(f, fila);
      const int n = int(valores.size());
      textos.assign(n, QByteArray());
      punteros.assign(n, nullptr);
      largos.assign(n, 0);
      formatos.assign(n, 0);
      for (int k = 0; k < n && !anomalia; ++k) {
        if (NuloAlLigar(valores[k])) continue;
        bool binario = false;
        if (!ParametroPg(valores[k], *f.Parametros[k].Col, textos[k], binario)) anomalia = true;
        punteros[k] = textos[k].constData();
        largos[k] = int(textos[k].size());
        formatos[k] = binario ? 1 : 0;
      }
      if (anomalia) break;
      QByteArray nombre = cache.Nombres.value(f.Sql);
      if (nombre.isEmpty()) nombre = nuevas.value(f.Sql);
      if (nombre.isEmpty()) {
        nombre = "qvx_escritura_" + QByteArray::number(++cache.Siguiente);
        enviado = PQsendPrepare(C, nombre.constData(), DolaresPg(f.Sql).constData(), n, nullptr);
        if (!enviado) break;
        comandos.push_back({TTipoComando::Preparar, f.Sql, nombre});
        nuevas.insert(f.Sql, nombre);
      }
      enviado = PQsendQueryPrepared(C, nombre.constData(), n, punteros.data(), largos.data(), formatos.data(), 0);
      if (enviado) comandos.push_back({TTipoComando::Fila, {}, {}});
    }
    bool roto = !PQpipelineSync(C);
    QString motivo;
    for (const TComando& c : comandos) {
      if (roto) break;
      PGresult* r = PQgetResult(C);
      if (!r) {
        roto = true;
        break;
      }
      const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
      if (!ok && motivo.isEmpty() && PQresultStatus(r) != PGRES_PIPELINE_ABORTED) motivo = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
      switch (c.Tipo) {
        case TTipoComando::Guardar: Guardado = ok; break;
        case TTipoComando::Liberar: Abierto = Abierto && !ok; break;
        case TTipoComando::Preparar:
          if (ok) cache.Nombres.insert(c.Sql, c.Nombre);
          break;
        case TTipoComando::Fila:
          if (!ok || qstrcmp(PQcmdTuples(r), "1") != 0) anomalia = true;
          break;
        case TTipoComando::Otro: anomalia = anomalia || !ok; break;
      }
      PQclear(r);
      // Each command's results end with a null.
      while (PGresult* resto = PQgetResult(C)) PQclear(resto);
    }
    if (!roto) {
      PGresult* s = PQgetResult(C);
      roto = PQresultStatus(s) != PGRES_PIPELINE_SYNC;
      PQclear(s);
    }
    if (!roto) roto = !PQexitPipelineMode(C);
    if (roto || !enviado || PQstatus(C) != CONNECTION_OK)
      throw EDatabaseError(QStringLiteral("Se perdió la conexión con la base de datos: %1").arg(QString::fromUtf8(PQerrorMessage(C)).trimmed()));
    if (!Guardado)
      throw EDatabaseError(QStringLiteral("La base de datos no abrió el punto de guardado de los cambios: %1").arg(motivo));
    Abierto = true;
    return !anomalia;
  }

  bool Deshacer() override {
    if (!Guardado) return true;
    Guardado = false;
    Abierto = false;
    M.Exec(QStringLiteral("ROLLBACK TO SAVEPOINT QVX_LOTE"));
    M.Exec(QStringLiteral("RELEASE SAVEPOINT QVX_LOTE"));
    return true;
  }

 private:
  static constexpr int KMaxSentencias = 200;
  enum class TTipoComando { Guardar, Liberar, Preparar, Fila, Otro };
  struct TComando {
    TTipoComando Tipo;
    QString Sql;
    QByteArray Nombre;
  };

  TMotor& M;
  PGconn* C;
  TResolvedor& R;
  bool Guardado = false;  // this batch's savepoint is there
  bool Abierto = false;   // the last batch's savepoint is still open
};

// Ends a client session whose transaction the engine already ended: its ROLLBACK finds none.
void Terminar(TSesionCliente& sesion) {
  try {
    sesion.Deshacer();
  } catch (const Exception&) {
  }
}

std::unique_ptr<TLoteEscritura> CrearLote(TMotor& m, TResolvedor& r) {
  if (sqlite3* db = m.HandleSQLite()) return std::make_unique<TLoteSQLite>(m, db, r);
  if (PGconn* c = m.HandlePg()) return std::make_unique<TLotePg>(m, c, r);
  return nullptr;
}

const char* NombreClase(TUpdateKind k) {
  return k == TUpdateKind::ukInsert ? "alta" : k == TUpdateKind::ukModify ? "modificación" : "baja";
}

// What of a value does not fit its column, or empty.
QString ValorNoCabe(const QVariant& v, const TColumna& c) {
  if (!v.isValid() || v.isNull()) return {};
  if (IsTextType(c.Tipo) && c.Tipo != TFieldType::ftMemo) {
    if (c.Tamano > 0 && v.toString().size() > c.Tamano)
      return QStringLiteral("tiene %1 caracteres y la columna admite %2").arg(v.toString().size()).arg(c.Tamano);
    return {};
  }
  if (c.Tipo == TFieldType::ftMemo || c.Tipo == TFieldType::ftBlob) return {};
  if (CoerceToFieldType(v, c.Tipo).isNull()) return QStringLiteral("no es un valor de tipo %1").arg(FieldTypeName(c.Tipo));
  return {};
}

// A delta is taken whole or not at all: every row must carry the arrays its kind needs, one value
// per field; a change must name a column the table has and a value that fits it.
void ValidarDelta(const TEsquema& esquema, const TTabla& t, const TDelta& d) {
  const int n = int(d.Fields.size());
  auto fallar = [&](int fila, const QString& que) {
    throw EAppServerError(QStringLiteral("Cambios rechazados para %1, fila %2: %3; nada se aplicó.").arg(t.Nombre).arg(fila + 1).arg(que));
  };
  for (int i = 0; i < n; ++i) {
    const TPacketField& f = d.Fields[i];
    if (t.Columna(f.Name)) continue;
    // A column of another table of the statement (a joined name) is not written; anything else
    // that would be is unknown.
    const QString origen = f.Origin.section(QLatin1Char('.'), 0, 0);
    const TTabla* otra = origen.isEmpty() ? nullptr : esquema.Tabla(origen);
    if (otra && otra != &t && otra->Columna(f.Origin.section(QLatin1Char('.'), 1))) continue;
    for (int r = 0; r < d.Rows.size(); ++r) {
      const TDeltaRow& fila = d.Rows[r];
      const bool escribe = fila.Kind == TUpdateKind::ukModify ? fila.Changed.value(i)
                           : fila.Kind == TUpdateKind::ukInsert ? !fila.NewValues.value(i).isNull() && fila.NewValues.value(i).isValid()
                                                                : false;
      if (escribe) fallar(r, QStringLiteral("la tabla no tiene la columna %1").arg(f.Name));
    }
  }
  std::vector<const TColumna*> columnas(n);
  for (int i = 0; i < n; ++i) columnas[i] = t.Columna(d.Fields[i].Name);
  for (int r = 0; r < d.Rows.size(); ++r) {
    const TDeltaRow& fila = d.Rows[r];
    auto exigir = [&](const QList<QVariant>& valores, const char* nombre) {
      if (valores.size() != n)
        fallar(r, QStringLiteral("la %1 trae %2 valores «%3» para %4 campos")
                      .arg(QString::fromUtf8(NombreClase(fila.Kind)))
                      .arg(valores.size())
                      .arg(QLatin1String(nombre))
                      .arg(n));
    };
    if (fila.Kind != TUpdateKind::ukInsert) exigir(fila.OldValues, "old");
    if (fila.Kind != TUpdateKind::ukDelete) exigir(fila.NewValues, "new");
    if (fila.Kind == TUpdateKind::ukModify || !fila.Changed.isEmpty()) {
      if (fila.Changed.size() != n && fila.Kind != TUpdateKind::ukDelete)
        fallar(r, QStringLiteral("la %1 trae %2 marcas «changed» para %3 campos")
                      .arg(QString::fromUtf8(NombreClase(fila.Kind)))
                      .arg(fila.Changed.size())
                      .arg(n));
    }
    for (int i = 0; i < n; ++i) {
      const TColumna* c = columnas[i];
      if (!c) continue;
      const bool nuevo = fila.Kind == TUpdateKind::ukInsert || (fila.Kind == TUpdateKind::ukModify && fila.Changed.value(i));
      if (nuevo) {
        if (const QString m = ValorNoCabe(fila.NewValues.value(i), *c); !m.isEmpty())
          fallar(r, QStringLiteral("el valor nuevo de %1 %2").arg(c->Nombre, m));
      }
      if (fila.Kind != TUpdateKind::ukInsert) {
        if (const QString m = ValorNoCabe(fila.OldValues.value(i), *c); !m.isEmpty() && CoerceToFieldType(fila.OldValues.value(i), c->Tipo).isNull())
          fallar(r, QStringLiteral("el valor anterior de %1 %2").arg(c->Nombre, m));
      }
    }
  }
}

}  // namespace

TApplyResult AplicarDelta(TMotor& motor, const TDialecto& dialecto, const QString& tabla, const TDelta& delta, int maxErrores,
                          int tiempoMaxMs, int filasPorLote) {
  const TTabla* t = motor.Esquema().Tabla(tabla);
  if (!t) throw EAppServerError(QStringLiteral("La tabla %1 no existe").arg(tabla));
  if (t->Interna) throw EAppServerError(QStringLiteral("La tabla %1 no es accesible desde el cliente").arg(t->Nombre));
  ValidarDelta(motor.Esquema(), *t, delta);
  TResolvedor r(motor, dialecto, *t, delta);
  TApplyResult res;
  if (delta.Rows.isEmpty()) {
    res.Applied = true;
    return res;
  }
  // With no error allowance the first failure undoes everything, so rows need no savepoint.
  const bool porFila = maxErrores != 0;
  // The rows' statements are the server's, but they run as a client's: writing this table only.
  TPermisosCliente permisos;
  permisos.Escritura = {t->Nombre};
  permisos.TiempoMaxMs = tiempoMaxMs;
  permisos.TextoCliente = false;
  TSesionCliente sesion(motor, permisos);
  const std::unique_ptr<TLoteEscritura> lote = filasPorLote > 0 ? CrearLote(motor, r) : nullptr;
  const int total = int(delta.Rows.size());
  int i = 0;
  while (i < total) {
    int fin = total;
    if (lote) {
      fin = std::min(total, i + filasPorLote);
      if (lote->Ejecutar(delta.Rows, i, fin)) {
        i = fin;
        continue;
      }
      if (!lote->Deshacer()) {
        // The engine rolled the transaction back itself (SQLite, on the time limit): nothing was
        // written, and the rows cannot run again outside a transaction.
        const TDeltaRow& fila = delta.Rows[lote->FilaFallida];
        TUpdateError err;
        err.RowIndex = lote->FilaFallida;
        err.RecId = fila.RecId;
        err.Kind = fila.Kind;
        err.ErrorCode = lote->Codigo;
        err.Message = lote->Motivo;
        ++res.ErrorCount;
        Terminar(sesion);
        if (fila.Kind != TUpdateKind::ukInsert) err.HasCurValues = r.Actual(fila, err.CurValues);
        res.Errors << err;
        res.Applied = false;
        return res;
      }
    }
    for (; i < fin; ++i) {
      const TDeltaRow& fila = delta.Rows[i];
      // A savepoint per row lets a failed row be undone alone (PostgreSQL also needs it to go on).
      if (porFila) motor.Exec(QStringLiteral("SAVEPOINT QVX_FILA"));
      TUpdateError err;
      err.RowIndex = i;
      err.RecId = fila.RecId;
      err.Kind = fila.Kind;
      try {
        const int n = r.Aplicar(fila);
        if (n == 1) {
          if (porFila) motor.Exec(QStringLiteral("RELEASE SAVEPOINT QVX_FILA"));
          continue;
        }
        err.ErrorCode = n == 0 ? 1 : 3;
        err.Message = n == 0 ? QString::fromUtf8(KMensajeConflicto)
                             : QStringLiteral("La operación afectaría %1 registros de %2 en lugar de uno; no se aplicó.").arg(n).arg(t->Nombre);
      } catch (const EAppServerError& e) {
        err.ErrorCode = 3;
        err.Message = e.Message();
      } catch (const Exception& e) {
        err.ErrorCode = 2;
        err.Message = e.Message();
      }
      ++res.ErrorCount;
      // SQLite ends the whole transaction itself when the time limit stops a write.
      const bool perdida = !motor.EnTransaccionMotor();
      const bool abortar = perdida || maxErrores == 0 || (maxErrores > 0 && res.ErrorCount > maxErrores);
      if (perdida) {
        Terminar(sesion);
      } else if (abortar) {
        sesion.Deshacer();
      } else {
        motor.Exec(QStringLiteral("ROLLBACK TO SAVEPOINT QVX_FILA"));
        motor.Exec(QStringLiteral("RELEASE SAVEPOINT QVX_FILA"));
      }
      if (fila.Kind != TUpdateKind::ukInsert) err.HasCurValues = r.Actual(fila, err.CurValues);
      res.Errors << err;
      if (abortar) {
        res.Applied = false;
        return res;
      }
    }
  }
  sesion.Confirmar();
  res.Applied = true;
  return res;
}
