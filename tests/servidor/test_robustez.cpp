// The server's data path under faults, on both engines: failed commits, malformed deltas and
// statements, values the engines would read differently.
#include <gtest/gtest.h>

#include <QSqlQuery>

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

QVX_INSTANTIAR_MOTORES(PruebaRobustez);

}  // namespace
