// The list-selection dialog on the demo data of both engines: a cost-centre picker that opens with
// every row and an employee picker that asks query by example first, the titles check, the
// incremental search on text and numeric columns, acceptance into an edited record, into a browsed
// one and without a dataset, every acceptance message, the double click, and the window at the
// module's font sizes and from the keyboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "BasesPrueba.h"
#include "ClientDataSet.h"
#include "DLLUFORM.h"
#include "Dialogos.h"
#include "FormatoFecha.h"
#include "Fuentes.h"
#include "ModeloDataSet.h"
#include "QNavegador.h"
#include "QPField.h"
#include "QQBE.h"
#include "QSDBQbe.h"
#include "QsCodigos.h"
#include "QuorvexDBgrid.h"
#include "Rutas.h"
#include "DatosDemo.h"
#include "RemoteServer.h"
#include "SClientDataSet.h"
#include "ServidorAplicacion.h"
#include "ServidorDelegado.h"

namespace {

// Converts to std::string so gtest can print the text in a failure message.
std::string U(const QString& s) { return s.toStdString(); }

// Types `texto` key by key, accented letters included (keyClicks knows only ASCII).
void Teclear(QWidget* w, const QString& texto) {
  // ASCII goes through keyClick. Any other character is sent as a key event whose code comes from
  // the upper-case letter, because Qt names keys by capitals, while the event's text keeps the
  // letter as written. For "ó" the key is that of "Ó" and the text inserted is "ó".
  for (QChar c : texto) {
    if (c.unicode() < 128)
      QTest::keyClick(w, char(c.unicode()));
    else
      QTest::sendKeyEvent(QTest::Click, w, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
  }
}

// The list statements the dialog sends.
class TServidorLista : public TServidorDelegado {
 public:
  using TServidorDelegado::TServidorDelegado;
  // Notes the statement before passing the request on, so it is recorded even when the inner
  // server fails, and Sentencias keeps the order in which the requests arrived.
  TDataPacket AS_GetRecords(const QString& p, int c, int o, const QString& t, const TPacketParams& pr) override {
    Sentencias << t;
    return TServidorDelegado::AS_GetRecords(p, c, o, t, pr);
  }
  QStringList Sentencias;
};

// The statement is kept as a list of lines. Its WHERE matters to the tests: with one, the dialog's
// empty opening adds " AND 1=0"; without one it adds " WHERE 1=0".
const QStringList KSqlCcosto{"SELECT COD_CCOS, NOM_CCOS FROM GN_CCOST", "WHERE COD_EMPR = 1"};
const QStringList KSqlEmpleados{"SELECT B.COD_EMPL, C.NRO_CONT, B.NOM_EMPL, B.APE_EMPL", "FROM BI_EMPLE B, NM_CONTR C",
                                "WHERE (B.COD_EMPR = C.COD_EMPR) AND (B.COD_EMPL = C.COD_EMPL) AND (B.COD_EMPR = 1)"};

// Each test runs once per engine against an in-process server over the demo database. Destino
// plays the record being edited on a form, and the two pickers on Forma both write to it. A test
// scripts the user through Guion, runs Dlg, then checks the picker's values, Destino, the texts
// shown and the statements recorded.
class PruebaCaptura : public PruebaMotor {
 protected:
  void SetUp() override {
    PruebaMotor::SetUp();
    // A skip or a fatal failure in the base SetUp returns from that function alone, so it has to
    // be asked for here before Base is used.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(Temp.isValid());
    FijarCarpetaBase(Temp.path());
    // Requests travel from Conexion through the recording server to the real one. The fixture
    // keeps its own pointer to the recorder so that tests can read Sentencias.
    Servidor = std::make_shared<TServidorLista>(std::make_shared<TServidorAplicacion>(Base->Config()));
    Conexion = std::make_unique<TLocalConnection>(Servidor);
    Conexion->Open();
    Db = Base->Conectar();
    Guion = std::make_shared<TDialogosPrueba>();
    // FijarDialogos hands back the service it replaces; TearDown needs it to put things back.
    Anterior = FijarDialogos(Guion);

    // The edited record of a form.
    Destino.setObjectName("QryDestino");
    Destino.FieldDefs().Add("COD_CCOS", TFieldType::ftSmallint);
    Destino.FieldDefs().Add("COD_EMPL", TFieldType::ftFloat);
    Destino.FieldDefs().Add("NRO_CONT", TFieldType::ftString, 12);
    Destino.CreateDataSet();
    // Append leaves Destino in an editing state, which accepting needs in order to write to it.
    // The test that posts the record first shows the other case.
    Destino.Append();

    // Forma is the parent and deletes the picker, so the raw pointers in the fixture must not be
    // deleted.
    Ccosto = new TQPField(&Forma);
    Ccosto->setObjectName("QPFCcosto");
    Ccosto->SetTitulo(" Lista de Centro de Costo");
    Ccosto->SetTitulos({"Codigo", "Descripción"});
    Ccosto->SetSQL(KSqlCcosto);
    // Variables and Destino are parallel lists: the query column on line n goes to the destination
    // field on line n, and Valores comes out in that same order.
    Ccosto->SetVariables({"COD_CCOS"});
    Ccosto->SetDestino({"COD_CCOS"});
    Ccosto->SetDataSet(&Destino);
    Ccosto->SetServidor(Conexion.get());
    Ccosto->SetDataBaseName("DBQuorvex");

    Empleado = new TQPField(&Forma);
    Empleado->setObjectName("QPFEmpleado");
    Empleado->SetTitulo(" Lista de Empleados");
    Empleado->SetTitulos({"Identificación", "Nro. Contrato", "Nombres", "Apellidos"});
    Empleado->SetSQL(KSqlEmpleados);
    // The order here differs from the SELECT, where COD_EMPL comes first. Columns are found by
    // name, and Valores follows this list: contract first, then employee.
    Empleado->SetVariables({"NRO_CONT", "COD_EMPL"});
    Empleado->SetDestino({"NRO_CONT", "COD_EMPL"});
    Empleado->SetDataSet(&Destino);
    Empleado->SetServidor(Conexion.get());
    Empleado->SetDataBaseName("DBQuorvex");
    // Tag 1 makes the dialog ask for query-by-example criteria before reading rows; with Tag 0 it
    // opens with the whole list.
    Empleado->SetTag(1);
  }
  void TearDown() override {
    // gtest calls TearDown even when SetUp stopped early. In that case Guion is null and Anterior
    // was never filled, so restoring it would install an empty service.
    if (Guion) FijarDialogos(Anterior);
    FijarCarpetaBase(QString());
    // A static call: what it clears belongs to the class and not to Dlg, so it would otherwise
    // outlive this test.
    TCaptura::LimpiarValores();
  }
  int Contar(const QString& sql) {
    QSqlQuery q = Db->Ejecutar(sql);
    // Returns -1 when there is no row, which cannot be confused with a real count of 0.
    return q.next() ? q.value(0).toInt() : -1;
  }
  // Runs the dialog for `picker`, `accion` playing the user; the dialog then closes with `cierre`
  // when the action left it open.
  bool Correr(TQPField& picker, std::function<void(TCaptura&)> accion, int cierre = QDialog::Rejected) {
    // The script has to be queued before Ejecutar, which blocks until the dialog closes. The cast
    // is unchecked, so use this with pickers whose Tag is 0: with Tag 1 a TQQBE also opens and
    // needs a script of its own.
    Guion->ResponderModal([accion](QDialog& d) { accion(static_cast<TCaptura&>(d)); }, cierre);
    return Dlg.Ejecutar(picker);
  }
  void Clic(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
  // Double click on the grid's current row.
  void DobleClic(TCaptura& c) {
    TQuorvexDBgrid* g = c.DbgDatos;
    // RecNo counts from 1 and model rows from 0, so record 3 is row 2. The lower bound keeps the
    // row from going negative when RecNo is 0.
    const QModelIndex i = g->model()->index(std::max(0, c.CdsTmp->RecNo() - 1), 0);
    // The row must be scrolled into view first, or its rectangle could lie outside the viewport
    // and the click would miss it.
    g->scrollTo(i);
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(i).center());
  }

  // The order of these members matters, since they are destroyed from last to first: Dlg goes
  // first, then Forma with its pickers, then Destino, and later the connection and server the
  // pickers point to.
  QTemporaryDir Temp;
  std::shared_ptr<TServidorLista> Servidor;
  std::unique_ptr<TLocalConnection> Conexion;
  std::unique_ptr<TMotor> Db;
  std::shared_ptr<TDialogosPrueba> Guion;
  std::shared_ptr<IServicioDialogos> Anterior;
  TClientDataSet Destino;
  QWidget Forma;
  TQPField* Ccosto = nullptr;
  TQPField* Empleado = nullptr;
  // One dialog serves several runs within a test, so each run also checks that nothing is left
  // over from the one before.
  TCaptura Dlg;
};

TEST_P(PruebaCaptura, ConTagCeroAbreTodasLasFilasYAceptarEscribeElRegistro) {
  const int total = Contar("SELECT COUNT(*) FROM GN_CCOST WHERE COD_EMPR = 1");
  // More than three rows, so the third code chosen below is neither the first row nor the last.
  ASSERT_GT(total, 3);
  QSqlQuery q = Db->Ejecutar("SELECT COD_CCOS, NOM_CCOS FROM GN_CCOST WHERE COD_EMPR = 1 ORDER BY COD_CCOS");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(q.next());
  const int codigo = q.value(0).toInt();
  // Starts at -1 so that a change event that never fires can be told apart from one that saw a
  // Tag.
  int tagVisto = -1;
  // A Tag other than zero shows that the dialog adds 1000 and does not simply set it: 7 becomes
  // 1007 during the write and is 7 again afterwards.
  Destino.FieldByName("COD_CCOS")->SetTag(7);
  Destino.FieldByName("COD_CCOS")->OnChange = [&](TField& f) { tagVisto = f.Tag(); };

  const bool ok = Correr(*Ccosto, [&](TCaptura& c) {
    EXPECT_EQ(c.windowTitle(), " Lista de Centro de Costo");
    EXPECT_EQ(c.size(), QSize(721, 409));
    EXPECT_EQ(c.LblVersion->text(), TextoVersionCaptura(QDate::currentDate()));
    EXPECT_TRUE(c.LblVersion->text().startsWith("Versión " + QDate::currentDate().toString("yy") + ".0 "));
    EXPECT_EQ(c.CdsTmp->RecordCount(), total);
    EXPECT_TRUE(c.BtnAceptar->isEnabled());
    EXPECT_EQ(c.CdsTmp->FieldByName("COD_CCOS")->DisplayLabel(), "Codigo");
    EXPECT_EQ(c.CdsTmp->FieldByName("NOM_CCOS")->DisplayLabel(), "Descripción");
    EXPECT_EQ(c.DbgDatos->model()->headerData(1, Qt::Horizontal).toString(), "Descripción");
    EXPECT_EQ(c.CmbCampos->count(), 2);
    EXPECT_EQ(c.CmbCampos->currentText(), "Codigo");
    EXPECT_EQ(c.CmbCampos->CodigoActual().toUpper(), "COD_CCOS");
    // A blank session date format falls back to "dd/MM/yyyy".
    EXPECT_EQ(c.QSDBQbe1->FormatoFecha(), FormatoFechaSesion().trimmed().isEmpty() ? "dd/MM/yyyy" : FormatoFechaSesion().trimmed());
    EXPECT_EQ(TCaptura::PickerActual(), Ccosto);
    // The third code, found by typing it (numeric column) and accepted with the button.
    QTest::keyClicks(c.edtBusqueda, QString::number(codigo));
    EXPECT_EQ(c.CdsTmp->FieldByName("COD_CCOS")->AsInteger(), codigo);
    Clic(c.BtnAceptar);
  });
  EXPECT_TRUE(ok);
  // First the columns alone (the statement has a WHERE: " AND 1=0"), then every row.
  ASSERT_EQ(Servidor->Sentencias.size(), 2);
  EXPECT_TRUE(Servidor->Sentencias[0].trimmed().endsWith(" AND 1=0")) << U(Servidor->Sentencias[0]);
  EXPECT_FALSE(Servidor->Sentencias[1].contains("1=0")) << U(Servidor->Sentencias[1]);
  EXPECT_EQ(Destino.FieldByName("COD_CCOS")->AsInteger(), codigo);
  EXPECT_EQ(tagVisto, 1007);  // written by the dialog: its Tag raised by 1000 meanwhile
  EXPECT_EQ(Destino.FieldByName("COD_CCOS")->Tag(), 7);
  EXPECT_EQ(Ccosto->Valores(), QStringList{QString::number(codigo)});
  EXPECT_FALSE(Dlg.CdsTmp->Active());
  EXPECT_TRUE(Guion->TextosMostrados().isEmpty()) << U(Guion->TextosMostrados().join("|"));

  // Without WHERE the empty opening is " WHERE 1=0"; cancelling gives false and writes nothing.
  Servidor->Sentencias.clear();
  Ccosto->SetSQL({"SELECT COD_CCOS, NOM_CCOS FROM GN_CCOST"});
  // A marker value: cancelling must leave it as it is, neither emptied nor replaced.
  Ccosto->SetValores({"x"});
  EXPECT_FALSE(Correr(*Ccosto, [&](TCaptura& c) { Clic(c.BtnCancelar); }));
  // value(0) gives an empty string when nothing was recorded, so the check fails where operator[]
  // would go out of range.
  EXPECT_TRUE(Servidor->Sentencias.value(0).trimmed().endsWith(" WHERE 1=0")) << U(Servidor->Sentencias.value(0));
  EXPECT_EQ(Ccosto->Valores(), QStringList{"x"});
  EXPECT_EQ(Destino.FieldByName("COD_CCOS")->AsInteger(), codigo);
}

TEST_P(PruebaCaptura, ConTagUnoPideLaConsultaPrimeroYElDobleClicAcepta) {
  QSqlQuery q = Db->Ejecutar("SELECT C.COD_EMPL, C.NRO_CONT FROM NM_CONTR C WHERE C.COD_EMPR = 1 AND C.COD_EMPL = ?",
                             {KDemoEmpleadoDosContratos});
  QStringList contratos;
  while (q.next()) contratos << q.value(1).toString();
  ASSERT_EQ(contratos.size(), 2);
  // Sorted so that contratos[0] is the lower number. The search below relies on the two sharing
  // all but the last character.
  contratos.sort();

  // The query-by-example dialog comes first (scripted: the employee's number), then the list.
  Guion->ResponderModal(
      [&](QDialog& d) {
        auto& c = static_cast<TCaptura&>(d);
        EXPECT_EQ(c.CdsTmp->RecordCount(), 2);
        EXPECT_EQ(c.CmbCampos->currentText(), "Identificación");
        EXPECT_TRUE(c.BtnAceptar->isEnabled());
        c.CmbCampos->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the
        // user, so the signal is sent by hand for the dialog to react.
        emit c.CmbCampos->activated(1);
        // Typed in lower case and without its last character, the number matches both contracts
        // and the search stops at the first. The final character then moves it on to the second.
        Teclear(c.edtBusqueda, contratos[1].left(contratos[1].size() - 1).toLower());
        EXPECT_EQ(c.CdsTmp->FieldByName("NRO_CONT")->AsString(), contratos[0]) << "the first row with that prefix";
        QTest::keyClicks(c.edtBusqueda, contratos[1].right(1));
        EXPECT_EQ(c.CdsTmp->FieldByName("NRO_CONT")->AsString(), contratos[1]);
        DobleClic(c);
        // The double click has already closed the window, so the Rejected fallback is not applied
        // and a true result can come only from the double click.
        EXPECT_FALSE(c.isVisible());
      },
      QDialog::Rejected);
  // The order of these two registrations matters: the casts are unchecked, and swapping the
  // scripts would hand each one the other dialog's type.
  Guion->ResponderModal(
      [&](QDialog& d) {
        auto& qbe = static_cast<TQQBE&>(d);
        int fila = -1;
        for (int r = 0; r < qbe.GrdQbe->rowCount(); ++r)
          if (qbe.GrdQbe->Texto(r, 3).toUpper().endsWith("COD_EMPL") && fila < 0) fila = r;
        // A failed ASSERT leaves just this lambda; the dialog is then closed as Rejected and the
        // test goes on.
        ASSERT_GE(fila, 0);
        // The cast makes the number print as plain digits. Formatted as a double it would be cut
        // to six significant digits, 1234567 becoming 1.23457e+06.
        qbe.GrdQbe->FijarTexto(fila, TGrillaQbe::ColumnaCriterio, "= " + QString::number(qint64(KDemoEmpleadoDosContratos)));
        Clic(qbe.BtnAceptar);
      },
      QDialog::Rejected);
  const bool ok = Dlg.Ejecutar(*Empleado);
  EXPECT_TRUE(Guion->TextosMostrados().isEmpty()) << U(Guion->TextosMostrados().join("|"));
  EXPECT_TRUE(ok);
  QStringList dialogos;
  // Keeps the part of the logged name before the first slash.
  for (const auto& r : Guion->Registro()) dialogos << r.Dialogo.section('/', 0, 0);
  EXPECT_EQ(dialogos, (QStringList{"TQQBE", "TCaptura"}));  // the inner one ends first
  // Nothing was read before the criteria: the empty opening, then the employee's rows.
  ASSERT_EQ(Servidor->Sentencias.size(), 2);
  EXPECT_TRUE(Servidor->Sentencias[0].trimmed().endsWith(" AND 1=0"));
  EXPECT_EQ(Destino.FieldByName("NRO_CONT")->AsString(), contratos[1]);
  EXPECT_EQ(Destino.FieldByName("COD_EMPL")->AsFloat(), KDemoEmpleadoDosContratos);
  EXPECT_EQ(Empleado->Valores(), (QStringList{contratos[1], QString::number(qint64(KDemoEmpleadoDosContratos))}));
}

TEST_P(PruebaCaptura, DosTitulosParaTresColumnasDejaLosNombres) {
  // Three columns against the two titles set in SetUp. Titles apply all together or not at all:
  // even NOM_CCOS, which has one, keeps its field name.
  Ccosto->SetSQL({"SELECT COD_CCOS, NOM_CCOS, COD_EMPR FROM GN_CCOST", "WHERE COD_EMPR = 1"});
  Correr(*Ccosto, [&](TCaptura& c) {
    EXPECT_EQ(c.CdsTmp->FieldByName("NOM_CCOS")->DisplayLabel().toUpper(), "NOM_CCOS");
    EXPECT_EQ(c.CmbCampos->itemText(2).toUpper(), "COD_EMPR");
  });
  EXPECT_EQ(Guion->TextosMostrados(), QStringList{"[Error en TITULOS][Falta definicion de titulos]"});
  // No titles at all: the field names, and no message.
  Guion->Limpiar();
  Ccosto->SetTitulos({});
  Correr(*Ccosto, [&](TCaptura& c) { EXPECT_EQ(c.CmbCampos->itemText(0).toUpper(), "COD_CCOS"); });
  EXPECT_TRUE(Guion->TextosMostrados().isEmpty());
}

TEST_P(PruebaCaptura, UnaLetraEnUnaBusquedaNumericaSeDescarta) {
  Correr(*Ccosto, [&](TCaptura& c) {
    // Counted once the list is open, so any statement sent by the searches below would show up as
    // a difference.
    const int sentencias = int(Servidor->Sentencias.size());
    // Starts from the last row, so a search that wrongly ran would be seen to move the record.
    c.CdsTmp->Last();
    const int fila = c.CdsTmp->RecNo();
    // Text left in the value box, to check that typing in the search box empties it.
    QTest::keyClicks(c.edtValor, "algo");
    // A letter on the numeric column: the previous text comes back, the row stays.
    QTest::keyClick(c.edtBusqueda, Qt::Key_X);
    EXPECT_EQ(c.edtBusqueda->text(), "");
    EXPECT_EQ(c.CdsTmp->RecNo(), fila);
    EXPECT_EQ(c.edtValor->text(), "");
    const int primero = [&] {
      c.CdsTmp->First();
      const int v = c.CdsTmp->FieldByName("COD_CCOS")->AsInteger();
      // Goes back to the last row after reading the first code, so that the search has to move to
      // reach record 1.
      c.CdsTmp->Last();
      return v;
    }();
    QTest::keyClicks(c.edtBusqueda, QString::number(primero));
    EXPECT_EQ(c.CdsTmp->RecNo(), 1);
    QTest::keyClicks(c.edtBusqueda, "a");
    // The rejected letter brings back the digits typed before it, not an empty box.
    EXPECT_EQ(c.edtBusqueda->text(), QString::number(primero));
    EXPECT_EQ(c.CdsTmp->RecNo(), 1);
    // Another field clears both boxes; on the text column letters search.
    QTest::keyClicks(c.edtValor, "zz");
    c.CmbCampos->setCurrentIndex(1);
    emit c.CmbCampos->activated(1);
    EXPECT_EQ(c.edtBusqueda->text(), "");
    EXPECT_EQ(c.edtValor->text(), "");
    // The value box, copied by its button, searches.
    c.CdsTmp->First();
    const QString nombre = [&] {
      c.CdsTmp->Last();
      return c.CdsTmp->FieldByName("NOM_CCOS")->AsString();
    }();
    // Back on the first row, so finding the name read from the last one proves that the copied
    // text was searched.
    c.CdsTmp->First();
    Teclear(c.edtValor, nombre.toLower());
    Clic(c.SpbValor);
    EXPECT_EQ(c.edtBusqueda->text(), nombre.toLower());
    EXPECT_EQ(c.CdsTmp->FieldByName("NOM_CCOS")->AsString().toUpper(), nombre.toUpper());
    // What is typed searches the rows already read: quotes or SQL reach no statement.
    c.CdsTmp->First();
    c.edtBusqueda->clear();
    Teclear(c.edtBusqueda, "x'; DROP TABLE GN_CCOST; --");
    EXPECT_EQ(c.CdsTmp->RecNo(), 1);
    EXPECT_EQ(Servidor->Sentencias.size(), sentencias);
  });
  EXPECT_TRUE(Guion->TextosMostrados().isEmpty()) << U(Guion->TextosMostrados().join("|"));
}

TEST_P(PruebaCaptura, CadaMensajeDeLaAceptacion) {
  struct {
    const char* Caso;
    QStringList Variables, Destino;
    QString LookUp;
    QString Mensaje;
    QStringList Valores;
  } casos[] = {
      {"línea vacía", {"COD_CCOS", "  "}, {"COD_CCOS", "NRO_CONT"}, "", "[Error en VARIABLES][Linea (2) vacia ]", {"*"}},
      {"variable que no está", {"cod_xxxx"}, {"COD_CCOS"}, "", "[Error en VARIABLES][no existe variable <COD_XXXX> en Query ]", {}},
      {"destino vacío", {"COD_CCOS"}, {" "}, "", "[Error en DESTINO][Linea (1) vacia ]", {"*"}},
      {"LookUpField que no está", {"COD_CCOS"}, {"COD_CCOS"}, "NOM_XXXX",
       " Error de parametrización de componente [QPFCcosto] campo LookUpField [NOM_XXXX] no encontrado en query de consulta ", {"*"}},
      {"LookUpField", {" cod_ccos "}, {" cod_ccos "}, "NOM_CCOS", "", {"*"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    // The picker, the dialog and the script are shared by the cases, so messages, lists and values
    // are set again on each turn.
    Guion->Limpiar();
    Ccosto->SetVariables(c.Variables);
    Ccosto->SetDestino(c.Destino);
    Ccosto->SetLookUpField(c.LookUp);
    // A previous value, so that the successful case shows it being replaced by the row's name.
    Ccosto->SetLookUpValue("antes");
    Ccosto->SetValores({});
    QString codigo, nombre;
    // Accepting returns true and closes the window even in the cases that show a message.
    EXPECT_TRUE(Correr(*Ccosto, [&](TCaptura& d) {
      d.CdsTmp->Last();
      codigo = d.CdsTmp->FieldByName("COD_CCOS")->AsString();
      nombre = d.CdsTmp->FieldByName("NOM_CCOS")->AsString();
      Clic(d.BtnAceptar);
      EXPECT_FALSE(d.isVisible());
    }));
    EXPECT_EQ(Guion->TextosMostrados(), c.Mensaje.isEmpty() ? QStringList() : QStringList{c.Mensaje});
    QStringList valores = c.Valores;
    // Puts the real code in place of the mark; an empty list stays empty.
    valores.replaceInStrings("*", codigo);
    EXPECT_EQ(Ccosto->Valores(), valores);
    if (c.Mensaje.isEmpty()) {
      EXPECT_EQ(Ccosto->LookUpValue(), nombre);
      EXPECT_EQ(Destino.FieldByName("COD_CCOS")->AsString(), codigo);
      EXPECT_EQ(Dlg.FVariables, QStringList{"COD_CCOS"});  // written back trimmed and in upper case
    }
  }
}

TEST_P(PruebaCaptura, SinEdicionOSinDatasetSoloSeRecogenLosValores) {
  // Posting takes Destino out of editing, so accepting must fill Valores without touching the
  // record or its state.
  Destino.Post();
  const QVariant antes = Destino.FieldByName("COD_CCOS")->Value();
  QString codigo;
  auto elegirUltimo = [&](TCaptura& d) {
    d.CdsTmp->Last();
    codigo = d.CdsTmp->FieldByName("COD_CCOS")->AsString();
    Clic(d.BtnAceptar);
  };
  EXPECT_TRUE(Correr(*Ccosto, elegirUltimo));
  EXPECT_EQ(Ccosto->Valores(), QStringList{codigo});
  EXPECT_EQ(Destino.FieldByName("COD_CCOS")->Value(), antes);
  EXPECT_EQ(Destino.State(), TDataSetState::dsBrowse);
  // Without a dataset: values only, the destination list is not even read.
  Ccosto->SetDataSet(nullptr);
  // An empty destination list brings up no message here, which shows that it is not consulted
  // without a dataset.
  Ccosto->SetDestino({});
  Ccosto->SetValores({});
  EXPECT_TRUE(Correr(*Ccosto, elegirUltimo));
  EXPECT_EQ(Ccosto->Valores(), QStringList{codigo});
  EXPECT_TRUE(Guion->TextosMostrados().isEmpty()) << U(Guion->TextosMostrados().join("|"));
}

TEST_P(PruebaCaptura, UnaListaVaciaNoSePuedeAceptar) {
  // A company with no cost centres, giving an open list with no rows.
  Ccosto->SetSQL({"SELECT COD_CCOS, NOM_CCOS FROM GN_CCOST", "WHERE COD_EMPR = 31999"});
  EXPECT_FALSE(Correr(
      *Ccosto,
      [&](TCaptura& c) {
        EXPECT_FALSE(c.BtnAceptar->isEnabled());
        // Neither the double click nor Return may accept when there is no row to take.
        DobleClic(c);
        QTest::keyClick(c.DbgDatos, Qt::Key_Return);
        EXPECT_TRUE(c.isVisible());
      },
      QDialog::Accepted));
  // The script had to close the window itself, with Accepted, and Ejecutar still returned false:
  // that dialog code alone does not count as an acceptance.
  EXPECT_TRUE(Guion->Registro().last().SeQuedoAbierto);
  EXPECT_TRUE(Ccosto->Valores().isEmpty());
}

TEST_P(PruebaCaptura, DesdeElTecladoYUnaCapturaDeLaListaDeEmpleados) {
  // With Tag 0 no query-by-example dialog opens, which Correr's cast depends on.
  Empleado->SetTag(0);
  Empleado->SetSQL({"SELECT B.COD_EMPL, C.NRO_CONT, B.NOM_EMPL, B.APE_EMPL", "FROM BI_EMPLE B, NM_CONTR C",
                    "WHERE (B.COD_EMPR = C.COD_EMPR) AND (B.COD_EMPL = C.COD_EMPL) AND (B.COD_EMPR = 1) AND (C.IND_ACTI = 'A')"});
  const bool ok = Correr(*Empleado, [&](TCaptura& c) {
    c.activateWindow();
    // QApplication::focusWidget is null while no window of the application is active, so the focus
    // checks must wait for this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&c));
    EXPECT_EQ(QApplication::focusWidget(), c.DbgDatos);
    const QString carpeta = qEnvironmentVariable("QVX_CAPTURAS");
    // The picture is saved when the variable names a folder, and for one engine alone, so that a
    // run on the other does not overwrite the same file.
    if (!carpeta.isEmpty() && GetParam() == TTipoMotor::SQLite) c.grab().save(QDir(carpeta).filePath("captura_empleados.png"));
    // From the grid back to the field combo, the name column, a search, then Enter accepts.
    c.CmbCampos->setFocus();
    // Two steps down from the first entry: Identificación, Nro. Contrato, Nombres.
    QTest::keyClick(c.CmbCampos, Qt::Key_Down);
    QTest::keyClick(c.CmbCampos, Qt::Key_Down);
    EXPECT_EQ(c.CmbCampos->currentText(), "Nombres");
    // From here Tab is followed through the search box, the value box, its button and the grid,
    // where Return accepts.
    QTest::keyClick(c.CmbCampos, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), c.edtBusqueda);
    c.CdsTmp->Last();
    const QString nombre = c.CdsTmp->FieldByName("NOM_EMPL")->AsString();
    c.CdsTmp->First();
    Teclear(c.edtBusqueda, nombre.toLower());
    // Compares the name and not the row number, because several employees may share a first name
    // and the search stops at the first.
    EXPECT_EQ(c.CdsTmp->FieldByName("NOM_EMPL")->AsString().toUpper(), nombre.toUpper());
    QTest::keyClick(c.edtBusqueda, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), c.edtValor);
    QTest::keyClick(c.edtValor, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), c.SpbValor);
    QTest::keyClick(c.SpbValor, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), c.DbgDatos);
    QTest::keyClick(c.DbgDatos, Qt::Key_Return);
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(Empleado->Valores().size(), 2);
  EXPECT_FALSE(Destino.FieldByName("NRO_CONT")->AsString().isEmpty());
}

QVX_INSTANTIAR_MOTORES(PruebaCaptura);

// The window at the module's sizes: every control shows its whole text.
TEST(VentanaCaptura, NadaSeRecortaDeOchoADocePuntos) {
  // The font size is shared by the whole module, so it is saved here and restored at the end. The
  // checks between are EXPECTs, which do not return early and skip the restore.
  const double antes = TamanoFuenteModulo();
  for (double puntos : {8.0, 10.0, 12.0}) {
    SCOPED_TRACE(puntos);
    FijarTamanoFuenteModulo(puntos);
    // Created after the size is set, so that it is built with that font.
    TCaptura c;
    // A fixed date keeps the measured text the same whatever day the test runs.
    c.LblVersion->setText(TextoVersionCaptura(QDate(2026, 1, 1)));
    c.show();
    QCoreApplication::processEvents();
    // The window keeps its size while the font grows, so the controls have to fit in the same
    // space at 12 points as at 8.
    EXPECT_EQ(c.size(), QSize(721, 409));
    for (QWidget* w : std::initializer_list<QWidget*>{c.QSDBQbe1, c.LblCampos, c.CmbCampos, c.LblBusqueda, c.edtBusqueda, c.LblValor,
                                                      c.edtValor, c.SpbValor, c.NavDatos, c.LblVersion, c.BtnAceptar, c.BtnCancelar,
                                                      c.BtnAyuda}) {
      SCOPED_TRACE(U(w->objectName()));
      // Takes the larger of the size the control asks for and the minimum set on it, in each
      // direction.
      const QSize minimo = w->minimumSizeHint().expandedTo(w->minimumSize());
      EXPECT_GE(w->width(), minimo.width());
      EXPECT_GE(w->height(), minimo.height());
      // mapTo gives the position in the dialog's own coordinates, needed for controls that sit
      // inside another panel.
      EXPECT_TRUE(c.rect().contains(QRect(w->mapTo(&c, QPoint(0, 0)), w->size())));
    }
    // The grid must keep room for at least eight lines of text in its own font.
    EXPECT_GE(c.DbgDatos->height(), 8 * QFontMetrics(c.DbgDatos->font()).height());
  }
  FijarTamanoFuenteModulo(antes);
}

TEST(VentanaCaptura, LaVersionLlevaElAnno) {
  EXPECT_EQ(TextoVersionCaptura(QDate(2026, 3, 4)), "Versión 26.0 2026");
  // A year below 10 shows that the two-digit part keeps its leading zero: 2009 gives "09.0 2009".
  EXPECT_EQ(TextoVersionCaptura(QDate(2009, 12, 31)), "Versión 09.0 2009");
}

}  // namespace
