#pragma once
// What makes the suite's statements give the same answers on both engines: date criteria typed in
// the session's date format are rewritten to the engine's form, and bound values take the stored
// representation (SQLite keeps date-times as canonical text).
#include <QString>
#include <QVariant>

#include "Esquema.h"
#include "Motor.h"

class TDialecto {
 public:
  TDialecto(TTipoMotor motor, const TEsquema& esquema, QString formatoFecha);

  // Rewrites every text literal compared with a date or date-time column (=, <>, <, <=, >, >=,
  // BETWEEN, IN) that reads as a date in the session format (or ISO) into the canonical form.
  QString Adaptar(const QString& sql) const;

  // A parameter value as it must be bound (untyped values keep their own type).
  QVariant ValorParametro(const QVariant& v, TFieldType tipo = TFieldType::ftUnknown) const;

  // Reads a date typed in the session format, with or without time; also ISO and yyyymmdd.
  QDateTime LeerFecha(const QString& texto) const;

 private:
  QString Literal(const QDateTime& d, TFieldType tipo) const;
  TTipoMotor FMotor;
  const TEsquema& FEsquema;
  QString FFormato;
};
