#pragma once
// Checks shared by the dialog tests: nothing of a shown window is cut at a font size, and pictures
// of the windows for a person to look at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QWidget>

// Every visible label, button, box and bar of `w` is at least as large as its text needs and lies
// inside the window.
inline void EsperarSinRecortes(QWidget& w, const char* nombre) {
  w.show();
  // Layout requests posted while laying out are served by the next turns of the event loop.
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  const QRect ventana = w.rect();
  for (QWidget* c : w.findChildren<QWidget*>()) {
    if (!c->isVisibleTo(&w)) continue;
    const bool texto = qobject_cast<QLabel*>(c) || qobject_cast<QAbstractButton*>(c) || qobject_cast<QLineEdit*>(c) ||
                       qobject_cast<QGroupBox*>(c) || qobject_cast<QProgressBar*>(c);
    if (!texto) continue;
    SCOPED_TRACE(std::string(nombre) + " " + c->metaObject()->className() + " " + c->objectName().toStdString());
    const QSize minimo = c->minimumSizeHint();
    EXPECT_GE(c->width(), minimo.width());
    EXPECT_GE(c->height(), minimo.height());
    auto* l = qobject_cast<QLabel*>(c);
    if ((l && !l->wordWrap()) || qobject_cast<QAbstractButton*>(c)) {
      EXPECT_GE(c->width(), c->sizeHint().width());
    }
    // A wrapped label must be tall enough for all of its lines at its width.
    if (l && l->wordWrap() && !l->text().isEmpty()) {
      EXPECT_GE(c->height(), l->heightForWidth(c->width()));
    }
    const QRect r(c->mapTo(&w, QPoint(0, 0)), c->size());
    EXPECT_TRUE(ventana.contains(r)) << "outside the window";
  }
}

// With QVX_CAPTURAS set to a folder, the window is saved there as <nombre>.png.
inline void Capturar(QWidget& w, const QString& nombre) {
  const QString carpeta = qEnvironmentVariable("QVX_CAPTURAS");
  if (carpeta.isEmpty()) return;
  QDir().mkpath(carpeta);
  w.show();
  QApplication::processEvents();
  w.grab().save(QDir(carpeta).filePath(nombre + QStringLiteral(".png")));
}
