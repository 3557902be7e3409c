// The suite's grid on a real widget, offscreen: the colours read back from painted pixels, the
// pop-up and the saved colours, the title links with the launched command lines, the scrambling of
// web parameters, and that painting reads only the rows on screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <memory>

#include "BibliotecasHost.h"
#include "DataSet.h"
#include "DataSource.h"
#include "Dialogos.h"
#include "Fuentes.h"
#include "FuncionesHost.h"
#include "Ini.h"
#include "Lanzador.h"
#include "QuorvexDBgrid.h"
#include "Rutas.h"
#include "Vinculos.h"

namespace {

// Colours as painted: 8 bits a channel, and a palette's 16-bit channels may round either way.
testing::AssertionResult Igual(const QColor& pintado, const QColor& esperado) {
  const auto d = [](int a, int b) { return std::abs(a - b); };
  if (d(pintado.red(), esperado.red()) <= 1 && d(pintado.green(), esperado.green()) <= 1 && d(pintado.blue(), esperado.blue()) <= 1)
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "painted " << pintado.name().toStdString() << ", expected " << esperado.name().toStdString();
}

class PruebaGrilla : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogos = std::make_shared<TDialogosPrueba>();
    dialogosAntes = FijarDialogos(dialogos);
    lanzador = std::make_shared<TLanzadorPrueba>();
    lanzadorAntes = FijarLanzador(lanzador);
    ASSERT_TRUE(temp.isValid());
    FijarCarpetaBase(temp.path());
    ds.setObjectName("QryPersonas");
    ds.FieldDefs().Add("COD_EMPR", TFieldType::ftSmallint, 0);
    ds.FieldDefs().Add("COD_EMPL", TFieldType::ftInteger, 0);
    ds.FieldDefs().Add("NOM_EMPL", TFieldType::ftString, 20);
    ds.FieldDefs().Add("DES_NOTA", TFieldType::ftString, 10);
    ds.CreateDataSet();
    const QList<QVariantList> filas = {{7, 101, "Ana", "x"},   {7, 102, "O'Neil", ""}, {7, 103, "", "y"},
                                       {8, 104, "Dora", "z"}, {8, 105, "Eva", "w"},     {8, 106, "Fabio", "v"}};
    for (const QVariantList& f : filas) ds.AppendRecord(f);
    ds.FieldByName("NOM_EMPL")->SetDisplayLabel("Nombres");
    ds.First();
    src.SetDataSet(&ds);
    grilla = std::make_unique<TQuorvexDBgrid>();
    AplicarFuenteModulo(grilla.get());
    grilla->SetDataSource(&src);
    grilla->resize(500, 220);
    grilla->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    grilla.reset();
    qunsetenv("QVX_TRASPASO_SESION");
    TBibliotecasHost::Global().FijarCarpeta(QString());
    FijarCarpetaBase(QString());
    FijarLanzador(lanzadorAntes);
    FijarDialogos(dialogosAntes);
  }

  // The painted background of a cell, away from its text and its frame.
  QColor Pixel(int fila, int col) {
    const QImage img = grilla->viewport()->grab().toImage();
    const QModelIndex i = grilla->model()->index(fila, col);
    const QRect r = grilla->visualRect(i);
    const bool derecha = i.data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight;
    return img.pixelColor(derecha ? r.left() + 4 : r.right() - 4, r.center().y());
  }
  QColor Qt(TColor c) { return ColorQt(c, grilla->palette()); }
  // Clicks the title of a column, where no resize handle is.
  void ClickTitulo(int col, Qt::MouseButton boton = Qt::LeftButton) {
    QHeaderView* h = grilla->horizontalHeader();
    QTest::mouseClick(h->viewport(), boton, {}, QPoint(h->sectionViewportPosition(col) + h->sectionSize(col) / 2, h->height() / 2));
  }
  QAction* Item(const QString& nombre) { return grilla->PpMGrilla()->findChild<QAction*>(nombre); }

  QTemporaryDir temp;
  std::shared_ptr<TDialogosPrueba> dialogos;
  std::shared_ptr<IServicioDialogos> dialogosAntes;
  std::shared_ptr<TLanzadorPrueba> lanzador;
  std::shared_ptr<ILanzador> lanzadorAntes;
  TDataSet ds;
  TDataSource src;
  std::unique_ptr<TQuorvexDBgrid> grilla;
};

TEST_F(PruebaGrilla, ColumnasSonLosCamposVisiblesConSusEtiquetasYAnchos) {
  ds.FieldByName("DES_NOTA")->SetVisible(false);
  ASSERT_EQ(grilla->model()->columnCount(), 3);
  EXPECT_EQ(grilla->model()->headerData(2, Qt::Horizontal).toString(), "Nombres");
  // Twenty characters of the field are wider than its title; the title of a narrow field wins.
  const QFontMetrics fm(grilla->font());
  EXPECT_GE(grilla->columnWidth(2), 20 * fm.horizontalAdvance('0'));
  QFont negrita = grilla->font();
  negrita.setBold(true);
  EXPECT_GE(grilla->columnWidth(0), QFontMetrics(negrita).horizontalAdvance("COD_EMPR"));
}

TEST_F(PruebaGrilla, ColoresDeCreacionYFilasParesEImpares) {
  EXPECT_EQ(grilla->ColorFilaA(), clWhite);
  EXPECT_EQ(grilla->ColorFilaB(), clInfoBk);
  EXPECT_EQ(grilla->ColorFoco(), clHighlight);
  // The system colours are the palette's roles of the same meaning.
  EXPECT_EQ(Qt(clInfoBk), grilla->palette().color(QPalette::ToolTipBase));
  EXPECT_EQ(Qt(clHighlight), grilla->palette().color(QPalette::Highlight));
  ASSERT_NE(Qt(clInfoBk), QColor(Qt::white));

  grilla->EstablecerColores(false, 'A', QVariant::fromValue(TColor(0x0000C0)));
  grilla->EstablecerColores(false, 'B', QColor(0, 160, 0));
  grilla->EstablecerColores(false, 'F', QVariant::fromValue(TColor(0xFF8000)));
  ds.SetRecNo(3);
  QApplication::processEvents();
  // The current cell (row 2, column 0) shows its editor; the rest of the row is painted.
  const auto* editor = grilla->viewport()->findChild<QLineEdit*>();
  ASSERT_TRUE(editor && editor->isVisible());
  EXPECT_EQ(editor->geometry(), grilla->visualRect(grilla->model()->index(2, 0)));
  const QColor a(0xC0, 0, 0), b(0, 160, 0), foco(0, 0x80, 0xFF);
  // Record numbers from 1: odd records in A, even ones in B, the current one (record 3) in focus.
  const QList<QColor> esperado = {a, b, foco, b, a, b};
  for (int fila = 0; fila < 6; ++fila)
    for (int col : {1, 2}) EXPECT_TRUE(Igual(Pixel(fila, col), esperado[fila])) << "row " << fila << " col " << col;
  // The focused row's text is the highlight-text colour.
  EXPECT_EQ(grilla->ColorTextoCelda(2, 0), grilla->palette().color(QPalette::HighlightedText));
}

TEST_F(PruebaGrilla, DesactivarColoresYColoresDefaultRestauranLosDeCreacion) {
  grilla->EstablecerColores(false, 'F', QVariant::fromValue(TColor(0x00FF00)));
  grilla->EstablecerColores(false, 'A', QVariant::fromValue(TColor(0x0000FF)));
  Item("DesactivarColores1")->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(grilla->ColoresCambiados());
  // No alternation: every row in the info background, the focus colour left as it was.
  for (int fila = 1; fila < 4; ++fila) EXPECT_TRUE(Igual(Pixel(fila, 2), Qt(clInfoBk))) << fila;
  EXPECT_TRUE(Igual(Pixel(0, 2), QColor(0, 255, 0)));

  Item("ColoresDefault1")->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(Igual(Pixel(0, 2), Qt(clHighlight)));
  EXPECT_TRUE(Igual(Pixel(1, 2), Qt(clInfoBk)));
  EXPECT_TRUE(Igual(Pixel(2, 2), QColor(Qt::white)));
  EXPECT_EQ(grilla->ColorFilaA(), clWhite);
  EXPECT_EQ(grilla->ColorFilaB(), clInfoBk);
  EXPECT_EQ(grilla->ColorFoco(), clHighlight);
}

TEST_F(PruebaGrilla, ColumnaGrisConservaSuColorEnLaFilaConFoco) {
  struct TCaso {
    TColor Propio;
    bool Conserva;
  };
  const TCaso casos[] = {{clGray, true}, {0xE9E9E9, true}, {clInactiveCaption, true}, {clScrollBar, true}, {clYellow, false}};
  for (const TCaso& c : casos) {
    grilla->SetColorColumna("NOM_EMPL", c.Propio);
    QApplication::processEvents();
    const QColor foco = Pixel(0, 2), otra = Pixel(1, 2);
    if (c.Conserva) {
      EXPECT_TRUE(Igual(foco, Qt(c.Propio))) << std::hex << c.Propio;
      EXPECT_TRUE(Igual(otra, Qt(c.Propio))) << std::hex << c.Propio;
      EXPECT_EQ(grilla->ColorTextoCelda(0, 2), grilla->palette().color(QPalette::Text));
    } else {
      // Any other colour of a column gives way to the row colours.
      EXPECT_TRUE(Igual(foco, Qt(clHighlight)));
      EXPECT_TRUE(Igual(otra, Qt(clInfoBk)));
    }
    // The other columns of the focused row stay in the focus colour.
    EXPECT_TRUE(Igual(Pixel(0, 1), Qt(clHighlight)));
  }
}

TEST_F(PruebaGrilla, ElDesplazamientoRepintaConLaParidadDelRegistro) {
  for (int i = 0; i < 60; ++i) ds.AppendRecord({9, 200 + i, QString("P%1").arg(i), ""});
  ds.First();
  QApplication::processEvents();
  grilla->verticalScrollBar()->setValue(1);  // one row down: record 2 on top
  QApplication::processEvents();
  EXPECT_TRUE(grilla->Scroll());
  const QImage img = grilla->viewport()->grab().toImage();
  const int x = grilla->columnViewportPosition(2) + grilla->columnWidth(2) - 4;
  EXPECT_TRUE(Igual(img.pixelColor(x, grilla->rowViewportPosition(1) + 3), Qt(clInfoBk)));
  EXPECT_TRUE(Igual(img.pixelColor(x, grilla->rowViewportPosition(2) + 3), QColor(Qt::white)));
  // The cursor moves with Page Down; the old focused row is painted in its row colour again.
  grilla->setFocus();
  QTest::keyClick(grilla.get(), Qt::Key_PageDown);
  QApplication::processEvents();
  EXPECT_GT(ds.RecNo(), 1);
  const int actual = ds.RecNo() - 1;
  EXPECT_TRUE(Igual(Pixel(actual, 2), Qt(clHighlight)));
  EXPECT_FALSE(Igual(Pixel(actual - 1, 2), Qt(clHighlight)));
}

// The row marker is painted on the current record also when the indicator column paints before the
// cells do (a search that moves the cursor while the grid has no focus).
TEST_F(PruebaGrilla, ElIndicadorSigueAlRegistroActualSinPintarLasCeldas) {
  QHeaderView* indicador = grilla->verticalHeader();
  const auto marcada = [&](int fila) {
    const QImage img = indicador->viewport()->grab().toImage();
    const int y0 = indicador->sectionViewportPosition(fila), alto = indicador->sectionSize(fila);
    const QColor texto = indicador->palette().color(QPalette::ButtonText);
    for (int y = y0 + 1; y < y0 + alto - 1; ++y)
      for (int x = 0; x < img.width(); ++x)
        if (Igual(img.pixelColor(x, y), texto)) return true;
    return false;
  };
  ASSERT_TRUE(marcada(0));
  ASSERT_TRUE(ds.Locate("COD_EMPL", 104));
  EXPECT_TRUE(marcada(3));
  EXPECT_FALSE(marcada(0));
}

TEST_F(PruebaGrilla, PintarLeeSoloLasFilasVisibles) {
  // 5 000 rows; the text of every painted cell is read through OnGetText, which names its row.
  ds.DisableControls();
  for (int i = 0; i < 5000; ++i) ds.AppendRecord({9, 1000 + i, QString("P%1").arg(i), ""});
  ds.EnableControls();
  QSet<int> leidas;
  TField* cod = ds.FieldByName("COD_EMPL");
  ds.FieldByName("NOM_EMPL")->OnGetText = [&](TField& f, QString& t, bool) {
    leidas.insert(f.DataSet()->FieldByName("COD_EMPL")->AsInteger());
    t = f.AsString();
  };
  ds.SetRecNo(2500);
  QApplication::processEvents();
  leidas.clear();
  grilla->viewport()->repaint();
  const int visibles = grilla->viewport()->height() / grilla->rowHeight(0) + 2;
  EXPECT_GT(leidas.size(), 3);
  EXPECT_LE(leidas.size(), visibles);
  const int arriba = grilla->rowAt(0);
  for (int c : leidas) {
    const int fila = ds.Locate("COD_EMPL", c) ? ds.RecNo() - 1 : -1;
    EXPECT_GE(fila, arriba - 1);
    EXPECT_LE(fila, arriba + visibles);
  }
  Q_UNUSED(cod);
}

TEST_F(PruebaGrilla, MenuConSusItemsYLasColumnas) {
  QStringList textos;
  for (QAction* a : grilla->PpMGrilla()->actions()) textos << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(textos, QStringList({"Color Foco", "Desactivar Colores", "Colores Default", "Color Fila A", "Color Fila B", "-",
                                 "COD_EMPR", "COD_EMPL", "Nombres", "DES_NOTA"}));
  // A column item makes its column current.
  grilla->PpMGrilla()->actions()[8]->trigger();
  EXPECT_EQ(grilla->currentIndex().column(), 2);
  // The items follow the columns.
  ds.FieldByName("COD_EMPR")->SetVisible(false);
  EXPECT_EQ(grilla->PpMGrilla()->actions().size(), 9);
  // The keyboard opens it too (the menu key, as Shift+F10 does).
  grilla->setCurrentIndex(grilla->model()->index(1, 1));
  const QPoint punto = grilla->visualRect(grilla->currentIndex()).center();
  QContextMenuEvent teclado(QContextMenuEvent::Keyboard, punto, grilla->viewport()->mapToGlobal(punto));
  QApplication::sendEvent(grilla->viewport(), &teclado);
  EXPECT_TRUE(grilla->PpMGrilla()->isVisible());
  grilla->PpMGrilla()->hide();
}

TEST_F(PruebaGrilla, ElDialogoDeColorPasaPorElServicio) {
  dialogos->ResponderColor(QColor(0x12, 0x34, 0x56));
  Item("ColorFilaA1")->trigger();
  EXPECT_EQ(grilla->ColorFilaA(), TColor(0x563412));
  EXPECT_TRUE(grilla->ColoresCambiados());
  ASSERT_EQ(dialogos->Registro().size(), 1);
  EXPECT_EQ(dialogos->Registro()[0].Clase, TDialogosPrueba::TClase::Color);
  EXPECT_EQ(dialogos->Registro()[0].Color, QColor(Qt::white));
  // The dialog starts on the colour it changes; cancelling changes nothing.
  grilla->SetColoresCambiados(false);
  Item("ColorFoco1")->trigger();
  EXPECT_EQ(grilla->ColorFoco(), clHighlight);
  EXPECT_FALSE(grilla->ColoresCambiados());
  dialogos->ResponderColor(QColor(1, 2, 3));
  Item("ColorFilaB1")->trigger();
  EXPECT_EQ(grilla->ColorFilaB(), TColor(0x030201));
}

TEST_F(PruebaGrilla, ColoresGuardadosEnTextosIniSeLeenAlIniciar) {
  grilla->SetColorFilaA(0xFBFBFB);
  grilla->SetColorFoco(0xFF8000);
  grilla->GuardarColores();
  const QString archivo = temp.path() + "/Version/textos.ini";
  ASSERT_EQ(TQuorvexDBgrid::ArchivoColores(), archivo);
  TIniFile ini(archivo);
  EXPECT_EQ(ini.ReadString("GRILLA", "ColorFilaA"), "$00FBFBFB");
  EXPECT_EQ(ini.ReadString("GRILLA", "ColorFilaB"), "clInfoBk");
  EXPECT_EQ(ini.ReadString("GRILLA", "ColorFoco"), "$00FF8000");

  TQuorvexDBgrid otra;
  EXPECT_TRUE(otra.LeerColores());
  EXPECT_EQ(otra.ColorFilaA(), TColor(0xFBFBFB));
  EXPECT_EQ(otra.ColorFilaB(), clInfoBk);
  EXPECT_EQ(otra.ColorFoco(), TColor(0xFF8000));

  // What another writer may have put there: names in any case, numbers, and garbage left alone.
  ini.WriteString("GRILLA", "ColorFilaA", "clyellow");
  ini.WriteString("GRILLA", "ColorFilaB", "-16777192");  // clInfoBk as a signed number
  ini.WriteString("GRILLA", "ColorFoco", "verde");
  TQuorvexDBgrid tercera;
  tercera.SetColorFoco(clRed);
  EXPECT_TRUE(tercera.LeerColores());
  EXPECT_EQ(tercera.ColorFilaA(), clYellow);
  EXPECT_EQ(tercera.ColorFilaB(), clInfoBk);
  EXPECT_EQ(tercera.ColorFoco(), clRed);
}

TEST_F(PruebaGrilla, SinArchivoDeColoresQuedanLosDeDiseno) {
  FijarCarpetaBase(temp.path() + "/no-existe");
  TQuorvexDBgrid g;
  EXPECT_FALSE(g.LeerColores());
  EXPECT_EQ(g.ColorFilaA(), clWhite);
}

TEST_F(PruebaGrilla, VinculoDeTituloEjecutaElProgramaConLaCondicion) {
  grilla->CrearVinculos({"NOM_EMPL"}, {"/opt/quorvex/bin/qnmemple", "sobra"});
  EXPECT_FALSE(grilla->Vincular());  // as many targets as fields, or nothing
  grilla->CrearVinculos({"NOM_EMPL", "COD_EMPL"}, {"/opt/quorvex/bin/qnmemple", "/opt/quorvex/bin/qnmcontr"});
  ASSERT_TRUE(grilla->Vincular());

  struct TCaso {
    int Registro;
    int Columna;
    QString Programa;
    QString Condicion;
  };
  const TCaso casos[] = {
      {1, 2, "/opt/quorvex/bin/qnmemple", "AND UPPER(NOM_EMPL) = UPPER ('Ana')"},
      {2, 2, "/opt/quorvex/bin/qnmemple", "AND UPPER(NOM_EMPL) = UPPER ('O''Neil')"},
      {3, 2, "/opt/quorvex/bin/qnmemple", ""},  // an empty value sends no condition
      {4, 1, "/opt/quorvex/bin/qnmcontr", "AND COD_EMPL=104"},
  };
  for (const TCaso& c : casos) {
    lanzador->Limpiar();
    ds.SetRecNo(c.Registro);
    ClickTitulo(c.Columna);
    ASSERT_EQ(lanzador->Lanzamientos().size(), 1) << c.Registro;
    const auto& l = lanzador->Lanzamientos()[0];
    EXPECT_EQ(l.Clase, TLanzadorPrueba::TClase::Programa);
    EXPECT_EQ(l.Destino, c.Programa);
    EXPECT_EQ(l.Argumentos, QStringList{c.Condicion});
  }
  // A column without a link, and a right click, run nothing.
  lanzador->Limpiar();
  ClickTitulo(3);
  ClickTitulo(2, Qt::RightButton);
  EXPECT_TRUE(lanzador->Lanzamientos().isEmpty());
  EXPECT_TRUE(dialogos->Registro().isEmpty());
}

TEST_F(PruebaGrilla, CtrlIntroEjecutaElVinculoDeLaColumnaActual) {
  grilla->CrearVinculos({"NOM_EMPL"}, {"/opt/quorvex/bin/qnmemple"});
  grilla->setFocus();
  // In the linked column, with the cell's editor open or not; in another column nothing runs.
  for (int col : {2, 3}) {
    grilla->setCurrentIndex(grilla->model()->index(0, col));
    QApplication::processEvents();
    QWidget* destino = QApplication::focusWidget() ? QApplication::focusWidget() : grilla.get();
    QTest::keyClick(destino, Qt::Key_Return, Qt::ControlModifier);
  }
  ASSERT_EQ(lanzador->Lanzamientos().size(), 1);
  EXPECT_EQ(lanzador->Lanzamientos()[0].Argumentos, QStringList{"AND UPPER(NOM_EMPL) = UPPER ('Ana')"});
  EXPECT_EQ(ds.FieldByName("NOM_EMPL")->AsString(), "Ana");  // the key edited nothing
  // The linked title says how to reach its link; the others say nothing.
  QHeaderView* h = grilla->horizontalHeader();
  for (int col : {3, 2}) {
    const QPoint p(h->sectionViewportPosition(col) + 10, h->height() / 2);
    QHelpEvent ayuda(QEvent::ToolTip, p, h->viewport()->mapToGlobal(p));
    QApplication::sendEvent(h->viewport(), &ayuda);
    EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), col == 2 ? TQuorvexDBgrid::KAyudaVinculo : QString()) << col;
  }
}

TEST_F(PruebaGrilla, ProgramaQueNoArrancaMuestraElMotivo) {
  grilla->CrearVinculos({"NOM_EMPL"}, {"/no/existe"});
  lanzador->Resultado = false;
  lanzador->Error = "No existe el programa.";
  ClickTitulo(2);
  ASSERT_EQ(dialogos->TextosMostrados().size(), 1);
  EXPECT_TRUE(dialogos->TextosMostrados()[0].contains("No existe el programa.")) << dialogos->TextosMostrados()[0].toStdString();
}

TEST_F(PruebaGrilla, TituloVinculadoSeResaltaBajoElMouse) {
  grilla->CrearVinculos({"NOM_EMPL"}, {"/opt/quorvex/bin/qnmemple"});
  QHeaderView* h = grilla->horizontalHeader();
  const auto azules = [&] {
    const QImage img = h->viewport()->grab().toImage();
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = h->sectionViewportPosition(2); x < h->sectionViewportPosition(2) + h->sectionSize(2); ++x) {
        const QColor c = img.pixelColor(x, y);
        n += c.blue() > 200 && c.red() < 60 && c.green() < 60 ? 1 : 0;
      }
    return n;
  };
  EXPECT_EQ(azules(), 0);
  QTest::mouseMove(h->viewport(), QPoint(h->sectionViewportPosition(2) + 10, h->height() / 2));
  QApplication::processEvents();
  EXPECT_TRUE(grilla->FuenteTitulo(2).underline());
  EXPECT_TRUE(grilla->FuenteTitulo(2).bold());
  EXPECT_GT(azules(), 10);
  // Over a title without a link every title is black and bold again.
  QTest::mouseMove(h->viewport(), QPoint(h->sectionViewportPosition(1) + 10, h->height() / 2));
  QApplication::processEvents();
  EXPECT_FALSE(grilla->FuenteTitulo(2).underline());
  EXPECT_EQ(grilla->ColorTitulo(2), QColor(Qt::black));
  EXPECT_EQ(azules(), 0);
}

TEST_F(PruebaGrilla, VinculoWebReescribeElParametroYEntregaLaIdentificacion) {
  const QString base = "https://web.quorvex.local/nomina/ver?app=2&K=";
  grilla->CrearVinculos({"NOM_EMPL"}, {base + FStGn_Revolver("usr=ana&ses=77&900abc&modo=1")});
  // Without the host's parameter library the link stops with its message.
  TBibliotecasHost::Global().FijarCarpeta(temp.filePath("sin-bibliotecas"));
  ClickTitulo(2);
  EXPECT_TRUE(lanzador->Lanzamientos().isEmpty());
  ASSERT_EQ(dialogos->TextosMostrados().size(), 1);
  EXPECT_EQ(dialogos->TextosMostrados()[0], MensajeSinLibreriaParametros());

  // The real library hands the identification over.
  qputenv("QVX_TRASPASO_SESION", QFile::encodeName(temp.filePath("traspaso")));
  TBibliotecasHost::Global().FijarCarpeta(QVX_CARPETA_LIB);
  ClickTitulo(2);
  EXPECT_EQ(GetParamsHost().value_or("<sin biblioteca>"), IdentificacionProducto());
  ASSERT_EQ(lanzador->Lanzamientos().size(), 1);
  const QString url = lanzador->Lanzamientos()[0].Destino;
  EXPECT_EQ(lanzador->Lanzamientos()[0].Clase, TLanzadorPrueba::TClase::Documento);
  ASSERT_TRUE(url.startsWith(base));
  // The record's company in the third item, the condition after '&'.
  EXPECT_EQ(FStGn_Desrevolver(url.mid(base.size())).value_or("?"),
            "usr=ana&ses=77&7abc&modo=1&\"AND UPPER(NOM_EMPL) = UPPER ('Ana')\"");
}

TEST(Revoltura, ParConocidoYVueltaCompleta) {
  EXPECT_EQ(FStGn_Revolver("abc"), "254256255");  // 97+157, 99+157, 98+157
  EXPECT_EQ(FStGn_Revolver("AB"), "222223");
  EXPECT_EQ(FStGn_Revolver(""), "");
  for (const QString& t : {QString(""), QString("a"), QString("ab"), QString("abcde"), QString("usr=ana&ses=77&900&\"AND X = 'ñandú €'\""),
                           QString(300, QChar('z'))}) {
    const QString r = FStGn_Revolver(t);
    EXPECT_EQ(r.size() % 3, 0);
    EXPECT_EQ(FStGn_Desrevolver(r).value_or("?"), t) << t.toStdString();
  }
  for (const QString& malo : {QString("12"), QString("abc"), QString("099"), QString("999"), QString("25425625 ")})
    EXPECT_FALSE(FStGn_Desrevolver(malo).has_value()) << malo.toStdString();
}

TEST(Revoltura, ReescrituraDeLaDireccion) {
  struct TCaso {
    QString Claro;
    int Empresa;
    QString Condicion;
    QString Esperado;
  };
  const TCaso casos[] = {
      {"u&s&900&m", 12, "AND X=1", "u&s&12&m&\"AND X=1\""},
      {"u&s&abc", 5, "", "u&s&5abc&\"\""},         // no leading digits: the company goes first
      {"u&s", 5, "AND X=1", "u&s&\"AND X=1\""},      // no third item: nothing to replace
      {"a&b&1&d&e&f&g", 3, "AND X=1", "a&b&3&d&e&f&g \"AND X=1\""},  // six '&': after a blank
  };
  for (const TCaso& c : casos) {
    const QString url = "http://h/p?K=" + FStGn_Revolver(c.Claro) + "&z=1";
    const QString r = ReescribirDireccionWeb(url, c.Empresa, c.Condicion);
    ASSERT_TRUE(r.startsWith("http://h/p?K=") && r.endsWith("&z=1")) << r.toStdString();
    EXPECT_EQ(FStGn_Desrevolver(r.mid(13, r.size() - 13 - 4)).value_or("?"), c.Esperado);
  }
  EXPECT_EQ(ReescribirDireccionWeb("http://h/p?x=1", 3, "AND X=1"), "http://h/p?x=1");
  EXPECT_THROW(ReescribirDireccionWeb("http://h/p?K=12", 3, ""), Exception);
}

TEST_F(PruebaGrilla, Opciones) {
  EXPECT_TRUE(grilla->editTriggers() & QAbstractItemView::CurrentChanged);
  EXPECT_EQ(grilla->selectionBehavior(), QAbstractItemView::SelectItems);
  grilla->SetOptions(grilla->Options() | dgRowSelect);
  EXPECT_EQ(grilla->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_EQ(grilla->editTriggers(), QAbstractItemView::NoEditTriggers);
  grilla->SetOptions(dgTitles);
  EXPECT_FALSE(grilla->verticalHeader()->isVisible());
  EXPECT_EQ(grilla->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(PruebaGrilla, LasTeclasPasanPrimeroPorLosEventosDeLaGrilla) {
  QList<int> teclas;
  grilla->OnKeyDown = [&](int& k, Qt::KeyboardModifiers) {
    teclas << k;
    if (k == Qt::Key_Delete) k = 0;
  };
  grilla->OnKeyPress = [&](QChar& c) {
    if (c == 'x') c = QChar();
  };
  grilla->setFocus();
  QTest::keyClick(grilla.get(), Qt::Key_Delete);
  EXPECT_EQ(teclas, QList<int>{Qt::Key_Delete});
  // A consumed character does not reach the cell, whether or not the editor is open.
  grilla->setCurrentIndex(grilla->model()->index(0, 2));
  QWidget* editor = QApplication::focusWidget();
  QTest::keyClicks(editor ? editor : grilla.get(), "x");
  QApplication::processEvents();
  if (editor && editor != grilla.get()) {
    EXPECT_FALSE(editor->property("text").toString().contains(QChar(0x78)));
  }
  EXPECT_EQ(ds.FieldByName("NOM_EMPL")->AsString(), "Ana");
}

TEST_F(PruebaGrilla, NoRecortaConFuentesGrandes) {
  for (double pt : {8.0, 10.0, 12.0}) {
    FijarTamanoFuenteModulo(pt);
    AplicarFuenteModulo(grilla.get());
    QApplication::processEvents();
    const QFontMetrics fm(grilla->font());
    QFont negrita = grilla->font();
    negrita.setBold(true);
    EXPECT_GE(grilla->rowHeight(0), fm.height() + 2) << pt;
    EXPECT_GE(grilla->horizontalHeader()->height(), QFontMetrics(negrita).height() + 2) << pt;
    EXPECT_GE(grilla->columnWidth(2), QFontMetrics(negrita).horizontalAdvance("Nombres") + 4) << pt;
  }
  FijarTamanoFuenteModulo(8);
}

}  // namespace
