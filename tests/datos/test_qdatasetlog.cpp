// The change log against a real server: GN_LOGBO rows read back from the database after edits,
// unchanged posts, deletions and insertions, the previous handlers kept, the configuration errors,
// a log row the server refuses, and the list of logs.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QSqlQuery>
#include <QSysInfo>
#include <QtTest/QTest>

#include "BasesPrueba.h"
#include "DatosDemo.h"
#include "Excepciones.h"
#include "QDatasetLog.h"
#include "SClientDataSet.h"
#include "SQuery.h"
#include "ServidorAplicacion.h"

namespace {

// Comparing std::string values makes gtest compare contents and print readable text when an
// expectation fails.
std::string U(const QString& s) { return s.toStdString(); }

// One GN_LOGBO row as TomarFilas reads it back. Empleado starts at -1 so that a row left unfilled
// can't pass for the 0 that is written when the dataset has no COD_EMPL.
struct TFilaLog {
  QString Tipo, Usuario, Tabla, Registro, Direccion, Terminal;
  QDateTime Fecha;
  double Empleado = -1;
};

// Lines of a record text, each ended by CR LF.
QString Lineas(const QStringList& l) {
  QString t;
  for (const QString& s : l) t += s + "\r\n";
  return t;
}

// The variable is put back as it was when the test ends.
class TVariableEntorno {
 public:
  // A null valor removes the variable, while a pointer to an empty array still sets it through
  // qputenv. FHabia is kept apart from FAntes because qgetenv returns an empty array both for a
  // missing variable and for an empty one. The name is kept as a pointer, not copied, so it must
  // outlive the object; the callers pass literals.
  TVariableEntorno(const char* nombre, const QByteArray* valor) : FNombre(nombre) {
    FHabia = qEnvironmentVariableIsSet(nombre);
    FAntes = qgetenv(nombre);
    if (valor) qputenv(nombre, *valor);
    else qunsetenv(nombre);
  }
  ~TVariableEntorno() {
    if (FHabia) qputenv(FNombre, FAntes);
    else qunsetenv(FNombre);
  }

 private:
  const char* FNombre;
  bool FHabia = false;
  QByteArray FAntes;
};

// The order of these columns matters: the record texts expected below list the fields in the same
// order. The cast to qint64 selects the integer overload of arg, because a floating value would be
// formatted in "g" style and a long code could come out with an exponent.
const QString kEmpleado = QStringLiteral("SELECT COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL, TEL_EMPL FROM BI_EMPLE "
                                         "WHERE COD_EMPR = 1 AND COD_EMPL = %1")
                              .arg(qint64(KDemoEmpleadoDosContratos));

// Each test runs once per engine with its own server, a local connection to it and a client
// dataset on one employee. The edits travel through Servidor, but the checks read through Db, a
// separate connection, so they see what reached the database and not what the dataset holds in
// memory. The dataset receives Conexion as a raw pointer, so the connection must stay alive as
// long as the dataset does.
class PruebaQDatasetLog : public PruebaMotor {
 protected:
  void SetUp() override {
    PruebaMotor::SetUp();
    // A skip or a fatal failure in the base SetUp returns only from that function. Without this
    // check the lines below would go on with a Base that may not be ready.
    if (IsSkipped() || HasFatalFailure()) return;
    Servidor = std::make_shared<TServidorAplicacion>(Base->Config(), OpcionesEscrituraAmplia());
    Conexion = std::make_unique<TLocalConnection>(Servidor);
    Conexion->Open();
    Db = Base->Conectar();
    // Starts from an empty log, so the row counts in the tests refer to their own changes alone.
    Db->Exec("DELETE FROM GN_LOGBO");
    Ds = std::make_unique<SClientDataSet>();
    Ds->setObjectName("QryBiEmple");
    Ds->SetRemoteServer(Conexion.get());
    Ds->SetProviderName("DtsPTemporal");
    Ds->SetSMainTable("BI_EMPLE");
    Ds->SetCommandText(kEmpleado);
    // The log is given a user here but no dataset. Each test attaches it when its handlers, labels
    // and fields are ready.
    Log = std::make_unique<TQDatasetLog>();
    Log->SetUsuario("JPEREZ");
  }
  // The log goes first, while the dataset it is attached to still exists.
  void TearDown() override {
    Log.reset();
    Ds.reset();
  }

  // The rows written since the last call (they are removed, so each step reads only its own).
  QList<TFilaLog> TomarFilas() {
    // Reading and then deleting makes every call a checkpoint: a test that expects one row after a
    // step need not subtract those of earlier steps, and an empty list means that nothing was
    // written since the previous call.
    QList<TFilaLog> r;
    QSqlQuery q = Db->Ejecutar("SELECT LOG_TIPO, LOG_USUA, LOG_FECH, LOG_TABL, LOG_REGI, LOG_IPDI, LOG_TERM, COD_EMPL "
                               "FROM GN_LOGBO");
    while (q.next()) {
      TFilaLog f;
      f.Tipo = q.value(0).toString().trimmed();
      f.Usuario = q.value(1).toString().trimmed();
      // The engines don't deliver dates in the same form (SQLite has no date type), so the value
      // goes through the engine's own conversion before it is compared.
      f.Fecha = Db->ValorDesdeMotor(q.value(2), TFieldType::ftDateTime).toDateTime();
      f.Tabla = q.value(3).toString().trimmed();
      // Not trimmed, unlike the other texts: the closing CR LF is part of what the tests compare,
      // and trimmed() would remove it.
      f.Registro = q.value(4).toString();
      f.Direccion = q.value(5).toString().trimmed();
      f.Terminal = q.value(6).toString().trimmed();
      f.Empleado = q.value(7).toDouble();
      r << f;
    }
    Db->Exec("DELETE FROM GN_LOGBO");
    return r;
  }
  // COUNT(*) gives a row even when nothing matches, so -1 can only mean that the reading failed
  // and is never confused with "no employees".
  int Empleados(const QString& condicion) {
    QSqlQuery q = Db->Ejecutar("SELECT COUNT(*) FROM BI_EMPLE WHERE " + condicion);
    return q.next() ? q.value(0).toInt() : -1;
  }
  // Reads the name from the database, not from the dataset, to tell whether a change was really
  // saved. The marker text keeps a deleted employee distinct from one with an empty name.
  QString NombreGuardado() {
    QSqlQuery q = Db->Ejecutar("SELECT NOM_EMPL FROM BI_EMPLE WHERE COD_EMPR = 1 AND COD_EMPL = ?",
                               {KDemoEmpleadoDosContratos});
    return q.next() ? q.value(0).toString().trimmed() : QStringLiteral("<no existe>");
  }

  std::shared_ptr<TServidorAplicacion> Servidor;
  std::unique_ptr<TLocalConnection> Conexion;
  std::unique_ptr<TMotor> Db;
  std::unique_ptr<SClientDataSet> Ds;
  std::unique_ptr<TQDatasetLog> Log;
};

// Changes two of the five fields and asks for a third, then checks every column of the single row
// written. The variable is fixed to a known text so that the terminal doesn't depend on the
// machine running the test.
TEST_P(PruebaQDatasetLog, UnaEdicionListaLosCambiadosLaClaveYLosReportados) {
  const QByteArray puesto("PUESTO-07");
  TVariableEntorno computador("COMPUTERNAME", &puesto);
  Ds->Open();
  // The label takes the place of the field name in the record text: this field is expected as
  // "Nombres", while the others, with no label set here, appear under their field names.
  Ds->FieldByName("NOM_EMPL")->SetDisplayLabel("Nombres");
  Log->SetFieldsToReportOnEdit("APE_EMPL");
  Log->SetDataSet(Ds.get());
  // The old values are read before Edit because the expected text needs them as "Anterior" once
  // the record has been changed.
  const QString nombre = Ds->FieldByName("NOM_EMPL")->AsString();
  const QString apellido = Ds->FieldByName("APE_EMPL")->AsString();
  const QString telefono = Ds->FieldByName("TEL_EMPL")->AsString();
  ASSERT_FALSE(nombre.isEmpty());

  // The bracket comes from the server's date because that is the clock expected for a client
  // dataset. The direct query test further down uses the local clock instead.
  const QDateTime antes = Servidor->BuscarFechaServidor();
  Ds->Edit();
  Ds->FieldByName("NOM_EMPL")->SetAsString("CARLOS");
  Ds->FieldByName("TEL_EMPL")->SetAsString("6041234567");
  Ds->Post();
  const QDateTime despues = Servidor->BuscarFechaServidor();
  EXPECT_EQ(U(NombreGuardado()), "CARLOS");

  const QList<TFilaLog> filas = TomarFilas();
  ASSERT_EQ(filas.size(), 1);
  const TFilaLog& f = filas[0];
  EXPECT_EQ(U(f.Tipo), "E");
  EXPECT_EQ(U(f.Usuario), "JPEREZ");
  EXPECT_EQ(U(f.Tabla), "BI_EMPLE");
  EXPECT_EQ(f.Empleado, KDemoEmpleadoDosContratos);
  EXPECT_EQ(U(f.Terminal), "PUESTO-07");
  EXPECT_EQ(U(f.Direccion), U(TQDatasetLog::DireccionMaquina()));
  // Of the loopback range only the standard address is accepted, as the answer of a machine with
  // nothing better. Any other address starting with "127." makes both conditions true and fails
  // the check.
  EXPECT_FALSE(f.Direccion.startsWith("127.") && f.Direccion != "127.0.0.1");
  // One millisecond of slack on each side lets a date that lost precision when it was stored still
  // fall inside the bracket.
  EXPECT_GE(f.Fecha.addMSecs(1), antes);
  EXPECT_LE(f.Fecha, despues.addMSecs(1));
  // Key fields COD_EMPR and COD_EMPL, the two changed ones, and APE_EMPL as asked.
  EXPECT_EQ(U(f.Registro),
            U(Lineas({"COD_EMPR: Anterior = 1, Actual = 1",
                      QString("COD_EMPL: Anterior = %1, Actual = %1").arg(qint64(KDemoEmpleadoDosContratos)),
                      "Nombres: Anterior = " + nombre + ", Actual = CARLOS",
                      "APE_EMPL: Anterior = " + apellido + ", Actual = " + apellido,
                      "TEL_EMPL: Anterior = " + telefono + ", Actual = 6041234567"})));

  // The idle timer runs after a write and stops by itself.
  EXPECT_TRUE(Log->IdleTimerActive());
  Log->SetCloseTime(20);
  // qWaitFor keeps processing events while it waits, and without that the timer could not fire.
  // The 5000 ms are just a limit; the wait ends as soon as the timer is inactive.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !Log->IdleTimerActive(); }, 5000));
}

TEST_P(PruebaQDatasetLog, PostearSinCambiosListaSoloClaveYReportados) {
  // With the variable removed, the terminal has to come from the host name, which the log row
  // holds cut to 60 characters.
  TVariableEntorno computador("COMPUTERNAME", nullptr);
  Ds->Open();
  // "NOM" reports NOM_EMPL too.
  Log->SetFieldsToReportOnEdit("NOM");
  Log->SetDataSet(Ds.get());
  const QString nombre = Ds->FieldByName("NOM_EMPL")->AsString();
  Ds->Edit();
  // No field is set between Edit and Post, yet an "E" row is still expected. TEL_EMPL and APE_EMPL
  // must be absent from it, since they are neither key, nor changed, nor matched by "NOM".
  Ds->Post();
  const QList<TFilaLog> filas = TomarFilas();
  ASSERT_EQ(filas.size(), 1);
  EXPECT_EQ(U(filas[0].Tipo), "E");
  EXPECT_EQ(U(filas[0].Terminal), U(QSysInfo::machineHostName().left(60)));
  EXPECT_EQ(U(filas[0].Registro),
            U(Lineas({"COD_EMPR: Anterior = 1, Actual = 1",
                      QString("COD_EMPL: Anterior = %1, Actual = %1").arg(qint64(KDemoEmpleadoDosContratos)),
                      "NOM_EMPL: Anterior = " + nombre + ", Actual = " + nombre})));
}

TEST_P(PruebaQDatasetLog, UnBorradoListaTodosLosCamposDeDatos) {
  // Persistent fields with a calculated one, which is not part of the record.
  Ds->Open();
  Ds->Close();
  // The first Open is there to obtain the field definitions from the server. The dataset is closed
  // again before fields are created from them, and the calculated field is added last because it
  // has no column of its own.
  for (const TFieldDef& d : Ds->FieldDefs().Items()) d.CreateField(Ds.get(), Ds.get());
  auto* calc = new TStringField(Ds.get());
  calc->SetFieldName("DtfNomCompleto");
  calc->SetFieldKind(TFieldKind::fkCalculated);
  calc->SetSize(80);
  calc->SetDataSet(Ds.get());
  // Must be assigned before the second Open for the calculated field to have a value when the
  // record is loaded.
  Ds->OnCalcFields = [](TDataSet& d) {
    d.FieldByName("DtfNomCompleto")->SetAsString(d.FieldByName("NOM_EMPL")->AsString() + " " +
                                                 d.FieldByName("APE_EMPL")->AsString());
  };
  Ds->Open();
  Ds->FieldByName("APE_EMPL")->SetDisplayLabel("Apellidos");
  Log->SetDataSet(Ds.get());
  // Built before the Delete, because afterwards this record is no longer the current one and its
  // values can't be read from the dataset.
  const QString esperado = Lineas({"COD_EMPR = 1", QString("COD_EMPL = %1").arg(qint64(KDemoEmpleadoDosContratos)),
                                   "NOM_EMPL = " + Ds->FieldByName("NOM_EMPL")->AsString(),
                                   "Apellidos = " + Ds->FieldByName("APE_EMPL")->AsString(),
                                   "TEL_EMPL = " + Ds->FieldByName("TEL_EMPL")->AsString()});
  // Makes sure the calculated field does hold text. Otherwise its absence from the log row could
  // be put down to an empty value and not to its kind.
  ASSERT_FALSE(calc->AsString().trimmed().isEmpty());
  Ds->Delete();
  EXPECT_EQ(Empleados(QString("COD_EMPR = 1 AND COD_EMPL = %1").arg(qint64(KDemoEmpleadoDosContratos))), 0);
  const QList<TFilaLog> filas = TomarFilas();
  ASSERT_EQ(filas.size(), 1);
  EXPECT_EQ(U(filas[0].Tipo), "D");
  EXPECT_EQ(U(filas[0].Tabla), "BI_EMPLE");
  EXPECT_EQ(filas[0].Empleado, KDemoEmpleadoDosContratos);
  EXPECT_EQ(U(filas[0].Registro), U(esperado));
}

TEST_P(PruebaQDatasetLog, InsertarNoEscribeYDeshabilitadoTampoco) {
  Ds->Open();
  Log->SetDataSet(Ds.get());
  Ds->Append();
  Ds->FieldByName("COD_EMPR")->SetAsInteger(1);
  Ds->FieldByName("COD_EMPL")->SetAsFloat(11223344);
  Ds->FieldByName("NOM_EMPL")->SetAsString("NUEVA");
  Ds->Post();
  // Confirms that the insertion reached the database, so the missing log row is due to the kind of
  // change and not to a post that did nothing.
  EXPECT_EQ(Empleados("COD_EMPR = 1 AND COD_EMPL = 11223344"), 1);
  EXPECT_TRUE(TomarFilas().isEmpty());
  EXPECT_FALSE(Log->IdleTimerActive());

  // Disabled: edits and deletes go through unrecorded, and recording resumes when enabled again.
  Log->SetEnabled(false);
  // The inserted employee is still the current record, so the edit and the delete that go
  // unrecorded both act on it.
  Ds->Edit();
  Ds->FieldByName("NOM_EMPL")->SetAsString("OTRA");
  Ds->Post();
  Ds->Delete();
  EXPECT_EQ(Empleados("COD_EMPR = 1 AND COD_EMPL = 11223344"), 0);
  EXPECT_TRUE(TomarFilas().isEmpty());
  Log->SetEnabled(true);
  // Once employee 11223344 is deleted, the cursor is back on the demo employee, the one record
  // left, and this edit applies to him.
  Ds->Edit();
  Ds->FieldByName("NOM_EMPL")->SetAsString("CARLOS");
  Ds->Post();
  EXPECT_EQ(TomarFilas().size(), 1);
}

TEST_P(PruebaQDatasetLog, LosManejadoresPreviosSiguenCorriendoPrimero) {
  Ds->Open();
  QStringList orden;
  bool abortar = true;
  // The three handlers are assigned before SetDataSet, since the ones found when the log is
  // attached are those it has to keep calling. They capture locals by reference, which is fine
  // because they run only within this test.
  Ds->BeforeEdit = [&](TDataSet&) { orden << "edit"; };
  Ds->BeforeDelete = [&](TDataSet&) { orden << "delete"; };
  Ds->BeforePost = [&](TDataSet&) {
    // Runs before the log row is written.
    QSqlQuery q = Db->Ejecutar("SELECT COUNT(*) FROM GN_LOGBO");
    // The count is taken over the separate connection at the moment the handler runs. A 0 proves
    // that the log had not yet written its row; the opposite order would give 1.
    orden << QString("post con %1 filas").arg(q.next() ? q.value(0).toInt() : -1);
    if (abortar) throw EAbort();
  };
  Log->SetDataSet(Ds.get());
  const QString nombre = NombreGuardado();
  Ds->Edit();
  Ds->FieldByName("NOM_EMPL")->SetAsString("ABORTADO");
  // The abort leaves the dataset in dsEdit with the typed value, so the next Post can be called
  // without another Edit. That is why "edit" appears once in the recorded order and the post
  // twice.
  EXPECT_THROW(Ds->Post(), EAbort);
  EXPECT_EQ(Ds->State(), TDataSetState::dsEdit);
  EXPECT_TRUE(TomarFilas().isEmpty());
  EXPECT_EQ(U(NombreGuardado()), U(nombre));

  abortar = false;
  Ds->Post();
  EXPECT_EQ(TomarFilas().size(), 1);
  EXPECT_EQ(U(orden.join(" | ")), "edit | post con 0 filas | post con 0 filas");

  // An abort in the previous BeforeDelete keeps the record and writes nothing.
  Ds->BeforeDelete = nullptr;
  Log->SetDataSet(nullptr);
  // The handler is set while the log is detached, so that attaching it again finds this one as the
  // previous handler.
  Ds->BeforeDelete = [](TDataSet&) { throw EAbort(); };
  Log->SetDataSet(Ds.get());
  EXPECT_THROW(Ds->Delete(), EAbort);
  EXPECT_FALSE(Ds->IsEmpty());
  EXPECT_TRUE(TomarFilas().isEmpty());
}

TEST_P(PruebaQDatasetLog, UnClienteSinCodEmplEscribeCeroYLaTablaDeSuSentencia) {
  // A plain client dataset: the table comes from its statement, and the log row is applied at once.
  TClientDataSet ccost;
  ccost.setObjectName("CdsGnCcost");
  ccost.SetRemoteServer(Conexion.get());
  ccost.SetProviderName("DtsPGnccost");
  // Lower case, two spaces after "from", line breaks and an alias are all in the statement on
  // purpose: the table still has to come out as GN_CCOST, without the "C".
  ccost.SetCommandText("select COD_EMPR, COD_CCOS, NOM_CCOS\r\nfrom  GN_CCOST C\r\nwhere COD_EMPR = 1 order by COD_CCOS");
  ccost.Open();
  ASSERT_FALSE(ccost.IsEmpty());
  // This dataset is a local of the test, destroyed before TearDown resets the log, so the log also
  // goes through losing its dataset while attached.
  Log->SetDataSet(&ccost);
  const int codigo = ccost.FieldByName("COD_CCOS")->AsInteger();
  ccost.Delete();
  QList<TFilaLog> filas = TomarFilas();
  ASSERT_EQ(filas.size(), 1);
  // There is no COD_EMPL in the statement, so the employee column falls back to 0.
  EXPECT_EQ(filas[0].Empleado, 0);
  EXPECT_EQ(U(filas[0].Tabla), "GN_CCOST");
  EXPECT_TRUE(filas[0].Registro.startsWith(QString("COD_EMPR = 1\r\nCOD_CCOS = %1\r\n").arg(codigo)));
  EXPECT_EQ(qobject_cast<TClientDataSet*>(Log->LogDataSet())->ChangeCount(), 0);
  // The dataset's own change waits for its ApplyUpdates, as a plain client dataset's does.
  EXPECT_EQ(ccost.ChangeCount(), 1);
}

// One way of spoiling a correct configuration, with the exact message it must produce. Preparar
// receives the dataset and the log already attached to each other.
struct TCasoConfiguracion {
  const char* Nombre;
  std::function<void(PruebaQDatasetLog&, SClientDataSet&, TQDatasetLog&)> Preparar;
  bool Borrar;  // otherwise an edit that is posted
  const char* Mensaje;
};

TEST_P(PruebaQDatasetLog, LosErroresDeConfiguracionRechazanLaOperacion) {
  const TCasoConfiguracion casos[] = {
      {"solo lectura", [](PruebaQDatasetLog&, SClientDataSet& d, TQDatasetLog&) { d.SetReadOnly(true); }, false,
       "La consulta para las pistas de Auditoría debe ser modificable y de una sola tabla"},
      {"sin tabla principal", [](PruebaQDatasetLog&, SClientDataSet& d, TQDatasetLog&) { d.SetSMainTable("  "); }, true,
       "La consulta no tiene asignada la tabla principal"},
      {"sin usuario", [](PruebaQDatasetLog&, SClientDataSet&, TQDatasetLog& l) { l.SetUsuario(""); }, true,
       "No se ha asignado el campo usuario para las pistas de Auditoria"},
      {"sin usuario al editar", [](PruebaQDatasetLog&, SClientDataSet&, TQDatasetLog& l) { l.SetUsuario(" "); }, false,
       "No se ha asignado el campo usuario para las pistas de Auditoria"},
  };
  // Every case builds its own dataset and log, so a setting spoiled in one round can't reach the
  // next. The log is declared after the dataset and is therefore destroyed before it.
  for (const TCasoConfiguracion& c : casos) {
    SCOPED_TRACE(c.Nombre);
    SClientDataSet ds;
    ds.setObjectName("QryBiEmple");
    ds.SetRemoteServer(Conexion.get());
    ds.SetProviderName("DtsPTemporal");
    ds.SetSMainTable("BI_EMPLE");
    ds.SetCommandText(kEmpleado);
    ds.Open();
    TQDatasetLog log;
    log.SetUsuario("JPEREZ");
    log.SetDataSet(&ds);
    const QString nombre = NombreGuardado();
    try {
      if (c.Borrar) {
        // For a delete the setting is spoiled beforehand, because the check happens inside Delete
        // itself. For an edit it waits until the changed value is in place.
        c.Preparar(*this, ds, log);
        ds.Delete();
      } else {
        ds.Edit();
        ds.FieldByName("NOM_EMPL")->SetAsString("NO LLEGA");
        // Read-only can only be met by a post: Edit and Delete refuse a read-only dataset first.
        c.Preparar(*this, ds, log);
        ds.Post();
      }
      ADD_FAILURE() << "no error";
    } catch (const EAbort&) {
      ADD_FAILURE() << "silent abort";
    } catch (const Exception& e) {
      EXPECT_EQ(U(e.Message()), c.Mensaje);
      EXPECT_EQ(U(e.ClassName()), "Exception");
    }
    EXPECT_EQ(U(NombreGuardado()), U(nombre));
    EXPECT_FALSE(ds.IsEmpty());
    // A refused post must leave the dataset in edit mode, with the user's input still there to be
    // corrected or cancelled.
    if (!c.Borrar) {
      EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
    }
    EXPECT_TRUE(TomarFilas().isEmpty());
  }
}

// A dataset that lives in memory has no server or query through which a row could be written.
// Attaching it raises nothing and leaves LogDataSet null; the error comes with the first operation
// to record, and the record survives it.
TEST_P(PruebaQDatasetLog, UnDataSetSinProgramacionSeNombraEnElError) {
  TDataSet memoria;
  memoria.FieldDefs().Add("COD_EMPL", TFieldType::ftFloat);
  memoria.CreateDataSet();
  memoria.AppendRecord({5});
  Log->SetDataSet(&memoria);
  EXPECT_EQ(Log->LogDataSet(), nullptr);
  try {
    memoria.Delete();
    ADD_FAILURE() << "deleted";
  } catch (const Exception& e) {
    EXPECT_EQ(U(e.Message()), "El componente TDataSet no tiene programación");
  }
  EXPECT_EQ(memoria.RecordCount(), 1);
}

TEST_P(PruebaQDatasetLog, UnaFilaDeLogRechazadaRechazaElCambio) {
  // The server refuses every audit row: neither kind of client dataset may lose it silently.
  if (GetParam() == TTipoMotor::SQLite) {
    Db->Exec("CREATE TRIGGER TRG_LOGBO BEFORE INSERT ON GN_LOGBO BEGIN SELECT RAISE(ABORT, 'bitacora llena'); END");
  } else {
    Db->Exec("CREATE FUNCTION FN_LOGBO() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'bitacora llena'; END $$");
    Db->Exec("CREATE TRIGGER TRG_LOGBO BEFORE INSERT ON GN_LOGBO FOR EACH ROW EXECUTE FUNCTION FN_LOGBO()");
  }
  Ds->Open();
  Log->SetDataSet(Ds.get());
  Ds->Edit();
  Ds->FieldByName("NOM_EMPL")->SetAsString("SIN PISTA");
  try {
    Ds->Post();
    ADD_FAILURE() << "posted";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().startsWith("No se pudo grabar la pista de auditoría: ")) << U(e.Message());
    EXPECT_TRUE(e.Message().contains("bitacora llena")) << U(e.Message());
  }
  // The failure keeps the dataset in dsEdit with the new name still typed in, while the database
  // holds the old one. Nothing is lost on either side, and the user may retry.
  EXPECT_EQ(Ds->State(), TDataSetState::dsEdit);
  EXPECT_EQ(U(Ds->FieldByName("NOM_EMPL")->AsString()), "SIN PISTA");
  EXPECT_NE(U(NombreGuardado()), "SIN PISTA");
  // Leaves edit mode before the log moves on to another dataset.
  Ds->Cancel();

  TClientDataSet ccost;
  ccost.SetRemoteServer(Conexion.get());
  ccost.SetProviderName("DtsPGnccost");
  ccost.SetCommandText("SELECT COD_EMPR, COD_CCOS, NOM_CCOS FROM GN_CCOST WHERE COD_EMPR = 1");
  ccost.Open();
  const int antes = ccost.RecordCount();
  Log->SetDataSet(&ccost);
  try {
    ccost.Delete();
    ADD_FAILURE() << "deleted";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains("bitacora llena")) << U(e.Message());
  }
  EXPECT_EQ(ccost.RecordCount(), antes);
  // The refused delete must not stay pending in the client dataset either: a ChangeCount of 1
  // would let a later ApplyUpdates carry out a deletion that has no log row.
  EXPECT_EQ(ccost.ChangeCount(), 0);
  EXPECT_TRUE(TomarFilas().isEmpty());
}

TEST_P(PruebaQDatasetLog, OtroDataSetSeRegistraConSuTablaYElAnteriorYaNo) {
  Ds->Open();
  Log->SetDataSet(Ds.get());
  Log->SetDataSet(Ds.get());  // again: still one row per change
  Ds->Edit();
  Ds->FieldByName("NOM_EMPL")->SetAsString("CARLOS");
  Ds->Post();
  ASSERT_EQ(TomarFilas().size(), 1);
  ASSERT_EQ(U(Log->TableName()), "BI_EMPLE");

  SClientDataSet ccost;
  ccost.SetRemoteServer(Conexion.get());
  ccost.SetProviderName("DtsPTemporal");
  ccost.SetSMainTable("GN_CCOST");
  ccost.SetCommandText("SELECT COD_EMPR, COD_CCOS, NOM_CCOS FROM GN_CCOST WHERE COD_EMPR = 1");
  ccost.Open();
  // Attaching the log to another dataset detaches it from the first one, so its table and its
  // handlers change together.
  Log->SetDataSet(&ccost);
  ccost.Edit();
  ccost.FieldByName("NOM_CCOS")->SetAsString("Centro renombrado");
  ccost.Post();
  const QList<TFilaLog> filas = TomarFilas();
  ASSERT_EQ(filas.size(), 1);
  EXPECT_EQ(U(filas[0].Tabla), "GN_CCOST");
  EXPECT_TRUE(filas[0].Registro.contains("NOM_CCOS: Anterior = ")) << U(filas[0].Registro);

  // The first dataset keeps working, unrecorded, with whatever handler it had before.
  int previos = 0;
  // The capture copies the current handler before the assignment replaces it, so the new one can
  // pass the call on. It may be empty, and calling an empty std::function throws, hence the test.
  Ds->BeforePost = [&, anterior = Ds->BeforePost](TDataSet& d) {
    ++previos;
    if (anterior) anterior(d);
  };
  Ds->Edit();
  Ds->FieldByName("NOM_EMPL")->SetAsString("CARLOS ANDRÉS");
  Ds->Post();
  EXPECT_EQ(previos, 1);
  EXPECT_TRUE(TomarFilas().isEmpty());
}

TEST_P(PruebaQDatasetLog, LosDatosBinariosSeNombranSinSusBytes) {
  // Bytes are no text: a NUL byte in LOG_REGI would not even reach the table.
  Db->InsertarLote("GN_DREPO", {"ACT_USUA", "ACT_HORA", "ACT_ESTA", "FOR_DREP", "RMT_DREP", "NOM_DREP", "RUT_DREP", "REP_PLAN"},
                   {{"JPEREZ", QDateTime(QDate(2026, 1, 5), QTime(8, 0)), "A", "QPzOrbel", 77, "Plano", "r",
                     QByteArray("\x00\x01\xff\xfe", 4)}});
  SClientDataSet d;
  d.setObjectName("QryGnDrepo");
  d.SetRemoteServer(Conexion.get());
  d.SetProviderName("DtsPTemporal");
  d.SetSMainTable("GN_DREPO");
  d.SetCommandText("SELECT FOR_DREP, RMT_DREP, NOM_DREP, REP_PLAN FROM GN_DREPO WHERE RMT_DREP = 77");
  d.Open();
  ASSERT_EQ(d.RecordCount(), 1);
  Log->SetDataSet(&d);
  d.Edit();
  // The length is given explicitly because the data starts with a NUL byte, where a constructor
  // counting up to the terminator would stop at once.
  d.FieldByName("REP_PLAN")->SetValue(QByteArray("\x00\x02", 2));
  d.Post();
  QList<TFilaLog> filas = TomarFilas();
  ASSERT_EQ(filas.size(), 1);
  // Both sides read the same, "(BLOB)", so the line is there because the bytes were compared and
  // found different. Comparing the displayed texts would miss this change.
  EXPECT_TRUE(filas[0].Registro.contains("REP_PLAN: Anterior = (BLOB), Actual = (BLOB)\r\n")) << U(filas[0].Registro);
  // Unchanged bytes are not listed.
  d.Edit();
  d.FieldByName("NOM_DREP")->SetAsString("Plano 2");
  d.Post();
  filas = TomarFilas();
  ASSERT_EQ(filas.size(), 1);
  EXPECT_FALSE(filas[0].Registro.contains("REP_PLAN")) << U(filas[0].Registro);
  d.Delete();
  filas = TomarFilas();
  ASSERT_EQ(filas.size(), 1);
  // The delete lists the four columns of the SELECT with their current values, which is why the
  // name is "Plano 2" and not the "Plano" first inserted.
  EXPECT_EQ(U(filas[0].Registro), "FOR_DREP = QPzOrbel\r\nRMT_DREP = 77\r\nNOM_DREP = Plano 2\r\nREP_PLAN = (BLOB)\r\n");
}

TEST_P(PruebaQDatasetLog, UnaConsultaDirectaEscribeEnSuBaseConLaHoraLocal) {
  // The query runs on a connection of its own and refers to it by name, so that connection is
  // declared first and outlives the query.
  auto mia = Base->Conectar();
  SQuery q;
  q.setObjectName("QryCentros");
  q.SetConnectionName(mia->Db().connectionName());
  q.SMainTable = "GN_CCOST";
  q.SQL().SetText("SELECT COD_EMPR, COD_CCOS, NOM_CCOS FROM GN_CCOST WHERE COD_EMPR = 1 ORDER BY COD_CCOS");
  q.Open();
  ASSERT_FALSE(q.IsEmpty());
  Log->SetDataSet(&q);
  ASSERT_NE(Log->LogDataSet(), nullptr);
  // The log picks a writer of the same kind as the dataset it watches: a direct query gets an
  // SQuery, without passing through the application server.
  EXPECT_EQ(U(Log->LogDataSet()->ClassName()), "SQuery");
  const QString nombre = q.FieldByName("NOM_CCOS")->AsString();
  const QString codigo = q.FieldByName("COD_CCOS")->AsString();
  const QDateTime antes = QDateTime::currentDateTime();
  q.Edit();
  q.FieldByName("NOM_CCOS")->SetAsString("Directo");
  q.Post();
  const QDateTime despues = QDateTime::currentDateTime();
  QList<TFilaLog> filas = TomarFilas();
  ASSERT_EQ(filas.size(), 1);
  EXPECT_EQ(U(filas[0].Tipo), "E");
  EXPECT_EQ(U(filas[0].Tabla), "GN_CCOST");
  EXPECT_EQ(filas[0].Empleado, 0);
  EXPECT_GE(filas[0].Fecha.addMSecs(1), antes);
  EXPECT_LE(filas[0].Fecha, despues.addMSecs(1));
  // Only the changed field is listed here. Unlike the client dataset tests, no lines for COD_EMPR
  // and COD_CCOS are expected.
  EXPECT_EQ(U(filas[0].Registro), U(Lineas({"NOM_CCOS: Anterior = " + nombre + ", Actual = Directo"})));
  q.Delete();
  filas = TomarFilas();
  ASSERT_EQ(filas.size(), 1);
  EXPECT_EQ(U(filas[0].Registro), U(Lineas({"COD_EMPR = 1", "COD_CCOS = " + codigo, "NOM_CCOS = Directo"})));

  // Its own configuration errors.
  Log->SetDataSet(nullptr);
  struct {
    const char* Nombre;
    bool Borrar;
    const char* Mensaje;
  } casos[] = {{"sin tabla principal", true, "QDataSetLog: La consulta no tiene asignada la tabla principal"},
               {"no viva", false, "La consulta para las pistas de Auditoría debe ser modificable y de una sola tabla"}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Nombre);
    TQDatasetLog otro;
    otro.SetUsuario("JPEREZ");
    otro.SetDataSet(&q);
    // The table is changed after the log is attached, so what counts is its value at the time of
    // the operation, not the one found when attaching.
    q.SMainTable = c.Borrar ? "" : "GN_CCOST";
    q.SetRequestLive(true);
    const int antesFilas = q.RecordCount();
    try {
      if (c.Borrar) {
        q.Delete();
      } else {
        q.Edit();
        q.FieldByName("NOM_CCOS")->SetAsString("No llega");
        // The query stays live through Edit and the assignment, and stops being so just before
        // Post, so the refusal comes from the log's own check when posting.
        q.SetRequestLive(false);
        q.Post();
      }
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(U(e.Message()), c.Mensaje);
    }
    EXPECT_EQ(q.RecordCount(), antesFilas);
    EXPECT_TRUE(TomarFilas().isEmpty());
    // The refused post leaves the query in edit mode; it has to be back in browse mode before the
    // next use.
    q.Cancel();
  }
}

// The audit trail only grows: the server lets no client remove a GN_LOGBO row, so a change it
// refuses (another user changed the row first) keeps the row written before it, and being sent
// again adds none, whether the change is sent at once or later with others.
TEST_P(PruebaQDatasetLog, UnCambioRechazadoConservaSuPistaSinRepetirla) {
  // Plays the part of another user by changing the row over the separate connection, behind the
  // dataset's back. The second argument holds both the SET part and the WHERE.
  auto otroUsuario = [this](const char* tabla, const char* condicion) {
    Db->Exec(QStringLiteral("UPDATE %1 SET %2").arg(QLatin1String(tabla), QLatin1String(condicion)));
  };
  int rechazos = 0;
  // Skipping leaves the refused change pending in the dataset, which is what allows it to be sent
  // again. The counter runs through the whole test: 1 after the edit, 2 after the delete and 3
  // after the first batch of the plain client.
  auto saltar = [&rechazos](TClientDataSet&, EReconcileError&, TUpdateKind, TReconcileAction& a) {
    ++rechazos;
    a = TReconcileAction::raSkip;
  };

  // Sent at once (SClientDataSet): a refused edit and a refused delete, then an applied edit.
  Ds->OnReconcileError = saltar;
  Ds->Open();
  Log->SetDataSet(Ds.get());
  const QString nombre = NombreGuardado();
  // Kept so that the column can later be put back exactly as the dataset first read it, including
  // a null.
  const QVariant telefono = Ds->FieldByName("TEL_EMPL")->Value();
  const QString fila = QStringLiteral(" WHERE COD_EMPR = 1 AND COD_EMPL = %1").arg(qint64(KDemoEmpleadoDosContratos));
  // The other user touches the telephone while the test edits the name. The change is refused all
  // the same, so the original values of columns that were not edited count too.
  otroUsuario("BI_EMPLE", qPrintable("TEL_EMPL = '5550001'" + fila));
  Ds->Edit();
  Ds->FieldByName("NOM_EMPL")->SetAsString("REENVIADO");
  Ds->Post();
  EXPECT_EQ(rechazos, 1);
  EXPECT_EQ(Ds->ChangeCount(), 1);
  EXPECT_EQ(U(NombreGuardado()), U(nombre));
  QList<TFilaLog> filas = TomarFilas();
  ASSERT_EQ(filas.size(), 1);
  EXPECT_EQ(U(filas[0].Tipo), "E");
  EXPECT_TRUE(filas[0].Registro.contains("Anterior = " + nombre + ", Actual = REENVIADO")) << U(filas[0].Registro);
  // Skipped, the change stays and is sent again later: then it is applied, its row already there.
  Db->Ejecutar("UPDATE BI_EMPLE SET TEL_EMPL = ?" + fila, {telefono});
  // With the telephone restored, the stored row matches the original values again and the pending
  // edit goes through. ApplyUpdates returns the number of errors, and -1 sets no limit on them.
  EXPECT_EQ(Ds->ApplyUpdates(-1), 0);
  EXPECT_EQ(U(NombreGuardado()), "REENVIADO");
  EXPECT_TRUE(TomarFilas().isEmpty());

  // A refused delete, reverted: its row stays, and no other comes later.
  otroUsuario("BI_EMPLE", qPrintable("TEL_EMPL = '5550002'" + fila));
  Ds->Delete();
  EXPECT_EQ(rechazos, 2);
  EXPECT_EQ(Empleados(QStringLiteral("COD_EMPR = 1 AND COD_EMPL = %1").arg(qint64(KDemoEmpleadoDosContratos))), 1);
  filas = TomarFilas();
  ASSERT_EQ(filas.size(), 1);
  EXPECT_EQ(U(filas[0].Tipo), "D");
  // Drops the pending delete. Closing and opening then reads the row again with telephone 5550002,
  // so the next edit starts from current values and is not refused.
  Ds->CancelUpdates();
  Ds->Close();
  Ds->Open();
  Ds->Edit();
  Ds->FieldByName("NOM_EMPL")->SetAsString("APLICADO");
  Ds->Post();
  EXPECT_EQ(rechazos, 2);
  EXPECT_EQ(U(NombreGuardado()), "APLICADO");
  filas = TomarFilas();
  ASSERT_EQ(filas.size(), 1);
  EXPECT_EQ(U(filas[0].Tipo), "E");
  EXPECT_TRUE(filas[0].Registro.contains("Actual = APLICADO")) << U(filas[0].Registro);

  // Sent later with others (a plain client dataset): the applied and the refused change keep
  // their rows.
  TClientDataSet ccost;
  ccost.SetRemoteServer(Conexion.get());
  ccost.SetProviderName("DtsPGnccost");
  ccost.SetCommandText("SELECT COD_EMPR, COD_CCOS, NOM_CCOS FROM GN_CCOST WHERE COD_EMPR = 1 ORDER BY COD_CCOS");
  ccost.OnReconcileError = saltar;
  ccost.Open();
  // The steps below work on three different records: one applied, one refused and one edited after
  // the others.
  ASSERT_GE(ccost.RecordCount(), 3);
  Log->SetDataSet(&ccost);
  ccost.First();
  const QString primero = ccost.FieldByName("COD_CCOS")->AsString();
  ccost.Edit();
  ccost.FieldByName("NOM_CCOS")->SetAsString("Primero aplicado");
  ccost.Post();
  ccost.Next();
  const QString segundo = ccost.FieldByName("COD_CCOS")->AsString();
  ccost.Edit();
  ccost.FieldByName("NOM_CCOS")->SetAsString("Segundo rechazado");
  ccost.Post();
  // Done after both posts, so the second change is pending with an original name that is no longer
  // the stored one. The first still matches, and the batch ends with one error.
  otroUsuario("GN_CCOST", qPrintable(QStringLiteral("NOM_CCOS = 'Otro' WHERE COD_EMPR = 1 AND COD_CCOS = %1").arg(segundo)));
  EXPECT_EQ(ccost.ApplyUpdates(-1), 1);
  EXPECT_EQ(rechazos, 3);
  filas = TomarFilas();
  ASSERT_EQ(filas.size(), 2);
  EXPECT_TRUE(filas[0].Registro.contains("Actual = Primero aplicado")) << U(filas[0].Registro);
  EXPECT_TRUE(filas[0].Registro.contains("COD_CCOS: Anterior = " + primero)) << U(filas[0].Registro);
  EXPECT_TRUE(filas[1].Registro.contains("Actual = Segundo rechazado")) << U(filas[1].Registro);

  // Reverted before it was sent, a change keeps the row written when it was posted; the refused
  // one sent again adds none.
  ccost.First();
  ccost.Edit();
  ccost.FieldByName("NOM_CCOS")->SetAsString("Revertido");
  ccost.Post();
  // Undoes the posted edit in the dataset before it is sent. The database never gets the name
  // "Revertido", although its log row was written by the Post.
  ccost.RevertRecord();
  // From the first record to the third, passing over the second, whose refused change is still
  // pending.
  ccost.Next();
  ccost.Next();
  ccost.Edit();
  ccost.FieldByName("NOM_CCOS")->SetAsString("Tercero aplicado");
  ccost.Post();
  // The batch carries two changes, the second record's again and the third's. The result 1 is the
  // former, and its row is missing from the two read next because it was written with its own
  // post.
  EXPECT_EQ(ccost.ApplyUpdates(-1), 1);  // the second one is still refused
  filas = TomarFilas();
  ASSERT_EQ(filas.size(), 2);
  EXPECT_TRUE(filas[0].Registro.contains("Actual = Revertido")) << U(filas[0].Registro);
  EXPECT_TRUE(filas[1].Registro.contains("Actual = Tercero aplicado")) << U(filas[1].Registro);

  // Closed before it was sent, the change is dropped; its row stays.
  ccost.Edit();
  ccost.FieldByName("NOM_CCOS")->SetAsString("Nunca enviado");
  ccost.Post();
  ccost.Close();
  filas = TomarFilas();
  ASSERT_EQ(filas.size(), 1);
  EXPECT_TRUE(filas[0].Registro.contains("Actual = Nunca enviado")) << U(filas[0].Registro);
}

// A direct query writes its row in the transaction of the change: both or neither.
TEST_P(PruebaQDatasetLog, UnaConsultaDirectaGrabaCambioYPistaJuntos) {
  auto mia = Base->Conectar();
  SQuery q;
  q.SetConnectionName(mia->Db().connectionName());
  q.SMainTable = "GN_CCOST";
  q.SQL().SetText("SELECT COD_EMPR, COD_CCOS, NOM_CCOS FROM GN_CCOST WHERE COD_EMPR = 1 ORDER BY COD_CCOS");
  q.Open();
  Log->SetDataSet(&q);
  const QString codigo = q.FieldByName("COD_CCOS")->AsString();
  // Reads over Db and not over the query's connection, so it sees what was committed and not a
  // transaction that is still open.
  auto guardado = [&] {
    QSqlQuery c = Db->Ejecutar("SELECT NOM_CCOS FROM GN_CCOST WHERE COD_EMPR = 1 AND COD_CCOS = " + codigo);
    return c.next() ? c.value(0).toString().trimmed() : QStringLiteral("<no existe>");
  };

  // The change is refused (another user changed the row): no row either.
  Db->Exec("UPDATE GN_CCOST SET NOM_CCOS = 'Otro usuario' WHERE COD_EMPR = 1 AND COD_CCOS = " + codigo);
  q.Edit();
  q.FieldByName("NOM_CCOS")->SetAsString("Rechazado");
  EXPECT_THROW(q.Post(), Exception);
  EXPECT_EQ(q.State(), TDataSetState::dsEdit);
  q.Cancel();
  EXPECT_TRUE(TomarFilas().isEmpty());
  // The delete meets the same conflict as the edit, because the query still holds the name it read
  // before the other user's update.
  EXPECT_THROW(q.Delete(), Exception);
  EXPECT_TRUE(TomarFilas().isEmpty());
  EXPECT_EQ(U(guardado()), "Otro usuario");

  // The row is refused: no change either.
  q.Close();
  q.Open();
  if (GetParam() == TTipoMotor::SQLite) {
    Db->Exec("CREATE TRIGGER TRG_LOGBO BEFORE INSERT ON GN_LOGBO BEGIN SELECT RAISE(ABORT, 'bitacora llena'); END");
  } else {
    Db->Exec("CREATE FUNCTION FN_LOGBO() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'bitacora llena'; END $$");
    Db->Exec("CREATE TRIGGER TRG_LOGBO BEFORE INSERT ON GN_LOGBO FOR EACH ROW EXECUTE FUNCTION FN_LOGBO()");
  }
  q.Edit();
  q.FieldByName("NOM_CCOS")->SetAsString("Sin pista");
  try {
    q.Post();
    ADD_FAILURE() << "posted";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains("bitacora llena")) << U(e.Message());
  }
  q.Cancel();
  EXPECT_EQ(U(guardado()), "Otro usuario");
  // The same rule for a delete: with the log row refused, the record has to remain in the table.
  EXPECT_THROW(q.Delete(), Exception);
  EXPECT_EQ(U(guardado()), "Otro usuario");

  // Both go in when both can: the connection is left without a transaction open.
  Db->Exec("DROP TRIGGER TRG_LOGBO" + QString(GetParam() == TTipoMotor::SQLite ? "" : " ON GN_LOGBO"));
  q.Edit();
  q.FieldByName("NOM_CCOS")->SetAsString("Con pista");
  q.Post();
  // This value is read from another connection, so the change was committed. Had an earlier
  // failure left a transaction open, the update would not be visible here.
  EXPECT_EQ(U(guardado()), "Con pista");
  ASSERT_EQ(TomarFilas().size(), 1);
  // Posted unchanged: no write, but still its "E" row with the key.
  q.Edit();
  q.Post();
  const QList<TFilaLog> filas = TomarFilas();
  ASSERT_EQ(filas.size(), 1);
  EXPECT_EQ(U(filas[0].Tipo), "E");
}

QVX_INSTANTIAR_MOTORES(PruebaQDatasetLog);

// ---- texts and the list, without a server

TEST(QDatasetLogTextos, ReportarEsUnaSubcadenaEnCualquierSentido) {
  // The comparison ignores case and works both ways: "NOM_EMPL" contains "NOM", and the list
  // "APE_EMPL;NOM_EMPL" contains "NOM_EMPL". The list is not split at the semicolons, so a short
  // name such as "COD" is reported by "COD_EMPL" as well. A list of blanks reports nothing.
  struct {
    const char* Campo;
    const char* Reportar;
    bool Esperado;
  } casos[] = {
      {"NOM_EMPL", "NOM", true},           {"NOM_EMPL", "APE_EMPL;NOM_EMPL", true}, {"nom_empl", "NOM_EMPL", true},
      {"TEL_EMPL", "APE_EMPL;NOM_EMPL", false}, {"NOM_EMPL", "", false},        {"NOM_EMPL", "   ", false},
      {"COD", "COD_EMPL", true},
  };
  for (const auto& c : casos)
    EXPECT_EQ(TQDatasetLog::Reportado(c.Campo, c.Reportar), c.Esperado) << c.Campo << " / " << c.Reportar;
}

TEST(QDatasetLogTextos, LaTablaEsLaPrimeraDespuesDeFrom) {
  // FROM must be a whole word, so the column COD_FROM is passed over and the real FROM after it
  // counts. The name ends at a space, a line break or a comma: "GN_CCOST,GN_EMPRE" gives GN_CCOST,
  // and an alias is left out.
  struct {
    const char* Sql;
    const char* Tabla;
  } casos[] = {
      {"SELECT * FROM GN_CCOST WHERE COD_EMPR = 1", "GN_CCOST"},
      {"select a.* from  PZ_ORBEL a, BI_EMPLE b where 1=1", "PZ_ORBEL"},
      {"SELECT COD_FROM FROM\r\nNM_CONTR", "NM_CONTR"},
      {"SELECT * FROM GN_CCOST,GN_EMPRE", "GN_CCOST"},
      {"", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(U(TQDatasetLog::TablaDeSentencia(c.Sql)), c.Tabla) << c.Sql;
}

TEST(QDatasetLogTextos, LaDireccionEsIPv4) {
  const QHostAddress a(TQDatasetLog::DireccionMaquina());
  EXPECT_EQ(a.protocol(), QAbstractSocket::IPv4Protocol);
  // A variable that is present but empty is treated like a missing one. NombreMaquina gives the
  // host name whole; the limit of 60 characters seen in the log rows is not applied here.
  const QByteArray vacio;
  TVariableEntorno computador("COMPUTERNAME", &vacio);
  EXPECT_EQ(U(TQDatasetLog::NombreMaquina()), U(QSysInfo::machineHostName()));
}

TEST(QDatasetLogLista, UnLogPorDataSetConElUsuarioDeLaLista) {
  QObject duenno;
  // The datasets are declared after the owner and so are destroyed before it, while the logs,
  // which are its children, live until the owner goes.
  TDataSet a, b;
  TQDatasetLogList lista(&duenno, "JPEREZ");
  EXPECT_EQ(lista.Add(&a), 0);
  EXPECT_EQ(lista.Add(&b), 1);
  ASSERT_EQ(lista.Count(), 2);
  TQDatasetLog* logB = lista[1];
  EXPECT_EQ(logB->parent(), &duenno);
  EXPECT_EQ(logB->DataSet(), &b);
  EXPECT_EQ(U(logB->Usuario()), "JPEREZ");
  EXPECT_TRUE(logB->Enabled());

  // The same dataset again: the same log, given the list's user and enabled again; the answer is 0.
  logB->SetEnabled(false);
  logB->SetUsuario("OTRO");
  // A new user for the list reaches the logs it already holds, with no need to add their datasets
  // again.
  lista.SetUsua("MGOMEZ");
  EXPECT_EQ(U(lista[0]->Usuario()), "MGOMEZ");
  // Changed once more so that the check after Add proves that Add itself assigns the user, and not
  // the SetUsua call above.
  logB->SetUsuario("OTRO");
  // The 0 is not a position here, since this dataset sits at index 1. Whoever needs the position
  // of a dataset already in the list has to ask IndexOf.
  EXPECT_EQ(lista.Add(&b), 0);
  EXPECT_EQ(lista.Count(), 2);
  EXPECT_EQ(lista[1], logB);
  EXPECT_EQ(U(logB->Usuario()), "MGOMEZ");
  EXPECT_TRUE(logB->Enabled());

  EXPECT_EQ(lista.IndexOf(&b), 1);
  EXPECT_TRUE(lista.Contains(&a));
  // Remove answers with the position the log had, and with -1 when the dataset is not in the list.
  // The later ones move up, so the second dataset goes from 1 to 0.
  EXPECT_EQ(lista.Remove(&a), 0);
  EXPECT_EQ(lista.Remove(&a), -1);
  EXPECT_FALSE(lista.Contains(&a));
  EXPECT_EQ(lista.IndexOf(&b), 0);
  // The removed log stays with its owner.
  EXPECT_EQ(duenno.findChildren<TQDatasetLog*>().size(), 2);
  EXPECT_EQ(lista.Add(nullptr), -1);
}

}  // namespace
