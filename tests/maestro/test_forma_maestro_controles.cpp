// The form's data-aware edit box and radio group on real widgets over an in-memory dataset: what
// they show, what typing and choosing write back, Escape, a refused value, and read-only data.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "ClientDataSet.h"
#include "DBControles.h"
#include "DataSource.h"
#include "Dialogos.h"
#include "QLngDefi.h"

namespace {

class PruebaControlesDatos : public ::testing::Test {
 protected:
  void SetUp() override {
    Guion = std::make_shared<TDialogosPrueba>();
    Anterior = FijarDialogos(Guion);
    Ds.FieldDefs().Add("COD_CENP", TFieldType::ftInteger, 0);
    Ds.FieldDefs().Add("NOM_CENP", TFieldType::ftString, 10);
    Ds.FieldDefs().Add("ACT_ESTA", TFieldType::ftString, 4);
    Ds.CreateDataSet();
    Ds.AppendRecord({1, "NORTE", "A"});
    Ds.AppendRecord({2, "SUR", "M"});
    Ds.MergeChangeLog();
    Ds.First();
    Src.SetDataSet(&Ds);
    Ventana = std::make_unique<QWidget>();
    auto* l = new QVBoxLayout(Ventana.get());
    Nombre = new TDBEdit(Ventana.get());
    Nombre->SetDataSource(&Src);
    Nombre->SetDataField("NOM_CENP");
    Codigo = new TDBEdit(Ventana.get());
    Codigo->SetDataSource(&Src);
    Codigo->SetDataField("COD_CENP");
    Estado = new TDBRadioGroup(Ventana.get());
    Estado->setObjectName("dbrgEstado");
    Estado->SetColumns(3);
    Estado->SetItems({"Adicionó", "Modificó", "Temporal", "Otro"});
    Estado->SetValues({"A", "M", "T"});  // "Otro" stands for its caption
    Estado->SetDataSource(&Src);
    Estado->SetDataField("ACT_ESTA");
    for (QWidget* w : {static_cast<QWidget*>(Nombre), static_cast<QWidget*>(Codigo), static_cast<QWidget*>(Estado)})
      l->addWidget(w);
    Ventana->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    Ventana.reset();
    FijarDialogos(Anterior);
  }
  QRadioButton* Opcion(int i) { return Estado->findChild<QRadioButton*>(QStringLiteral("dbrgEstado_%1").arg(i)); }

  std::shared_ptr<TDialogosPrueba> Guion;
  std::shared_ptr<IServicioDialogos> Anterior;
  TClientDataSet Ds;
  TDataSource Src;
  std::unique_ptr<QWidget> Ventana;
  TDBEdit* Nombre = nullptr;
  TDBEdit* Codigo = nullptr;
  TDBRadioGroup* Estado = nullptr;
};

TEST_F(PruebaControlesDatos, LaCajaMuestraEscribeYDeshace) {
  EXPECT_EQ(Nombre->text(), "NORTE");
  EXPECT_EQ(Nombre->maxLength(), 10);  // the field's size
  Ds.Next();
  EXPECT_EQ(Nombre->text(), "SUR");
  // Typing starts the edit; leaving writes the value.
  Nombre->setFocus();
  Nombre->selectAll();
  QTest::keyClicks(Nombre, "OESTE");
  EXPECT_EQ(Ds.State(), TDataSetState::dsEdit);
  Codigo->setFocus();
  EXPECT_EQ(Ds.FieldByName("NOM_CENP")->AsString(), "OESTE");
  Ds.Post();
  // Escape shows the field's value again.
  Nombre->setFocus();
  QTest::keyClicks(Nombre, "X");
  QTest::keyClick(Nombre, Qt::Key_Escape);
  EXPECT_EQ(Nombre->text(), "OESTE");
  Ds.Cancel();
  // A value the field refuses: the message, and the text stays for the user to correct.
  Codigo->setFocus();
  Codigo->selectAll();
  QTest::keyClicks(Codigo, "abc");
  Nombre->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(Guion->TextosMostrados().size(), 1);
  EXPECT_EQ(Codigo->text(), "abc");
  EXPECT_EQ(Ds.FieldByName("COD_CENP")->AsInteger(), 2);
  Ds.Cancel();
}

TEST_F(PruebaControlesDatos, SinPermisoDeEdicionNadaCambia) {
  // No auto-edit (a user without the modify right) and then read-only data.
  Src.SetAutoEdit(false);
  Nombre->setFocus();
  QTest::keyClicks(Nombre, "Z");
  EXPECT_EQ(Ds.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Nombre->text(), "NORTE");
  Src.SetAutoEdit(true);
  Ds.SetReadOnly(true);
  QTest::keyClicks(Nombre, "Z");
  QTest::mouseClick(Opcion(2), Qt::LeftButton);
  EXPECT_EQ(Ds.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Ds.FieldByName("NOM_CENP")->AsString(), "NORTE");
  EXPECT_EQ(Estado->ItemIndex(), 0);
}

TEST_F(PruebaControlesDatos, ElGrupoMuestraYEscribeElValorDeCadaOpcion) {
  // Three columns: the four options in two rows, a column filled first.
  EXPECT_EQ(Opcion(0)->x(), Opcion(1)->x());
  EXPECT_LT(Opcion(0)->y(), Opcion(1)->y());
  EXPECT_EQ(Opcion(0)->y(), Opcion(2)->y());
  EXPECT_LT(Opcion(0)->x(), Opcion(2)->x());
  EXPECT_EQ(Estado->ItemIndex(), 0);
  EXPECT_EQ(Estado->Value(), "A");
  Ds.Next();
  EXPECT_EQ(Estado->ItemIndex(), 1);
  struct {
    int Opcion;
    const char* Valor;
  } const casos[] = {{2, "T"}, {3, "Otro"}, {0, "A"}};
  for (const auto& c : casos) {
    QTest::mouseClick(Opcion(c.Opcion), Qt::LeftButton);
    EXPECT_EQ(Ds.State(), TDataSetState::dsEdit);
    EXPECT_EQ(Ds.FieldByName("ACT_ESTA")->AsString(), c.Valor) << c.Opcion;
  }
  Ds.Cancel();
  // A value no option stands for, and null, check nothing.
  Ds.Edit();
  Ds.FieldByName("ACT_ESTA")->SetAsString("Z");
  EXPECT_EQ(Estado->ItemIndex(), -1);
  Ds.FieldByName("ACT_ESTA")->Clear();
  EXPECT_EQ(Estado->ItemIndex(), -1);
  Ds.Cancel();
  EXPECT_EQ(Estado->ItemIndex(), 1);
}

TEST_F(PruebaControlesDatos, LaTraduccionHallaLosCamposPorLosControles) {
  // A field translation (kind C) relabels the field and the label whose buddy is bound to it.
  Ventana->setObjectName("FrmPrueba");
  Nombre->setObjectName("DBENomCenp");
  auto* etiqueta = new QLabel("Nombre del centro", Ventana.get());
  etiqueta->setObjectName("LblNomCenp");
  etiqueta->setBuddy(Nombre);
  auto* idioma = new TQLngDefi(Ventana.get());
  idioma->setObjectName("QLngDefiPrueba");
  idioma->SetJsonText(R"({"campo": {"traducciones": [{"original": "NOM_CENP", "traducido": "Work centre"},
                                                    {"original": "ACT_ESTA", "traducido": "State"}]}})");
  idioma->Translate(Ventana.get());
  EXPECT_EQ(Ds.FieldByName("NOM_CENP")->DisplayLabel(), "Work centre");
  EXPECT_EQ(etiqueta->text(), "Work centre");
  EXPECT_EQ(Ds.FieldByName("ACT_ESTA")->DisplayLabel(), "State");  // reached through the radio group
}

}  // namespace
