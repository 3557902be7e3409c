/*
 * Walks all descendants of a window and compares each one's geometry with its parent's area and
 * with its own minimum size, producing text lines a test can print. A separate helper saves a
 * picture of the window on request.
 */
#include "Recortes.h"

#include <QDir>
#include <QWidget>

namespace {

QString Nombre(const QWidget* w) {
  const QString n = w->objectName();
  return QString::fromLatin1(w->metaObject()->className()) + (n.isEmpty() ? QString() : QLatin1Char(' ') + n);
}

QString Rect(const QRect& r) { return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

}  // namespace

QStringList HijosRecortados(QWidget* ventana) {
  QStringList r;
  for (QWidget* w : ventana->findChildren<QWidget*>()) {
    // isVisibleTo ignores whether the window itself is shown, so the check also works off screen.
    if (w->isWindow() || !w->isVisibleTo(ventana)) continue;
    const QWidget* padre = w->parentWidget();
    if (!QRect(QPoint(0, 0), padre->size()).contains(w->geometry()))
      r << QStringLiteral("%1 at %2 outside %3 (%4x%5)")
               .arg(Nombre(w), Rect(w->geometry()), Nombre(padre))
               .arg(padre->width())
               .arg(padre->height());
    // A header's hint is no minimum: its sections are checked by the tests that know them.
    if (w->inherits("QHeaderView")) continue;
    // A widget without a hint reports -1, which expandedTo raises to the minimum size, usually 0;
    // the tests for > 0 below then skip that dimension.
    const QSize minimo = w->minimumSizeHint().expandedTo(w->minimumSize());
    int alto = minimo.height();
    // Wrapped text needs more height when narrow, so the current width decides.
    if (w->hasHeightForWidth()) alto = qMax(alto, w->heightForWidth(w->width()));
    if ((minimo.width() > 0 && w->width() < minimo.width()) || (alto > 0 && w->height() < alto))
      r << QStringLiteral("%1 is %2x%3, needs %4x%5").arg(Nombre(w)).arg(w->width()).arg(w->height()).arg(minimo.width()).arg(alto);
  }
  return r;
}

void GuardarCaptura(QWidget* ventana, const QString& nombre) {
  const QString carpeta = qEnvironmentVariable("QVX_CAPTURAS");
  if (carpeta.isEmpty()) return;
  QDir().mkpath(carpeta);
  ventana->grab().save(QDir(carpeta).filePath(nombre + QStringLiteral(".png")));
}
