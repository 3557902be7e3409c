#pragma once
// The one schema definition that both engines build: tables, typed columns, keys and indexes.
#include <QList>
#include <QString>
#include <QStringList>

#include "TiposCampo.h"

struct TColumna {
  QString Nombre;  // upper case
  TFieldType Tipo = TFieldType::ftString;
  int Tamano = 0;  // text length, or digits for ftBCD
  int Escala = 0;  // decimals for ftBCD
  bool Requerido = false;
};

struct TTabla {
  QString Nombre;  // upper case, e.g. "PZ_ORBEL"
  QList<TColumna> Columnas;
  QStringList Llave;            // primary key columns, in order (may be empty)
  QList<QStringList> Indices;   // further (non-unique) indexes
  bool Interna = false;         // server-only: refused in client statements and deltas

  const TColumna* Columna(const QString& nombre) const;  // case-insensitive
  int IndiceColumna(const QString& nombre) const;
  bool EsLlave(const QString& columna) const;
};

class TEsquema {
 public:
  explicit TEsquema(QList<TTabla> tablas);
  // The schema of the suite's tables used by the module (EsquemaTablas.cpp).
  static const TEsquema& Quorvex();

  const QList<TTabla>& Tablas() const { return FTablas; }
  const TTabla* Tabla(const QString& nombre) const;  // case-insensitive
  // Type of a column name in the first of `tablas` that has it, else in any table.
  const TColumna* BuscarColumna(const QString& columna, const QStringList& tablas) const;

 private:
  QList<TTabla> FTablas;
};

// Defined in EsquemaTablas.cpp: every table of the schema.
QList<TTabla> TablasQuorvex();
