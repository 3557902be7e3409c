#pragma once
// The dialog service: every message box, question, file, folder and colour dialog and every modal
// dialog of the module goes through the current `IServicioDialogos`, so tests can script the answers
// and read what was asked. `Dialogos()` is the process-wide service (Qt's dialogs unless a test put
// another one in place with `FijarDialogos`).
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>

class QDialog;

// Kinds of message, as the platform names them.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// The button sets a message box offers.
enum TMsgDlgButtons { mbOK, mbOKCancel, mbYesNo, mbYesNoCancel };

// The pressed button (the platform's modal results, equal to the Windows IDOK/IDCANCEL/IDYES/IDNO).
enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// What a file dialog is set up with. `Filtro` is written as the platform writes it,
// "Texto|*.txt|Todos|*.*" (description and patterns in pairs; several patterns separated by ';').
struct TOpcionesArchivo {
  QString Titulo;
  QString CarpetaInicial;
  QString NombreInicial;      // a file name, or a full path
  QString Filtro;
  QString ExtensionDefecto;   // without the dot: added to a chosen name that has no extension
  bool VariosArchivos = false;  // open dialog only: several files may be chosen
};

class IServicioDialogos {
 public:
  virtual ~IServicioDialogos() = default;
  // A message box; returns the pressed button (closing it counts as Cancel, or No without Cancel).
  virtual TModalResult Mensaje(const QString& texto, const QString& titulo, TMsgDlgType tipo,
                               TMsgDlgButtons botones) = 0;
  // The chosen files; empty when cancelled (one file unless `VariosArchivos`).
  virtual QStringList AbrirArchivo(const TOpcionesArchivo& opciones) = 0;
  // The chosen file with the default extension applied; empty when cancelled.
  virtual QString GuardarArchivo(const TOpcionesArchivo& opciones) = 0;
  // The chosen folder; empty when cancelled.
  virtual QString ElegirCarpeta(const QString& titulo, const QString& carpetaInicial) = 0;
  // The chosen colour; an invalid QColor when cancelled.
  virtual QColor ElegirColor(const QColor& inicial, const QString& titulo) = 0;
  // Runs any modal dialog; returns its result (QDialog::Accepted, QDialog::Rejected or a done() code).
  virtual int Ejecutar(QDialog& dialogo) = 0;
};

// The real dialogs (QMessageBox, QFileDialog, QColorDialog, QDialog::exec). Without a QApplication
// (a service process) a message goes to the log and the answer is the box's cancel answer.
class TDialogosQt : public IServicioDialogos {
 public:
  TModalResult Mensaje(const QString& texto, const QString& titulo, TMsgDlgType tipo,
                       TMsgDlgButtons botones) override;
  QStringList AbrirArchivo(const TOpcionesArchivo& opciones) override;
  QString GuardarArchivo(const TOpcionesArchivo& opciones) override;
  QString ElegirCarpeta(const QString& titulo, const QString& carpetaInicial) override;
  QColor ElegirColor(const QColor& inicial, const QString& titulo) override;
  int Ejecutar(QDialog& dialogo) override;
};

// A scripted service for tests: answers come from queues, one per kind, in order; every dialog shown
// is recorded. With an empty queue the answer is the cautious one: Cancel (or No) for a question,
// OK for a plain message, nothing for a file/folder/colour dialog, Rejected for a modal dialog.
class TDialogosPrueba : public IServicioDialogos {
 public:
  enum class TClase { Mensaje, Abrir, Guardar, Carpeta, Color, Modal };

  struct TRegistro {
    TClase Clase = TClase::Mensaje;
    QString Texto;    // message text
    QString Titulo;   // caption / dialog title / window title of a modal dialog
    TMsgDlgType Tipo = mtCustom;
    TMsgDlgButtons Botones = mbOK;
    TOpcionesArchivo Opciones;  // file dialogs
    QString Dialogo;  // modal dialog: its class name and, after '/', its objectName
    int Respuesta = 0;        // the answer given (TModalResult or dialog result)
    QStringList Rutas;        // file / folder answers
    QColor Color;
    bool Guionado = false;    // the answer came from a queue (not the default)
    bool SeQuedoAbierto = false;  // modal: the dialog refused to close with the scripted result
  };

  // What a scripted modal dialog does: `Accion` acts on the shown dialog as the user would (fill
  // fields, click buttons); if the dialog is still open afterwards it is closed with `Resultado`
  // (accept() for Accepted, reject() for Rejected, done() otherwise).
  struct TGuionModal {
    std::function<void(QDialog&)> Accion;
    int Resultado = 0;
  };

  void ResponderMensaje(TModalResult r) { FMensajes.push_back(r); }
  void ResponderAbrir(const QStringList& rutas) { FAbrir.push_back(rutas); }
  void ResponderGuardar(const QString& ruta) { FGuardar.push_back(ruta); }
  void ResponderCarpeta(const QString& ruta) { FCarpetas.push_back(ruta); }
  void ResponderColor(const QColor& c) { FColores.push_back(c); }
  void ResponderModal(std::function<void(QDialog&)> accion, int resultado);
  // Used for modal dialogs when their queue is empty.
  std::function<void(QDialog&)> AlEjecutar;

  const QList<TRegistro>& Registro() const { return FRegistro; }
  QStringList TextosMostrados() const;  // texts of the message boxes, in order
  int Pendientes() const;               // scripted answers not used yet
  void Limpiar();

  TModalResult Mensaje(const QString& texto, const QString& titulo, TMsgDlgType tipo,
                       TMsgDlgButtons botones) override;
  QStringList AbrirArchivo(const TOpcionesArchivo& opciones) override;
  QString GuardarArchivo(const TOpcionesArchivo& opciones) override;
  QString ElegirCarpeta(const QString& titulo, const QString& carpetaInicial) override;
  QColor ElegirColor(const QColor& inicial, const QString& titulo) override;
  int Ejecutar(QDialog& dialogo) override;

 private:
  std::deque<TModalResult> FMensajes;
  std::deque<QStringList> FAbrir;
  std::deque<QString> FGuardar, FCarpetas;
  std::deque<QColor> FColores;
  std::deque<TGuionModal> FModales;
  QList<TRegistro> FRegistro;
};

// The current service.
IServicioDialogos& Dialogos();
// Puts `servicio` in place (nullptr: back to the Qt dialogs); returns the one it replaces.
std::shared_ptr<IServicioDialogos> FijarDialogos(std::shared_ptr<IServicioDialogos> servicio);

// The answer a box gives when it is closed without choosing: Cancel, else No, else OK.
TModalResult RespuestaCierre(TMsgDlgButtons botones);
// The application's title (captions of messages and previews). Kept apart from Qt's display name,
// which the window system appends to the title of every window; empty: the application's name.
void FijarTituloAplicacion(const QString& titulo);
QString TituloAplicacion();
// The caption MessageDlg uses for a kind of message ("Advertencia", "Error", ...).
QString TituloTipoMensaje(TMsgDlgType tipo);
// The suite's messages break lines with a lone "\r" (and "\r\n"); the text with "\n" breaks as a
// message box shows them.
QString LineasMensaje(const QString& texto);
// Applies the default extension to a chosen file name that has none.
QString AplicarExtension(const QString& ruta, const QString& extension);
// "Texto|*.txt|Todos|*.*" -> "Texto (*.txt);;Todos (*.*)".
QString FiltroQt(const QString& filtro);

// The application's exception handler (what the platform's application object does with an error
// an event handler let through): the controls report their errors here, so that every error reaches
// the user one way. By default an error message box; a form installs its own (the maintenance
// form passes them to the host's error library) and puts the previous one back as it goes.
class Exception;
using TManejadorExcepcion = std::function<void(const Exception&)>;
// Returns the handler it replaces; an empty one goes back to the default.
TManejadorExcepcion FijarManejadorExcepcion(TManejadorExcepcion manejador);
// An EAbort is silent.
void MostrarExcepcion(const Exception& e);

// The platform's calls, through the current service.
TModalResult MessageDlg(const QString& texto, TMsgDlgType tipo, TMsgDlgButtons botones);
void ShowMessage(const QString& texto);  // captioned with the application's title
TModalResult MessageBoxQ(const QString& texto, const QString& titulo, TMsgDlgType icono, TMsgDlgButtons botones);
