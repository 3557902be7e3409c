// The server's data path under faults, on both engines: failed commits, malformed deltas and
// statements, values the engines would read differently.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QThread>
#include <functional>

#include "BasesPrueba.h"
#include "Excepciones.h"
#include "ServidorAplicacion.h"

namespace {

QVariant Escalar(TMotor& m, const QString& sql, const QVariantList& args = {}) {
  QSqlQuery q = m.Ejecutar(sql, args);
  return q.next() ? q.value(0) : QVariant();
}

class PruebaRobustez : public PruebaMotor {
 protected:
  void SetUp() override {
    PruebaMotor::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Db = Base->Conectar();
  }
  bool Pg() const { return GetParam() == TTipoMotor::PostgreSQL; }
  std::unique_ptr<TMotor> Db;
};

// A COMMIT that fails (a deferred key checked only then) leaves no transaction open, says so, and
// the next transaction works; on PostgreSQL the COMMIT of an aborted transaction is an error too.
TEST_P(PruebaRobustez, UnCommitFallidoNoDejaTransaccionAbierta) {
  if (!Pg()) Db->Exec(QStringLiteral("PRAGMA foreign_keys = ON"));
  Db->Exec(QStringLiteral("CREATE TABLE QVX_PADRES (ID INTEGER PRIMARY KEY, PADRE INTEGER REFERENCES QVX_PADRES (ID) "
                          "DEFERRABLE INITIALLY DEFERRED)"));
  Db->Comenzar();
  Db->Exec(QStringLiteral("INSERT INTO QVX_PADRES VALUES (1, 99)"));
  ASSERT_TRUE(Db->EnTransaccionMotor());
  EXPECT_THROW(Db->Confirmar(), EDatabaseError);
  EXPECT_FALSE(Db->EnTransaccion());
  EXPECT_FALSE(Db->EnTransaccionMotor());
  Db->Comenzar();
  Db->Exec(QStringLiteral("INSERT INTO QVX_PADRES VALUES (2, NULL)"));
  Db->Confirmar();
  EXPECT_EQ(Escalar(*Db, QStringLiteral("SELECT COUNT(*) FROM QVX_PADRES")).toInt(), 1);

  Db->Comenzar();
  EXPECT_THROW(Db->Exec(QStringLiteral("INSERT INTO QVX_PADRES VALUES (2, NULL)")), EDatabaseError);
  if (Pg()) {
    EXPECT_THROW(Db->Confirmar(), EDatabaseError);
  } else {
    Db->Confirmar();  // SQLite undoes the failed statement alone
  }
  EXPECT_FALSE(Db->EnTransaccionMotor());
  EXPECT_EQ(Escalar(*Db, QStringLiteral("SELECT COUNT(*) FROM QVX_PADRES")).toInt(), 1);
}

// UPPER over a float column give the same text on both engines: an integral value
// without ".0", a fraction as it is.
TEST_P(PruebaRobustez, UpperDeUnNumeroDaElMismoTextoEnAmbosMotores) {
  TServidorAplicacion s(Base->Config());
  const qlonglong empl = Escalar(*Db, QStringLiteral("SELECT MIN(COD_EMPL) FROM PZ_ORBEL")).toLongLong();
  ASSERT_GT(empl, 0);
  const int esperadas = Escalar(*Db, QStringLiteral("SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPL = ?"), {empl}).toInt();
  const QString n = QString::number(empl);
  for (const QString& condicion : {QStringLiteral("UPPER(COD_EMPL) = '%1'"),
                                   QStringLiteral("UPPER(COD_EMPL) LIKE '%1%'"), QStringLiteral("UPPER(COD_EMPL) IN ('%1')")}) {
    const TDataPacket p = s.AS_GetRecords(QStringLiteral("DtsPTemporal"), -1, grReset,
                                          QStringLiteral("SELECT COD_EMPL FROM PZ_ORBEL WHERE ") + condicion.arg(n), {});
    EXPECT_EQ(p.Rows.size(), esperadas) << condicion.arg(n).toStdString();
  }
  const TDataPacket f = s.AS_GetRecords(QStringLiteral("DtsPTemporal"), -1, grReset,
                                        QStringLiteral("SELECT UPPER(COD_EMPL + 0.5) AS U FROM PZ_ORBEL WHERE COD_EMPL = %1").arg(n), {});
  ASSERT_FALSE(f.Rows.isEmpty());
  EXPECT_EQ(f.Rows[0][0].toString(), n + QStringLiteral(".5"));
}

// Malformed deltas are refused whole, naming what is wrong; nothing is written.
TEST_P(PruebaRobustez, UnDeltaMalFormadoSeRechazaSinAplicarNada) {
  TServidorAplicacion s(Base->Config());
  const QString sql = QStringLiteral("SELECT FOR_NOTA, RMT_NOTA, TEM_NOTA FROM GN_NOTAS ORDER BY FOR_NOTA, RMT_NOTA");
  const TDataPacket p = s.AS_GetRecords(QStringLiteral("DtsPGnNotas"), -1, grReset, sql, {});
  ASSERT_GE(p.Rows.size(), 2);
  // A good modify of the first row, made wrong in one way per case; the second row is always good,
  // so a refusal that applied part of the delta would show.
  auto bueno = [&](int fila, const QString& tema) {
    TDeltaRow r;
    r.Kind = TUpdateKind::ukModify;
    r.RecId = fila + 1;
    r.OldValues = p.Rows[fila];
    r.NewValues = {QVariant(), QVariant(), tema};
    r.Changed = {false, false, true};
    return r;
  };
  struct TCaso {
    const char* Nombre;
    std::function<void(TDelta&)> Estropear;
    const char* Dice;
  };
  const std::vector<TCaso> casos = {
      {"new más corto que changed", [](TDelta& d) { d.Rows[1].NewValues = {QVariant()}; }, "«new»"},
      {"sin changed", [](TDelta& d) { d.Rows[1].Changed.clear(); }, "«changed»"},
      {"sin old", [](TDelta& d) { d.Rows[1].OldValues.clear(); }, "«old»"},
      {"baja sin old", [](TDelta& d) { d.Rows[1].Kind = TUpdateKind::ukDelete; d.Rows[1].OldValues.clear(); }, "«old»"},
      {"alta corta", [](TDelta& d) { d.Rows[1].Kind = TUpdateKind::ukInsert; d.Rows[1].NewValues = {"X"}; }, "«new»"},
      {"columna que no existe",
       [](TDelta& d) {
         d.Fields[2].Name = QStringLiteral("TEM_NOTAX");
         d.Fields[2].Origin.clear();
       },
       "TEM_NOTAX"},
      {"tipo equivocado",
       [](TDelta& d) {
         d.Rows[1].NewValues[1] = QStringLiteral("abc");
         d.Rows[1].Changed[1] = true;
       },
       "RMT_NOTA"},
      {"texto demasiado largo", [](TDelta& d) { d.Rows[1].NewValues[2] = QString(51, QLatin1Char('x')); }, "TEM_NOTA"},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nombre);
    TDelta d;
    d.TableName = QStringLiteral("GN_NOTAS");
    d.Fields = p.Fields;
    d.Rows << bueno(0, QStringLiteral("NO DEBE QUEDAR")) << bueno(1, QStringLiteral("TAMPOCO"));
    c.Estropear(d);
    QString mensaje;
    try {
      s.AS_ApplyUpdates(QStringLiteral("DtsPGnNotas"), d, -1);
    } catch (const EAppServerError& e) {
      mensaje = e.Message();
    }
    EXPECT_TRUE(mensaje.contains(QString::fromUtf8(c.Dice))) << mensaje.toStdString();
    EXPECT_EQ(Escalar(*Db, QStringLiteral("SELECT COUNT(*) FROM GN_NOTAS WHERE TEM_NOTA IN ('NO DEBE QUEDAR', 'TAMPOCO')")).toInt(), 0);
  }
  // The same delta, well formed, goes through.
  TDelta d;
  d.TableName = QStringLiteral("GN_NOTAS");
  d.Fields = p.Fields;
  d.Rows << bueno(0, QStringLiteral("PRIMERA")) << bueno(1, QStringLiteral("SEGUNDA"));
  EXPECT_EQ(s.AS_ApplyUpdates(QStringLiteral("DtsPGnNotas"), d, -1).ErrorCount, 0);
  EXPECT_EQ(Escalar(*Db, QStringLiteral("SELECT COUNT(*) FROM GN_NOTAS WHERE TEM_NOTA IN ('PRIMERA', 'SEGUNDA')")).toInt(), 2);

  // A parameter the statement does not name is an error, not an empty answer.
  QString mensaje;
  try {
    s.AS_GetRecords(QStringLiteral("DtsPGnNotas"), -1, grReset, sql + QString(), {{QStringLiteral("PST_OTRO"), TFieldType::ftString, "X"}});
  } catch (const EAppServerError& e) {
    mensaje = e.Message();
  }
  EXPECT_TRUE(mensaje.contains(QStringLiteral("PST_OTRO"))) << mensaje.toStdString();
}

// Another user's change to a memo or a blob column is a conflict, with that user's value in the
// server's current row; it is never overwritten silently.
TEST_P(PruebaRobustez, ElCambioDeOtroUsuarioEnUnMemoOUnBlobEsUnConflicto) {
  const QDateTime ahora = QDateTime::currentDateTime();
  Db->Ejecutar(QStringLiteral("INSERT INTO GN_DREPO (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_DREP, RMT_DREP, NOM_DREP, RUT_DREP, REP_PLAN) "
                          "VALUES ('ADMIN', ?, 'A', 'FrmPzOrbel', 1, 'PLANO', 'reportes/plano.qrp', ?)"),
           {Db->ValorParaMotor(ahora, TFieldType::ftDateTime), QByteArray("plano original")});
  struct TCaso {
    const char* Tabla;
    const char* Proveedor;
    const char* Sql;
    const char* Campo;
    const char* OtroCampo;  // a plain column the second user changes
    QVariant Primero, Segundo;
  };
  const std::vector<TCaso> casos = {
      {"GN_NOTAS", "DtsPGnNotas", "SELECT FOR_NOTA, RMT_NOTA, TEM_NOTA, LIT_NOTA FROM GN_NOTAS ORDER BY FOR_NOTA, RMT_NOTA", "LIT_NOTA",
       "TEM_NOTA", QStringLiteral("texto del primero"), QStringLiteral("texto del segundo")},
      {"GN_DREPO", "DtsPDRepo", "SELECT FOR_DREP, RMT_DREP, NOM_DREP, REP_PLAN FROM GN_DREPO", "REP_PLAN", "NOM_DREP",
       QByteArray("plano del primero"), QByteArray("plano del segundo")},
  };
  TServidorAplicacion a(Base->Config()), b(Base->Config());
  auto cambio = [](const TDataPacket& p, const char* tabla, const char* campo, const QVariant& valor) {
    TDelta d;
    d.TableName = QString::fromLatin1(tabla);
    d.Fields = p.Fields;
    TDeltaRow r;
    r.Kind = TUpdateKind::ukModify;
    r.RecId = 1;
    r.OldValues = p.Rows[0];
    r.NewValues = QVariantList(p.Fields.size());
    r.Changed = QList<bool>(p.Fields.size(), false);
    r.NewValues[p.FieldIndex(QString::fromLatin1(campo))] = valor;
    r.Changed[p.FieldIndex(QString::fromLatin1(campo))] = true;
    d.Rows << r;
    return d;
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Tabla);
    const TDataPacket pa = a.AS_GetRecords(QString::fromLatin1(c.Proveedor), -1, grReset, QString::fromLatin1(c.Sql), {});
    const TDataPacket pb = b.AS_GetRecords(QString::fromLatin1(c.Proveedor), -1, grReset, QString::fromLatin1(c.Sql), {});
    ASSERT_FALSE(pa.Rows.isEmpty());
    ASSERT_EQ(a.AS_ApplyUpdates(QString::fromLatin1(c.Proveedor), cambio(pa, c.Tabla, c.Campo, c.Primero), -1).ErrorCount, 0);
    // The second user changes the same large column, or only a plain one: both are conflicts.
    for (const auto& [campo, valor] : std::vector<std::pair<const char*, QVariant>>{{c.Campo, c.Segundo}, {c.OtroCampo, QStringLiteral("OTRO")}}) {
      const TApplyResult r = b.AS_ApplyUpdates(QString::fromLatin1(c.Proveedor), cambio(pb, c.Tabla, campo, valor), -1);
      ASSERT_EQ(r.ErrorCount, 1) << campo;
      EXPECT_EQ(r.Errors[0].ErrorCode, 1);
      ASSERT_TRUE(r.Errors[0].HasCurValues);
      EXPECT_EQ(r.Errors[0].CurValues.value(pb.FieldIndex(QString::fromLatin1(c.Campo))), c.Primero);
    }
  }
}

// A PostgreSQL session whose database connection the server drops opens it again: a read just
// works, a write says what happened and the next one works; the login stays.
TEST_P(PruebaRobustez, UnaConexionCaidaSeReabreParaLaSesion) {
  if (!Pg()) GTEST_SKIP() << "solo PostgreSQL";
  TServidorAplicacion s(Base->Config());
  QVariantList a;
  QString m;
  ASSERT_EQ(s.ProgramLogin({QString(), QStringLiteral("ADMIN"), QStringLiteral("Admin#2024"), QStringLiteral("C"), 1,
                            QStringLiteral("QPzOrbel"), QStringLiteral("127.0.0.1"), QStringLiteral("DCOM")},
                           a, m),
            0)
      << m.toStdString();
  // Every backend of the database but the test's own: the service's and the client login's alike.
  auto cortar = [&] {
    Db->Ejecutar(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
                                "AND pid <> pg_backend_pid()"));
    // The server side is gone once no other backend is left.
    for (int i = 0; i < 100; ++i) {
      if (Escalar(*Db, QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                      "AND pid <> pg_backend_pid()"))
              .toInt() == 0)
        break;
      QThread::msleep(20);
    }
  };
  const QString sql = QStringLiteral("SELECT COD_EMPR, NOM_EMPR FROM GN_EMPRE ORDER BY COD_EMPR");
  const qsizetype empresas = s.AS_GetRecords(QStringLiteral("DtsPTemporal"), -1, grReset, sql, {}).Rows.size();
  cortar();
  EXPECT_EQ(s.AS_GetRecords(QStringLiteral("DtsPTemporal"), -1, grReset, sql, {}).Rows.size(), empresas);
  cortar();
  EXPECT_TRUE(s.BuscarFechaServidor().isValid());

  // The mailbox view still knows the user on the new connection.
  const TDataPacket u = s.AS_GetRecords(QStringLiteral("DtsPTemporal"), -1, grReset,
                                        QStringLiteral("SELECT PAS_MBOX FROM GN_USUAR WHERE COD_USUA = 'ADMIN'"), {});
  ASSERT_EQ(u.Rows.size(), 1);
  EXPECT_FALSE(u.Rows[0][0].toString().isEmpty());

  // A connection found dead before anything of the statement was sent is opened again, and the
  // statement runs.
  QVariantList r;
  QString e;
  const QString update = QStringLiteral("UPDATE PZ_ORBEL SET ADJ_GUID = ADJ_GUID WHERE COD_EMPR = 1 AND TIP_APLI = 'NM'");
  ASSERT_EQ(s.EjecutarSQL({update}, r, e), 0) << e.toStdString();
  cortar();
  EXPECT_EQ(s.EjecutarSQL({update}, r, e), 0) << e.toStdString();
  // So is a delta, on the session's own connection.
  const TDataPacket notas = s.AS_GetRecords(QStringLiteral("DtsPGnNotas"), -1, grReset,
                                            QStringLiteral("SELECT FOR_NOTA, RMT_NOTA, TEM_NOTA FROM GN_NOTAS ORDER BY FOR_NOTA, RMT_NOTA"), {});
  ASSERT_FALSE(notas.Rows.isEmpty());
  TDelta d;
  d.TableName = QStringLiteral("GN_NOTAS");
  d.Fields = notas.Fields;
  TDeltaRow fila;
  fila.Kind = TUpdateKind::ukModify;
  fila.RecId = 1;
  fila.OldValues = notas.Rows[0];
  fila.NewValues = {QVariant(), QVariant(), QStringLiteral("TRAS EL CORTE")};
  fila.Changed = {false, false, true};
  d.Rows << fila;
  cortar();
  TApplyResult aplicado;
  EXPECT_EQ(Rechazo([&] { aplicado = s.AS_ApplyUpdates(QStringLiteral("DtsPGnNotas"), d, 0); }).toStdString(), "");
  EXPECT_EQ(aplicado.ErrorCount, 0);

  // An outage: while the database takes no connection every call fails with a message; once it is
  // back, each kind of connection of the session (the service's, the read connection, the client
  // login's for EjecutarSQL) opens again by itself.
  const QString base = Base->Config().Base;
  TConfigMotor otra = Db->Config();  // a database may not shut itself: from another one
  otra.Base = QStringLiteral("postgres");
  TMotor admin(otra);
  admin.Exec(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS false").arg(base));
  cortar();
  EXPECT_FALSE(Rechazo([&] { s.AS_GetRecords(QStringLiteral("DtsPTemporal"), 2, grReset, sql, {}); }).isEmpty());
  EXPECT_FALSE(Rechazo([&] { s.BuscarFechaServidor(); }).isEmpty());
  EXPECT_NE(s.EjecutarSQL({update}, r, e), 0);
  EXPECT_FALSE(e.isEmpty());
  admin.Exec(QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS true").arg(base));
  EXPECT_TRUE(s.BuscarFechaServidor().isValid());
  EXPECT_EQ(s.AS_GetRecords(QStringLiteral("DtsPTemporal"), 2, grReset, sql, {}).Rows.size(), 2);
  EXPECT_EQ(s.EjecutarSQL({update}, r, e), 0) << e.toStdString();
}

// A continuation never runs the statement again (rows already sent would come twice): after the
// end, or after the cursor was closed, it is an error.
TEST_P(PruebaRobustez, UnaContinuacionSinCursorNoRepiteFilas) {
  TServidorAplicacion s(Base->Config());
  const QString sql = QStringLiteral("SELECT COD_EMPR FROM GN_EMPRE ORDER BY COD_EMPR");
  const TDataPacket todo = s.AS_GetRecords(QStringLiteral("DtsPTemporal"), -1, grReset, sql, {});
  ASSERT_FALSE(todo.Rows.isEmpty());
  EXPECT_THROW(s.AS_GetRecords(QStringLiteral("DtsPTemporal"), 2, 0, sql, {}), EAppServerError);
  s.AS_GetRecords(QStringLiteral("DtsPTemporal"), 1, grReset, sql, {});
  s.AS_CloseProvider(QStringLiteral("DtsPTemporal"));
  EXPECT_THROW(s.AS_GetRecords(QStringLiteral("DtsPTemporal"), 2, 0, sql, {}), EAppServerError);
}

QVX_INSTANTIAR_MOTORES(PruebaRobustez);

}  // namespace
