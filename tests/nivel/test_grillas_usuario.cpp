// The assignment grids as a user meets them: the module loaded through its exports as a host loads
// it, the real dialogs (lists, messages) run modally and answered from a timer, and keys and clicks
// on the grid's own cells. Both engines.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "BasesPrueba.h"
#include "Campos.h"
#include "DBCmbCodigoBox.h"
#include "DBControles.h"
#include "ClientDataSet.h"
#include "DLLUFORM.h"
#include "Dialogos.h"
#include "EntornoForma.h"
#include "FrmPzOrbel.h"
#include "ModeloDataSet.h"
#include "Motor.h"
#include "QNavegador.h"
#include "QOrModulo.h"
#include "QsCodigos.h"
#include "QSDBQbe.h"
#include "QuorvexDBgrid.h"
#include "RegistroLocal.h"
#include "RespuestasModales.h"

namespace {

const QOrChar* W(const char16_t* s) { return reinterpret_cast<const QOrChar*>(s); }

class PruebaGrillasUsuario : public PruebaMotor {
 protected:
  void SetUp() override {
    PruebaMotor::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(Temp.isValid());
    Anterior = PrepararEntornoForma(Temp, std::make_shared<TDialogosPrueba>());
    FijarDialogos(std::make_shared<TDialogosQt>());
    RegistrarServidorLocal(Base->Config());
    Db = Base->Conectar();
  }
  void TearDown() override {
    QOrUnLoadDll();
    RestaurarEntornoForma(Anterior);
  }
  // Loads the module as the host does, for the administrator, and shows it.
  void Cargar() {
    void* h = QOrLoadDllW(0, W(u"LOCAL"), W(u""), W(u""), W(u"ADMIN"), W(u"Admin#2024"), W(u"1CSSSSSSSSS"), W(u""),
                          W(u"2.0.1;01/12/2026"));
    ASSERT_NE(h, nullptr);
    Forma = qobject_cast<TFrmPzOrbel*>(static_cast<QWidget*>(h));
    ASSERT_FALSE(Forma.isNull());
    Forma->show();
    Forma->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Forma));
  }
  // Company `empresa`, its header rows queried and the record view open; the grid of its mode.
  TQuorvexDBgrid* Empresa(int empresa) {
    EXPECT_TRUE(Forma->cmbEmpresa->SeleccionarCodigo(QString::number(empresa)));
    QApplication::processEvents();
    Forma->DBQbe1->Kquery(QString());
    if (!Forma->ScBFrm->isVisible()) Forma->Tabla1->trigger();
    QApplication::processEvents();
    auto* tab = Forma->PgcNiveles->currentWidget();
    return tab ? tab->findChild<TQuorvexDBgrid*>() : nullptr;
  }
  // The window manager gives the form back the activation once a modal window has closed.
  void Reactivar() {
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeModalWidget(), nullptr);
    Forma->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Forma));
  }
  // The open cell editor of a grid (the viewport's child holding the focus).
  static QWidget* Editor(TQuorvexDBgrid* g) {
    QWidget* w = QApplication::focusWidget();
    while (w && w->parentWidget() != g->viewport()) w = w->parentWidget();
    return w;
  }
  // A cell: makes it current, with its editor open.
  static QWidget* Celda(TQuorvexDBgrid* g, const QString& campo) {
    g->setFocus();
    const QModelIndex i = g->model()->index(g->currentIndex().row(), g->ColumnaDeCampo(campo));
    g->setCurrentIndex(i);
    QApplication::processEvents();
    if (!Editor(g)) g->edit(i);
    return Editor(g);
  }
  // The list accepts the row whose first column is `clave` (or is cancelled with an invalid one).
  void ElegirEnLista(const QVariant& clave) {
    Modales.Responder([clave](QWidget& w) {
      auto* c = qobject_cast<TCaptura*>(&w);
      ASSERT_NE(c, nullptr) << w.metaObject()->className();
      if (!clave.isValid()) {
        QTest::mouseClick(c->BtnCancelar, Qt::LeftButton);
        return;
      }
      for (c->CdsTmp->First(); !c->CdsTmp->Eof(); c->CdsTmp->Next())
        if (c->CdsTmp->Fields()[0]->AsString().trimmed() == clave.toString()) {
          QTest::mouseClick(c->BtnAceptar, Qt::LeftButton);
          return;
        }
      ADD_FAILURE() << "no hay " << clave.toString().toStdString() << " en la lista";
    });
  }
  QVariant Valor(const QString& sql, const QVariantList& args = {}) {
    QSqlQuery q = Db->Ejecutar(sql, args);
    return q.next() ? q.value(0) : QVariant();
  }
  TDataSet* Cabecera() const { return Forma->Dtm()->QryPzOrbel; }
  TDataSet* Detalle() const { return Forma->Dtm()->QryDetPzOrbel; }

  QTemporaryDir Temp;
  std::shared_ptr<IServicioDialogos> Anterior;
  std::unique_ptr<TMotor> Db;
  QPointer<TFrmPzOrbel> Forma;
  TRespuestasModales Modales;
};

// Every "..." of every mode's grid, accepted and cancelled, on a new assignment row: the row takes
// the chosen code, the editor is usable afterwards and the program goes on.
TEST_P(PruebaGrillasUsuario, CadaElipsisDeLasGrillasAceptadaYCancelada) {
  Cargar();
  struct {
    int Empresa;
    const char* Campo;
    const char* Sql;  // the code to choose
  } const casos[] = {
      {1, "EMP_ORIG", "SELECT 1"},
      {2, "EMP_ORIG", "SELECT 2"},
      {2, "COD_CCOS", "SELECT MIN(COD_CCOS) FROM GN_CCOST WHERE COD_EMPR = 2 AND COD_CCOS > 0"},
      {2, "COD_AREA", "SELECT MIN(COD_AREA) FROM SO_AREAS WHERE COD_EMPR = 2"},
      {3, "COD_CENP", "SELECT MIN(COD_CENP) FROM NM_CENTP WHERE COD_EMPR = 3 AND COD_CENP > 0"},
      {4, "COD_CCOS", "SELECT MIN(COD_CCOS) FROM GN_CCOST WHERE COD_EMPR = 4 AND COD_CCOS > 0"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.Empresa) + " " + c.Campo);
    TQuorvexDBgrid* g = Empresa(c.Empresa);
    ASSERT_NE(g, nullptr);
    ASSERT_FALSE(Cabecera()->IsEmpty());
    Detalle()->Append();
    const QVariant codigo = Valor(c.Sql);
    ASSERT_TRUE(codigo.isValid());
    for (bool aceptar : {false, true}) {
      QPointer<QWidget> ed = Celda(g, c.Campo);
      ASSERT_NE(ed, nullptr);
      auto* boton = ed->findChild<QToolButton*>("BotonElipsis");
      ASSERT_NE(boton, nullptr);
      ElegirEnLista(aceptar ? codigo : QVariant());
      QTest::mouseClick(boton, Qt::LeftButton);
      Reactivar();
      EXPECT_EQ(Modales.Pendientes(), 0);
      if (aceptar) {
        EXPECT_EQ(Detalle()->FieldByName(c.Campo)->AsString(), codigo.toString());
      }
      // The cell is still edited with what the row holds.
      QWidget* despues = Editor(g);
      ASSERT_NE(despues, nullptr) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "ninguno") << " vivo=" << !QPointer<QWidget>(ed).isNull() << " " << Modales.Vistas().join('|').toStdString();
      auto* texto = despues->findChild<QLineEdit*>();
      ASSERT_NE(texto, nullptr);
      EXPECT_EQ(texto->text(), Detalle()->FieldByName(c.Campo)->AsString());
    }
    Detalle()->Cancel();
  }
  // The level column's "..." runs the tree picker; closed without a node, the row is as it was.
  TQuorvexDBgrid* g = Empresa(1);
  Detalle()->Append();
  Detalle()->FieldByName("EMP_ORIG")->SetAsInteger(1);
  QWidget* ed = Celda(g, "RMT_NIVE");
  ASSERT_NE(ed, nullptr);
  QString arbol;
  Modales.Responder([&arbol](QWidget& w) {
    arbol = w.metaObject()->className();
    w.close();
  });
  QTest::mouseClick(ed->findChild<QToolButton*>("BotonElipsis"), Qt::LeftButton);
  Reactivar();
  EXPECT_EQ(arbol, "TFrmGnArbol");
  EXPECT_NE(Editor(g), nullptr);
  EXPECT_TRUE(Detalle()->FieldByName("RMT_NIVE")->IsNull());
  Detalle()->Cancel();
  EXPECT_TRUE(Modales.SinRespuesta().isEmpty()) << Modales.SinRespuesta().join('|').toStdString();
}

// A code the field refuses, typed in a cell and left with Tab: one message, then the cell is still
// being edited with the typed text (the user corrects it), and Escape gives the row's value back.
TEST_P(PruebaGrillasUsuario, UnTextoRechazadoQuedaEnLaCeldaConUnSoloMensaje) {
  Cargar();
  for (const char* campo : {"EMP_ORIG", "COD_NIV1"}) {  // with the "..." button and plain
    SCOPED_TRACE(campo);
    TQuorvexDBgrid* g = Empresa(1);
    ASSERT_NE(g, nullptr);
    Detalle()->Append();
    const int columna = g->ColumnaDeCampo(campo);
    ASSERT_NE(Celda(g, campo), nullptr);
    QTest::keyClicks(QApplication::focusWidget(), "x3");
    const int vistas = int(Modales.Vistas().size());
    Modales.Pulsar("Aceptar");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    Reactivar();
    ASSERT_EQ(Modales.Vistas().size(), vistas + 1) << Modales.Vistas().join('|').toStdString();
    EXPECT_TRUE(Modales.Vistas().last().contains("x3")) << Modales.Vistas().last().toStdString();
    QWidget* ed = Editor(g);
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(g->currentIndex().column(), columna);
    auto* texto = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(texto, nullptr);
    EXPECT_EQ(texto->text(), "x3");
    EXPECT_TRUE(Detalle()->FieldByName(campo)->AsString() != "x3");
    QTest::keyClick(texto, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(Modales.Vistas().size(), vistas + 1);
    Detalle()->Cancel();
  }
  EXPECT_TRUE(Modales.SinRespuesta().isEmpty()) << Modales.SinRespuesta().join('|').toStdString();
}

// Tab through every cell of a stored assignment row without typing, then down to the next row: the
// row is not written (status, date and audit trail as they were).
TEST_P(PruebaGrillasUsuario, RecorrerUnaFilaSinEscribirNoLaGuarda) {
  Cargar();
  TQuorvexDBgrid* g = Empresa(1);
  ASSERT_NE(g, nullptr);
  const QVariant empleado = Valor("SELECT MIN(COD_EMPL) FROM PZ_ORBEL WHERE COD_EMPR = 1 AND TIP_APLI = 'NM' AND RMT_NIVE <> -1");
  ASSERT_TRUE(empleado.isValid());
  ASSERT_TRUE(Cabecera()->Locate("COD_EMPL", empleado));
  QApplication::processEvents();
  ASSERT_FALSE(Detalle()->IsEmpty());
  const QString fila = "SELECT ACT_ESTA || '|' || ACT_HORA FROM PZ_ORBEL WHERE COD_EMPR = 1 AND COD_EMPL = ? AND RMT_NIVE <> -1 "
                       "ORDER BY RMT_NIVE";
  const QVariant antes = Valor(fila, {empleado});
  const QVariant bitacora = Valor("SELECT COUNT(*) FROM GN_LOGBO");
  Detalle()->First();
  ASSERT_NE(Celda(g, "EMP_ORIG"), nullptr);
  for (int i = 0; i < g->model()->columnCount() - 1; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QApplication::processEvents();
  EXPECT_EQ(Detalle()->State(), TDataSetState::dsBrowse);
  QAbstractButton* aplicar = Forma->NavDependencia->findChild<QAbstractButton*>("APLICAR");
  ASSERT_NE(aplicar, nullptr);
  EXPECT_FALSE(aplicar->isEnabled());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
  QApplication::processEvents();
  EXPECT_EQ(Detalle()->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Valor(fila, {empleado}), antes);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM GN_LOGBO"), bitacora);
  EXPECT_TRUE(Modales.Vistas().isEmpty()) << Modales.Vistas().join('|').toStdString();
}

// A delete of an assignment row that the database refuses: the user sees why, and the row is back
// in the grid as the server has it, with nothing left pending.
TEST_P(PruebaGrillasUsuario, UnBorradoRechazadoDevuelveLaFila) {
  Cargar();
  TQuorvexDBgrid* g = Empresa(1);
  ASSERT_NE(g, nullptr);
  const QVariant empleado = Valor("SELECT MIN(COD_EMPL) FROM PZ_ORBEL WHERE COD_EMPR = 1 AND TIP_APLI = 'NM' AND RMT_NIVE <> -1");
  ASSERT_TRUE(empleado.isValid());
  const QString cuenta = "SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPR = 1 AND COD_EMPL = ?";
  const QVariant filas = Valor(cuenta, {empleado});
  const QString id = QString::number(empleado.toLongLong());
  if (GetParam() == TTipoMotor::SQLite) {
    Db->Ejecutar("CREATE TRIGGER NO_BORRAR BEFORE DELETE ON PZ_ORBEL WHEN OLD.COD_EMPL = " + id +
                 " BEGIN SELECT RAISE(ABORT, 'borrado no permitido'); END");
  } else {
    Db->Ejecutar("CREATE FUNCTION NO_BORRAR() RETURNS trigger LANGUAGE plpgsql AS "
                 "$$BEGIN RAISE EXCEPTION 'borrado no permitido'; END$$");
    Db->Ejecutar("CREATE TRIGGER NO_BORRAR BEFORE DELETE ON PZ_ORBEL FOR EACH ROW WHEN (OLD.COD_EMPL = " + id +
                 ") EXECUTE FUNCTION NO_BORRAR()");
  }
  ASSERT_TRUE(Cabecera()->Locate("COD_EMPL", empleado));
  QApplication::processEvents();
  const int antes = Detalle()->RecordCount();
  ASSERT_GT(antes, 0);
  Detalle()->First();
  const QVariant nivel = Detalle()->FieldByName("RMT_NIVE")->Value();
  // Every question is answered yes; the update-error window is closed as the user would.
  Modales.PorDefecto = [](QWidget& w) {
    if (qobject_cast<QMessageBox*>(&w) && TRespuestasModales::PulsarBoton(w, {"Sí", "Aceptar"})) return;
    w.close();
  };
  QAbstractButton* borrar = Forma->NavDependencia->findChild<QAbstractButton*>("BORRAR");
  ASSERT_NE(borrar, nullptr);
  ASSERT_TRUE(borrar->isEnabled());
  QTest::mouseClick(borrar, Qt::LeftButton);
  Reactivar();
  EXPECT_TRUE(Modales.Vistas().join('|').contains("borrado no permitido")) << Modales.Vistas().join('|').toStdString();
  EXPECT_EQ(Valor(cuenta, {empleado}), filas);
  EXPECT_EQ(Detalle()->RecordCount(), antes);
  EXPECT_EQ(static_cast<TClientDataSet*>(Detalle())->ChangeCount(), 0);
  EXPECT_EQ(Detalle()->State(), TDataSetState::dsBrowse);
  EXPECT_TRUE(Detalle()->Locate("RMT_NIVE", nivel));
  EXPECT_EQ(g->model()->rowCount(), antes);
  EXPECT_TRUE(borrar->isEnabled());
}

// The person type changed after a valid employee was typed: the identification is checked again,
// on the change and on saving, and a Tercero that does not exist is not saved.
TEST_P(PruebaGrillasUsuario, CambiarATerceroRevalidaLaIdentificacion) {
  Cargar();
  Empresa(1);
  const QVariant empleado = Valor(
      "SELECT MIN(C.COD_EMPL) FROM NM_CONTR C WHERE C.COD_EMPR = 1 AND C.IND_ACTI = 'A' AND NOT EXISTS (SELECT 1 FROM "
      "PZ_ORBEL P WHERE P.COD_EMPR = 1 AND P.COD_EMPL = C.COD_EMPL) AND NOT EXISTS (SELECT 1 FROM GN_TERCE T WHERE "
      "T.COD_EMPR = 1 AND T.COD_TERC = C.COD_EMPL)");
  ASSERT_TRUE(empleado.isValid());
  const QString id = QString::number(empleado.toLongLong());
  QTest::mouseClick(Forma->QNvgdrFrm->findChild<QAbstractButton*>("INSERTAR"), Qt::LeftButton);
  ASSERT_EQ(Cabecera()->State(), TDataSetState::dsInsert);
  Forma->DBECodEmpl->setFocus();
  QTest::keyClicks(Forma->DBECodEmpl, id);
  QTest::keyClick(Forma->DBECodEmpl, Qt::Key_Tab);
  ASSERT_EQ(Cabecera()->FieldByName("COD_EMPL")->AsString(), id) << Modales.Vistas().join('|').toStdString();
  ASSERT_TRUE(Modales.Vistas().isEmpty()) << Modales.Vistas().join('|').toStdString();
  Modales.Pulsar("Aceptar");
  Forma->DBCmbCodTIP_PERS->setFocus();
  QTest::keyClick(Forma->DBCmbCodTIP_PERS, Qt::Key_Down);
  Reactivar();
  EXPECT_EQ(Forma->DBCmbCodTIP_PERS->currentText(), "Tercero");
  ASSERT_EQ(Modales.Vistas().size(), 1);
  EXPECT_TRUE(Modales.Vistas().last().contains("Tercero Seleccionado No Existe.")) << Modales.Vistas().last().toStdString();
  // Saving refuses it too and keeps what was typed.
  Modales.Pulsar("Aceptar");
  QTest::mouseClick(Forma->QNvgdrFrm->findChild<QAbstractButton*>("APLICAR"), Qt::LeftButton);
  Reactivar();
  ASSERT_EQ(Modales.Vistas().size(), 2);
  EXPECT_TRUE(Modales.Vistas().last().contains("Tercero Seleccionado No Existe.")) << Modales.Vistas().last().toStdString();
  EXPECT_EQ(Cabecera()->State(), TDataSetState::dsInsert);
  EXPECT_EQ(Cabecera()->FieldByName("TIP_PERS")->AsString(), "T");
  EXPECT_EQ(Cabecera()->FieldByName("COD_EMPL")->AsString(), id);
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPL = ?", {empleado}).toInt(), 0);
  EXPECT_TRUE(Modales.SinRespuesta().isEmpty()) << Modales.SinRespuesta().join('|').toStdString();
}

// An assignment row for a Tercero whose header is not saved yet: the node is asked for by the
// column the user sees, and the Tercero's rows are saved with contract "0".
TEST_P(PruebaGrillasUsuario, AsignacionDeUnTerceroNuevo) {
  Cargar();
  TQuorvexDBgrid* g = Empresa(1);
  ASSERT_NE(g, nullptr);
  const QVariant tercero = Valor(
      "SELECT MIN(T.COD_TERC) FROM GN_TERCE T WHERE T.COD_EMPR = 1 AND NOT EXISTS (SELECT 1 FROM PZ_ORBEL P WHERE "
      "P.COD_EMPR = 1 AND P.COD_EMPL = T.COD_TERC)");
  ASSERT_TRUE(tercero.isValid());
  const QString id = QString::number(tercero.toLongLong());
  QTest::mouseClick(Forma->QNvgdrFrm->findChild<QAbstractButton*>("INSERTAR"), Qt::LeftButton);
  Forma->DBCmbCodTIP_PERS->setFocus();
  QTest::keyClick(Forma->DBCmbCodTIP_PERS, Qt::Key_Down);
  Forma->DBECodEmpl->setFocus();
  QTest::keyClicks(Forma->DBECodEmpl, id);
  QTest::keyClick(Forma->DBECodEmpl, Qt::Key_Tab);
  ASSERT_EQ(Cabecera()->FieldByName("COD_EMPL")->AsString(), id) << Modales.Vistas().join('|').toStdString();
  ASSERT_EQ(Cabecera()->FieldByName("TIP_PERS")->AsString(), "T");
  // The names show as soon as the identification is in.
  QApplication::processEvents();
  EXPECT_EQ(Forma->DBENmbEmpl->text().trimmed(),
            Valor("SELECT NOM_TERC FROM GN_TERCE WHERE COD_EMPR = 1 AND COD_TERC = ?", {tercero}).toString().trimmed());
  EXPECT_FALSE(Forma->DBENmbEmpl->text().trimmed().isEmpty());

  QTest::mouseClick(Forma->NavDependencia->findChild<QAbstractButton*>("INSERTAR"), Qt::LeftButton);
  ASSERT_EQ(Detalle()->State(), TDataSetState::dsInsert) << Modales.Vistas().join('|').toStdString();
  Detalle()->FieldByName("EMP_ORIG")->SetAsInteger(1);
  Modales.Pulsar("Aceptar");
  QTest::mouseClick(Forma->NavDependencia->findChild<QAbstractButton*>("APLICAR"), Qt::LeftButton);
  Reactivar();
  ASSERT_FALSE(Modales.Vistas().isEmpty());
  EXPECT_TRUE(Modales.Vistas().last().contains("'Secuencial de Nivel'")) << Modales.Vistas().last().toStdString();
  EXPECT_EQ(Detalle()->State(), TDataSetState::dsInsert);

  // The node as the tree picker gives it.
  QSqlQuery n = Db->Ejecutar("SELECT COD_ARBO, IDE_ARBO, RMT_ANIV FROM GN_NIVEL WHERE COD_EMPR = 1 AND NUM_NIVE = 2");
  ASSERT_TRUE(n.next());
  Detalle()->FieldByName("COD_ARBO")->SetAsInteger(n.value(0).toInt());
  Detalle()->FieldByName("IDE_ARBO")->SetAsString(n.value(1).toString().trimmed());
  Detalle()->FieldByName("RMT_NIVE")->SetAsInteger(n.value(2).toInt());
  n.finish();
  Forma->CalcularNiveles();
  const int vistas = int(Modales.Vistas().size());
  QTest::mouseClick(Forma->NavDependencia->findChild<QAbstractButton*>("APLICAR"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(Modales.Vistas().size(), vistas) << Modales.Vistas().join('|').toStdString();
  EXPECT_EQ(Detalle()->State(), TDataSetState::dsBrowse);
  QTest::mouseClick(Forma->QNvgdrFrm->findChild<QAbstractButton*>("APLICAR"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(Modales.Vistas().size(), vistas) << Modales.Vistas().join('|').toStdString();
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPR = 1 AND COD_EMPL = ? AND TIP_PERS = 'T' AND NRO_CONT = '0'",
                  {tercero})
                .toInt(),
            2);
}

// The record count in the status bar follows a saved insert, a cancelled one and a delete.
TEST_P(PruebaGrillasUsuario, LaCuentaDeRegistrosSigueInsercionesYBorrados) {
  Cargar();
  Empresa(1);
  const QVariant empleado = Valor(
      "SELECT MIN(C.COD_EMPL) FROM NM_CONTR C WHERE C.COD_EMPR = 1 AND C.IND_ACTI = 'A' AND NOT EXISTS (SELECT 1 FROM "
      "PZ_ORBEL P WHERE P.COD_EMPR = 1 AND P.COD_EMPL = C.COD_EMPL)");
  ASSERT_TRUE(empleado.isValid());
  const int n = Forma->Panel4->text().toInt();
  ASSERT_EQ(n, Cabecera()->RecordCount());
  auto insertar = [&] {
    QTest::mouseClick(Forma->QNvgdrFrm->findChild<QAbstractButton*>("INSERTAR"), Qt::LeftButton);
    Forma->DBECodEmpl->setFocus();
    QTest::keyClicks(Forma->DBECodEmpl, QString::number(empleado.toLongLong()));
    QTest::keyClick(Forma->DBECodEmpl, Qt::Key_Tab);
  };
  insertar();
  QTest::mouseClick(Forma->QNvgdrFrm->findChild<QAbstractButton*>("CANCELAR"), Qt::LeftButton);
  EXPECT_EQ(Forma->Panel4->text().toInt(), n);
  insertar();
  QTest::mouseClick(Forma->QNvgdrFrm->findChild<QAbstractButton*>("APLICAR"), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_EQ(Cabecera()->State(), TDataSetState::dsBrowse) << Modales.Vistas().join('|').toStdString();
  EXPECT_EQ(Forma->Panel4->text().toInt(), n + 1);
  Modales.PorDefecto = [](QWidget& w) { TRespuestasModales::PulsarBoton(w, {"Sí", "Aceptar"}); };
  QTest::mouseClick(Forma->QNvgdrFrm->findChild<QAbstractButton*>("BORRAR"), Qt::LeftButton);
  Reactivar();
  EXPECT_EQ(Valor("SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPR = 1 AND COD_EMPL = ?", {empleado}).toInt(), 0);
  EXPECT_EQ(Forma->Panel4->text().toInt(), n);
}

// Tab through the record view, opened from the menu or the toolbar and in either order: the list
// grid it covers is never a stop, and it is one again once the record view is closed.
TEST_P(PruebaGrillasUsuario, LaGrillaCubiertaNoEsUnaParadaDeTab) {
  Cargar();
  Empresa(1);  // the record view, from the menu
  QTest::mouseClick(Forma->QNvgdrFrm->findChild<QAbstractButton*>("INSERTAR"), Qt::LeftButton);
  const auto paradas = [this] {
    QStringList r;
    Forma->DBCmbCodTIP_PERS->setFocus();
    for (int i = 0; i < 40; ++i) {
      QWidget* w = QApplication::focusWidget();
      if (!w) break;
      r << w->objectName();
      QTest::keyClick(w, Qt::Key_Tab);
    }
    return r;
  };
  EXPECT_FALSE(paradas().contains("DBGFrm"));
  Forma->Tabla1->trigger();  // closed from the menu
  QApplication::processEvents();
  EXPECT_NE(Forma->DBGFrm->focusPolicy(), Qt::NoFocus);
  QTest::mouseClick(Forma->SpeedButton1, Qt::LeftButton);  // and opened from the toolbar
  QApplication::processEvents();
  ASSERT_TRUE(Forma->ScBFrm->isVisible());
  EXPECT_FALSE(paradas().contains("DBGFrm"));
  QTest::mouseClick(Forma->SpeedButton1, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_FALSE(Forma->ScBFrm->isVisible());
  EXPECT_NE(Forma->DBGFrm->focusPolicy(), Qt::NoFocus);
  Cabecera()->Cancel();
}

// A query started from the keyboard (Space on the query button), in the list and in the record
// view: once its windows are answered the focus is back on the button, where the user was.
TEST_P(PruebaGrillasUsuario, ElFocoVuelveTrasUnaConsultaDesdeElTeclado) {
  Cargar();
  Empresa(1);
  for (int vista = 0; vista < 2; ++vista) {
    SCOPED_TRACE(vista);
    Forma->DBQbe1->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), Forma->DBQbe1);
    Modales.Pulsar("Aceptar");  // the query window, as it opens
    Modales.Pulsar("Sí");       // every record
    QTest::keyClick(Forma->DBQbe1, Qt::Key_Space);
    Reactivar();
    EXPECT_EQ(Modales.Pendientes(), 0) << Modales.Vistas().join('|').toStdString();
    EXPECT_EQ(QApplication::focusWidget(), Forma->DBQbe1)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "ninguno");
    QTest::mouseClick(Forma->SpeedButton1, Qt::LeftButton);
  }
  EXPECT_TRUE(Modales.SinRespuesta().isEmpty()) << Modales.SinRespuesta().join('|').toStdString();
}

// A new header the server refuses (the person has one already), then "Cancelar Cambios": the
// refused row goes and the assignment grid shows the current person's rows at once.
TEST_P(PruebaGrillasUsuario, CancelarCambiosTrasUnRechazoMuestraLasAsignaciones) {
  Cargar();
  TQuorvexDBgrid* g = Empresa(1);
  ASSERT_NE(g, nullptr);
  const QVariant empleado = Valor("SELECT MIN(COD_EMPL) FROM PZ_ORBEL WHERE COD_EMPR = 1 AND TIP_APLI = 'NM' AND RMT_NIVE <> -1 "
                                  "AND TIP_PERS = 'E'");
  ASSERT_TRUE(empleado.isValid());
  const int cabeceras = Cabecera()->RecordCount();
  Modales.PorDefecto = [](QWidget& w) {
    if (qobject_cast<QMessageBox*>(&w) && TRespuestasModales::PulsarBoton(w, {"Aceptar"})) return;
    w.close();
  };
  QTest::mouseClick(Forma->QNvgdrFrm->findChild<QAbstractButton*>("INSERTAR"), Qt::LeftButton);
  Forma->DBECodEmpl->setFocus();
  QTest::keyClicks(Forma->DBECodEmpl, QString::number(empleado.toLongLong()));
  QTest::keyClick(Forma->DBECodEmpl, Qt::Key_Tab);
  QTest::mouseClick(Forma->QNvgdrFrm->findChild<QAbstractButton*>("APLICAR"), Qt::LeftButton);
  Reactivar();
  ASSERT_FALSE(Modales.Vistas().isEmpty());
  QAbstractButton* cancelar = Forma->QNvgdrFrm->findChild<QAbstractButton*>("CANCELAR CAMBIOS");
  ASSERT_TRUE(cancelar->isEnabled()) << Modales.Vistas().join('|').toStdString();
  QTest::mouseClick(cancelar, Qt::LeftButton);
  Reactivar();
  EXPECT_EQ(Cabecera()->RecordCount(), cabeceras);
  EXPECT_EQ(Cabecera()->State(), TDataSetState::dsBrowse);
  const QVariant actual = Cabecera()->FieldByName("COD_EMPL")->Value();
  EXPECT_EQ(Forma->Dtm()->QryDetPzOrbel->Params().ParamByName("PFT_COD_EMPL").Value(), actual);
  const int filas = Detalle()->RecordCount();
  EXPECT_EQ(g->model()->rowCount(), filas);
  // What the user would see after moving away and back.
  ASSERT_GT(Cabecera()->RecordCount(), 1);
  Cabecera()->First();
  Cabecera()->Last();
  ASSERT_TRUE(Cabecera()->Locate("COD_EMPL", actual));
  EXPECT_EQ(Detalle()->RecordCount(), filas);
}

QVX_INSTANTIAR_MOTORES(PruebaGrillasUsuario);

}  // namespace
