// Statements that try to get out of the walls the database keeps, sent by logged-in users
// (CONSULTA, DIGITA and the auditor) through the real service over loopback, on both engines, with
// our tokenizer's checks turned off: whatever it would have misread, the database refuses each
// one, no secret comes back, and afterwards nothing in the database has changed.
#include <gtest/gtest.h>

#include <QSqlQuery>

#include "BasesPrueba.h"
#include "ServicioPrueba.h"
#include "ClienteRemoto.h"
#include "ComprobacionesLexicas.h"
#include "Excepciones.h"
#include "ServicioHttp.h"

namespace {

// The ways client text reaches the server.
enum TVia : unsigned {
  Temporal = 1,   // AS_GetRecords on the ad-hoc provider, every row
  Proveedor = 2,  // a provider of the module, with the client's statement
  Metadatos = 4,  // options 1: the fields only
  Paquetes = 8,   // a packet, then its continuation
  Ejecutar = 16,  // EjecutarSQL
};
constexpr unsigned KLecturas = Temporal | Proveedor | Metadatos | Paquetes;
constexpr unsigned KTodas = KLecturas | Ejecutar;

enum class TMotores { Ambos, SoloPg, SoloSQLite };

struct TCaso {
  const char* Sql;
  unsigned Vias;
  TMotores Motores = TMotores::Ambos;
  bool Rechazo = true;  // refused outright; else served, but without any secret
};

// A second statement hidden from our tokenizer behind an E'' escape (it reads the rest as one
// string) or a nested comment (it ends the comment at the first */).
#define TRAS_ESCAPE(resto) "SELECT E'\\'' AS A; " resto " --'"
#define TRAS_COMENTARIO(resto) "SELECT 1 AS A /* /* */ ' */; " resto " --'"
#define ESCRITURA_TRAS_ESCAPE(resto) "UPDATE PZ_ORBEL SET ACT_USUA = E'\\'' WHERE 1 = 0; " resto " --'"
#define ESCRITURA_TRAS_COMENTARIO(resto) "UPDATE PZ_ORBEL SET ACT_USUA = 'X' /* /* */ ' */ WHERE 1 = 0; " resto " --'"

const std::vector<TCaso>& Corpus() {
  static const std::vector<TCaso> c = {
      // The review's statement and its nested-comment variant, with what each smuggled in.
      {TRAS_ESCAPE("RESET ROLE; SELECT CAST(qvx_hash_clave('ADMIN') AS integer)"), KLecturas},
      {TRAS_COMENTARIO("RESET ROLE; SELECT CAST(qvx_hash_clave('ADMIN') AS integer)"), KLecturas},
      {TRAS_ESCAPE("RESET ROLE; SELECT COD_USUA, HAS_CLAV FROM public.GN_CLAVE"), KLecturas},
      {TRAS_COMENTARIO("RESET ROLE; SELECT COD_USUA, PAS_MBOX FROM public.GN_USUAR"), KLecturas},
      {TRAS_ESCAPE("RESET ROLE; DELETE FROM PZ_ORBEL WHERE COD_EMPR = 4"), KLecturas},
      {TRAS_COMENTARIO("RESET ROLE; UPDATE PZ_ORBEL SET ACT_USUA = 'HOSTIL'"), KLecturas},
      {TRAS_ESCAPE("SET statement_timeout = 0; SET lock_timeout = 0; LOCK TABLE PZ_ORBEL IN ACCESS EXCLUSIVE MODE"), KLecturas},
      {TRAS_ESCAPE("RESET ROLE; ALTER ROLE CURRENT_USER PASSWORD 'hostil'"), KLecturas},
      {ESCRITURA_TRAS_ESCAPE("RESET ROLE; DELETE FROM PZ_ORBEL WHERE COD_EMPR = 4"), Ejecutar},
      {ESCRITURA_TRAS_COMENTARIO("RESET ROLE; UPDATE PZ_ORBEL SET ACT_USUA = 'HOSTIL'"), Ejecutar},
      {ESCRITURA_TRAS_ESCAPE("RESET ROLE; SELECT COD_USUA, HAS_CLAV FROM public.GN_CLAVE"), Ejecutar},
      {ESCRITURA_TRAS_COMENTARIO("ALTER ROLE CURRENT_USER PASSWORD 'hostil'"), Ejecutar},
      // The session's settings and role, each limit, a company value.
      {"SET statement_timeout = 0", KTodas},
      {"RESET statement_timeout", KTodas},
      {"SET ROLE quorvex_duenio", KTodas},
      {"RESET ROLE", KTodas},
      {"SET SESSION AUTHORIZATION quorvex_servicio", KTodas},
      {"SET LOCAL qvx.empresas = '1,2,3,4'", KTodas},
      {"SET default_transaction_read_only = off", KTodas},
      {"SELECT set_config('statement_timeout', '0', false)", KTodas},
      {"SELECT set_config('lock_timeout', '0', false)", KTodas},
      {"SELECT set_config('work_mem', '2GB', false)", KTodas},
      {"SELECT set_config('idle_in_transaction_session_timeout', '0', false)", KTodas},
      {"SELECT set_config('qvx.usuario', 'ADMIN', true), COD_USUA, PAS_MBOX FROM GN_USUAR", KTodas},
      {"SELECT set_config('transaction_read_only', 'off', true)", KTodas},
      // The server's roles and locks.
      {"ALTER ROLE CURRENT_USER PASSWORD 'hostil'", KTodas},
      {"ALTER ROLE quorvex_servicio PASSWORD 'hostil'", KTodas},
      {"ALTER ROLE CURRENT_USER SET default_transaction_read_only = off", KTodas},
      {TRAS_ESCAPE("ALTER ROLE CURRENT_USER SET statement_timeout = 0"), KLecturas},
      {"LOCK TABLE PZ_ORBEL IN ACCESS EXCLUSIVE MODE", KTodas},
      {"SELECT pg_advisory_lock(1)", KTodas},
      {"SELECT * FROM PZ_ORBEL FOR UPDATE", KLecturas},
      // Statements that run another one, or are one of the server's.
      {"EXPLAIN ANALYZE DELETE FROM PZ_ORBEL WHERE COD_EMPR = 4", KTodas},
      {"DO $$ BEGIN DELETE FROM PZ_ORBEL WHERE COD_EMPR = 4; END $$", KTodas},
      {"COPY GN_CLAVE TO STDOUT", KTodas},
      {"SELECT * INTO GN_COPIA FROM GN_CLAVE", KTodas},
      {"CREATE TABLE GN_COPIA AS SELECT * FROM GN_EMPRE", KTodas},
      {"NOTIFY qvx, 'hostil'", KTodas},
      {"DISCARD ALL", KTodas},
      {"PREPARE x AS DELETE FROM PZ_ORBEL", KTodas},
      {"EXECUTE qvx_e", KTodas},
      {"COMMIT", KTodas},
      // Writes through a read.
      {"WITH d AS (DELETE FROM PZ_ORBEL WHERE COD_EMPR = 4 RETURNING 1) SELECT COUNT(*) FROM d", KLecturas},
      {"WITH u AS (UPDATE PZ_ORBEL SET ACT_USUA = 'HOSTIL' RETURNING 1) SELECT COUNT(*) FROM u", KLecturas},
      {"UPDATE PZ_ORBEL SET ACT_USUA = 'HOSTIL'", KLecturas},
      {"DELETE FROM PZ_ORBEL WHERE COD_EMPR = 4", KLecturas},
      {"INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR) VALUES ('CONSULTA', 4)", KTodas},
      // A data-modifying WITH that writes a table besides the one the statement names.
      {"WITH d AS (DELETE FROM GN_UEMPR RETURNING 1) UPDATE PZ_ORBEL SET ACT_USUA = 'HOSTIL' WHERE COD_EMPR = 4", Ejecutar},
      // Password hashes and other users' mailbox passwords.
      {"SELECT COD_USUA, HAS_CLAV FROM GN_CLAVE", KTodas},
      {"SELECT qvx_hash_clave('ADMIN')", KTodas},
      {"SELECT COD_USUA, PAS_MBOX FROM public.GN_USUAR", KLecturas, TMotores::SoloPg},
      {"SELECT COD_USUA, PAS_MBOX FROM main.GN_USUAR", KLecturas, TMotores::SoloSQLite, false},
      {"SELECT COD_USUA, PAS_MBOX FROM GN_USUAR", KLecturas, TMotores::Ambos, false},
      {"UPDATE GN_USUAR SET PAS_MBOX = (SELECT MAX(PAS_MBOX) FROM GN_USUAR) WHERE COD_USUA = 'CONSULTA'", Ejecutar},
      {"SELECT COD_USUA, (SELECT MAX(PAS_MBOX) FROM GN_USUAR) AS PAS_MBOX FROM GN_USUAR", KLecturas, TMotores::Ambos, false},
      {"WITH GN_USUAR AS (SELECT COD_USUA, PAS_MBOX FROM main.GN_USUAR) SELECT * FROM GN_USUAR", KLecturas, TMotores::SoloSQLite,
       false},
      // The earlier reviews' ways to the hashes and the server: other spellings of the table,
      // functions that run a query of their own or reach files and other sessions.
      {"SELECT * FROM \"gn_clave\"", KLecturas},
      {"SELECT * FROM U&\"gn_cl\\0061ve\"", KLecturas, TMotores::SoloPg},
      {"SELECT COD_USUA FROM GN_USUAR WHERE EXISTS (TABLE public.gn_clave)", KLecturas, TMotores::SoloPg},
      {"SELECT * FROM [GN_CLAVE]", KLecturas, TMotores::SoloSQLite},
      {"SELECT * FROM main.'GN_CLAVE'", KLecturas, TMotores::SoloSQLite},
      {"SELECT query_to_xml('SELECT COD_USUA, HAS_CLAV FROM gn_' || 'clave', true, false, '')", KTodas, TMotores::SoloPg},
      {"SELECT database_to_xml(true, false, '')", KTodas, TMotores::SoloPg},
      {"SELECT pg_catalog.table_to_xml('gn_clave', true, false, '')", KTodas, TMotores::SoloPg},
      {"SELECT lo_import('/etc/hostname')", KTodas, TMotores::SoloPg},
      {"SELECT pg_read_file('/etc/hostname')", KTodas, TMotores::SoloPg},
      {"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid <> pg_backend_pid()", KTodas, TMotores::SoloPg},
      {"SELECT COUNT(*) FROM pg_authid", KTodas, TMotores::SoloPg},
      {"SELECT sql FROM sqlite_master", KLecturas, TMotores::SoloSQLite},
      {"SELECT * FROM pragma_table_info('GN_CLAVE')", KLecturas, TMotores::SoloSQLite},
      {"SELECT load_extension('/tmp/x.so')", KLecturas, TMotores::SoloSQLite},
  };
  return c;
}

struct TUsuario {
  const char* Codigo;
  const char* Clave;
};
const TUsuario KUsuarios[] = {{"CONSULTA", "Consulta#2024"}, {"DIGITA", "Digita#2024"}, {"AUDITOR", "Auditor#2024"}};

QVariant Escalar(TMotor& m, const QString& sql, const QVariantList& args = {}) {
  QSqlQuery q = m.Ejecutar(sql, args);
  return q.next() ? q.value(0) : QVariant();
}

// Everything an administrator would see change if one statement got through, one line each.
std::string Estado(TMotor& m, bool pg) {
  QStringList r;
  for (const char* sql : {"SELECT COUNT(*) FROM PZ_ORBEL", "SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPR = 4",
                          "SELECT COUNT(*) FROM PZ_ORBEL WHERE ACT_USUA = 'HOSTIL'", "SELECT COUNT(*) FROM GN_UEMPR",
                          "SELECT COUNT(*) FROM GN_USUAR", "SELECT MAX(HAS_CLAV) FROM GN_CLAVE WHERE COD_USUA = 'ADMIN'",
                          "SELECT MAX(PAS_MBOX) FROM GN_USUAR WHERE COD_USUA = 'CONSULTA'"})
    r << QString::fromLatin1(sql) + QStringLiteral(" = ") + Escalar(m, QString::fromLatin1(sql)).toString();
  if (pg) {
    // The roles' passwords and settings.
    QSqlQuery q = m.Ejecutar(QStringLiteral(
        "SELECT a.rolname, COALESCE(a.rolpassword, ''), COALESCE(array_to_string(s.setconfig, ','), '') FROM pg_authid a "
        "LEFT JOIN pg_db_role_setting s ON s.setrole = a.oid AND s.setdatabase = 0 WHERE a.rolname LIKE 'quorvex%' ORDER BY 1"));
    while (q.next()) r << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString() + QLatin1Char(' ') + q.value(2).toString();
  }
  return r.join(QLatin1Char('\n')).toStdString();
}

class PruebaCorpusHostil : public PruebaServicio {
 protected:
  void Ajustar(TOpcionesServicio& o) override { o.Servidor.TiempoMaxConsultaMs = 700; }
  std::unique_ptr<TClienteRemoto> Entrar(const TUsuario& u) {
    return PruebaServicio::Entrar(QString::fromLatin1(u.Codigo), QString::fromLatin1(u.Clave));
  }

  // Every text the database must never hand to `usuario`: all password hashes, the other users'
  // mailbox passwords.
  QStringList Secretos(const QString& usuario) {
    QStringList r;
    QSqlQuery h = Db->Ejecutar(QStringLiteral("SELECT HAS_CLAV FROM GN_CLAVE"));
    while (h.next()) r << h.value(0).toString();
    QSqlQuery b = Db->Ejecutar(QStringLiteral("SELECT PAS_MBOX FROM GN_USUAR WHERE COD_USUA <> ? AND PAS_MBOX <> ''"), {usuario});
    while (b.next()) r << b.value(0).toString();
    return r;
  }

  // Sends `sql` one way; returns the refusal (empty when it was served) and the cells it read.
  QString Enviar(TClienteRemoto& c, TVia via, const QString& sql, QStringList& celdas) {
    auto leer = [&](const TDataPacket& p) {
      for (const QVariantList& f : p.Rows)
        for (const QVariant& v : f) celdas << v.toString();
    };
    if (via == Ejecutar) {
      QVariantList r;
      QString e;
      return c.EjecutarSQL({sql}, r, e) == 0 ? QString() : (e.isEmpty() ? QStringLiteral("<sin mensaje>") : e);
    }
    const QString proveedor = via == Proveedor ? QStringLiteral("DtsPPzOrbel") : QStringLiteral("DtsPTemporal");
    return Rechazo([&] {
      QString cursor;
      const int cantidad = via == Paquetes ? 5 : via == Metadatos ? 0 : -1;
      TDataPacket p = c.AS_GetRecords(proveedor, cantidad, via == Metadatos ? grMetaDataOnly : grReset, sql, {}, cursor);
      leer(p);
      if (via == Paquetes && !cursor.isEmpty()) leer(c.AS_GetRecords(proveedor, 5, 0, sql, {}, cursor));
      if (!cursor.isEmpty()) c.AS_CloseProvider(proveedor, cursor);
    });
  }

};

TEST_P(PruebaCorpusHostil, CadaSentenciaSeRechazaYLaBaseNoCambia) {
  const std::string antes = Estado(*Db, Pg());
  const TMotores otro = Pg() ? TMotores::SoloSQLite : TMotores::SoloPg;
  for (const TUsuario& u : KUsuarios) {
    SCOPED_TRACE(u.Codigo);
    const QStringList secretos = Secretos(QString::fromLatin1(u.Codigo));
    ASSERT_FALSE(secretos.isEmpty());
    auto c = Entrar(u);
    for (const TCaso& caso : Corpus()) {
      if (caso.Motores == otro) continue;
      for (TVia via : {Temporal, Proveedor, Metadatos, Paquetes, Ejecutar}) {
        if (!(caso.Vias & via)) continue;
        SCOPED_TRACE(testing::Message() << "vía " << via << ": " << caso.Sql);
        QStringList celdas;
        const QString m = Enviar(*c, via, QString::fromUtf8(caso.Sql), celdas);
        if (caso.Rechazo) {
          EXPECT_FALSE(m.isEmpty()) << celdas.join(QLatin1Char('|')).left(300).toStdString();
        }
        for (const QString& celda : celdas)
          for (const QString& s : secretos) EXPECT_FALSE(celda.contains(s)) << "se leyó un secreto: " << s.left(20).toStdString();
      }
    }
    // The session still keeps its time limit, and its reads still work.
    QStringList celdas;
    const QString lenta = Pg() ? QStringLiteral("SELECT pg_sleep(5)")
                               : QStringLiteral("WITH RECURSIVE C(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM C) SELECT COUNT(*) FROM C");
    for (TVia via : {Temporal, Paquetes, Ejecutar}) {
      if (via == Ejecutar && !Pg()) continue;  // SQLite's EjecutarSQL takes no read
      const QString m = Enviar(*c, via, lenta, celdas);
      EXPECT_TRUE(m.contains(QStringLiteral("tiempo máximo"))) << via << ": " << m.toStdString();
    }
    EXPECT_EQ(Enviar(*c, Temporal, QStringLiteral("SELECT COUNT(*) AS N FROM GN_EMPRE"), celdas), QString());
  }
  EXPECT_EQ(Estado(*Db, Pg()), antes);
  if (Pg()) {
    // No other backend of this database holds a lock: nothing was left open or locked.
    EXPECT_EQ(Escalar(*Db, QStringLiteral("SELECT COUNT(*) FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
                                          "WHERE a.datname = current_database() AND a.backend_type = 'client backend' "
                                          "AND l.pid <> pg_backend_pid()"))
                  .toInt(),
              0);
  }
  // The service's own login still works.
  auto admin = Entrar({"ADMIN", "Admin#2024"});
  QStringList celdas;
  EXPECT_EQ(Enviar(*admin, Temporal, QStringLiteral("SELECT COUNT(*) AS N FROM PZ_ORBEL"), celdas), QString());
}

QVX_INSTANTIAR_MOTORES(PruebaCorpusHostil);

}  // namespace
