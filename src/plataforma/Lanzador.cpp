/*
 * Opens documents and addresses through the desktop, starts programs detached, and keeps the
 * process-wide launcher that callers reach. The desktop launcher turns text into a URL, checks it
 * and reports a failure as false plus a message. The recording launcher notes each request and
 * gives a preset answer. Both share the same failure helper, and one shared pointer holds the
 * launcher in place.
 */
#include "Lanzador.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

// A function-local static is built on first use, so a call made during another unit's static
// initialisation still finds it ready. The returned reference lets FijarLanzador assign through
// it.
std::shared_ptr<ILanzador>& Actual() {
  static std::shared_ptr<ILanzador> lanzador;
  return lanzador;
}

// Returns false in every case so callers can fail in a single return statement; with a null
// `error` the text is dropped.
bool Fallar(QString* error, const QString& texto) {
  if (error) *error = texto;
  return false;
}

}  // namespace

QUrl UrlDocumento(const QString& rutaOUrl) {
  const QString t = rutaOUrl.trimmed();
  if (t.isEmpty()) return {};
  // A scheme has two letters or more: "c:\..." is a drive, not a scheme.
  static const QRegularExpression esquema(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
  if (esquema.match(t).hasMatch()) return QUrl(t, QUrl::TolerantMode);
  if (t.startsWith(QLatin1String("www."), Qt::CaseInsensitive)) return QUrl(QStringLiteral("http://") + t);
  // Backslashes go first, because outside Windows QFileInfo takes them as ordinary name
  // characters. A relative text such as docs\a.txt then resolves against the process's current
  // directory.
  QString ruta = t;
  ruta.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return QUrl::fromLocalFile(QDir::cleanPath(QFileInfo(ruta).absoluteFilePath()));
}

// ---- desktop launcher ---------------------------------------------------------------------------

bool TLanzadorQt::AbrirDocumento(const QString& rutaOUrl, QString* error) {
  const QUrl url = UrlDocumento(rutaOUrl);
  if (!url.isValid() || url.isEmpty())
    return Fallar(error, QStringLiteral("La dirección \"%1\" no es válida.").arg(rutaOUrl));
  // Existence can be tested here just for local files; other URLs go straight to the desktop.
  if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile()))
    return Fallar(error, QStringLiteral("No existe el archivo \"%1\".").arg(url.toLocalFile()));
  if (!QDesktopServices::openUrl(url))
    return Fallar(error, QStringLiteral("No fue posible abrir \"%1\" con la aplicación predeterminada.")
                             .arg(url.isLocalFile() ? url.toLocalFile() : url.toString()));
  return true;
}

bool TLanzadorQt::IniciarPrograma(const QString& programa, const QStringList& argumentos, const QString& carpeta,
                                  QString* error) {
  if (programa.trimmed().isEmpty()) return Fallar(error, QStringLiteral("No se indicó el programa a iniciar."));
  // An empty `carpeta` makes the new process inherit this one's working directory.
  if (!QProcess::startDetached(programa, argumentos, carpeta))
    return Fallar(error, QStringLiteral("No fue posible iniciar el programa \"%1\".").arg(programa));
  return true;
}

// Tries the names in order and starts the first one found on the PATH. If that one fails to start,
// its failure is returned and the later names are not tried.
bool TLanzadorQt::AbrirCalculadora(QString* error) {
  static const char* const calculadoras[] = {"gnome-calculator", "kcalc",  "mate-calc",
                                             "galculator",       "qalculate-gtk", "xcalc"};
  for (const char* c : calculadoras) {
    const QString ruta = QStandardPaths::findExecutable(QString::fromLatin1(c));
    if (!ruta.isEmpty()) return IniciarPrograma(ruta, {}, {}, error);
  }
  return Fallar(error, QStringLiteral("No se encontró una calculadora instalada en este equipo."));
}

// ---- recording launcher -------------------------------------------------------------------------

bool TLanzadorPrueba::Responder(QString* error) const { return Resultado ? true : Fallar(error, Error); }

// The request is recorded before the answer is chosen, so calls set to fail appear in the list
// too.
bool TLanzadorPrueba::AbrirDocumento(const QString& rutaOUrl, QString* error) {
  FLanzamientos << TLanzamiento{TClase::Documento, rutaOUrl, {}, {}};
  return Responder(error);
}

bool TLanzadorPrueba::IniciarPrograma(const QString& programa, const QStringList& argumentos,
                                      const QString& carpeta, QString* error) {
  FLanzamientos << TLanzamiento{TClase::Programa, programa, argumentos, carpeta};
  return Responder(error);
}

bool TLanzadorPrueba::AbrirCalculadora(QString* error) {
  FLanzamientos << TLanzamiento{TClase::Calculadora, {}, {}, {}};
  return Responder(error);
}

// ---- the current launcher -------------------------------------------------------------------------

ILanzador& Lanzador() {
  // Created on demand, which is also how a null pointer set by FijarLanzador leads back to the
  // desktop launcher. Don't keep the reference across a replacement: the old object may be
  // destroyed then.
  if (!Actual()) Actual() = std::make_shared<TLanzadorQt>();
  return *Actual();
}

// The result is null if no launcher was created or set before; passing that null back later
// restores the same state.
std::shared_ptr<ILanzador> FijarLanzador(std::shared_ptr<ILanzador> lanzador) {
  std::shared_ptr<ILanzador> anterior = Actual();
  Actual() = std::move(lanzador);
  return anterior;
}
