// The client ancestor: the pending-changes guard, remote functions through the real server's
// registry, the option dialog scripted through the dialog service, parameter dictionaries, the
// currency symbol and the small helpers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

#include "BasesPrueba.h"
#include "CliAncestro.h"
#include "DataSource.h"
#include "Dialogos.h"
#include "Fuentes.h"
#include "FuncionesRemotas.h"
#include "SClientDataSet.h"
#include "ServidorAplicacion.h"
#include "ServidorDelegado.h"
#include "ServicioTraduccion.h"

namespace {

TEST(CliAncestro, ElGuardiaRechazaSoloEdicionEInsercion) {
  TClientDataSet ds;
  ds.FieldDefs().Add("COD", TFieldType::ftInteger);
  ds.CreateDataSet();
  ds.AppendRecord({1});
  EXPECT_NO_THROW(TFrmCliAncestro::ValidarDtsState(&ds));  // browse
  EXPECT_NO_THROW(TFrmCliAncestro::ValidarDtsState(nullptr));
  struct {
    std::function<void()> Entrar;
    bool Rechaza;
  } casos[] = {{[&] { ds.Edit(); }, true}, {[&] { ds.Insert(); }, true}, {[&] { ds.Close(); }, false}};
  // The cases run in order on one dataset, so each depends on the state left by the one before.
  // Closing comes last because nothing can be edited after it.
  for (auto& c : casos) {
    c.Entrar();
    if (!c.Rechaza) {
      EXPECT_NO_THROW(TFrmCliAncestro::ValidarDtsState(&ds));
      continue;
    }
    try {
      TFrmCliAncestro::ValidarDtsState(&ds);
      // Without this line a guard that threw nothing would pass unnoticed, since the only check on
      // the message sits in the handler.
      ADD_FAILURE() << "no rechazó";
    } catch (const QuorvexException& e) {
      EXPECT_EQ(e.Message(), "Hay cambios pendientes que deben ser aplicados y/o cancelados antes de continuar. Valide por favor.");
    }
    // Returns the dataset to browse, so that the insertion case starts with no edit pending.
    ds.Cancel();
  }
}

// A server whose Generic fails as a whole (the transport or the server object broke).
class TServidorRoto : public TServidorDelegado {
 public:
  using TServidorDelegado::TServidorDelegado;
  // Off by default, so calls pass through to the real server. A test turns it on to make Generic
  // throw, which is different from a function that returns 1 with a message.
  bool Romper = false;
  int Generic(const QVariantList& c, QVariantList& a) override {
    if (Romper) throw EAppServerError("se cayó la red");
    return TServidorDelegado::Generic(c, a);
  }
};

class PruebaAncestro : public PruebaMotor {
 protected:
  void SetUp() override {
    PruebaMotor::SetUp();
    // A skip or a fatal failure in the base SetUp returns only from that function, so it must be
    // checked here before Base is used.
    if (IsSkipped() || HasFatalFailure()) return;
    // Calls travel from the connection to the breakable wrapper and on to the real server. Tests
    // register functions on the inner object and break the outer one.
    Real = std::make_shared<TServidorAplicacion>(Base->Config());
    Servidor = std::make_shared<TServidorRoto>(Real);
    Conexion = std::make_unique<TLocalConnection>(Servidor);
    Conexion->Open();
    Temporal = std::make_unique<SClientDataSet>();
    Temporal->setObjectName("CdsTemporal");
    Temporal->SetRemoteServer(Conexion.get());
    Temporal->SetProviderName("DtsPTemporal");
  }
  std::shared_ptr<TServidorAplicacion> Real;
  std::shared_ptr<TServidorRoto> Servidor;
  std::unique_ptr<TLocalConnection> Conexion;
  // Declared after the connection, whose raw pointer it holds, so it is destroyed before it.
  std::unique_ptr<SClientDataSet> Temporal;
  TFrmCliAncestro Forma;
};

TEST_P(PruebaAncestro, FuncionRemotaPorElRegistroDelServidor) {
  // value() gives an empty variant for a missing argument, which counts as 0. With 2 and 40 the
  // output is 42 followed by "listo".
  Real->Funciones().Registrar("Sumar", [](TServidorAplicacion&, const QVariantList& a, QVariantList& r, QString&) {
    r << a.value(0).toInt() + a.value(1).toInt() << QStringLiteral("listo");
    return 0;
  });
  Real->Funciones().Registrar("Rechazar", [](TServidorAplicacion&, const QVariantList&, QVariantList&, QString& m) {
    m = "Empleado sin contrato";
    return 1;
  });
  // Thrown inside the registered function, this reaches the caller as result 1 with the bare text.
  // Only a break of the call itself gets the "Error al llamar" prefix.
  Real->Funciones().Registrar("Lanzar", [](TServidorAplicacion&, const QVariantList&, QVariantList&, QString&) -> int {
    throw Exception("falló adentro");
  });
  QString error = "viejo";
  // Old contents on purpose, here and in the error: the call has to replace both, not add to them.
  QVariantList salida{"basura"};
  EXPECT_EQ(Forma.ExecRemoteFunction(Conexion.get(), "Sumar", error, salida, QVariantList{2, 40}), 0);
  EXPECT_EQ(error, "");
  EXPECT_EQ(salida, (QVariantList{42, "listo"}));
  // Input that is not an array sends the name alone.
  EXPECT_EQ(TFrmCliAncestro::ExecRemoteFunctionTS(Conexion.get(), "Eco", error, salida, 7), 0);
  EXPECT_TRUE(salida.isEmpty());

  struct {
    const char* Nombre;
    QString Error;
  } fallos[] = {{"Rechazar", "Empleado sin contrato"},
                {"Lanzar", "falló adentro"},
                {"NoExiste", "La función remota \"NoExiste\" no existe en el servidor"}};
  for (const auto& f : fallos) {
    salida = {"basura"};
    EXPECT_EQ(Forma.ExecRemoteFunction(Conexion.get(), f.Nombre, error, salida, QVariantList{}), 1) << f.Nombre;
    EXPECT_EQ(error, f.Error);
    EXPECT_TRUE(salida.isEmpty());
  }
  // The call itself breaks: result 1 with the composed text, never an exception.
  Servidor->Romper = true;
  EXPECT_EQ(Forma.ExecRemoteFunction(Conexion.get(), "Sumar", error, salida, QVariantList{1}), 1);
  EXPECT_EQ(error, "Error al llamar la función remota \"Sumar\"\r\nError: se cayó la red");
  Conexion->Close();
  EXPECT_EQ(Forma.ExecRemoteFunction(Conexion.get(), "Eco", error, salida), 1);
  // Only the beginning is checked, because what follows "Error: " depends on how the closed
  // connection reports itself.
  EXPECT_TRUE(error.startsWith("Error al llamar la función remota \"Eco\"\r\nError: ")) << error.toStdString();
  // A null connection is also turned into result 1, so callers need no separate check before
  // calling.
  EXPECT_EQ(Forma.ExecRemoteFunction(nullptr, "Eco", error, salida), 1);
}

TEST_P(PruebaAncestro, SimboloDeMonedaDeLaEmpresa) {
  // The same variable goes through all the rows. After company 4 it holds "US$", so the empty
  // result for 999 proves that a missing company clears it.
  QString s = "x";
  // Demo: company 1 in pesos, 4 in dollars; 999 does not exist.
  struct {
    int Empresa;
    const char* Simbolo;
  } casos[] = {{1, "$"}, {4, "US$"}, {999, ""}};
  for (const auto& c : casos) {
    TFrmCliAncestro::ObtenerSimboloMoneda(*Temporal, c.Empresa, s);
    EXPECT_EQ(s, c.Simbolo) << c.Empresa;
    // The dataset belongs to the caller and is used again for the next company, so it must be
    // handed back closed.
    EXPECT_FALSE(Temporal->Active());
  }
}

TEST_P(PruebaAncestro, IdiomaDelUsuarioOEmpresaYTraduccionDeFormaYModulo) {
  TServicioTraduccion traductor(QStringLiteral(QVX_FIXTURES "/idioma"));
  traductor.Iniciar();
  auto db = Base->Conectar();
  // The client finds the service through this table row, so it has to point at the address of the
  // service started above before InicLanguage runs.
  db->Ejecutar(QStringLiteral("UPDATE GN_WEBSE SET WES_URLU = ? WHERE TIP_SERV = 'EML'"), {traductor.Url()});
  db->Ejecutar(QStringLiteral("UPDATE GN_USUAR SET COD_LANG = 2 WHERE COD_USUA = 'ADMIN'"));
  // A form with a caption and a data module with a field, both in the specification.
  auto* titulo = new QLabel(QStringLiteral("Nombre del empleado"), &Forma);
  titulo->setObjectName("LblNombre");
  QObject modulo;
  modulo.setObjectName("DtmPrueba");
  auto* ds = new TClientDataSet(&modulo);
  ds->setObjectName("QryPzOrbel");
  ds->FieldDefs().Add("COD_EMPL", TFieldType::ftInteger);
  ds->CreateDataSet();
  auto* fuente = new TDataSource(&modulo);  // the fields are reached through the module's data sources
  fuente->setObjectName("DtsPzOrbel");
  fuente->SetDataSet(ds);
  // The user without a language (and a company without one) keep the Spanish texts and make no call.
  Forma.InicLanguage(*Temporal, QStringLiteral("consulta"), QStringLiteral("QPzOrbel"));
  // The second argument selects the source of the language: a text is a user code, a number is a
  // company.
  Forma.InicLanguage(*Temporal, 1, QStringLiteral("QPzOrbel"));
  Forma.Traducir(&Forma);
  EXPECT_EQ(traductor.Llamadas(), 0);
  EXPECT_EQ(titulo->text(), "Nombre del empleado");
  // The user in English: the form and the data module are translated.
  Forma.InicLanguage(*Temporal, QStringLiteral("admin"), QStringLiteral("QPzOrbel"));
  // The single call has been made before any Traducir, so InicLanguage is the step that fetches
  // the specification. "admin" in lower case found the ADMIN row.
  EXPECT_EQ(traductor.Llamadas(), 1);
  Forma.Traducir(&Forma);
  Forma.Traducir(&modulo);
  // A null root must be accepted and do nothing.
  Forma.Traducir(nullptr);
  EXPECT_EQ(titulo->text(), "Employee name");
  EXPECT_EQ(ds->FieldByName("COD_EMPL")->DisplayLabel(), "Employee code");
  EXPECT_EQ(Forma.ComponentesIdioma().value(0), Forma.QLngDefiQuorvex());
  EXPECT_EQ(Forma.QLngDefiQuorvex()->objectName(), "QLngDefiQuorvex");
}

// TEST_P cases run only for the parameters their suite is instantiated with, so this line has to
// stay for the tests of PruebaAncestro above.
QVX_INSTANTIAR_MOTORES(PruebaAncestro);

TEST(CliAncestro, DiccionarioDeParametrosConSusTipos) {
  TClientDataSet sin;
  // Without parameters the answer is a null pointer, not an empty dictionary, so callers must test
  // it before use.
  EXPECT_EQ(TFrmCliAncestro::ObtenerDiccParams(sin), nullptr);
  TClientDataSet ds;
  ds.Params().CreateParam(TFieldType::ftString, "PST_NOM").SetValue("Ana");
  ds.Params().CreateParam(TFieldType::ftSmallint, "PSM_COD_EMPR").SetValue(3);
  ds.Params().CreateParam(TFieldType::ftInteger, "PIN_NRO").SetValue(70000);
  ds.Params().CreateParam(TFieldType::ftBoolean, "PBO_ACT").SetValue(true);
  ds.Params().CreateParam(TFieldType::ftFloat, "PFT_COD_EMPL").SetValue(79456123.0);
  ds.Params().CreateParam(TFieldType::ftDate, "PDT_FECHA").SetValue(QDateTime(QDate(2026, 1, 2), QTime(0, 0)));
  ds.Params().CreateParam(TFieldType::ftBCD, "PBC_VALOR").SetValue(1.5);
  const auto d = TFrmCliAncestro::ObtenerDiccParams(ds);
  ASSERT_NE(d, nullptr);
  // The names keep the order and the spelling in which the parameters were created.
  EXPECT_EQ(d->Nombres(), (QStringList{"PST_NOM", "PSM_COD_EMPR", "PIN_NRO", "PBO_ACT", "PFT_COD_EMPL", "PDT_FECHA", "PBC_VALOR"}));
  struct {
    const char* Nombre;
    int Tipo;
  } tipos[] = {{"pst_nom", QMetaType::QString},     {"PSM_COD_EMPR", QMetaType::Short},  {"PIN_NRO", QMetaType::Int},
               {"PBO_ACT", QMetaType::Bool},        {"PFT_COD_EMPL", QMetaType::Double}, {"PDT_FECHA", QMetaType::QDateTime},
               {"PBC_VALOR", QMetaType::QVariant}};
  for (const auto& t : tipos) {
    // The first row asks for "pst_nom" while the parameter is PST_NOM, so the search has to ignore
    // case.
    const TQParams* p = d->Buscar(t.Nombre);
    ASSERT_NE(p, nullptr) << t.Nombre;
    EXPECT_EQ(p->TIP_DATO, t.Tipo) << t.Nombre;
    // The ftBCD parameter has no type of its own in the dictionary and is marked QVariant. Its
    // value keeps whatever type it was given, so there is nothing fixed to compare.
    if (t.Tipo != QMetaType::QVariant) {
      EXPECT_EQ(p->Valor().typeId(), t.Tipo) << t.Nombre;
    }
  }
  EXPECT_EQ(d->Buscar("PSM_COD_EMPR")->Valor(), QVariant(short(3)));
  // A null value stays null whatever its type.
  ds.Params().ParamByName("PIN_NRO").Clear();
  // A new dictionary is requested because d was filled before the Clear.
  EXPECT_TRUE(TFrmCliAncestro::ObtenerDiccParams(ds)->Buscar("PIN_NRO")->Valor().isNull());
}

TEST(CliAncestro, CopyFromTo) {
  const QString t = "uno <a>dos</a> tres";
  // [BOF] and [EOF] stand for the two ends of the text and are not searched for, so including them
  // adds nothing. A real marker that is not found gives an empty result, whichever side it is on.
  struct {
    const char* Desde;
    const char* Hasta;
    bool Incluir;
    const char* Esperado;
  } casos[] = {
      {"[BOF]", "[EOF]", false, "uno <a>dos</a> tres"},
      {"[BOF]", "[EOF]", true, "uno <a>dos</a> tres"},
      {"<a>", "</a>", false, "dos"},
      {"<a>", "</a>", true, "<a>dos</a>"},
      {"[BOF]", "<a>", false, "uno "},
      {"[BOF]", "<a>", true, "uno <a>"},
      {"</a>", "[EOF]", false, " tres"},
      {"<b>", "</a>", false, ""},
      {"<a>", "</b>", false, ""},
  };
  for (const auto& c : casos)
    EXPECT_EQ(TFrmCliAncestro::CopyFromTo(t, c.Desde, c.Hasta, c.Incluir), c.Esperado) << c.Desde << " " << c.Hasta;
  // The end marker is looked for after the start marker, not before it.
  EXPECT_EQ(TFrmCliAncestro::CopyFromTo("x] [a x] b", "[a", "x]", false), " ");
}

TEST(CliAncestro, ListaDeComponentesPropiaYBusquedaPorNombre) {
  // QPointer turns null when its object is destroyed. That is how the checks after the inner block
  // see that the list deleted what it held.
  QPointer<QObject> uno, dos;
  {
    TQListComponents l;
    uno = new QObject;
    uno->setObjectName("MnuParametros");
    dos = new QLineEdit;
    dos->setObjectName("EdtFecIfil");
    EXPECT_EQ(l.Add(uno), 0);
    EXPECT_EQ(l.Add(dos), 1);
    // Adding without an object still takes up a position, so the list has indices 0 to 2 from here
    // on.
    EXPECT_EQ(l.Add(), 2);
    // The search trims the name and ignores case.
    EXPECT_EQ(l.ItemByName("  mnuparametros "), uno.data());
    EXPECT_EQ(l.ItemByName("nada"), nullptr);
    EXPECT_TRUE(l.ItemIs("EdtFecIfil", QLineEdit::staticMetaObject));
    EXPECT_TRUE(l.ItemIs("EdtFecIfil", QWidget::staticMetaObject));
    // The type check accepts base classes, which is why the line edit also passed as a QWidget.
    // This entry is a plain QObject, so it does not.
    EXPECT_FALSE(l.ItemIs("MnuParametros", QWidget::staticMetaObject));
    EXPECT_TRUE(l.ItemIs(1, QLineEdit::staticMetaObject));
    // An index beyond the end answers false instead of failing.
    EXPECT_FALSE(l.ItemIs(7, QObject::staticMetaObject));
    // One freed elsewhere is simply gone.
    delete l.Items(2);
    EXPECT_EQ(l.Items(2), nullptr);
  }
  EXPECT_TRUE(uno.isNull());
  EXPECT_TRUE(dos.isNull());
}

TEST(CliAncestro, ListaDeExportacionConDetalle) {
  SClientDataSet a, b;
  a.SetCommandText("  SELECT * FROM PZ_ORBEL WHERE 1=1  ");
  TFrmCliAncestro::ExportarConDetalle_Eliminar(&a);  // nothing to remove yet
  // The global list does not exist until the first dataset is added, and removing from it
  // beforehand must not create it.
  EXPECT_EQ(ListaExportar(), nullptr);
  int llamadas = 0;
  TFrmCliAncestro::ExportarConDetalle_Agregar(&a, "Asignaciones", [&](TQDatasetToExportItem& i) {
    ++llamadas;
    EXPECT_EQ(i.DataSet(), &a);
  });
  TFrmCliAncestro::ExportarConDetalle_Agregar(&b, "Otro");
  TFrmCliAncestro::ExportarConDetalle_Agregar(&a, "Repetido");
  TQDatasetToExportList* l = ListaExportar();
  ASSERT_NE(l, nullptr);
  // Three additions but two entries: the dataset added again under "Repetido" is ignored and keeps
  // its first title and handler, as the titles below show.
  EXPECT_EQ(l->Count(), 2);
  EXPECT_EQ(l->Items(0).SQLInicial(), "SELECT * FROM PZ_ORBEL WHERE 1=1");
  a.SetCommandText("SELECT otra cosa");
  EXPECT_EQ(l->Items(0).SQLInicial(), "SELECT * FROM PZ_ORBEL WHERE 1=1");  // captured once
  // Runs the handler that was given when the dataset was added, passing it the entry itself.
  l->Items(0).OnBeforeExport(l->Items(0));
  EXPECT_EQ(llamadas, 1);
  // The titles passed in come first and empty ones are dropped, so "" leaves no gap before the two
  // datasets.
  EXPECT_EQ(l->Titulos({"Exportación estándar", ""}), (QStringList{"Exportación estándar", "Asignaciones", "Otro"}));
  // Adding a dataset already in the list returns 0, although it sits at position 1. The result of
  // a repeated addition is therefore not its index.
  EXPECT_EQ(l->Add(&b, "x"), 0);
  EXPECT_EQ(l->IndexOf(&b), 1);
  TFrmCliAncestro::ExportarConDetalle_Eliminar(&a);
  EXPECT_EQ(l->IndexOf(&a), -1);
  EXPECT_EQ(l->Titulos(), QStringList{"Otro"});
  // The list is global and refers to datasets local to this test, so it must be released before
  // they are destroyed.
  LiberarListaExportar();
  EXPECT_EQ(ListaExportar(), nullptr);
}

TEST(CliAncestro, ValorDeUnArregloVariante) {
  const QVariant arr = QVariantList{1, QVariant(), "tres", QString()};
  // The default replaces a null element, an index outside 0 to 3 and a value that is not an array.
  // Index 4 is the first one past the four elements.
  struct {
    QVariant Arreglo;
    int Indice;
    QVariant Def;
    QVariant Esperado;
  } casos[] = {
      {arr, 0, {}, 1},        {arr, 2, {}, "tres"}, {arr, 1, "d", "d"}, {arr, 4, "d", "d"},
      {arr, -1, "d", "d"},    {QVariant(5), 0, "d", "d"}, {arr, 1, {}, {}},
  };
  for (const auto& c : casos) {
    // Starts with a value so that a call that writes nothing is caught. In the last row both
    // element and default are empty, and the result must still be overwritten with empty.
    QVariant r = "previo";
    TFrmCliAncestro::ValOfVarArray(c.Arreglo, c.Indice, r, c.Def);
    EXPECT_EQ(r, c.Esperado) << c.Indice;
  }
  // An empty text is a value, not "empty".
  QVariant r;
  TFrmCliAncestro::ValOfVarArray(arr, 3, r, "d");
  EXPECT_EQ(r, QString());
}

TEST(CliAncestro, PropagarHabilitadoYColores) {
  QWidget marco;
  auto* grupo = new QWidget(&marco);
  auto* edit = new QLineEdit(grupo);
  // A sibling of the group, not a child, so it must stay enabled when the group is disabled.
  auto* otro = new QLineEdit(&marco);
  TFrmCliAncestro::PropagateEnable(grupo, false, QColor(Qt::lightGray), QColor(Qt::white));
  EXPECT_FALSE(grupo->isEnabled());
  EXPECT_FALSE(edit->isEnabled());
  EXPECT_TRUE(otro->isEnabled());
  // The first colour is the one for disabled fields and the second for enabled ones; white comes
  // back only in the last call, which passes both.
  EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(Qt::lightGray));
  // Without a colour only the enabled state changes.
  TFrmCliAncestro::PropagateEnable(QList<QWidget*>{grupo}, true);
  EXPECT_TRUE(edit->isEnabled());
  // Enabled again but still grey: without colours the call does not restore the earlier
  // background.
  EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(Qt::lightGray));
  TFrmCliAncestro::PropagateEnable(grupo, true, QColor(Qt::lightGray), QColor(Qt::white));
  EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(Qt::white));
}

TEST(CliAncestro, PaginasYCentrado) {
  QTabWidget p;
  for (const char* t : {"Dependencia", "Centro de Costo", "Centro de Trabajo"}) p.addTab(new QWidget, t);
  TFrmCliAncestro::SetPageControlTab(&p, 2, true, true);
  EXPECT_EQ(p.currentIndex(), 2);
  // The two pages before the chosen one are hidden by the last argument, so just one tab is left
  // to see.
  EXPECT_FALSE(p.isTabVisible(0));
  EXPECT_FALSE(p.isTabVisible(1));
  EXPECT_TRUE(p.isTabVisible(2));
  // An index out of range keeps the page.
  TFrmCliAncestro::SetPageControlTab(&p, 9, false, false);
  EXPECT_EQ(p.currentIndex(), 2);
  // The visibility argument still takes effect with a bad index: tab 2 is now hidden, although the
  // current index stays at 2.
  EXPECT_FALSE(p.isTabVisible(2));

  QWidget padre;
  padre.resize(300, 200);
  auto* c = new QWidget(&padre);
  c->setGeometry(5, 7, 100, 50);
  TFrmCliAncestro::CenterControl(c, &padre, false);
  // Horizontally (300 - 100) / 2 = 100. Without the vertical flag y keeps its 7; with it, y
  // becomes (200 - 50) / 2 = 75.
  EXPECT_EQ(c->pos(), QPoint(100, 7));
  TFrmCliAncestro::CenterControl(c, &padre, true);
  EXPECT_EQ(c->pos(), QPoint(100, 75));
}

class PruebaOpciones : public ::testing::Test {
 protected:
  // The dialog service is shared by the whole program. The previous one is kept and put back in
  // TearDown, or later tests would go on getting scripted answers.
  void SetUp() override { Anterior = FijarDialogos(Guion); }
  void TearDown() override { FijarDialogos(Anterior); }
  std::shared_ptr<TDialogosPrueba> Guion = std::make_shared<TDialogosPrueba>();
  std::shared_ptr<IServicioDialogos> Anterior;
  TFrmCliAncestro Forma;
};

// The buttons are found by position through their object names, so renaming them in the dialog
// breaks these tests. A missing option gives a null pointer.
QRadioButton* Opcion(QDialog& d, int i) {
  return d.findChild<QRadioButton*>(QStringLiteral("rdgTipSele_%1").arg(i));
}

TEST_F(PruebaOpciones, EligeUnaOpcionOCancela) {
  const QStringList opciones{"  Exportación estándar ", "Asignaciones por dependencia"};
  // The dialog as built: names, captions, default choice, trimmed options.
  Guion->ResponderModal(
      [](QDialog& d) {
        EXPECT_EQ(d.objectName(), "dlgInputSelect");
        EXPECT_EQ(d.windowTitle(), "Exportar a Excel");
        auto* g = d.findChild<QGroupBox*>("rdgTipSele");
        // A failed ASSERT in here leaves only the callback; the test body goes on and still checks
        // the result.
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->title(), "Seleccione una opción");
        EXPECT_EQ(Opcion(d, 0)->text(), "Exportación estándar");
        EXPECT_TRUE(Opcion(d, 1)->isChecked());
        EXPECT_EQ(d.findChild<QPushButton*>("btnOk")->text(), "Aceptar");
        EXPECT_EQ(d.findChild<QPushButton*>("btnCancel")->text(), "Cancelar");
        EXPECT_GE(d.width(), 287);
        EXPECT_GE(d.height(), 102);
      },
      QDialog::Accepted);
  // The callback touches nothing and the scripted result is accepted, so the default choice, 1, is
  // what comes back.
  EXPECT_EQ(Forma.InputOptionSelect("Exportar a Excel", opciones, {}, 1), 1);
  // The user picks another option and presses OK.
  Guion->ResponderModal(
      [](QDialog& d) {
        Opcion(d, 0)->click();
        // Pressing the button closes the dialog as accepted, and that outweighs the scripted
        // Rejected below. The result is 0, the option just clicked.
        d.findChild<QPushButton*>("btnOk")->click();
      },
      QDialog::Rejected);
  EXPECT_EQ(Forma.InputOptionSelect("Exportar a Excel", opciones, "Tipo", 1), 0);
  // Cancel, closing, or OK with nothing chosen.
  Guion->ResponderModal([](QDialog& d) { d.findChild<QPushButton*>("btnCancel")->click(); }, QDialog::Accepted);
  // The reverse case: the Cancel click outweighs the scripted Accepted, so the result is -1 even
  // though option 0 was selected by default.
  EXPECT_EQ(Forma.InputOptionSelect("Exportar a Excel", opciones, {}, 0), -1);
  Guion->ResponderModal([](QDialog& d) { EXPECT_EQ(d.findChild<QGroupBox*>("rdgTipSele")->title(), "Tipo"); }, QDialog::Rejected);
  EXPECT_EQ(Forma.InputOptionSelect("Exportar a Excel", opciones, "Tipo", 0), -1);
  EXPECT_EQ(Forma.InputOptionSelect("Exportar a Excel", opciones, {}, 5), -1);  // default dialog result: rejected
  Guion->ResponderModal({}, QDialog::Accepted);
  // A default of 7 matches neither of the two options, so no button is checked and accepting the
  // dialog still gives -1.
  EXPECT_EQ(Forma.InputOptionSelect("Exportar a Excel", opciones, {}, 7), -1);
}

TEST_F(PruebaOpciones, NadaSeCortaConLetraGrande) {
  // The font size is shared by the module, so the old value is saved here and restored at the end
  // for the tests that follow.
  const double antes = TamanoFuenteModulo();
  FijarTamanoFuenteModulo(12);
  const QString larga = "Exportar las asignaciones de niveles por empleado con su detalle completo";
  Guion->ResponderModal(
      [&](QDialog& d) {
        d.show();
        // Sizes are final only after the dialog has been shown and its pending layout events
        // handled; measuring before that would compare provisional geometry.
        QApplication::processEvents();
        for (QWidget* w : d.findChildren<QWidget*>()) {
          if (!w->isVisible()) continue;
          // A widget smaller than its minimum size hint has its content cut. Hidden widgets are
          // skipped because the layout gives them no real size.
          EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->objectName().toStdString();
          EXPECT_GE(w->height(), w->minimumSizeHint().height()) << w->objectName().toStdString();
          // The rectangle is converted to the dialog's coordinates first, since nested widgets
          // report positions relative to their own parent.
          EXPECT_TRUE(d.rect().contains(QRect(w->mapTo(&d, QPoint(0, 0)), w->size()))) << w->objectName().toStdString();
        }
        EXPECT_GE(d.width(), QFontMetrics(d.font()).horizontalAdvance(larga));
      },
      QDialog::Rejected);
  // The returned option is of no interest here: the checks run in the callback during this call,
  // while the long text it refers to is still alive.
  Forma.InputOptionSelect("Elegir", {larga, "b", "c", "d", "e"}, {}, 0);
  FijarTamanoFuenteModulo(antes);
}

}  // namespace
