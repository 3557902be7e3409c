// Information links on real labels, offscreen: the key texts and the conditions they give, the
// launched command lines, the program-update library and library targets loaded from a folder of
// test libraries, web addresses through the host's parameter library, the look under the mouse
// and the keyboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "BibliotecasHost.h"
#include "DBCmbCodigoBox.h"
#include "DBControles.h"
#include "DataSet.h"
#include "DataSource.h"
#include "Dialogos.h"
#include "Fuentes.h"
#include "FuncionesHost.h"
#include "Lanzador.h"
#include "QInfoAyuda.h"
#include "Vinculos.h"

namespace {

class PruebaInfoAyuda : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp.isValid());
    dialogos = std::make_shared<TDialogosPrueba>();
    dialogosAntes = FijarDialogos(dialogos);
    lanzador = std::make_shared<TLanzadorPrueba>();
    lanzadorAntes = FijarLanzador(lanzador);
    registro = temp.filePath("registro");
    qputenv("QVX_REGISTRO_VINCULOS", QFile::encodeName(registro));
    TBibliotecasHost::Global().FijarCarpeta(QVX_CARPETA_VINCULOS);

    ds.FieldDefs().Add("COD_EMPR", TFieldType::ftSmallint, 0);
    ds.FieldDefs().Add("COD_EMPL", TFieldType::ftString, 15);
    ds.FieldDefs().Add("NRO_CONT", TFieldType::ftInteger, 0);
    ds.CreateDataSet();
    ds.AppendRecord({3, " 1020 ", 4});
    ds.AppendRecord({3, "O'Hara", QVariant()});
    ds.AppendRecord({3, QVariant(), 9});
    ds.First();
    src.SetDataSet(&ds);

    // Two kinds of the module's data-aware controls as the labels' buddies.
    auto* caja = new QVBoxLayout(&vista);
    edtEmpl = new TDBEdit(&vista);
    edtEmpl->SetDataSource(&src);
    edtEmpl->SetDataField("COD_EMPL");
    edtCont = new TDBCmbCodigoBox(&vista);
    edtCont->SetDataSource(&src);
    edtCont->SetDataField("NRO_CONT");
    for (auto [label, control, campo] : {std::tuple<QLabel**, QWidget*, const char*>{&lblEmpl, edtEmpl, "COD_EMPL"}, {&lblCont, edtCont, "NRO_CONT"}}) {
      *label = new QLabel(QString("Etiqueta ") + campo, &vista);
      (*label)->setObjectName(QString("Lbl") + campo);
      (*label)->setBuddy(control);
      caja->addWidget(*label);
      caja->addWidget(control);
    }
    suelta = new QLabel("Sin control", &vista);
    caja->addWidget(suelta);
    AplicarFuenteModulo(&vista);
    vista.show();
    QApplication::processEvents();
  }
  void TearDown() override {
    info.reset();
    qunsetenv("QVX_REGISTRO_VINCULOS");
    qunsetenv("QVX_TRASPASO_SESION");
    TBibliotecasHost::Global().FijarCarpeta(QString());
    FijarLanzador(lanzadorAntes);
    FijarDialogos(dialogosAntes);
  }

  QStringList Registro() {
    QFile f(registro);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  }
  void Click(QLabel* l, Qt::MouseButton b = Qt::LeftButton) { QTest::mouseClick(l, b, {}, l->rect().center()); }
  QStringList Programas() {
    QStringList r;
    for (const auto& l : lanzador->Lanzamientos()) r << l.Destino + " | " + l.Argumentos.join(" | ");
    return r;
  }

  QTemporaryDir temp;
  QString registro;
  std::shared_ptr<TDialogosPrueba> dialogos;
  std::shared_ptr<IServicioDialogos> dialogosAntes;
  std::shared_ptr<TLanzadorPrueba> lanzador;
  std::shared_ptr<ILanzador> lanzadorAntes;
  TDataSet ds;
  TDataSource src;
  QWidget vista;
  QLabel *lblEmpl = nullptr, *lblCont = nullptr, *suelta = nullptr;
  TDBEdit* edtEmpl = nullptr;
  TDBCmbCodigoBox* edtCont = nullptr;
  std::unique_ptr<TQInfoAyuda> info = std::make_unique<TQInfoAyuda>();
};

TEST_F(PruebaInfoAyuda, LlavesDeInformacion) {
  info->CrearLlavesInformacion("cod_empl;nro_cont;", "COD_EMPL;NRO_CONT;", lblCont);
  EXPECT_EQ(info->LlaveInformacion(lblCont), "cod_empl,COD_EMPL;nro_cont,NRO_CONT;");
  // Extra items on one side are left out; nothing to pair stores nothing.
  info->CrearLlavesInformacion("cod_terc;x", "COD_EMPL", lblEmpl);
  EXPECT_EQ(info->LlaveInformacion(lblEmpl), "cod_terc,COD_EMPL;");
  info->CrearLlavesInformacion(";", ";", suelta);
  EXPECT_EQ(info->LlaveInformacion(suelta), "");
  // A second call replaces the label's key text.
  info->CrearLlavesInformacion("cod_empl", "COD_EMPL", lblCont);
  EXPECT_EQ(info->LlaveInformacion(lblCont), "cod_empl,COD_EMPL;");
}

TEST_F(PruebaInfoAyuda, CondicionesPorRegistro) {
  info->CrearLlavesInformacion("cod_empl;nro_cont", "COD_EMPL;NRO_CONT", lblCont);
  struct TCaso {
    int Registro;
    QString ConLlave, SinLlave;
  };
  // Record 1: trimmed text and a number; 2: a quote in the text, a null number (0, and no
  // condition for the buddy alone); 3: a null text compares with '0'.
  const TCaso casos[] = {
      {1, " AND UPPER(cod_empl) = UPPER ('1020') AND nro_cont = 4", "AND UPPER(COD_EMPL) = UPPER('1020')"},
      {2, " AND UPPER(cod_empl) = UPPER ('O''Hara') AND nro_cont = 0", "AND UPPER(COD_EMPL) = UPPER('O''Hara')"},
      {3, " AND UPPER(cod_empl) = UPPER ('0') AND nro_cont = 9", ""},
  };
  for (const TCaso& c : casos) {
    ds.SetRecNo(c.Registro);
    EXPECT_EQ(info->Condicion(lblCont), c.ConLlave) << c.Registro;
    EXPECT_EQ(info->Condicion(lblEmpl), c.SinLlave) << c.Registro;
  }
  ds.SetRecNo(1);
  EXPECT_EQ(info->Condicion(suelta), "");  // no buddy, no key: the target opens unfiltered
  // A key text on a label with no data behind it says so.
  info->CrearLlavesInformacion("cod_empl", "COD_EMPL", suelta);
  EXPECT_THROW(info->Condicion(suelta), Exception);
}

TEST_F(PruebaInfoAyuda, ClickEnLaEtiquetaActualizaYEjecutaElPrograma) {
  ASSERT_TRUE(info->AsignarEventosMouseDown({lblEmpl, lblCont, suelta}, {"/opt/quorvex/bin/QBiEmple", "c:\\Quorvex\\QNmContr.exe", QVariant()}));
  info->CrearLlavesInformacion("cod_empl;nro_cont", "COD_EMPL;NRO_CONT", lblCont);
  EXPECT_EQ(info->ListaObjetosControls().size(), 2u);  // a null path links nothing
  EXPECT_EQ(info->Vinculo(suelta), nullptr);

  Click(lblEmpl);
  Click(lblCont, Qt::RightButton);  // only the left button
  Click(lblCont);
  Click(suelta);
  EXPECT_EQ(Programas(), (QStringList{"/opt/quorvex/bin/QBiEmple | AND UPPER(COD_EMPL) = UPPER('1020')",
                                      "c:\\Quorvex\\QNmContr.exe |  AND UPPER(cod_empl) = UPPER ('1020') AND nro_cont = 4"}));
  // The update library is told each program's file name before it starts.
  EXPECT_EQ(Registro(), (QStringList{"actprogserv QBiEmple", "actprogserv QNmContr.exe"}));
  EXPECT_TRUE(dialogos->TextosMostrados().isEmpty());
}

TEST_F(PruebaInfoAyuda, SinLibreriaDeActualizacionElProgramaIgualArranca) {
  TBibliotecasHost::Global().FijarCarpeta(temp.filePath("vacia"));
  info->AsignarEventosMouseDown({lblEmpl}, {"/opt/quorvex/bin/QBiEmple"});
  ds.SetRecNo(3);  // null key, no key text: no condition
  Click(lblEmpl);
  EXPECT_EQ(Programas(), QStringList{"/opt/quorvex/bin/QBiEmple | "});
  EXPECT_TRUE(dialogos->TextosMostrados().isEmpty());
  // A program that cannot start says why.
  lanzador->Resultado = false;
  lanzador->Error = "no existe";
  Click(lblEmpl);
  ASSERT_EQ(dialogos->TextosMostrados().size(), 1);
  EXPECT_TRUE(dialogos->TextosMostrados()[0].contains("no existe"));
}

TEST_F(PruebaInfoAyuda, DestinosDeLibreriaConParametros) {
  const quintptr tareas = 4242;
  ASSERT_TRUE(info->AsignarEventosMouseDownDLL(
      {lblEmpl, lblCont, suelta}, tareas,
      {QVariantList{"c:\\Quorvex\\QOrVinculoPrueba.dll", "ANA 77 3A"}, QVariantList{QVariant(), "x"}, QVariant()}));
  EXPECT_EQ(info->ListaObjetosControls().size(), 1u);
  Click(lblEmpl);
  Click(lblCont);
  EXPECT_EQ(Registro(), QStringList{"FQOrVinculoPrueba 4242 ANA 77 3A \"AND UPPER(COD_EMPL) = UPPER('1020')\""});
  EXPECT_TRUE(lanzador->Lanzamientos().isEmpty());
  // A library that is not in the host's folder is said, and nothing runs.
  ASSERT_TRUE(info->AsignarEventosMouseDownDLL({lblEmpl}, tareas, {QVariant(QVariantList{"QOrNoEsta.dll", "p"})}));
  Click(lblEmpl);
  ASSERT_EQ(dialogos->TextosMostrados().size(), 1);
  EXPECT_TRUE(dialogos->TextosMostrados()[0].startsWith("No fue posible cargar la librería QOrNoEsta.dll"));
}

TEST_F(PruebaInfoAyuda, DireccionWebConLaEmpresaDelRegistro) {
  const QString base = "https://web.quorvex.local/bi/emple?K=";
  info->AsignarEventosMouseDown({lblEmpl}, {base + FStGn_Revolver("u&s&1&m")});
  // Without the parameter library: its message, nothing opened.
  Click(lblEmpl);
  ASSERT_EQ(dialogos->TextosMostrados().size(), 1);
  EXPECT_EQ(dialogos->TextosMostrados()[0], MensajeSinLibreriaParametros());
  EXPECT_TRUE(lanzador->Lanzamientos().isEmpty());

  qputenv("QVX_TRASPASO_SESION", QFile::encodeName(temp.filePath("traspaso")));
  TBibliotecasHost::Global().FijarCarpeta(QVX_CARPETA_LIB);
  Click(lblEmpl);
  EXPECT_EQ(GetParamsHost().value_or("<sin biblioteca>"), IdentificacionProducto());
  ASSERT_EQ(lanzador->Lanzamientos().size(), 1);
  const QString url = lanzador->Lanzamientos()[0].Destino;
  ASSERT_TRUE(url.startsWith(base));
  EXPECT_EQ(FStGn_Desrevolver(url.mid(base.size())).value_or("?"), "u&s&3&m&\"AND UPPER(COD_EMPL) = UPPER('1020')\"");
  // The default browser refused: the desktop's browser command is tried.
  lanzador->Limpiar();
  lanzador->Resultado = false;
  Click(lblEmpl);
  ASSERT_EQ(lanzador->Lanzamientos().size(), 2);
  EXPECT_EQ(lanzador->Lanzamientos()[1].Destino, "x-www-browser");
}

TEST_F(PruebaInfoAyuda, AspectoBajoElMouseYDosAsignacionesReemplazan) {
  const QColor antes = lblEmpl->palette().color(QPalette::WindowText);
  const Qt::FocusPolicy focoAntes = lblEmpl->focusPolicy();
  info->AsignarEventosMouseDown({lblEmpl}, {"/bin/a"});
  EXPECT_EQ(lblEmpl->cursor().shape(), Qt::PointingHandCursor);
  const auto azules = [](QLabel* l) {
    const QImage img = l->grab().toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QColor c = img.pixelColor(x, y);
        n += c.blue() > 200 && c.red() < 60 && c.green() < 60 ? 1 : 0;
      }
    return n;
  };
  EXPECT_EQ(azules(lblEmpl), 0);
  QEvent entra(QEvent::Enter);
  QApplication::sendEvent(lblEmpl, &entra);
  EXPECT_EQ(lblEmpl->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  EXPECT_GT(azules(lblEmpl), 10);
  QEvent sale(QEvent::Leave);
  QApplication::sendEvent(lblEmpl, &sale);
  EXPECT_EQ(lblEmpl->palette().color(QPalette::WindowText), antes);

  // The second assignment replaces the first: the old label is a plain label again.
  info->AsignarEventosMouseDown({lblCont}, {"/bin/b"});
  EXPECT_EQ(info->Vinculo(lblEmpl), nullptr);
  EXPECT_NE(lblEmpl->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(lblEmpl->focusPolicy(), focoAntes);
  Click(lblEmpl);
  Click(lblCont);
  EXPECT_EQ(Programas(), QStringList{"/bin/b | AND NRO_CONT = 4"});
  // Counts that differ change nothing.
  EXPECT_FALSE(info->AsignarEventosMouseDown({lblEmpl, lblCont}, {"/bin/c"}));
  EXPECT_NE(info->Vinculo(lblCont), nullptr);
}

TEST_F(PruebaInfoAyuda, ElTecladoLlegaAlVinculo) {
  info->AsignarEventosMouseDown({lblCont}, {"/bin/b"});
  edtCont->setFocus();
  QApplication::processEvents();
  // Tab goes from the last control to the linked label (the unlinked one is passed by); Return
  // runs its link.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), lblCont);
  EXPECT_EQ(lblCont->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  QTest::keyClick(lblCont, Qt::Key_Return);
  QTest::keyClick(lblCont, Qt::Key_Space);
  EXPECT_EQ(lanzador->Lanzamientos().size(), 2);
  QTest::keyClick(lblCont, Qt::Key_Tab);
  EXPECT_NE(lblCont->palette().color(QPalette::WindowText), QColor(0, 0, 255));
}

TEST_F(PruebaInfoAyuda, EtiquetaBorradaNoDejaVinculoColgado) {
  info->AsignarEventosMouseDown({lblEmpl, lblCont}, {"/bin/a", "/bin/b"});
  delete lblEmpl;
  lblEmpl = nullptr;
  EXPECT_TRUE(info->AsignarEventosMouseDown({lblCont}, {"/bin/c"}));
  Click(lblCont);
  EXPECT_EQ(Programas(), QStringList{"/bin/c | AND NRO_CONT = 4"});
}

}  // namespace
