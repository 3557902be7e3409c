// Code combos and code lists: the code behind the chosen line, on real widgets driven offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QImage>
#include <QListView>
#include <QtTest/QTest>

#include "Fuentes.h"
#include "QsCodigos.h"

namespace {

std::string U(const QString& s) { return s.toStdString(); }

// The maintenance form's company combo: names shown, codes stored.
void LlenarEmpresas(TQsCmbCodigo& cmb) {
  cmb.AgregarItem(QStringLiteral("Industrias Andinas"), QStringLiteral("7"));
  cmb.AgregarItem(QStringLiteral("Comercial del Sur"), QStringLiteral("12"));
  cmb.AgregarItem(QStringLiteral("Servicios Técnicos"), QStringLiteral("3"));
}

TEST(QsCmbCodigo, TheUserPicksATextAndTheFormReadsItsCode) {
  TQsCmbCodigo cmb;
  LlenarEmpresas(cmb);
  cmb.setCurrentIndex(0);
  cmb.show();
  cmb.setFocus();
  QTest::keyClick(&cmb, Qt::Key_Down);
  EXPECT_EQ(U(cmb.currentText()), "Comercial del Sur");
  EXPECT_EQ(U(cmb.CodigoActual()), "12");
  QTest::keyClick(&cmb, Qt::Key_Down);
  EXPECT_EQ(U(cmb.CodigoActual()), "3");
}

TEST(QsCmbCodigo, SelectingByCodeShowsNoSelectionForAnEmptyOrUnknownCode) {
  TQsCmbCodigo cmb;
  LlenarEmpresas(cmb);
  struct Caso {
    const char* codigo;
    int indice;
    const char* texto;
  } casos[] = {
      {"12", 1, "Comercial del Sur"},
      {"99", -1, ""},  // a code that is not in the list
      {"3", 2, "Servicios Técnicos"},
      {"", -1, ""},   // an empty field
      {"7 ", -1, ""},  // codes compare exactly
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.codigo);
    EXPECT_EQ(cmb.SeleccionarCodigo(QString::fromUtf8(c.codigo)), c.indice >= 0);
    EXPECT_EQ(cmb.currentIndex(), c.indice);
    EXPECT_EQ(U(cmb.currentText()), c.texto);
    // What a data-aware descendant writes back: the selected entry's code, or nothing.
    EXPECT_EQ(U(cmb.CodigoActual()), c.indice >= 0 ? c.codigo : "");
  }
}

TEST(QsCmbCodigo, CodesAreCopiedOnAssignmentAndMissingOnesReadAsEmpty) {
  TQsCmbCodigo cmb;
  cmb.addItems({QStringLiteral("Igual"), QStringLiteral("No Igual"), QStringLiteral("Entre")});
  QStringList operadores{QStringLiteral("="), QStringLiteral("<>")};
  cmb.SetCodigos(operadores);
  operadores[0] = QStringLiteral("changed");
  operadores << QStringLiteral("between    and");
  EXPECT_EQ(cmb.Codigos(), QStringList({QStringLiteral("="), QStringLiteral("<>")}));

  // Two codes for three items: the last item has none; an index outside the list has none.
  EXPECT_EQ(U(cmb.CodigoDe(0)), "=");
  EXPECT_EQ(U(cmb.CodigoDe(2)), "");
  EXPECT_EQ(U(cmb.CodigoDe(-1)), "");
  EXPECT_EQ(U(cmb.CodigoDe(3)), "");
  // Adding an item keeps the new code on the new item's line, even after the short list.
  cmb.AgregarItem(QStringLiteral("Nulo"), QStringLiteral("IS NULL"));
  EXPECT_EQ(U(cmb.CodigoDe(3)), "IS NULL");
  EXPECT_EQ(U(cmb.CodigoDe(2)), "");
  // A code beyond the items is not selectable.
  cmb.Codigos() << QStringLiteral("extra");
  EXPECT_EQ(cmb.IndiceDeCodigo(QStringLiteral("extra")), -1);

  cmb.Limpiar();
  EXPECT_EQ(cmb.count(), 0);
  EXPECT_TRUE(cmb.Codigos().isEmpty());
}

TEST(QsListCodigo, ClickedAndSelectedLinesGiveTheirCodes) {
  TQsListCodigo lista;
  lista.resize(200, 150);
  lista.AgregarItem(QStringLiteral("Código de Empleado"), QStringLiteral("COD_EMPL"));
  lista.AgregarItem(QStringLiteral("Nombres"), QStringLiteral("NOM_EMPL"));
  lista.AgregarItem(QStringLiteral("Apellidos"), QStringLiteral("APE_EMPL"));
  lista.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&lista));

  QTest::mouseClick(lista.viewport(), Qt::LeftButton, {}, lista.visualItemRect(lista.item(1)).center());
  EXPECT_EQ(U(lista.CodigoActual()), "NOM_EMPL");

  lista.setSelectionMode(QAbstractItemView::ExtendedSelection);
  QTest::mouseClick(lista.viewport(), Qt::LeftButton, {}, lista.visualItemRect(lista.item(2)).center());
  QTest::mouseClick(lista.viewport(), Qt::LeftButton, Qt::ControlModifier,
                    lista.visualItemRect(lista.item(0)).center());
  EXPECT_EQ(lista.CodigosSeleccionados(), QStringList({QStringLiteral("COD_EMPL"), QStringLiteral("APE_EMPL")}));

  EXPECT_FALSE(lista.SeleccionarCodigo(QStringLiteral("XXX")));
  EXPECT_EQ(lista.currentRow(), -1);
  EXPECT_TRUE(lista.CodigosSeleccionados().isEmpty());
  EXPECT_EQ(U(lista.CodigoActual()), "");
  EXPECT_TRUE(lista.SeleccionarCodigo(QStringLiteral("APE_EMPL")));
  EXPECT_EQ(U(lista.currentItem()->text()), "Apellidos");
}

TEST(QsCmbCodigo, OpenComboShowsItsTexts) {
  TQsCmbCodigo cmb;
  LlenarEmpresas(cmb);
  cmb.resize(180, 24);
  cmb.SeleccionarCodigo(QStringLiteral("12"));
  cmb.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&cmb));
  const QImage cerrado = cmb.grab().toImage();
  EXPECT_EQ(cerrado.size(), QSize(180, 24) * cmb.devicePixelRatioF());
  cmb.showPopup();
  QListView* vista = qobject_cast<QListView*>(cmb.view());
  ASSERT_NE(vista, nullptr);
  EXPECT_TRUE(vista->isVisible());
  // Clicking a line of the open list chooses it.
  const QModelIndex tercero = cmb.model()->index(2, 0);
  QTest::mouseClick(vista->viewport(), Qt::LeftButton, {}, vista->visualRect(tercero).center());
  EXPECT_EQ(U(cmb.CodigoActual()), "3");
  // Pictures for a look by eye when asked for (never into the source tree).
  const QString carpeta = qEnvironmentVariable("QVX_CAPTURAS");
  if (!carpeta.isEmpty()) {
    cerrado.save(QDir(carpeta).filePath(QStringLiteral("cmb_codigo.png")));
    cmb.showPopup();
    cmb.view()->window()->grab().save(QDir(carpeta).filePath(QStringLiteral("cmb_codigo_lista.png")));
    cmb.hidePopup();
  }
}

// A combo narrower than its texts (a form laid out for short names, a larger font) opens a list
// wide enough for every line; a code list can be widened by scrolling.
TEST(QsCmbCodigo, TheOpenListShowsWholeLinesOfANarrowCombo) {
  const double antes = TamanoFuenteModulo();
  for (double puntos : {8.0, 12.0}) {
    SCOPED_TRACE(puntos);
    FijarTamanoFuenteModulo(puntos);
    QWidget ventana;
    AplicarFuenteModulo(&ventana);
    auto* cmb = new TQsCmbCodigo(&ventana);
    LlenarEmpresas(*cmb);
    const QString larga = QStringLiteral("Corporación Nacional de Servicios Técnicos y Profesionales");
    cmb->AgregarItem(larga, QStringLiteral("99"));
    cmb->setGeometry(0, 0, 90, cmb->sizeHint().height());
    ventana.resize(120, 40);
    ventana.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ventana));
    cmb->showPopup();
    QListView* vista = qobject_cast<QListView*>(cmb->view());
    ASSERT_NE(vista, nullptr);
    const QModelIndex i = cmb->model()->index(3, 0);
    EXPECT_GE(vista->viewport()->width(), vista->visualRect(i).left() + vista->fontMetrics().horizontalAdvance(larga));
    cmb->hidePopup();

    auto* lista = new TQsListCodigo(&ventana);
    lista->AgregarItem(larga, QStringLiteral("99"));
    lista->setGeometry(0, 0, 90, 80);
    lista->show();
    QApplication::processEvents();
    EXPECT_TRUE(lista->horizontalScrollBar()->maximum() > 0);
  }
  FijarTamanoFuenteModulo(antes);
}

}  // namespace
