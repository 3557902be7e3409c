// The data-aware code combo and the date button on real widgets over an in-memory client dataset:
// what they show, what they write back and when, and what they refuse.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "ClientDataSet.h"
#include "DBCmbCodigoBox.h"
#include "Dialogos.h"
#include "FormatoFecha.h"
#include "QsFecha.h"
#include "QuorvexDate.h"

namespace {

std::string U(const QString& s) { return s.toStdString(); }

// Types `texto` key by key, accented letters included (keyClicks knows only ASCII).
void Teclear(QWidget* w, const QString& texto) {
  // For a letter outside ASCII the key code is that of its capital, because Qt numbers the Latin-1
  // keys by their upper-case letter, while the text carries the letter as typed: ó goes out as key
  // 0xD3 with the text "ó".
  for (QChar c : texto) {
    if (c.unicode() < 128) QTest::keyClick(w, char(c.unicode()));
    else QTest::sendKeyEvent(QTest::Click, w, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
  }
}

// Each message takes the activation away from the form while it is up, as a real message box does.
class TDialogosConVentana : public TDialogosPrueba {
 public:
  TModalResult Mensaje(const QString& texto, const QString& titulo, TMsgDlgType tipo, TMsgDlgButtons botones) override {
    // The base class records the message and yields the scripted answer first, so the log is
    // complete before any focus event that the window below sets off.
    const TModalResult r = TDialogosPrueba::Mensaje(texto, titulo, tipo, botones);
    if (Registro().size() > 5) return r;  // a loop of messages: enough to fail the test
    // A local window, so it closes when the method returns. The form does not get the activation
    // back by itself here; the test hands it back.
    QWidget caja;
    caja.show();
    QApplication::setActiveWindow(&caja);
    (void)QTest::qWaitForWindowActive(&caja);
    return r;
  }
};

// Each test works on a fresh dataset in memory, with the data source between it and the controls.
// The three records cover a code with an entry (SO), a code without one (XX) and an empty field.
class ControlesDatos : public ::testing::Test {
 protected:
  void SetUp() override {
    Servicio = std::make_shared<TDialogosConVentana>();
    Anterior = FijarDialogos(Servicio);
    FormatoAnterior = FormatoFechaCorta();
    FijarFormatoFechaCorta(QStringLiteral("dd/MM/yyyy"));
    Ds.setObjectName("CdsPzOrbel");
    Ds.FieldDefs().Add("COD_EMPR", TFieldType::ftSmallint);
    Ds.FieldDefs().Add("TIP_APLI", TFieldType::ftString, 2);
    Ds.FieldDefs().Add("FEC_INGR", TFieldType::ftDate);
    Ds.CreateDataSet();
    Ds.AppendRecord({1, "SO", QDateTime(QDate(2024, 3, 5), QTime(0, 0))});
    Ds.AppendRecord({2, "XX", QVariant()});
    Ds.AppendRecord({3, QVariant(), QVariant()});
    // Appending leaves the cursor on the last record, while the tests expect to start on the one
    // with SO.
    Ds.First();
    Src.SetDataSet(&Ds);
  }
  void TearDown() override {
    // The controls are destroyed while their dataset, data source and scripted dialogs are still
    // in place.
    Ventana.reset();
    FijarDialogos(Anterior);
    FijarFormatoFechaCorta(FormatoAnterior);
  }

  // A window with the combo over TIP_APLI and an edit box to move the focus to.
  void CrearCombo(TComboBoxStyle estilo, bool enDialogo = false) {
    // Replacing the window also deletes the earlier combo and edit box, so Cmb and Otro are valid
    // only until the next call. A test that loops gets a new combo each time, with no state from
    // the last case.
    Ventana.reset(enDialogo ? new QDialog : new QWidget);
    auto* capa = new QHBoxLayout(Ventana.get());
    Cmb = new TDBCmbCodigoBox(Ventana.get());
    Cmb->SetStyle(estilo);
    Cmb->SetItems({"Nómina", "Salud ocupacional", "Educación"});
    // Codes pair with items by position: "SO" at index 1 stands for "Salud ocupacional".
    Cmb->SetCodigos({"NM", "SO", "ED"});
    Cmb->SetDataSource(&Src);
    Cmb->SetDataField("TIP_APLI");
    Otro = new QLineEdit(Ventana.get());
    capa->addWidget(Cmb);
    capa->addWidget(Otro);
    Ventana->show();
    QApplication::setActiveWindow(Ventana.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Ventana.get()));
    // Key events are sent to the combo and the write-back happens on leaving it, so the tests need
    // it to hold the focus first.
    Cmb->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(Cmb->hasFocus());
  }
  // Reads the field of the current record, not the text in the combo, so a test can tell what is
  // shown from what has been written.
  QString Tip() const { return Ds.FieldByName("TIP_APLI")->AsString(); }
  // Leaves the combo the way a user does: a click in the other box.
  void Salir() { QTest::mouseClick(Otro, Qt::LeftButton); }

  std::shared_ptr<TDialogosPrueba> Servicio;
  std::shared_ptr<IServicioDialogos> Anterior;
  QString FormatoAnterior;
  TClientDataSet Ds;
  TDataSource Src;
  std::unique_ptr<QWidget> Ventana;
  // Owned by Ventana, as is the edit box below; neither may be deleted here.
  TDBCmbCodigoBox* Cmb = nullptr;
  QLineEdit* Otro = nullptr;
};

// ---- TDBCmbCodigoBox

TEST_F(ControlesDatos, ElComboMuestraLaEntradaDelCodigoDelCampo) {
  for (TComboBoxStyle estilo : {csDropDownList, csDropDown}) {
    SCOPED_TRACE(estilo == csDropDown ? "csDropDown" : "csDropDownList");
    CrearCombo(estilo);
    EXPECT_EQ(Cmb->isEditable(), estilo == csDropDown);
    // A code without an entry and an empty field look the same to the user: index -1 and no text.
    struct {
      int Registro;
      int Indice;
      const char* Texto;
    } casos[] = {{1, 1, "Salud ocupacional"}, {2, -1, ""}, {3, -1, ""}};
    for (const auto& c : casos) {
      Ds.SetRecNo(c.Registro);
      EXPECT_EQ(Cmb->currentIndex(), c.Indice) << c.Registro;
      EXPECT_EQ(U(Cmb->currentText()), c.Texto) << c.Registro;
    }
    // A change of the field by code shows at once; so do new codes for the same field value.
    Ds.First();
    // No key is pressed and the focus does not move, so the new text can come only from the
    // dataset's notice of the change.
    Ds.Edit();
    Ds.FieldByName("TIP_APLI")->SetAsString("ED");
    EXPECT_EQ(U(Cmb->currentText()), "Educación");
    Ds.Cancel();
    // The field still holds SO, which now stands at index 0, so the combo must show the first
    // item. Restoring the old order brings it back to index 1.
    Cmb->SetCodigos({"SO", "NM", "ED"});
    EXPECT_EQ(U(Cmb->currentText()), "Nómina");
    Cmb->SetCodigos({"NM", "SO", "ED"});
    EXPECT_EQ(Cmb->Items(), QStringList({"Nómina", "Salud ocupacional", "Educación"}));
    // Without a field there is nothing to show.
    Cmb->SetDataField("NO_EXISTE");
    // A field name the dataset does not have empties the combo without raising an error, and
    // naming a real field again restores the entry.
    EXPECT_EQ(Cmb->currentIndex(), -1);
    Cmb->SetDataField("TIP_APLI");
    EXPECT_EQ(Cmb->currentIndex(), 1);
  }
}

TEST_F(ControlesDatos, ElegirConElTecladoEditaYElCodigoSeGuardaAlPostear) {
  CrearCombo(csDropDownList);
  // From index 1 (SO) the key goes to index 2 (ED). The choice itself puts the dataset into edit
  // state.
  QTest::keyClick(Cmb, Qt::Key_Down);
  EXPECT_EQ(Ds.State(), TDataSetState::dsEdit);
  EXPECT_EQ(U(Cmb->currentText()), "Educación");
  EXPECT_EQ(U(Tip()), "SO");  // written when leaving or posting
  // The focus is still in the combo, so posting has to collect the pending choice from the control
  // before the record is stored.
  Ds.Post();
  EXPECT_EQ(U(Tip()), "ED");
  EXPECT_EQ(U(Cmb->currentText()), "Educación");
  // Typing the first letter chooses too.
  QTest::keyClicks(Cmb, "N");
  // Post ended the edit, so this letter must have started a new one.
  EXPECT_EQ(Ds.State(), TDataSetState::dsEdit);
  Salir();
  EXPECT_EQ(U(Tip()), "NM");
}

TEST_F(ControlesDatos, ElegirConElRatonEnLaLista) {
  CrearCombo(csDropDownList);
  QTest::mouseClick(Cmb, Qt::LeftButton);
  QAbstractItemView* lista = Cmb->view();
  ASSERT_TRUE(QTest::qWaitFor([&] { return lista->isVisible(); }, 2000));
  // Opening the list is enough to start the edit, before anything has been chosen.
  EXPECT_EQ(Ds.State(), TDataSetState::dsEdit);
  const QString carpeta = qEnvironmentVariable("QVX_CAPTURAS");
  if (!carpeta.isEmpty()) {
    lista->window()->grab().save(QDir(carpeta).filePath("dbcmbcodigobox_lista.png"));
    Ventana->grab().save(QDir(carpeta).filePath("dbcmbcodigobox_desplegado.png"));
  }
  const QModelIndex nomina = lista->model()->index(0, 0);
  // A release right after the list opened belongs to the click that opened it.
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  QTest::mouseMove(lista->viewport(), lista->visualRect(nomina).center());
  QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, lista->visualRect(nomina).center());
  // Choosing a line closes the list. Waiting for that keeps the next click from being taken by the
  // open popup.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !lista->isVisible(); }, 2000));
  EXPECT_EQ(U(Cmb->currentText()), "Nómina");
  Salir();
  EXPECT_EQ(U(Tip()), "NM");
  EXPECT_EQ(Ds.State(), TDataSetState::dsEdit);  // written, not posted
}

TEST_F(ControlesDatos, LoEscritoEsElCodigoDeLaEntradaElegidaOVacio) {
  // Record 2 holds "XX", a code with no entry: nothing is shown; whatever is not an entry is
  // written back as an empty text.
  struct {
    const char* Tecleado;
    const char* Guardado;
    const char* Mostrado;  // after leaving
  } casos[] = {{"Otra cosa", "", "Otra cosa"},
               {"Educación", "ED", "Educación"},
               // Leaving the box completes a text that names an entry to the entry itself.
               {"educación", "ED", "Educación"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Tecleado);
    Ds.SetRecNo(2);
    // The previous case posted its own result into this record, so XX is put back before the combo
    // is created.
    Ds.Edit();
    Ds.FieldByName("TIP_APLI")->SetAsString("XX");
    Ds.Post();
    CrearCombo(csDropDown);
    EXPECT_EQ(Cmb->currentIndex(), -1);
    EXPECT_EQ(U(Cmb->currentText()), "");
    Teclear(Cmb, c.Tecleado);
    EXPECT_EQ(Ds.State(), TDataSetState::dsEdit);
    // Nothing is completed while typing: "educación" stays in lower case until the focus leaves,
    // and only then becomes the entry "Educación".
    EXPECT_EQ(U(Cmb->currentText()), c.Tecleado);
    Salir();
    // A text that matches no entry has no code, so the field becomes empty although "Otra cosa"
    // stays visible in the box.
    EXPECT_EQ(U(Tip()), c.Guardado);
    EXPECT_EQ(U(Cmb->currentText()), c.Mostrado);
    // Ends the edit, so the next case can move to its record and start from browse state.
    Ds.Post();
  }
  // Choosing nothing on a record whose code is unknown: once the control writes, the text is empty.
  Ds.SetRecNo(2);
  Ds.Edit();
  Ds.FieldByName("TIP_APLI")->SetAsString("XX");
  Ds.Post();
  CrearCombo(csDropDown);
  // The box ends as empty as it began, but typing has marked it as changed. That is why posting
  // replaces XX with an empty text instead of leaving the unknown code alone.
  QTest::keyClicks(Cmb, "E");
  QTest::keyClick(Cmb, Qt::Key_Backspace);
  Ds.Post();
  EXPECT_EQ(U(Tip()), "");
}

TEST_F(ControlesDatos, ElComboNoCambiaLoQueNoSePuedeEditar) {
  struct {
    const char* Nombre;
    // Runs after the combo exists, since one case changes the combo itself. The lambdas capture
    // the fixture and reach the current combo through it.
    std::function<void()> Preparar;
    bool Cambia;
  } casos[] = {
      {"sin edicion automatica", [this] { Src.SetAutoEdit(false); }, false},
      {"control de solo lectura", [this] { Cmb->SetReadOnly(true); }, false},
      {"campo de solo lectura", [this] { Ds.FieldByName("TIP_APLI")->SetReadOnly(true); }, false},
      {"dataset de solo lectura", [this] { Ds.SetReadOnly(true); }, false},
      {"sin edicion automatica pero editando",
       [this] {
         Src.SetAutoEdit(false);
         // With automatic editing off the control may not start an edit, but it may work within
         // one that is already open. This is the only case where the choice goes through.
         Ds.Edit();
       },
       true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Nombre);
    // Undoes what the previous case set on the source, dataset and field. The combo's own
    // read-only flag needs no reset because a new combo is created below.
    Src.SetAutoEdit(true);
    Ds.SetReadOnly(false);
    Ds.FieldByName("TIP_APLI")->SetReadOnly(false);
    Ds.Cancel();
    Ds.First();
    CrearCombo(csDropDownList);
    c.Preparar();
    QTest::keyClick(Cmb, Qt::Key_Down);
    QTest::mouseClick(Cmb, Qt::LeftButton);
    // Gives the list time to open, so that finding it closed means the click was refused.
    QTest::qWait(20);
    const bool abierta = Cmb->view()->isVisible();
    // An open popup would take the click that Salir sends to the other box, and the combo would
    // never lose the focus.
    if (abierta) Cmb->hidePopup();
    EXPECT_EQ(abierta, c.Cambia);
    EXPECT_EQ(U(Cmb->currentText()), c.Cambia ? "Educación" : "Salud ocupacional");
    EXPECT_EQ(Ds.State(), c.Cambia ? TDataSetState::dsEdit : TDataSetState::dsBrowse);
    Salir();
    EXPECT_EQ(U(Tip()), c.Cambia ? "ED" : "SO");
    // A refused change is silent: the user sees the old value and gets no message.
    EXPECT_TRUE(Servicio->TextosMostrados().isEmpty());
  }
}

TEST_F(ControlesDatos, EscapeVuelveAlValorDelCampo) {
  for (TComboBoxStyle estilo : {csDropDownList, csDropDown}) {
    SCOPED_TRACE(estilo == csDropDown ? "csDropDown" : "csDropDownList");
    Ds.Cancel();
    // The window is a QDialog here because an Escape that the combo does not consume would reach
    // the dialog and close it.
    CrearCombo(estilo, true);
    QTest::keyClick(Cmb, Qt::Key_Down);
    EXPECT_EQ(U(Cmb->currentText()), "Educación");
    QTest::keyClick(Cmb, Qt::Key_Escape);
    EXPECT_EQ(U(Cmb->currentText()), "Salud ocupacional");
    EXPECT_TRUE(Ventana->isVisible());  // the key went to the combo, not to the dialog
    // Escape restores the text but does not cancel the dataset's edit, so the record is still open
    // and is posted below with its old code.
    EXPECT_EQ(Ds.State(), TDataSetState::dsEdit);
    Salir();
    Ds.Post();
    EXPECT_EQ(U(Tip()), "SO");
  }
}

TEST_F(ControlesDatos, AlSalirConUnErrorElFocoSeQuedaEnElCombo) {
  // The validator refuses a single code. Leaving the combo writes the field, the exception turns
  // into a message, and the focus has to come back.
  Ds.FieldByName("TIP_APLI")->OnValidate = [](TField& f) {
    if (f.AsString() == "ED") throw Exception("El tipo ED no aplica para esta empresa");
  };
  CrearCombo(csDropDown);
  QTest::keyClick(Cmb, Qt::Key_Down);
  Salir();
  EXPECT_EQ(U(Servicio->TextosMostrados().join(" | ")), "El tipo ED no aplica para esta empresa");
  // The message window took the activation, and hasFocus is true only in the active window, so the
  // form is activated again before the focus is checked.
  QApplication::setActiveWindow(Ventana.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(Ventana.get()));
  EXPECT_TRUE(Cmb->hasFocus());
  // The refused text is kept and selected, ready to be typed over, while the field still holds SO.
  EXPECT_EQ(U(Cmb->lineEdit()->selectedText()), "Educación");
  EXPECT_EQ(U(Tip()), "SO");
  // A good choice leaves.
  QTest::keyClick(Cmb, Qt::Key_Up);
  // Two steps up from index 2 lead to index 0, past SO to a code the validator accepts.
  QTest::keyClick(Cmb, Qt::Key_Up);
  EXPECT_EQ(U(Cmb->currentText()), "Nómina");
  Salir();
  EXPECT_TRUE(Otro->hasFocus());
  EXPECT_EQ(U(Tip()), "NM");
  // Still the one message from the refused code; the accepted one added none.
  EXPECT_EQ(Servicio->TextosMostrados().size(), 1);

  const QString carpeta = qEnvironmentVariable("QVX_CAPTURAS");
  if (!carpeta.isEmpty()) {
    Ventana->resize(360, 40);
    Cmb->setFocus();
    Ventana->grab().save(QDir(carpeta).filePath("dbcmbcodigobox.png"));
  }
}

// ---- TQsFecha

class BotonFecha : public ControlesDatos {
 protected:
  // The user picks `fecha` in the calendar and accepts; `abierta` receives the date it opened on.
  void Elegir(const QDate& fecha) {
    // Only queues the action; it runs when the next click on the date button opens the calendar.
    // Rejected is the fallback, so a picked date is returned only if the accept button works.
    Servicio->ResponderModal(
        [this, fecha](QDialog& d) {
          auto& cal = static_cast<TQuorvexDate&>(d);
          // Must be read before SetFecha replaces the opening date with the chosen one.
          Abierta = cal.FechaSeleccionada();
          cal.SetFecha(fecha);
          QTest::mouseClick(cal.BtnAceptar(), Qt::LeftButton);
        },
        QDialog::Rejected);
  }
  void Cancelar() {
    // The fallback is Accepted, the opposite of what the close button gives, so a dead button
    // would show up as a returned date.
    Servicio->ResponderModal(
        [this](QDialog& d) {
          auto& cal = static_cast<TQuorvexDate&>(d);
          Abierta = cal.FechaSeleccionada();
          QTest::mouseClick(cal.BtnCerrar(), Qt::LeftButton);
        },
        QDialog::Accepted);
  }
  // The date part of the current record's field. After an Append it refers to the new record,
  // whose field is still empty.
  QDate FechaIngreso() const { return Ds.FieldByName("FEC_INGR")->AsDateTime().date(); }
  QDate Abierta;
};

TEST_F(BotonFecha, EsUnBotonPlanoConSuGlifo) {
  TQsFecha b;
  EXPECT_EQ(b.size(), QSize(28, 28));
  EXPECT_TRUE(b.autoRaise());
  const QImage normal = b.icon().pixmap(20, 20, QIcon::Normal).toImage();
  const QImage gris = b.icon().pixmap(20, 20, QIcon::Disabled).toImage();
  EXPECT_FALSE(normal.isNull());
  // The glyph must be drawn differently when the button is disabled, or the user could not see
  // that it is.
  EXPECT_NE(normal, gris);
  const QString carpeta = qEnvironmentVariable("QVX_CAPTURAS");
  if (!carpeta.isEmpty()) b.grab().scaled(112, 112).save(QDir(carpeta).filePath("qsfecha.png"));
}

TEST_F(BotonFecha, SinFuenteLaFechaQuedaSoloEnFecha) {
  TQsFecha b;
  // The answer is queued before the click, because the click returns only after the calendar has
  // closed.
  Elegir(QDate(2024, 3, 15));
  QTest::mouseClick(&b, Qt::LeftButton);
  EXPECT_EQ(Abierta, QDate::currentDate());
  EXPECT_EQ(U(b.Fecha()), "15/03/2024");
  EXPECT_EQ(U(Servicio->Registro().last().Titulo), "Quorvex Calendario");
  // The next click starts at the date chosen; a cancel leaves "Unknown", and then today is the start.
  Cancelar();
  QTest::mouseClick(&b, Qt::LeftButton);
  EXPECT_EQ(Abierta, QDate(2024, 3, 15));
  // The cancel overwrites the date picked earlier, and "Unknown" is no date to start from, so the
  // following click opens on today again.
  EXPECT_EQ(U(b.Fecha()), "Unknown");
  Elegir(QDate(2024, 1, 2));
  QTest::mouseClick(&b, Qt::LeftButton);
  EXPECT_EQ(Abierta, QDate::currentDate());
  EXPECT_EQ(U(b.Fecha()), "02/01/2024");
  EXPECT_EQ(Servicio->Pendientes(), 0);
}

TEST_F(BotonFecha, ConFuenteEscribeElCampoSegunElEstadoYLaEdicionAutomatica) {
  // The dataset's state and automatic editing decide together whether the field is written. An
  // open insert or edit always accepts the date; in browse state only automatic editing lets the
  // button start an edit.
  struct {
    const char* Nombre;
    bool AutoEdit;
    TDataSetState Estado;
    bool Escrita;
    TDataSetState EstadoFinal;
  } casos[] = {
      {"automatica en consulta", true, TDataSetState::dsBrowse, true, TDataSetState::dsEdit},
      {"sin automatica en consulta", false, TDataSetState::dsBrowse, false, TDataSetState::dsBrowse},
      {"sin automatica insertando", false, TDataSetState::dsInsert, true, TDataSetState::dsInsert},
      {"sin automatica editando", false, TDataSetState::dsEdit, true, TDataSetState::dsEdit},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Nombre);
    // Drops the unposted change or new record of the previous case, so each case starts from
    // 05/03/2024 on the first record.
    Ds.Cancel();
    Ds.First();
    Src.SetAutoEdit(c.AutoEdit);
    if (c.Estado == TDataSetState::dsInsert) Ds.Append();
    if (c.Estado == TDataSetState::dsEdit) Ds.Edit();
    TQsFecha b;
    b.SetDataSource(&Src);
    b.SetDatField("FEC_INGR");
    // Taken after the state has been set up: in the insert case this is the empty field of the new
    // record, not that of the first one.
    const QDate antes = FechaIngreso();
    Elegir(QDate(2024, 4, 20));
    QTest::mouseClick(&b, Qt::LeftButton);
    // The calendar opens at the field's date (today for an empty field).
    EXPECT_EQ(Abierta, antes.isValid() ? antes : QDate::currentDate());
    // The button keeps the picked date in every case, also when the field could not be written.
    EXPECT_EQ(U(b.Fecha()), "20/04/2024");
    EXPECT_EQ(FechaIngreso(), c.Escrita ? QDate(2024, 4, 20) : antes);
    EXPECT_EQ(Ds.State(), c.EstadoFinal);
  }
}

TEST_F(BotonFecha, CancelarDejaElCampoYEstadoComoEstaban) {
  TQsFecha b;
  b.SetDataSource(&Src);
  b.SetDatField("FEC_INGR");
  Cancelar();
  QTest::mouseClick(&b, Qt::LeftButton);
  EXPECT_EQ(Abierta, QDate(2024, 3, 5));
  // Only the button's own text records the cancel. The field keeps its date, and no edit is
  // started although automatic editing is on.
  EXPECT_EQ(U(b.Fecha()), "Unknown");
  EXPECT_EQ(FechaIngreso(), QDate(2024, 3, 5));
  EXPECT_EQ(Ds.State(), TDataSetState::dsBrowse);
}

TEST_F(BotonFecha, UnFormatoEnBlancoPasaASerDiaMesAnno) {
  FijarFormatoFechaCorta(QString());
  TQsFecha b;
  Elegir(QDate(2024, 3, 15));
  QTest::mouseClick(&b, Qt::LeftButton);
  // The click changes the application's own format and not just the text of this button; TearDown
  // restores the earlier one.
  EXPECT_EQ(U(FormatoFechaCorta()), "dd/MM/yyyy");
  EXPECT_EQ(U(b.Fecha()), "15/03/2024");
}

TEST_F(BotonFecha, ElClicDelFormularioCorreConLaFechaYaEscrita) {
  TQsFecha b;
  b.SetDataSource(&Src);
  b.SetDatField("FEC_INGR");
  // Collects what each handler sees in the order they run: OnClick first, then the clicked signal,
  // both with the field already holding the new date.
  QStringList visto;
  b.OnClick = [&](TQsFecha& s) { visto << "OnClick " + s.Fecha() + " " + Ds.FieldByName("FEC_INGR")->Text(); };
  QObject::connect(&b, &QAbstractButton::clicked, [&] { visto << "clicked " + Ds.FieldByName("FEC_INGR")->Text(); });
  Elegir(QDate(2024, 6, 1));
  QTest::mouseClick(&b, Qt::LeftButton);
  EXPECT_EQ(U(visto.join(" | ")), "OnClick 01/06/2024 01/06/2024 | clicked 01/06/2024");
}

TEST_F(BotonFecha, LoQueNoSePuedeEscribirSeDice) {
  struct {
    const char* Nombre;
    std::function<void(TQsFecha&)> Preparar;
    // The message carries the dataset's name before the reason, so the user can tell which data
    // refused the date.
    const char* Mensaje;
  } casos[] = {
      {"dataset de solo lectura", [this](TQsFecha&) { Ds.SetReadOnly(true); }, "CdsPzOrbel: Cannot modify a read-only dataset"},
      {"campo que no existe", [](TQsFecha& b) { b.SetDatField("FEC_RETI"); }, "CdsPzOrbel: Field 'FEC_RETI' not found"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Nombre);
    Ds.SetReadOnly(false);
    // Clears the earlier message, as the joined text below must hold this case's message alone.
    Servicio->Limpiar();
    TQsFecha b;
    b.SetDataSource(&Src);
    b.SetDatField("FEC_INGR");
    c.Preparar(b);
    Elegir(QDate(2024, 4, 20));
    QTest::mouseClick(&b, Qt::LeftButton);
    // One message for the whole case: nothing is said when a wrong field name is set, only when
    // the picked date has to be written.
    EXPECT_EQ(U(Servicio->TextosMostrados().join(" | ")), c.Mensaje);
    EXPECT_EQ(U(b.Fecha()), "20/04/2024");
    // A failed write leaves no half-open edit: the field keeps its date and the dataset stays in
    // browse state.
    EXPECT_EQ(FechaIngreso(), QDate(2024, 3, 5));
    EXPECT_EQ(Ds.State(), TDataSetState::dsBrowse);
  }
}

}  // namespace
