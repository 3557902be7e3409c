// The preview window, the print dialog and the page set-up, driven offscreen with the keyboard and
// the mouse: navigation, zoom, find, PDF export, printing into a file, paper changes, large fonts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "ComunReporte.h"
#include "DataSet.h"
#include "Dialogos.h"
#include "DlgPreparaPagina.h"
#include "Fuentes.h"
#include "Reporte.h"
#include "ReportePreparado.h"
#include "VistaPreviaReporte.h"

#include <QScrollArea>
#include <QScrollBar>

namespace {

// 100 rows on short pages: several pages, "Persona 77" on one of the later ones.
struct TFixtura {
  TDataSet Ds;
  TReporte R;
  std::shared_ptr<TDialogosPrueba> Guion = std::make_shared<TDialogosPrueba>();
  std::shared_ptr<IServicioDialogos> Previo;
  QTemporaryDir Dir;
  TFixtura() {
    Previo = FijarDialogos(Guion);
    FijarTituloAplicacion("Asignación de Niveles por Empleado para Encargos");
    Ds.FieldDefs().Add("NOM", TFieldType::ftString, 40);
    Ds.CreateDataSet();
    for (int i = 1; i <= 100; ++i) Ds.AppendRecord({QStringLiteral("Persona %1").arg(i)});
    R.Nombre = "Prueba";
    R.AgregarDataSet("QryDatos", &Ds);
    TPaginaReporte* p = R.AgregarPagina("Page1");
    p->AnchoPapel = 148;
    p->AltoPapel = 210;
    TBandaReporte* ph = p->AgregarBanda(TTipoBanda::btEncabezadoPagina, 20, "PageHeader1");
    ph->AgregarTexto(0, 0, 300, 20, "Página: [PAGE#]");
    TBandaReporte* m = p->AgregarBanda(TTipoBanda::btDatosMaestro, 20, "MasterData1");
    m->DataSet = "QryDatos";
    m->AgregarTexto(0, 0, 300, 20, "[QryDatos.\"NOM\"]", "MemoNom");
  }
  ~TFixtura() {
    FijarDialogos(Previo);
    FijarTituloAplicacion({});
  }
  // The page (1-based) that shows `texto`.
  int PaginaDe(const QString& texto) {
    for (size_t i = 0; i < R.Preparado().Paginas.size(); ++i)
      if (R.Preparado().Paginas[i].Textos().contains(texto)) return int(i) + 1;
    return 0;
  }
};

TEST(VistaPrevia, TituloBordeYNavegacionConElTeclado) {
  TFixtura f;
  TVistaPreviaReporte v(f.R);
  v.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
  const int n = v.Paginas();
  ASSERT_GE(n, 3);
  EXPECT_EQ(v.windowTitle(), "Asignación de Niveles por Empleado para Encargos");
  EXPECT_TRUE(v.windowFlags() & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(v.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint));
  EXPECT_FALSE(v.BtnEditar->isVisible()) << "no editing without a designer";
  EXPECT_EQ(v.PaginaActual(), 1);
  EXPECT_FALSE(v.BtnAnterior->isEnabled());
  EXPECT_EQ(v.LblPaginas->text(), QStringLiteral("de %1").arg(n));

  // The whole page in the window: PgDn and PgUp turn pages.
  v.FijarModoZoom(TVistaPreviaReporte::TModoZoom::PaginaCompleta);
  QApplication::processEvents();
  struct {
    QKeyCombination Tecla;
    int Pagina;
  } const pasos[] = {
      {Qt::Key_PageDown, 2}, {Qt::Key_PageDown, 3}, {Qt::Key_PageUp, 2},
      {Qt::CTRL | Qt::Key_End, n}, {Qt::Key_PageDown, n},  // stays on the last page
      {Qt::CTRL | Qt::Key_Home, 1}, {Qt::Key_PageUp, 1},  // and on the first
  };
  for (const auto& p : pasos) {
    QTest::keyClick(&v, p.Tecla.key(), p.Tecla.keyboardModifiers());
    EXPECT_EQ(v.PaginaActual(), p.Pagina);
    EXPECT_EQ(v.SpnPagina->value(), p.Pagina);
  }
  // At 300 % a page is taller than the window: PgDn scrolls down it to its end before the next
  // page starts at its top; PgUp at a page's top shows the previous one from its bottom.
  v.IrAPagina(1);
  v.FijarZoom(3);
  QApplication::processEvents();
  QScrollBar* barra = v.findChild<QScrollArea*>("AreaPagina")->verticalScrollBar();
  ASSERT_GT(barra->maximum(), 0);
  int bajadas = 0;
  while (v.PaginaActual() == 1 && bajadas < 100) {
    const int antes = barra->value();
    QTest::keyClick(&v, Qt::Key_PageDown);
    ++bajadas;
    if (v.PaginaActual() == 1) {
      EXPECT_GT(barra->value(), antes);
    }
  }
  EXPECT_GT(bajadas, 1) << "the first PgDn scrolled instead of turning the page";
  EXPECT_EQ(v.PaginaActual(), 2);
  EXPECT_EQ(barra->value(), 0);
  QTest::keyClick(&v, Qt::Key_PageUp);
  EXPECT_EQ(v.PaginaActual(), 1);
  EXPECT_EQ(barra->value(), barra->maximum());
  QTest::keyClick(&v, Qt::Key_PageUp);
  EXPECT_EQ(v.PaginaActual(), 1);
  EXPECT_LT(barra->value(), barra->maximum());

  // the page box and the buttons
  v.SpnPagina->setValue(3);
  EXPECT_EQ(v.PaginaActual(), 3);
  QTest::mouseClick(v.BtnUltima, Qt::LeftButton);
  EXPECT_EQ(v.PaginaActual(), n);
  EXPECT_FALSE(v.BtnSiguiente->isEnabled());
  QTest::mouseClick(v.BtnPrimera, Qt::LeftButton);
  EXPECT_EQ(v.PaginaActual(), 1);
  // the shown page is the prepared one, drawn
  v.FijarZoom(1);
  const QImage img = v.ImagenMostrada();
  EXPECT_EQ(img.width(), qRound(f.R.Preparado().Paginas[0].Ancho * img.devicePixelRatio()));
  // Esc closes
  QTest::keyClick(&v, Qt::Key_Escape);
  EXPECT_FALSE(v.isVisible());
}

TEST(VistaPrevia, ZoomYBusqueda) {
  TFixtura f;
  TVistaPreviaReporte v(f.R);
  v.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
  EXPECT_EQ(v.ModoZoom(), TVistaPreviaReporte::TModoZoom::AnchoPagina);
  v.FijarModoZoom(TVistaPreviaReporte::TModoZoom::PaginaCompleta);
  const double completa = v.Zoom();
  // the whole page fits in the window
  EXPECT_LE(f.R.Preparado().Paginas[0].Alto * completa, v.findChild<QWidget*>("AreaPagina")->height());
  v.FijarZoom(1);
  QTest::keyClick(&v, Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(v.Zoom(), 1.25);
  QTest::keyClick(&v, Qt::Key_Minus, Qt::ControlModifier);
  QTest::keyClick(&v, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(v.Zoom(), 0.75);
  EXPECT_EQ(v.CmbZoom->currentText(), "75 %");
  // Below the list's smallest zoom the box shows the zoom, and leaves it again for a listed one.
  for (int i = 0; i < 3; ++i) QTest::keyClick(&v, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(v.Zoom(), 0.1);
  EXPECT_EQ(v.CmbZoom->currentText(), "10 %");
  const int entradas = v.CmbZoom->count();
  v.FijarZoom(0.2);
  EXPECT_EQ(v.CmbZoom->currentText(), "20 %");
  EXPECT_EQ(v.CmbZoom->count(), entradas) << "one entry for a zoom off the list";
  v.FijarZoom(0.75);
  EXPECT_EQ(v.CmbZoom->currentText(), "75 %");
  EXPECT_EQ(v.CmbZoom->count(), entradas - 1);
  const int ancho75 = v.ImagenMostrada().width();
  v.FijarZoom(1.5);
  EXPECT_NEAR(v.ImagenMostrada().width(), ancho75 * 2.0, 2);

  // Ctrl+F, type, Enter: the page of the match is shown and the match marked
  const int pagina = f.PaginaDe("Persona 77");
  ASSERT_GT(pagina, 1);
  v.FijarZoom(1);
  QTest::keyClick(&v, Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(v.EdtBuscar->hasFocus());
  QTest::keyClicks(v.EdtBuscar, "persona 77");
  QTest::keyClick(v.EdtBuscar, Qt::Key_Return);
  EXPECT_EQ(v.PaginaActual(), pagina);
  EXPECT_EQ(v.PaginaEncontrada(), pagina);
  const QRectF caja = v.CajaEncontrada();
  ASSERT_FALSE(caja.isEmpty());
  const QImage img = v.ImagenMostrada();
  const double k = img.devicePixelRatio();
  const QColor marca = img.pixelColor(qRound((caja.left() + 1) * k), qRound(caja.center().y() * k));
  EXPECT_GT(marca.red(), marca.blue() + 40) << "the match is marked";
  // F3: no further match of "Persona 77"; the message says so
  QTest::keyClick(&v, Qt::Key_F3);
  ASSERT_FALSE(f.Guion->TextosMostrados().isEmpty());
  EXPECT_EQ(f.Guion->TextosMostrados().last(), "No hay más coincidencias de «persona 77».");
  EXPECT_FALSE(v.Buscar("no está en el reporte"));
  EXPECT_EQ(f.Guion->TextosMostrados().last(), "No se encontró «no está en el reporte».");
  // a new search starts on the page shown: "Persona 1" from page 1 is the first row
  v.IrAPagina(1);
  EXPECT_TRUE(v.Buscar("Persona 1"));
  EXPECT_EQ(v.PaginaEncontrada(), 1);
}

TEST(VistaPrevia, LaBusquedaEncuentraUnaFraseQueSePartio) {
  TFixtura f;
  TTextoReporte* t = f.R.BuscarTexto("MemoNom");
  t->Texto = "[QryDatos.\"NOM\"] trabaja en la dirección regional de operaciones";
  t->Ancho = 110;
  t->Estiramiento = TEstiramiento::esEstirar;
  f.R.Paginas().front()->Banda("MasterData1")->Ajustar = true;
  TVistaPreviaReporte v(f.R);
  // The phrase is broken over two lines of the same text.
  const QStringList lineas = f.R.Preparado().Paginas[0].Textos();
  ASSERT_FALSE(lineas.join('|').contains("regional de operaciones", Qt::CaseInsensitive)) << lineas.join('|').toStdString();
  ASSERT_TRUE(v.Buscar("dirección regional de operaciones", true));
  EXPECT_EQ(v.PaginaEncontrada(), 1);
  // The mark covers the lines it spans.
  double alto = 0;
  for (const TElementoPreparado& e : f.R.Preparado().Paginas[0].Elementos)
    if (e.Objeto == "MemoNom") {
      alto = e.Alto;
      break;
    }
  EXPECT_GT(v.CajaEncontrada().height(), 1.5 * alto);
  // F3 goes on to the next person's text, not to the second line of the same one.
  const QRectF primera = v.CajaEncontrada();
  ASSERT_TRUE(v.Buscar("dirección regional de operaciones"));
  EXPECT_GE(v.CajaEncontrada().top(), primera.bottom());
}

TEST(VistaPrevia, ExportaImprimeYPreparaLaPagina) {
  TFixtura f;
  TVistaPreviaReporte v(f.R);
  v.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
  const int n = v.Paginas();
  // export: the file name is asked, the PDF holds every page's text
  const QString pdf = f.Dir.filePath("vista");
  f.Guion->ResponderGuardar(pdf + ".pdf");
  QTest::mouseClick(v.BtnExportar, Qt::LeftButton);
  const QString texto = TextoPdf(pdf + ".pdf");
  EXPECT_TRUE(texto.contains("Persona 100")) << texto.left(300).toStdString();
  EXPECT_TRUE(texto.contains(QStringLiteral("Página: %1").arg(n)));
  // a cancelled file dialog writes nothing
  QTest::keyClick(&v, Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(f.Guion->Pendientes(), 0);

  // print, the current page only, into a file
  f.R.ArchivoImpresion = f.Dir.filePath("impreso.pdf");
  v.IrAPagina(2);
  f.Guion->ResponderModal(
      [](QDialog& d) {
        auto& dlg = dynamic_cast<TDlgImprimir&>(d);
        dlg.RbActual->setChecked(true);
        dlg.SpnCopias->setValue(2);
        dlg.accept();
      },
      QDialog::Accepted);
  QTest::keyClick(&v, Qt::Key_P, Qt::ControlModifier);
  const QString impreso = TextoPdf(f.R.ArchivoImpresion);
  EXPECT_TRUE(impreso.contains("Página: 2")) << impreso.toStdString();
  EXPECT_FALSE(impreso.contains("Página: 1"));
  EXPECT_EQ(f.R.Copias, 2);
  // a range with its start after its end is refused and the dialog stays open
  f.Guion->ResponderModal(
      [](QDialog& d) {
        auto& dlg = dynamic_cast<TDlgImprimir&>(d);
        dlg.RbRango->setChecked(true);
        dlg.SpnDesde->setValue(3);
        dlg.SpnHasta->setValue(2);
        dlg.accept();
        EXPECT_TRUE(dlg.isVisible() || dlg.result() != QDialog::Accepted);
      },
      QDialog::Rejected);
  QFile::remove(f.R.ArchivoImpresion);
  v.Imprimir();
  EXPECT_FALSE(QFile::exists(f.R.ArchivoImpresion));
  EXPECT_EQ(f.Guion->TextosMostrados().last(), "La página inicial es mayor que la final.");

  // page set-up: landscape A5 prepares the report again on the new paper
  f.Guion->ResponderModal(
      [](QDialog& d) {
        auto& dlg = dynamic_cast<TDlgPreparaPagina&>(d);
        EXPECT_EQ(dlg.CmbPapel->currentText(), "A5 (148 × 210 mm)");
        // The measures read with the decimal comma of the paper names, whatever the locale.
        const QLocale antes;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        TReporte carta;
        TPaginaReporte* pc = carta.AgregarPagina("P");
        pc->AnchoPapel = 215.9;
        pc->AltoPapel = 279.4;
        TDlgPreparaPagina otro(carta);
        QLocale::setDefault(antes);
        EXPECT_EQ(otro.SpnAncho->text(), "215,90 mm");
        EXPECT_TRUE(otro.CmbPapel->currentText().contains("215,9")) << otro.CmbPapel->currentText().toStdString();
        dlg.RbHorizontal->setChecked(true);
        dlg.accept();
      },
      QDialog::Accepted);
  QTest::mouseClick(v.BtnPagina, Qt::LeftButton);
  ASSERT_GT(v.Paginas(), 0);
  EXPECT_NEAR(f.R.Preparado().Paginas[0].AnchoMm, 210, 1e-9);
  EXPECT_GT(v.Paginas(), n) << "fewer rows fit on a landscape page";
  // margins that leave no room are refused
  f.Guion->ResponderModal(
      [](QDialog& d) {
        auto& dlg = dynamic_cast<TDlgPreparaPagina&>(d);
        dlg.SpnIzquierdo->setValue(120);
        dlg.SpnDerecho->setValue(120);
        dlg.accept();
      },
      QDialog::Rejected);
  EXPECT_FALSE(PrepararPaginaReporte(f.R));
  EXPECT_EQ(f.Guion->TextosMostrados().last(), "Los márgenes no dejan espacio en el papel.");
  EXPECT_EQ(f.R.Paginas()[0]->MargenIzquierdo, 10);
}

TEST(VistaPrevia, UnErrorDePreparacionSeMuestraYNoAbreNada) {
  TFixtura f;
  // Breaks the expression before anything is prepared, so the failure comes from the preparation
  // that the preview starts.
  f.R.BuscarTexto("MemoNom")->Texto = "[NoExiste]";
  EXPECT_FALSE(MostrarVistaPrevia(f.R));
  ASSERT_EQ(f.Guion->TextosMostrados().size(), 1);
  EXPECT_TRUE(f.Guion->TextosMostrados()[0].contains("NoExiste"));
  EXPECT_EQ(f.R.PaginasPreparadas(), 0) << "no half report kept";
  // The script records each dialog with its class; no modal entry means that the preview was never
  // opened.
  for (const auto& r : f.Guion->Registro()) EXPECT_NE(r.Clase, TDialogosPrueba::TClase::Modal);
}

TEST(VistaPrevia, NadaSeRecortaDeOchoADocePuntos) {
  const double antes = TamanoFuenteModulo();
  for (double puntos : {8.0, 10.0, 12.0}) {
    SCOPED_TRACE(puntos);
    FijarTamanoFuenteModulo(puntos);
    TFixtura f;
    {
      TVistaPreviaReporte v(f.R);
      v.resize(900, 600);
      v.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
      VerificarSinRecortes(v);
      if (qEnvironmentVariableIsSet("QVX_CAPTURAS")) v.grab().save(qEnvironmentVariable("QVX_PRUEBAS_DIR") + QStringLiteral("/vista-%1.png").arg(puntos));
    }
    for (int modo = 0; modo < 2; ++modo) {
      std::unique_ptr<QDialog> d;
      if (modo == 0) d = std::make_unique<TDlgPreparaPagina>(f.R);
      else d = std::make_unique<TDlgImprimir>(f.R, 5, 1);
      d->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
      VerificarSinRecortes(*d);
      // every input is reachable with Tab
      QSet<QWidget*> alcanzados;
      QWidget* w = d->focusWidget();
      for (int i = 0; i < 60 && w; ++i) {
        alcanzados.insert(w);
        w = w->nextInFocusChain();
        while (w && (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisible())) w = w->nextInFocusChain();
      }
      for (QWidget* c : d->findChildren<QWidget*>()) {
        if ((qobject_cast<QAbstractSpinBox*>(c) || qobject_cast<QComboBox*>(c)) && c->isVisible()) {
          EXPECT_TRUE(alcanzados.contains(c)) << c->objectName().toStdString();
        }
      }
    }
  }
  FijarTamanoFuenteModulo(antes);
}

}  // namespace
