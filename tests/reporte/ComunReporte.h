#pragma once
// What the report tests share: running the PDF tools of poppler-utils.
#include <QProcess>
#include <QString>
#include <QStringList>

// The standard output of a program, or a text saying that it failed.
inline QString Ejecutar(const QString& programa, const QStringList& args) {
  QProcess p;
  p.start(programa, args);
  if (!p.waitForFinished(20000) || p.exitCode() != 0)
    return QStringLiteral("<falló %1: %2>").arg(programa, QString::fromUtf8(p.readAllStandardError()));
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of a PDF file as pdftotext lays it out.
inline QString TextoPdf(const QString& ruta) { return Ejecutar(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), ruta, QStringLiteral("-")}); }

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

// Every visible label, button, combo, spin box and edit of a shown window gets at least the size
// it asks for (its text is not clipped) and lies inside the window.
inline void VerificarSinRecortes(QWidget& ventana) {
  const QRect dentro = ventana.rect();
  for (QWidget* w : ventana.findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    if (!qobject_cast<QLabel*>(w) && !qobject_cast<QAbstractButton*>(w) && !qobject_cast<QComboBox*>(w) &&
        !qobject_cast<QAbstractSpinBox*>(w) && !qobject_cast<QLineEdit*>(w))
      continue;
    if (w->parentWidget() && (qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QAbstractSpinBox*>(w->parentWidget())))
      continue;  // the inner parts of a combo or spin box
    bool desplazable = false;  // what a scroll area shows may be larger than the window
    for (QWidget* p = w->parentWidget(); p && p != &ventana; p = p->parentWidget())
      desplazable = desplazable || p->inherits("QAbstractScrollArea");
    if (desplazable) continue;
    SCOPED_TRACE(w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName().toStdString());
    const QSize minimo = w->minimumSizeHint().expandedTo(w->minimumSize());
    EXPECT_GE(w->width(), minimo.width());
    EXPECT_GE(w->height(), minimo.height());
    EXPECT_TRUE(dentro.contains(QRect(w->mapTo(&ventana, QPoint(0, 0)), w->size())));
  }
}
