/*
 * Builds and removes the throwaway databases that the engine-parameterised tests run on, and
 * supplies the logins, deltas and refusal messages those tests need. PruebaMotor::SetUp makes a
 * TBasePrueba, which finds or builds a template named after a fingerprint, then copies it under a
 * random name: a file copy for SQLite, a CREATE DATABASE for PostgreSQL. Parallel processes may
 * want the same template, so it is built under a lock and takes its final name only once it is
 * filled. Everything on disk lives under CarpetaPruebas, which is settled once per process.
 */
#include "BasesPrueba.h"

#include <cstdio>
#include <optional>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QThread>
#include <QUuid>

#include "DatosDemo.h"
#include "Excepciones.h"
#include "RolesPg.h"

namespace {

bool PgPedido() { return !qEnvironmentVariableIsEmpty("QVX_PG_HOST") || qEnvironmentVariable("QVX_REQUIRE_PG") == "1"; }

// A fingerprint of the schema, so that cached templates of an older schema are never reused.
QString HuellaEsquema() {
  QCryptographicHash h(QCryptographicHash::Sha1);
  for (const TTabla& t : TEsquema::Quorvex().Tablas()) {
    h.addData(t.Nombre.toUtf8());
    for (const TColumna& c : t.Columnas)
      h.addData(QStringLiteral("%1:%2:%3:%4:%5;").arg(c.Nombre).arg(int(c.Tipo)).arg(c.Tamano).arg(c.Escala).arg(c.Requerido).toUtf8());
    h.addData(t.Llave.join(',').toUtf8());
  }
  // The demo data lives in code: a rebuilt test program builds its templates again.
  const QFileInfo exe(QCoreApplication::applicationFilePath());
  // Path, time and size tie the fingerprint to one executable: two different test programs never
  // share a template, while parallel processes of the same build can.
  h.addData(exe.filePath().toUtf8());
  h.addData(QByteArray::number(exe.lastModified().toMSecsSinceEpoch()));
  h.addData(QByteArray::number(exe.size()));
  // Twelve digits keep the names short. The longest, qvx_tpl_vacia_ plus 12 digits plus _tmp, has
  // 30 characters, well under PostgreSQL's 63-byte limit, past which identifiers are cut.
  return QString::fromLatin1(h.result().toHex().left(12));
}

void Llenar(TMotor& m, bool demo) {
  m.CrearEsquema();
  if (demo) CrearDatosDemo(m);
}

// The login role the server under test uses: no superuser, a member of the client role only.
QString ServicioPg() { return qEnvironmentVariable("QVX_PG_SERVICIO", QStringLiteral("quorvex_servicio")); }

TConfigMotor ConfigPg(const QString& base) {
  TConfigMotor c;
  c.Tipo = TTipoMotor::PostgreSQL;
  c.Host = qEnvironmentVariable("QVX_PG_HOST", QStringLiteral("127.0.0.1"));
  c.Puerto = qEnvironmentVariableIntValue("QVX_PG_PORT");
  // An unset or non-numeric port reads as 0, which selects 55432.
  if (c.Puerto == 0) c.Puerto = 55432;
  c.Usuario = qEnvironmentVariable("QVX_PG_USER", QStringLiteral("postgres"));
  c.Clave = qEnvironmentVariable("QVX_PG_PASSWORD");
  c.Base = base;
  return c;
}

// Runs administrative statements on the server's "postgres" database.
class TAdminPg {
 public:
  TAdminPg() {
    const TConfigMotor c = ConfigPg(QStringLiteral("postgres"));
    // Qt registers connections by name and replaces one whose name is used again, so a random name
    // lets several of these objects coexist.
    FNombre = QStringLiteral("qvx_admin_") + QUuid::createUuid().toString(QUuid::Id128);
    FDb = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), FNombre);
    FDb.setHostName(c.Host);
    FDb.setPort(c.Puerto);
    FDb.setUserName(c.Usuario);
    FDb.setPassword(c.Clave);
    FDb.setDatabaseName(c.Base);
    FDb.setConnectOptions(QStringLiteral("connect_timeout=5"));
    if (!FDb.open()) FError = FDb.lastError().text();
    else Exec(QStringLiteral("SET client_min_messages TO warning"));
  }
  ~TAdminPg() {
    FDb.close();
    // The member must let go of the connection before removeDatabase, or Qt warns that it is still
    // in use.
    FDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(FNombre);
  }
  bool Abierta() const { return FError.isEmpty(); }
  const QString& Error() const { return FError; }
  bool Exec(const QString& sql, QString* err = nullptr) {
    QSqlQuery q(FDb);
    if (q.exec(sql)) return true;
    if (err) *err = q.lastError().text();
    return false;
  }
  bool Existe(const QString& base) {
    QSqlQuery q(FDb);
    q.prepare(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"));
    q.addBindValue(base);
    return q.exec() && q.next();
  }

 private:
  QString FNombre;
  QSqlDatabase FDb;
  QString FError;
};

QString CarpetaCache() {
  const QString d = CarpetaPruebas() + QStringLiteral("/bases");
  QDir().mkpath(d);
  return d;
}

// Templates of earlier builds, and copies left by crashed runs, pile up: those untouched for two
// days go, except the templates this program uses.
void LimpiarCache(const QString& huella) {
  // The static initialiser runs the sweep once per process, with the first fingerprint passed in.
  // The pattern also catches the .lock, -wal and -shm files beside a database.
  static const bool hecho = [&huella] {
    const QDateTime limite = QDateTime::currentDateTime().addDays(-2);
    for (const QFileInfo& f : QDir(CarpetaCache()).entryInfoList({QStringLiteral("*.sqlite*")}, QDir::Files))
      if (f.lastModified() < limite && !f.fileName().contains(huella)) QFile::remove(f.filePath());
    return true;
  }();
  Q_UNUSED(hecho);
}

}  // namespace

QString CarpetaPruebas() {
  static const QString carpeta = [] {
    // Static, so that the folder outlives this lambda and is deleted when the process ends.
    static std::optional<QTemporaryDir> propia;
    QString c = qEnvironmentVariable("QVX_PRUEBAS_DIR");
    if (c.isEmpty()) {
      propia.emplace(QDir::tempPath() + QStringLiteral("/qvx-pruebas-XXXXXX"));
      if (!propia->isValid()) {
        std::fprintf(stderr, "No se pudo crear la carpeta temporal de las pruebas: %s\n", qPrintable(propia->errorString()));
        return QString();
      }
      c = propia->path();
      // Child processes inherit the variable and use this folder instead of making their own.
      qputenv("QVX_PRUEBAS_DIR", QFile::encodeName(c));
    }
    // A variable that is set, even to nothing, counts as a choice and is left alone.
    if (!qEnvironmentVariableIsSet("QVX_CLAVE_BUZON") && !qEnvironmentVariableIsSet("QVX_ARCHIVO_CLAVE_BUZON"))
      qputenv("QVX_ARCHIVO_CLAVE_BUZON", QFile::encodeName(c + QStringLiteral("/clave-buzon.key")));
    return c;
  }();
  return carpeta;
}

QStringList TablasEscrituraPrueba() { return TablasEscrituraModulo() + QStringList{"GN_CCOST", "BI_EMPLE", "NM_CENTP"}; }

TOpcionesServidor OpcionesEscrituraAmplia() {
  TOpcionesServidor o;
  o.TablasEscritura = TablasEscrituraPrueba();
  return o;
}

QVariantList SesionPrueba(const QString& usuario, const QString& clave) {
  return {QStringLiteral("LLAVE"), usuario, clave, QStringLiteral("C"), 1, QStringLiteral("QPzOrbel"), QStringLiteral("127.0.0.1"),
          QStringLiteral("DCOM")};
}

QString Rechazo(const std::function<void()>& llamada) {
  try {
    llamada();
  } catch (const Exception& e) {
    // The marker stands in for an empty message, because an empty result means the call was
    // served. Exceptions of other types pass through to the caller.
    return e.Message().isEmpty() ? QStringLiteral("<sin mensaje>") : e.Message();
  }
  return {};
}

TDelta DeltaCambio(const TDataPacket& p, int fila, const QString& tabla, const QVariantMap& cambios) {
  TDelta d;
  d.TableName = tabla;
  d.Fields = p.Fields;
  TDeltaRow r;
  r.Kind = TUpdateKind::ukModify;
  // Record numbers count from one, so row 0 gets RecId 1.
  r.RecId = fila + 1;
  r.OldValues = p.Rows.at(fila);
  r.NewValues = QVariantList(p.Fields.size());
  // Fields missing from cambios keep a null new value with Changed false; the flag is what tells
  // them from a field deliberately set to null.
  r.Changed = QList<bool>(p.Fields.size(), false);
  for (auto it = cambios.begin(); it != cambios.end(); ++it) {
    const int i = p.FieldIndex(it.key());
    r.NewValues[i] = it.value();
    r.Changed[i] = true;
  }
  d.Rows << r;
  return d;
}

std::vector<TTipoMotor> MotoresPrueba() {
  std::vector<TTipoMotor> r{TTipoMotor::SQLite};
  // PostgreSQL cases are instantiated only when a host is named or PostgreSQL is required;
  // otherwise the suites exist for SQLite alone.
  if (PgPedido()) r.push_back(TTipoMotor::PostgreSQL);
  return r;
}

std::string NombreMotorPrueba(const ::testing::TestParamInfo<TTipoMotor>& info) {
  return info.param == TTipoMotor::SQLite ? "SQLite" : "PostgreSQL";
}

// A failed copy, connection or PostgreSQL setup does not throw: FMotivo takes the reason and
// FDisponible stays false, so callers check Disponible() before using Config().
TBasePrueba::TBasePrueba(TTipoMotor tipo, bool demo) {
  const QString plantilla = QStringLiteral("qvx_tpl_%1_%2").arg(demo ? "demo" : "vacia", HuellaEsquema());
  if (tipo == TTipoMotor::SQLite) {
    LimpiarCache(HuellaEsquema());
    // The template file is built once per schema and copied for every test.
    const QString archivoPlantilla = CarpetaCache() + QLatin1Char('/') + plantilla + QStringLiteral(".sqlite");
    {
      QLockFile cerrojo(archivoPlantilla + QStringLiteral(".lock"));
      // Two minutes instead of Qt's default of 30 seconds, so that a slow build is not mistaken
      // for an abandoned lock. The existence test comes after locking, so a process that waited
      // finds the finished template.
      cerrojo.setStaleLockTime(120000);
      cerrojo.lock();
      if (!QFile::exists(archivoPlantilla)) {
        // Building under another name means an interrupted build never passes for a template; the
        // next process deletes the leftover and starts again.
        const QString tmp = archivoPlantilla + QStringLiteral(".tmp");
        QFile::remove(tmp);
        {
          TConfigMotor c;
          c.Archivo = tmp;
          TMotor m(c);
          Llenar(m, demo);
          // Moves the write-ahead log into the main file. Only that file is renamed and copied, so
          // rows still in the log would be lost.
          m.Ejecutar(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        QFile::remove(tmp + QStringLiteral("-wal"));
        QFile::remove(tmp + QStringLiteral("-shm"));
        QFile::rename(tmp, archivoPlantilla);
      }
    }
    FConfig.Tipo = TTipoMotor::SQLite;
    FConfig.Archivo = CarpetaCache() + QStringLiteral("/t_") + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".sqlite");
    if (!QFile::copy(archivoPlantilla, FConfig.Archivo)) {
      FMotivo = QStringLiteral("no se pudo copiar %1").arg(archivoPlantilla);
      return;
    }
    QFile(FConfig.Archivo).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    FDisponible = true;
    return;
  }

  if (!PgPedido()) {
    FMotivo = QStringLiteral("no hay servidor PostgreSQL de pruebas (QVX_PG_HOST)");
    return;
  }
  TAdminPg admin;
  if (!admin.Abierta()) {
    FMotivo = QStringLiteral("no se pudo conectar al PostgreSQL de pruebas: ") + admin.Error();
    return;
  }
  // One template per schema, built under an advisory lock so parallel test processes share it.
  admin.Exec(QStringLiteral("SELECT pg_advisory_lock(771234)"));
  QString err;
  if (!admin.Existe(plantilla)) {
    // Same scheme as for SQLite: a leftover from an interrupted build is dropped, and the final
    // name appears only after the roles and data are in.
    const QString tmp = plantilla + QStringLiteral("_tmp");
    admin.Exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(tmp));
    if (!admin.Exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(tmp), &err)) {
      admin.Exec(QStringLiteral("SELECT pg_advisory_unlock(771234)"));
      FMotivo = err;
      return;
    }
    try {
      // The connection is local to the try block because PostgreSQL refuses to rename a database
      // that has open sessions.
      TMotor m(ConfigPg(tmp));
      PrepararRolesPg(m, ServicioPg(), QString(), [demo](TMotor& duenio) {
        if (demo) CrearDatosDemo(duenio);
      }, TablasEscrituraPrueba());
    } catch (const Exception& e) {
      admin.Exec(QStringLiteral("SELECT pg_advisory_unlock(771234)"));
      FMotivo = e.Message();
      return;
    }
    admin.Exec(QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(tmp, plantilla));
  }
  admin.Exec(QStringLiteral("SELECT pg_advisory_unlock(771234)"));
  const QString base = QStringLiteral("qvx_t_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
  bool creada = false;
  // PostgreSQL will not copy a template while another session is connected to it. Twenty tries
  // with 100 ms pauses wait about two seconds in all; err keeps the last failure.
  for (int intento = 0; intento < 20 && !creada; ++intento) {
    creada = admin.Exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(base, plantilla), &err);
    if (!creada) QThread::msleep(100);  // another process is copying the template right now
  }
  if (!creada) {
    FMotivo = err;
    return;
  }
  FAdmin = ConfigPg(base);
  // Both configurations name the same database and differ only in login: FAdmin keeps the
  // administrative user, FConfig gets the service role.
  FConfig = FAdmin;
  FConfig.Usuario = ServicioPg();
  FConfig.Clave = qEnvironmentVariable("QVX_PG_SERVICIO_CLAVE");
  FDisponible = true;
}

TBasePrueba::~TBasePrueba() {
  // Without a finished database there is nothing to remove.
  if (!FDisponible) return;
  if (FConfig.Tipo == TTipoMotor::SQLite) {
    for (const char* suf : {"", "-wal", "-shm"}) QFile::remove(FConfig.Archivo + QLatin1String(suf));
    return;
  }
  TAdminPg admin;
  // FORCE ends sessions still connected, which would otherwise make the drop fail.
  if (admin.Abierta()) admin.Exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(FConfig.Base));
}

std::unique_ptr<TMotor> TBasePrueba::Conectar() const {
  // FAdmin is filled in only for PostgreSQL; SQLite has no roles, so both kinds of connection
  // share FConfig.
  return std::make_unique<TMotor>(FConfig.Tipo == TTipoMotor::PostgreSQL ? FAdmin : FConfig);
}

void PruebaMotor::SetUp() {
  Base = std::make_unique<TBasePrueba>(GetParam(), ConDemo());
  if (!Base->Disponible()) {
    // SQLite needs no server, so its absence is always a failure. FAIL and GTEST_SKIP both return
    // from SetUp.
    if (GetParam() == TTipoMotor::SQLite || qEnvironmentVariable("QVX_REQUIRE_PG") == "1")
      FAIL() << "Base de pruebas no disponible: " << Base->Motivo().toStdString();
    GTEST_SKIP() << Base->Motivo().toStdString();
  }
}
