#pragma once
// The error window of the host's error library: the form's title as caption, the kind of error,
// the exception's class and its message (selectable, to copy into a support request).
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

struct TErrorGn {
  QString Titulo;   // the form's title
  QString Tipo;     // "R", "D", "C", "X" or "G"
  bool HayExcepcion = false;
  QString Clase;
  QString Mensaje;
};

// "D" -> "Base de datos", ...; the letter itself for one we do not know.
QString DescripcionTipoError(const QString& tipo);

class TDlgGnError : public QDialog {
  Q_OBJECT
 public:
  explicit TDlgGnError(const TErrorGn& error, QWidget* parent = nullptr);
  QLabel* LblTipo;
  QLabel* LblClase;
  QPlainTextEdit* MemMensaje;
  QPushButton* BtnCopiar;
  QPushButton* BtnAceptar;
};

// Shows the error modally through the dialog service, owned by `ventana` when one is given.
void MostrarErrorGn(QWidget* ventana, const TErrorGn& error);
