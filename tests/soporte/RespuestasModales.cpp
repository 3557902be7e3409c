/*
 * Watches the whole application for modal windows being shown and answers them from a queue of
 * scripted actions. The event filter only schedules the answer; Atender later records the window's
 * title and text, then runs the next action, or the default, or cancels. Actions are used up in
 * the order the windows are attended.
 */
#include "RespuestasModales.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>

TRespuestasModales::TRespuestasModales() { qApp->installEventFilter(this); }

TRespuestasModales::~TRespuestasModales() { qApp->removeEventFilter(this); }

void TRespuestasModales::Responder(std::function<void(QWidget&)> accion) { FAcciones.push_back(std::move(accion)); }

bool TRespuestasModales::PulsarBoton(QWidget& w, const QStringList& textos) {
  // The order of `textos` decides, not that of the buttons; "&Aceptar" matches "Aceptar" because
  // the mnemonic mark is removed first.
  for (const QString& t : textos)
    for (QAbstractButton* b : w.findChildren<QAbstractButton*>())
      if (b->isVisible() && b->text().remove(QLatin1Char('&')) == t) {
        b->click();
        return true;
      }
  return false;
}

void TRespuestasModales::Pulsar(const QString& texto) {
  Responder([texto](QWidget& w) {
    if (PulsarBoton(w, {texto})) return;
    if (auto* d = qobject_cast<QDialog*>(&w)) d->accept();
  });
}

QString TRespuestasModales::TextoMensaje(const QWidget& w) {
  if (const auto* m = qobject_cast<const QMessageBox*>(&w)) return m->text();
  // Another window: what its labels and read-only texts say.
  QStringList r;
  for (const QLabel* l : w.findChildren<QLabel*>())
    if (!l->text().isEmpty()) r << l->text();
  for (const QPlainTextEdit* t : w.findChildren<QPlainTextEdit*>())
    if (t->isReadOnly() && !t->toPlainText().isEmpty()) r << t->toPlainText();
  return r.join(QLatin1Char(' '));
}

bool TRespuestasModales::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::Show && o->isWidgetType()) {
    // The window may be gone before the timer fires, so the QPointer turns null then; with `this`
    // as context, no answer runs after this object is destroyed.
    auto* w = static_cast<QWidget*>(o);
    // The answer runs inside the window's own loop, as a user's click would.
    if (w->isWindow() && w->isModal()) QTimer::singleShot(0, this, [this, p = QPointer<QWidget>(w)] { Atender(p); });
  }
  return false;
}

void TRespuestasModales::Atender(QPointer<QWidget> w) {
  if (!w || !w->isVisible()) return;
  const QString texto = TextoMensaje(*w);
  const QString vista = texto.isEmpty() ? w->windowTitle() : w->windowTitle() + QStringLiteral(": ") + texto;
  FVistas << vista;
  if (FAcciones.empty() && PorDefecto) {
    PorDefecto(*w);
  } else if (FAcciones.empty()) {
    FSinRespuesta << vista;
    if (auto* d = qobject_cast<QDialog*>(w.data())) d->reject();
    else w->close();
    return;
  } else {
    // Taken off the queue before it runs: an action may open another modal window, whose nested
    // loop comes back here and must find the following action in front.
    auto accion = std::move(FAcciones.front());
    FAcciones.pop_front();
    accion(*w);
  }
  // Still open after its answer: closed as a cancel.
  if (w && w->isVisible()) {
    if (auto* d = qobject_cast<QDialog*>(w.data())) d->reject();
  }
}
