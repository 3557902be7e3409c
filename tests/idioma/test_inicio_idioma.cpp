// The language step of a form's start against the demo database on both engines and the
// translation service on loopback: which companies and users ask the service, the first usable
// address, a form and a data module translated end to end, and failures leaving the Spanish texts.
#include <gtest/gtest.h>

#include "Impresion.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "AESMLClientLibrary.h"
#include "BasesPrueba.h"
#include "DBCmbCodigoBox.h"
#include "InicioIdioma.h"
#include "QLngDefi.h"
#include "SClientDataSet.h"
#include "ServicioTraduccion.h"
#include "ServidorAplicacion.h"

namespace {

// A data module and a form of the demo's kind: a header dataset, a bound control with its label,
// a caption and a list.
struct TModulo : QObject {
  // Server, provider and statement are set before Open, which needs all three to fetch. The
  // dataset and its source are children of the module, so they are freed with it.
  explicit TModulo(TCustomRemoteServer* srv) {
    setObjectName(QStringLiteral("DtmPrueba"));
    Qry = new SClientDataSet(this);
    Qry->setObjectName(QStringLiteral("QryPzOrbel"));
    Qry->SetRemoteServer(srv);
    Qry->SetProviderName(QStringLiteral("DtsPTemporal"));
    Qry->SetCommandText(QStringLiteral("SELECT COD_EMPR, COD_EMPL, NRO_CONT FROM PZ_ORBEL WHERE COD_EMPR = 4"));
    Dts = new SDataSource(this);
    Dts->setObjectName(QStringLiteral("DtsPzOrbel"));
    Dts->SetDataSet(Qry);
    Qry->Open();
  }
  SClientDataSet* Qry;
  SDataSource* Dts;
};

struct TForma : QWidget {
  // The form borrows the module's data source without owning it, so the module has to outlive the
  // form.
  explicit TForma(TModulo& m) {
    setObjectName(QStringLiteral("FrmPrueba"));
    auto* capa = new QVBoxLayout(this);
    Titulo = new QLabel(QStringLiteral("Nombre del empleado"), this);
    Titulo->setObjectName(QStringLiteral("LblNombre"));
    Codigo = new TDBCmbCodigoBox(this);
    Codigo->setObjectName(QStringLiteral("DBCmbCodEmpl"));
    Codigo->SetDataSource(m.Dts);
    Codigo->SetDataField(QStringLiteral("COD_EMPL"));
    LblCodigo = new QLabel(QStringLiteral("Código"), this);
    LblCodigo->setObjectName(QStringLiteral("LblCodEmpl"));
    // The buddy ties this label to the control bound to COD_EMPL. After translation the label and
    // that field are both expected to read "Employee code".
    LblCodigo->setBuddy(Codigo);
    Tipo = new QComboBox(this);
    Tipo->setObjectName(QStringLiteral("CmbTipo"));
    Tipo->addItems({QStringLiteral("Empleado"), QStringLiteral("Tercero")});
    // A selection other than the first lets a test see that translating the items does not reset
    // it.
    Tipo->setCurrentIndex(1);
    // The casts give the elements of the braced list one common type, without which the loop's
    // initializer list could not be deduced.
    for (QWidget* w : {static_cast<QWidget*>(Titulo), static_cast<QWidget*>(LblCodigo), static_cast<QWidget*>(Codigo),
                       static_cast<QWidget*>(Tipo)})
      capa->addWidget(w);
  }
  // The order here must match KEspanol and KIngles, which are compared with this list position by
  // position.
  QStringList Textos() const {
    return {Titulo->text(), LblCodigo->text(), Tipo->itemText(0), Tipo->itemText(1)};
  }
  QLabel* Titulo;
  QLabel* LblCodigo;
  TDBCmbCodigoBox* Codigo;
  QComboBox* Tipo;
};

const QStringList KEspanol = {"Nombre del empleado", "Código", "Empleado", "Tercero"};
const QStringList KIngles = {"Employee name", "Employee code", "Employee", "Third party"};

class PruebaInicioIdioma : public PruebaMotor {
 protected:
  void SetUp() override {
    PruebaMotor::SetUp();
    // The base set-up may skip or fail, and then Base cannot be relied on for the steps below.
    if (IsSkipped() || HasFatalFailure()) return;
    Servicio = std::make_unique<TServicioTraduccion>(QStringLiteral(QVX_FIXTURES "/idioma"));
    Servicio->Iniciar();
    Db = Base->Conectar();
    // The service must already be running, since its address is written into the database for the
    // start step to find.
    Db->Ejecutar(QStringLiteral("UPDATE GN_WEBSE SET WES_URLU = ? WHERE TIP_SERV = 'EML'"), {Servicio->Url()});
    Conexion = std::make_unique<TLocalConnection>(std::make_shared<TServidorAplicacion>(Base->Config()));
    Conexion->Open();
    Scratch = std::make_unique<SClientDataSet>();
    Scratch->setObjectName(QStringLiteral("QryGeneral"));
    Scratch->SetRemoteServer(Conexion.get());
    Scratch->SetProviderName(QStringLiteral("DtsPTemporal"));
    Scratch->SetCommandText(QStringLiteral("SELECT 1 AS X FROM GN_EMPRE"));
    Modulo = std::make_unique<TModulo>(Conexion.get());
    Forma = std::make_unique<TForma>(*Modulo);
  }
  // The wait is a setting of the class, not of one client, so the 500 ms chosen by the failure
  // test would otherwise stay in force for later tests.
  void TearDown() override { TAESMLClientObject::FijarEsperaPredeterminadaMs(4000); }

  // The whole start step: fetch, then translate the form and the data module.
  TLngInicio Iniciar(int empresa) {
    const TLngInicio r = FLng_InicLanguage(*Scratch, empresa, QStringLiteral("QPzOrbel"), Forma.get());
    PLng_Traducir(Forma.get(), Forma.get());
    // The form is passed first here too, because the fetched specification is kept in a component
    // of the form and the data module has none of its own.
    PLng_Traducir(Forma.get(), Modulo.get());
    return r;
  }
  QString Etiqueta(const char* campo) const { return Modulo->Qry->FieldByName(QLatin1String(campo))->DisplayLabel(); }

  // Declaration order matters: members are destroyed in reverse, so the form goes before the
  // module it is bound to, and the datasets go before the connection they use.
  std::unique_ptr<TServicioTraduccion> Servicio;
  std::unique_ptr<TMotor> Db;
  std::unique_ptr<TLocalConnection> Conexion;
  std::unique_ptr<SClientDataSet> Scratch;
  std::unique_ptr<TModulo> Modulo;
  std::unique_ptr<TForma> Forma;
};

}  // namespace

TEST_P(PruebaInicioIdioma, FormaTraducidaDeExtremoAExtremo) {
  const QString antes = Scratch->CommandText();
  const TLngInicio r = Iniciar(4);
  EXPECT_EQ(r.Idioma, 2);
  EXPECT_EQ(r.Url, Servicio->Url());
  EXPECT_TRUE(r.Asignado) << r.Error.toStdString();
  // One call serves both translations: the form and the data module are translated from the
  // specification already fetched.
  EXPECT_EQ(Servicio->Llamadas(), 1);
  EXPECT_EQ(Forma->Textos(), KIngles);
  EXPECT_EQ(Forma->Tipo->currentIndex(), 1);
  EXPECT_EQ(Etiqueta("COD_EMPL"), "Employee code");
  EXPECT_EQ(Etiqueta("NRO_CONT"), "Contract");
  EXPECT_EQ(Scratch->CommandText(), antes) << "the scratch dataset's statement is put back";
  // Every interface-language component of the form got the specification, the shared one first.
  auto* otro = new TQLngDefi(Forma.get());
  // Assigns again now that a second component exists, to show that the text reaches each of them
  // and not just the one the start step created.
  PLng_AsignarJsonText(Forma.get(), QStringLiteral("{}"));
  const QList<TQLngDefi*> todos = FLng_Componentes(Forma.get());
  ASSERT_EQ(todos.size(), 2);
  EXPECT_EQ(todos[0]->objectName(), "QLngDefiQuorvex");
  EXPECT_EQ(todos[1], otro);
  EXPECT_EQ(otro->JsonText(), "{}");
}

TEST_P(PruebaInicioIdioma, SinIdiomaOSinDireccionNoSeLlamaAlServicio) {
  struct TCaso {
    const char* Nombre;
    int Empresa;
    const char* Sql;
  };
  const QList<TCaso> casos = {
      {"idioma 0", 1, nullptr},
      {"idioma nulo", 2, "UPDATE GN_EMPRE SET COD_LANG = NULL WHERE COD_EMPR = 2"},
      {"empresa inexistente", 77, nullptr},
      {"dirección en blanco", 4, "UPDATE GN_WEBSE SET WES_URLU = '   ' WHERE TIP_SERV = 'EML'"},
      {"sin dirección EML", 4, "DELETE FROM GN_WEBSE WHERE TIP_SERV = 'EML'"},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nombre);
    // The changes are not undone between cases, so their order counts: the address is first
    // blanked and only then deleted, and the earlier cases use other companies.
    if (c.Sql) Db->Ejecutar(QString::fromLatin1(c.Sql));
    // A new form starts with Spanish texts and no language component, so a case cannot pass or
    // fail because of the one before it.
    Forma = std::make_unique<TForma>(*Modulo);
    const TLngInicio r = Iniciar(c.Empresa);
    EXPECT_FALSE(r.Llamado);
    EXPECT_FALSE(r.Asignado);
    EXPECT_TRUE(r.Error.isEmpty()) << r.Error.toStdString();
    EXPECT_EQ(Forma->Textos(), KEspanol);
    // An untranslated field shows its own name as label, so this proves that the data module was
    // left alone as well.
    EXPECT_EQ(Etiqueta("COD_EMPL"), "COD_EMPL");
  }
  // Counted once after the loop: a call made by any of the cases would show up here.
  EXPECT_EQ(Servicio->Llamadas(), 0);
}

TEST_P(PruebaInicioIdioma, LaPrimeraDireccionNoVaciaYElIdiomaDelUsuario) {
  // Adds a row with a blank address. The expected URL is still the running service's, so the blank
  // one must not be chosen.
  Db->Ejecutar(QStringLiteral("INSERT INTO GN_WEBSE (TIP_SERV, RMT_WEBS, NOM_WEBS, WES_URLU) VALUES ('eml', 7, 'vacía', ' ')"));
  Db->Ejecutar(QStringLiteral("UPDATE GN_USUAR SET COD_LANG = ' 2 ' WHERE COD_USUA = 'ADMIN'"));
  // This overload takes a user instead of a company. Lowercase "admin" has to find the row of
  // ADMIN, and its padded language ' 2 ' has to be read as 2.
  const TLngInicio r = FLng_InicLanguage(*Scratch, QStringLiteral("admin"), QStringLiteral("QPzOrbel"), Forma.get());
  EXPECT_EQ(r.Idioma, 2);
  EXPECT_EQ(r.Url, Servicio->Url());
  EXPECT_TRUE(r.Asignado) << r.Error.toStdString();
  PLng_Traducir(Forma.get(), Forma.get());
  EXPECT_EQ(Forma->Textos(), KIngles);
}

TEST_P(PruebaInicioIdioma, UnServicioQueFallaDejaLosTextosEnEspanol) {
  // The silent service makes the client wait for its whole timeout. At 500 ms that fits the 2500
  // ms limit checked below; the 4000 ms restored by TearDown would not.
  TAESMLClientObject::FijarEsperaPredeterminadaMs(500);
  struct TCaso {
    const char* Nombre;
    TServicioTraduccion::TModo Modo;
    bool Caido;
    const char* Programa;
  };
  const QList<TCaso> casos = {
      {"sin traducción del programa", TServicioTraduccion::TModo::Normal, false, "QSoOrbel"},
      {"respuesta basura", TServicioTraduccion::TModo::Basura, false, "QPzOrbel"},
      {"falla SOAP", TServicioTraduccion::TModo::Falla, false, "QPzOrbel"},
      {"sin respuesta", TServicioTraduccion::TModo::Mudo, false, "QPzOrbel"},
      {"servicio caído", TServicioTraduccion::TModo::Normal, true, "QPzOrbel"},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nombre);
    Servicio->FijarModo(c.Modo);
    // The service is not started again, so the stopped case has to stay last in the list.
    if (c.Caido) Servicio->Detener();
    Forma = std::make_unique<TForma>(*Modulo);
    QElapsedTimer t;
    t.start();
    const TLngInicio r = FLng_InicLanguage(*Scratch, 4, QString::fromLatin1(c.Programa), Forma.get());
    PLng_Traducir(Forma.get(), Forma.get());
    EXPECT_LT(t.elapsed(), 2500) << "the start waits no longer than the client's timeout";
    // Unlike the cases without language or address, here the service was asked. The failure shows
    // as Llamado true, Asignado false and a non-empty error.
    EXPECT_TRUE(r.Llamado);
    EXPECT_FALSE(r.Asignado);
    EXPECT_FALSE(r.Error.isEmpty());
    EXPECT_EQ(Forma->Textos(), KEspanol);
    // The component exists but holds no specification, which is why the translation call above
    // leaves the Spanish texts unchanged.
    EXPECT_TRUE(FLng_QLngDefiQuorvex(Forma.get())->JsonText().isEmpty());
  }
}

QVX_INSTANTIAR_MOTORES(PruebaInicioIdioma);
