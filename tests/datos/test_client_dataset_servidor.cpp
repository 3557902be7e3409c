// The client dataset against the real application server (in process, over SQLite and PostgreSQL):
// opening through providers, packets on demand, applying the change log, conflicts reconciled,
// MaxErrors, and what another connection sees afterwards.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <memory>

#include "BasesPrueba.h"
#include "ClientDataSet.h"
#include "Resolvedor.h"
#include "ServidorAplicacion.h"

namespace {

// Exercises the path a record takes from PZ_ORBEL through a provider into a client dataset, and
// back through the change log. SetUp opens two routes to one database: Cnx, which the datasets use
// to reach the server, and Db, a direct connection that plays the other user and reads back what
// was really written. Preparar must run before Open; edits then stay in the dataset until
// ApplyUpdates sends them. Conflicts are made by writing through Db after Open and before
// ApplyUpdates. This query sorts by all eleven key columns, so no two rows tie and tests can pick
// rows by position with MoveBy.
const char* const KTodas =
    "SELECT * FROM PZ_ORBEL ORDER BY COD_EMPR, COD_EMPL, NRO_CONT, TIP_APLI, COD_ARBO, IDE_ARBO, RMT_NIVE, COD_CCOS, "
    "COD_AREA, COD_CENP, EMP_ORIG";

// The order matters twice: it is compared with the field order of the index the provider reports,
// and the lists from Llave() are read by position, with 0 for COD_EMPR, 2 for NRO_CONT and 10 for
// TIP_APLI.
const QStringList KLlave = {"COD_EMPR", "COD_EMPL", "NRO_CONT", "COD_ARBO", "IDE_ARBO", "RMT_NIVE",
                            "COD_CCOS", "COD_AREA", "COD_CENP", "EMP_ORIG", "TIP_APLI"};

// A client dataset that names its main table, as the module's datasets do.
class TCdsTabla : public TClientDataSet {
 public:
  using TClientDataSet::TClientDataSet;
  // Used when changes are applied, and may be altered while the dataset is open:
  // UnFalloDelServidorConservaLosCambios gets its server error and then its success by changing
  // just this.
  QString Tabla;
  QString MainTableName() const override { return Tabla; }
};

class PruebaCdsServidor : public PruebaMotor {
 protected:
  void SetUp() override {
    PruebaMotor::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so without this
    // check the lines below would go on to use Base after a setup that did not finish.
    if (IsSkipped() || HasFatalFailure()) return;
    Srv = std::make_shared<TServidorAplicacion>(Base->Config());
    Cnx = std::make_unique<TLocalConnection>(Srv);
    Cnx->setObjectName("DCOMCnction");
    Cnx->Open();
    Db = Base->Conectar();
  }

  // The dataset gets a raw pointer to Cnx. Datasets are locals of the test body, so they are
  // destroyed before the fixture releases the connection.
  void Preparar(TCdsTabla& c, const QString& proveedor = "DtsPTemporal", const QString& sql = KTodas) {
    // This name is part of the error text that the refresh test compares in full.
    c.setObjectName("QryPzOrbel");
    c.SetRemoteServer(Cnx.get());
    c.SetProviderName(proveedor);
    c.SetCommandText(sql);
  }

  // The key of the current record, as a WHERE clause with its values.
  QString Donde(TDataSet& c, QVariantList& args) {
    // Conditions and arguments grow in step, one pair per key column. Arguments are appended to
    // whatever args already holds, so a caller with earlier placeholders must put their values in
    // first. A null key value would match no row, since "= NULL" is not true in SQL.
    QStringList cond;
    for (const QString& k : KLlave) {
      cond << k + " = ?";
      args << Db->ValorParaMotor(c.FieldByName(k)->Value(), c.FieldByName(k)->DataType());
    }
    return cond.join(" AND ");
  }

  // Another user writes the current record's CAS_CONT straight to the database.
  void OtroUsuarioCambia(TDataSet& c, int casCont) {
    // The new value goes in before Donde adds the key, because the SET placeholder comes before
    // those of the WHERE.
    QVariantList args{casCont};
    const QString w = Donde(c, args);
    QSqlQuery q = Db->Ejecutar("UPDATE PZ_ORBEL SET CAS_CONT = ? WHERE " + w, args);
    // Exactly one row must change, or the conflict the caller counts on was never created. A
    // failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(q.numRowsAffected(), 1);
  }

  // A column of the current record's row as the database holds it now (invalid when the row is gone).
  QVariant EnLaBase(TDataSet& c, const QString& columna, const QVariantList& llave = {}) {
    // Gives three distinct answers: an invalid QVariant when no row has the key, the text "<null>"
    // when the row exists but the column is null, and otherwise the value. Tests can therefore use
    // isValid() as "the row exists".
    QVariantList args;
    QString w;
    // With an explicit key, the dataset supplies just the field types, so a row can be looked up
    // after its record was deleted or the cursor has moved. The list must have one value per entry
    // of KLlave, in that order.
    if (llave.isEmpty()) {
      w = Donde(c, args);
    } else {
      QStringList cond;
      for (int i = 0; i < KLlave.size(); ++i) {
        cond << KLlave[i] + " = ?";
        args << Db->ValorParaMotor(llave[i], c.FieldByName(KLlave[i])->DataType());
      }
      w = cond.join(" AND ");
    }
    QSqlQuery q = Db->Ejecutar("SELECT " + columna + ", 1 FROM PZ_ORBEL WHERE " + w, args);
    if (!q.next()) return QVariant();
    return q.value(0).isNull() ? QVariant(QStringLiteral("<null>")) : q.value(0);
  }

  // Copies the values out, so the key outlives later moves, edits and deletes in the dataset.
  QVariantList Llave(TDataSet& c) {
    QVariantList l;
    for (const QString& k : KLlave) l << c.FieldByName(k)->Value();
    return l;
  }

  // A COUNT query returns one row even for an empty table, so -1 means the query gave no result
  // and cannot be mistaken for a count of zero.
  int Contar(const QString& sql) {
    QSqlQuery q = Db->Ejecutar(sql);
    return q.next() ? q.value(0).toInt() : -1;
  }

  // Members are destroyed in reverse order, so Db and Cnx go before the fixture lets go of the
  // server.
  std::shared_ptr<TServidorAplicacion> Srv;
  std::unique_ptr<TLocalConnection> Cnx;
  std::unique_ptr<TMotor> Db;
};

TEST_P(PruebaCdsServidor, AbreConLaEstructuraYLasFilasDelProveedor) {
  TCdsTabla c;
  Preparar(c);
  c.Open();
  EXPECT_EQ(c.RecordCount(), Contar("SELECT COUNT(*) FROM PZ_ORBEL"));
  EXPECT_TRUE(c.AllFetched());
  EXPECT_EQ(c.FieldCount(), 24);
  EXPECT_EQ(c.FieldByName("COD_EMPR")->ClassName(), "TSmallintField");
  EXPECT_EQ(c.FieldByName("COD_EMPL")->ClassName(), "TFloatField");
  EXPECT_EQ(c.FieldByName("ACT_HORA")->ClassName(), "TDateTimeField");
  EXPECT_EQ(c.FieldByName("NRO_CONT")->Size(), 12);
  EXPECT_TRUE(c.FieldByName("NRO_CONT")->Required());
  // ProviderFlags is a set of bits, so this asks for pfInKey whatever other flags are set.
  EXPECT_TRUE(c.FieldByName("COD_ARBO")->ProviderFlags() & pfInKey);
  const TIndexDef* pk = c.IndexDefs().PrimaryOrUnique();
  ASSERT_NE(pk, nullptr);
  EXPECT_EQ(SplitFieldNames(pk->Fields), KLlave);
  // The statement's parameters go with it.
  TCdsTabla m;
  Preparar(m, "DtsPPzOrbel", "SELECT * FROM PZ_ORBEL WHERE COD_EMPR = :PSM_COD_EMPR AND TIP_APLI = :PST_TIP_APLI");
  // Names match the :PSM_COD_EMPR and :PST_TIP_APLI markers in the statement, and the values must
  // be in place before Open sends it.
  m.Params().CreateParam(TFieldType::ftSmallint, "PSM_COD_EMPR").SetAsSmallInt(2);
  m.Params().CreateParam(TFieldType::ftString, "PST_TIP_APLI").SetAsString("SO");
  m.Open();
  EXPECT_EQ(m.RecordCount(), Contar("SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPR = 2 AND TIP_APLI = 'SO'"));
  // Keeps the comparison above from passing as zero against zero.
  EXPECT_GT(m.RecordCount(), 0);
  for (m.First(); !m.Eof(); m.Next()) ASSERT_EQ(m.FieldByName("COD_EMPR")->AsInteger(), 2);
}

TEST_P(PruebaCdsServidor, UnaUnionConColumnasRepetidasAbre) {
  TCdsTabla c;
  Preparar(c, "DtsPTemporal",
           "SELECT C.COD_EMPL, E.COD_EMPL, E.NOM_EMPL FROM NM_CONTR C, BI_EMPLE E "
           "WHERE C.COD_EMPR = E.COD_EMPR AND C.COD_EMPL = E.COD_EMPL");
  c.Open();
  // Both tables supply COD_EMPL; the first keeps its name and the repeat gets the suffix _1, so
  // each can be reached by name. The join makes their values equal.
  EXPECT_EQ(c.FieldNames(), QStringList({"COD_EMPL", "COD_EMPL_1", "NOM_EMPL"}));
  ASSERT_GT(c.RecordCount(), 0);
  EXPECT_EQ(c.FieldByName("COD_EMPL")->AsFloat(), c.FieldByName("COD_EMPL_1")->AsFloat());
}

TEST_P(PruebaCdsServidor, CambiosAplicadosLosVeOtraConexion) {
  // The second round works on the table as the first left it, so the values written must differ
  // between rounds.
  for (const char* proveedor : {"DtsPTemporal", "DtsPPzOrbel"}) {
    SCOPED_TRACE(proveedor);
    TCdsTabla c;
    Preparar(c, proveedor);
    c.Open();
    const int total = c.RecordCount();
    // Modify the first record, delete the second, insert a copy of the third under a new contract.
    c.First();
    const QVariantList primera = Llave(c);
    // Adding to the current value makes it a real change each time. If the first record starts at
    // 7, round one writes 4007 and then 4008; if round two meets it again, it writes 8008.
    const int casCont = 4000 + c.FieldByName("CAS_CONT")->AsInteger();
    c.Edit();
    c.FieldByName("CAS_CONT")->SetAsInteger(casCont);
    c.FieldByName("ACT_USUA")->SetAsString("CLIENTE");
    c.Post();
    c.Next();
    const QVariantList segunda = Llave(c);
    c.Delete();
    c.Next();
    // Read before Append, which makes a new record current and would leave nothing to copy.
    QVariantList valores;
    for (TField* f : c.Fields()) valores << f->Value();
    c.Append();
    for (int i = 0; i < valores.size(); ++i) c.Fields()[i]->SetValue(valores[i]);
    // The name's length makes the contract unique per round: "DtsPTemporal" gives N12 and
    // "DtsPPzOrbel" gives N11. Without a new contract the copy would repeat an existing key.
    const QString contrato = QStringLiteral("N%1").arg(QString::fromLatin1(proveedor).size());
    c.FieldByName("NRO_CONT")->SetAsString(contrato);
    c.Post();
    const QVariantList nueva = Llave(c);
    EXPECT_EQ(c.ChangeCount(), 3);

    EXPECT_EQ(c.ApplyUpdates(-1), 0);
    EXPECT_EQ(c.ChangeCount(), 0);
    // One delete and one insert cancel out, so the count is back to where it started.
    EXPECT_EQ(c.RecordCount(), total);
    EXPECT_EQ(EnLaBase(c, "CAS_CONT", primera).toInt(), casCont);
    EXPECT_EQ(EnLaBase(c, "ACT_USUA", primera).toString().trimmed(), "CLIENTE");
    EXPECT_FALSE(EnLaBase(c, "CAS_CONT", segunda).isValid()) << "deleted";
    EXPECT_TRUE(EnLaBase(c, "TIP_PERS", nueva).isValid()) << "inserted";
    // The applied values are the new originals: editing again finds the row.
    ASSERT_TRUE(c.Locate("COD_EMPR;COD_EMPL;NRO_CONT;TIP_APLI;COD_ARBO;RMT_NIVE",
                         QVariantList{primera[0], primera[1], primera[2], primera[10], primera[3], primera[5]}));
    EXPECT_EQ(c.FieldByName("CAS_CONT")->OldValue().toInt(), casCont);
    c.Edit();
    c.FieldByName("CAS_CONT")->SetAsInteger(casCont + 1);
    c.Post();
    EXPECT_EQ(c.ApplyUpdates(-1), 0);
    EXPECT_EQ(EnLaBase(c, "CAS_CONT", primera).toInt(), casCont + 1);
  }
}

TEST_P(PruebaCdsServidor, UnConflictoSeReconciliaConCadaAccion) {
  struct Caso {
    TReconcileAction accion;
    const char* nombre;
  };
  const Caso casos[] = {{TReconcileAction::raSkip, "skip"},     {TReconcileAction::raCancel, "cancel"},
                        {TReconcileAction::raRefresh, "refresh"}, {TReconcileAction::raMerge, "merge"},
                        {TReconcileAction::raCorrect, "correct"}};
  int fila = 0;
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    TCdsTabla c;
    Preparar(c);
    c.Open();
    // The increment happens here, so everything below sees the new number: the first case edits
    // row 0 and the other user writes 501, the second edits row 1 with 502. A row per case keeps
    // one outcome from affecting the next.
    c.MoveBy(fila++);
    // Taken before the other user writes. That write goes straight to the database, so the dataset
    // still holds these values as its originals.
    const QVariant usuaOriginal = c.FieldByName("ACT_USUA")->Value();
    const QVariant casOriginal = c.FieldByName("CAS_CONT")->Value();
    OtroUsuarioCambia(c, 500 + fila);
    c.Edit();
    // The client changes ACT_USUA while the other user changed CAS_CONT, so the refusal shows that
    // a difference in a column the client never touched is enough for a conflict.
    c.FieldByName("ACT_USUA")->SetAsString("CLIENTE");
    c.Post();

    QStringList eventos;
    c.BeforeApplyUpdates = [&](TClientDataSet&) { eventos << "BeforeApplyUpdates"; };
    c.AfterApplyUpdates = [&](TClientDataSet&) { eventos << "AfterApplyUpdates"; };
    // Runs with the failed record current and three values per field at hand: OldValue as first
    // read, NewValue as edited here, CurValue as the server has it now. The choice goes back
    // through the action reference.
    c.OnReconcileError = [&](TClientDataSet& d, EReconcileError& e, TUpdateKind kind, TReconcileAction& action) {
      eventos << "OnReconcileError";
      EXPECT_EQ(kind, TUpdateKind::ukModify);
      EXPECT_EQ(e.ErrorCode(), 1);
      EXPECT_EQ(e.Message(), QString::fromUtf8(KMensajeConflicto));
      EXPECT_EQ(d.FieldByName("ACT_USUA")->NewValue().toString(), "CLIENTE");
      EXPECT_EQ(d.FieldByName("ACT_USUA")->OldValue(), usuaOriginal);
      EXPECT_EQ(d.FieldByName("CAS_CONT")->OldValue(), casOriginal);
      EXPECT_EQ(d.FieldByName("CAS_CONT")->CurValue().toInt(), 500 + fila);
      EXPECT_EQ(d.FieldByName("ACT_USUA")->AsString(), "CLIENTE") << "the failed record is the current one";
      if (caso.accion == TReconcileAction::raCorrect) d.FieldByName("ACT_USUA")->SetNewValue("CORREGID");
      action = caso.accion;
    };
    // Counts the records the server refused, so it is 1 even when the handler then settles the
    // conflict.
    EXPECT_EQ(c.ApplyUpdates(-1), 1);
    // Reconciling comes last: AfterApplyUpdates has already fired by the time the handler sees an
    // error.
    EXPECT_EQ(eventos, QStringList({"BeforeApplyUpdates", "AfterApplyUpdates", "OnReconcileError"}));
    EXPECT_EQ(EnLaBase(c, "CAS_CONT").toInt(), 500 + fila) << "the other user's value stands";
    switch (caso.accion) {
      // The change stays in the log with its old originals, so a second attempt meets the same
      // conflict. With no handler set, the error is still counted and the change kept.
      case TReconcileAction::raSkip:
        EXPECT_EQ(c.ChangeCount(), 1);
        EXPECT_EQ(c.FieldByName("ACT_USUA")->AsString(), "CLIENTE");
        c.OnReconcileError = nullptr;
        EXPECT_EQ(c.ApplyUpdates(-1), 1) << "still refused";
        EXPECT_EQ(c.ChangeCount(), 1);
        break;
      // Goes back to what the client first read, not to the server's row, so CAS_CONT is stale
      // here while the database holds the other user's number.
      case TReconcileAction::raCancel:
        EXPECT_EQ(c.ChangeCount(), 0);
        EXPECT_EQ(c.FieldByName("ACT_USUA")->Value(), usuaOriginal);
        EXPECT_EQ(c.FieldByName("CAS_CONT")->Value(), casOriginal);
        break;
      // Drops the client's edit and takes the server's current row, including the other user's
      // CAS_CONT.
      case TReconcileAction::raRefresh:
        EXPECT_EQ(c.ChangeCount(), 0);
        EXPECT_EQ(c.FieldByName("CAS_CONT")->AsInteger(), 500 + fila);
        EXPECT_EQ(c.FieldByName("ACT_USUA")->Value(), usuaOriginal);
        break;
      // The server's row becomes the new original with the client's edit on top. This is the
      // fourth case, so the second ApplyUpdates succeeds and the row ends with both CLIENTE and
      // 504.
      case TReconcileAction::raMerge:
        EXPECT_EQ(c.ChangeCount(), 1);
        EXPECT_EQ(c.FieldByName("CAS_CONT")->AsInteger(), 500 + fila);
        EXPECT_EQ(c.ApplyUpdates(-1), 0) << "merged onto the server's record";
        EXPECT_EQ(EnLaBase(c, "ACT_USUA").toString().trimmed(), "CLIENTE");
        EXPECT_EQ(EnLaBase(c, "CAS_CONT").toInt(), 500 + fila);
        break;
      // The value given to SetNewValue replaces the edit in the log, where it waits as one pending
      // change; it is not sent again here.
      case TReconcileAction::raCorrect:
        EXPECT_EQ(c.ChangeCount(), 1);
        EXPECT_EQ(c.FieldByName("ACT_USUA")->AsString(), "CORREGID");
        break;
      // Not among the cases above; stopping the reconciliation has its own test.
      case TReconcileAction::raAbort:
        break;
    }
  }
}

TEST_P(PruebaCdsServidor, ElManejadorPuedeDejarElRegistroEnEdicion) {
  // As the update-error dialog does: the record goes into edit, the user may type a correction.
  struct Caso {
    TReconcileAction accion;
    const char* tecleado;  // typed into the edit inside the handler, or nullptr
    const char* usuaFinal;
    // True when CAS_CONT must show the other user's number after reconciling; false when the
    // client's original must remain.
    bool casDelServidor;
  };
  const Caso casos[] = {{TReconcileAction::raCorrect, "TECLEADO", "TECLEADO", false},
                        {TReconcileAction::raMerge, nullptr, "CLIENTE", true},
                        {TReconcileAction::raSkip, nullptr, "CLIENTE", false}};
  int fila = 0;
  for (const Caso& caso : casos) {
    TCdsTabla c;
    Preparar(c);
    c.Open();
    c.MoveBy(fila++);
    const int casOriginal = c.FieldByName("CAS_CONT")->AsInteger();
    OtroUsuarioCambia(c, 600 + fila);
    c.Edit();
    c.FieldByName("ACT_USUA")->SetAsString("CLIENTE");
    c.Post();
    c.OnReconcileError = [&](TClientDataSet& d, EReconcileError&, TUpdateKind, TReconcileAction& a) {
      a = caso.accion;
      // The action is carried out after the handler returns, with the record already in edit. The
      // merge case, on the second row, must still bring the server's 602 into that open edit.
      d.Edit();
      if (caso.tecleado) d.FieldByName("ACT_USUA")->SetAsString(caso.tecleado);
    };
    EXPECT_EQ(c.ApplyUpdates(-1), 1);
    EXPECT_EQ(c.State(), TDataSetState::dsEdit);
    EXPECT_EQ(c.FieldByName("ACT_USUA")->AsString(), caso.usuaFinal);
    EXPECT_EQ(c.FieldByName("CAS_CONT")->AsInteger(), caso.casDelServidor ? 600 + fila : casOriginal);
    // Ends the edit that the handler left open.
    c.Cancel();
  }
}

TEST_P(PruebaCdsServidor, MaxErroresDecideQueSeEscribe) {
  struct Caso {
    // Most errors tolerated before the whole batch is given up; -1 sets no limit.
    int maxErrores;
    int resultado;
    bool escribeLaBuena;
    // Changes still in the log afterwards: all three when nothing was written, or the two refused
    // ones when the good record went through.
    int quedan;
  };
  // Three modified records; the first and the third were changed meanwhile by another user.
  const Caso casos[] = {{0, 1, false, 3}, {-1, 2, true, 2}, {1, 2, false, 3}, {2, 2, true, 2}};
  int base = 0;
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.maxErrores);
    TCdsTabla c;
    Preparar(c);
    c.Open();
    c.MoveBy(base);
    QVariantList buena;
    for (int k = 0; k < 3; ++k) {
      if (k != 1) OtroUsuarioCambia(c, 900 + k);
      else buena = Llave(c);
      c.Edit();
      c.FieldByName("ACT_USUA")->SetAsString(QStringLiteral("MAX%1").arg(k));
      c.Post();
      c.Next();
    }
    // Each case takes three fresh rows, so the four cases need at least twelve.
    base += 3;
    int reconciliados = 0;
    c.OnReconcileError = [&](TClientDataSet&, EReconcileError&, TUpdateKind, TReconcileAction& a) {
      ++reconciliados;
      a = TReconcileAction::raSkip;
    };
    EXPECT_EQ(c.ApplyUpdates(caso.maxErrores), caso.resultado);
    EXPECT_EQ(reconciliados, caso.resultado);
    EXPECT_EQ(c.ChangeCount(), caso.quedan);
    // Compares two booleans, so it also fails when the good record was written in a case that
    // should have undone it.
    EXPECT_EQ(EnLaBase(c, "ACT_USUA", buena).toString().trimmed() == "MAX1", caso.escribeLaBuena);
  }
}

TEST_P(PruebaCdsServidor, AbortarDetieneLaReconciliacionYUnErrorDelManejadorSale) {
  TCdsTabla c;
  Preparar(c);
  c.Open();
  for (int k = 0; k < 2; ++k) {
    OtroUsuarioCambia(c, 700 + k);
    c.Edit();
    c.FieldByName("ACT_USUA")->SetAsString("ABORTA");
    c.Post();
    c.Next();
  }
  int llamadas = 0;
  c.OnReconcileError = [&](TClientDataSet&, EReconcileError&, TUpdateKind, TReconcileAction& a) {
    ++llamadas;
    a = TReconcileAction::raAbort;
  };
  // Both conflicts are reported, but the handler runs for just the first; the other is left
  // unreconciled and both changes stay pending.
  EXPECT_EQ(c.ApplyUpdates(-1), 2);
  EXPECT_EQ(llamadas, 1);
  EXPECT_EQ(c.ChangeCount(), 2);
  // A handler that raises ends ApplyUpdates with its error; the changes stay.
  c.OnReconcileError = [&](TClientDataSet&, EReconcileError& e, TUpdateKind, TReconcileAction&) { throw EDatabaseError(e.Message()); };
  try {
    c.ApplyUpdates(-1);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), QString::fromUtf8(KMensajeConflicto));
  }
  EXPECT_EQ(c.ChangeCount(), 2);
}

TEST_P(PruebaCdsServidor, UnFalloDelServidorConservaLosCambios) {
  TCdsTabla c;
  Preparar(c);
  c.Tabla = "NO_EXISTE";
  c.Open();
  c.Edit();
  c.FieldByName("ACT_USUA")->SetAsString("PERDIDO");
  c.Post();
  // A failure of the whole request is thrown, unlike a conflict on one record, which is counted in
  // the return value.
  EXPECT_THROW(c.ApplyUpdates(-1), EAppServerError);
  EXPECT_EQ(c.ChangeCount(), 1);
  EXPECT_EQ(c.FieldByName("ACT_USUA")->AsString(), "PERDIDO");
  c.Tabla = "PZ_ORBEL";
  // The same pending edit is sent with no retyping, so the failed call cost the user nothing.
  EXPECT_EQ(c.ApplyUpdates(-1), 0);
  // A statement the server refuses leaves the dataset closed with the server's reason.
  TCdsTabla d;
  Preparar(d, "DtsPTemporal", "DELETE FROM PZ_ORBEL");
  EXPECT_THROW(d.Open(), EAppServerError);
  EXPECT_FALSE(d.Active());
  EXPECT_GT(Contar("SELECT COUNT(*) FROM PZ_ORBEL"), 0);
  // Without a connection there is no call at all.
  Cnx->Close();
  c.Edit();
  c.FieldByName("ACT_USUA")->SetAsString("OTRO");
  c.Post();
  EXPECT_THROW(c.ApplyUpdates(-1), EAppServerError);
  EXPECT_EQ(c.ChangeCount(), 1);
}

TEST_P(PruebaCdsServidor, PaquetesBajoDemandaYSoloEstructura) {
  const int total = Contar("SELECT COUNT(*) FROM PZ_ORBEL");
  // The steps below expect two full packets of five and a remainder, so a smaller table would
  // break their counts.
  ASSERT_GT(total, 12);
  TCdsTabla c;
  Preparar(c);
  c.SetPacketRecords(5);
  c.Open();
  EXPECT_EQ(c.RecordCount(), 5);
  EXPECT_FALSE(c.AllFetched());
  // Walking past the last fetched record fetches the next packet.
  c.MoveBy(5);
  EXPECT_EQ(c.RecordCount(), 10);
  EXPECT_EQ(c.RecNo(), 6);
  c.Last();
  EXPECT_EQ(c.RecordCount(), total);
  EXPECT_TRUE(c.AllFetched());
  EXPECT_EQ(c.GetNextPacket(), 0);

  TCdsTabla m;
  Preparar(m);
  // Zero asks for the structure alone: the fields exist but no rows come.
  m.SetPacketRecords(0);
  m.Open();
  EXPECT_EQ(m.RecordCount(), 0);
  EXPECT_EQ(m.FieldDefs().Count(), 24);
  EXPECT_NE(m.FindField("TIP_PERS"), nullptr);

  TCdsTabla s;
  Preparar(s);
  s.SetPacketRecords(4);
  s.SetFetchOnDemand(false);
  s.Open();
  s.Last();
  EXPECT_EQ(s.RecordCount(), 4) << "no fetching on its own";
  // Fetching by hand still works with fetch on demand off, and returns the number of rows added: 4
  // more make 8.
  EXPECT_EQ(s.GetNextPacket(), 4);
  EXPECT_EQ(s.RecordCount(), 8);
}

// Packets that arrive out of the index's order are merged in: the rows end in the order one open
// gives, whether they came packet by packet or all at once through Last().
TEST_P(PruebaCdsServidor, PaquetesFueraDelOrdenDelIndiceQuedanEnSuOrden) {
  // Walks the whole dataset and moves its cursor. RMT_NIVE and COD_ARBO are not in the index, so
  // they also reveal a different order among rows whose index columns tie.
  auto orden = [](TDataSet& d) {
    QList<QVariantList> filas;
    for (d.First(); !d.Eof(); d.Next())
      filas << QVariantList{d.FieldByName("TIP_PERS")->Value(), d.FieldByName("COD_EMPL")->Value(), d.FieldByName("NRO_CONT")->Value(),
                            d.FieldByName("RMT_NIVE")->Value(), d.FieldByName("COD_ARBO")->Value()};
    return filas;
  };
  const QString indice = QStringLiteral("TIP_PERS;COD_EMPL;NRO_CONT");
  TCdsTabla entera;
  Preparar(entera);
  entera.SetIndexFieldNames(indice);
  entera.Open();
  const QList<QVariantList> esperado = orden(entera);
  ASSERT_GT(esperado.size(), 12);

  for (const bool porLast : {true, false}) {
    SCOPED_TRACE(porLast ? "Last()" : "GetNextPacket()");
    TCdsTabla c;
    Preparar(c);
    c.SetIndexFieldNames(indice);
    // The server sends rows in key order while the index starts with TIP_PERS, so small packets
    // keep bringing rows that belong between those already held. More than 12 rows means at least
    // five packets.
    c.SetPacketRecords(3);
    c.Open();
    if (porLast) {
      c.Last();
      EXPECT_TRUE(c.Eof() || c.RecNo() == c.RecordCount()) << "the cursor is on the last record";
    } else {
      // The body is empty because the call itself does the work; it returns 0 once no rows are
      // left.
      while (c.GetNextPacket() > 0) {
      }
    }
    EXPECT_TRUE(c.AllFetched());
    EXPECT_EQ(orden(c), esperado);
  }
}

TEST_P(PruebaCdsServidor, RefrescarTraeLoNuevoYSeQuedaEnElRegistro) {
  TCdsTabla c;
  Preparar(c);
  c.Open();
  c.MoveBy(3);
  const QVariantList llave = Llave(c);
  OtroUsuarioCambia(c, 4242);
  c.Refresh();
  // The cursor comes back to the same key, so the new CAS_CONT is read from the record the user
  // was on.
  EXPECT_EQ(Llave(c), llave);
  EXPECT_EQ(c.FieldByName("CAS_CONT")->AsInteger(), 4242);
  c.Edit();
  c.FieldByName("ACT_USUA")->SetAsString("X");
  c.Post();
  // With a posted change waiting, Refresh must refuse, because reloading the rows would lose it.
  try {
    c.Refresh();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "QryPzOrbel: Must apply updates before refreshing data");
  }
}

// The TEST_P bodies above are only patterns until the suite is instantiated with its parameters.
QVX_INSTANTIAR_MOTORES(PruebaCdsServidor);

}  // namespace
