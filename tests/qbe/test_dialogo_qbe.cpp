// The query-by-example dialog on real widgets, offscreen: criteria typed and accepted (by button
// and by Enter), the restrict and ask-all questions, the editing aids, sorting, the additional
// filters, and the history of saved criteria on disk.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "Campos.h"
#include "Dialogos.h"
#include "FormatoFecha.h"
#include "Fuentes.h"
#include "Recortes.h"
#include "Ini.h"
#include "QQBE.h"
#include "QsCodigos.h"
#include "QuorvexDate.h"
#include "Rutas.h"

// Readable failures.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

std::string U(const QString& s) { return s.toStdString(); }

// Types into a grid's criterion cell as a user does: a click on the cell, then the keys into the
// editor that opens.
void Escribir(TGrillaQbe* g, int fila, const QString& texto) {
  // A click also brings its window back to the front (after a calendar, say).
  g->window()->activateWindow();
  g->scrollToItem(g->item(fila, TGrillaQbe::ColumnaCriterio));
  QApplication::processEvents();
  const QRect celda = g->visualRect(g->model()->index(fila, TGrillaQbe::ColumnaCriterio));
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, celda.center());
  QLineEdit* e = g->Editor();
  ASSERT_NE(e, nullptr) << "no editor on row " << fila;
  ASSERT_EQ(g->currentRow(), fila);
  e->selectAll();
  QTest::keyClicks(e, texto);
}

// A double-click as the platform delivers it: press, release, double-click, release.
void DobleClicEn(QWidget* w, QPoint p = QPoint()) {
  QTest::mouseClick(w, Qt::LeftButton, {}, p);
  QTest::mouseDClick(w, Qt::LeftButton, {}, p);
  QTest::mouseRelease(w, Qt::LeftButton, {}, p);
}

void DobleClic(TGrillaQbe* g, int fila, int columna) {
  if (columna == TGrillaQbe::ColumnaCriterio && g->currentRow() == fila) {
    if (QLineEdit* e = g->Editor()) return DobleClicEn(e);
  }
  DobleClicEn(g->viewport(), g->visualRect(g->model()->index(fila, columna)).center());
}

void Pulsar(QPushButton* b) { QTest::mouseClick(b, Qt::LeftButton); }

// A check box is clicked on its box, not in the middle of its (wide) row.
void Marcar(QCheckBox* c) { QTest::mouseClick(c, Qt::LeftButton, {}, QPoint(6, c->height() / 2)); }

// Options of one call of the dialog.
struct TLlamada {
  bool BiEmple = false;
  bool NmContr = false;
  QString Formato = QStringLiteral("dd/MM/yyyy");
  bool Restringir = false;
  bool AbreWhere = false;
  QString Tabla = QStringLiteral("A");
  bool PermiteFiltro = true;
};

class PruebaDialogoQbe : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Temp.isValid());
    FijarCarpetaBase(Temp.path());
    Dlg = std::make_shared<TDialogosPrueba>();
    Anterior = FijarDialogos(Dlg);
    FormatoAnterior = FormatoFechaCorta();
    FormatoPlataforma = FormatSettings().ShortDateFormat;
    Dueno.setObjectName(QStringLiteral("FrmPrueba"));
  }
  void TearDown() override {
    FijarDialogos(Anterior);
    FijarCarpetaBase(QString());
    FijarFormatoFechaCorta(FormatoAnterior);
    FormatSettings().ShortDateFormat = FormatoPlataforma;
    FijarSigueFormatoSistema(true);
  }

  // Runs FboGn_LlamarQBE with `accion` as the user's part; the dialog is closed with `resultado`
  // when the action leaves it open.
  bool Llamar(const std::function<void(TQQBE&)>& accion, int resultado = QDialog::Rejected, const TLlamada& o = {}) {
    Dlg->ResponderModal([accion](QDialog& d) { accion(static_cast<TQQBE&>(d)); }, resultado);
    TQQBE q(&Dueno);
    return q.FboGn_LlamarQBE(o.BiEmple, o.NmContr, o.Formato, false, o.Restringir, Consulta, o.AbreWhere,
                             int(Campos.size()), Campos, Filtros, o.Tabla, o.PermiteFiltro);
  }

  QString Carpeta() const { return Temp.path() + QStringLiteral("/Consultas/QFrame"); }

  QTemporaryDir Temp;
  std::shared_ptr<TDialogosPrueba> Dlg;
  std::shared_ptr<IServicioDialogos> Anterior;
  QString FormatoAnterior, FormatoPlataforma;
  QFrame Dueno;
  QList<TArCampos> Campos = {
      {QStringLiteral("A.COD_EMPL"), QStringLiteral("Empleado"), QStringLiteral("I"), QString()},
      {QStringLiteral("A.NRO_CONT"), QStringLiteral("Contrato"), QStringLiteral("S"), QString()},
      {QStringLiteral("A.ACT_HORA"), QStringLiteral("Fecha Actualización"), QStringLiteral("D"), QString()},
      {QStringLiteral("A.COD_CCOS"), QStringLiteral("Centro de Costo"), QStringLiteral("I"), QString()},
      {QStringLiteral("A.OBS_ERVA"), QStringLiteral("Observaciones"), QStringLiteral("M"), QString()},
  };
  TFiltrosAdicionales Filtros;
  QString Consulta = QStringLiteral("previo");
};

TEST_F(PruebaDialogoQbe, CriteriaTypedAndAcceptedAreAppendedAndRemembered) {
  const bool ok = Llamar(
      [](TQQBE& q) {
        EXPECT_EQ(q.windowTitle(), QStringLiteral("QUORVEX QBE - Query by Example Ver 24.0.2.53"));
        EXPECT_EQ(q.size(), QSize(636, 366));
        EXPECT_EQ(q.PgcQbe->currentWidget(), q.TabGeneral);
        EXPECT_EQ(QApplication::focusWidget(), q.EdtBuscar);
        // The date row shows the mask; the others are empty.
        EXPECT_EQ(q.GrdQbe->Texto(2, 1), QStringLiteral("dd/MM/yyyy"));
        EXPECT_EQ(q.GrdQbe->Texto(2, 3), QStringLiteral("A.ACT_HORA"));
        Escribir(q.GrdQbe, 0, QStringLiteral("> 5"));
        Escribir(q.GrdQbe, 1, QStringLiteral("O'BRIEN%"));
        Pulsar(q.BtnAceptar);
      },
      QDialog::Rejected);
  ASSERT_TRUE(ok);
  EXPECT_EQ(U(Consulta), "previo and (A.COD_EMPL > 5) and (UPPER(A.NRO_CONT) like UPPER('O''BRIEN%'))");
  EXPECT_EQ(Campos[0].lStValoCampo, QStringLiteral("> 5"));
  EXPECT_EQ(Campos[1].lStValoCampo, QStringLiteral("O'BRIEN%"));
  EXPECT_EQ(Campos[2].lStValoCampo, QStringLiteral("dd/MM/yyyy"));
  // Nothing was asked: there were criteria.
  EXPECT_TRUE(Dlg->TextosMostrados().isEmpty());
}

TEST_F(PruebaDialogoQbe, EnterFromAnyControlAcceptsAndTheFirstConditionCanOpenAWhere) {
  Campos[3].lStValoCampo = QStringLiteral("10");
  TLlamada o;
  o.AbreWhere = true;
  o.Tabla = QStringLiteral("PZ_ORBEL");
  const bool ok = Llamar(
      [](TQQBE& q) {
        EXPECT_EQ(q.GrdQbe->Texto(3, 1), QStringLiteral("10"));  // shown again
        Escribir(q.GrdQbe, 4, QStringLiteral("%nota%"));
        QTest::keyClick(q.GrdQbe->Editor(), Qt::Key_Return);
      },
      QDialog::Rejected, o);
  ASSERT_TRUE(ok);
  EXPECT_EQ(U(Consulta), "previo where  (A.COD_CCOS=10) and (A.OBS_ERVA like '%nota%')");

  // Enter in the search box too.
  Consulta.clear();
  ASSERT_TRUE(Llamar([](TQQBE& q) { QTest::keyClick(q.EdtBuscar, Qt::Key_Enter); }, QDialog::Rejected));
  EXPECT_EQ(U(Consulta), " and (A.COD_CCOS=10) and (A.OBS_ERVA like '%nota%')");
}

// The control that has the focus, the grid for its open cell editor.
QWidget* ConFoco(TQQBE& q) {
  QWidget* w = QApplication::focusWidget();
  for (TGrillaQbe* g : {q.GrdQbe, q.GrdContratos, q.GrdBiodata})
    if (w && g->isAncestorOf(w)) return g;
  return w;
}

// Presses Tab (or Shift+Tab) until the focus is back where it started; the controls in order.
QList<QWidget*> Recorrer(TQQBE& q, bool adelante) {
  QList<QWidget*> r;
  QWidget* inicio = ConFoco(q);
  for (int i = 0; i < 80; ++i) {
    QTest::keyClick(QApplication::focusWidget(), adelante ? Qt::Key_Tab : Qt::Key_Backtab);
    QWidget* w = ConFoco(q);
    if (w == inicio) break;
    r << w;
  }
  return r;
}

TEST_F(PruebaDialogoQbe, TabWalksEveryControlAndLeavesTheGridFromItsLastCell) {
  const bool ok = Llamar(
      [](TQQBE& q) {
        q.activateWindow();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), q.EdtBuscar);
        const int filas = q.GrdQbe->rowCount();
        ASSERT_EQ(filas, 5);
        const QList<QWidget*> ida = Recorrer(q, true);
        QList<QWidget*> esperados = {q.CmbOperadores};
        for (int i = 0; i < filas; ++i) esperados << q.GrdQbe;  // one Tab per criterion, then out
        esperados << q.BtnAceptar << q.BtnCancelar << q.BtnLimpiar << q.BtnOrdenar << q.RdbAsc << q.LstOrden
                  << q.BtnAumentar << q.BtnDisminuir << q.BtnEliminar << q.LstHistorial << q.BtnNuevaConsulta
                  << q.BtnAnteriorConsulta << q.BtnSiguienteConsulta << q.BtnBorrarConsulta;
        // The page control's tabs close the round, before the search box again.
        ASSERT_EQ(ida.size(), esperados.size() + 1);
        for (int i = 0; i < esperados.size(); ++i)
          EXPECT_EQ(ida[i], esperados[i]) << i << " " << U(ida[i] ? ida[i]->objectName() : QString());
        EXPECT_TRUE(q.PgcQbe->isAncestorOf(ida.last()));
        // The same round backwards.
        QList<QWidget*> vuelta = Recorrer(q, false);
        std::reverse(vuelta.begin(), vuelta.end());
        EXPECT_EQ(vuelta, ida);

        // Into the grid by Tab, down its rows with the editor open, out at the last row; and back.
        q.EdtBuscar->setFocus();
        QTest::keyClicks(q.EdtBuscar, QStringLiteral("Costo"));  // the search picks row 3
        QTest::keyClick(q.EdtBuscar, Qt::Key_Tab);
        QTest::keyClick(q.CmbOperadores, Qt::Key_Tab);
        ASSERT_NE(q.GrdQbe->Editor(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), q.GrdQbe->Editor());
        EXPECT_EQ(q.GrdQbe->currentRow(), 3);
        QTest::keyClicks(q.GrdQbe->Editor(), QStringLiteral("> 5"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(q.GrdQbe->currentRow(), 4);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), q.BtnAceptar);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        EXPECT_EQ(ConFoco(q), q.GrdQbe);
        EXPECT_EQ(q.GrdQbe->currentRow(), 4);
        EXPECT_EQ(q.GrdQbe->Texto(3, 1), QStringLiteral("> 5"));

        // Ctrl+Tab from the grid goes to the other page, whose controls Tab reaches too.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(q.PgcQbe->currentWidget(), q.TabConsultas);
        q.ChkActivos->setFocus();
        const QList<QWidget*> consultas = Recorrer(q, true);
        for (QWidget* w : QList<QWidget*>{q.ChkInactivos, q.ChkPensionados, q.ChkJubilados, q.ChkBeneficiarios,
                                          q.ChkFiltroContratos, q.BtnAceptarConsultas, q.BtnCancelarConsultas})
          EXPECT_TRUE(consultas.contains(w)) << U(w->objectName());
        // Enter still accepts, from the grid too.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        q.GrdQbe->setFocus();
        ASSERT_NE(q.GrdQbe->Editor(), nullptr);
        QTest::keyClick(q.GrdQbe->Editor(), Qt::Key_Return);
      },
      QDialog::Rejected);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Consulta, QStringLiteral("previo and (A.COD_CCOS > 5)"));
}

TEST_F(PruebaDialogoQbe, CancelReturnsFalseAndChangesNothing) {
  Campos[0].lStValoCampo = QStringLiteral("7");
  const bool ok = Llamar([](TQQBE& q) {
    Escribir(q.GrdQbe, 0, QStringLiteral("> 99"));
    Pulsar(q.BtnCancelar);
  });
  EXPECT_FALSE(ok);
  EXPECT_EQ(Consulta, QStringLiteral("previo"));
  EXPECT_EQ(Campos[0].lStValoCampo, QStringLiteral("7"));

  // Escape cancels from inside the grid's editor as well.
  EXPECT_FALSE(Llamar([](TQQBE& q) {
    Escribir(q.GrdQbe, 0, QStringLiteral("> 1"));
    QTest::keyClick(q.GrdQbe->Editor(), Qt::Key_Escape);
    EXPECT_FALSE(q.isVisible());
  }));
}

TEST_F(PruebaDialogoQbe, RestrictedDialogRefusesAQueryWithoutCriteria) {
  TLlamada o;
  o.Restringir = true;
  // Only the date mask in the grid: still no criterion.
  EXPECT_FALSE(Llamar([](TQQBE& q) {
    Pulsar(q.BtnAceptar);
    EXPECT_TRUE(q.isVisible());
    QTest::keyClick(q.EdtBuscar, Qt::Key_Return);
    EXPECT_TRUE(q.isVisible());
  }, QDialog::Rejected, o));
  ASSERT_EQ(Dlg->TextosMostrados().size(), 2);
  const auto& aviso = Dlg->Registro().first();
  EXPECT_EQ(aviso.Texto, QStringLiteral("Query Restringido a Filtrar Siempre"));
  EXPECT_EQ(aviso.Tipo, mtWarning);
  EXPECT_EQ(aviso.Botones, mbOK);
  EXPECT_EQ(aviso.Titulo, QString());
  // The question about all records is not asked on top.
  EXPECT_FALSE(Dlg->TextosMostrados().contains(QStringLiteral("Consulta Todos los Registros ?")));

  Dlg->Limpiar();
  ASSERT_TRUE(Llamar([](TQQBE& q) {
    Escribir(q.GrdQbe, 0, QStringLiteral("5"));
    Pulsar(q.BtnAceptar);
  }, QDialog::Rejected, o));
  EXPECT_TRUE(Dlg->TextosMostrados().isEmpty());
}

TEST_F(PruebaDialogoQbe, AcceptingNothingAsksAboutAllRecordsUnlessAFilterIsTicked) {
  // No: the dialog stays open; Yes: accepted with no criteria.
  EXPECT_FALSE(Llamar([](TQQBE& q) {
    Pulsar(q.BtnAceptar);
    EXPECT_TRUE(q.isVisible());
  }));
  EXPECT_EQ(Dlg->TextosMostrados(), QStringList{QStringLiteral("Consulta Todos los Registros ?")});
  EXPECT_EQ(Dlg->Registro().first().Botones, mbYesNo);
  EXPECT_EQ(Dlg->Registro().first().Tipo, mtConfirmation);
  EXPECT_EQ(Dlg->Registro().first().Titulo, QString());

  Dlg->Limpiar();
  Consulta.clear();
  Dlg->ResponderMensaje(mrYes);
  // The QBE dialog is scripted after the answer: the answers are separate queues.
  EXPECT_TRUE(Llamar([](TQQBE& q) { Pulsar(q.BtnAceptar); }));
  EXPECT_EQ(Consulta, QString());

  // An indicator box ticked: "Aceptar" does not ask.
  Dlg->Limpiar();
  EXPECT_TRUE(Llamar([](TQQBE& q) {
    q.PgcQbe->setCurrentWidget(q.TabConsultas);
    Marcar(q.ChkActivos);
    Pulsar(q.BtnAceptarConsultas);
  }));
  EXPECT_TRUE(Dlg->TextosMostrados().isEmpty());
  EXPECT_EQ(Filtros.FStValorIndicador, QStringLiteral("A"));

  // Enter skips that step: it asks even with a box ticked.
  Dlg->Limpiar();
  Dlg->ResponderMensaje(mrYes);
  EXPECT_TRUE(Llamar([](TQQBE& q) {
    EXPECT_TRUE(q.ChkActivos->isChecked());  // the letters come back in
    QTest::keyClick(q.EdtBuscar, Qt::Key_Return);
  }));
  EXPECT_EQ(Dlg->TextosMostrados(), QStringList{QStringLiteral("Consulta Todos los Registros ?")});
}

TEST_F(PruebaDialogoQbe, OperatorComboAndPopUpMenuEditTheCriterion) {
  ASSERT_TRUE(Llamar([](TQQBE& q) {
    ASSERT_EQ(q.CmbOperadores->count(), 14);
    ASSERT_EQ(q.MnuOperadores->actions().size(), 15);  // the fourteen and "Formato Fecha"
    EXPECT_TRUE(q.CmbOperadores->itemText(3).startsWith(QStringLiteral("x>= y")));
    EXPECT_TRUE(q.CmbOperadores->itemText(3).endsWith(QStringLiteral(" Mayor o Igual que")));
    // The combo replaces the selected row's criterion.
    Escribir(q.GrdQbe, 3, QStringLiteral("algo"));
    // Chosen with the keyboard: each step is a choice, the last one stays.
    for (int i = 0; i < 9; ++i) QTest::keyClick(q.CmbOperadores, Qt::Key_Down);
    EXPECT_EQ(q.CmbOperadores->currentIndex(), 8);
    EXPECT_EQ(q.GrdQbe->Texto(3, 1), QStringLiteral("IN ( ) "));
    // The menu appends to the focused grid's row, in its open editor, caret at the end.
    Escribir(q.GrdQbe, 0, QStringLiteral("5"));
    q.MnuOperadores->actions()[11]->trigger();  // " or "
    EXPECT_EQ(q.GrdQbe->Texto(0, 1), QStringLiteral("5 or "));
    QLineEdit* e = q.GrdQbe->Editor();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->cursorPosition(), 5);
    QTest::keyClicks(e, QStringLiteral("7"));
    EXPECT_EQ(q.GrdQbe->Texto(0, 1), QStringLiteral("5 or 7"));
    // In the contract grid it goes there.
    q.PgcQbe->setCurrentWidget(q.TabConsultas);
    Marcar(q.ChkFiltroContratos);
    ASSERT_TRUE(q.GrdContratos->isEnabled());
    Escribir(q.GrdContratos, 1, QString());
    q.MnuOperadores->actions()[2]->trigger();  // ">"
    QTest::keyClicks(q.GrdContratos->Editor(), QStringLiteral(" 10"));
    EXPECT_EQ(q.GrdContratos->Texto(1, 1), QStringLiteral("> 10"));
    EXPECT_EQ(q.GrdQbe->Texto(0, 1), QStringLiteral("5 or 7"));
    Pulsar(q.BtnAceptarConsultas);
  }));
  EXPECT_TRUE(Filtros.FBoFiltroAdicionalContr);
  EXPECT_EQ(Filtros.FCodCcos, QStringLiteral("> 10"));
}

TEST_F(PruebaDialogoQbe, DoubleClicksAppendTheColumnOrPickADate) {
  Dlg->ResponderModal(
      [](QDialog& d) {
        auto& q = static_cast<TQQBE&>(d);
        // The criterion cell takes the column reference.
        Escribir(q.GrdQbe, 3, QStringLiteral("> "));
        DobleClic(q.GrdQbe, 3, 1);
        EXPECT_EQ(q.GrdQbe->Texto(3, 1), QStringLiteral("> A.COD_CCOS"));
        // The type cell of a date row opens the calendar (scripted next); the mask goes.
        DobleClic(q.GrdQbe, 2, 2);
        EXPECT_EQ(q.GrdQbe->Texto(2, 1), QStringLiteral("05/06/2025"));
        // With an operator the date is appended in quotes, in the dialog's date format.
        q.MnuFormatoFecha->actions()[3]->trigger();  // "yyyy-mm-dd"
        EXPECT_EQ(q.FormatoFecha(), QStringLiteral("yyyy-mm-dd"));
        Escribir(q.GrdQbe, 2, QStringLiteral(">="));
        DobleClic(q.GrdQbe, 2, 2);
        EXPECT_EQ(q.GrdQbe->Texto(2, 1), QStringLiteral(">= '2025-06-07'"));
        // A cancelled calendar changes nothing; a string row has no calendar.
        DobleClic(q.GrdQbe, 2, 2);
        EXPECT_EQ(q.GrdQbe->Texto(2, 1), QStringLiteral(">= '2025-06-07'"));
        DobleClic(q.GrdQbe, 1, 2);
        q.reject();
      },
      QDialog::Rejected);
  Dlg->ResponderModal([](QDialog& d) { static_cast<TQuorvexDate&>(d).SetFecha(QDate(2025, 6, 5)); }, QDialog::Accepted);
  Dlg->ResponderModal([](QDialog& d) { static_cast<TQuorvexDate&>(d).SetFecha(QDate(2025, 6, 7)); }, QDialog::Accepted);
  TQQBE q(&Dueno);
  q.FboGn_LlamarQBE(false, false, QStringLiteral("dd/MM/yyyy"), false, false, Consulta, false, int(Campos.size()),
                    Campos, Filtros, QStringLiteral("A"), true);
  // The QBE dialog and three calendars: the last one fell back to Cancel, the string row opened none.
  int calendarios = 0;
  for (const auto& r : Dlg->Registro()) calendarios += r.Dialogo.startsWith(QStringLiteral("TQuorvexDate")) ? 1 : 0;
  EXPECT_EQ(calendarios, 3);
  EXPECT_EQ(Dlg->Pendientes(), 0);
}

TEST_F(PruebaDialogoQbe, TheCallersDateFormatBecomesTheApplicationsAndTheMask) {
  FijarFormatoFechaCorta(QStringLiteral("dd/MM/yyyy"));
  TLlamada o;
  o.Formato = QStringLiteral("yyyy-mm-dd");
  Dlg->ResponderMensaje(mrYes);
  ASSERT_TRUE(Llamar([](TQQBE& q) {
    EXPECT_EQ(q.GrdQbe->Texto(2, 1), QStringLiteral("yyyy-mm-dd"));
    Pulsar(q.BtnAceptar);
  }, QDialog::Rejected, o));
  EXPECT_EQ(FormatoFechaCorta(), QStringLiteral("yyyy-mm-dd"));
  EXPECT_FALSE(SigueFormatoSistema());
  // The mask is no criterion, nor is a half-filled one.
  EXPECT_EQ(Consulta, QStringLiteral("previo"));
  Campos[2].lStValoCampo = QStringLiteral("2024-mm-dd");
  Dlg->ResponderMensaje(mrYes);
  ASSERT_TRUE(Llamar([](TQQBE& q) { Pulsar(q.BtnAceptar); }, QDialog::Rejected, o));
  EXPECT_EQ(Consulta, QStringLiteral("previo"));
}

TEST_F(PruebaDialogoQbe, SortEntriesPrioritiesAndDirection) {
  TLlamada o;
  o.Tabla = QStringLiteral("PZ_ORBEL");
  Campos[0].lStNombCampo = QStringLiteral("COD_EMPL");
  Campos[1].lStNombCampo = QStringLiteral("NRO_CONT");
  Campos[3].lStNombCampo = QStringLiteral("COD_CCOS");
  Campos[0].lStValoCampo = QStringLiteral("5");
  ASSERT_TRUE(Llamar([](TQQBE& q) {
    EXPECT_EQ(q.Prefijo(), QStringLiteral("PZ_ORBEL."));
    QTest::mouseClick(q.RdbDesc, Qt::LeftButton);
    Escribir(q.GrdQbe, 0, QStringLiteral("5"));
    Pulsar(q.BtnOrdenar);
    Pulsar(q.BtnOrdenar);  // already listed
    QTest::mouseClick(q.RdbAsc, Qt::LeftButton);
    Escribir(q.GrdQbe, 3, QString());
    Pulsar(q.BtnOrdenar);
    Escribir(q.GrdQbe, 1, QString());
    Pulsar(q.BtnOrdenar);
    ASSERT_EQ(q.LstOrden->count(), 3);
    EXPECT_EQ(q.LstOrden->item(0)->text(), QStringLiteral("COD_EMPL - DESC"));
    // The last one up; the first one switched to ascending and then removed.
    q.LstOrden->setCurrentRow(2);
    Pulsar(q.BtnAumentar);
    Pulsar(q.BtnAumentar);
    Pulsar(q.BtnAumentar);  // already first
    EXPECT_EQ(q.LstOrden->item(0)->text(), QStringLiteral("NRO_CONT - ASC"));
    q.LstOrden->setCurrentRow(1);
    QTest::mouseClick(q.RdbDesc, Qt::LeftButton);
    EXPECT_EQ(q.LstOrden->item(1)->text(), QStringLiteral("COD_EMPL - DESC"));
    q.LstOrden->setCurrentRow(2);
    Pulsar(q.BtnDisminuir);  // already last
    Pulsar(q.BtnEliminar);
    Pulsar(q.BtnAceptar);
  }, QDialog::Rejected, o));
  EXPECT_EQ(U(Consulta), "previo and (PZ_ORBEL.COD_EMPL=5) order by PZ_ORBEL.NRO_CONT ASC,PZ_ORBEL.COD_EMPL DESC");
}

TEST_F(PruebaDialogoQbe, TheConsultasPageFollowsTheStatement) {
  struct Caso {
    const char* nombre;
    bool biEmple, nmContr, permite, conEmpleado;
    bool pagina, contratos, biodata, indicador;
  } casos[] = {
      {"plain", false, false, true, true, true, true, true, true},
      {"statement reads the employee", true, false, true, true, true, true, false, true},
      {"statement reads the contract", false, true, true, true, true, false, true, false},
      {"no employee column", false, false, true, false, false, true, true, true},
      {"filters not allowed", false, false, false, true, false, true, true, true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    TLlamada o;
    o.BiEmple = c.biEmple;
    o.NmContr = c.nmContr;
    o.PermiteFiltro = c.permite;
    Campos[0].lStNombCampo = c.conEmpleado ? QStringLiteral("A.COD_EMPL") : QStringLiteral("A.COD_XXXX");
    Llamar([&c](TQQBE& q) {
      EXPECT_EQ(q.PgcQbe->isTabVisible(1), c.pagina);
      if (!c.permite) return;
      EXPECT_EQ(q.PgcFiltros->isTabVisible(0), c.contratos);
      EXPECT_EQ(q.PgcFiltros->isTabVisible(1), c.biodata);
      EXPECT_EQ(q.GrpIndicador->isVisibleTo(q.TabConsultas), c.indicador);
    }, QDialog::Rejected, o);
  }
}

TEST_F(PruebaDialogoQbe, AdditionalFiltersComeInAndGoOutByRow) {
  Filtros.FBoFiltroAdicionalContr = true;
  Filtros.FCodCcos = QStringLiteral("> 10");
  Filtros.FFecCont = QStringLiteral("01/02/2024");
  Filtros.FNomEmpl = QStringLiteral("ANA%");  // its switch is off: not shown, and emptied on OK
  Filtros.FStValorIndicador = QStringLiteral("JA");
  ASSERT_TRUE(Llamar([](TQQBE& q) {
    EXPECT_TRUE(q.ChkActivos->isChecked());
    EXPECT_TRUE(q.ChkJubilados->isChecked());
    EXPECT_FALSE(q.ChkInactivos->isChecked());
    EXPECT_TRUE(q.GrdContratos->isEnabled());
    EXPECT_FALSE(q.GrdBiodata->isEnabled());
    EXPECT_EQ(q.GrdContratos->Texto(1, 0), QStringLiteral("Centro de Costo"));
    EXPECT_EQ(q.GrdContratos->Texto(1, 1), QStringLiteral("> 10"));
    EXPECT_EQ(q.GrdContratos->Texto(19, 0), QStringLiteral("Fecha de Contrato"));
    EXPECT_EQ(q.GrdContratos->Texto(19, 1), QStringLiteral("01/02/2024"));
    EXPECT_EQ(q.GrdBiodata->Texto(8, 0), QStringLiteral("Nro. Documento"));
    EXPECT_EQ(q.GrdBiodata->Texto(0, 1), QString());
    q.PgcQbe->setCurrentWidget(q.TabConsultas);
    // Ticking the employee box opens its first cell; a ticked box with nothing typed goes off.
    q.PgcFiltros->setCurrentWidget(q.TabBiodata);
    Marcar(q.ChkFiltroBiodata);
    EXPECT_TRUE(q.GrdBiodata->isEnabled());
    ASSERT_NE(q.GrdBiodata->Editor(), nullptr);
    QTest::keyClicks(q.GrdBiodata->Editor(), QStringLiteral("   "));
    Marcar(q.ChkInactivos);
    Marcar(q.ChkBeneficiarios);
    Pulsar(q.BtnAceptarConsultas);
  }));
  EXPECT_TRUE(Filtros.FBoFiltroAdicionalContr);
  EXPECT_FALSE(Filtros.FBoFiltroAdicionalEmple);
  EXPECT_EQ(Filtros.FCodCcos, QStringLiteral("> 10"));
  EXPECT_EQ(Filtros.FFecCont, QStringLiteral("01/02/2024"));
  EXPECT_EQ(Filtros.FNomEmpl, QString());
  EXPECT_EQ(Filtros.FStValorIndicador, QStringLiteral("AIJB"));

  // Unticking the contract box empties its grid and turns the switch off.
  ASSERT_TRUE(Llamar([](TQQBE& q) {
    q.PgcQbe->setCurrentWidget(q.TabConsultas);
    Marcar(q.ChkFiltroContratos);
    EXPECT_FALSE(q.GrdContratos->isEnabled());
    EXPECT_EQ(q.GrdContratos->Texto(1, 1), QString());
    Pulsar(q.BtnAceptarConsultas);
  }));
  EXPECT_FALSE(Filtros.FBoFiltroAdicionalContr);
  EXPECT_EQ(Filtros.FCodCcos, QString());
}

TEST_F(PruebaDialogoQbe, LimpiarResetsCriteriaBoxesAndGrids) {
  Campos[0].lStValoCampo = QStringLiteral("5");
  Campos[2].lStValoCampo = QStringLiteral("01/01/2024");
  Filtros.FBoFiltroAdicionalEmple = true;
  Filtros.FNomEmpl = QStringLiteral("ANA%");
  Filtros.FStValorIndicador = QStringLiteral("P");
  Dlg->ResponderMensaje(mrYes);
  ASSERT_TRUE(Llamar([](TQQBE& q) {
    Pulsar(q.BtnLimpiar);
    EXPECT_EQ(q.GrdQbe->Texto(0, 1), QString());
    EXPECT_EQ(q.GrdQbe->Texto(2, 1), QStringLiteral("dd/MM/yyyy"));
    for (QCheckBox* c : q.CajasIndicador()) EXPECT_FALSE(c->isChecked());
    EXPECT_FALSE(q.ChkFiltroBiodata->isChecked());
    EXPECT_FALSE(q.GrdBiodata->HayCriterio());
    Pulsar(q.BtnAceptar);
  }));
  EXPECT_EQ(Consulta, QStringLiteral("previo"));
  EXPECT_FALSE(Filtros.FBoFiltroAdicionalEmple);
  EXPECT_EQ(Filtros.FNomEmpl, QString());
  EXPECT_EQ(Filtros.FStValorIndicador, QString());
}

TEST_F(PruebaDialogoQbe, SearchBoxFindsAFieldByItsLabelAndHintsNameTheCells) {
  for (int i = 0; i < 20; ++i)
    Campos << TArCampos{QStringLiteral("A.CAM_%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("Campo %1").arg(i),
                        QStringLiteral("I"), QString()};
  Campos << TArCampos{QStringLiteral("A.NOM_EMPL"), QStringLiteral("Nombre del Empleado"), QStringLiteral("S"), QString()};
  for (int i = 20; i < 40; ++i)
    Campos << TArCampos{QStringLiteral("A.CAM_%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("Campo %1").arg(i),
                        QStringLiteral("I"), QString()};
  Llamar([](TQQBE& q) {
    QTest::keyClicks(q.EdtBuscar, QStringLiteral("DEL EMP"));
    EXPECT_EQ(q.GrdQbe->currentRow(), 25);
    EXPECT_EQ(q.GrdQbe->rowAt(0), 25);  // scrolled to the top
    EXPECT_EQ(q.EdtBuscar->text(), QStringLiteral("DEL EMP"));
    EXPECT_EQ(QApplication::focusWidget(), q.EdtBuscar);
    EXPECT_EQ(q.GrdQbe->item(25, 0)->toolTip(), QStringLiteral("Nombre del Empleado"));
    EXPECT_EQ(q.GrdQbe->item(25, 1)->toolTip(), QString::fromUtf8(kHintGrillaQbe));
    EXPECT_EQ(q.GrdQbe->toolTip(), QStringLiteral("Indique aquí las condiciones o filtros para realizar la consulta"));
    EXPECT_EQ(q.toolTip(), QStringLiteral("Escriba las letras del Campo que esta buscando "));
    // The label column is fixed: a click there edits the row's criterion.
    QTest::mouseClick(q.GrdQbe->viewport(), Qt::LeftButton, {},
                      q.GrdQbe->visualRect(q.GrdQbe->model()->index(27, 0)).center());
    EXPECT_EQ(q.GrdQbe->currentRow(), 27);
    EXPECT_EQ(q.GrdQbe->currentColumn(), 1);
    EXPECT_FALSE(q.GrdQbe->item(27, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(q.GrdQbe->item(27, 2)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(q.GrdQbe->item(27, 3)->flags() & Qt::ItemIsEditable);
  });
}

// ---- history

TEST_F(PruebaDialogoQbe, SavedCriteriaAreWrittenAndLoadBackExactly) {
  ASSERT_TRUE(Llamar([](TQQBE& q) {
    EXPECT_EQ(q.LstHistorial->count(), 0);
    Escribir(q.GrdQbe, 0, QStringLiteral("  > 5  "));
    Escribir(q.GrdQbe, 1, QStringLiteral("= 'a=b;c' "));
    Escribir(q.GrdQbe, 4, QStringLiteral("%x[y]%"));
    Pulsar(q.BtnOrdenar);
    Pulsar(q.BtnNuevaConsulta);
    Pulsar(q.BtnAceptar);
  }));
  const QString archivo = Carpeta() + QStringLiteral("/SQL001.qqb");
  ASSERT_TRUE(QFile::exists(archivo));
  TIniFile ini(archivo);
  EXPECT_EQ(ini.ReadSection(QStringLiteral("SQL")),
            (QStringList{"A.COD_EMPL", "A.NRO_CONT", "A.ACT_HORA", "A.OBS_ERVA"}));
  EXPECT_EQ(ini.ReadString(QStringLiteral("SQL"), QStringLiteral("A.COD_EMPL")), QStringLiteral("> 5"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("SQL"), QStringLiteral("A.ACT_HORA")), QStringLiteral("dd/MM/yyyy"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("ORDER"), QStringLiteral("0")), QStringLiteral("A.OBS_ERVA - ASC"));

  // A line break typed into a file by hand is read as a blank and written back so.
  {
    QFile f(Carpeta() + QStringLiteral("/A mano.qqb"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[SQL]\nA.COD_CCOS=> 3\n[ORDER]\n0=A.COD_CCOS - DESC\n1=A.COD_EMPL - ASC\n");
  }
  Consulta.clear();
  for (auto& c : Campos) c.lStValoCampo.clear();
  ASSERT_TRUE(Llamar([](TQQBE& q) {
    ASSERT_EQ(q.LstHistorial->count(), 2);
    EXPECT_EQ(q.CantidadConsultas(), 2);
    EXPECT_EQ(q.LstHistorial->item(0)->text(), QStringLiteral("A mano"));
    EXPECT_EQ(q.LstHistorial->item(1)->text(), QStringLiteral("SQL001"));
    QTest::mouseClick(q.LstHistorial->viewport(), Qt::LeftButton, {},
                      q.LstHistorial->visualItemRect(q.LstHistorial->item(1)).center());
    EXPECT_EQ(q.GrdQbe->Texto(0, 1), QStringLiteral("> 5"));
    EXPECT_EQ(q.GrdQbe->Texto(1, 1), QStringLiteral("= 'a=b;c'"));
    EXPECT_EQ(q.GrdQbe->Texto(2, 1), QStringLiteral("dd/MM/yyyy"));
    EXPECT_EQ(q.GrdQbe->Texto(3, 1), QString());
    EXPECT_EQ(q.GrdQbe->Texto(4, 1), QStringLiteral("%x[y]%"));
    ASSERT_EQ(q.LstOrden->count(), 1);
    // "Anterior" loads the other one, sort list in file order.
    Pulsar(q.BtnAnteriorConsulta);
    EXPECT_EQ(q.LstHistorial->currentRow(), 0);
    EXPECT_EQ(q.GrdQbe->Texto(0, 1), QString());
    EXPECT_EQ(q.GrdQbe->Texto(3, 1), QStringLiteral("> 3"));
    ASSERT_EQ(q.LstOrden->count(), 2);
    EXPECT_EQ(q.LstOrden->item(0)->text(), QStringLiteral("A.COD_CCOS - DESC"));
    Pulsar(q.BtnSiguienteConsulta);
    EXPECT_EQ(q.GrdQbe->Texto(0, 1), QStringLiteral("> 5"));
    Pulsar(q.BtnAceptar);
  }));
  EXPECT_EQ(U(Consulta), " and (A.COD_EMPL > 5) and (A.NRO_CONT = 'a=b;c') and (A.OBS_ERVA like '%x[y]%') order by "
                         "A.OBS_ERVA ASC");
}

TEST_F(PruebaDialogoQbe, AMaskSavedUnderAnotherFormatTakesTheCurrentOne) {
  ASSERT_TRUE(QDir().mkpath(Carpeta()));
  {
    QFile f(Carpeta() + QStringLiteral("/Vieja.qqb"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[SQL]\nA.ACT_HORA=mm/dd/yyyy\nA.COD_EMPL=7\n");
  }
  Llamar([](TQQBE& q) {
    q.CargarConsulta(0);
    EXPECT_EQ(q.GrdQbe->Texto(2, 1), QStringLiteral("dd/MM/yyyy"));
    EXPECT_EQ(q.GrdQbe->Texto(0, 1), QStringLiteral("7"));
  });
  EXPECT_EQ(TIniFile(Carpeta() + QStringLiteral("/Vieja.qqb")).ReadString(QStringLiteral("SQL"), QStringLiteral("A.ACT_HORA")),
            QStringLiteral("dd/MM/yyyy"));
}

TEST_F(PruebaDialogoQbe, DeleteAndNewNeverLoseAnotherSavedQuery) {
  Llamar([](TQQBE& q) {
    for (int i = 0; i < 3; ++i) {
      Escribir(q.GrdQbe, 0, QString::number(i + 1));
      Pulsar(q.BtnNuevaConsulta);
    }
    EXPECT_EQ(q.CantidadConsultas(), 3);
    // Delete the first one with the pop-up menu: two files left, SQL002 and SQL003.
    q.LstHistorial->setCurrentRow(0);
    q.MnuBorrar->trigger();
    EXPECT_EQ(q.CantidadConsultas(), 2);
    EXPECT_EQ(q.LstHistorial->count(), 2);
    // The next new query would be SQL003 by the count: it takes a free name instead.
    Escribir(q.GrdQbe, 0, QStringLiteral("9"));
    Pulsar(q.BtnNuevaConsulta);
    EXPECT_EQ(q.LstHistorial->currentItem()->text(), QStringLiteral("SQL004"));
    // "Borrar Consulta" on the selected one.
    q.LstHistorial->setCurrentRow(0);
    Pulsar(q.BtnBorrarConsulta);
  });
  EXPECT_EQ(QDir(Carpeta()).entryList(QDir::Files), (QStringList{"SQL003.qqb", "SQL004.qqb"}));
  EXPECT_EQ(TIniFile(Carpeta() + QStringLiteral("/SQL003.qqb")).ReadString(QStringLiteral("SQL"), QStringLiteral("A.COD_EMPL")),
            QStringLiteral("3"));
  EXPECT_EQ(TIniFile(Carpeta() + QStringLiteral("/SQL004.qqb")).ReadString(QStringLiteral("SQL"), QStringLiteral("A.COD_EMPL")),
            QStringLiteral("9"));
  // History folders are per owner form.
  QWidget otraForma;
  Dlg->ResponderModal([](QDialog& d) { EXPECT_EQ(static_cast<TQQBE&>(d).LstHistorial->count(), 0); }, QDialog::Rejected);
  TQQBE otro(&otraForma);
  otro.FboGn_LlamarQBE(false, false, QString(), false, false, Consulta, false, int(Campos.size()), Campos, Filtros,
                       QStringLiteral("A"), false);
  EXPECT_EQ(otro.CarpetaConsultas(), Temp.path() + QStringLiteral("/Consultas/QWidget"));
}

TEST_F(PruebaDialogoQbe, RenameTakesTheTypedTrimmedNameAndRefusesPaths) {
  Llamar([this](TQQBE& q) {
    Escribir(q.GrdQbe, 0, QStringLiteral("1"));
    Pulsar(q.BtnNuevaConsulta);
    Pulsar(q.BtnNuevaConsulta);
    // Renamed by the pop-up menu and typing in the list, as the user does.
    q.LstHistorial->setCurrentRow(0);
    q.MnuRenombrar->trigger();
    auto* e = qobject_cast<QLineEdit*>(q.LstHistorial->indexWidget(q.LstHistorial->currentIndex()));
    ASSERT_NE(e, nullptr);
    e->selectAll();
    QTest::keyClicks(e, QStringLiteral("  Activos de junio  "));
    QTest::keyClick(e, Qt::Key_Return);
    QApplication::processEvents();  // the list takes the edit when the event loop runs
    EXPECT_TRUE(q.isVisible()) << "Enter while renaming belongs to the name";
    EXPECT_EQ(q.LstHistorial->item(0)->text(), QStringLiteral("Activos de junio"));
    EXPECT_TRUE(QFile::exists(Carpeta() + QStringLiteral("/Activos de junio.qqb")));
    EXPECT_FALSE(QFile::exists(Carpeta() + QStringLiteral("/SQL001.qqb")));

    // Names that would leave the folder, or take another query's name, are refused.
    const char* malos[] = {"../fuera", "..", "sub/dir", "a\\b", "   ", ".", "SQL002"};
    for (const char* m : malos) {
      Dlg->Limpiar();
      EXPECT_FALSE(q.RenombrarConsulta(0, QString::fromLatin1(m))) << m;
      EXPECT_EQ(Dlg->TextosMostrados().size(), 1) << m;
      EXPECT_EQ(q.LstHistorial->item(0)->text(), QStringLiteral("Activos de junio")) << m;
    }
    // Typed into the list, a refused name leaves the caption as it was.
    Dlg->Limpiar();
    q.MnuRenombrar->trigger();
    e = qobject_cast<QLineEdit*>(q.LstHistorial->indexWidget(q.LstHistorial->currentIndex()));
    ASSERT_NE(e, nullptr);
    e->selectAll();
    QTest::keyClicks(e, QStringLiteral("../../escape"));
    QTest::keyClick(e, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(q.LstHistorial->item(0)->text(), QStringLiteral("Activos de junio"));
    EXPECT_EQ(Dlg->TextosMostrados().size(), 1);
    // The renamed query loads.
    q.CargarConsulta(0);
    EXPECT_EQ(q.GrdQbe->Texto(0, 1), QStringLiteral("1"));
  });
  QStringList todos;
  for (const QFileInfo& i : QDir(Temp.path()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) todos << i.fileName();
  EXPECT_EQ(todos, QStringList{"Consultas"});
  EXPECT_EQ(QDir(Carpeta()).entryList(QDir::Files), (QStringList{"Activos de junio.qqb", "SQL002.qqb"}));
}

TEST(NombreConsulta, FileNamesInsideTheFormsFolderOnly) {
  struct Caso {
    const char* nombre;
    bool valido;
  } casos[] = {{"SQL001", true}, {"Activos de junio", true}, {"a..b", true}, {"Año 2024", true}, {"", false},
               {"  ", false},     {".", false},                {"..", false},  {"...", false},     {"../x", false},
               {"x/y", false},    {"x\\y", false},             {"a\tb", false}};
  for (const Caso& c : casos) EXPECT_EQ(NombreConsultaValido(QString::fromUtf8(c.nombre)), c.valido) << c.nombre;
}

// The dialog at the module's font sizes: the suite's size at 8 pt, larger instead of cut above it;
// labels, column references and sort entries shown whole on both pages.
TEST_F(PruebaDialogoQbe, GrowsWithTheFontAndCutsNoControlOrText) {
  const double antes = TamanoFuenteModulo();
  Campos[2].lStDescCampo = QStringLiteral("Fecha de Actualización del Registro");
  Campos << TArCampos{QStringLiteral("A.COD_EMPL_ORIG"), QStringLiteral("Empleado"), QStringLiteral("I"), QString()};
  for (double puntos : {8.0, 10.0, 12.0}) {
    SCOPED_TRACE(puntos);
    FijarTamanoFuenteModulo(puntos);
    Llamar([puntos](TQQBE& q) {
      QApplication::processEvents();
      EXPECT_EQ(q.font().pointSizeF(), puntos);
      EXPECT_GE(q.width(), 636);
      EXPECT_GE(q.height(), 366);
      EXPECT_EQ(U(HijosRecortados(&q).join('\n')), "");

      // Whole texts in every column, and the columns within the grid (no sideways scrolling).
      QHeaderView* h = q.GrdQbe->horizontalHeader();
      const QFontMetrics fm(q.GrdQbe->font());
      for (int fila = 0; fila < q.GrdQbe->rowCount(); ++fila)
        for (int col : {0, 2, 3}) {
          const QString t = q.GrdQbe->Texto(fila, col);
          EXPECT_GE(q.GrdQbe->columnWidth(col), fm.horizontalAdvance(t)) << U(t);
        }
      const bool cabe = h->length() <= q.GrdQbe->viewport()->width() &&
                        q.GrdQbe->columnWidth(1) >= fm.horizontalAdvance(QStringLiteral("dd/MM/yyyy"));
      if (!cabe) {
        // Only a screen too narrow for the window: the grid takes what it may and scrolls sideways.
        EXPECT_LT(q.GrdQbe->width(), q.GrdQbe->AnchoNecesario());
        EXPECT_GE(q.width(), q.screen()->availableGeometry().width() * 2 / 3);
        EXPECT_GT(q.GrdQbe->horizontalScrollBar()->maximum(), 0);
      }
      // A sort entry of a usual column reference, and a history name, fit their lists.
      q.GrdQbe->setCurrentCell(1, 1);
      q.RdbDesc->setChecked(true);
      Pulsar(q.BtnOrdenar);
      ASSERT_EQ(q.LstOrden->count(), 1);
      EXPECT_EQ(q.LstOrden->item(0)->text(), QStringLiteral("A.NRO_CONT - DESC"));
      EXPECT_GE(q.LstOrden->viewport()->width(), q.LstOrden->visualItemRect(q.LstOrden->item(0)).left() +
                                                     q.LstOrden->fontMetrics().horizontalAdvance(q.LstOrden->item(0)->text()));
      GuardarCaptura(&q, QStringLiteral("qbe_general_%1pt").arg(puntos));

      // The other page, with each tab of its page control.
      q.PgcQbe->setCurrentWidget(q.TabConsultas);
      for (QWidget* tab : {q.TabContratos, q.TabBiodata}) {
        q.PgcFiltros->setCurrentWidget(tab);
        QApplication::processEvents();
        EXPECT_EQ(U(HijosRecortados(&q).join('\n')), "");
        TGrillaQbe* g = tab == q.TabContratos ? q.GrdContratos : q.GrdBiodata;
        for (int fila = 0; fila < g->rowCount(); ++fila)
          EXPECT_GE(g->columnWidth(0), QFontMetrics(g->font()).horizontalAdvance(g->Texto(fila, 0))) << U(g->Texto(fila, 0));
        EXPECT_LE(g->horizontalHeader()->length(), g->viewport()->width());
        GuardarCaptura(&q, QStringLiteral("qbe_%1_%2pt").arg(tab->objectName()).arg(puntos));
      }
    });
  }
  FijarTamanoFuenteModulo(antes);
}

}  // namespace
