// The dialog service: the scripted service records what was asked and answers from its queues; the
// Qt service shows real message boxes (driven here offscreen) with Spanish buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include "Dialogos.h"

namespace {

// Two implementations of the dialog service and the text helpers around them are checked here. For
// the scripted one, a fixture installs it through FijarDialogos, a test queues answers, calls the
// global functions or Dialogos(), and then reads back what was recorded. For the Qt one, a
// zero-delay timer is armed before the blocking call, because the code that reads and closes the
// dialog can only run inside that dialog's own event loop. In both cases the answer must be
// prepared before the question is asked.
std::string U(const QString& s) { return s.toStdString(); }

// Puts a scripted service in place for one test and restores the previous one.
class DialogosPrueba : public ::testing::Test {
 protected:
  void SetUp() override {
    FServicio = std::make_shared<TDialogosPrueba>();
    // FijarDialogos hands back the service it replaced. The fixture keeps that one for TearDown
    // and its own pointer to the scripted one, so a test can still queue answers after the
    // handover.
    FAnterior = FijarDialogos(FServicio);
  }
  // The service is shared by the whole process, and gtest runs TearDown even after a fatal
  // assertion, so a failing test does not leave its script to the next one.
  void TearDown() override { FijarDialogos(FAnterior); }
  std::shared_ptr<TDialogosPrueba> FServicio;
  std::shared_ptr<IServicioDialogos> FAnterior;
};

TEST_F(DialogosPrueba, RecordsEveryMessageInOrderWithCaptionKindAndButtons) {
  // Only the first question gets a queued answer. The MessageDlg after it falls back to the
  // default, which is why the records differ in Guionado.
  FServicio->ResponderMensaje(mrYes);
  EXPECT_EQ(MessageBoxQ(QStringLiteral("Consulta Todos los Registros ?"), QString(), mtConfirmation, mbYesNo), mrYes);
  EXPECT_EQ(MessageDlg(QStringLiteral("Query Restringido a Filtrar Siempre"), mtWarning, mbOK), mrOk);
  // The application title is global too and ShowMessage uses it as its caption, so it is saved
  // here and put back before the checks.
  const QString nombreAnterior = TituloAplicacion();
  FijarTituloAplicacion(QStringLiteral("Asignación de Niveles"));
  ShowMessage(QStringLiteral("Hecho"));
  FijarTituloAplicacion(nombreAnterior);

  const auto& r = FServicio->Registro();
  ASSERT_EQ(r.size(), 3);
  EXPECT_EQ(U(r[0].Texto), "Consulta Todos los Registros ?");
  EXPECT_EQ(U(r[0].Titulo), "");
  EXPECT_EQ(r[0].Tipo, mtConfirmation);
  EXPECT_EQ(r[0].Botones, mbYesNo);
  EXPECT_TRUE(r[0].Guionado);
  // MessageDlg takes no caption, so one is chosen from the type: mtWarning gives "Advertencia".
  // MessageBoxQ above was given an empty caption and that is recorded unchanged.
  EXPECT_EQ(U(r[1].Titulo), "Advertencia");
  EXPECT_EQ(r[1].Tipo, mtWarning);
  EXPECT_FALSE(r[1].Guionado);
  EXPECT_EQ(U(r[2].Titulo), "Asignación de Niveles");
  EXPECT_EQ(FServicio->TextosMostrados(),
            QStringList({QStringLiteral("Consulta Todos los Registros ?"),
                         QStringLiteral("Query Restringido a Filtrar Siempre"), QStringLiteral("Hecho")}));
  EXPECT_EQ(FServicio->Pendientes(), 0);
}

TEST_F(DialogosPrueba, UnscriptedQuestionsGetTheCautiousAnswer) {
  // The default is the answer that does least: Cancel if it is offered, otherwise No, otherwise
  // OK. With mbYesNoCancel both No and Cancel are there, and Cancel wins.
  struct Caso {
    TMsgDlgButtons botones;
    TModalResult respuesta;
  } casos[] = {{mbOK, mrOk}, {mbOKCancel, mrCancel}, {mbYesNo, mrNo}, {mbYesNoCancel, mrCancel}};
  for (const Caso& c : casos) EXPECT_EQ(MessageDlg(QStringLiteral("?"), mtConfirmation, c.botones), c.respuesta);
  // With nothing queued, these behave like a cancelled dialog: an empty path or list, or an
  // invalid colour.
  EXPECT_TRUE(FServicio->AbrirArchivo({}).isEmpty());
  EXPECT_TRUE(FServicio->GuardarArchivo({}).isEmpty());
  EXPECT_TRUE(FServicio->ElegirCarpeta(QString(), QString()).isEmpty());
  EXPECT_FALSE(FServicio->ElegirColor(Qt::red, QString()).isValid());
}

TEST_F(DialogosPrueba, FileFolderAndColourAnswersComeFromTheirOwnQueues) {
  // No message box is shown in this test. The answer is queued first so that a shared queue would
  // hand it to the first file request; it must still be pending at the end.
  FServicio->ResponderMensaje(mrNo);
  FServicio->ResponderGuardar(QStringLiteral("/tmp/exportacion"));
  FServicio->ResponderGuardar(QStringLiteral("/tmp/otra.csv"));
  FServicio->ResponderAbrir({QStringLiteral("/tmp/a.docx"), QStringLiteral("/tmp/b.docx")});
  FServicio->ResponderCarpeta(QStringLiteral("/tmp"));
  FServicio->ResponderColor(QColor(Qt::yellow));

  TOpcionesArchivo o;
  o.Titulo = QStringLiteral("Exportar");
  o.ExtensionDefecto = QStringLiteral("txt");
  o.Filtro = QStringLiteral("Texto|*.txt");
  EXPECT_EQ(U(Dialogos().GuardarArchivo(o)), "/tmp/exportacion.txt");  // default extension applied
  EXPECT_EQ(U(Dialogos().GuardarArchivo(o)), "/tmp/otra.csv");        // an extension given stays
  EXPECT_EQ(Dialogos().AbrirArchivo({}).size(), 2);
  EXPECT_EQ(U(Dialogos().ElegirCarpeta(QStringLiteral("Carpeta"), QString())), "/tmp");
  EXPECT_EQ(Dialogos().ElegirColor(Qt::white, QString()), QColor(Qt::yellow));
  EXPECT_EQ(FServicio->Pendientes(), 1);  // the message answer was not asked for
  // Entry 0 is the first request made, not the first answer queued. The filter is recorded as the
  // caller wrote it, before any conversion to Qt's form.
  EXPECT_EQ(U(FServicio->Registro()[0].Opciones.Filtro), "Texto|*.txt");
  EXPECT_EQ(U(FServicio->Registro()[0].Titulo), "Exportar");
}

// A small dialog with a name box whose accept() refuses an empty name, as real dialogs do.
class TDlgNombre : public QDialog {
 public:
  TDlgNombre() {
    // The service records a dialog under a path that ends in this object name, so the check for
    // "/DlgNombre" depends on it.
    setObjectName(QStringLiteral("DlgNombre"));
    setWindowTitle(QStringLiteral("Renombrar"));
    auto* capa = new QVBoxLayout(this);
    Nombre = new QLineEdit(this);
    Botones = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    capa->addWidget(Nombre);
    capa->addWidget(Botones);
    // accept() is virtual, so the call through the QDialog pointer still reaches the override
    // below and the OK button cannot skip the name check.
    connect(Botones, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
  }
  void accept() override {
    // A name made only of spaces counts as empty. Returning without calling the base leaves the
    // dialog open and sets no result.
    if (!Nombre->text().trimmed().isEmpty()) QDialog::accept();
  }
  QLineEdit* Nombre;
  QDialogButtonBox* Botones;
};

TEST_F(DialogosPrueba, ModalScriptActsOnTheShownDialog) {
  // Scripts are used up in the order they are queued, one for each dialog run. The second argument
  // is the result to apply if the script leaves the dialog open; here the click on OK closes it
  // first, so Rejected is not used.
  FServicio->ResponderModal(
      [](QDialog& d) {
        // The cast holds only because the first script meets d1, a TDlgNombre. Changing the order
        // of the scripts or the dialogs would break it.
        auto& dlg = static_cast<TDlgNombre&>(d);
        EXPECT_TRUE(dlg.Nombre->isVisible());
        QTest::keyClicks(dlg.Nombre, QStringLiteral("SQL002"));
        QTest::mouseClick(dlg.Botones->button(QDialogButtonBox::Ok), Qt::LeftButton);
      },
      QDialog::Rejected);
  FServicio->ResponderModal(nullptr, QDialog::Accepted);  // accepted with an empty name: refused
  // A code other than Accepted ends the dialog with that number, so d3 returns 5 although its name
  // is empty.
  FServicio->ResponderModal(nullptr, 5);

  TDlgNombre d1;
  EXPECT_EQ(Dialogos().Ejecutar(d1), QDialog::Accepted);
  EXPECT_EQ(U(d1.Nombre->text()), "SQL002");
  EXPECT_FALSE(d1.isVisible());

  TDlgNombre d2;
  // Accepted goes through the dialog's own accept(), which refuses the empty name. The service
  // then ends the dialog as rejected and marks the entry SeQuedoAbierto.
  EXPECT_EQ(Dialogos().Ejecutar(d2), QDialog::Rejected);
  EXPECT_FALSE(d2.isVisible());

  TDlgNombre d3;
  EXPECT_EQ(Dialogos().Ejecutar(d3), 5);

  const auto& r = FServicio->Registro();
  ASSERT_EQ(r.size(), 3);
  EXPECT_EQ(r[0].Clase, TDialogosPrueba::TClase::Modal);
  EXPECT_EQ(U(r[0].Titulo), "Renombrar");
  EXPECT_TRUE(r[0].Dialogo.endsWith(QLatin1String("/DlgNombre")));
  EXPECT_FALSE(r[0].SeQuedoAbierto);
  EXPECT_TRUE(r[1].SeQuedoAbierto);

  // With the queue empty, AlEjecutar plays the user; without it the dialog is rejected.
  FServicio->AlEjecutar = [](QDialog& d) { d.done(9); };
  TDlgNombre d4;
  EXPECT_EQ(Dialogos().Ejecutar(d4), 9);
  FServicio->AlEjecutar = nullptr;
  TDlgNombre d5;
  EXPECT_EQ(Dialogos().Ejecutar(d5), QDialog::Rejected);
}

TEST(Dialogos, ReplacingTheServiceAndBack) {
  auto prueba = std::make_shared<TDialogosPrueba>();
  auto anterior = FijarDialogos(prueba);
  EXPECT_EQ(&Dialogos(), prueba.get());
  // A null service brings back a Qt one instead of leaving none, and the call still returns the
  // scripted service it displaced.
  EXPECT_EQ(FijarDialogos(nullptr), prueba);
  EXPECT_NE(dynamic_cast<TDialogosQt*>(&Dialogos()), nullptr);
  FijarDialogos(anterior);
}

TEST(Dialogos, FilterAndExtensionHelpers) {
  // Name and pattern alternate between bars, several patterns are split by semicolons, and a name
  // that already shows its pattern does not get it twice.
  struct Caso {
    const char* plataforma;
    const char* qt;
  } filtros[] = {
      {"Texto|*.txt", "Texto (*.txt)"},
      {"Archivos XML|*.xml|Todos|*.*", "Archivos XML (*.xml);;Todos (*.*)"},
      {"Documentos|*.doc;*.docx", "Documentos (*.doc *.docx)"},
      {"Texto (*.txt)|*.txt", "Texto (*.txt)"},
      {"", ""},
  };
  for (const Caso& c : filtros) EXPECT_EQ(U(FiltroQt(QString::fromUtf8(c.plataforma))), c.qt) << c.plataforma;

  // An extension may come with or without its dot, and a trailing dot in the path is not doubled.
  // The dot in the folder "v1.2" does not count as an extension, and an empty path stays empty, so
  // a cancelled dialog still reads as cancelled.
  struct CasoExt {
    const char* ruta;
    const char* ext;
    const char* resultado;
  } extensiones[] = {
      {"/tmp/a", "txt", "/tmp/a.txt"},   {"/tmp/a", ".xml", "/tmp/a.xml"}, {"/tmp/a.csv", "txt", "/tmp/a.csv"},
      {"/tmp/a.", "txt", "/tmp/a.txt"}, {"/tmp/a", "", "/tmp/a"},         {"", "txt", ""},
      {"/tmp/v1.2/a", "txt", "/tmp/v1.2/a.txt"},
  };
  for (const CasoExt& c : extensiones)
    EXPECT_EQ(U(AplicarExtension(QString::fromUtf8(c.ruta), QString::fromUtf8(c.ext))), c.resultado) << c.ruta;
}

// The real message box, answered by clicking or by Escape as a user would.
TEST(DialogosQt, MessageBoxShowsSpanishButtonsAndReturnsThePressedOne) {
  TDialogosQt qt;
  QString titulo, texto;
  QStringList botones;
  QMessageBox::Icon icono = QMessageBox::NoIcon;
  auto responder = [&](const QString& boton) {
    // The button name is copied because the timer fires after responder has returned, when the
    // caller's temporary string is gone. The other variables live as long as the test and are
    // taken by reference.
    QTimer::singleShot(0, [&, boton] {
      auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(caja, nullptr);
      titulo = caja->windowTitle();
      texto = caja->text();
      icono = caja->icon();
      botones.clear();
      for (QAbstractButton* b : caja->buttons()) botones << b->text();
      if (boton == QLatin1String("Escape")) {
        QTest::keyClick(caja, Qt::Key_Escape);
        return;
      }
      for (QAbstractButton* b : caja->buttons())
        if (b->text() == boton) QTest::mouseClick(b, Qt::LeftButton);
    });
  };

  responder(QStringLiteral("&No"));
  EXPECT_EQ(qt.Mensaje(QStringLiteral("¿Borrar?"), QStringLiteral("Notas"), mtConfirmation, mbYesNo), mrNo);
  EXPECT_EQ(U(titulo), "Notas");
  EXPECT_EQ(U(texto), "¿Borrar?");
  EXPECT_EQ(icono, QMessageBox::Question);
  // Sorted so that the check does not depend on the order in which the box lists its buttons.
  botones.sort();
  EXPECT_EQ(botones, QStringList({QStringLiteral("&No"), QStringLiteral("&Sí")}));

  responder(QStringLiteral("&Sí"));
  EXPECT_EQ(qt.Mensaje(QStringLiteral("x"), QString(), mtWarning, mbYesNoCancel), mrYes);
  EXPECT_EQ(icono, QMessageBox::Warning);

  responder(QStringLiteral("Escape"));
  EXPECT_EQ(qt.Mensaje(QStringLiteral("x"), QString(), mtError, mbYesNoCancel), mrCancel);
  EXPECT_EQ(icono, QMessageBox::Critical);

  responder(QStringLiteral("Escape"));
  // Without a Cancel button Escape means No, while in the three-button box above it means Cancel.
  EXPECT_EQ(qt.Mensaje(QStringLiteral("x"), QString(), mtConfirmation, mbYesNo), mrNo);

  responder(QStringLiteral("Aceptar"));
  EXPECT_EQ(qt.Mensaje(QStringLiteral("x"), QString(), mtInformation, mbOKCancel), mrOk);
  EXPECT_EQ(icono, QMessageBox::Information);
}

// The real file and colour dialogs get the title, filter and folder, and the answer comes back with
// the default extension.
TEST(DialogosQt, SaveDialogAppliesTheDefaultExtensionAndTheFilter) {
  QTemporaryDir dir;
  TDialogosQt qt;
  QString titulo, carpeta;
  QStringList filtros;
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    titulo = d->windowTitle();
    filtros = d->nameFilters();
    carpeta = d->directory().absolutePath();
    d->selectFile(dir.filePath(QStringLiteral("exportacion")));
    // accept() is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(d, "accept");
  });
  TOpcionesArchivo o;
  o.Titulo = QStringLiteral("Exportar");
  o.CarpetaInicial = dir.path();
  o.Filtro = QStringLiteral("Archivos XML|*.xml");
  o.ExtensionDefecto = QStringLiteral("xml");
  EXPECT_EQ(U(qt.GuardarArchivo(o)), U(dir.filePath(QStringLiteral("exportacion.xml"))));
  EXPECT_EQ(U(titulo), "Exportar");
  EXPECT_EQ(filtros, QStringList{QStringLiteral("Archivos XML (*.xml)")});
  EXPECT_EQ(U(carpeta), U(QDir(dir.path()).absolutePath()));

  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    d->reject();
  });
  // A cancelled save gives an empty path; the default extension is not added to it.
  EXPECT_TRUE(qt.GuardarArchivo(o).isEmpty());

  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    d->setCurrentColor(QColor(10, 20, 30));
    d->accept();
  });
  EXPECT_EQ(qt.ElegirColor(Qt::white, QStringLiteral("Color Foco")), QColor(10, 20, 30));
}

}  // namespace

TEST(LineasMensaje, LosSaltosDeLaSuiteSonSaltosDeLinea) {
  // A "\r\n" pair is one break and a lone "\r" is one too. In "a\n\rb\r" the order is reversed, so
  // "\n" and "\r" count as two breaks and the last "\r" as a third.
  struct {
    const char* Entrada;
    const char* Salida;
  } const casos[] = {{"Quorvex\rUsuario bloqueado", "Quorvex\nUsuario bloqueado"},
                     {"a\r\nb", "a\nb"},
                     {"a\n\rb\r", "a\n\nb\n"},
                     {"sin saltos", "sin saltos"},
                     {"", ""}};
  for (const auto& c : casos) EXPECT_EQ(LineasMensaje(QString::fromUtf8(c.Entrada)), QString::fromUtf8(c.Salida)) << c.Entrada;
}

// A text from the server or a user reaches the message box as plain text with its line breaks:
// markup in it is shown as written, never rendered (no picture fetched, no link made).
TEST(DialogosQt, ElMensajeSeMuestraComoTextoPlano) {
  // Starts at a value the test does not expect, so the check passes only if the timer really read
  // the box.
  Qt::TextFormat formato = Qt::RichText;
  QString visto;
  QTimer::singleShot(0, [&] {
    auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(caja, nullptr);
    formato = caja->textFormat();
    visto = caja->text();
    caja->done(QMessageBox::Ok);
  });
  TDialogosQt d;
  d.Mensaje("Quorvex\r<b>Usuario</b> <img src=\"http://127.0.0.1:1/x.png\">", "Título", mtError, mbOK);
  EXPECT_EQ(formato, Qt::PlainText);
  EXPECT_EQ(visto, "Quorvex\n<b>Usuario</b> <img src=\"http://127.0.0.1:1/x.png\">");
}
