/*
 * Finds the base folder and joins relative paths to it, refusing those that would leave it.
 * CarpetaBase goes through its sources again on each call, so a changed setting takes effect at
 * once unless a fixed folder overrides it. The checks work on the text of the path and do not
 * require it to exist.
 */
#include "Rutas.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include "Excepciones.h"

namespace {

QString& Fijada() {
  static QString carpeta;
  return carpeta;
}

QString SinBarraFinal(QString s) {
  s = QDir::cleanPath(QDir::fromNativeSeparators(s));
  while (s.size() > 1 && s.endsWith(QLatin1Char('/'))) s.chop(1);
  return s;
}

}  // namespace

QString CarpetaBase() {
  if (!Fijada().isEmpty()) return Fijada();
  const QString entorno = qEnvironmentVariable("QVX_BASE").trimmed();
  if (!entorno.isEmpty()) return SinBarraFinal(entorno);
  const QString ajuste = QSettings(QStringLiteral("Quorvex"), QStringLiteral("Quorvex"))
                             .value(QStringLiteral("Rutas/CarpetaBase"))
                             .toString()
                             .trimmed();
  if (!ajuste.isEmpty()) return SinBarraFinal(ajuste);
  return SinBarraFinal(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                       QStringLiteral("/Quorvex"));
}

void FijarCarpetaBase(const QString& carpeta) {
  Fijada() = carpeta.trimmed().isEmpty() ? QString() : SinBarraFinal(carpeta.trimmed());
}

QString RutaBase(const QString& relativa) {
  QString r = relativa.trimmed();
  r.replace(QLatin1Char('\\'), QLatin1Char('/'));
  static const QString prefijo = QStringLiteral("c:/quorvex");
  if (r.compare(prefijo, Qt::CaseInsensitive) == 0 ||
      r.startsWith(prefijo + QLatin1Char('/'), Qt::CaseInsensitive)) {
    // The prefix must end there or at a '/': "c:/quorvex2/a.ini" keeps its drive and is refused
    // below, while "c:\Quorvex\Version\textos.ini" becomes "Version/textos.ini".
    r = r.mid(prefijo.size());
    while (r.startsWith(QLatin1Char('/'))) r.remove(0, 1);
  }
  const bool absoluta = r.startsWith(QLatin1Char('/')) ||
                        (r.size() >= 2 && r[1] == QLatin1Char(':') && r[0].isLetter());
  const QString limpia = QDir::cleanPath(r);
  if (absoluta || r.contains(QChar(0)))
    throw Exception(QStringLiteral("La ruta \"%1\" no es una ruta dentro de la carpeta de Quorvex.").arg(relativa));
  // cleanPath leaves unresolved ".." steps at the front, so looking at the start is enough:
  // "a/../../b" becomes "../b" and is refused, "a/../b" becomes "b" and passes.
  if (limpia == QLatin1String("..") || limpia.startsWith(QLatin1String("../")))
    throw Exception(QStringLiteral("La ruta \"%1\" sale de la carpeta de Quorvex.").arg(relativa));
  const QString base = CarpetaBase();
  if (limpia.isEmpty() || limpia == QLatin1String(".")) return base;
  return base + QLatin1Char('/') + limpia;
}
