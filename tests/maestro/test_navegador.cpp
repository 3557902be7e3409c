// The record navigator on a real widget, offscreen: its twelve buttons with hints, names, glyphs
// and geometry, the visible-button masks, the buttons enabled by the dataset's state, the commands
// and the hint reported for the status bar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QToolButton>
#include <memory>

#include "ClientDataSet.h"
#include "DataSource.h"
#include "Dialogos.h"
#include "QNavegador.h"

namespace {

class PruebaNavegador : public ::testing::Test {
 protected:
  void SetUp() override {
    dialogos = std::make_shared<TDialogosPrueba>();
    dialogosAntes = FijarDialogos(dialogos);
    ds.FieldDefs().Add("COD_EMPL", TFieldType::ftInteger, 0);
    ds.FieldDefs().Add("NOM_EMPL", TFieldType::ftString, 20);
    ds.CreateDataSet();
    src.SetDataSet(&ds);
  }
  void TearDown() override { FijarDialogos(dialogosAntes); }

  void Llenar() {
    ds.AppendRecord({1, "Ana"});
    ds.AppendRecord({2, "Beto"});
    ds.AppendRecord({3, "Ciro"});
    ds.MergeChangeLog();  // as loaded from the server: nothing pending
    ds.First();
  }
  // The enabled buttons, in button order, as a text of 0 and 1.
  QString Habilitados(const TQNavegador& n) {
    QString s;
    for (int i = 0; i < KBotonesNavegador; ++i) s += n.Boton(TNavigateBtn(i))->isEnabled() ? '1' : '0';
    return s;
  }

  std::shared_ptr<TDialogosPrueba> dialogos;
  std::shared_ptr<IServicioDialogos> dialogosAntes;
  TClientDataSet ds;
  TDataSource src;
};

TEST_F(PruebaNavegador, DoceBotonesConSusHintsNombresYGlifos) {
  const QStringList hints = {"Primer Registro", "Anterior", "Siguiente", "Último Registro", "Insertar", "Borrar",
                             "Editar", "Aplicar", "Cancelar", "Refrescar", "Aplicar Cambios", "Cancelar Cambios"};
  const QStringList nombres = {"PRIMERO", "ANTERIOR", "PROXIMO", "ULTIMO", "INSERTAR", "BORRAR",
                               "EDITAR", "APLICAR", "CANCELAR", "REFRESCAR", "APLICAR CAMBIOS", "CANCELAR CAMBIOS"};
  TQNavegador n;
  n.show();
  QApplication::processEvents();
  EXPECT_EQ(n.Hints(), hints);
  EXPECT_EQ(n.size(), QSize(288, 18));
  for (int i = 0; i < KBotonesNavegador; ++i) {
    QToolButton* b = n.Boton(TNavigateBtn(i));
    EXPECT_EQ(b->toolTip(), hints[i]);
    EXPECT_EQ(b->objectName(), nombres[i]);
    EXPECT_TRUE(b->isEnabled()) << i;
    EXPECT_EQ(b->geometry(), QRect(24 * i, 0, 24, 18)) << i;
    // Each glyph comes from its "dbn_" resource, sharp at 1x and 2x, and is not blank.
    EXPECT_EQ(TQNavegador::RecursoGlifo(TNavigateBtn(i)), ":/maestro/dbn_" + nombres[i] + ".png");
    for (int escala : {1, 2}) {
      const int lado = 16 * escala;
      const QImage img = b->icon().pixmap(QSize(16, 16), escala).toImage();
      ASSERT_EQ(img.size(), QSize(lado, lado)) << i;
      int tinta = 0;
      for (int y = 0; y < lado; ++y)
        for (int x = 0; x < lado; ++x) tinta += qAlpha(img.pixel(x, y)) > 128 ? 1 : 0;
      EXPECT_GT(tinta, lado * lado / 20) << nombres[i].toStdString() << " " << lado;
    }
  }
  // The form makes it 28 high: the buttons follow.
  n.resize(n.width(), 28);
  QApplication::processEvents();
  EXPECT_EQ(n.Boton(nbLast)->geometry(), QRect(72, 0, 24, 28));
}

TEST_F(PruebaNavegador, MascarasDeBotonesVisibles) {
  TQNavegador n;
  n.show();
  // What the rights do: consult N removes the moves, insert N removes Insert.
  n.SetVisibleButtons(TButtonSet::Todos() - TButtonSet{nbFirst, nbPrior, nbNext, nbLast} - nbInsert);
  n.resize(n.sizeHint());
  QApplication::processEvents();
  EXPECT_EQ(n.sizeHint().width(), 7 * 24);
  int x = 0;
  for (int i = 0; i < KBotonesNavegador; ++i) {
    const TNavigateBtn b = TNavigateBtn(i);
    const bool visible = n.VisibleButtons().Contiene(b);
    EXPECT_EQ(n.Boton(b)->isVisible(), visible) << i;
    EXPECT_EQ(visible, i > nbInsert) << i;
    if (visible) {
      EXPECT_EQ(n.Boton(b)->x(), x) << i;  // the visible ones close up from the left
      x += 24;
    }
  }
  EXPECT_EQ((TButtonSet{nbPost} + nbCancel).Bits(), 0x180u);
  EXPECT_TRUE((TButtonSet::Todos() - nbEdit).Contiene(nbPost));
  EXPECT_FALSE((TButtonSet::Todos() - nbEdit).Contiene(nbEdit));
}

TEST_F(PruebaNavegador, BotonesSegunElEstadoDelDataset) {
  TQNavegador n;
  n.SetDataSource(&src);
  // Empty: nothing to move over, delete or edit; insert and refresh are there.
  EXPECT_EQ(Habilitados(n), "000010000100");
  Llenar();
  EXPECT_EQ(Habilitados(n), "001111100100");  // on the first record
  ds.Last();
  EXPECT_EQ(Habilitados(n), "110011100100");
  ds.Edit();
  EXPECT_EQ(Habilitados(n), "110011011011");  // post, cancel and the change log's buttons while editing
  ds.FieldByName("NOM_EMPL")->SetAsString("Zoe");
  ds.Post();
  EXPECT_EQ(Habilitados(n), "110011100111");  // a pending change can be applied or cancelled
  ds.SetReadOnly(true);
  src.SetDataSet(nullptr);
  src.SetDataSet(&ds);
  EXPECT_EQ(Habilitados(n).mid(4, 5), "00000");
  ds.Close();
  EXPECT_EQ(Habilitados(n), "000000000000");
}

TEST_F(PruebaNavegador, LosBotonesEjecutanSuComando) {
  Llenar();
  TQNavegador n;
  n.SetDataSource(&src);
  QList<TNavigateBtn> antes, despues;
  n.BeforeAction = [&](TNavigateBtn b) {
    antes << b;
    if (b == nbLast) throw EAbort();
  };
  n.OnClick = [&](TNavigateBtn b) { despues << b; };
  n.Boton(nbNext)->click();
  EXPECT_EQ(ds.RecNo(), 2);
  n.Boton(nbLast)->click();  // stopped by BeforeAction
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_EQ(antes, (QList<TNavigateBtn>{nbNext, nbLast}));
  EXPECT_EQ(despues, QList<TNavigateBtn>{nbNext});

  // Delete asks first (Cancel keeps the record); without confirmation it does not ask.
  n.Boton(nbDelete)->click();
  EXPECT_EQ(ds.RecordCount(), 3);
  ASSERT_EQ(dialogos->TextosMostrados().size(), 1);
  n.SetConfirmDelete(false);
  n.Boton(nbDelete)->click();
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_EQ(dialogos->TextosMostrados().size(), 1);

  n.Boton(nbInsert)->click();
  EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
  n.Boton(nbCancel)->click();
  EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
  n.Boton(nbCancelUpdates)->click();  // the deletion is undone
  EXPECT_EQ(ds.RecordCount(), 3);
}

TEST_F(PruebaNavegador, ErrorDeUnComandoSeMuestra) {
  Llenar();
  ds.FieldByName("NOM_EMPL")->SetRequired(true);
  TQNavegador n;
  n.SetDataSource(&src);
  n.Boton(nbInsert)->click();
  n.Boton(nbPost)->click();  // the required name is missing
  ASSERT_EQ(dialogos->TextosMostrados().size(), 1);
  EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
}

TEST_F(PruebaNavegador, HintDelBotonBajoElMouse) {
  TQNavegador n;
  n.SetHints({"", "Anterior Persona"});
  EXPECT_EQ(n.Boton(nbFirst)->toolTip(), "Primer Registro");  // an empty entry keeps the default
  EXPECT_EQ(n.Boton(nbPrior)->toolTip(), "Anterior Persona");
  EXPECT_EQ(n.Boton(nbCancelUpdates)->toolTip(), "Cancelar Cambios");
  QSignalSpy spy(&n, &TQNavegador::MostrarHint);
  QEnterEvent entra(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(n.Boton(nbPrior), &entra);
  QEvent sale(QEvent::Leave);
  QApplication::sendEvent(n.Boton(nbPrior), &sale);
  QApplication::sendEvent(n.Boton(nbRefresh), &entra);
  ASSERT_EQ(spy.count(), 3);
  EXPECT_EQ(spy[0][0].toString(), "Anterior Persona");
  EXPECT_EQ(spy[1][0].toString(), "");
  EXPECT_EQ(spy[2][0].toString(), "Refrescar");
}

}  // namespace
