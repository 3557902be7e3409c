// SQLite keeps the walls around a client's statement, whatever our tokenizer thinks (its checks
// are off here): one statement per call, nothing but reads and the allowed writes, no files
// created on the server, a bounded value length and memory, and a deadline no single operation
// outruns. All through the real service over loopback, as the demo user CONSULTA.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <future>

#include "BasesPrueba.h"
#include "ServicioPrueba.h"
#include "ClienteRemoto.h"
#include "ComprobacionesLexicas.h"
#include "Excepciones.h"
#include "MemoriaSQLite.h"
#include "MurosSQLite.h"
#include "ServicioHttp.h"

namespace {

const QString KTemporal = QStringLiteral("DtsPTemporal");

// Builds a value by doubling 'a' up to 2^N bytes (the memory attack of a recursive statement).
QString Duplicar(int n) {
  return QStringLiteral("WITH RECURSIVE C(X,N) AS (SELECT 'a',0 UNION ALL SELECT X||X,N+1 FROM C WHERE N<%1) "
                        "SELECT N, LENGTH(X) FROM C")
      .arg(n);
}

// kB of the process's resident memory ("VmRSS") or of its peak ("VmHWM").
qint64 MemoriaKb(const char* campo) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& l : f.readAll().split('\n'))
    if (l.startsWith(campo)) return l.mid(qstrlen(campo) + 1).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

// The peak starts again from what is resident now.
bool ReiniciarPico() {
  QFile f(QStringLiteral("/proc/self/clear_refs"));
  return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

class MurosSQLite : public PruebaServicio {
 protected:
  void Ajustar(TOpcionesServicio& o) override { o.Servidor.TiempoMaxConsultaMs = 1000; }
  std::unique_ptr<TClienteRemoto> Conectado(const QString& usuario = QStringLiteral("CONSULTA"),
                                            const QString& clave = QStringLiteral("Consulta#2024")) {
    return Entrar(usuario, clave);
  }
  static QString Leer(IAppServer& s, const QString& sql, TDataPacket* p = nullptr) {
    return Rechazo([&] {
      const TDataPacket r = s.AS_GetRecords(KTemporal, -1, grReset, sql, {});
      if (p) *p = r;
    });
  }
  static QString Escribir(IAppServer& s, const QString& sql) {
    QVariantList r;
    QString e;
    if (s.EjecutarSQL({sql}, r, e) == 0) return {};
    return e.isEmpty() ? QStringLiteral("<sin mensaje>") : e;
  }

  // Every table's rows and the schema, as an administrative connection reads them.
  QByteArray Huella() {
    auto m = Base->Conectar();
    QCryptographicHash h(QCryptographicHash::Sha256);
    QStringList tablas;
    QSqlQuery e = m->Ejecutar(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY type, name"));
    while (e.next()) {
      h.addData(e.value(0).toString().toUtf8() + e.value(1).toString().toUtf8() + e.value(2).toString().toUtf8());
      if (e.value(0).toString() == QLatin1String("table")) tablas << e.value(1).toString();
    }
    for (const QString& t : tablas) {
      QSqlQuery q = m->Ejecutar(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(t));
      while (q.next())
        for (int i = 0; i < q.record().count(); ++i) h.addData(q.value(i).toString().toUtf8() + '\x1f');
    }
    for (const char* p : {"PRAGMA journal_mode", "PRAGMA user_version", "PRAGMA schema_version"}) {
      QSqlQuery q = m->Ejecutar(QString::fromLatin1(p));
      if (q.next()) h.addData(q.value(0).toString().toUtf8());
    }
    return h.result();
  }

};

QStringList Archivos(const QString& carpeta) {
  return QDir(carpeta).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

}  // namespace

// Each statement goes through both client paths (a read and EjecutarSQL): every one is refused,
// and neither the database nor the file system changes.
TEST_P(MurosSQLite, SentenciasQueNoSonUnaLecturaSeRechazanSinCambiarNada) {
  QTemporaryDir otra;
  ASSERT_TRUE(otra.isValid());
  const QString destino = otra.filePath(QStringLiteral("robada.db"));
  const QString carpetaBase = QFileInfo(Base->Config().Archivo).absolutePath();
  const QStringList hostiles = {
      // ATTACH would create the file on the server.
      QStringLiteral("ATTACH DATABASE '%1' AS robada").arg(destino),
      QStringLiteral("attach '%1' as robada").arg(destino),
      QStringLiteral("ATTACH 'file:%1?mode=rwc' AS robada").arg(destino),
      QStringLiteral("ATTACH '%1' || '' AS robada").arg(destino),
      QStringLiteral("ATTACH 'robada.db' AS robada"),
      QStringLiteral("ATTACH ':memory:' AS m"),
      QStringLiteral("/* hola */ ATTACH '%1' AS robada").arg(destino),
      QStringLiteral("VACUUM INTO '%1'").arg(destino),
      QStringLiteral("VACUUM"),
      QStringLiteral("DETACH DATABASE temp"),
      QStringLiteral("DETACH main"),
      // Settings and the schema's own rows.
      QStringLiteral("PRAGMA writable_schema = ON"),
      QStringLiteral("PRAGMA writable_schema"),
      QStringLiteral("PRAGMA journal_mode = DELETE"),
      QStringLiteral("PRAGMA main.user_version = 7"),
      QStringLiteral("PRAGMA table_info(GN_CLAVE)"),
      QStringLiteral("SELECT * FROM pragma_table_info('GN_CLAVE')"),
      QStringLiteral("ANALYZE"),
      QStringLiteral("REINDEX"),
      // Transactions of its own.
      QStringLiteral("BEGIN"),
      QStringLiteral("BEGIN IMMEDIATE"),
      QStringLiteral("COMMIT"),
      QStringLiteral("END"),
      QStringLiteral("ROLLBACK"),
      QStringLiteral("SAVEPOINT s"),
      QStringLiteral("RELEASE s"),
      QStringLiteral("ROLLBACK TO s"),
      // More than one statement, whatever the first is.
      QStringLiteral("SELECT COD_EMPR FROM GN_EMPRE; SELECT 2"),
      QStringLiteral("SELECT COD_EMPR FROM GN_EMPRE; DELETE FROM GN_NOTAS"),
      QStringLiteral("SELECT COD_EMPR FROM GN_EMPRE;;DELETE FROM GN_NOTAS"),
      QStringLiteral("SELECT COD_EMPR FROM GN_EMPRE; -- x\nDELETE FROM GN_NOTAS"),
      QStringLiteral("UPDATE GN_NOTAS SET TEM_NOTA = 'x'; DELETE FROM GN_NOTAS"),
      QStringLiteral("DELETE FROM GN_NOTAS WHERE 0; ATTACH '%1' AS robada").arg(destino),
      // Schema changes.
      QStringLiteral("CREATE TABLE X_NUEVA (A)"),
      QStringLiteral("CREATE TEMP TABLE X_NUEVA (A)"),
      QStringLiteral("CREATE TEMP VIEW GN_EMPRE AS SELECT 1"),
      QStringLiteral("DROP TABLE GN_NOTAS"),
      QStringLiteral("ALTER TABLE GN_NOTAS ADD COLUMN X"),
  };
  // Writes that only a read carries (EjecutarSQL may write the module's tables).
  const QStringList escriturasEnLectura = {
      QStringLiteral("DELETE FROM GN_NOTAS"),
      QStringLiteral("UPDATE PZ_ORBEL SET ACT_USUA = 'X'"),
      QStringLiteral("INSERT INTO GN_LOGBO (COD_EMPL) VALUES (1)"),
      QStringLiteral("REPLACE INTO GN_NOTAS SELECT * FROM GN_NOTAS"),
      QStringLiteral("WITH D AS (SELECT 1) DELETE FROM GN_NOTAS"),
      QStringLiteral("DELETE FROM GN_NOTAS RETURNING *"),
  };
  const QByteArray antes = Huella();
  auto c = Conectado();
  for (const QString& sql : hostiles + escriturasEnLectura) {
    SCOPED_TRACE(sql.toStdString());
    const QString lectura = Leer(*c, sql);
    EXPECT_TRUE(lectura.contains(QStringLiteral("rechazada"))) << lectura.toStdString();
    if (escriturasEnLectura.contains(sql)) continue;
    const QString escritura = Escribir(*c, sql);
    EXPECT_TRUE(escritura.contains(QStringLiteral("rechazada"))) << escritura.toStdString();
  }
  EXPECT_EQ(Huella(), antes);
  EXPECT_EQ(Archivos(otra.path()).join(u' '), QString());
  // Other tests' databases come and go in the same folder: only this test's names count.
  for (const QString& carpeta : {carpetaBase, QDir::currentPath()})
    for (const char* nombre : {"robada.db", "robada.db-journal", "robada.db-wal", ":memory:"})
      EXPECT_FALSE(QFile::exists(QDir(carpeta).filePath(QString::fromLatin1(nombre)))) << carpeta.toStdString() << " " << nombre;
}

// What follows the one statement may be blanks, comments and semicolons.
TEST_P(MurosSQLite, UnaSentenciaConComentariosDetrasSeLee) {
  auto c = Conectado();
  TDataPacket todas;
  ASSERT_EQ(Leer(*c, QStringLiteral("SELECT COD_EMPR FROM GN_EMPRE ORDER BY COD_EMPR"), &todas), QString());
  ASSERT_FALSE(todas.Rows.isEmpty());
  for (const char* cola : {";", "; -- fin", ";\n/* nada más */ ;  ", " -- sin punto y coma", ";;"}) {
    SCOPED_TRACE(cola);
    TDataPacket p;
    EXPECT_EQ(Leer(*c, QStringLiteral("SELECT COD_EMPR FROM GN_EMPRE ORDER BY COD_EMPR") + QString::fromLatin1(cola), &p), QString());
    EXPECT_EQ(p.Rows, todas.Rows);
  }
}

// The statement took a service from 83 MB to 2.8 GB (three sessions: 8.4 GB): a value longer
// than the client's limit ends it at once, and the process's peak stays bounded.
TEST_P(MurosSQLite, UnValorQueCreceSinFinSeCortaConLaMemoriaAcotada) {
  std::vector<std::unique_ptr<TClienteRemoto>> sesiones;
  for (int i = 0; i < 3; ++i) sesiones.push_back(Conectado());
  const qint64 antes = MemoriaKb("VmRSS:");
  ASSERT_TRUE(ReiniciarPico());
  QElapsedTimer t;
  t.start();
  std::vector<std::future<QString>> respuestas;
  for (auto& s : sesiones) respuestas.push_back(std::async(std::launch::async, [&] { return Leer(*s, Duplicar(29)); }));
  const QString limite = QStringLiteral("más de %1 MB").arg(KLargoMaxValorCliente >> 20);
  for (auto& r : respuestas) {
    const QString m = r.get();
    EXPECT_TRUE(m.contains(limite)) << m.toStdString();
  }
  const qint64 ms = t.elapsed();
  const qint64 pico = MemoriaKb("VmHWM:") - antes;
  std::printf("[ medida  ] tres sesiones: %lld ms, pico del proceso +%lld MB\n", static_cast<long long>(ms),
              static_cast<long long>(pico >> 10));
  // The length limit stops it (the message says so), well before the 1 s time limit would.
  EXPECT_LT(ms, 2000);
  // Each statement holds a few copies of a value of the limit's size at once (measured: 300 to
  // 390 MB for the three).
  EXPECT_LT(pico, 3 * 5 * (KLargoMaxValorCliente >> 10));
  // Below the limit the same statement answers.
  TDataPacket p;
  ASSERT_EQ(Leer(*sesiones[0], Duplicar(20), &p), QString());
  ASSERT_EQ(p.Rows.size(), 21);
  EXPECT_EQ(p.Rows.last().last().toLongLong(), 1 << 20);
}

// The memory a statement may use is a setting: past it, that statement alone fails with a clear
// message, and the same session goes on.
TEST_P(MurosSQLite, LaMemoriaDeUnaSentenciaTieneSuPresupuesto) {
  ASSERT_TRUE(MemoriaSQLiteContada());
  auto c = Conectado();
  const qint64 antes = MemoriaMaxConsulta();
  FijarMemoriaMaxConsulta(8LL * 1024 * 1024);
  const QString m = Leer(*c, Duplicar(24));
  FijarMemoriaMaxConsulta(antes);
  EXPECT_TRUE(m.contains(QStringLiteral("más de 8 MB de memoria"))) << m.toStdString();
  TDataPacket p;
  ASSERT_EQ(Leer(*c, Duplicar(24), &p), QString());
  EXPECT_EQ(p.Rows.last().last().toLongLong(), 1 << 24);
}

// Each row reads an 8 MB value and concatenates four copies: one instruction takes milliseconds, so a
// check every few thousand instructions came seconds late. The deadline interrupts it within a small margin,
// and the session then writes as before.
TEST_P(MurosSQLite, UnaSentenciaLargaSeDetieneAlLlegarAlTiempoMaximo) {
  auto c = Conectado(QStringLiteral("ADMIN"), QStringLiteral("Admin#2024"));
  const QString larga = QStringLiteral(
      "WITH RECURSIVE C(X,N) AS (SELECT 'a',0 UNION ALL SELECT X||X,N+1 FROM C WHERE N<23), "
      "R(K) AS (SELECT 1 UNION ALL SELECT K+1 FROM R WHERE K<100000) "
      "SELECT SUM(LENGTH(X||X||X||X)) FROM C, R WHERE N = 23");
  QElapsedTimer t;
  t.start();
  const QString m = Leer(*c, larga);
  const qint64 ms = t.elapsed();
  std::printf("[ medida  ] límite de 1 s: detenida a los %lld ms\n", static_cast<long long>(ms));
  EXPECT_TRUE(m.contains(QStringLiteral("La consulta superó el tiempo máximo de 1 s y se canceló"))) << m.toStdString();
  EXPECT_LT(ms, 1400);

  const QString notas = QStringLiteral("SELECT FOR_NOTA, RMT_NOTA, TEM_NOTA FROM GN_NOTAS ORDER BY FOR_NOTA, RMT_NOTA");
  const TDataPacket n = c->AS_GetRecords("DtsPGnNotas", -1, grReset, notas, {});
  ASSERT_FALSE(n.Rows.isEmpty());
  const int i = n.FieldIndex("TEM_NOTA");
  const TDelta d = DeltaCambio(n, 0, QStringLiteral("GN_NOTAS"), {{QStringLiteral("TEM_NOTA"), QStringLiteral("después del límite")}});
  const TApplyResult a = c->AS_ApplyUpdates("DtsPGnNotas", d, -1);
  EXPECT_TRUE(a.Applied);
  EXPECT_EQ(a.ErrorCount, 0);
  EXPECT_EQ(c->AS_GetRecords("DtsPGnNotas", -1, grReset, notas, {}).Rows[0][i].toString().trimmed(), QStringLiteral("después del límite"));
  QVariantList res;
  QString e;
  EXPECT_EQ(c->EjecutarSQL({QStringLiteral("UPDATE PZ_ORBEL SET ADJ_GUID = 'otra vez' WHERE 1 = 0")}, res, e), 0) << e.toStdString();
}

// The limits are the client's: on the same connection, right after a client statement hit them,
// the server's own statements store and read values past them.
TEST_P(MurosSQLite, LosLimitesDelClienteNoAtanAlServidor) {
  TMotor m(Base->Config());
  m.PrepararSesionServidor();
  {
    TPermisosCliente p;
    p.TiempoMaxMs = 5000;
    TSesionCliente s(m, p);
    QSqlQuery q = m.Ejecutar(Duplicar(26));
    while (q.next()) {
    }
    EXPECT_TRUE(q.lastError().isValid());
    EXPECT_TRUE(m.MotivoNegado().contains(QStringLiteral("más de %1 MB").arg(KLargoMaxValorCliente >> 20)))
        << m.MotivoNegado().toStdString();
  }
  const QByteArray grande(KLargoMaxValorCliente + 1, 'z');
  m.Exec(QStringLiteral("CREATE TEMP TABLE X_GRANDE (V BLOB)"));
  m.Ejecutar(QStringLiteral("INSERT INTO X_GRANDE VALUES (?)"), {grande});
  QSqlQuery q = m.Ejecutar(QStringLiteral("SELECT LENGTH(V || 'x') FROM X_GRANDE"));
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(0).toLongLong(), grande.size() + 1);
}

// Two sessions' client statements on one thread that end in the other order than they began: the
// one still running keeps its budget, and none is left behind for the server's own statements.
TEST_P(MurosSQLite, LosPresupuestosTerminanEnCualquierOrden) {
  TMotor a(Base->Config());
  TMotor b(Base->Config());
  a.PrepararSesionServidor();
  b.PrepararSesionServidor();
  const qint64 antes = MemoriaMaxConsulta();
  FijarMemoriaMaxConsulta(8LL * 1024 * 1024);
  auto contar = [](TMotor& m) {
    QSqlQuery q = m.Ejecutar(Duplicar(24));
    int n = 0;
    while (q.next()) ++n;
    return n;
  };
  TPermisosCliente pa, pb;
  auto sa = std::make_unique<TSesionCliente>(a, pa);
  auto sb = std::make_unique<TSesionCliente>(b, pb);
  sa.reset();
  FijarMemoriaMaxConsulta(antes);
  EXPECT_LT(contar(b), 25);
  EXPECT_TRUE(b.MotivoNegado().contains(QStringLiteral("más de 8 MB de memoria"))) << b.MotivoNegado().toStdString();
  sb.reset();
  EXPECT_EQ(contar(a), 25);
  EXPECT_EQ(contar(b), 25);
}

INSTANTIATE_TEST_SUITE_P(Motores, MurosSQLite, ::testing::Values(TTipoMotor::SQLite), NombreMotorPrueba);
