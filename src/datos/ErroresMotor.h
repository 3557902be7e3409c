#pragma once
// What a database engine (SQLite, PostgreSQL) says, as the user reads it: what happened, in Spanish,
// with the columns named by the labels the user sees; the engine's own text stays as the detail
// for support.
#include <QList>
#include <QString>
#include <functional>

class TDataSet;

// The label of a column (empty: none known, the column's name is used).
using TEtiquetaColumna = std::function<QString(const QString& columna)>;

struct TErrorMotor {
  bool Reconocido = false;  // the text carries an engine's message we know
  QString Mensaje;          // Spanish; the text itself when not recognised
  QString Detalle;          // the whole text as it came
};

TErrorMotor TraducirErrorMotor(const QString& texto, const TEtiquetaColumna& etiqueta = {});
// The Spanish message, a blank line and "Detalle técnico:" with the engine's text; a text that is
// not an engine's comes back as it is.
QString MensajeErrorMotor(const QString& texto, const TEtiquetaColumna& etiqueta = {});
// Labels from the fields of these datasets (the first one that has the column).
TEtiquetaColumna EtiquetasDeCampos(const QList<const TDataSet*>& datasets);
