#include "Resolvedor.h"

#include <QSqlRecord>

#include "Excepciones.h"

const char* const KMensajeConflicto =
    "El registro fue modificado o eliminado por otro usuario después de leerlo. Refresque los datos e intente de nuevo.";

namespace {

struct TColumnaDelta {
  int Campo;             // index in the delta's fields and rows
  const TColumna* Col;   // the table's column
  int Banderas;
};

class TResolvedor {
 public:
  TResolvedor(TMotor& m, const TDialecto& d, const TTabla& t, const TDelta& delta) : M(m), D(d), T(t), Delta(delta) {
    for (int i = 0; i < delta.Fields.size(); ++i) {
      const TPacketField& f = delta.Fields[i];
      if (const TColumna* c = t.Columna(f.Name)) {
        int banderas = f.ProviderFlags;
        if (t.EsLlave(c->Nombre)) banderas |= pfInKey | pfInWhere;
        Columnas.push_back({i, c, banderas});
      }
    }
  }

  // Returns the number of rows the statement touched.
  int Aplicar(const TDeltaRow& fila) {
    switch (fila.Kind) {
      case TUpdateKind::ukInsert: return Insertar(fila);
      case TUpdateKind::ukModify: return Modificar(fila);
      case TUpdateKind::ukDelete: return Borrar(fila);
    }
    return 0;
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
        args << D.ValorParametro(v, c.Col->Tipo);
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
  static QVariant Valor(const QVariantList& l, int i) { return i < l.size() ? l[i] : QVariant(); }

  void Donde(const TDeltaRow& fila, QStringList& cond, QVariantList& args) {
    for (const TColumnaDelta& c : Columnas) {
      bool usar = false;
      switch (Delta.UpdateMode) {
        case TUpdateMode::upWhereAll: usar = c.Banderas & (pfInWhere | pfInKey); break;
        case TUpdateMode::upWhereChanged:
          usar = (c.Banderas & pfInKey) || ((c.Banderas & pfInWhere) && c.Campo < fila.Changed.size() && fila.Changed[c.Campo]);
          break;
        case TUpdateMode::upWhereKeyOnly: usar = c.Banderas & pfInKey; break;
      }
      // Large values are not compared: engines cannot (or should not) compare them.
      if (c.Col->Tipo == TFieldType::ftMemo || c.Col->Tipo == TFieldType::ftBlob) usar = usar && (c.Banderas & pfInKey);
      if (!usar) continue;
      const QVariant v = Valor(fila.OldValues, c.Campo);
      if (!v.isValid() || v.isNull()) {
        cond << c.Col->Nombre + QStringLiteral(" IS NULL");
      } else {
        cond << c.Col->Nombre + QStringLiteral(" = ?");
        args << D.ValorParametro(v, c.Col->Tipo);
      }
    }
    if (cond.isEmpty()) throw EAppServerError(QStringLiteral("No hay columnas para identificar el registro en %1").arg(T.Nombre));
  }

  int Insertar(const TDeltaRow& fila) {
    QStringList cols, marcas;
    QVariantList args;
    for (const TColumnaDelta& c : Columnas) {
      const QVariant v = Valor(fila.NewValues, c.Campo);
      if (!v.isValid() || v.isNull()) continue;  // unset columns stay NULL
      cols << c.Col->Nombre;
      marcas << QStringLiteral("?");
      args << D.ValorParametro(v, c.Col->Tipo);
    }
    if (cols.isEmpty()) throw EAppServerError(QStringLiteral("El registro nuevo de %1 no tiene valores").arg(T.Nombre));
    return Ejecutar(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(T.Nombre, cols.join(QLatin1Char(',')), marcas.join(QLatin1Char(','))), args);
  }

  int Modificar(const TDeltaRow& fila) {
    QStringList sets;
    QVariantList args;
    for (const TColumnaDelta& c : Columnas) {
      if (!(c.Banderas & pfInUpdate) || c.Campo >= fila.Changed.size() || !fila.Changed[c.Campo]) continue;
      const QVariant v = Valor(fila.NewValues, c.Campo);
      sets << c.Col->Nombre + QStringLiteral(" = ?");
      args << D.ValorParametro(v, c.Col->Tipo);
    }
    if (sets.isEmpty()) return 1;  // nothing changed: nothing to write
    QStringList cond;
    Donde(fila, cond, args);
    return Ejecutar(
        QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(T.Nombre, sets.join(QStringLiteral(", ")), cond.join(QStringLiteral(" AND "))), args);
  }

  int Borrar(const TDeltaRow& fila) {
    QStringList cond;
    QVariantList args;
    Donde(fila, cond, args);
    return Ejecutar(QStringLiteral("DELETE FROM %1 WHERE %2").arg(T.Nombre, cond.join(QStringLiteral(" AND "))), args);
  }

  // Rows of a delta mostly change the same columns: each distinct statement is prepared once.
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
  const TDialecto& D;
  const TTabla& T;
  const TDelta& Delta;
  std::vector<TColumnaDelta> Columnas;
};

}  // namespace

TApplyResult AplicarDelta(TMotor& motor, const TDialecto& dialecto, const QString& tabla, const TDelta& delta, int maxErrores,
                          int tiempoMaxMs) {
  const TTabla* t = motor.Esquema().Tabla(tabla);
  if (!t) throw EAppServerError(QStringLiteral("La tabla %1 no existe").arg(tabla));
  if (t->Interna) throw EAppServerError(QStringLiteral("La tabla %1 no es accesible desde el cliente").arg(t->Nombre));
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
  TSesionCliente sesion(motor, permisos);
  for (int i = 0; i < delta.Rows.size(); ++i) {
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
    const bool abortar = maxErrores == 0 || (maxErrores > 0 && res.ErrorCount > maxErrores);
    if (abortar) {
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
  sesion.Confirmar();
  res.Applied = true;
  return res;
}
