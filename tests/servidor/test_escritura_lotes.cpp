// Deltas written in batches on the engine's own library must report every row exactly as when the
// rows run one by one through the driver, and leave the same data behind.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSqlQuery>
#include <functional>

#include "BasesPrueba.h"
#include "Dialecto.h"
#include "Excepciones.h"
#include "Resolvedor.h"

namespace {

// A server's session on a database, as the application server opens it.
struct TSesionEscritura {
  explicit TSesionEscritura(const TConfigMotor& cfg) : M(cfg), D(cfg.Tipo, M.Esquema(), QStringLiteral("dd/MM/yyyy")) {
    M.PrepararSesionServidor();
  }
  TApplyResult Aplicar(const QString& tabla, const TDelta& d, int maxErrores, int filasPorLote, int tiempoMaxMs = 30000) {
    return AplicarDelta(M, D, tabla, d, maxErrores, tiempoMaxMs, filasPorLote);
  }
  TMotor M;
  TDialecto D;
};

// GN_LOGBO is the one table without a key, which these cases need; clients only add its rows, so
// the test database's client role is given what changing them takes.
void PermitirCambiosBitacora(TMotor& admin) {
  if (admin.Tipo() == TTipoMotor::PostgreSQL) admin.Exec(QStringLiteral("GRANT UPDATE ON GN_LOGBO TO %1").arg(KRolClientePg));
}

// Every row of a table, in the order of all its columns, as the engine gives them back.
QList<QVariantList> Contenido(TMotor& m, const QString& tabla) {
  const TTabla* t = m.Esquema().Tabla(tabla);
  QStringList cols, orden;
  for (int i = 0; i < t->Columnas.size(); ++i) {
    cols << t->Columnas[i].Nombre;
    orden << QString::number(i + 1);
  }
  QSqlQuery q = m.Ejecutar(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(cols.join(','), t->Nombre, orden.join(',')));
  QList<QVariantList> r;
  while (q.next()) {
    QVariantList fila;
    for (int i = 0; i < t->Columnas.size(); ++i) fila << m.ValorDesdeMotor(q.value(i), t->Columnas[i].Tipo);
    r << fila;
  }
  return r;
}

// The driver names its prepared statements from a counter of the process, and PostgreSQL may quote
// the name in a message.
std::string SinNumeroDeSentencia(QString m) {
  static const QRegularExpression nombre(QStringLiteral("qpsqlpstmt_[0-9a-f]+"));
  return m.replace(nombre, QStringLiteral("qpsqlpstmt_N")).toStdString();
}

void EsperarIguales(const TApplyResult& a, const TApplyResult& b, const char* caso) {
  EXPECT_EQ(a.ErrorCount, b.ErrorCount) << caso;
  EXPECT_EQ(a.Applied, b.Applied) << caso;
  ASSERT_EQ(a.Errors.size(), b.Errors.size()) << caso;
  for (int i = 0; i < a.Errors.size(); ++i) {
    const TUpdateError& x = a.Errors[i];
    const TUpdateError& y = b.Errors[i];
    EXPECT_EQ(x.RowIndex, y.RowIndex) << caso << " error " << i;
    EXPECT_EQ(x.RecId, y.RecId) << caso << " error " << i;
    EXPECT_EQ(x.Kind, y.Kind) << caso << " error " << i;
    EXPECT_EQ(x.ErrorCode, y.ErrorCode) << caso << " error " << i;
    EXPECT_EQ(SinNumeroDeSentencia(x.Message), SinNumeroDeSentencia(y.Message)) << caso << " error " << i;
    EXPECT_EQ(x.HasCurValues, y.HasCurValues) << caso << " error " << i;
    EXPECT_EQ(x.CurValues, y.CurValues) << caso << " error " << i;
  }
}

// Applies `d` to its table row by row on one copy of the demo data and in batches of `porLote` on
// another, after `otroUsuario` changed each the same way; expects the same answer and the same data
// left behind. Returns the batched answer, with the table before and after.
TApplyResult CompararConFilaAFila(TTipoMotor motor, const TDelta& d, int maxErrores, int porLote,
                                  const std::function<void(TMotor&)>& otroUsuario, const std::string& caso,
                                  QList<QVariantList>* antes = nullptr, QList<QVariantList>* despues = nullptr) {
  TBasePrueba fila(motor, true), otra(motor, true);
  EXPECT_TRUE(fila.Disponible() && otra.Disponible()) << otra.Motivo().toStdString();
  QList<TApplyResult> r;
  QList<QList<QVariantList>> inicio, fin;
  for (TBasePrueba* b : {&fila, &otra}) {
    const std::unique_ptr<TMotor> admin = b->Conectar();
    otroUsuario(*admin);
    inicio << Contenido(*admin, d.TableName);
    TSesionEscritura s(b->Config());
    r << s.Aplicar(d.TableName, d, maxErrores, b == &otra ? porLote : 0);
    fin << Contenido(*admin, d.TableName);
  }
  EsperarIguales(r[1], r[0], caso.c_str());
  EXPECT_EQ(fin[1], fin[0]) << caso;
  if (antes) *antes = inicio[1];
  if (despues) *despues = fin[1];
  return r[1];
}

class PruebaEscrituraLotes : public PruebaMotor {
 protected:
  // The rows of PZ_ORBEL as a client reads them, with the provider's flags.
  static TDataPacket Orbel(const TConfigMotor& cfg) {
    TServidorAplicacion s(cfg);
    return s.AS_GetRecords(QStringLiteral("DtsPTemporal"), -1, grReset,
                           QStringLiteral("SELECT * FROM PZ_ORBEL ORDER BY COD_EMPR, COD_EMPL, NRO_CONT, COD_ARBO, IDE_ARBO, RMT_NIVE"), {});
  }

  // The key of a packet row as a condition, for another user's changes.
  static QString Llave(const TDataPacket& p, int fila, QVariantList& args) {
    QStringList cond;
    for (int i = 0; i < p.Fields.size(); ++i)
      if (p.Fields[i].IsKey()) {
        cond << p.Fields[i].Name + QStringLiteral(" = ?");
        args << p.Rows[fila][i];
      }
    return cond.join(QStringLiteral(" AND "));
  }

  // Another user's statement on one packet row, found by its key ("UPDATE ... SET ...", "DELETE FROM ...").
  static void Ajeno(TMotor& admin, const TDataPacket& p, int fila, const QString& sentencia) {
    QVariantList args;
    const QString donde = Llave(p, fila, args);
    admin.Ejecutar(sentencia + " WHERE " + donde, args);
  }

  static TDeltaRow Modificar(const TDataPacket& p, int fila, const QVariantMap& cambios) {
    return DeltaCambio(p, fila, QString(), cambios).Rows.first();
  }
};

// Modifications of several shapes (other columns written, nulls compared, a null written), inserts
// (one of them a copy of an existing key), deletes, a change that depends on an earlier row of the
// same delta, a row another user changed and one another user removed: in batches smaller than the
// delta, under each error allowance, every row is reported as row by row and the data ends the same.
TEST_P(PruebaEscrituraLotes, UnDeltaMixtoSeInformaComoFilaAFila) {
  const TDataPacket p = Orbel(Base->Config());
  ASSERT_GE(p.Rows.size(), 12);
  const int guid = p.FieldIndex("ADJ_GUID"), cas = p.FieldIndex("CAS_CONT"), empl = p.FieldIndex("COD_EMPL");

  TDelta d;
  d.TableName = "PZ_ORBEL";
  d.Fields = p.Fields;
  d.Rows << Modificar(p, 0, {{"ADJ_GUID", "lote-0"}});
  d.Rows << Modificar(p, 1, {{"ADJ_GUID", "lote-1"}, {"CAS_CONT", 41}});
  d.Rows << Modificar(p, 2, {{"ADJ_GUID", "lote-2"}});  // another user changed it first
  TDeltaRow baja = Modificar(p, 3, {});
  baja.Kind = TUpdateKind::ukDelete;
  d.Rows << baja;
  TDeltaRow alta;
  alta.Kind = TUpdateKind::ukInsert;
  alta.NewValues = p.Rows[4];
  alta.NewValues[empl] = 900000001.0;
  alta.NewValues[guid] = QVariant();
  alta.NewValues[cas] = 7;
  d.Rows << alta;
  TDeltaRow copia;
  copia.Kind = TUpdateKind::ukInsert;
  copia.NewValues = p.Rows[5];  // the key exists: the engine refuses it
  d.Rows << copia;
  d.Rows << Modificar(p, 6, {{"CAS_CONT", QVariant()}, {"ADJ_GUID", "lote-6"}});
  // Row 0 again, from the values the first row of this delta wrote.
  TDeltaRow otraVez = Modificar(p, 0, {{"CAS_CONT", 99}});
  otraVez.OldValues[guid] = "lote-0";
  d.Rows << otraVez;
  TDeltaRow bajaAjena = Modificar(p, 8, {});  // another user removed it
  bajaAjena.Kind = TUpdateKind::ukDelete;
  d.Rows << bajaAjena;
  d.Rows << Modificar(p, 9, {});  // changes nothing
  d.Rows << Modificar(p, 10, {{"ADJ_GUID", "lote-10"}});
  d.Rows << Modificar(p, 11, {{"ADJ_GUID", "lote-11"}, {"CAS_CONT", 12}});
  for (int i = 0; i < d.Rows.size(); ++i) d.Rows[i].RecId = 100 + i;

  struct {
    int maxErrores;
    bool aplicado;
    QList<int> filasConError;
  } casos[] = {{0, false, {2}}, {2, false, {2, 5, 8}}, {3, true, {2, 5, 8}}, {-1, true, {2, 5, 8}}};
  for (const auto& c : casos) {
    const std::string caso = "maxErrores " + std::to_string(c.maxErrores);
    QList<QVariantList> antes, despues;
    const TApplyResult a = CompararConFilaAFila(GetParam(), d, c.maxErrores, 4, [&](TMotor& admin) {
      Ajeno(admin, p, 2, "UPDATE PZ_ORBEL SET ADJ_GUID = 'del-otro'");
      Ajeno(admin, p, 8, "DELETE FROM PZ_ORBEL");
    }, caso, &antes, &despues);
    EXPECT_EQ(a.Applied, c.aplicado) << caso;
    QList<int> filas;
    for (const TUpdateError& e : a.Errors) filas << e.RowIndex;
    EXPECT_EQ(filas, c.filasConError) << caso;
    if (!c.aplicado) {
      EXPECT_EQ(despues, antes) << caso << ": nothing written";
    } else {
      EXPECT_EQ(despues.size(), antes.size()) << caso << ": one row in, one out";
    }
    // The changed row is refused with the other user's values; the removed one has none.
    ASSERT_FALSE(a.Errors.isEmpty());
    EXPECT_EQ(a.Errors[0].ErrorCode, 1);
    EXPECT_EQ(a.Errors[0].RecId, 102);
    ASSERT_TRUE(a.Errors[0].HasCurValues);
    EXPECT_EQ(a.Errors[0].CurValues[guid].toString(), "del-otro");
    if (a.Errors.size() == 3) {
      EXPECT_EQ(a.Errors[1].ErrorCode, 2) << caso;
      EXPECT_FALSE(a.Errors[1].Message.isEmpty());
      EXPECT_EQ(a.Errors[2].ErrorCode, 1) << caso;
      EXPECT_FALSE(a.Errors[2].HasCurValues) << caso;
    }
  }
}

// Runs of rows of one statement, each batch with one thing that can go wrong in it, are reported as
// row by row under each error allowance.
TEST_P(PruebaEscrituraLotes, UnaTandaDeFilasIgualesSeInformaComoFilaAFila) {
  const TDataPacket p = Orbel(Base->Config());
  ASSERT_GE(p.Rows.size(), 14);
  const int guid = p.FieldIndex("ADJ_GUID"), empl = p.FieldIndex("COD_EMPL");
  TDelta d;
  d.TableName = "PZ_ORBEL";
  d.Fields = p.Fields;
  auto cambio = [&](int registro) { return Modificar(p, registro, {{"ADJ_GUID", QStringLiteral("t-%1").arg(registro)}}); };
  // Batches of 3, one hazard each: another user's change; the same record twice (stale the
  // second time); a compared text that is a null string, not no value; a removed record; a key
  // inserted twice.
  d.Rows << cambio(0) << cambio(1) << cambio(2);
  d.Rows << cambio(3) << cambio(4) << Modificar(p, 3, {{"ADJ_GUID", "t-3 otra vez"}});
  TDeltaRow textoNulo = cambio(8);
  textoNulo.OldValues[guid] = QVariant(QString());
  d.Rows << cambio(6) << cambio(7) << textoNulo;
  for (int i : {9, 10, 11}) {
    TDeltaRow baja = Modificar(p, i, {});
    baja.Kind = TUpdateKind::ukDelete;
    d.Rows << baja;
  }
  for (int vez = 0; vez < 2; ++vez) {
    TDeltaRow alta;
    alta.Kind = TUpdateKind::ukInsert;
    alta.NewValues = p.Rows[12];
    alta.NewValues[empl] = 900000002.0;  // the second repeats the first one's key
    d.Rows << alta;
  }
  for (int i = 0; i < d.Rows.size(); ++i) d.Rows[i].RecId = 200 + i;
  struct {
    int maxErrores;
    QList<int> filasConError;
  } casos[] = {{0, {2}}, {2, {2, 5, 8}}, {-1, {2, 5, 8, 10, 13}}};
  for (const auto& c : casos) {
    const std::string caso = "maxErrores " + std::to_string(c.maxErrores);
    const TApplyResult a = CompararConFilaAFila(GetParam(), d, c.maxErrores, 3, [&](TMotor& admin) {
      Ajeno(admin, p, 2, "UPDATE PZ_ORBEL SET ADJ_GUID = 'del-otro'");
      Ajeno(admin, p, 8, "UPDATE PZ_ORBEL SET ADJ_GUID = NULL");
      Ajeno(admin, p, 10, "DELETE FROM PZ_ORBEL");
    }, caso);
    QList<int> filas;
    for (const TUpdateError& e : a.Errors) filas << e.RowIndex;
    EXPECT_EQ(filas, c.filasConError) << caso;
    EXPECT_EQ(a.Applied, c.maxErrores == -1) << caso;
  }
}

// A table without a key may hold the same row twice: a change that finds both is refused for
// touching two rows, in a batch as row by row.
TEST_P(PruebaEscrituraLotes, UnCambioQueTocaDosRegistrosSeInformaComoFilaAFila) {
  const QDateTime fecha(QDate(2024, 3, 1), QTime(8, 0));
  auto llenar = [&](TMotor& admin) {
    PermitirCambiosBitacora(admin);
    admin.Exec("DELETE FROM GN_LOGBO");
    admin.InsertarLote("GN_LOGBO", {"LOG_TIPO", "LOG_USUA", "LOG_FECH", "LOG_TABL", "COD_EMPL"},
                       {{"M", "U", fecha, "T", 1.0}, {"M", "U", fecha, "T", 1.0}, {"M", "U", fecha, "T", 2.0}});
  };
  TBasePrueba b(GetParam(), true);
  const std::unique_ptr<TMotor> admin = b.Conectar();
  llenar(*admin);
  TServidorAplicacion srv(b.Config());
  const TDataPacket p = srv.AS_GetRecords("DtsPTemporal", -1, grReset, "SELECT * FROM GN_LOGBO ORDER BY COD_EMPL", {});
  ASSERT_EQ(p.Rows.size(), 3);
  TDelta d;
  d.TableName = "GN_LOGBO";
  d.Fields = p.Fields;
  TDeltaRow otro = Modificar(p, 2, {{"LOG_TERM", "x"}});
  otro.OldValues[p.FieldIndex("COD_EMPL")] = 3.0;  // no such row
  d.Rows << Modificar(p, 0, {{"LOG_TERM", "x"}}) << otro << Modificar(p, 2, {{"LOG_TERM", "x"}});
  const TApplyResult a = CompararConFilaAFila(GetParam(), d, -1, KFilasPorLote, llenar, "dos registros");
  ASSERT_EQ(a.Errors.size(), 2);
  EXPECT_EQ(a.Errors[0].ErrorCode, 3);
  EXPECT_TRUE(a.Errors[0].Message.contains("2 registros")) << a.Errors[0].Message.toStdString();
  EXPECT_EQ(a.Errors[1].ErrorCode, 1);
}

// A delta larger than several batches with no failure writes every row, a shape changing inside a
// batch; the rows of the last, shorter batch too.
TEST_P(PruebaEscrituraLotes, UnDeltaDeVariosLotesSeEscribeEntero) {
  const TDataPacket p = Orbel(Base->Config());
  ASSERT_GE(p.Rows.size(), 11);
  TDelta d;
  d.TableName = "PZ_ORBEL";
  d.Fields = p.Fields;
  for (int i = 0; i < 11; ++i) {
    d.Rows << Modificar(p, i, i < 7 ? QVariantMap{{"ADJ_GUID", QString("v-%1").arg(i)}} : QVariantMap{{"ADJ_GUID", QString("v-%1").arg(i)}, {"CAS_CONT", i}});
    d.Rows.last().RecId = i + 1;
  }
  TSesionEscritura s(Base->Config());
  const TApplyResult a = s.Aplicar("PZ_ORBEL", d, 0, 3);
  EXPECT_EQ(a.ErrorCount, 0) << (a.Errors.isEmpty() ? "" : a.Errors[0].Message.toStdString());
  EXPECT_TRUE(a.Applied);
  const std::unique_ptr<TMotor> admin = Base->Conectar();
  QSqlQuery q = admin->Ejecutar("SELECT COUNT(*), SUM(CAS_CONT) FROM PZ_ORBEL WHERE ADJ_GUID LIKE 'v-%'");
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(0).toInt(), 11);
  EXPECT_EQ(q.value(1).toInt(), 7 + 8 + 9 + 10);
}

// Values of every kind the tables hold (dates and times to the millisecond, floats that decimal
// text rounds, long memos with quotes and backslashes, every byte of a blob) written in a batch come
// back as they were sent, and a where-all change built from them finds each row again.
TEST_P(PruebaEscrituraLotes, LosValoresDeCadaTipoVuelvenYSeEncuentranDespues) {
  QString memo = QStringLiteral("Línea con 'comillas', \"dobles\", \\barra\\ y ñ\r\nsegunda línea\t€");
  while (memo.size() < 5000) memo += memo;
  QByteArray bytes;
  for (int i = 0; i < 256; ++i) bytes += char(i);
  const QDateTime hora(QDate(2024, 2, 29), QTime(23, 59, 58, 123));
  struct TCaso {
    const char* tabla;
    const char* filtro;  // the rows of the case, in the order they are sent
    const char* cambio;  // a text column changed afterwards
    QList<QVariantMap> filas;
  };
  const TCaso casos[] = {
      {"GN_NOTAS", "FOR_NOTA = 'LOTE' ORDER BY RMT_NOTA", "TEM_NOTA",
       {{{"FOR_NOTA", "LOTE"}, {"RMT_NOTA", 1}, {"FEC_ALER", hora}, {"FEC_NOTA", QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0, 1))},
         {"LIT_NOTA", memo}, {"TEM_NOTA", "O'Brien \\ 100%"}, {"ACT_HORA", hora.addMSecs(1)}},
        {{"FOR_NOTA", "LOTE"}, {"RMT_NOTA", 2}, {"LIT_NOTA", ""}, {"TEM_NOTA", "vacía"}},
        {{"FOR_NOTA", "LOTE"}, {"RMT_NOTA", 3}, {"TEM_NOTA", "sin memo"}}}},
      {"GN_DREPO", "FOR_DREP = 'LOTE' ORDER BY RMT_DREP", "NOM_DREP",
       {{{"FOR_DREP", "LOTE"}, {"RMT_DREP", 1}, {"NOM_DREP", "todos"}, {"RUT_DREP", "r"}, {"REP_PLAN", bytes}, {"ACT_USUA", "U"},
         {"ACT_HORA", hora}, {"ACT_ESTA", "A"}},
        {{"FOR_DREP", "LOTE"}, {"RMT_DREP", 2}, {"NOM_DREP", "uno"}, {"RUT_DREP", "r"}, {"REP_PLAN", QByteArray(1, '\0')},
         {"ACT_USUA", "U"}, {"ACT_HORA", hora}, {"ACT_ESTA", "A"}}}},
      {"BI_EMPLE", "COD_EMPR = 77 ORDER BY NOM_EMPL", "NOM_EMPL",
       {{{"COD_EMPR", 77}, {"COD_EMPL", 0.1 + 0.2}, {"FEC_NACI", QDate(1970, 1, 1)}, {"NOM_EMPL", "a"}},
        {{"COD_EMPR", 77}, {"COD_EMPL", 1234.5678}, {"FEC_NACI", QDate(2024, 2, 29)}, {"NOM_EMPL", "b"}},
        {{"COD_EMPR", 77}, {"COD_EMPL", 1e15 + 0.5}, {"NOM_EMPL", "c"}}}},
  };
  TSesionEscritura s(Base->Config());
  TServidorAplicacion srv(Base->Config(), OpcionesEscrituraAmplia());
  for (const TCaso& c : casos) {
    const QString sql = QStringLiteral("SELECT * FROM %1 WHERE %2").arg(c.tabla, c.filtro);
    const TDataPacket vacio = srv.AS_GetRecords("DtsPTemporal", -1, grReset, sql, {});
    ASSERT_TRUE(vacio.Rows.isEmpty()) << c.tabla;
    TDelta d;
    d.TableName = c.tabla;
    d.Fields = vacio.Fields;
    for (const QVariantMap& valores : c.filas) {
      TDeltaRow r;
      r.Kind = TUpdateKind::ukInsert;
      r.NewValues = QVariantList(d.Fields.size());
      for (auto it = valores.begin(); it != valores.end(); ++it) {
        const int i = vacio.FieldIndex(it.key());
        ASSERT_GE(i, 0) << c.tabla << " has no " << it.key().toStdString();
        r.NewValues[i] = it.value();
      }
      d.Rows << r;
    }
    TApplyResult a = s.Aplicar(c.tabla, d, 0, 2);
    ASSERT_EQ(a.ErrorCount, 0) << c.tabla << ": " << (a.Errors.isEmpty() ? "" : a.Errors[0].Message.toStdString());
    const TDataPacket leido = srv.AS_GetRecords("DtsPTemporal", -1, grReset, sql, {});
    ASSERT_EQ(leido.Rows.size(), c.filas.size()) << c.tabla;
    for (int f = 0; f < leido.Rows.size(); ++f)
      for (int i = 0; i < leido.Fields.size(); ++i)
        EXPECT_EQ(leido.Rows[f][i], CoerceToFieldType(d.Rows[f].NewValues[i], leido.Fields[i].DataType))
            << c.tabla << " row " << f << " " << leido.Fields[i].Name.toStdString();

    TDelta cambio;
    cambio.TableName = c.tabla;
    cambio.Fields = leido.Fields;
    const int col = leido.FieldIndex(c.cambio);
    for (int f = 0; f < leido.Rows.size(); ++f) {
      TDeltaRow r;
      r.Kind = TUpdateKind::ukModify;
      r.OldValues = leido.Rows[f];
      r.NewValues = QVariantList(leido.Fields.size());
      r.Changed = QList<bool>(leido.Fields.size(), false);
      r.NewValues[col] = QStringLiteral("cambio %1").arg(f);
      r.Changed[col] = true;
      cambio.Rows << r;
    }
    a = s.Aplicar(c.tabla, cambio, 0, 2);
    EXPECT_EQ(a.ErrorCount, 0) << c.tabla << ": " << (a.Errors.isEmpty() ? "" : a.Errors[0].Message.toStdString());
    EXPECT_TRUE(a.Applied) << c.tabla;
  }
}

// A delta stopped by the time limit, row by row or in a batch, is reported as that row's error and
// writes nothing, though on SQLite the engine itself ends the transaction; the session goes on
// writing afterwards.
TEST_P(PruebaEscrituraLotes, UnLoteCortadoPorElTiempoMaximoNoEscribeNada) {
  // Every row shares the indexed columns, so each change reads all of them to find its own.
  const QDateTime fecha(QDate(2024, 3, 1), QTime(8, 0));
  QList<QVariantList> filas;
  for (int i = 0; i < 50000; ++i)
    filas << QVariantList{"M", "U", fecha, "T", QStringLiteral("registro %1").arg(i), "ip", "term", double(i)};
  const std::unique_ptr<TMotor> admin = Base->Conectar();
  PermitirCambiosBitacora(*admin);
  admin->Exec("DELETE FROM GN_LOGBO");
  admin->InsertarLote("GN_LOGBO", {"LOG_TIPO", "LOG_USUA", "LOG_FECH", "LOG_TABL", "LOG_REGI", "LOG_IPDI", "LOG_TERM", "COD_EMPL"}, filas);
  if (GetParam() == TTipoMotor::PostgreSQL) admin->Exec("ANALYZE GN_LOGBO");
  TServidorAplicacion srv(Base->Config());
  const TDataPacket p = srv.AS_GetRecords("DtsPTemporal", -1, grReset, "SELECT * FROM GN_LOGBO WHERE COD_EMPL < 3 ORDER BY COD_EMPL", {});
  ASSERT_EQ(p.Rows.size(), 3);
  TDelta d;
  d.TableName = "GN_LOGBO";
  d.Fields = p.Fields;
  for (int f = 0; f < 3; ++f) d.Rows << Modificar(p, f, {{"LOG_TERM", "cambiado"}});
  auto cambiadas = [&] {
    QSqlQuery q = admin->Ejecutar("SELECT COUNT(*) FROM GN_LOGBO WHERE LOG_TERM = 'cambiado'");
    return q.next() ? q.value(0).toInt() : -1;
  };

  for (int porLote : {0, KFilasPorLote}) {
    admin->Exec("UPDATE GN_LOGBO SET LOG_TERM = 'term'");
    TSesionEscritura s(Base->Config());
    TApplyResult a = s.Aplicar("GN_LOGBO", d, 0, porLote, 1);
    EXPECT_EQ(a.ErrorCount, 1) << porLote;
    EXPECT_FALSE(a.Applied) << porLote;
    ASSERT_EQ(a.Errors.size(), 1) << porLote;
    EXPECT_EQ(a.Errors[0].RowIndex, 0) << porLote;
    EXPECT_EQ(a.Errors[0].ErrorCode, 3) << porLote;
    EXPECT_TRUE(a.Errors[0].Message.contains("tiempo máximo")) << a.Errors[0].Message.toStdString();
    EXPECT_EQ(cambiadas(), 0) << porLote;
    EXPECT_FALSE(s.M.EnTransaccionMotor()) << porLote;

    a = s.Aplicar("GN_LOGBO", d, 0, porLote);
    EXPECT_EQ(a.ErrorCount, 0) << porLote << (a.Errors.isEmpty() ? "" : a.Errors[0].Message.toStdString());
    EXPECT_EQ(cambiadas(), 3) << porLote;
  }
}

// Deltas of many different shapes, one after another on one session: each is written, and on
// PostgreSQL the session keeps a bounded number of prepared statements.
TEST_P(PruebaEscrituraLotes, MuchasFormasDistintasNoAgotanLaSesion) {
  TServidorAplicacion srv(Base->Config());
  const TDataPacket p = srv.AS_GetRecords("DtsPTemporal", -1, grReset, "SELECT * FROM GN_NOTAS ORDER BY FOR_NOTA, RMT_NOTA", {});
  ASSERT_FALSE(p.Rows.isEmpty());
  QStringList textos;  // columns any short text fits
  for (const char* c : {"CAM_NOTA", "CON_CAMP", "TEM_NOTA", "USU_NOTA", "USU_ALTE", "DES_NOT1", "DES_NOT2", "DES_NOT3", "DES_NOT4",
                        "DES_NOT5", "LIT_NOTA", "ACT_USUA"})
    textos << c;
  TSesionEscritura s(Base->Config());
  TDataPacket actual = p;
  int formas = 0;
  for (int a = 0; a < textos.size(); ++a)
    for (int b = a + 1; b < textos.size(); ++b)
      for (int c = b + 1; c < textos.size(); ++c) {
        TDelta d;
        d.TableName = "GN_NOTAS";
        d.Fields = p.Fields;
        const QString valor = QStringLiteral("f%1").arg(formas++);
        d.Rows << Modificar(actual, 0, {{textos[a], valor}, {textos[b], valor}, {textos[c], valor}});
        const TApplyResult r = s.Aplicar("GN_NOTAS", d, 0, KFilasPorLote);
        ASSERT_EQ(r.ErrorCount, 0) << formas << ": " << (r.Errors.isEmpty() ? "" : r.Errors[0].Message.toStdString());
        for (const QString& col : {textos[a], textos[b], textos[c]}) actual.Rows[0][actual.FieldIndex(col)] = valor;
      }
  ASSERT_GT(formas, 200);
  const std::unique_ptr<TMotor> admin = Base->Conectar();
  QVariantList args;
  const QString donde = Llave(p, 0, args);
  QSqlQuery q = admin->Ejecutar("SELECT ACT_USUA, DES_NOT5 FROM GN_NOTAS WHERE " + donde, args);
  ASSERT_TRUE(q.next());
  EXPECT_EQ(q.value(0).toString(), QStringLiteral("f%1").arg(formas - 1));
  if (GetParam() == TTipoMotor::PostgreSQL) {
    QSqlQuery n = s.M.Ejecutar("SELECT COUNT(*) FROM pg_prepared_statements WHERE name LIKE 'qvx_escritura_%'");
    ASSERT_TRUE(n.next());
    EXPECT_LE(n.value(0).toInt(), 200);
    EXPECT_GT(n.value(0).toInt(), 0);
  }
}

// Values the engine's library cannot take as they are (a text holding a NUL character) go the
// driver's way, with the same outcome as row by row.
TEST_P(PruebaEscrituraLotes, UnTextoConNulSeEscribeComoFilaAFila) {
  const TDataPacket p = Orbel(Base->Config());
  ASSERT_GE(p.Rows.size(), 2);
  TDelta d;
  d.TableName = "PZ_ORBEL";
  d.Fields = p.Fields;
  d.Rows << Modificar(p, 0, {{"ADJ_GUID", "antes"}});
  d.Rows << Modificar(p, 1, {{"ADJ_GUID", QStringLiteral("con%1nul").arg(QChar(0))}});
  TBasePrueba fila(GetParam(), true), otra(GetParam(), true);
  QList<TApplyResult> r;
  QList<QList<QVariantList>> despues;
  for (TBasePrueba* b : {&fila, &otra}) {
    TSesionEscritura s(b->Config());
    r << s.Aplicar("PZ_ORBEL", d, -1, b == &otra ? KFilasPorLote : 0);
    const std::unique_ptr<TMotor> admin = b->Conectar();
    despues << Contenido(*admin, "PZ_ORBEL");
  }
  EsperarIguales(r[1], r[0], "nul");
  EXPECT_EQ(despues[1], despues[0]);
}

}  // namespace

QVX_INSTANTIAR_MOTORES(PruebaEscrituraLotes);
