#include "Anfitrion.h"

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QMenuBar>
#include <QPainter>
#include <QApplication>
#include <QIcon>
#include <QUuid>
#include <QVBoxLayout>

#include "BibliotecasHost.h"
#include "DlgLogin.h"
#include "Dialogos.h"
#include "Excepciones.h"
#include "Fuentes.h"
#include "FuncionesHost.h"
#include "LineaAnfitrion.h"

QIcon IconoQuorvex() {
  // Drawn, not a file: the suite's navy with its initial, sharp at every size the desktop asks.
  QIcon icono;
  for (int lado : {16, 24, 32, 48, 64, 128, 256}) {
    QPixmap p(lado, lado);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(0x1F, 0x4E, 0x79));
    g.drawRoundedRect(QRectF(0, 0, lado, lado), lado * 0.18, lado * 0.18);
    QFont f(QStringLiteral("Liberation Sans"));
    f.setBold(true);
    f.setPixelSize(qRound(lado * 0.72));
    g.setFont(f);
    g.setPen(Qt::white);
    g.drawText(QRect(0, 0, lado, lado), Qt::AlignCenter, QStringLiteral("Q"));
    g.end();
    icono.addPixmap(p);
  }
  return icono;
}

TVentanaAnfitrion::TVentanaAnfitrion(std::shared_ptr<TModuloHost> modulo, QWidget* ventanaModulo)
    : FModulo(std::move(modulo)), FVentana(ventanaModulo) {
  setObjectName(QStringLiteral("VentanaAnfitrion"));
  AplicarFuenteModulo(this);
  const QString titulo = ventanaModulo && !ventanaModulo->windowTitle().isEmpty() ? ventanaModulo->windowTitle()
                                                                                   : QStringLiteral("Módulo");
  setWindowTitle(QStringLiteral("Quorvex - ") + titulo);
  FContenedor = new QWidget(this);
  FContenedor->setObjectName(QStringLiteral("PnlModulo"));
  auto* l = new QVBoxLayout(FContenedor);
  l->setContentsMargins(0, 0, 0, 0);
  if (ventanaModulo) {
    ventanaModulo->setParent(FContenedor);
    l->addWidget(ventanaModulo);
    // setParent hides a widget, so it has to be shown again inside the container.
    ventanaModulo->show();
  }
  setCentralWidget(FContenedor);
  // Closing from the keyboard too; the frame's client area (what the module gets) is below the menu.
  auto* sesion = menuBar()->addMenu(QStringLiteral("&Sesión"));
  sesion->setObjectName(QStringLiteral("MnuSesion"));
  AccSalir = sesion->addAction(QStringLiteral("&Salir"), this, &QWidget::close);
  AccSalir->setObjectName(QStringLiteral("MnuSalir"));
  AccSalir->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  FContenedor->installEventFilter(this);
  resize(900, 620);
}

TVentanaAnfitrion::~TVentanaAnfitrion() { Descargar(); }

bool TVentanaAnfitrion::eventFilter(QObject* o, QEvent* e) {
  // The module keeps 18 and 2 pixels off what it is given (the border of the suite's own frame);
  // this frame has none, so it is handed them too and the module fills it.
  if (o == FContenedor && e->type() == QEvent::Resize && FModulo)
    FModulo->CambiarTamano(FContenedor->height() + 18, FContenedor->width() + 2);
  return QMainWindow::eventFilter(o, e);
}

void TVentanaAnfitrion::closeEvent(QCloseEvent* e) {
  // The module answers first: it may ask about unsaved work, and the user may stay.
  if (FVentana && FModulo && !FVentana->close()) {
    e->ignore();
    return;
  }
  Descargar();
  e->accept();
}

void TVentanaAnfitrion::Descargar() {
  // Closing the window runs this and the destructor runs it again; the reset at the end turns the
  // second call into a no-op.
  if (!FModulo) return;
  // The module closes and destroys its own window; it leaves the frame first.
  if (FVentana) {
    FVentana->hide();
    FVentana->setParent(nullptr);
  }
  FModulo->Descargar();
  FModulo.reset();
}

TAnfitrion::TAnfitrion(std::shared_ptr<TModuloHost> modulo, TDatosSesion inicial)
    : FModulo(std::move(modulo)), FSesion(std::move(inicial)) {}

bool TAnfitrion::Iniciar() {
  // Every window of the program (login, main window, the module's dialogs) shows it.
  // The installed icon (the package's SVG and PNGs in the icon theme), else the drawn one.
  if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("quorvex"), IconoQuorvex()));
  TBibliotecasHost::Global().FijarCarpeta(TModuloHost::CarpetaBibliotecas(FModulo->Ruta()));
  // A module that cannot be loaded is said before anyone types a password for it.
  try {
    FModulo->Abrir();
  } catch (const Exception& e) {
    MessageDlg(e.Message(), mtError, mbOK);
    return false;
  }
  QWidget* ventana = nullptr;
  TDlgLogin login(FSesion);
  login.AlIngresar = [&](const TDatosSesion& d) {
    // The menu's one-time hand-over, taken by the module at its start-up (missing library: none).
    SetParamsHost(QUuid::createUuid().toString(QUuid::WithoutBraces));
    ventana = FModulo->Cargar(d);
    FSesion = d;
  };
  if (Dialogos().Ejecutar(login) != QDialog::Accepted || !ventana) return false;
  FSesion.Password.clear();
  GuardarUltimaSesion(FSesion);
  FVentana = std::make_unique<TVentanaAnfitrion>(FModulo, ventana);
  FVentana->show();
  return true;
}
