// The list picker: its settings and their check, connecting the typed-value check (and its limit),
// and the check itself on both engines, with typed values that hold quotes, percent signs, SQL
// fragments and non-Latin letters.
#include <gtest/gtest.h>

#include <QMetaProperty>
#include <QWidget>

#include "BasesPrueba.h"
#include "ClientDataSet.h"
#include "Dialogos.h"
#include "Excepciones.h"
#include "QPField.h"
#include "RemoteServer.h"
#include "ServidorAplicacion.h"
#include "SClientDataSet.h"
#include "ServidorDelegado.h"
#include <QSqlQuery>

namespace {

// Every list statement the check sends, with its parameters.
class TServidorLupa : public TServidorDelegado {
 public:
  using TServidorDelegado::TServidorDelegado;
  TDataPacket AS_GetRecords(const QString& p, int c, int o, const QString& t, const TPacketParams& pr) override {
    Sentencias << t;
    Parametros << pr;
    return TServidorDelegado::AS_GetRecords(p, c, o, t, pr);
  }
  QStringList Sentencias;
  QList<TPacketParams> Parametros;
};

// A destination dataset in memory, in insert state, as a form's edited record.
void CrearDestino(TClientDataSet& ds) {
  ds.setObjectName("QryDestino");
  ds.FieldDefs().Add("COD_CCOS", TFieldType::ftSmallint);
  ds.FieldDefs().Add("NOM_CCOS", TFieldType::ftString, 90);
  ds.FieldDefs().Add("COD_EMPL", TFieldType::ftFloat);
  ds.CreateDataSet();
  ds.Append();
}

class ConfiguracionLupa : public ::testing::Test {
 protected:
  void SetUp() override {
    Guion = std::make_shared<TDialogosPrueba>();
    Anterior = FijarDialogos(Guion);
    CrearDestino(Destino);
  }
  void TearDown() override {
    TQPField::Desconectar();
    FijarDialogos(Anterior);
  }
  // A picker whose settings pass the check.
  void Preparar(TQPField& l) {
    l.setObjectName("QPFCcosto");
    l.SetDataBaseName("DBQuorvex");
    l.SetDataSet(&Destino);
    l.SetVariables({"COD_CCOS"});
    l.SetDestino({" COD_CCOS "});
  }
  std::shared_ptr<TDialogosPrueba> Guion;
  std::shared_ptr<IServicioDialogos> Anterior;
  TClientDataSet Destino;
};

TEST_F(ConfiguracionLupa, PropiedadesEnSuOrdenYValoresIniciales) {
  TQPField l;
  EXPECT_EQ(l.Titulo(), " Lista de Valores ");
  EXPECT_EQ(l.size(), QSize(24, 21));
  EXPECT_FALSE(l.Validate());
  EXPECT_FALSE(l.AbortOnError());
  EXPECT_EQ(l.Tag(), 0);
  EXPECT_FALSE(l.icon().pixmap(16, 16, QIcon::Normal).isNull());
  EXPECT_FALSE(l.icon().pixmap(16, 16, QIcon::Disabled).isNull());
  QStringList propias;
  const QMetaObject* m = l.metaObject();
  for (int i = m->propertyOffset(); i < m->propertyCount(); ++i) propias << m->property(i).name();
  EXPECT_EQ(propias, (QStringList{"Variables", "Valores", "SQL", "Destino", "Titulo", "Titulos", "DataBaseName", "AliasField",
                                  "Validate", "AbortOnError", "LookUpField", "LookUpValue"}));

  l.SetSQL({"SELECT 1"});
  l.SetValores({"1"});
  l.SetVariables({"A"});
  l.SetDestino({"B"});
  l.SetTitulos({"C"});
  l.SetTitulo(" Lista de Empresas");
  l.Inicializar();
  EXPECT_TRUE(l.SQL().isEmpty() && l.Valores().isEmpty() && l.Variables().isEmpty() && l.Destino().isEmpty() && l.Titulos().isEmpty());
  EXPECT_EQ(l.Titulo(), " Lista de Empresas");
}

TEST_F(ConfiguracionLupa, CadaReglaDeLaConfiguracionConSuMensaje) {
  const QString cab = " Error en parametrización de componente [QPFCcosto] ";
  struct {
    const char* Caso;
    std::function<void(TQPField&)> Cambio;
    QString Mensaje;  // empty: the settings pass
  } casos[] = {
      {"bien", [](TQPField&) {}, ""},
      {"sin base", [](TQPField& l) { l.SetDataBaseName("  "); }, " Error pendiente definir nombre de base de datos en [QPFCcosto]"},
      {"sin dataset", [](TQPField& l) { l.SetDataSet(nullptr); }, " Error pendiente definir query destino en [QPFCcosto]"},
      {"dos variables, un destino", [](TQPField& l) { l.SetVariables({"COD_CCOS", "NOM_CCOS"}); },
       cab + "número de campos en variables y destino deben ser iguales "},
      {"ninguno", [](TQPField& l) { l.SetVariables({}), l.SetDestino({}); }, cab + "campos en variables y destino no definidos "},
      {"destino que no existe", [](TQPField& l) { l.SetVariables({"A", "B"}), l.SetDestino({"COD_CCOS", " NOM_XXXX "}); },
       cab + "\r el campo [NOM_XXXX] no fue encontrado en query [QryDestino]"},
      {"alias A.B", [](TQPField& l) { l.SetAliasField(" A.B "); }, cab + "\r caracter [.] no valido en propiedad [AliasName] "},
      {"alias A", [](TQPField& l) { l.SetAliasField("A"); }, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Caso);
    Guion->Limpiar();
    TQPField l;
    Preparar(l);
    c.Cambio(l);
    EXPECT_EQ(l.ValidarParametros(), c.Mensaje.isEmpty());
    EXPECT_EQ(Guion->TextosMostrados(), c.Mensaje.isEmpty() ? QStringList() : QStringList{c.Mensaje});
    if (!c.Mensaje.isEmpty()) {
      EXPECT_EQ(Guion->Registro().value(0).Tipo, mtError);
    }
  }
}

TEST_F(ConfiguracionLupa, LaCondicionVaTrasElPrimerWhereOEnUnaLineaNueva) {
  TQPField l;
  l.SetVariables({" COD_CCOS "});
  EXPECT_EQ(l.CondicionValor(), " COD_CCOS = :PQP_VALO_LUPA ");
  l.SetAliasField(" C ");
  const QString cond = l.CondicionValor();
  EXPECT_EQ(cond, " C.COD_CCOS = :PQP_VALO_LUPA ");
  EXPECT_EQ(TQPField::InsertarCondicion({"SELECT * FROM GN_CCOST C", "ORDER BY 1"}, cond),
            (QStringList{"SELECT * FROM GN_CCOST C", "ORDER BY 1", "WHERE  C.COD_CCOS = :PQP_VALO_LUPA "}));
  EXPECT_EQ(TQPField::InsertarCondicion({"SELECT * FROM GN_CCOST C", " where C.COD_EMPR = 1 AND 1=1", "WHERE x"}, cond),
            (QStringList{"SELECT * FROM GN_CCOST C", " where C.COD_CCOS = :PQP_VALO_LUPA  and  C.COD_EMPR = 1 AND 1=1", "WHERE x"}));
}

TEST_F(ConfiguracionLupa, ConectarGuardaLosManejadoresYRespetaElLimiteSinTerminar) {
  // Two forms: 33 pickers on one field, one without Validate, one with broken settings.
  QWidget forma1, forma2;
  QList<TQPField*> lupas;
  int llamadas = 0;
  TField* campo = Destino.FieldByName("COD_CCOS");
  campo->OnChange = [&](TField&) { ++llamadas; };
  for (int i = 0; i < 33; ++i) {
    auto* l = new TQPField(i < 20 ? &forma1 : &forma2);
    Preparar(*l);
    l->setObjectName(QStringLiteral("QPF%1").arg(i));
    l->SetValidate(i != 5);
    lupas << l;
  }
  lupas[7]->SetDataBaseName("");
  EXPECT_EQ(TQPField::Conectar_Eventos({&forma1, &forma2}), TQPField::KMaxLupas);
  EXPECT_EQ(Guion->TextosMostrados(),
            (QStringList{" Error pendiente definir nombre de base de datos en [QPF7]",
                         " Error se ha superado el máximo número \r de componentes lupa por aplicación [30]"}));
  // The broken picker and the one past the limit stay unconnected; the others are found by Tag.
  EXPECT_EQ(TQPField::Conectado(1), lupas[0]);
  EXPECT_EQ(TQPField::Conectado(30), lupas[31]);
  EXPECT_EQ(TQPField::Conectado(31), nullptr);
  for (int t = 1; t <= 30; ++t) EXPECT_NE(TQPField::Conectado(t), lupas[7]);
  // The field's OnChange moved into the picker: still called, once per change, after the check.
  EXPECT_FALSE(campo->OnChange);
  EXPECT_TRUE(campo->OnValidate);
  EXPECT_EQ(campo->Tag(), 30);
  // Gone with its picker: the field gets its own handlers back.
  delete lupas[31];
  EXPECT_TRUE(campo->OnChange);
  campo->SetValue(3);
  EXPECT_EQ(llamadas, 1);
}

TEST_F(ConfiguracionLupa, ConectarDeNuevoNoDejaUnCampoConElTagDeOtro) {
  QWidget forma1, forma2;
  TQPField a(&forma1), b(&forma2);
  Preparar(a);
  Preparar(b);
  b.setObjectName("QPFNombre");
  b.SetVariables({"NOM_CCOS"});
  b.SetDestino({"NOM_CCOS"});
  a.SetValidate(true);
  b.SetValidate(true);
  int deB = 0;
  b.AssignSQL = [&](TQPField&) {
    ++deB;
    throw EAbort();
  };
  ASSERT_EQ(TQPField::Conectar_Eventos({&forma1, &forma2}), 2);
  // Only the second form now: its picker is number 1, and the first form's field is its own again.
  ASSERT_EQ(TQPField::Conectar_Eventos({&forma2}), 1);
  EXPECT_EQ(TQPField::Conectado(1), &b);
  EXPECT_FALSE(Destino.FieldByName("COD_CCOS")->OnValidate);
  Destino.FieldByName("COD_CCOS")->SetValue(3);
  EXPECT_EQ(deB, 0);
  EXPECT_THROW(Destino.FieldByName("NOM_CCOS")->SetValue("x"), EAbort);
  EXPECT_EQ(deB, 1);
}

// The check on the demo data of both engines.
class ValidarLupa : public PruebaMotor {
 protected:
  void SetUp() override {
    PruebaMotor::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Servidor = std::make_shared<TServidorLupa>(std::make_shared<TServidorAplicacion>(Base->Config()));
    Conexion = std::make_unique<TLocalConnection>(Servidor);
    Conexion->Open();
    Db = Base->Conectar();
    // Names that a statement pasting the value between quotes would mangle or obey.
    int codigo = 900;
    for (const QString& n : Raros()) Db->Ejecutar("INSERT INTO GN_CCOST (COD_EMPR, COD_CCOS, NOM_CCOS) VALUES (1, ?, ?)", {codigo++, n});
    Guion = std::make_shared<TDialogosPrueba>();
    Anterior = FijarDialogos(Guion);
    CrearDestino(Destino);
    Forma = std::make_unique<QWidget>();
    Lupa = new TQPField(Forma.get());
    Lupa->setObjectName("QPFCcosto");
    Lupa->SetDataBaseName("DBQuorvex");
    Lupa->SetDataSet(&Destino);
    Lupa->SetServidor(Conexion.get());
    Lupa->SetValidate(true);
    Lupa->AssignSQL = [this](TQPField& l) {
      ++Asignaciones;
      l.SetSQL(Sql);
    };
  }
  void TearDown() override {
    TQPField::Desconectar();
    if (Guion) FijarDialogos(Anterior);
  }
  static QStringList Raros() {
    return {"O'Brien", "50% dto", "x\"; DROP TABLE GN_CCOST; --", "Ñandú ü 日本", "a\" OR \"1\"=\"1"};
  }
  void Conectar(const QString& variable, const QString& destino) {
    Lupa->SetVariables({variable});
    Lupa->SetDestino({destino});
    ASSERT_EQ(TQPField::Conectar_Eventos({Forma.get()}), 1);
  }
  int Filas(const QString& tabla) {
    QSqlQuery q = Db->Ejecutar("SELECT COUNT(*) FROM " + tabla);
    return q.next() ? q.value(0).toInt() : -1;
  }
  // Sets the field as typing does; true when it took the value.
  bool Teclear(const char* campo, const QVariant& v) {
    try {
      Destino.FieldByName(campo)->SetValue(v);
      return true;
    } catch (const EAbort&) {
      return false;
    }
  }

  std::shared_ptr<TServidorLupa> Servidor;
  std::unique_ptr<TLocalConnection> Conexion;
  std::unique_ptr<TMotor> Db;
  std::shared_ptr<TDialogosPrueba> Guion;
  std::shared_ptr<IServicioDialogos> Anterior;
  TClientDataSet Destino;
  std::unique_ptr<QWidget> Forma;
  TQPField* Lupa = nullptr;
  QStringList Sql{"SELECT COD_CCOS, NOM_CCOS FROM GN_CCOST", "WHERE COD_EMPR = 1"};
  int Asignaciones = 0;
};

TEST_P(ValidarLupa, UnCodigoQueExistePasaYUnoQueNoSeBorraOSeConserva) {
  Conectar("COD_CCOS", "COD_CCOS");
  Lupa->SetLookUpField("NOM_CCOS");
  Lupa->SetLookUpValue("antes");
  QSqlQuery q = Db->Ejecutar("SELECT COD_CCOS, NOM_CCOS FROM GN_CCOST WHERE COD_EMPR = 1 ORDER BY COD_CCOS");
  ASSERT_TRUE(q.next());
  const int existe = q.value(0).toInt();
  const QString nombre = q.value(1).toString();

  EXPECT_TRUE(Teclear("COD_CCOS", existe));
  EXPECT_EQ(Destino.FieldByName("COD_CCOS")->AsInteger(), existe);
  EXPECT_EQ(Lupa->LookUpValue(), nombre);
  EXPECT_TRUE(Guion->TextosMostrados().isEmpty());
  EXPECT_EQ(Asignaciones, 1);
  ASSERT_EQ(Servidor->Sentencias.size(), 1);
  EXPECT_EQ(Servidor->Sentencias[0].toStdString(), "SELECT COD_CCOS, NOM_CCOS FROM GN_CCOST\r\nWHERE COD_CCOS = :PQP_VALO_LUPA  and  COD_EMPR = 1\r\n");
  EXPECT_FALSE(Lupa->QryValidar()->Active());

  // A code that is not in the list: said, cleared, and the edit aborted.
  Destino.FieldByName("COD_CCOS")->OnChange = nullptr;
  EXPECT_FALSE(Teclear("COD_CCOS", 31999));
  EXPECT_EQ(Guion->TextosMostrados(), QStringList{" Valor para campo [COD_CCOS] no valido "});
  EXPECT_TRUE(Destino.FieldByName("COD_CCOS")->IsNull());
  EXPECT_TRUE(Lupa->LookUpValue().isEmpty());  // the clearing is checked too: a null clears it

  // With AbortOnError the refused value stays for the user to correct.
  Teclear("COD_CCOS", existe);
  Lupa->SetAbortOnError(true);
  Destino.FieldByName("COD_CCOS")->SetDisplayLabel("Centro de Costo");
  Guion->Limpiar();
  EXPECT_FALSE(Teclear("COD_CCOS", 31999));
  EXPECT_EQ(Guion->TextosMostrados(), QStringList{" Valor para campo [Centro de Costo] no valido "});
  EXPECT_EQ(Destino.FieldByName("COD_CCOS")->AsInteger(), existe);
  EXPECT_FALSE(Lupa->QryValidar()->Active());

  // A null value: no statement, LookUpValue cleared, the kept handlers run.
  const int enviadas = int(Servidor->Sentencias.size());
  Lupa->SetLookUpValue("x");
  EXPECT_TRUE(Teclear("COD_CCOS", QVariant()));
  EXPECT_EQ(Servidor->Sentencias.size(), enviadas);
  EXPECT_TRUE(Lupa->LookUpValue().isEmpty());
}

TEST_P(ValidarLupa, LosManejadoresGuardadosCorrenTrasLaComprobacion) {
  TField* campo = Destino.FieldByName("COD_CCOS");
  QStringList orden;
  campo->OnValidate = [&](TField& f) { orden << "validate " + f.AsString(); };
  campo->OnChange = [&](TField& f) { orden << "change " + f.AsString(); };
  Lupa->AssignSQL = [&](TQPField& l) {
    orden << "assign";
    l.SetSQL(Sql);
  };
  Conectar("COD_CCOS", "COD_CCOS");
  QSqlQuery q = Db->Ejecutar("SELECT MIN(COD_CCOS) FROM GN_CCOST WHERE COD_EMPR = 1");
  ASSERT_TRUE(q.next());
  Teclear("COD_CCOS", q.value(0));
  EXPECT_EQ(orden, (QStringList{"assign", "validate " + q.value(0).toString(), "change " + q.value(0).toString()}));
  // A refused value runs none of them.
  orden.clear();
  Lupa->SetAbortOnError(true);
  Teclear("COD_CCOS", 31999);
  EXPECT_EQ(orden, QStringList{"assign"});
  // A LookUpField that the list lacks is said, and the value is taken.
  Guion->Limpiar();
  Lupa->SetLookUpField("NOM_XXXX");
  EXPECT_TRUE(Teclear("COD_CCOS", q.value(0)));
  EXPECT_EQ(Guion->TextosMostrados(),
            QStringList{" Error de parametrización de componente [QPFCcosto] campo LookUpField [NOM_XXXX] no encontrado en query de consulta "});
}

TEST_P(ValidarLupa, UnTextoConComillasOSqlSeComparaComoValor) {
  Conectar("NOM_CCOS", "NOM_CCOS");
  Sql = {"SELECT COD_CCOS, NOM_CCOS FROM GN_CCOST where COD_EMPR = 1"};
  const int antes = Filas("GN_CCOST");
  // Every stored name is found as it stands; what only looks like it is refused like any other
  // name that is not there.
  for (const QString& n : Raros()) {
    SCOPED_TRACE(n.toStdString());
    Guion->Limpiar();
    EXPECT_TRUE(Teclear("NOM_CCOS", n));
    EXPECT_TRUE(Guion->TextosMostrados().isEmpty());
    EXPECT_EQ(Destino.FieldByName("NOM_CCOS")->AsString(), n);
  }
  const QStringList ajenos{"O'Brien' OR '1'='1", "%", "50%", "' OR 1=1 --", "\" OR \"\"=\"", "x'; DROP TABLE GN_CCOST; --",
                           "ñandú ü 日本", "O''Brien"};
  for (const QString& n : ajenos) {
    SCOPED_TRACE(n.toStdString());
    Guion->Limpiar();
    EXPECT_FALSE(Teclear("NOM_CCOS", n));
    EXPECT_EQ(Guion->TextosMostrados(), QStringList{" Valor para campo [NOM_CCOS] no valido "});
    EXPECT_TRUE(Destino.FieldByName("NOM_CCOS")->IsNull());
  }
  EXPECT_EQ(Filas("GN_CCOST"), antes);
  // No typed text ever reached a statement: each went as the value of the parameter.
  ASSERT_EQ(Servidor->Sentencias.size(), Raros().size() + ajenos.size());
  for (int i = 0; i < Servidor->Sentencias.size(); ++i) {
    EXPECT_EQ(Servidor->Sentencias[i].toStdString(), "SELECT COD_CCOS, NOM_CCOS FROM GN_CCOST where NOM_CCOS = :PQP_VALO_LUPA  and  COD_EMPR = 1\r\n");
    ASSERT_EQ(Servidor->Parametros[i].size(), 1);
    EXPECT_EQ(Servidor->Parametros[i][0].Value.toString(), i < Raros().size() ? Raros()[i] : ajenos[i - Raros().size()]);
  }
}

TEST_P(ValidarLupa, UnNumeroYUnAlias) {
  // An employee's number, a float field, through an aliased list with no WHERE of its own.
  Conectar("COD_EMPL", "COD_EMPL");
  Lupa->SetAliasField("B");
  Sql = {"SELECT B.COD_EMPL, B.NOM_EMPL FROM BI_EMPLE B"};
  QSqlQuery q = Db->Ejecutar("SELECT MAX(COD_EMPL) FROM BI_EMPLE");
  ASSERT_TRUE(q.next());
  EXPECT_TRUE(Teclear("COD_EMPL", q.value(0).toDouble()));
  EXPECT_EQ(Servidor->Sentencias.last().toStdString(), "SELECT B.COD_EMPL, B.NOM_EMPL FROM BI_EMPLE B\r\nWHERE  B.COD_EMPL = :PQP_VALO_LUPA \r\n");
  EXPECT_FALSE(Teclear("COD_EMPL", q.value(0).toDouble() + 1));
}

QVX_INSTANTIAR_MOTORES(ValidarLupa);

}  // namespace
