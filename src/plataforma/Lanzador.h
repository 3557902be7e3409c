#pragma once
// The launcher: opens documents and web addresses with the desktop's default application and starts
// programs, always with an argument list and never through a shell. `Lanzador()` is the process-wide
// service; tests put a `TLanzadorPrueba` in place with `FijarLanzador` and read what was launched.
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

class ILanzador {
 public:
  virtual ~ILanzador() = default;
  // A local path (also written "c:\\..." style with backslashes) or a URL (http:, https:, mailto:,
  // file:). False with the reason in `error` when it cannot be opened.
  virtual bool AbrirDocumento(const QString& rutaOUrl, QString* error = nullptr) = 0;
  // Starts `programa` detached with `argumentos` as given (no shell, no word splitting).
  virtual bool IniciarPrograma(const QString& programa, const QStringList& argumentos = {},
                               const QString& carpeta = {}, QString* error = nullptr) = 0;
  // The desktop's calculator.
  virtual bool AbrirCalculadora(QString* error = nullptr) = 0;
};

class TLanzadorQt : public ILanzador {
 public:
  bool AbrirDocumento(const QString& rutaOUrl, QString* error = nullptr) override;
  bool IniciarPrograma(const QString& programa, const QStringList& argumentos = {}, const QString& carpeta = {},
                       QString* error = nullptr) override;
  bool AbrirCalculadora(QString* error = nullptr) override;
};

// Records instead of launching. `Resultado` is what every call returns (false: `Error` as reason).
class TLanzadorPrueba : public ILanzador {
 public:
  enum class TClase { Documento, Programa, Calculadora };
  struct TLanzamiento {
    TClase Clase = TClase::Documento;
    QString Destino;  // document/URL as given, or the program
    QStringList Argumentos;
    QString Carpeta;
  };

  bool Resultado = true;
  QString Error = QStringLiteral("No fue posible abrir el documento.");

  const QList<TLanzamiento>& Lanzamientos() const { return FLanzamientos; }
  void Limpiar() { FLanzamientos.clear(); }

  bool AbrirDocumento(const QString& rutaOUrl, QString* error = nullptr) override;
  bool IniciarPrograma(const QString& programa, const QStringList& argumentos = {}, const QString& carpeta = {},
                       QString* error = nullptr) override;
  bool AbrirCalculadora(QString* error = nullptr) override;

 private:
  bool Responder(QString* error) const;
  QList<TLanzamiento> FLanzamientos;
};

// The URL a document text stands for: a URL with a scheme stays, anything else is a local file
// (backslashes read as '/'). An empty QUrl for an empty text.
QUrl UrlDocumento(const QString& rutaOUrl);

ILanzador& Lanzador();
// Puts `lanzador` in place (nullptr: back to the desktop launcher); returns the one it replaces.
std::shared_ptr<ILanzador> FijarLanzador(std::shared_ptr<ILanzador> lanzador);
