#pragma once
// The host's login window: protocol, application server, user and password. "Ingresar" hands
// the values to `AlIngresar`; when it refuses, its message is shown and the window stays for
// another try.
#include <QDialog>
#include <functional>

#include "ModuloHost.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TDlgLogin : public QDialog {
  Q_OBJECT
 public:
  explicit TDlgLogin(const TDatosSesion& inicial, QWidget* parent = nullptr);

  // The values as typed, over the ones the window was made with (type string, filter, version).
  TDatosSesion Datos() const;

  // Tries the session: returns normally when it worked, raises an Exception with the text to show.
  std::function<void(const TDatosSesion&)> AlIngresar;

  QComboBox* CmbProtocolo;
  QLineEdit* EdtServidor;
  QLineEdit* EdtUsuario;
  QLineEdit* EdtClave;
  QPushButton* BtnIngresar;
  QPushButton* BtnSalir;

 private:
  void Ingresar();
  void ProtocoloCambio();
  TDatosSesion FInicial;
  bool FIntentando = false;
};
