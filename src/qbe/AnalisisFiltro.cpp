/*
 * Turns the conditions of a SQL query into a Spanish phrase for the user. AnalizarFiltro reads a
 * setting through the caller's function and, unless it is missing or "N", passes the query to
 * DescribirCriterios. That works by text replacement on an upper-case copy: it cuts out what
 * follows the marker, drops table prefixes, then puts words for operators and labels for columns,
 * in that order. An empty result means there is nothing to show.
 */
#include "AnalisisFiltro.h"

#include <QRegularExpression>

#include "FiltrosAdicionales.h"
#include "SqlLexico.h"
#include "SqlTablas.h"

namespace {

const auto kSinMayusculas = QRegularExpression::CaseInsensitiveOption;

// `nombre` as a whole name: not glued to letters, digits or '_' on either side.
QRegularExpression NombreEntero(const QString& nombre) {
  // Lookarounds are used because \b would treat '$' and '#' as the end of a name. COD_CCOS is
  // therefore left alone inside COD_CCOSX or COD_CCOS#.
  return QRegularExpression(QStringLiteral("(?<![A-Za-z0-9_$#])%1(?![A-Za-z0-9_$#])").arg(QRegularExpression::escape(nombre)),
                            kSinMayusculas);
}

}  // namespace

// Country 0 and company 0 match whatever the parameters, so several rows may come back, in no set
// order. EMP_VARI is compared with the company's COD_DIFL, not with its code.
QString SqlVariableFiltro() {
  return QStringLiteral(
      "SELECT VAL_VARI, TIP_DATO FROM GN_DIGIF WHERE COD_VARI = :PCODVARI"
      " AND (PAI_VARI = :PCODPAIS OR PAI_VARI = 0)"
      " AND (EMP_VARI = 0 OR EXISTS (SELECT 1 FROM GN_EMPRE"
      " WHERE GN_EMPRE.COD_EMPR = :PCODEMPR AND GN_EMPRE.COD_DIFL = GN_DIGIF.EMP_VARI))");
}

QString DescribirCriterios(const QString& sql, const QString& marca, const QList<TCampoFiltro>& campos) {
  const QString texto = sql.trimmed().toUpper();
  const QString m = marca.trimmed().toUpper();
  // An empty marker counts as not found; indexOf would return 0 for it and take the whole
  // statement as criteria.
  const int iMarca = m.isEmpty() ? -1 : int(texto.indexOf(m));
  if (iMarca < 0) return QString();
  QString criterios = texto.mid(iMarca + m.size());
  const int iOrden = BuscarPalabraSql(criterios, QStringLiteral("ORDER BY"));
  if (iOrden >= 0) criterios = criterios.left(iOrden);
  criterios = criterios.trimmed();
  // With marker "1=1", "WHERE 1=1 AND A.COD=5 ORDER BY 2" is down to "A.COD=5" after this, and
  // ends as "COD Igual a 5".
  static const QRegularExpression reY(QStringLiteral("^AND\\b"));
  criterios.remove(reY);
  // The form's emptied query (its last condition 1=0) has no criteria of the user's to show.
  static const QRegularExpression reVacia(QStringLiteral("(^\\s*|\\b(AND|WHERE)\\s+)1\\s*=\\s*0$"));
  if (reVacia.match(criterios).hasMatch()) return QString();

  // Columns are read without their table: "A.COD_CCOS" and "PZ_ORBEL.COD_CCOS" are COD_CCOS.
  for (const TTablaSql& t : TablasDeSentencia(sql, true)) {
    for (const QString& prefijo : {t.Alias, t.Nombre}) {
      if (prefijo.isEmpty()) continue;
      // Guarded on the left only, since a column follows the dot: alias A is removed from "A.COD"
      // but not from "PZA.COD".
      criterios.remove(QRegularExpression(
          QStringLiteral("(?<![A-Za-z0-9_$#])%1\\.").arg(QRegularExpression::escape(prefijo)), kSinMayusculas));
    }
  }

  static const struct {
    const char* patron;
    const char* palabra;  // UTF-8
  } kPalabras[] = {
      {"\\b\\s*AND\\s*\\b", " y "},
      {"\\b\\s*OR\\s*\\b", " o "},
      {"\\b\\s*BETWEEN\\s*\\b", " Entre "},
      {"\\b\\s*<>\\s*\\b", " Diferente a "},
      {"\\b\\s*<=\\s*\\b", " Menor o Igual a "},
      {"\\b\\s*>=\\s*\\b", " Mayor o Igual a "},
      {"\\b\\s*<\\s*\\b", " Menor a "},
      {"\\b\\s*>\\s*\\b", " Mayor a "},
      {"\\b\\s*=\\s*\\b", " Igual a "},
      {"\\b\\s*IN\\s*\\b", " Está en "},
      {"\\b\\s*LIKE\\s*\\b", " Que contenga "},
      {"\\b\\s*IS NULL\\s*\\b", " Es Nulo "},
      {"\\b\\s*IS NOT NULL\\s*\\b", " No Es Nulo "},
      {"\\b\\s*NOT\\s*\\b", " No "},
      {"\\b\\s*UPPER\\s*\\b", " "},
      {"\\b\\s*RTRIM\\s*\\b", " "},
      {"\\b\\s*LTRIM\\s*\\b", " "},
  };
  // Applied in table order: IS NOT NULL has to precede NOT, which would break it up. "COD BETWEEN
  // 1 AND 5" becomes "COD Entre 1 y 5".
  for (const auto& p : kPalabras)
    criterios.replace(QRegularExpression(QString::fromLatin1(p.patron), kSinMayusculas), QString::fromUtf8(p.palabra));
  // This reaches inside values too: '%ABC%' reads 'ABC'.
  for (const char* quitar : {"%", "(", ")"}) criterios.remove(QLatin1String(quitar));

  // Labels go in after the operators, so an "IN" within a label is not translated. The form's
  // labels come before the fixed lists and win for a column found in both.
  for (const TCampoFiltro& c : campos) {
    const QString etiqueta = c.Etiqueta.isEmpty() ? c.Nombre : c.Etiqueta;
    if (!c.Nombre.isEmpty()) criterios.replace(NombreEntero(c.Nombre), etiqueta);
  }
  for (const TColumnaAdicional& c : kColumnasContrato)
    criterios.replace(NombreEntero(QString::fromLatin1(c.Columna)), QString::fromUtf8(c.Etiqueta));
  for (const TColumnaAdicional& c : kColumnasEmpleado)
    criterios.replace(NombreEntero(QString::fromLatin1(c.Columna)), QString::fromUtf8(c.Etiqueta));
  criterios.replace(NombreEntero(QStringLiteral("IND_ACTI")), QStringLiteral("Indicador de Actividad"));
  criterios.remove(QLatin1Char('\r'));
  criterios.remove(QLatin1Char('\n'));
  return criterios;
}

QString AnalizarFiltro(const TLeerVariable& leerVariable, const QString& sql, const QString& marca,
                       const QList<TCampoFiltro>& campos) {
  if (!leerVariable) return QString();
  const std::optional<QString> valor = leerVariable(QString::fromLatin1(kVariableDescripcionFiltro));
  // Blanks and case are ignored, so " n " turns the description off; an empty value leaves it on.
  if (!valor || valor->trimmed().compare(QLatin1String("N"), Qt::CaseInsensitive) == 0) return QString();
  return DescribirCriterios(sql, marca, campos);
}
