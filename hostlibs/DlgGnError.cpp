/*
 * Builds a modal window from one TErrorGn and runs it through the dialog service. The constructor
 * turns the fields into caption, kind, class and message, then joins the same four texts into the
 * plain text that the copy button puts on the clipboard. MostrarErrorGn keeps the window on the
 * stack, so it lives until Ejecutar returns.
 */
#include "DlgGnError.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "Dialogos.h"
#include "Fuentes.h"

QString DescripcionTipoError(const QString& tipo) {
  if (tipo == QLatin1String("R")) return QStringLiteral("Recursos insuficientes");
  if (tipo == QLatin1String("D")) return QStringLiteral("Error de base de datos");
  if (tipo == QLatin1String("C")) return QStringLiteral("Error de conversión");
  if (tipo == QLatin1String("X")) return QStringLiteral("Error de la aplicación");
  if (tipo == QLatin1String("G")) return QStringLiteral("Error general");
  return tipo;
}

TDlgGnError::TDlgGnError(const TErrorGn& error, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DlgGnError"));
  // The trim only tests for a blank title; a title with outer spaces is shown as it came.
  setWindowTitle(error.Titulo.trimmed().isEmpty() ? QStringLiteral("Quorvex") : error.Titulo);
  AplicarFuenteModulo(this);
  auto* l = new QVBoxLayout(this);
  auto* cabeza = new QHBoxLayout;
  auto* icono = new QLabel(this);
  const int lado = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icono->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(lado, lado));
  cabeza->addWidget(icono, 0, Qt::AlignTop);
  auto* textos = new QVBoxLayout;
  // "D" gives "Error de base de datos (D)", and an unknown "Z" gives "Z (Z)".
  LblTipo = new QLabel(QStringLiteral("%1 (%2)").arg(DescripcionTipoError(error.Tipo), error.Tipo), this);
  LblTipo->setObjectName(QStringLiteral("LblTipo"));
  QFont negrita = LblTipo->font();
  negrita.setBold(true);
  LblTipo->setFont(negrita);
  LblClase = new QLabel(error.HayExcepcion ? error.Clase : QStringLiteral("Sin objeto de excepción"), this);
  LblClase->setObjectName(QStringLiteral("LblClase"));
  textos->addWidget(LblTipo);
  textos->addWidget(LblClase);
  cabeza->addLayout(textos, 1);
  l->addLayout(cabeza);
  MemMensaje = new QPlainTextEdit(error.Mensaje, this);
  MemMensaje->setObjectName(QStringLiteral("MemMensaje"));
  MemMensaje->setReadOnly(true);
  MemMensaje->setTabChangesFocus(true);
  l->addWidget(MemMensaje, 1);
  auto* botones = new QDialogButtonBox(this);
  // ActionRole triggers neither accepted nor rejected, so copying leaves the window open.
  BtnCopiar = botones->addButton(QStringLiteral("&Copiar"), QDialogButtonBox::ActionRole);
  BtnCopiar->setObjectName(QStringLiteral("BtnCopiar"));
  BtnAceptar = botones->addButton(QStringLiteral("&Aceptar"), QDialogButtonBox::AcceptRole);
  BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
  BtnAceptar->setDefault(true);
  connect(botones, &QDialogButtonBox::accepted, this, &QDialog::accept);
  // The handler captures this text by value because `error` belongs to the caller and need not
  // outlive the constructor.
  const QString copia = windowTitle() + u'\n' + LblTipo->text() + u'\n' + LblClase->text() + u'\n' + error.Mensaje;
  connect(BtnCopiar, &QPushButton::clicked, this, [copia] { QApplication::clipboard()->setText(copia); });
  l->addWidget(botones);
  BtnAceptar->setFocus();
  // The window opens at its natural size, but at least 420 by 220.
  resize(sizeHint().expandedTo(QSize(420, 220)));
}

void MostrarErrorGn(QWidget* ventana, const TErrorGn& error) {
  TDlgGnError d(error, ventana);
  Dialogos().Ejecutar(d);
}
