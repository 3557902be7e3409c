// The application server over a real database, on both engines: providers with the module's own
// statements, update resolution with conflicts and rollbacks, and the named operations.
#include <gtest/gtest.h>

#include <QSqlQuery>

#include "BasesPrueba.h"
#include "DPzOrbel.h"
#include "DatosDemo.h"
#include "Excepciones.h"
#include "FuncionesRemotas.h"
#include "ServidorAplicacion.h"

namespace {

// The lines are joined with CRLF and the text ends in one more CRLF, the same layout as the lookup
// statements written out in LosProveedoresDeBusquedaContestanConSusParametros.
const QString KMaestro = SentenciaPzOrbel().join("\r\n") + "\r\n";

const QString KContratos = SentenciaNmContr().join("\r\n") + "\r\n";

TPacketParam Param(const char* nombre, TFieldType tipo, QVariant valor) { return {QString::fromLatin1(nombre), tipo, std::move(valor)}; }

// A field that is not in the packet is reported without ending the test, and the caller gets an
// invalid QVariant instead of an access at index -1. The row number is not checked, so callers
// first assert that the row exists.
QVariant Valor(const TDataPacket& p, int fila, const char* campo) {
  const int i = p.FieldIndex(QString::fromLatin1(campo));
  EXPECT_GE(i, 0) << campo;
  return i < 0 ? QVariant() : p.Rows.at(fila).at(i);
}

// A delta that changes some fields of one packet row, as a client dataset sends it.
TDelta Modificacion(const TDataPacket& p, int fila, const QVariantMap& cambios) {
  // The delta is addressed to PZ_ORBEL even when the rows came from another table; such a test has
  // to change TableName afterwards. An empty map of changes still gives a row with its old values,
  // which the delete tests turn into a deletion by switching its Kind.
  return DeltaCambio(p, fila, QStringLiteral("PZ_ORBEL"), cambios);
}

// Returns the first column of the first row, or an invalid QVariant when there is none, which then
// reads as 0 or as an empty string. Tests call it on Db, past the application server, to see what
// is really stored.
QVariant Escalar(TMotor& m, const QString& sql, const QVariantList& args = {}) {
  QSqlQuery q = m.Ejecutar(sql, args);
  return q.next() ? q.value(0) : QVariant();
}

// Srv is the server under test, and Db is a direct connection to the same database that prepares
// data and checks results. Members are destroyed in reverse order, so Db goes first, then Srv, and
// what PruebaMotor holds goes last.
class PruebaServidor : public PruebaMotor {
 protected:
  void SetUp() override {
    PruebaMotor::SetUp();
    // A skip or fatal failure inside PruebaMotor::SetUp leaves just that function, so it must be
    // checked again here; otherwise the next lines would use a Base that may not be ready.
    if (IsSkipped() || HasFatalFailure()) return;
    Srv = std::make_unique<TServidorAplicacion>(Base->Config());
    Db = Base->Conectar();
  }
  // Header rows of application type NM.
  TDataPacket Maestro(TServidorAplicacion& s) {
    // The -1 asks for all the rows in one packet. The server is a parameter so that a test with a
    // second session can read the same rows through it.
    return s.AS_GetRecords("DtsPPzOrbel", -1, grReset, KMaestro, {Param("PST_TIP_APLI", TFieldType::ftString, "NM")});
  }
  std::unique_ptr<TServidorAplicacion> Srv;
  std::unique_ptr<TMotor> Db;
};

TEST_P(PruebaServidor, ElMaestroDescribeSusCamposDesdeElEsquema) {
  const TDataPacket p = Maestro(*Srv);
  // These two are fatal because the lines below index fields 0 and 23 and row 0 directly.
  ASSERT_EQ(p.Fields.size(), 24);
  ASSERT_FALSE(p.Rows.isEmpty());
  EXPECT_EQ(p.Fields[0].Name, "ACT_USUA");
  EXPECT_EQ(p.Fields[23].Name, "TIP_PERS");
  // Size is the declared length for character fields and 0 for numbers and date-times. TIP_PERS is
  // required without being part of the key, so the two flags have to be derived separately.
  struct {
    const char* campo;
    TFieldType tipo;
    int tam;
    bool llave;
    bool requerido;
  } casos[] = {
      {"ACT_USUA", TFieldType::ftFixedChar, 8, false, false}, {"ACT_HORA", TFieldType::ftDateTime, 0, false, false},
      {"COD_EMPR", TFieldType::ftSmallint, 0, true, true},    {"COD_EMPL", TFieldType::ftFloat, 0, true, true},
      {"NRO_CONT", TFieldType::ftFixedChar, 12, true, true},  {"IDE_ARBO", TFieldType::ftFixedChar, 2, true, true},
      {"COD_NIV3", TFieldType::ftInteger, 0, false, false},   {"TIP_APLI", TFieldType::ftFixedChar, 2, true, true},
      {"ADJ_GUID", TFieldType::ftString, 36, false, false},   {"TIP_PERS", TFieldType::ftString, 1, false, true},
  };
  for (const auto& c : casos) {
    const TPacketField& f = p.Fields[p.FieldIndex(c.campo)];
    EXPECT_EQ(f.DataType, c.tipo) << c.campo;
    EXPECT_EQ(f.Size, c.tam) << c.campo;
    EXPECT_EQ(f.IsKey(), c.llave) << c.campo;
    EXPECT_EQ(f.Required, c.requerido) << c.campo;
    EXPECT_EQ(f.Origin, "PZ_ORBEL." + QString::fromLatin1(c.campo));
  }
  for (const QVariantList& fila : p.Rows) {
    EXPECT_EQ(fila[p.FieldIndex("COD_ARBO")].toInt(), -1);
    EXPECT_EQ(fila[p.FieldIndex("TIP_APLI")].toString(), "NM");
    EXPECT_EQ(fila[p.FieldIndex("COD_EMPR")].typeId(), QMetaType::Int);
    EXPECT_EQ(fila[p.FieldIndex("COD_EMPL")].typeId(), QMetaType::Double);
  }
  const QDateTime hora = p.Rows[0][p.FieldIndex("ACT_HORA")].toDateTime();
  EXPECT_TRUE(hora.isValid());
}

TEST_P(PruebaServidor, LosProveedoresDeBusquedaContestanConSusParametros) {
  // An employee with two active contracts gets both, the first one first.
  QSqlQuery q = Db->Ejecutar(
      "SELECT COD_EMPR, COD_EMPL FROM NM_CONTR WHERE IND_ACTI = 'A' GROUP BY COD_EMPR, COD_EMPL HAVING COUNT(*) > 1");
  ASSERT_TRUE(q.next()) << "the demo has an employee with two active contracts";
  const int empr = q.value(0).toInt();
  const double empl = q.value(1).toDouble();
  TDataPacket c = Srv->AS_GetRecords("DtsPNmContr", -1, grReset, KContratos,
                                     {Param("P_COD_EMPR", TFieldType::ftSmallint, empr), Param("P_COD_EMPL", TFieldType::ftFloat, empl)});
  ASSERT_EQ(c.Rows.size(), 2);
  EXPECT_EQ(c.Fields[c.FieldIndex("NOM_EMPL")].Size, 25);
  EXPECT_FALSE(Valor(c, 0, "NOM_EMPL").toString().isEmpty());

  QSqlQuery t = Db->Ejecutar("SELECT COD_EMPR, COD_TERC, NOM_TERC FROM GN_TERCE");
  ASSERT_TRUE(t.next());
  // With no statement text the provider answers with its own. The expected values come from
  // whatever row Db returned first, and both sides are trimmed so that the padding of fixed-width
  // columns does not decide the comparison.
  TDataPacket g = Srv->AS_GetRecords(
      "DtsPGnTerce", -1, grReset, {},
      {Param("P_COD_EMPR", TFieldType::ftSmallint, t.value(0)), Param("P_COD_TERC", TFieldType::ftFloat, t.value(1))});
  ASSERT_EQ(g.Rows.size(), 1);
  EXPECT_EQ(Valor(g, 0, "NOM_TERC").toString().trimmed(), t.value(2).toString().trimmed());
  EXPECT_GE(g.FieldIndex("APE_TERC"), 0);

  QSqlQuery n = Db->Ejecutar("SELECT COD_EMPR, RMT_ANIV, IDE_ARBO, COD_ARBO, NOM_NIVE FROM GN_NIVEL");
  ASSERT_TRUE(n.next());
  TDataPacket nv = Srv->AS_GetRecords("DtsPGnNivel", -1, grReset, {},
                                      {Param("P_COD_EMPR", TFieldType::ftSmallint, n.value(0)),
                                       Param("P_RMT_ANIV", TFieldType::ftInteger, n.value(1)),
                                       Param("P_IDE_ARBO", TFieldType::ftString, n.value(2)),
                                       Param("P_COD_ARBO", TFieldType::ftSmallint, n.value(3))});
  ASSERT_EQ(nv.Rows.size(), 1);
  for (const char* campo : {"NOM_NIVE", "RMT_ANIV", "RMT_ANTE", "NUM_NIVE", "COD_NIVE"}) EXPECT_GE(nv.FieldIndex(campo), 0) << campo;
  EXPECT_EQ(Valor(nv, 0, "NOM_NIVE").toString().trimmed(), n.value(4).toString().trimmed());

  // The three lookups of the assignment rows, with their statements as the module stores them.
  struct {
    const char* proveedor;
    const char* sql;
    const char* tabla;
    const char* codigo;
    const char* param;
    const char* nombre;
  } buscas[] = {
      {"DtsPGnccost", "SELECT COD_CCOS,NOM_CCOS\r\nFROM GN_CCOST\r\nWHERE COD_EMPR =:PCODEMPR\r\n  AND    COD_CCOS =:PCODCCOS\r\n",
       "GN_CCOST", "COD_CCOS", "PCODCCOS", "NOM_CCOS"},
      {"DtsPNmCenp", "SELECT  COD_CENP,NOM_CENP  \r\nFROM  NM_CENTP\r\nWHERE COD_EMPR =:PCODEMPR\r\n  AND    COD_CENP =:PCODCENP\r\n",
       "NM_CENTP", "COD_CENP", "PCODCENP", "NOM_CENP"},
      {"DtsPSoArea", "SELECT COD_AREA,NOM_AREA\r\nFROM SO_AREAS\r\nWHERE COD_EMPR =:PCODEMPR\r\n  AND    COD_AREA =:PCODAREA\r\n",
       "SO_AREAS", "COD_AREA", "PCODAREA", "NOM_AREA"},
  };
  // Each lookup takes the company and one code. Both are read from an existing row of the table,
  // so exactly one row must come back, with that row's name.
  for (const auto& b : buscas) {
    QSqlQuery r = Db->Ejecutar(QStringLiteral("SELECT COD_EMPR, %1, %2 FROM %3").arg(b.codigo, b.nombre, b.tabla));
    ASSERT_TRUE(r.next()) << b.tabla;
    TDataPacket p = Srv->AS_GetRecords(b.proveedor, -1, grReset, b.sql,
                                       {Param("PCODEMPR", TFieldType::ftSmallint, r.value(0)), Param(b.param, TFieldType::ftInteger, r.value(1))});
    ASSERT_EQ(p.Rows.size(), 1) << b.proveedor;
    EXPECT_EQ(Valor(p, 0, b.nombre).toString().trimmed(), r.value(2).toString().trimmed());
  }

  // Feature flags: the value of a flag that exists, and nothing for one that does not.
  QSqlQuery f = Db->Ejecutar("SELECT COD_VARI, COD_PAIS, COD_EMPR, VAL_VARI FROM GN_DIGIF");
  ASSERT_TRUE(f.next());
  TDataPacket d = Srv->AS_GetRecords("DtsPGnDigif", -1, grReset, {},
                                     {Param("PCODVARI", TFieldType::ftString, f.value(0)), Param("PCODPAIS", TFieldType::ftSmallint, f.value(1)),
                                      Param("PCODEMPR", TFieldType::ftSmallint, f.value(2))});
  ASSERT_EQ(d.Rows.size(), 1);
  EXPECT_EQ(Valor(d, 0, "VAL_VARI").toString().trimmed(), f.value(3).toString().trimmed());
  EXPECT_GE(d.FieldIndex("TIP_DATO"), 0);
  // Same country and company as before, so the unknown flag code alone explains the empty answer.
  // It comes back as a packet without rows, not as an exception.
  d = Srv->AS_GetRecords("DtsPGnDigif", -1, grReset, {},
                         {Param("PCODVARI", TFieldType::ftString, "NOEXISTE"), Param("PCODPAIS", TFieldType::ftSmallint, f.value(1)),
                          Param("PCODEMPR", TFieldType::ftSmallint, f.value(2))});
  EXPECT_TRUE(d.Rows.isEmpty());

  // The company record and the user's companies.
  TDataPacket e = Srv->AS_GetRecords("DtsGnEmpre", -1, grReset, {}, {Param("PSM_COD_EMPR", TFieldType::ftSmallint, 1)});
  ASSERT_EQ(e.Rows.size(), 1);
  for (const char* campo : {"COD_EMPR", "INI_EMPR", "NOM_EMPR", "BMP_REPO", "NIT_EMPR", "PAI_EMPR"}) EXPECT_GE(e.FieldIndex(campo), 0) << campo;
  EXPECT_EQ(e.Fields[e.FieldIndex("BMP_REPO")].DataType, TFieldType::ftBlob);
  const QString usuario = UsuariosDemo().first().Codigo;
  TDataPacket u = Srv->AS_GetRecords("DtsPGnUempr", -1, grReset, "select * from gn_uempr where cod_usua = :P_COD_USUA",
                                     {Param("P_COD_USUA", TFieldType::ftString, usuario)});
  EXPECT_FALSE(u.Rows.isEmpty());
  // The statement is in lower case and uses *, and PostgreSQL folds unquoted names to lower case.
  // Names must still arrive in upper case, because the packets are searched by upper-case names.
  EXPECT_EQ(u.Fields[0].Name, u.Fields[0].Name.toUpper());
}

TEST_P(PruebaServidor, LosPaquetesSeLeenPorPartesHastaElFinal) {
  const int total = Escalar(*Db, "SELECT COUNT(*) FROM PZ_ORBEL").toInt();
  // With packets of 3, more than 7 rows means at least three reads (8 rows come as 3 + 3 + 2), so
  // the loop below continues the cursor more than once.
  ASSERT_GT(total, 7);
  // grReset opens the statement and returns the first 3 rows; the cursor then stays open on the
  // session for the later calls that leave the flag out.
  TDataPacket p = Srv->AS_GetRecords("DtsPTemporal", 3, grReset, "SELECT * FROM PZ_ORBEL ORDER BY COD_EMPR, COD_EMPL", {});
  int leidas = int(p.Rows.size());
  EXPECT_EQ(leidas, 3);
  EXPECT_FALSE(p.Eof);
  // Another provider opened meanwhile on the same session must not disturb the open cursor, and
  // must see what another user wrote since (the open cursor must not pin an old snapshot).
  Db->Ejecutar("UPDATE PZ_ORBEL SET ADJ_GUID = 'visto' WHERE TIP_APLI = 'NM'");
  const TDataPacket m = Maestro(*Srv);
  ASSERT_FALSE(m.Rows.isEmpty());
  // Maestro reads through the same session that holds the half-read cursor, so finding 'visto'
  // here shows that the update made through Db is visible to it.
  EXPECT_EQ(m.Rows[0][m.FieldIndex("ADJ_GUID")].toString(), "visto");
  EXPECT_FALSE(Maestro(*Srv).Rows.isEmpty());
  while (!p.Eof) {
    // Flags 0 and no text mean "go on with the open cursor". Each continuation packet must carry
    // its field list again, and Eof is what ends the loop.
    p = Srv->AS_GetRecords("DtsPTemporal", 3, 0, {}, {});
    leidas += int(p.Rows.size());
    EXPECT_FALSE(p.Fields.isEmpty());
  }
  // A packet skipped or delivered twice would make this sum differ from the count taken at the
  // start.
  EXPECT_EQ(leidas, total);
  // Metadata only: the fields and no rows.
  p = Srv->AS_GetRecords("DtsPTemporal", 0, grReset | grMetaDataOnly, "SELECT * FROM GN_LOGBO WHERE 1 = 0", {});
  EXPECT_TRUE(p.Rows.isEmpty());
  EXPECT_GE(p.FieldIndex("LOG_TIPO"), 0);
  EXPECT_TRUE(p.Eof);
}

TEST_P(PruebaServidor, DosLecturasPorPartesDelMismoProveedorNoSeMezclan) {
  // Two client datasets fetch on demand through the ad-hoc provider, interleaved.
  const QString a = "SELECT COD_EMPL FROM BI_EMPLE ORDER BY COD_EMPR, COD_EMPL";
  const QString b = "SELECT COD_TERC FROM GN_TERCE ORDER BY COD_EMPR, COD_TERC";
  // The rows of each read are collected apart, so that each list can be compared with a full read
  // of its own statement at the end.
  QList<QVariantList> filasA, filasB;
  TDataPacket pa = Srv->AS_GetRecords("DtsPTemporal", 2, grReset, a, {});
  TDataPacket pb = Srv->AS_GetRecords("DtsPTemporal", 2, grReset, b, {});
  filasA += pa.Rows;
  filasB += pb.Rows;
  while (!pa.Eof || !pb.Eof) {
    // The statement text goes along even without grReset: both reads share provider and session,
    // and the text is what tells their cursors apart. The new packet is assigned first, so its Eof
    // is the one the loop tests next.
    if (!pa.Eof) filasA += (pa = Srv->AS_GetRecords("DtsPTemporal", 2, 0, a, {})).Rows;
    if (!pb.Eof) filasB += (pb = Srv->AS_GetRecords("DtsPTemporal", 2, 0, b, {})).Rows;
  }
  // Both statements have an ORDER BY, so the pieces put together must equal a full read row by
  // row; a row lost, repeated or taken from the other cursor breaks the equality.
  EXPECT_EQ(filasA, Srv->AS_GetRecords("DtsPTemporal", -1, grReset, a, {}).Rows);
  EXPECT_EQ(filasB, Srv->AS_GetRecords("DtsPTemporal", -1, grReset, b, {}).Rows);
  // More than 2 rows on each side proves that both reads needed a second packet and were really
  // interleaved.
  EXPECT_GT(filasA.size(), 2);
  EXPECT_GT(filasB.size(), 2);
}

TEST_P(PruebaServidor, ElProveedorTemporalSoloEjecutaUnSelect) {
  // The cases cover writes, a second statement after a valid SELECT, a DROP, the table GN_CLAVE
  // named directly and inside a subquery, and a text literal that is never closed.
  const char* rechazadas[] = {
      "UPDATE PZ_ORBEL SET ACT_ESTA = 'X'",
      "DELETE FROM PZ_ORBEL",
      "SELECT * FROM GN_EMPRE; DELETE FROM PZ_ORBEL",
      "SELECT 1; SELECT 2",
      "DROP TABLE PZ_ORBEL",
      "SELECT * FROM GN_CLAVE",
      "SELECT COD_USUA FROM GN_USUAR WHERE COD_USUA IN (SELECT COD_USUA FROM GN_CLAVE)",
      "SELECT * FROM GN_EMPRE WHERE NOM_EMPR = 'sin cerrar",
  };
  // Counted before the attempts, so that a DELETE that got through would show in the comparison
  // after the loop, even if the call had also thrown.
  const int antes = Escalar(*Db, "SELECT COUNT(*) FROM PZ_ORBEL").toInt();
  for (const char* sql : rechazadas) {
    // A try block instead of EXPECT_THROW lets the failure name the accepted statement and lets
    // the message be checked. An exception of another type is not caught here and fails the test.
    try {
      Srv->AS_GetRecords("DtsPTemporal", -1, grReset, sql, {});
      ADD_FAILURE() << "accepted: " << sql;
    } catch (const EAppServerError& e) {
      EXPECT_FALSE(e.Message().isEmpty());
    }
  }
  EXPECT_EQ(Escalar(*Db, "SELECT COUNT(*) FROM PZ_ORBEL").toInt(), antes);
  // A trailing ';' and text literals holding ';' are fine.
  EXPECT_NO_THROW(Srv->AS_GetRecords("DtsPTemporal", -1, grReset, "SELECT COD_EMPR FROM GN_EMPRE WHERE NOM_EMPR <> 'a;b';", {}));
  EXPECT_THROW(Srv->AS_GetRecords("DtsPNoExiste", -1, grReset, "SELECT 1", {}), EAppServerError);
}

TEST_P(PruebaServidor, InsertaModificaYBorraUnaFila) {
  TDataPacket p = Maestro(*Srv);
  // The 345 milliseconds are there on purpose: a time cut to whole seconds on its way to the
  // database or back would fail the comparison below.
  const QDateTime hora(QDate(2026, 12, 22), QTime(10, 11, 12, 345));
  // Insert: a new header row for an external person.
  TDelta ins;
  ins.TableName = "PZ_ORBEL";
  ins.Fields = p.Fields;
  TDeltaRow r;
  r.Kind = TUpdateKind::ukInsert;
  // NewValues runs parallel to Fields, one slot per field, found by position. Slots that fija does
  // not fill stay as invalid variants, so the columns without a value still hold their place.
  r.NewValues = QVariantList(p.Fields.size());
  auto fija = [&](const char* c, QVariant v) { r.NewValues[p.FieldIndex(c)] = std::move(v); };
  fija("ACT_USUA", "PRUEBA");
  fija("ACT_HORA", hora);
  fija("ACT_ESTA", "A");
  fija("COD_EMPR", 1);
  fija("COD_EMPL", 987654321.0);
  fija("NRO_CONT", "0");
  fija("COD_ARBO", -1);
  fija("IDE_ARBO", "-1");
  fija("RMT_NIVE", -1);
  fija("COD_CCOS", 0);
  fija("COD_AREA", 0);
  fija("COD_CENP", 0);
  fija("EMP_ORIG", 1);
  fija("TIP_APLI", "NM");
  fija("TIP_PERS", "T");
  ins.Rows << r;
  TApplyResult a = Srv->AS_ApplyUpdates("DtsPPzOrbel", ins, 0);
  ASSERT_EQ(a.ErrorCount, 0) << (a.Errors.isEmpty() ? "" : a.Errors[0].Message.toStdString());
  EXPECT_TRUE(a.Applied);
  EXPECT_EQ(Escalar(*Db, "SELECT TIP_PERS FROM PZ_ORBEL WHERE COD_EMPL = 987654321").toString(), "T");

  // The new row reads back with the same time, to the millisecond.
  p = Maestro(*Srv);
  int fila = -1;
  for (int i = 0; i < p.Rows.size(); ++i)
    if (p.Rows[i][p.FieldIndex("COD_EMPL")].toDouble() == 987654321.0) fila = i;
  ASSERT_GE(fila, 0);
  // This is more than a display check: the old time is part of the condition that finds the row in
  // the next update, so a rounded value would make the user's own edit look like a conflict.
  EXPECT_EQ(Valor(p, fila, "ACT_HORA").toDateTime(), hora);

  // Modify, found by every where-column's old value (the time included).
  a = Srv->AS_ApplyUpdates("DtsPPzOrbel", Modificacion(p, fila, {{"ACT_ESTA", "M"}, {"CAS_CONT", 77}}), 0);
  ASSERT_EQ(a.ErrorCount, 0) << (a.Errors.isEmpty() ? "" : a.Errors[0].Message.toStdString());
  EXPECT_EQ(Escalar(*Db, "SELECT CAS_CONT FROM PZ_ORBEL WHERE COD_EMPL = 987654321").toInt(), 77);

  // Delete.
  p = Maestro(*Srv);
  // The packet was read again because the modification changed ACT_ESTA and CAS_CONT, and a delete
  // with the former values would not match the row. Its position is looked up again, since a new
  // read may order the rows differently.
  for (int i = 0; i < p.Rows.size(); ++i)
    if (p.Rows[i][p.FieldIndex("COD_EMPL")].toDouble() == 987654321.0) fila = i;
  // A delta without changes still carries the old values of the row, and switching its Kind is
  // enough to make it a deletion.
  TDelta del = Modificacion(p, fila, {});
  del.Rows[0].Kind = TUpdateKind::ukDelete;
  a = Srv->AS_ApplyUpdates("DtsPPzOrbel", del, 0);
  ASSERT_EQ(a.ErrorCount, 0) << (a.Errors.isEmpty() ? "" : a.Errors[0].Message.toStdString());
  EXPECT_EQ(Escalar(*Db, "SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPL = 987654321").toInt(), 0);
}

TEST_P(PruebaServidor, UnaEdicionEnConflictoSeRechazaYConservaLaDelOtroUsuario) {
  // A second server object stands for the other user, with a session of its own. Both packets are
  // read before either side writes, so they start from the same old values.
  TServidorAplicacion otro(Base->Config());
  TDataPacket mio = Maestro(*Srv);
  TDataPacket suyo = Maestro(otro);
  ASSERT_EQ(mio.Rows.size(), suyo.Rows.size());
  // The other user changes the row first.
  TApplyResult a = otro.AS_ApplyUpdates("DtsPPzOrbel", Modificacion(suyo, 0, {{"ADJ_GUID", "del-otro-usuario"}}), 0);
  ASSERT_EQ(a.ErrorCount, 0);
  // My edit, based on the old values, is refused for that row and brings the server's values.
  a = Srv->AS_ApplyUpdates("DtsPPzOrbel", Modificacion(mio, 0, {{"ADJ_GUID", "mio"}}), 0);
  ASSERT_EQ(a.ErrorCount, 1);
  EXPECT_FALSE(a.Applied);
  const TUpdateError& e = a.Errors[0];
  // Code 1 marks a row that no longer matches its old values; an error raised by the engine comes
  // as code 2, as the duplicate key test shows. RecId repeats the identifier the row had in the
  // delta.
  EXPECT_EQ(e.ErrorCode, 1);
  EXPECT_EQ(e.RecId, 1);
  EXPECT_TRUE(e.Message.contains("otro usuario"));
  ASSERT_TRUE(e.HasCurValues);
  // CurValues has the same positions as the packet's fields, so the index of ADJ_GUID in the
  // packet serves for both.
  EXPECT_EQ(e.CurValues[mio.FieldIndex("ADJ_GUID")].toString(), "del-otro-usuario");
  const QVariantList& old = mio.Rows[0];
  // Read straight from the table by its key values, to prove that the refused edit wrote nothing
  // over the other user's change.
  EXPECT_EQ(Escalar(*Db, "SELECT ADJ_GUID FROM PZ_ORBEL WHERE COD_EMPR = ? AND COD_EMPL = ? AND NRO_CONT = ? AND COD_ARBO = -1 AND TIP_APLI = ?",
                    {old[mio.FieldIndex("COD_EMPR")], old[mio.FieldIndex("COD_EMPL")], old[mio.FieldIndex("NRO_CONT")],
                     old[mio.FieldIndex("TIP_APLI")]})
                .toString(),
            "del-otro-usuario");
  // Deleting the row that the other user changed is refused too.
  TDelta del = Modificacion(mio, 0, {});
  del.Rows[0].Kind = TUpdateKind::ukDelete;
  // The margin is -1 here, so any number of errors is tolerated, and the refused deletion must
  // still be counted and reported.
  a = Srv->AS_ApplyUpdates("DtsPPzOrbel", del, -1);
  EXPECT_EQ(a.ErrorCount, 1);
  EXPECT_EQ(a.Errors[0].ErrorCode, 1);
}

TEST_P(PruebaServidor, UnaFilaFallidaDeshaceElDeltaSinMargenDeErrores) {
  TServidorAplicacion otro(Base->Config());
  TDataPacket p = Maestro(*Srv);
  ASSERT_GE(p.Rows.size(), 2);
  TDataPacket q = Maestro(otro);
  // The other session changes row 1 after p was loaded, so the old values of that row in p are out
  // of date and its update will conflict in every case of the table below.
  otro.AS_ApplyUpdates("DtsPPzOrbel", Modificacion(q, 1, {{"ADJ_GUID", "cambio"}}), 0);

  // Row 0 is good, row 1 conflicts.
  TDelta d = Modificacion(p, 0, {{"ADJ_GUID", "lote"}});
  d.Rows << Modificacion(p, 1, {{"ADJ_GUID", "lote"}}).Rows[0];
  // Both rows were built as single-row deltas and would carry the same RecId, so the second needs
  // its own to be told apart.
  d.Rows[1].RecId = 2;
  auto cuantos = [&] { return Escalar(*Db, "SELECT COUNT(*) FROM PZ_ORBEL WHERE ADJ_GUID = 'lote'").toInt(); };

  // The delta always gives one error. With a margin of 0 that exceeds it, and the good row is
  // undone too (0 written); with 1 it is within the margin and row 0 stays (1 written); -1 sets no
  // limit, with the same result.
  struct {
    int maxErrores;
    bool aplicado;
    int escritas;
  } casos[] = {{0, false, 0}, {1, true, 1}, {-1, true, 1}};
  for (const auto& c : casos) {
    // The former case may have left 'lote' in row 0. The mark is cleared so that cuantos starts at
    // 0, and the next statement puts back the loaded value; without it row 0 would conflict as
    // well and the count of errors would be 2.
    Db->Ejecutar("UPDATE PZ_ORBEL SET ADJ_GUID = NULL WHERE ADJ_GUID = 'lote'");
    // Row 0 must look as it was loaded again.
    Db->Ejecutar("UPDATE PZ_ORBEL SET ADJ_GUID = ? WHERE COD_EMPR = ? AND COD_EMPL = ? AND NRO_CONT = ? AND COD_ARBO = -1 AND TIP_APLI = ?",
                 {p.Rows[0][p.FieldIndex("ADJ_GUID")], p.Rows[0][p.FieldIndex("COD_EMPR")], p.Rows[0][p.FieldIndex("COD_EMPL")],
                  p.Rows[0][p.FieldIndex("NRO_CONT")], p.Rows[0][p.FieldIndex("TIP_APLI")]});
    const TApplyResult a = Srv->AS_ApplyUpdates("DtsPPzOrbel", d, c.maxErrores);
    EXPECT_EQ(a.ErrorCount, 1) << c.maxErrores;
    EXPECT_EQ(a.Applied, c.aplicado) << c.maxErrores;
    EXPECT_EQ(cuantos(), c.escritas) << c.maxErrores;
    ASSERT_EQ(a.Errors.size(), 1);
    // RowIndex is the position in the delta counted from 0, so the second row gives 1 although its
    // RecId is 2.
    EXPECT_EQ(a.Errors[0].RowIndex, 1);
  }
}

TEST_P(PruebaServidor, SinTablaElDeltaVaALaTablaDeSusFilas) {
  // Rows read through the ad-hoc provider; another statement runs on it before they are applied.
  TDataPacket p = Srv->AS_GetRecords("DtsPTemporal", -1, grReset, "SELECT FOR_NOTA, RMT_NOTA, TEM_NOTA FROM GN_NOTAS", {});
  ASSERT_FALSE(p.Rows.isEmpty());
  // Leaves a statement over GN_LOGBO as the provider's latest, so a server that took the target
  // from the last statement run, and not from the delta, would go to the wrong table.
  Srv->AS_GetRecords("DtsPTemporal", -1, grReset, "SELECT * FROM GN_LOGBO WHERE 1 = 0", {});
  TDelta d = Modificacion(p, 0, {{"TEM_NOTA", "Por su origen"}});
  // Modificacion wrote PZ_ORBEL here. Once it is cleared, the table has to come from the rows' own
  // fields, whose Origin has the form TABLE.FIELD.
  d.TableName.clear();
  const TApplyResult a = Srv->AS_ApplyUpdates("DtsPTemporal", d, 0);
  ASSERT_EQ(a.ErrorCount, 0) << (a.Errors.isEmpty() ? "" : a.Errors[0].Message.toStdString());
  EXPECT_EQ(Escalar(*Db, "SELECT COUNT(*) FROM GN_NOTAS WHERE TEM_NOTA = 'Por su origen'").toInt(), 1);
}

TEST_P(PruebaServidor, UnErrorDelMotorEnUnaFilaLlegaComoErrorDeEsaFila) {
  TDataPacket p = Maestro(*Srv);
  // Inserting a copy of an existing row breaks the key.
  TDelta d;
  d.TableName = "PZ_ORBEL";
  d.Fields = p.Fields;
  TDeltaRow r;
  r.Kind = TUpdateKind::ukInsert;
  // All the values are copied, key columns included, so the insert reaches the engine and is
  // refused there as a duplicate.
  r.NewValues = p.Rows[0];
  d.Rows << r;
  const TApplyResult a = Srv->AS_ApplyUpdates("DtsPPzOrbel", d, 0);
  ASSERT_EQ(a.ErrorCount, 1);
  EXPECT_EQ(a.Errors[0].ErrorCode, 2);
  EXPECT_FALSE(a.Errors[0].Message.isEmpty());
  // The internal table cannot be a target.
  d.TableName = "GN_CLAVE";
  // A target that is not accepted stops the whole call with an exception, unlike a failed row,
  // which is returned in Errors.
  EXPECT_THROW(Srv->AS_ApplyUpdates("DtsPTemporal", d, 0), EAppServerError);
  d.TableName = "NO_EXISTE";
  EXPECT_THROW(Srv->AS_ApplyUpdates("DtsPTemporal", d, 0), EAppServerError);
}

TEST_P(PruebaServidor, ElLoginContestaComoEsperaElFormulario) {
  QList<TUsuarioDemo> usuarios = UsuariosDemo();
  ASSERT_FALSE(usuarios.isEmpty());
  const TUsuarioDemo& u = usuarios.first();
  // User and password are the parts that vary; the type stays that of the first demo user, also in
  // the loop over all the users below.
  auto login = [&](const QString& usuario, const QString& clave, QVariantList& r, QString& m) {
    return Srv->ProgramLogin({"", usuario, clave, u.Tipo, 1, "QPzOrbel", "127.0.0.1", "LOCAL"}, r, m);
  };
  QVariantList r;
  QString m;
  ASSERT_EQ(login(u.Codigo, u.Clave, r, m), 0) << m.toStdString();
  // A login that returns 0 fills 16 positions, read by index; a refused one leaves the list empty,
  // so the return value must be checked before indexing.
  ASSERT_EQ(r.size(), 16);
  EXPECT_EQ(r[0].toString(), GetParam() == TTipoMotor::PostgreSQL ? "PG" : "SQLITE");
  EXPECT_FALSE(r[4].toBool());
  EXPECT_TRUE(r[6].toBool());
  EXPECT_FALSE(r[7].toString().isEmpty());
  const QString tipoUsuario = r[11].toString();
  EXPECT_TRUE(tipoUsuario.contains(u.Tipo)) << tipoUsuario.toStdString();
  EXPECT_EQ(r[13].toString(), "dd/MM/yyyy");
  EXPECT_TRUE(Srv->Sesion().Autenticado);

  // Wrong password and unknown user: the same refusal, nothing to tell them apart.
  QString m1, m2;
  EXPECT_EQ(login(u.Codigo, u.Clave + "x", r, m1), 1);
  EXPECT_TRUE(r.isEmpty());
  EXPECT_EQ(login("NADIE", "x", r, m2), 1);
  EXPECT_EQ(m1, m2);
  EXPECT_FALSE(m1.isEmpty());
  // The session was authenticated by the first login, so this also shows that a failed attempt
  // takes that state away.
  EXPECT_FALSE(Srv->Sesion().Autenticado);
  EXPECT_EQ(login("", "", r, m2), 1);

  // A blocked user gets the blocking message and flag; a user without companies, flag 6 false.
  bool vistoBloqueado = false, vistoSinEmpresas = false;
  for (const TUsuarioDemo& d : usuarios) {
    // A blocked user with the right password also gets 0: the block is told by flag 4 and the
    // message in position 3, and the session stays unauthenticated. A caller that looks at the
    // return value alone would miss it.
    ASSERT_EQ(login(d.Codigo, d.Clave, r, m), 0) << d.Codigo.toStdString() << ": " << m.toStdString();
    if (r[4].toBool()) {
      vistoBloqueado = true;
      EXPECT_FALSE(r[3].toString().isEmpty());
      EXPECT_FALSE(Srv->Sesion().Autenticado);
    }
    if (!r[6].toBool()) vistoSinEmpresas = true;
  }
  // Without these two checks the loop would pass even if the demo had no blocked user or none
  // without companies.
  EXPECT_TRUE(vistoBloqueado);
  EXPECT_TRUE(vistoSinEmpresas);
}

TEST_P(PruebaServidor, EjecutarSqlYGenericDevuelvenEstadoYMensaje) {
  QVariantList r;
  QString e;
  const QDateTime ahora = Srv->BuscarFechaServidor();
  // The first element is the statement and the rest are values, one per distinct name in order of
  // first appearance: P_USUA = GRUPO, P_HORA = ahora, P_TIPO = NM. The second :P_USUA reuses the
  // first value. On success r[0] is the number of rows changed.
  ASSERT_EQ(Srv->EjecutarSQL({"UPDATE PZ_ORBEL SET ACT_USUA = :P_USUA, ACT_HORA = :P_HORA WHERE TIP_APLI = :P_TIPO AND ACT_USUA <> :P_USUA",
                              "GRUPO", ahora, "NM"},
                             r, e),
            0)
      << e.toStdString();
  const int cambiadas = r.value(0).toInt();
  EXPECT_GT(cambiadas, 0);
  EXPECT_EQ(Escalar(*Db, "SELECT COUNT(*) FROM PZ_ORBEL WHERE ACT_USUA = 'GRUPO'").toInt(), cambiadas);
  // The stored time is the one sent, read back as a date-time.
  TDataPacket p = Srv->AS_GetRecords("DtsPTemporal", 1, grReset, "SELECT ACT_HORA FROM PZ_ORBEL WHERE ACT_USUA = 'GRUPO'", {});
  EXPECT_EQ(p.Rows[0][0].toDateTime(), ahora);

  // In order: a table that does not exist, a SELECT, two statements in one text, the table
  // GN_CLAVE, and two parameter names with just one value.
  struct {
    QVariantList params;
  } fallan[] = {
      {{"UPDATE NO_EXISTE SET X = 1"}},
      {{"SELECT * FROM PZ_ORBEL"}},
      {{"DELETE FROM PZ_ORBEL WHERE 1 = 0; DROP TABLE PZ_ORBEL"}},
      {{"UPDATE GN_CLAVE SET HAS_CLAV = 'x'"}},
      {{"UPDATE PZ_ORBEL SET CAS_CONT = :P_A WHERE COD_EMPR = :P_B", 1}},
  };
  for (const auto& f : fallan) {
    // Cleared before each call, so that a message left by the previous case cannot satisfy the
    // check.
    e.clear();
    EXPECT_EQ(Srv->EjecutarSQL(f.params, r, e), 1) << f.params.value(0).toString().toStdString();
    EXPECT_FALSE(e.isEmpty());
  }
  EXPECT_TRUE(Db->TablaExiste("PZ_ORBEL"));

  QVariantList g;
  EXPECT_EQ(Srv->Generic({"Eco", 1, "dos"}, g), 0);
  // Position 0 of the answer is kept for the error message and is empty on success; the results
  // follow, here the two arguments of Eco.
  EXPECT_EQ(g, QVariantList({QString(), 1, "dos"}));
  EXPECT_EQ(Srv->Generic({"NoExiste"}, g), 1);
  EXPECT_TRUE(g.value(0).toString().contains("NoExiste"));
  // An exception thrown inside a registered function must not reach the caller: Generic turns it
  // into a return of 1 with its text in position 0.
  Srv->Funciones().Registrar("Falla", [](TServidorAplicacion&, const QVariantList&, QVariantList&, QString&) -> int {
    throw EDatabaseError("se cayó la consulta");
  });
  EXPECT_EQ(Srv->Generic({"Falla"}, g), 1);
  EXPECT_EQ(g.value(0).toString(), "se cayó la consulta");
}

TEST_P(PruebaServidor, LasSentenciasDelModuloDanLoMismoEnAmbosMotores) {
  // Dates typed in the session format against a date-time column, UPPER over numbers, LIKE on
  // upper-cased text with accents.
  Db->Ejecutar("UPDATE PZ_ORBEL SET ACT_HORA = ? WHERE TIP_APLI = 'NM'", {Db->ValorParaMotor(QDateTime(QDate(2026, 12, 1), QTime(8, 30)), TFieldType::ftDateTime)});
  // The NM rows are at 08:30 on 1 December and the others at exactly midnight on the 22nd, so an
  // equality with a bare date can match the second group.
  Db->Ejecutar("UPDATE PZ_ORBEL SET ACT_HORA = ? WHERE TIP_APLI <> 'NM'", {Db->ValorParaMotor(QDateTime(QDate(2026, 12, 22), QTime(0, 0)), TFieldType::ftDateTime)});
  const int nm = Escalar(*Db, "SELECT COUNT(*) FROM PZ_ORBEL WHERE TIP_APLI = 'NM'").toInt();
  const int otros = Escalar(*Db, "SELECT COUNT(*) FROM PZ_ORBEL WHERE TIP_APLI <> 'NM'").toInt();
  ASSERT_GT(nm, 0);
  // Bare dates count as midnight, day first: > '01/12/2026' takes in the NM rows because 08:30 is
  // later, and the range up to the 21st leaves the others out. An expected value of -1 means it is
  // computed in the loop.
  struct {
    const char* donde;
    int esperado;
  } casos[] = {
      {"A.ACT_HORA >= '01/12/2026'", nm + otros},
      {"A.ACT_HORA > '01/12/2026'", nm + otros},
      {"A.ACT_HORA = '22/12/2026'", otros},
      {"(A.ACT_HORA between '01/12/2026' and '21/12/2026')", nm},
      {"A.ACT_HORA < '2026-12-22'", nm},
      {"'22/12/2026' <= A.ACT_HORA", otros},
      {"A.ACT_HORA IN ('22/12/2026', '02/12/2026')", otros},
      {"UPPER(A.COD_EMPR) LIKE '1%'", -1},
  };
  for (const auto& c : casos) {
    const QString sql = QStringLiteral("SELECT COUNT(*) AS N FROM PZ_ORBEL A WHERE %1").arg(c.donde);
    TDataPacket p = Srv->AS_GetRecords("DtsPTemporal", -1, grReset, sql, {});
    ASSERT_EQ(p.Rows.size(), 1) << c.donde;
    // Says in numbers what LIKE '1%' says in text, for codes of up to three digits: 1, 10 to 19
    // and 100 to 199. So 12 and 105 match, and 21 does not.
    const int esperado = c.esperado >= 0 ? c.esperado : Escalar(*Db, "SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPR BETWEEN 1 AND 1 OR COD_EMPR BETWEEN 10 AND 19 OR COD_EMPR BETWEEN 100 AND 199").toInt();
    EXPECT_EQ(p.Rows[0][0].toInt(), esperado) << c.donde;
  }
  // Unicode upper-casing and case-sensitive LIKE, as on PostgreSQL.
  Db->Ejecutar("UPDATE GN_EMPRE SET NOM_EMPR = 'Compañía Ñandú' WHERE COD_EMPR = 1");
  // UPPER must turn ñ into Ñ and ú into Ú on both sides. SQLite's built-in function changes ASCII
  // letters only, which would leave the ñ of the pattern unlike the stored Ñ.
  TDataPacket p = Srv->AS_GetRecords("DtsPTemporal", -1, grReset,
                                     "SELECT COD_EMPR FROM GN_EMPRE WHERE UPPER(NOM_EMPR) LIKE UPPER('%ñandú%')", {});
  EXPECT_EQ(p.Rows.size(), 1);
  p = Srv->AS_GetRecords("DtsPTemporal", -1, grReset, "SELECT COD_EMPR FROM GN_EMPRE WHERE NOM_EMPR LIKE '%ñandú%'", {});
  // Without UPPER the stored capital Ñ must not match the small ñ of the pattern.
  EXPECT_EQ(p.Rows.size(), 0);
}

TEST_P(PruebaServidor, FechaDelServidorYRutasDeProgramas) {
  const QDateTime f = Srv->BuscarFechaServidor();
  // The tolerance of two minutes, in either direction, allows for a slow run or clocks that differ
  // a little.
  EXPECT_LT(std::abs(f.secsTo(QDateTime::currentDateTime())), 120);
  QVariantList r;
  // The programs go as one element, a list of quoted names separated by commas, and the answer is
  // likewise one element with the paths separated by commas in the order asked, which is why
  // rutas[0] is compared with QBiEmple.
  Srv->BuscarPathProgramaArreglo(QVariantList{"\"QBiEmple\",\"QNmContr\",\"QGnTerce\""}, "u p 1CC", "C", "u", r);
  ASSERT_EQ(r.size(), 1);
  const QStringList rutas = r[0].toString().split(',');
  ASSERT_EQ(rutas.size(), 3);
  EXPECT_EQ(rutas[0], Escalar(*Db, "SELECT PAT_PROG FROM GN_PROGR WHERE COD_PROG = 'QBiEmple'").toString().trimmed());
  EXPECT_FALSE(rutas[2].isEmpty());
}

// The TEST_P bodies above run through this instantiation, once for each engine it supplies;
// GetParam tells a test which one it is on.
QVX_INSTANTIAR_MOTORES(PruebaServidor);

}  // namespace
