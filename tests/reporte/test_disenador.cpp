// The report designer driven offscreen: move and resize with the mouse and the keyboard, edit a
// text, its font and a band's height, add a field, delete, undo, save back and reload, cancel.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "ComunReporte.h"
#include "DataSet.h"
#include "Dialogos.h"
#include "DisenadorReporte.h"
#include "Fuentes.h"
#include "Reporte.h"
#include "ReportePreparado.h"

namespace {

// Opens the report designer on a small report and drives it with simulated mouse and key events,
// then compares the working copy, the panel controls and the original report. TFixtura supplies
// three records, a page header and a master band, and puts a scripted dialog service in place for
// as long as it lives. Edits go to the copy that Trabajo returns, and R changes when the design is
// saved. The fixture is declared before the designer that takes its report, so it outlives it.
struct TFixtura {
  TDataSet Ds;
  // Declared after Ds and so destroyed before it: the report is given a pointer to that dataset.
  TReporte R;
  int Llamadas = 0;  // of the master band's before-print callback
  std::shared_ptr<TDialogosPrueba> Guion = std::make_shared<TDialogosPrueba>();
  std::shared_ptr<IServicioDialogos> Previo;
  TFixtura() {
    Previo = FijarDialogos(Guion);
    Ds.FieldDefs().Add("COD", TFieldType::ftInteger);
    Ds.FieldDefs().Add("NOM", TFieldType::ftString, 40);
    Ds.CreateDataSet();
    // Gives 111 "Persona 1", 222 "Persona 2" and 333 "Persona 3"; later tests look for the second
    // record in the printed text.
    for (int i = 1; i <= 3; ++i) Ds.AppendRecord({i * 111, QStringLiteral("Persona %1").arg(i)});
    R.Nombre = "Diseño";
    R.AgregarDataSet("QryDatos", &Ds);
    TPaginaReporte* p = R.AgregarPagina("Page1");
    p->AgregarBanda(TTipoBanda::btEncabezadoPagina, 30, "PageHeader1")->AgregarTexto(0, 0, 200, 20, "Título", "MemoTitulo");
    TBandaReporte* m = p->AgregarBanda(TTipoBanda::btDatosMaestro, 20, "MasterData1");
    m->DataSet = "QryDatos";
    m->AgregarTexto(0, 0, 300, 20, "[QryDatos.\"NOM\"]", "MemoNom");
    // The callback holds this, so a fixture must not be copied or moved once built.
    m->OnBeforePrint = [this](TBandaReporte&) { ++Llamadas; };
  }
  // The dialog service is shared by the whole process; without this the next test would start with
  // the script of this one.
  ~TFixtura() { FijarDialogos(Previo); }
  TObjetoReporte* Objeto(TFrmDisenadorReporte& d, const char* n) { return d.Trabajo().BuscarObjeto(n); }
};

QPoint Centro(const QRectF& r) { return r.center().toPoint(); }

TEST(Disenador, MoverConElRatonGuardarYRecargar) {
  TFixtura f;
  TFrmDisenadorReporte d(f.R);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  TObjetoReporte* o = f.Objeto(d, "MemoNom");
  ASSERT_TRUE(o);
  const QPoint desde = Centro(d.RectanguloObjeto(o));
  QTest::mousePress(d.Lienzo, Qt::LeftButton, {}, desde);
  EXPECT_EQ(d.ObjetoSeleccionado(), o);
  EXPECT_EQ(d.TrvEstructura->currentItem()->text(0), "MemoNom");
  // Offsets count from the press point: the drag ends at (40, 5), not at the sum of both moves.
  QTest::mouseMove(d.Lienzo, desde + QPoint(20, 2));
  QTest::mouseMove(d.Lienzo, desde + QPoint(40, 5));
  QTest::mouseRelease(d.Lienzo, Qt::LeftButton, {}, desde + QPoint(40, 5));
  EXPECT_DOUBLE_EQ(o->Izquierda, 40);
  EXPECT_DOUBLE_EQ(o->Arriba, 5);
  EXPECT_DOUBLE_EQ(d.SpnIzquierda->value(), 40);
  EXPECT_DOUBLE_EQ(f.R.BuscarObjeto("MemoNom")->Izquierda, 0) << "the report changes only when saved";
  // the resize handle at the lower right corner
  const QRectF caja = d.RectanguloObjeto(o);
  // One pixel inside the corner, so that the press still falls on the object's handle after
  // rounding.
  const QPoint esquina = caja.bottomRight().toPoint() - QPoint(1, 1);
  QTest::mousePress(d.Lienzo, Qt::LeftButton, {}, esquina);
  QTest::mouseMove(d.Lienzo, esquina + QPoint(-100, 0));
  QTest::mouseRelease(d.Lienzo, Qt::LeftButton, {}, esquina + QPoint(-100, 0));
  // The width was 300 and the drag goes 100 to the left. The tolerance of about one unit covers
  // the rounding of the corner and the pixel taken off it.
  EXPECT_NEAR(o->Ancho, 200, 1.01);
  EXPECT_DOUBLE_EQ(o->Izquierda, 40);

  QTest::mouseClick(d.BtnGuardar, Qt::LeftButton);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  // Searched in f.R, because o belongs to the designer's working copy.
  TObjetoReporte* guardado = f.R.BuscarObjeto("MemoNom");
  ASSERT_TRUE(guardado);
  EXPECT_DOUBLE_EQ(guardado->Izquierda, 40);
  EXPECT_DOUBLE_EQ(guardado->Arriba, 5);
  // the band's before-print rule is code: it stays bound after the design is loaded back
  f.R.Preparar();
  EXPECT_EQ(f.Llamadas, 3);
  // and the saved file holds the new place
  QTemporaryDir dir;
  f.R.GuardarArchivo(dir.filePath("r.xml"));
  TReporte otro;
  otro.CargarArchivo(dir.filePath("r.xml"));
  EXPECT_DOUBLE_EQ(otro.BuscarObjeto("MemoNom")->Izquierda, 40);
  // Comparing the whole XML also catches a loss in properties that have no check of their own
  // here.
  EXPECT_EQ(otro.GuardarXml(), f.R.GuardarXml());
}

TEST(Disenador, TecladoPanelDeshacerYAgregarCampo) {
  TFixtura f;
  TFrmDisenadorReporte d(f.R);
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  EXPECT_FALSE(d.Deshacer()) << "nothing to undo yet";
  d.Seleccionar("MemoNom");
  TObjetoReporte* o = f.Objeto(d, "MemoNom");
  d.Lienzo->setFocus();
  for (int i = 0; i < 3; ++i) QTest::keyClick(d.Lienzo, Qt::Key_Right);
  // Plain arrows move by 1, with Ctrl by 10, and with Shift they change the size: left 0 + 3, top
  // 0 + 10, height 20 + 1.
  QTest::keyClick(d.Lienzo, Qt::Key_Down, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(o->Izquierda, 3);
  EXPECT_DOUBLE_EQ(o->Arriba, 10);
  QTest::keyClick(d.Lienzo, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_DOUBLE_EQ(o->Alto, 21);
  // a run of the same key is one step: undo the size, then the moves
  QTest::keyClick(&d, Qt::Key_Z, Qt::ControlModifier);
  // Looked up by name again after each undo, so the test does not rely on the old pointer
  // outliving the step.
  o = f.Objeto(d, "MemoNom");
  EXPECT_DOUBLE_EQ(o->Alto, 20);
  EXPECT_DOUBLE_EQ(o->Arriba, 10);
  ASSERT_TRUE(d.Deshacer());
  // The three Right presses and the Ctrl+Down were one step, so the second undo has already
  // emptied the history.
  EXPECT_FALSE(d.Deshacer());
  o = f.Objeto(d, "MemoNom");
  EXPECT_DOUBLE_EQ(o->Izquierda, 0);
  EXPECT_DOUBLE_EQ(o->Arriba, 0);
  EXPECT_EQ(d.ObjetoSeleccionado(), o) << "the selection survives an undo";

  // text, font and band height from the panel
  d.EdtTexto->setFocus();
  // With everything selected, the typed keys replace the old text instead of being added to it.
  d.EdtTexto->selectAll();
  QTest::keyClicks(d.EdtTexto, "Nombre: [QryDatos.\"NOM\"]");
  QTest::keyClick(d.EdtTexto, Qt::Key_Return);
  d.SpnTamano->setValue(12);
  d.ChkNegrita->setChecked(true);
  auto* t = static_cast<TTextoReporte*>(f.Objeto(d, "MemoNom"));
  EXPECT_EQ(t->Texto, "Nombre: [QryDatos.\"NOM\"]");
  EXPECT_DOUBLE_EQ(t->Fuente.Tamano, 12);
  EXPECT_TRUE(t->Fuente.Negrita);
  // An object is selected, not a band; the height then applies to the band that holds it,
  // MasterData1.
  d.SpnAltoBanda->setValue(40);
  EXPECT_DOUBLE_EQ(d.Trabajo().BuscarBanda("MasterData1")->Alto, 40);

  // a field of the bound dataset, added in the selected band
  d.CmbDataSet->setCurrentText("QryDatos");
  d.CmbCampo->setCurrentText("COD");
  QTest::mouseClick(d.BtnAgregarCampo, Qt::LeftButton);
  TObjetoReporte* nuevo = d.ObjetoSeleccionado();
  ASSERT_TRUE(nuevo);
  EXPECT_EQ(nuevo->Banda()->Nombre, "MasterData1");
  EXPECT_EQ(static_cast<TTextoReporte*>(nuevo)->Texto, "[QryDatos.\"COD\"]");
  EXPECT_GE(nuevo->Arriba, 20) << "below the band's objects";
  // Delete removes it, undo brings it back
  d.Lienzo->setFocus();
  // Copied before the deletion, since nuevo must not be used after it.
  const QString nombreNuevo = nuevo->Nombre;
  QTest::keyClick(d.Lienzo, Qt::Key_Delete);
  EXPECT_FALSE(d.Trabajo().BuscarObjeto(nombreNuevo));
  ASSERT_TRUE(d.Deshacer());
  EXPECT_TRUE(d.Trabajo().BuscarObjeto(nombreNuevo));

  QTest::keyClick(&d, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  f.R.Preparar();
  const QStringList textos = f.R.Preparado().Paginas[0].Textos();
  // Record 2 shows both edits in print: the changed memo gives "Nombre: Persona 2" and the added
  // field gives 222.
  EXPECT_TRUE(textos.contains("Nombre: Persona 2")) << textos.join('|').toStdString();
  EXPECT_TRUE(textos.contains("222"));
}

TEST(Disenador, AltoDeBandaConElRatonYCancelarPregunta) {
  TFixtura f;
  const QByteArray antes = f.R.GuardarXml();
  {
    TFrmDisenadorReporte d(f.R);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    TBandaReporte* b = d.Trabajo().BuscarBanda("PageHeader1");
    const QRectF rb = d.RectanguloBanda(b);
    // The middle of the band's bottom edge, where a drag changes its height: 30 + 12 = 42.
    const QPoint borde(int(rb.center().x()), qRound(rb.bottom()));
    QTest::mousePress(d.Lienzo, Qt::LeftButton, {}, borde);
    EXPECT_EQ(d.BandaSeleccionada(), b);
    QTest::mouseMove(d.Lienzo, borde + QPoint(0, 12));
    QTest::mouseRelease(d.Lienzo, Qt::LeftButton, {}, borde + QPoint(0, 12));
    EXPECT_DOUBLE_EQ(b->Alto, 42);
    EXPECT_TRUE(d.Modificado());
    // cancelling with changes asks first: No keeps the designer open
    f.Guion->ResponderMensaje(mrNo);
    QTest::mouseClick(d.BtnCancelar, Qt::LeftButton);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(f.Guion->TextosMostrados().last(), "El diseño tiene cambios sin guardar. ¿Desea descartarlos?");
    // The answer is queued before the key is sent, because the question is asked while the key is
    // being handled. Escape must ask just as the cancel button does.
    f.Guion->ResponderMensaje(mrYes);
    QTest::keyClick(&d, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);
  }
  EXPECT_EQ(f.R.GuardarXml(), antes) << "a cancelled design changes nothing";
  // through the dialog service, as callers open it
  f.Guion->ResponderModal([](QDialog& d) { static_cast<TFrmDisenadorReporte&>(d).Guardar(); }, QDialog::Accepted);
  // The queued script receives the dialog, saves it and has it end as Accepted, which is what
  // makes the result true.
  EXPECT_TRUE(DisenarReporte(f.R));
}

TEST(Disenador, NadaSeRecortaDeOchoADocePuntos) {
  // The font size is kept for the whole module, so it is put back at the end for the tests that
  // follow.
  const double antes = TamanoFuenteModulo();
  for (double puntos : {8.0, 10.0, 12.0}) {
    SCOPED_TRACE(puntos);
    // Set before the window is built, so that its controls take their sizes from this font.
    FijarTamanoFuenteModulo(puntos);
    TFixtura f;
    TFrmDisenadorReporte d(f.R);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // VerificarSinRecortes passes over hidden widgets, so the panel is measured with a text
    // selected, as during an edit.
    d.Seleccionar("MemoNom");
    VerificarSinRecortes(d);
    if (qEnvironmentVariableIsSet("QVX_CAPTURAS")) d.grab().save(QStringLiteral("/tmp/disenador-%1.png").arg(puntos));
  }
  FijarTamanoFuenteModulo(antes);
}

}  // namespace
