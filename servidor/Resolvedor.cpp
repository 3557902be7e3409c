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
      // Memo and blob columns are written back without the in-where flag: compared all the same,
      // so another user's change to them is a conflict and not overwritten silently.
      if ((c.Col->Tipo == TFieldType::ftMemo || c.Col->Tipo == TFieldType::ftBlob) && (c.Banderas & pfInUpdate))
        usar = (c.Banderas & pfInKey) || Delta.UpdateMode == TUpdateMode::upWhereAll ||
               (Delta.UpdateMode == TUpdateMode::upWhereChanged && c.Campo < fila.Changed.size() && fila.Changed[c.Campo]);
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
  for (int r = 0; r < d.Rows.size(); ++r) {
    const TDeltaRow& fila = d.Rows[r];
    const QString clase = QString::fromUtf8(NombreClase(fila.Kind));
    auto exigir = [&](const QList<QVariant>& valores, const char* nombre) {
      if (valores.size() != n)
        fallar(r, QStringLiteral("la %1 trae %2 valores «%3» para %4 campos").arg(clase).arg(valores.size()).arg(QLatin1String(nombre)).arg(n));
    };
    if (fila.Kind != TUpdateKind::ukInsert) exigir(fila.OldValues, "old");
    if (fila.Kind != TUpdateKind::ukDelete) exigir(fila.NewValues, "new");
    if (fila.Kind == TUpdateKind::ukModify || !fila.Changed.isEmpty()) {
      if (fila.Changed.size() != n && fila.Kind != TUpdateKind::ukDelete)
        fallar(r, QStringLiteral("la %1 trae %2 marcas «changed» para %3 campos").arg(clase).arg(fila.Changed.size()).arg(n));
    }
    for (int i = 0; i < n; ++i) {
      const TColumna* c = t.Columna(d.Fields[i].Name);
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
                          int tiempoMaxMs) {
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
