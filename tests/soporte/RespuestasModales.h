#pragma once
// Answers the real modal windows of a test as a user would: each modal window that is shown takes
// the next scripted answer once its own event loop runs. A modal window without an answer left is
// recorded and closed, so a test never hangs on it.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <deque>
#include <functional>

class QWidget;

class TRespuestasModales : public QObject {
 public:
  TRespuestasModales();
  ~TRespuestasModales() override;

  // The next modal window shown gets `accion` (which should close it).
  void Responder(std::function<void(QWidget&)> accion);
  // Presses the button with `texto` (a message box's "Aceptar", "Sí" ...) or, without one, accepts.
  void Pulsar(const QString& texto);
  // Presses the first visible button of `w` whose text is one of `textos`; false when none.
  static bool PulsarBoton(QWidget& w, const QStringList& textos);

  // Answers the modal windows shown when no scripted answer is left (none: recorded and closed).
  std::function<void(QWidget&)> PorDefecto;

  // Title and text of every modal window shown, in order ("título: texto").
  const QStringList& Vistas() const { return FVistas; }
  QStringList SinRespuesta() const { return FSinRespuesta; }
  int Pendientes() const { return int(FAcciones.size()); }

  // The text a message box shows (for other windows, their labels' and read-only texts').
  static QString TextoMensaje(const QWidget& w);

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Atender(QPointer<QWidget> w);
  std::deque<std::function<void(QWidget&)>> FAcciones;
  QStringList FVistas, FSinRespuesta;
};
