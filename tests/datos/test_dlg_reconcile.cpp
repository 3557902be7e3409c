// The update-error dialog on records the real server refused (in process, SQLite and PostgreSQL),
// scripted through the dialog service: what it shows, each action, corrected values, leaving it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>
#include <functional>
#include <memory>

#include "BasesPrueba.h"
#include "ClientDataSet.h"
#include "Dialogos.h"
#include "Fuentes.h"
#include "Recortes.h"
#include "DlgReconcileError.h"
#include "ErroresMotor.h"
#include "Resolvedor.h"
#include "ServidorAplicacion.h"

namespace {

// Company 1's payroll header row of the two-contract employee: CAS_CONT and ADJ_GUID are null.
const char* const KFila =
    "SELECT * FROM PZ_ORBEL WHERE COD_EMPR = 1 AND COD_EMPL = 79456123 AND NRO_CONT = '100001' "
    "AND TIP_APLI = 'NM' AND COD_ARBO = -1";
// The same key conditions as KFila, without the SELECT, so that an UPDATE can be built on them.
// The two must stay in step: the row changed behind the dataset's back has to be the one it has
// open.
const char* const KDondeFila =
    "COD_EMPR = 1 AND COD_EMPL = 79456123 AND NRO_CONT = '100001' AND TIP_APLI = 'NM' AND COD_ARBO = -1";

// Names PZ_ORBEL as the main table, because the tests open it with free SQL through the
// DtsPTemporal provider. Statements that are only opened and never applied use the plain
// TClientDataSet.
class TCdsOrbel : public TClientDataSet {
 public:
  using TClientDataSet::TClientDataSet;
  QString MainTableName() const override { return QStringLiteral("PZ_ORBEL"); }
};

// One visible line of the dialog's grid.
struct TLinea {
  // In the order of the grid's columns 0 to 3. Editable speaks for column 1 alone, the only one
  // whose flags are read.
  QString Campo, Modificado, Conflicto, Original;
  bool Editable = false;
};

// Null when the dialog has no such grid; Lineas and FilaDe then find nothing, and Teclear fails
// the test.
QTableWidget* Grilla(QDialog& d) { return d.findChild<QTableWidget*>("GrdDatos"); }

// Reads only the rows on display, so the same call gives the filtered list or the whole record
// depending on ChkSoloCambios. The filter hides rows and does not remove them.
QList<TLinea> Lineas(QDialog& d) {
  QList<TLinea> r;
  QTableWidget* g = Grilla(d);
  for (int i = 0; g && i < g->rowCount(); ++i) {
    if (g->isRowHidden(i)) continue;
    r << TLinea{g->item(i, 0)->text(), g->item(i, 1)->text(), g->item(i, 2)->text(), g->item(i, 3)->text(),
                bool(g->item(i, 1)->flags() & Qt::ItemIsEditable)};
  }
  return r;
}

// The index counts hidden rows too, so it is good for item() and setCurrentCell() but not as a
// position in the list Lineas returns. -1 when the field has no row.
int FilaDe(QDialog& d, const QString& campo) {
  QTableWidget* g = Grilla(d);
  for (int i = 0; g && i < g->rowCount(); ++i)
    if (g->item(i, 0)->text() == campo) return i;
  return -1;
}

// A field that is not listed comes back as a marked line instead of a crash: a comparison then
// fails showing the field's name, and a test can check that the filter left a field out.
TLinea De(const QList<TLinea>& lineas, const QString& campo) {
  for (const TLinea& l : lineas)
    if (l.Campo == campo) return l;
  return TLinea{QStringLiteral("<missing %1>").arg(campo), {}, {}, {}};
}

QAbstractButton* Boton(QDialog& d, const char* nombre) { return d.findChild<QAbstractButton*>(nombre); }

// Gives the object name of the checked radio button, or "none" when no button stands for the
// action, as happens with raAbort.
QString Elegida(QDialog& d) {
  for (const char* n : {"RbSkip", "RbCancel", "RbCorrect", "RbRefresh", "RbMerge"})
    if (QAbstractButton* b = Boton(d, n); b && b->isChecked()) return QString::fromLatin1(n);
  return QStringLiteral("none");
}

// A fatal assertion here ends this helper only; the script that called it carries on with its next
// step.
void ClicRadio(QDialog& d, const char* nombre) {
  QAbstractButton* b = Boton(d, nombre);
  ASSERT_NE(b, nullptr) << nombre;
  // On the indicator: the button may be wider than what it paints.
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
}

// The editor open on the grid's current cell (closed ones linger until deleted later).
QLineEdit* Editor(QTableWidget* g) { return qobject_cast<QLineEdit*>(g->indexWidget(g->currentIndex())); }

// Types `texto` into the modified-value cell of `campo` through the grid's editor.
void Teclear(QDialog& d, const QString& campo, const QString& texto) {
  QTableWidget* g = Grilla(d);
  ASSERT_NE(g, nullptr);
  const int fila = FilaDe(d, campo);
  ASSERT_GE(fila, 0) << campo.toStdString();
  // The changes-only filter may be hiding the row; it is shown first so that the editor can open
  // on it.
  g->setRowHidden(fila, false);
  g->setFocus();
  g->setCurrentCell(fila, 1);
  QTest::keyClick(g, Qt::Key_F2);
  auto* e = Editor(g);
  ASSERT_NE(e, nullptr) << "no editor opened";
  // The editor opens holding the cell's present text; selecting it makes the typed text replace
  // it.
  e->selectAll();
  QTest::keyClicks(e, texto);
  QTest::keyClick(e, Qt::Key_Return);
  // The delegate commits a Return through the event loop.
  QCoreApplication::processEvents();
}

// Stages a conflict with two parties: the dataset works through Cnx and the in-process server,
// while Db writes straight to the same database as the other user. Each test opens the row, lets
// Db change it or reuses its key, posts its own edit and calls Aplicar, which leaves the outcome
// in the members below.
class PruebaDlgReconcile : public PruebaMotor {
 protected:
  void SetUp() override {
    PruebaMotor::SetUp();
    // A skip or fatal failure in the base SetUp only returns from it, so it has to be checked
    // before Base is used.
    if (IsSkipped() || HasFatalFailure()) return;
    Srv = std::make_shared<TServidorAplicacion>(Base->Config());
    Cnx = std::make_unique<TLocalConnection>(Srv);
    Cnx->Open();
    Db = Base->Conectar();
    Servicio = std::make_shared<TDialogosPrueba>();
    Anterior = FijarDialogos(Servicio);
  }
  void TearDown() override {
    // TearDown runs even when SetUp stopped early. Without Servicio nothing was replaced, and
    // restoring would install the empty Anterior.
    if (Servicio) FijarDialogos(Anterior);
  }

  // Opens the row as this user reads it; that reading becomes the original values, so it must come
  // before OtroUsuarioPone. The dataset keeps a bare pointer to Cnx, which the fixture owns and
  // which outlives the tests' local datasets.
  void Abrir(TCdsOrbel& c) {
    c.setObjectName("QryPzOrbel");
    c.SetRemoteServer(Cnx.get());
    c.SetProviderName("DtsPTemporal");
    c.SetCommandText(KFila);
    c.Open();
    ASSERT_EQ(c.RecordCount(), 1);
  }

  // Writes past the dataset, whose original values go stale: it read null, the table now holds 7.
  // The value must differ from the one read, or the update finds nothing to refuse.
  void OtroUsuarioPone(int casCont) {
    QSqlQuery q = Db->Ejecutar(QStringLiteral("UPDATE PZ_ORBEL SET CAS_CONT = ? WHERE ") + KDondeFila, {casCont});
    ASSERT_EQ(q.numRowsAffected(), 1);
  }

  // Applies `c`'s change log with the dialog as reconcile handler; `guion` acts on the dialog.
  // `inicial` is the action handed to the dialog; `despues` runs inside the handler afterwards.
  void Aplicar(TCdsOrbel& c, std::function<void(QDialog&)> guion, TReconcileAction inicial = TReconcileAction::raSkip,
               std::function<void(TClientDataSet&)> despues = nullptr) {
    Llamadas = 0;
    // The handler stays attached to the dataset after this function returns, so the two parameters
    // are captured by copy. Everything else it touches is a member of the fixture.
    c.OnReconcileError = [&, despues, inicial](TClientDataSet& d, EReconcileError& e, TUpdateKind k, TReconcileAction& a) {
      ++Llamadas;
      Mensaje = e.Message();
      // Set before the dialog opens, because the dialog checks the radio button of the action it
      // is handed.
      a = inicial;
      Devolvio = MostrarDialogoReconciliar(d, e, k, a);
      // Taken whether or not the dialog was accepted, so a test can see that leaving it did not
      // alter the action.
      Accion = a;
      if (despues) despues(d);
    };
    // The script has to be in place before ApplyUpdates, since the dialog opens and closes inside
    // that call.
    Servicio->ResponderModal(std::move(guion), QDialog::Rejected);
    c.ApplyUpdates(-1);
    // The log holds a single change, so one refusal means one call. A second would mean the record
    // was sent again and would have overwritten the first results.
    ASSERT_EQ(Llamadas, 1);
    // Guards the back() that follows, which is undefined on an empty list.
    ASSERT_EQ(Servicio->Registro().size() > 0, true);
    const TDialogosPrueba::TRegistro& r = Servicio->Registro().back();
    EXPECT_EQ(r.Clase, TDialogosPrueba::TClase::Modal);
    EXPECT_EQ(r.Titulo, "Error de actualización");
    EXPECT_EQ(r.Dialogo, "TReconcileErrorForm/ReconcileErrorForm");
    EXPECT_FALSE(r.SeQuedoAbierto);
  }

  std::shared_ptr<TServidorAplicacion> Srv;
  std::unique_ptr<TLocalConnection> Cnx;
  std::unique_ptr<TMotor> Db;
  std::shared_ptr<TDialogosPrueba> Servicio;
  std::shared_ptr<IServicioDialogos> Anterior;
  // These four hold the outcome of the latest Aplicar. A test that applies several times must
  // check them before the next call.
  int Llamadas = 0;
  bool Devolvio = false;
  TReconcileAction Accion = TReconcileAction::raAbort;
  QString Mensaje;
};

// The two users touch different fields, ADJ_GUID here and CAS_CONT there, and the update is still
// refused: the conflict is judged on the record and not only on the edited field.
TEST_P(PruebaDlgReconcile, MuestraElTipoElErrorYLosValoresDelConflicto) {
  TCdsOrbel c;
  Abrir(c);
  // Gives the whole-record check a value whose text differs from the stored one: 79456123 has to
  // appear as 79,456,123.
  c.FieldByName("COD_EMPL")->SetDisplayFormat("#,##0");
  OtroUsuarioPone(7);
  c.Edit();
  c.FieldByName("ADJ_GUID")->SetAsString("GUID-NUEVO");
  c.Post();

  // Filled by the script while the dialog is open and checked after Aplicar, when its widgets can
  // no longer be relied on.
  QString tipo, error;
  QList<TLinea> cambios, todas;
  bool marcada = false;
  QString elegida;
  Aplicar(c, [&](QDialog& d) {
    tipo = d.findChild<QLabel*>("LblTipo")->text();
    error = d.findChild<QPlainTextEdit*>("MemError")->toPlainText();
    elegida = Elegida(d);
    auto* solo = d.findChild<QCheckBox*>("ChkSoloCambios");
    marcada = solo->isChecked();
    cambios = Lineas(d);
    // The box starts checked, so this click turns the filter off and the second reading covers the
    // hidden rows too.
    QTest::mouseClick(solo, Qt::LeftButton, {}, QPoint(6, solo->height() / 2));
    todas = Lineas(d);
    QTest::mouseClick(Boton(d, "BtnAceptar"), Qt::LeftButton);
  });
  EXPECT_TRUE(Devolvio);
  EXPECT_EQ(Accion, TReconcileAction::raSkip);
  EXPECT_EQ(tipo, "Modificado");
  EXPECT_EQ(Mensaje, QString::fromUtf8(KMensajeConflicto));
  EXPECT_EQ(error, Mensaje);
  EXPECT_EQ(elegida, "RbSkip") << "the action that came in";
  EXPECT_TRUE(marcada);
  // The changed field and the one the other user changed, nothing else.
  ASSERT_EQ(cambios.size(), 2);
  EXPECT_EQ(cambios[0].Campo, "CAS_CONT");
  // This user never touched CAS_CONT. It is listed because the value read, null, differs from the
  // 7 the server now holds.
  EXPECT_EQ(cambios[0].Modificado, "<Unchanged>");
  EXPECT_EQ(cambios[0].Conflicto, "7");
  EXPECT_EQ(cambios[0].Original, "<Null>");
  EXPECT_EQ(cambios[1].Campo, "ADJ_GUID");
  EXPECT_EQ(cambios[1].Modificado, "GUID-NUEVO");
  // The other user left ADJ_GUID alone, so the server's value still equals the original, and the
  // row shows because of this user's edit.
  EXPECT_EQ(cambios[1].Conflicto, "<Null>");
  EXPECT_EQ(cambios[1].Original, "<Null>");
  EXPECT_TRUE(cambios[1].Editable);
  // The whole record, values shown with the fields' display rules.
  ASSERT_EQ(todas.size(), 24);
  EXPECT_EQ(todas[0].Campo, "ACT_USUA");
  const TLinea empl = De(todas, "COD_EMPL");
  EXPECT_EQ(empl.Modificado, "<Unchanged>");
  EXPECT_EQ(empl.Conflicto, "79,456,123");
  EXPECT_EQ(empl.Original, "79,456,123");
  EXPECT_EQ(c.ChangeCount(), 1) << "skipped: the change stays";
}

// Covers each radio button, OK without a click, and raAbort, which has no button: nothing is
// checked and OK hands back the action unchanged.
TEST_P(PruebaDlgReconcile, ElAccionElegidaEsLaQueDevuelve) {
  using A = TReconcileAction;
  struct Caso {
    A inicial;
    const char* radio;  // clicked, or nullptr
    const char* marcadoAlAbrir;
    A esperada;
  };
  const Caso casos[] = {
      {A::raSkip, nullptr, "RbSkip", A::raSkip},         {A::raSkip, "RbCancel", "RbSkip", A::raCancel},
      {A::raSkip, "RbCorrect", "RbSkip", A::raCorrect},  {A::raSkip, "RbRefresh", "RbSkip", A::raRefresh},
      {A::raSkip, "RbMerge", "RbSkip", A::raMerge},      {A::raMerge, nullptr, "RbMerge", A::raMerge},
      {A::raRefresh, "RbSkip", "RbRefresh", A::raSkip},  {A::raAbort, nullptr, "none", A::raAbort},
  };
  int n = 0;
  for (const Caso& caso : casos) {
    SCOPED_TRACE(testing::Message() << "case " << n);
    TCdsOrbel c;
    Abrir(c);
    // Each case reopens the row and so reads what the one before left there. The second case reads
    // 100 and needs 101 for a conflict; a fixed number would give only the first.
    OtroUsuarioPone(100 + n++);
    c.Edit();
    c.FieldByName("ADJ_GUID")->SetAsString("OTRO");
    c.Post();
    QString alAbrir;
    Aplicar(
        c,
        [&](QDialog& d) {
          alAbrir = Elegida(d);
          if (caso.radio) ClicRadio(d, caso.radio);
          QTest::mouseClick(Boton(d, "BtnAceptar"), Qt::LeftButton);
        },
        caso.inicial);
    EXPECT_TRUE(Devolvio);
    EXPECT_EQ(alAbrir, caso.marcadoAlAbrir);
    EXPECT_EQ(Accion, caso.esperada);
  }
}

// Follows a correction from the cell to the pending record: typing selects Correct, OK writes the
// new value into the field, and the dataset still holds it after the apply.
TEST_P(PruebaDlgReconcile, UnValorCorregidoVaAlNewValue) {
  TCdsOrbel c;
  Abrir(c);
  OtroUsuarioPone(7);
  c.Edit();
  c.FieldByName("ADJ_GUID")->SetAsString("GUID-NUEVO");
  c.Post();

  QString editorAntes, celda, elegidaAntes, elegidaDespues;
  bool abierto = false;
  QVariant nuevo;
  Aplicar(
      c,
      [&](QDialog& d) {
        elegidaAntes = Elegida(d);
        // The editor starts from the value being corrected.
        QTableWidget* g = Grilla(d);
        g->setFocus();
        g->setCurrentCell(FilaDe(d, "ADJ_GUID"), 1);
        QTest::keyClick(g, Qt::Key_F2);
        if (QLineEdit* e = Editor(g)) {
          EXPECT_EQ(e->objectName(), "EdtValor");
          editorAntes = e->text();
          // Escape goes to the cell's editor, not to the dialog: it drops the editing and leaves
          // the dialog open for the typing that follows.
          QTest::keyClick(e, Qt::Key_Escape);
        }
        Teclear(d, "ADJ_GUID", "CORREGIDO");
        abierto = d.isVisible();  // Enter ends the cell's editing only
        celda = g->item(FilaDe(d, "ADJ_GUID"), 1)->text();
        elegidaDespues = Elegida(d);
        QTest::mouseClick(Boton(d, "BtnAceptar"), Qt::LeftButton);
      },
      TReconcileAction::raSkip, [&](TClientDataSet& d) { nuevo = d.FieldByName("ADJ_GUID")->NewValue(); });
  EXPECT_EQ(editorAntes, "GUID-NUEVO");
  EXPECT_TRUE(abierto);
  EXPECT_EQ(celda, "CORREGIDO");
  EXPECT_EQ(elegidaAntes, "RbSkip");
  EXPECT_EQ(elegidaDespues, "RbCorrect") << "editing a value chooses Correct";
  EXPECT_TRUE(Devolvio);
  EXPECT_EQ(Accion, TReconcileAction::raCorrect);
  EXPECT_EQ(nuevo.toString(), "CORREGIDO");
  EXPECT_EQ(c.FieldByName("ADJ_GUID")->AsString(), "CORREGIDO");
  // Correcting does not send the record again in the same apply; it stays in the log with the new
  // value until the next one.
  EXPECT_EQ(c.ChangeCount(), 1);
}

// Two ways a typed value must not reach the record: the field refuses it ("doce" in CAS_CONT), or
// it is good ("12") but the user ends on an action other than Correct.
TEST_P(PruebaDlgReconcile, UnValorQueNoSirveSeRechazaYSinCorrectNoSeEscribe) {
  TCdsOrbel c;
  Abrir(c);
  OtroUsuarioPone(7);
  c.Edit();
  c.FieldByName("ADJ_GUID")->SetAsString("GUID-NUEVO");
  c.Post();

  QString trasError, elegidaTrasError, trasBueno, elegidaFinal;
  QVariant nuevoCas, nuevoGuid;
  Aplicar(
      c,
      [&](QDialog& d) {
        QTableWidget* g = Grilla(d);
        Teclear(d, "CAS_CONT", "doce");
        trasError = g->item(FilaDe(d, "CAS_CONT"), 1)->text();
        elegidaTrasError = Elegida(d);
        Teclear(d, "CAS_CONT", "12");
        trasBueno = g->item(FilaDe(d, "CAS_CONT"), 1)->text();
        // Edited, then the user settles for Cancel: the correction must not be written.
        ClicRadio(d, "RbCancel");
        elegidaFinal = Elegida(d);
        QTest::mouseClick(Boton(d, "BtnAceptar"), Qt::LeftButton);
      },
      TReconcileAction::raSkip,
      [&](TClientDataSet& d) {
        // Read inside the handler because raCancel discards the change once the handler returns;
        // afterwards there would be no pending values to inspect.
        nuevoCas = d.FieldByName("CAS_CONT")->NewValue();
        nuevoGuid = d.FieldByName("ADJ_GUID")->NewValue();
      });
  const QStringList textos = Servicio->TextosMostrados();
  // One message for the two edits: "doce" raises it, while "12" and the switch to Cancel pass in
  // silence.
  ASSERT_EQ(textos.size(), 1);
  EXPECT_TRUE(textos[0].contains("doce")) << textos[0].toStdString();
  EXPECT_TRUE(textos[0].contains("CAS_CONT")) << textos[0].toStdString();
  EXPECT_EQ(trasError, "<Unchanged>") << "a refused value leaves the cell as it was";
  EXPECT_EQ(elegidaTrasError, "RbSkip");
  EXPECT_EQ(trasBueno, "12");
  EXPECT_EQ(elegidaFinal, "RbCancel");
  EXPECT_TRUE(Devolvio);
  EXPECT_EQ(Accion, TReconcileAction::raCancel);
  // An invalid QVariant means the field has no new value, unlike a null one. The 12 typed in the
  // dialog left no trace, and this user's own edit of ADJ_GUID is intact.
  EXPECT_FALSE(nuevoCas.isValid());
  EXPECT_EQ(nuevoGuid.toString(), "GUID-NUEVO");
  EXPECT_EQ(c.ChangeCount(), 0) << "cancelled: back to the original";
}

// Typing NO-VA first makes the test stricter: an edit moves the choice to Correct, yet leaving
// without OK must return the raMerge that came in and drop the typed text.
TEST_P(PruebaDlgReconcile, SalirSinOkDevuelveFalsoYNoTocaLaAccion) {
  struct Caso {
    const char* nombre;
    std::function<void(QDialog&)> salir;
  };
  const Caso casos[] = {
      {"Cancel button", [](QDialog& d) { QTest::mouseClick(Boton(d, "BtnCancelar"), Qt::LeftButton); }},
      {"Escape", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
  };
  int n = 0;
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    TCdsOrbel c;
    Abrir(c);
    // 200 for the first case and 201 for the second, so each finds a value other than the one it
    // has just read.
    OtroUsuarioPone(200 + n++);
    c.Edit();
    c.FieldByName("ADJ_GUID")->SetAsString("GUID-NUEVO");
    c.Post();
    QVariant nuevo;
    Aplicar(
        c,
        [&](QDialog& d) {
          Teclear(d, "ADJ_GUID", "NO-VA");
          caso.salir(d);
        },
        TReconcileAction::raMerge, [&](TClientDataSet& d) { nuevo = d.FieldByName("ADJ_GUID")->NewValue(); });
    EXPECT_FALSE(Devolvio);
    EXPECT_EQ(Servicio->Registro().back().Respuesta, QDialog::Rejected);
    EXPECT_EQ(Accion, TReconcileAction::raMerge) << "left as it came";
    EXPECT_EQ(nuevo.toString(), "GUID-NUEVO") << "nothing written";
  }
}

TEST_P(PruebaDlgReconcile, InsercionYBorradoRechazados) {
  // An insertion of a key that exists: no original record, no current one.
  {
    TCdsOrbel c;
    Abrir(c);
    QVariantList valores;
    // Copies the row just opened, key included, so that the engine refuses the insertion as a
    // duplicate. This block runs before the deletion one, while CAS_CONT is still null, which the
    // checks below need.
    for (TField* f : c.Fields()) valores << f->Value();
    c.AppendRecord(valores);
    QString tipo;
    QList<TLinea> cambios, todas;
    Aplicar(c, [&](QDialog& d) {
      tipo = d.findChild<QLabel*>("LblTipo")->text();
      cambios = Lineas(d);
      d.findChild<QCheckBox*>("ChkSoloCambios")->setChecked(false);
      todas = Lineas(d);
      QTest::mouseClick(Boton(d, "BtnCancelar"), Qt::LeftButton);
    });
    EXPECT_EQ(tipo, "Insertado");
    EXPECT_FALSE(Mensaje.isEmpty());
    ASSERT_EQ(todas.size(), 24);
    for (const TLinea& l : todas) {
      EXPECT_EQ(l.Original, "<Null>") << l.Campo.toStdString();
      EXPECT_EQ(l.Conflicto, "<Null>") << l.Campo.toStdString();
      EXPECT_NE(l.Modificado, "<Unchanged>") << l.Campo.toStdString();
      EXPECT_TRUE(l.Editable) << l.Campo.toStdString();
    }
    // Only the fields the insertion gives a value: the null ones are left out.
    int conValor = 0;
    // The expected length is counted from the data, so it does not depend on which columns the row
    // happens to fill.
    for (const QVariant& v : valores) conValor += v.isNull() ? 0 : 1;
    EXPECT_EQ(cambios.size(), conValor);
    EXPECT_LT(conValor, 24);
    EXPECT_EQ(De(todas, "CAS_CONT").Modificado, "<Null>");
    // The same null field is in the full list as <Null> and missing from the filtered one, which
    // is what the placeholder from De shows.
    EXPECT_EQ(De(cambios, "CAS_CONT").Campo, "<missing CAS_CONT>");
    EXPECT_EQ(De(cambios, "TIP_APLI").Modificado, "NM");
    // The dialog was left without OK, so the action stayed raSkip and the refused insertion is
    // still in the log.
    c.CancelUpdates();
  }
  // A deletion of a row another user changed: the server's current values are there to compare.
  {
    TCdsOrbel c;
    Abrir(c);
    OtroUsuarioPone(9);
    c.Delete();
    QString tipo;
    QList<TLinea> cambios, todas;
    Aplicar(c, [&](QDialog& d) {
      tipo = d.findChild<QLabel*>("LblTipo")->text();
      cambios = Lineas(d);
      d.findChild<QCheckBox*>("ChkSoloCambios")->setChecked(false);
      todas = Lineas(d);
      ClicRadio(d, "RbCancel");
      QTest::mouseClick(Boton(d, "BtnAceptar"), Qt::LeftButton);
    });
    EXPECT_EQ(tipo, "Eliminado");
    // A deletion has no new values, so the filter is left with the fields where the server differs
    // from what was read: CAS_CONT alone, null then and 9 now.
    ASSERT_EQ(cambios.size(), 1);
    EXPECT_EQ(cambios[0].Campo, "CAS_CONT");
    EXPECT_EQ(cambios[0].Conflicto, "9");
    ASSERT_EQ(todas.size(), 24);
    for (const TLinea& l : todas) {
      EXPECT_EQ(l.Modificado, "<Unchanged>") << l.Campo.toStdString();
      EXPECT_FALSE(l.Editable) << "a deletion has nothing to correct";
    }
    EXPECT_EQ(Accion, TReconcileAction::raCancel);
    EXPECT_EQ(c.RecordCount(), 1) << "the deletion was cancelled";
  }
}

// At the module's font sizes nothing of the dialog is cut, and the field names and values are
// shown whole.
TEST_P(PruebaDlgReconcile, NadaSeRecortaDeOchoADocePuntos) {
  // The size is a setting of the whole module, kept here so that the last line can put it back for
  // the tests that follow.
  const double antes = TamanoFuenteModulo();
  for (double puntos : {8.0, 12.0}) {
    SCOPED_TRACE(puntos);
    // Must come before Aplicar, which builds the dialog that has to pick the size up.
    FijarTamanoFuenteModulo(puntos);
    TCdsOrbel c;
    Abrir(c);
    OtroUsuarioPone(int(puntos));  // another value each time, or there is no conflict
    c.Edit();
    c.FieldByName("ADJ_GUID")->SetAsString("VALOR NUEVO LARGO PARA LA COLUMNA 36");
    c.Post();
    Aplicar(c, [&](QDialog& d) {
      // Shown and given a turn of the event loop so that the layout has settled before the widths
      // are measured.
      d.show();
      QApplication::processEvents();
      EXPECT_EQ(d.font().pointSizeF(), puntos);
      EXPECT_GE(d.width(), 620);
      EXPECT_EQ(HijosRecortados(&d).join('\n').toStdString(), "");
      auto* g = d.findChild<QTableWidget*>("GrdDatos");
      const QFontMetrics fm(g->font());
      for (int fila = 0; fila < g->rowCount(); ++fila)
        for (int col = 0; col < g->columnCount(); ++col) {
          QTableWidgetItem* it = g->item(fila, col);
          // Rows hidden by the filter are skipped, as are cells without an item.
          if (it && !g->isRowHidden(fila)) {
            EXPECT_GE(g->columnWidth(col), fm.horizontalAdvance(it->text())) << it->text().toStdString();
          }
        }
      GuardarCaptura(&d, QStringLiteral("reconcile_%1pt").arg(puntos));
      QTest::mouseClick(Boton(d, "BtnCancelar"), Qt::LeftButton);
    });
  }
  FijarTamanoFuenteModulo(antes);
}

// What each engine says reaches the user in Spanish, naming the fields by their labels; the
// engine's own text stays below as the detail.
TEST_P(PruebaDlgReconcile, LoQueDiceElMotorSeLeeEnCastellano) {
  // A second row with the key of one that is there.
  TCdsOrbel c;
  Abrir(c);
  c.FieldByName("COD_EMPL")->SetDisplayLabel("Identificación");
  // The labels are set before the apply so that the message can name the key's fields by them and
  // not by their column names.
  c.FieldByName("COD_EMPR")->SetDisplayLabel("Empresa");
  QVariantList fila;
  // Every field is copied by position, so the new row repeats the key and the engine refuses it.
  for (int i = 0; i < c.Fields().Count(); ++i) fila << c.Fields()[i]->Value();
  c.Append();
  for (int i = 0; i < c.Fields().Count(); ++i) c.Fields()[i]->SetValue(fila[i]);
  c.Post();
  QString mostrado;
  Aplicar(c, [&](QDialog& d) { mostrado = d.findChild<QPlainTextEdit*>("MemError")->toPlainText(); });
  EXPECT_TRUE(mostrado.startsWith("Ya existe un registro con los mismos valores de ")) << mostrado.toStdString();
  EXPECT_TRUE(mostrado.contains("«Identificación»")) << mostrado.toStdString();
  // Mensaje is the engine's text as the handler received it. The memo gives its line breaks as \n,
  // while MensajeErrorMotor, checked directly further down, puts \r before the detail.
  EXPECT_TRUE(mostrado.contains("\n\nDetalle técnico:\n" + Mensaje.trimmed())) << mostrado.toStdString();

  // Statements the engine cannot run: the message says what, the statement stays in the detail.
  const struct {
    const char* Sql;
    // Compared as a prefix. The first ends at the opening quote, so the fragment each engine
    // points at is left unchecked.
    const char* Inicio;
  } consultas[] = {
      {"SELECT A.COD_EMPL FROM PZ_ORBEL A WHERE A A.COD_EMPR = 1", "La consulta no es válida: hay un error de escritura cerca de «"},
      {"SELECT A.NO_HAY FROM PZ_ORBEL A", "La consulta usa una columna que no existe: «NO_HAY»."},
  };
  for (const auto& q : consultas) {
    SCOPED_TRACE(q.Sql);
    TClientDataSet d;
    d.SetRemoteServer(Cnx.get());
    d.SetProviderName("DtsPTemporal");
    d.SetCommandText(q.Sql);
    QString motor;
    try {
      d.Open();
    } catch (const Exception& e) {
      motor = e.Message();
    }
    // Empty would mean that Open did not throw, and the checks below would be testing nothing.
    ASSERT_FALSE(motor.isEmpty());
    const QString texto = MensajeErrorMotor(motor);
    EXPECT_TRUE(texto.startsWith(QString::fromUtf8(q.Inicio))) << texto.toStdString();
    EXPECT_TRUE(texto.endsWith("Detalle técnico:\r" + motor.trimmed())) << texto.toStdString();
  }
  // Our own Spanish messages pass as they are.
  EXPECT_EQ(MensajeErrorMotor("Hay cambios pendientes."), "Hay cambios pendientes.");
}

// Runs the TEST_P bodies above once for each engine; they have no parameters without it.
QVX_INSTANTIAR_MOTORES(PruebaDlgReconcile);

}  // namespace
