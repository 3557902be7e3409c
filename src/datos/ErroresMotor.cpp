/*
 * Matches an error text against an ordered table of patterns and builds a Spanish sentence from
 * the first one that fits. The table is built once and only read afterwards; each entry pairs a
 * pattern with a function that receives the match, the whole text and the caller's label lookup.
 * Column names found in the text pass through that lookup, so callers usually obtain one from
 * their datasets first and hand it in. A text no pattern fits comes back unchanged.
 */
#include "ErroresMotor.h"

#include <QRegularExpression>

#include "Campos.h"
#include "DataSet.h"

namespace {

QRegularExpression Patron(const char* p) {
  return QRegularExpression(QString::fromLatin1(p), QRegularExpression::CaseInsensitiveOption);
}

// "PZ_ORBEL.COD_EMPL, PZ_ORBEL.COD_EMPR" or "cod_empl, cod_empr": the columns, each named as the
// user knows it.
QString Columnas(const QString& lista, const TEtiquetaColumna& etiqueta) {
  // With a label "Empleado" for COD_EMPL and none for COD_EMPR, "PZ_ORBEL.COD_EMPL,
  // PZ_ORBEL.COD_EMPR" gives «Empleado», «COD_EMPR». An empty list gives an empty string, which
  // callers use to choose a vaguer sentence.
  QStringList r;
  for (QString c : lista.split(u',', Qt::SkipEmptyParts)) {
    c = c.trimmed();
    c.remove(u'"');
    if (const int punto = c.lastIndexOf(u'.'); punto >= 0) c = c.mid(punto + 1);
    // The lookup may be an empty std::function, and calling one throws, hence the test first.
    const QString e = etiqueta ? etiqueta(c).trimmed() : QString();
    r << (QStringLiteral("«") + (e.isEmpty() ? c.toUpper() : e) + QStringLiteral("»"));
  }
  return r.join(QStringLiteral(", "));
}

// Mensaje gets the whole text besides the match because the columns may stand in another part of
// it than the words that identified the error.
struct TRegla {
  QRegularExpression Patron;
  std::function<QString(const QRegularExpressionMatch&, const QString& texto, const TEtiquetaColumna&)> Mensaje;
};

// Order matters, since the first match wins: a specific pattern must stand before a general one
// that would also fit the same text.
const QList<TRegla>& Reglas() {
  static const QList<TRegla> reglas = [] {
    QList<TRegla> r;
    const QRegularExpression clavePg = Patron(R"re(Key \(([^)]*)\)=)re");
    // Captures by value: the rules keep copies of these lambdas long after the initialising
    // function has returned, so a reference to its locals would dangle.
    auto clave = [clavePg](const QString& texto, const TEtiquetaColumna& e) {
      const QRegularExpressionMatch m = clavePg.match(texto);
      return m.hasMatch() ? Columnas(m.captured(1), e) : QString();
    };
    auto repetido = [](const QString& columnas) {
      return columnas.isEmpty() ? QStringLiteral("Ya existe un registro con los mismos datos.")
                                : QStringLiteral("Ya existe un registro con los mismos valores de %1.").arg(columnas);
    };
    r << TRegla{Patron(R"re(UNIQUE constraint failed: ([^\r\n]+))re"),
                [repetido](const auto& m, const QString&, const auto& e) { return repetido(Columnas(m.captured(1), e)); }};
    // This pattern captures nothing; the columns come from the "Key (cod_empl)=(7)" part through
    // clave, and without that part the sentence names none.
    r << TRegla{Patron(R"re(duplicate key value violates unique constraint)re"),
                [repetido, clave](const auto&, const QString& t, const auto& e) { return repetido(clave(t, e)); }};
    r << TRegla{Patron(R"re(NOT NULL constraint failed: ([^\s,]+))re"), [](const auto& m, const QString&, const auto& e) {
                  return QStringLiteral("Falta el valor de %1.").arg(Columnas(m.captured(1), e));
                }};
    r << TRegla{Patron(R"re(null value in column "([^"]+)")re"), [](const auto& m, const QString&, const auto& e) {
                  return QStringLiteral("Falta el valor de %1.").arg(Columnas(m.captured(1), e));
                }};
    r << TRegla{Patron(R"re(is still referenced from table "([^"]+)")re"), [](const auto& m, const QString&, const auto&) {
                  return QStringLiteral("El registro está en uso en %1 y no se puede borrar ni cambiar.")
                      .arg(m.captured(1).toUpper());
                }};
    r << TRegla{Patron(R"re(is not present in table "([^"]+)")re"), [clave](const auto& m, const QString& t, const auto& e) {
                  const QString c = clave(t, e);
                  // Both values go in one arg call, so a "%2" inside a column label is not taken
                  // for a placeholder.
                  return QStringLiteral("El valor de %1 no existe en %2.").arg(c.isEmpty() ? QStringLiteral("un campo") : c,
                                                                              m.captured(1).toUpper());
                }};
    // Must follow the two rules above: PostgreSQL's text can hold this phrase together with the
    // detail they read, and they name the table.
    r << TRegla{Patron(R"re(FOREIGN KEY constraint failed|violates foreign key constraint)re"),
                [](const auto&, const QString&, const auto&) {
                  return QStringLiteral(
                      "El registro se refiere a un dato que no existe, o lo usan otros registros y no se puede borrar.");
                }};
    r << TRegla{Patron(R"re((?:CHECK constraint failed: |violates check constraint ")([A-Za-z0-9_]+))re"),
                [](const auto& m, const QString&, const auto&) {
                  return QStringLiteral("Un valor no cumple la regla «%1» de la base de datos.").arg(m.captured(1));
                }};
    r << TRegla{Patron(R"re(value too long for type [a-z ]*\((\d+)\))re"), [](const auto& m, const QString&, const auto&) {
                  return QStringLiteral("Un valor es más largo de lo permitido (%1 caracteres).").arg(m.captured(1));
                }};
    r << TRegla{Patron(R"re((?:near "([^"]*)": syntax error|syntax error at or near "([^"]*)"))re"),
                [](const auto& m, const QString&, const auto&) {
                  // Each engine's wording fills its own group and leaves the other empty, so
                  // whichever has text is taken.
                  const QString cerca = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
                  return QStringLiteral("La consulta no es válida: hay un error de escritura cerca de «%1».").arg(cerca);
                }};
    // Catches syntax errors that quote no nearby word; placed earlier it would hide the rule
    // above.
    r << TRegla{Patron(R"re(syntax error|incomplete input|unrecognized token)re"), [](const auto&, const QString&, const auto&) {
                  return QStringLiteral("La consulta no es válida: hay un error de escritura.");
                }};
    r << TRegla{Patron(R"re((?:no such column: ([^\s,]+)|column "?([^"\s]+)"? does not exist))re"),
                [](const auto& m, const QString&, const auto& e) {
                  return QStringLiteral("La consulta usa una columna que no existe: %1.")
                      .arg(Columnas(m.captured(1).isEmpty() ? m.captured(2) : m.captured(1), e));
                }};
    r << TRegla{Patron(R"re((?:no such table: ([^\s,]+)|relation "([^"]+)" does not exist))re"),
                [](const auto& m, const QString&, const auto&) {
                  return QStringLiteral("La consulta usa una tabla que no existe: %1.")
                      .arg((m.captured(1).isEmpty() ? m.captured(2) : m.captured(1)).toUpper());
                }};
    r << TRegla{Patron(R"re(database is locked|could not obtain lock|deadlock detected)re"),
                [](const auto&, const QString&, const auto&) {
                  return QStringLiteral("La base de datos está ocupada con otra operación. Intente de nuevo en un momento.");
                }};
    return r;
  }();
  return reglas;
}

}  // namespace

TErrorMotor TraducirErrorMotor(const QString& texto, const TEtiquetaColumna& etiqueta) {
  TErrorMotor r;
  // Kept untrimmed, unlike Detalle, so that an unrecognised text is returned exactly as given.
  r.Mensaje = texto;
  r.Detalle = texto.trimmed();
  for (const TRegla& regla : Reglas()) {
    const QRegularExpressionMatch m = regla.Patron.match(texto);
    if (!m.hasMatch()) continue;
    r.Reconocido = true;
    r.Mensaje = regla.Mensaje(m, texto, etiqueta);
    break;
  }
  return r;
}

QString MensajeErrorMotor(const QString& texto, const TEtiquetaColumna& etiqueta) {
  const TErrorMotor e = TraducirErrorMotor(texto, etiqueta);
  if (!e.Reconocido) return texto;
  return e.Mensaje + QStringLiteral("\r\rDetalle técnico:\r") + e.Detalle;
}

// The returned function copies the list but not the datasets, so they must outlive it. Labels are
// read at each call; null entries are skipped.
TEtiquetaColumna EtiquetasDeCampos(const QList<const TDataSet*>& datasets) {
  return [datasets](const QString& columna) {
    for (const TDataSet* ds : datasets)
      if (ds)
        if (const TField* f = ds->FindField(columna)) return f->DisplayLabel();
    return QString();
  };
}
