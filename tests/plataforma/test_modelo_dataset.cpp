// The item model over a data source, shown in a real QTableView (offscreen): columns, cursor and
// selection kept together, edits through the view, refused edits reported, large tables.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <memory>

#include "DataSet.h"
#include "DataSource.h"
#include "Dialogos.h"
#include "ModeloDataSet.h"

namespace {

// Loads many rows at once, as a packet would.
class TTablaGrande : public TDataSet {
 public:
  using TDataSet::TDataSet;
  // Record i gets NUM = i + 1 and TXT "Fila i+1", so row 99999 holds 100000. Values are matched to
  // fields by position, so defs must list the integer field first and the text field second. filas
  // must not be negative, because it is cast to size_t to size the vector.
  void Cargar(const TFieldDefs& defs, int filas) {
    std::vector<TRecord> recs(static_cast<size_t>(filas));
    for (int i = 0; i < filas; ++i) recs[size_t(i)].Values = QVariantList{i + 1, QStringLiteral("Fila %1").arg(i + 1)};
    PrepareData(defs, std::move(recs));
    Open();
  }
};

// Each test gets three records, two visible columns and a model already linked to a shown view.
// The scripted dialog service replaces the current one for the test, so a refused edit is recorded
// there instead of opening a box that would block the run.
class PruebaModelo : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogos = std::make_shared<TDialogosPrueba>();
    anterior = FijarDialogos(dialogos);
    ds.setObjectName("QryPersonas");
    // The last argument makes the field required: a post with COD_EMPL cleared is refused, and the
    // test of refused values depends on that.
    ds.FieldDefs().Add("COD_EMPL", TFieldType::ftInteger, 0, true);
    ds.FieldDefs().Add("NOM_EMPL", TFieldType::ftString, 25);
    ds.FieldDefs().Add("ADJ_GUID", TFieldType::ftString, 36);
    ds.CreateDataSet();
    // Only two values are given for three fields, so ADJ_GUID is left without one.
    ds.AppendRecord({1, "Ana"});
    ds.AppendRecord({2, "Beatriz"});
    ds.AppendRecord({3, "Carlos"});
    // With ADJ_GUID hidden the model has two columns, and column 1 is NOM_EMPL in every test until
    // it is shown again.
    ds.FieldByName("ADJ_GUID")->SetVisible(false);
    ds.FieldByName("NOM_EMPL")->SetDisplayLabel("Nombres");
    // Appending leaves the cursor away from the start. Going back to the first record lets the
    // tests count from row 0, so that one Next() lands on row 1.
    ds.First();
    src.SetDataSet(&ds);
    modelo = std::make_unique<TModeloDataSet>(&src);
    vista = std::make_unique<QTableView>();
    modelo->Enlazar(vista.get());
    vista->resize(400, 300);
    vista->show();
    // Lets the view handle its show and layout events before a test asks for cell rectangles or
    // sends clicks.
    QApplication::processEvents();
  }
  void TearDown() override {
    // The view goes first because it uses the model, and the model goes before src and ds, which
    // live until the fixture itself is destroyed. The previous dialog service comes back last.
    vista.reset();
    modelo.reset();
    FijarDialogos(anterior);
  }

  // Both numbers are model positions, so col counts visible fields only: Celda(2, 1) is the
  // NOM_EMPL of the third record.
  QString Celda(int fila, int col) { return modelo->data(modelo->index(fila, col)).toString(); }

  std::shared_ptr<TDialogosPrueba> dialogos;
  std::shared_ptr<IServicioDialogos> anterior;
  // ds and src are declared before the model and the view so that, as members are destroyed in
  // reverse order, they outlive both.
  TDataSet ds;
  TDataSource src;
  std::unique_ptr<TModeloDataSet> modelo;
  std::unique_ptr<QTableView> vista;
};

TEST_F(PruebaModelo, MuestraLosCamposVisiblesConSusEtiquetas) {
  ASSERT_EQ(modelo->columnCount(), 2);
  EXPECT_EQ(modelo->headerData(1, Qt::Horizontal).toString(), "Nombres");
  EXPECT_EQ(modelo->rowCount(), 3);
  EXPECT_EQ(Celda(2, 1), "Carlos");
  // Showing the field is enough: the model must notice the change by itself, since the test
  // neither resets it nor links it again.
  ds.FieldByName("ADJ_GUID")->SetVisible(true);
  EXPECT_EQ(modelo->columnCount(), 3);
  ds.Close();
  EXPECT_EQ(modelo->rowCount(), 0);
}

TEST_F(PruebaModelo, ElCursorYLaFilaActualSeSiguen) {
  ds.Next();
  // No events are processed between Next() and this check, so the view has to follow the cursor
  // within the call.
  EXPECT_EQ(vista->currentIndex().row(), 1);
  ds.Last();
  EXPECT_EQ(vista->currentIndex().row(), 2);
  // A click on a row moves the cursor.
  const QRect r = vista->visualRect(modelo->index(0, 1));
  // visualRect gives viewport coordinates, so the click has to go to the viewport and not to the
  // view, whose headers would shift the point.
  QTest::mouseClick(vista->viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_EQ(ds.RecNo(), 1);
  EXPECT_EQ(ds.FieldByName("NOM_EMPL")->AsString(), "Ana");
  // A record inserted by code appears as its own row, selected; cancelling removes it.
  ds.Next();
  // The new record takes the cursor's place at row 1 and pushes Beatriz from row 1 to row 2; the
  // count goes from 3 to 4 and returns to 3 on Cancel.
  ds.Insert();
  EXPECT_EQ(modelo->rowCount(), 4);
  EXPECT_EQ(vista->currentIndex().row(), 1);
  EXPECT_EQ(Celda(2, 1), "Beatriz");
  ds.Cancel();
  EXPECT_EQ(modelo->rowCount(), 3);
  EXPECT_EQ(vista->currentIndex().row(), 1);
}

TEST_F(PruebaModelo, EditarEnLaVistaEscribeElCampoYSalirDeLaFilaLoGraba) {
  const QModelIndex idx = modelo->index(1, 1);
  // Making the cell current moves the data set's cursor to record 2 first, so the edit that
  // follows writes to that record.
  vista->setCurrentIndex(idx);
  EXPECT_EQ(ds.RecNo(), 2);
  vista->edit(idx);
  // An item view creates its editors as children of the viewport, which is why the search starts
  // there.
  auto* editor = vista->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  // Selects the old text so that the typed "Bea" replaces it whatever the editor had selected.
  editor->selectAll();
  QTest::keyClicks(editor, "Bea");
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();  // the delegate commits from the event loop
  // Return writes the field but does not post the record: the data set stays in dsEdit until the
  // current row changes, which posts it and brings back dsBrowse.
  EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
  EXPECT_EQ(ds.FieldByName("NOM_EMPL")->AsString(), "Bea");
  EXPECT_EQ(Celda(1, 1), "Bea");
  vista->setCurrentIndex(modelo->index(2, 1));
  EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(ds.RecNo(), 3);
  // Leaves and comes back to record 2, so the value is read from the stored record and not from an
  // edit buffer.
  ds.First();
  ds.Next();
  EXPECT_EQ(ds.FieldByName("NOM_EMPL")->AsString(), "Bea");
}

TEST_F(PruebaModelo, UnValorRechazadoSeInformaYNoCambiaNada) {
  // Text that is no integer makes setData return false and send one message to the dialog service;
  // the field keeps its value 1.
  EXPECT_FALSE(modelo->setData(modelo->index(0, 0), QString("abc")));
  ASSERT_EQ(dialogos->TextosMostrados().size(), 1);
  EXPECT_EQ(dialogos->TextosMostrados()[0], "'abc' no es un valor entero válido para el campo 'COD_EMPL'");
  EXPECT_EQ(ds.FieldByName("COD_EMPL")->AsInteger(), 1);
  // Drops any edit state left by the refused value, so that moving to the last record has nothing
  // to post.
  ds.Cancel();
  // Leaving a row whose post is refused keeps the cursor (and, soon after, the view) on it.
  ds.Last();
  ds.Edit();
  ds.FieldByName("COD_EMPL")->Clear();
  // Selecting row 0 asks the data set to leave record 3, which needs a post. The empty required
  // field refuses it, so the state stays dsEdit and RecNo stays 3.
  vista->setCurrentIndex(modelo->index(0, 0));
  EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
  EXPECT_EQ(ds.RecNo(), 3);
  EXPECT_EQ(dialogos->TextosMostrados().last(), "El campo 'COD_EMPL' debe tener un valor");
  // The view returns to row 2 from the event loop, not inside setCurrentIndex, so its row can be
  // checked only after this call.
  QApplication::processEvents();
  EXPECT_EQ(vista->currentIndex().row(), 2);
  // With AutoEdit off the view cannot start editing.
  ds.Cancel();
  // The data set is back in browse state here, so both checks are about starting an edit, not
  // about continuing one.
  src.SetAutoEdit(false);
  EXPECT_FALSE(modelo->flags(modelo->index(0, 1)).testFlag(Qt::ItemIsEditable));
  EXPECT_FALSE(modelo->setData(modelo->index(0, 1), QString("x")));
}

TEST(ModeloDataSetGrande, CienMilFilasSinTrabajoPorFila) {
  TTablaGrande ds;
  TFieldDefs defs;
  defs.Add("NUM", TFieldType::ftInteger);
  defs.Add("TXT", TFieldType::ftString, 20);
  // The calculated field has no entry in defs, so it is created by hand. It joins the data set
  // after the loop has made NUM and TXT, and so becomes column 2, the one read further down.
  auto* calc = new TStringField(&ds);
  calc->SetFieldName("CALC");
  calc->SetFieldKind(TFieldKind::fkCalculated);
  for (const TFieldDef& d : defs.Items()) d.CreateField(&ds, &ds);
  calc->SetDataSet(&ds);
  int calculos = 0;
  ds.OnCalcFields = [&](TDataSet& d) {
    // Counts the records computed. The limits below would be passed at once if any step computed
    // all 100000 rows.
    ++calculos;
    d.FieldByName("CALC")->SetAsString("#" + d.FieldByName("NUM")->AsString());
  };
  ds.Cargar(defs, 100000);
  EXPECT_EQ(calculos, 1) << "only the current record at open";
  TDataSource src;
  src.SetDataSet(&ds);
  TModeloDataSet modelo(&src);
  QTableView vista;
  modelo.Enlazar(&vista);
  vista.resize(400, 300);
  vista.show();
  QApplication::processEvents();
  EXPECT_EQ(modelo.rowCount(), 100000);
  // A view 300 pixels high shows few rows. The limit leaves room for repeated painting but fails
  // if the work grows with the number of records.
  EXPECT_LT(calculos, 200) << "only the visible rows are computed";
  // Random access by position.
  EXPECT_EQ(modelo.data(modelo.index(99999, 2)).toString(), "#100000");
  // Jumping to the end brings another screenful of rows into view, so the limit rises to 400 while
  // staying far below the row count.
  ds.Last();
  EXPECT_EQ(vista.currentIndex().row(), 99999);
  QApplication::processEvents();
  EXPECT_LT(calculos, 400);
}

}  // namespace
