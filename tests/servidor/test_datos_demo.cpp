// The schema and the demo data: what the other tests and the demo rely on, on both engines.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>

#include "BasesPrueba.h"
#include "ClaveBuzon.h"
#include "Claves.h"
#include "DatosDemo.h"
#include "Esquema.h"
#include "Excepciones.h"

namespace {

// Copies the whole result into lists of values before the query goes away. Columns keep the order
// of the SELECT, so callers index a row by position; a statement that finds nothing gives an empty
// list, which is why callers assert the size before indexing.
QList<QVariantList> Filas(TMotor& m, const QString& sql, const QVariantList& valores = {}) {
  QSqlQuery q = m.Ejecutar(sql, valores);
  QList<QVariantList> r;
  while (q.next()) {
    QVariantList f;
    // The width comes from the result itself, so SELECT * works here for tables of any number of
    // columns.
    for (int i = 0; i < q.record().count(); ++i) f << q.value(i);
    r << f;
  }
  return r;
}

// Reads the first column of the first row as an integer, whatever the statement computes. With no
// row it answers -1, a value COUNT cannot give, so a check against 0 does not pass by accident. A
// null, such as MAX over no rows, reads as 0.
qlonglong Contar(TMotor& m, const QString& sql, const QVariantList& valores = {}) {
  QSqlQuery q = m.Ejecutar(sql, valores);
  return q.next() ? q.value(0).toLongLong() : -1;
}

// Trimming makes comparisons independent of the blanks that can pad a fixed-width column, so "S"
// matches however wide the column is.
QString Tx(const QVariant& v) { return v.toString().trimmed(); }

// A digest of every row of the schema's tables (GN_CLAVE's salted hashes left out, packed mailbox
// passwords taken unpacked: each packing has a nonce of its own).
QByteArray Huella(TMotor& m) {
  // The digest serves only to compare two databases for equality. A mismatch tells that some row
  // differs, not which one.
  QCryptographicHash h(QCryptographicHash::Sha1);
  for (const TTabla& t : TEsquema::Quorvex().Tablas()) {
    // Hashes are salted, and the upgrade log holds when each step ran.
    if (t.Nombre == QLatin1String("GN_CLAVE") || t.Nombre == QLatin1String("GN_VESQU")) continue;
    // Rows are read in key order, because without ORDER BY an engine may return them in any order
    // and equal data would give different digests.
    QStringList orden = t.Llave;
    // A table without a key is sorted by its columns other than memos and blobs. Among the
    // schema's tables that is GN_LOGBO, as EsquemaCompletoEnElMotor checks.
    if (orden.isEmpty())
      for (const TColumna& c : t.Columnas)
        if (c.Tipo != TFieldType::ftMemo && c.Tipo != TFieldType::ftBlob) orden << c.Nombre;
    // The table's name goes in ahead of its rows, so the same values held by another table give
    // another digest.
    h.addData(t.Nombre.toUtf8());
    for (const QVariantList& f : Filas(m, QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(t.Nombre, orden.join(','))))
      for (const QVariant& v : f) {
        // A null gets a marker of its own; otherwise it would hash the same as an empty string.
        QString texto = v.isNull() ? QStringLiteral("<null>") : v.toString();
        // The leading backtick marks a packed value and is cut off before unpacking. The test is
        // on the value, not on the column, so it applies to whatever GN_USUAR column holds such a
        // text. One that does not unpack hashes as a fixed marker.
        if (t.Nombre == QLatin1String("GN_USUAR") && texto.startsWith(QLatin1Char('`')))
          texto = DesempacarClaveBuzon(texto.mid(1), QString()).value_or(QStringLiteral("<no se desempaca>"));
        // The separator keeps the boundaries between values: "AB","C" is hashed as AB|C| and
        // "A","BC" as A|BC|, which would be the same bytes without it.
        h.addData(texto.toUtf8() + '|');
      }
  }
  return h.result();
}

// COD_NIV1..7 of a node of a tree, read from GN_ANIVE: its own code and its ancestors' by level.
QList<int> Ruta(TMotor& m, int empresa, int arbol, const QString& ide, int nodo) {
  // Seven zeros to start with: levels below the node are never filled, so they stay 0 as in the
  // COD_NIV columns they are compared with.
  QList<int> r(7, 0);
  // Climbs from the node to its parent until the parent is 0. The limit of eight steps is one more
  // than the seven levels, so parents that form a circle end the loop instead of hanging the test.
  for (int n = nodo, pasos = 0; n != 0 && pasos < 8; ++pasos) {
    const auto f = Filas(m,
                         QStringLiteral("SELECT RMT_ANTE, NUM_NIVE, COD_NIVE FROM GN_ANIVE WHERE COD_EMPR = ? AND COD_ARBO = ? "
                                        "AND IDE_ARBO = ? AND RMT_ANIV = ?"),
                         {empresa, arbol, ide, n});
    // A node that is missing or repeated gives an empty list. It cannot equal the seven values the
    // caller compares it with, so the broken link shows up as a failure there.
    if (f.size() != 1) return {};
    // Level 1 goes to position 0. For a node of level 3 with code 5, under code 4 of level 2 and
    // code 2 of level 1, the list fills from the right and ends as 2, 4, 5, 0, 0, 0, 0.
    r[f[0][1].toInt() - 1] = f[0][2].toInt();
    n = f[0][0].toInt();
  }
  return r;
}

// Adds nothing to its base; it is a suite name of its own, so these tests are instantiated apart
// from those of PruebaDatosVacios.
class PruebaDatosDemo : public PruebaMotor {};

class PruebaDatosVacios : public PruebaMotor {
 protected:
  // Turns the demo data off for this suite: its test must see the database without data first and
  // then build the demo itself.
  bool ConDemo() const override { return false; }
};

}  // namespace

// PZ_ORBEL as the level-assignment module reads it: columns, order, types, sizes, required flags and key.
TEST(EsquemaQuorvex, PzOrbelComoLaParte21) {
  using enum TFieldType;
  // What is expected of one column. Tamano counts only for the text types; the numbers and dates
  // of the list have 0.
  struct TEsperada {
    const char* Nombre;
    TFieldType Tipo;
    int Tamano;
    bool Requerido;
  };
  // The order of this list is part of the check, since the loop below compares by position: a
  // column moved within the table fails as much as one renamed.
  const QList<TEsperada> esperadas = {
      {"ACT_USUA", ftFixedChar, 8, false}, {"ACT_HORA", ftDateTime, 0, false}, {"ACT_ESTA", ftFixedChar, 1, false},
      {"COD_EMPR", ftSmallint, 0, true},   {"COD_EMPL", ftFloat, 0, true},     {"NRO_CONT", ftFixedChar, 12, true},
      {"COD_ARBO", ftSmallint, 0, true},   {"IDE_ARBO", ftFixedChar, 2, true}, {"COD_NIV1", ftInteger, 0, false},
      {"COD_NIV2", ftInteger, 0, false},   {"COD_NIV3", ftInteger, 0, false},  {"COD_NIV4", ftInteger, 0, false},
      {"COD_NIV5", ftInteger, 0, false},   {"COD_NIV6", ftInteger, 0, false},  {"COD_NIV7", ftInteger, 0, false},
      {"RMT_NIVE", ftInteger, 0, true},    {"COD_CCOS", ftSmallint, 0, true},  {"COD_AREA", ftInteger, 0, true},
      {"COD_CENP", ftSmallint, 0, true},   {"EMP_ORIG", ftSmallint, 0, true},  {"TIP_APLI", ftFixedChar, 2, true},
      {"CAS_CONT", ftInteger, 0, false},   {"ADJ_GUID", ftString, 36, false},  {"TIP_PERS", ftString, 1, true},
  };
  // Only the schema's definition is read here and no engine is opened, so this is a plain TEST
  // that runs once and not once per engine.
  const TTabla* t = TEsquema::Quorvex().Tabla(QStringLiteral("PZ_ORBEL"));
  ASSERT_NE(t, nullptr);
  // Must stop the test when it fails: the loop uses one index for both lists.
  ASSERT_EQ(t->Columnas.size(), esperadas.size());
  for (int i = 0; i < esperadas.size(); ++i) {
    SCOPED_TRACE(esperadas[i].Nombre);
    EXPECT_EQ(t->Columnas[i].Nombre, QString::fromLatin1(esperadas[i].Nombre));
    EXPECT_EQ(t->Columnas[i].Tipo, esperadas[i].Tipo);
    EXPECT_EQ(t->Columnas[i].Tamano, esperadas[i].Tamano);
    EXPECT_EQ(t->Columnas[i].Requerido, esperadas[i].Requerido);
  }
  // The tree, cost centre, area and work centre columns are in the key, which lets one person hold
  // a header and several assignments for one TIP_APLI. TIP_PERS is required but outside the key,
  // so two rows cannot differ in it alone.
  EXPECT_EQ(t->Llave, QStringList({"COD_EMPR", "COD_EMPL", "NRO_CONT", "COD_ARBO", "IDE_ARBO", "RMT_NIVE", "COD_CCOS",
                                   "COD_AREA", "COD_CENP", "EMP_ORIG", "TIP_APLI"}));
  EXPECT_FALSE(t->Interna);
}

// Every table of the module exists on the engine with all its columns; keys are enforced.
TEST_P(PruebaDatosDemo, EsquemaCompletoEnElMotor) {
  // The exact set of tables: one added to the schema or taken from it must be changed here too.
  const QStringList esperadas = {"PZ_ORBEL", "GN_EMPRE", "GN_USUAR", "GN_UEMPR", "GN_DIGIF", "GN_DDIGI", "GN_WEBSE",
                                 "NM_CONTR", "BI_EMPLE", "GN_TERCE", "GN_CCOST", "NM_CENTP", "SO_AREAS", "PE_CONFI",
                                 "SO_PARAM", "GN_ARBOL", "GN_ANIVE", "GN_NIVEL", "GN_LOGBO", "GN_DREPO", "GN_DGRAF",
                                 "GN_CWORD", "GN_REGLA", "GN_PROGR", "GN_NOTAS", "GN_NFILE", "GN_CONOT", "GN_MONED",
                                 "GN_CLAVE", "GN_VESQU"};
  QStringList nombres;
  for (const TTabla& t : TEsquema::Quorvex().Tablas()) nombres << t.Nombre;
  // Both lists are sorted, so the order in which the schema declares its tables is free. They stay
  // lists and not sets, so a table declared twice still fails.
  QStringList a = nombres, b = esperadas;
  a.sort();
  b.sort();
  EXPECT_EQ(a, b);

  auto m = Base->Conectar();
  for (const TTabla& t : TEsquema::Quorvex().Tablas()) {
    SCOPED_TRACE(t.Nombre.toStdString());
    EXPECT_EQ(t.Nombre, t.Nombre.toUpper());
    EXPECT_EQ(t.Interna, t.Nombre == QLatin1String("GN_CLAVE"));
    EXPECT_TRUE(m->TablaExiste(t.Nombre));
    QStringList columnas;
    for (const TColumna& c : t.Columnas) {
      EXPECT_EQ(c.Nombre, c.Nombre.toUpper());
      EXPECT_EQ(c.Nombre.size(), 8) << c.Nombre.toStdString();
      columnas << c.Nombre;
    }
    // A repeated column name would shrink the set and make the two sizes differ.
    EXPECT_EQ(columnas.size(), QSet<QString>(columnas.begin(), columnas.end()).size());
    for (const QString& k : t.Llave) EXPECT_TRUE(columnas.contains(k)) << k.toStdString();
    // The log is the one table allowed to have no key; a new table without one fails here.
    EXPECT_EQ(t.Llave.isEmpty(), t.Nombre == QLatin1String("GN_LOGBO"));
    // The condition lets no row through, but the engine still has to resolve each column named, so
    // a column absent from the real table makes the statement throw.
    EXPECT_NO_THROW(m->Ejecutar(QStringLiteral("SELECT %1 FROM %2 WHERE 1 = 0").arg(columnas.join(','), t.Nombre)));
  }
  // GN_LOGBO is written by position: the eighth column is the employee code.
  const TTabla* log = TEsquema::Quorvex().Tabla(QStringLiteral("GN_LOGBO"));
  ASSERT_EQ(log->Columnas.size(), 8);
  EXPECT_EQ(log->Columnas[7].Nombre, QStringLiteral("COD_EMPL"));

  // The engine refuses a second row with the key of an existing PZ_ORBEL row.
  const auto fila = Filas(*m, QStringLiteral("SELECT * FROM PZ_ORBEL ORDER BY COD_EMPR, COD_EMPL, NRO_CONT"));
  ASSERT_FALSE(fila.isEmpty());
  QStringList columnas;
  for (const TColumna& c : TEsquema::Quorvex().Tabla(QStringLiteral("PZ_ORBEL"))->Columnas) columnas << c.Nombre;
  QVariantList copia = fila.first();
  copia[0] = QStringLiteral("OTRO");  // a non-key column differs: still the same key
  // The refusal has to arrive as EDatabaseError; another exception type, or none, fails the test.
  EXPECT_THROW(m->InsertarLote(QStringLiteral("PZ_ORBEL"), columnas, {copia}), EDatabaseError);
}

// The cases that the module's tests and the demo rely on.
TEST_P(PruebaDatosDemo, DemoCubreLosCasos) {
  auto m = Base->Conectar();
  EXPECT_TRUE(TieneDatos(*m));
  EXPECT_EQ(Contar(*m, QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE")), 4);
  // Exactly one default company: the mail settings statement further down picks its row by
  // EMP_DEFA alone and expects a single one.
  EXPECT_EQ(Contar(*m, QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE WHERE EMP_DEFA = 'S'")), 1);

  // The data module's contract statement: two active contracts, none for the inactive-only employee.
  const QString contratos = QStringLiteral(
      "SELECT C.COD_EMPL, C.NRO_CONT, E.NOM_EMPL, E.APE_EMPL\r\nFROM NM_CONTR C, BI_EMPLE E\r\n"
      "WHERE (C.COD_EMPR = E.COD_EMPR) AND\r\n(C.COD_EMPL = E.COD_EMPL) AND\r\n(C.COD_EMPR = :P_COD_EMPR) AND\r\n"
      "(C.COD_EMPL = :P_COD_EMPL) AND\r\n(C.IND_ACTI = 'A')");
  const auto dos = Filas(*m, contratos, {1, KDemoEmpleadoDosContratos});
  ASSERT_EQ(dos.size(), 2);
  EXPECT_EQ(Tx(dos[0][2]), QStringLiteral("CARLOS ANDRÉS"));
  // The two rows must be different contracts, not one contract doubled by the join.
  EXPECT_NE(Tx(dos[0][1]), Tx(dos[1][1]));
  EXPECT_TRUE(Filas(*m, contratos, {1, KDemoEmpleadoInactivo}).isEmpty());
  // The same employee has two contracts when IND_ACTI is not asked about, which proves that the
  // empty result above comes from that filter and not from an employee without rows.
  EXPECT_EQ(Contar(*m, QStringLiteral("SELECT COUNT(*) FROM NM_CONTR WHERE COD_EMPR = 1 AND COD_EMPL = ?"),
                   {KDemoEmpleadoInactivo}),
            2);
  EXPECT_EQ(Filas(*m, contratos, {2, KDemoEmpleadoDosEmpresas}).size(), 1);
  // Every employee has a contract and every contract an employee; a few dozen per company.
  EXPECT_EQ(Contar(*m, QStringLiteral("SELECT COUNT(*) FROM BI_EMPLE E WHERE NOT EXISTS (SELECT 1 FROM NM_CONTR C "
                                      "WHERE C.COD_EMPR = E.COD_EMPR AND C.COD_EMPL = E.COD_EMPL)")),
            0);
  EXPECT_EQ(Contar(*m, QStringLiteral("SELECT COUNT(*) FROM NM_CONTR C WHERE NOT EXISTS (SELECT 1 FROM BI_EMPLE E "
                                      "WHERE C.COD_EMPR = E.COD_EMPR AND C.COD_EMPL = E.COD_EMPL)")),
            0);
  for (const QVariantList& f : Filas(*m, QStringLiteral("SELECT COD_EMPR, COUNT(*) FROM BI_EMPLE GROUP BY COD_EMPR"))) {
    EXPECT_GE(f[1].toInt(), 20) << f[0].toInt();
    EXPECT_LE(f[1].toInt(), 60) << f[0].toInt();
  }
  EXPECT_GT(Contar(*m, QStringLiteral("SELECT COUNT(*) FROM GN_TERCE WHERE COD_EMPR = 1 AND COD_TERC = ?"), {KDemoTercero}), 0);

  // Each level-association mode for some company and application type.
  QSet<QString> modos;
  for (const char* tabla : {"PE_CONFI", "SO_PARAM"})
    for (int empresa = 1; empresa <= 4; ++empresa) {
      const auto f = Filas(*m, QStringLiteral("SELECT ASO_NIVE FROM %1 WHERE COD_EMPR = :P_COD_EMPR").arg(QLatin1String(tabla)),
                           {empresa});
      if (!f.isEmpty()) modos.insert(Tx(f[0][0]));
    }
  EXPECT_EQ(modos, QSet<QString>({"D", "C", "T", "O"}));

  // Feature flag Q0000008: "S" for company 1, "N" for company 2, no row for company 3.
  const QString flag = QStringLiteral("SELECT VAL_VARI, TIP_DATO FROM GN_DIGIF WHERE COD_VARI = ? AND COD_PAIS = ? AND COD_EMPR = ?");
  // Answers "0" when there is no row, so a flag that is stored as "N" and one that is not stored
  // at all stay distinguishable.
  auto valor = [&](int empresa) {
    const auto f = Filas(*m, flag, {QStringLiteral("Q0000008"), 169, empresa});
    return f.isEmpty() ? QStringLiteral("0") : Tx(f[0][0]);
  };
  EXPECT_EQ(valor(1), QStringLiteral("S"));
  EXPECT_EQ(valor(2), QStringLiteral("N"));
  EXPECT_EQ(valor(3), QStringLiteral("0"));
  // The feature-flag dialog's statement runs on the same rows; a flag for all companies and for company 1 is listed twice.
  const auto lista = Filas(*m, QStringLiteral(" SELECT COD_VARI, DES_VARI, VAL_VARI  FROM GN_DIGIF  WHERE ((EMP_VARI = "
                                              ":EMPVARI) OR (EMP_VARI = 0)) AND        ((PAI_VARI = :PAIVARI) OR "
                                              "(PAI_VARI = 0)) AND ((COD_VARI = 'Q0000008') OR (COD_VARI = 'Q0000241'))"),
                           {1, 169});
  EXPECT_EQ(lista.size(), 3);
  // The program's flag codes, as the company change reads them.
  for (const char* p : {"QPZORBEL", "QSOORBEL", "QEDORBEL"})
    EXPECT_GT(Contar(*m, QStringLiteral(" SELECT COUNT(COD_VARI) FROM GN_DDIGI \r\n WHERE UPPER(LTRIM(RTRIM(COD_PROG))) = :P_COD_PROG "),
                     {QString::fromLatin1(p)}),
              0)
        << p;

  // Users: C, D and A, one blocked with its message, one without companies.
  QSet<QString> tipos;
  for (const QVariantList& f : Filas(*m, QStringLiteral("SELECT TIP_USUA FROM GN_USUAR"))) tipos.insert(Tx(f[0]));
  EXPECT_TRUE(tipos.contains("C") && tipos.contains("D") && tipos.contains("A"));
  const auto bloqueados = Filas(*m, QStringLiteral("SELECT COD_USUA, MEN_BLOQ FROM GN_USUAR WHERE IND_BLOQ = 'S'"));
  // Needed before the next line, which reads the message of the first blocked user.
  ASSERT_EQ(bloqueados.size(), 1);
  EXPECT_FALSE(Tx(bloqueados[0][1]).isEmpty());
  EXPECT_EQ(Contar(*m, QStringLiteral("SELECT COUNT(*) FROM GN_USUAR U WHERE NOT EXISTS (SELECT 1 FROM GN_UEMPR E "
                                      "WHERE E.COD_USUA = U.COD_USUA)")),
            1);
  EXPECT_EQ(Contar(*m, QStringLiteral("SELECT COUNT(*) FROM GN_UEMPR U WHERE NOT EXISTS (SELECT 1 FROM GN_EMPRE E "
                                      "WHERE E.COD_EMPR = U.COD_EMPR)")),
            0);

  // Programs with the paths that BuscarPathProgramaArreglo answers; currency and mail settings.
  for (const char* p : {"QBiEmple", "QNmContr", "QGnTerce", "QPzOrbel", "QSoOrbel", "QEdOrbel"}) {
    const auto f = Filas(*m, QStringLiteral("SELECT PAT_PROG FROM GN_PROGR WHERE COD_PROG = ?"), {QString::fromLatin1(p)});
    ASSERT_EQ(f.size(), 1) << p;
    EXPECT_FALSE(Tx(f[0][0]).isEmpty()) << p;
  }
  const QString moneda = QStringLiteral(
      "SELECT\r\n  A.COD_EMPR, A.COD_MONE, B.NOM_MONE,\r\n  B.INI_MONE, B.SIM_MONE\r\nFROM GN_EMPRE A\r\nLEFT JOIN GN_MONED B\r\n"
      "  ON A.COD_MONE = B.COD_MONE\r\nWHERE A.COD_EMPR = :PSM_COD_EMPR\r\nORDER BY A.COD_EMPR");
  // Column 4 is SIM_MONE. Reading with value() gives an empty value when the row is absent, so a
  // missing company fails the comparison instead of indexing outside the list. The LEFT JOIN
  // likewise leaves the symbol null for a company whose currency is not in GN_MONED.
  EXPECT_EQ(Tx(Filas(*m, moneda, {1}).value(0).value(4)), QStringLiteral("$"));
  EXPECT_EQ(Tx(Filas(*m, moneda, {4}).value(0).value(4)), QStringLiteral("US$"));
  const auto correo = Filas(*m, QStringLiteral("SELECT SER_CORR,PUE_RTOC,USA_ESSL,\r\nUSA_EXCH,USA_ETLS,USA_GMAI,VER_TLSS\r\n"
                                               "FROM GN_EMPRE\r\nWHERE EMP_DEFA = 'S'"));
  ASSERT_EQ(correo.size(), 1);
  EXPECT_FALSE(Tx(correo[0][0]).isEmpty());
  EXPECT_FALSE(Filas(*m, QStringLiteral("SELECT WES_URLU\r\nFROM GN_WEBSE\r\nWHERE UPPER(TIP_SERV) = :PST_TIP_SERV"),
                     {QStringLiteral("EML")})
                   .isEmpty());
  EXPECT_FALSE(Filas(*m, QStringLiteral("SELECT BMP_REPO FROM GN_EMPRE WHERE COD_EMPR = 1")).value(0).value(0).toByteArray().isEmpty());
}

// Trees of 5 to 7 levels with consistent parents, and GN_NIVEL rows that match GN_ANIVE.
TEST_P(PruebaDatosDemo, ArbolesConsistentes) {
  auto m = Base->Conectar();
  // Counts the nodes of all the trees together; the bounds after the loop are on this sum, not on
  // each tree.
  int total = 0;
  const auto arboles = Filas(*m, QStringLiteral("SELECT COD_EMPR, COD_ARBO, IDE_ARBO, CAN_NIVE FROM GN_ARBOL"));
  ASSERT_GE(arboles.size(), 4);
  for (const QVariantList& a : arboles) {
    const int empresa = a[0].toInt(), codigo = a[1].toInt(), niveles = a[3].toInt();
    const QString ide = Tx(a[2]);
    SCOPED_TRACE(QStringLiteral("árbol %1/%2/%3").arg(empresa).arg(codigo).arg(ide).toStdString());
    EXPECT_GE(niveles, 5);
    EXPECT_LE(niveles, 7);
    QHash<int, QPair<int, int>> nodos;  // number -> (parent, level)
    QSet<QString> codigos;
    for (const QVariantList& n :
         Filas(*m, QStringLiteral("SELECT RMT_ANIV, RMT_ANTE, NUM_NIVE, COD_NIVE FROM GN_ANIVE WHERE COD_EMPR = ? AND COD_ARBO = ? "
                                  "AND IDE_ARBO = ?"),
               {empresa, codigo, ide})) {
      // Keyed by the node's number, so a repeated number replaces the earlier entry. The map then
      // has fewer entries than the table has rows, and the counts compared below no longer agree.
      nodos.insert(n[0].toInt(), qMakePair(n[1].toInt(), n[2].toInt()));
      // Level and code together, as in "2/15": the same code may appear again on another level,
      // but not twice on one.
      codigos.insert(QStringLiteral("%1/%2").arg(n[2].toInt()).arg(n[3].toInt()));
    }
    EXPECT_EQ(codigos.size(), nodos.size());  // codes are unique within a level
    int hondo = 0;
    for (auto it = nodos.cbegin(); it != nodos.cend(); ++it) {
      const int padre = it.value().first, nivel = it.value().second;
      hondo = std::max(hondo, nivel);
      // A node without a parent must be of level 1, and the others must hang from an existing node
      // exactly one level up. Together these rule out circles, since each step towards the parent
      // lowers the level by one.
      if (padre == 0) {
        EXPECT_EQ(nivel, 1) << it.key();
      } else {
        ASSERT_TRUE(nodos.contains(padre)) << it.key();
        EXPECT_EQ(nodos[padre].second, nivel - 1) << it.key();
      }
    }
    // The depth declared in CAN_NIVE must really be reached by some node, not just be an upper
    // limit.
    EXPECT_EQ(hondo, niveles);
    // Each node joins exactly one GN_NIVEL row as the tree picker joins them, with the same numbers.
    EXPECT_EQ(Contar(*m,
                     QStringLiteral("SELECT COUNT(*) FROM GN_ANIVE A, GN_NIVEL N WHERE (A.COD_EMPR = N.COD_EMPR) AND "
                                    "(A.COD_ARBO = N.COD_ARBO) AND (A.IDE_ARBO = N.IDE_ARBO) AND (A.NUM_NIVE = N.NUM_NIVE) AND "
                                    "(A.COD_NIVE = N.COD_NIVE) AND (A.IDE_NIVE = N.IDE_NIVE) AND (A.RMT_ANIV = N.RMT_ANIV) AND "
                                    "(A.RMT_ANTE = N.RMT_ANTE) AND A.COD_EMPR = ? AND A.COD_ARBO = ? AND A.IDE_ARBO = ?"),
                     {empresa, codigo, ide}),
              nodos.size());
    // The join above would not notice a GN_NIVEL row that has no node; this count without the join
    // does.
    EXPECT_EQ(Contar(*m, QStringLiteral("SELECT COUNT(*) FROM GN_NIVEL WHERE COD_EMPR = ? AND COD_ARBO = ? AND IDE_ARBO = ?"),
                     {empresa, codigo, ide}),
              nodos.size());
    total += int(nodos.size());
  }
  EXPECT_GE(total, 200);
  EXPECT_LE(total, 999);

  // The tree picker's tree and top-level statements for company 1's "BI" trees.
  const auto ofrecidos = Filas(*m, QStringLiteral(" SELECT * FROM GN_ARBOL            WHERE (IDE_ARBO = :P_IDE_ARBO)     AND "
                                                  "(CAP_FIJA = 'S')\r\n AND (COD_EMPR = :P_COD_EMPR)"),
                               {QStringLiteral("BI"), 1});
  EXPECT_EQ(ofrecidos.size(), 2);
  // Lists the children of one node that can be picked: active, which covers null, "N" and blank in
  // EST_ACTI, and open to movements. Passing 0 as the parent gives the top level.
  const QString hijos = QStringLiteral(
      "SELECT A.RMT_ANTE, A.RMT_ANIV, A.COD_NIVE, A.NUM_NIVE, A.IDE_NIVE,\r\nN.NOM_NIVE\r\nFROM GN_ANIVE A, GN_NIVEL N\r\n"
      "WHERE (A.COD_EMPR = N.COD_EMPR)\r\n  AND (A.COD_ARBO = N.COD_ARBO)\r\n  AND (A.IDE_ARBO = N.IDE_ARBO)\r\n"
      "  AND (A.NUM_NIVE = N.NUM_NIVE)\r\n  AND (A.COD_NIVE = N.COD_NIVE)\r\n  AND (A.IDE_NIVE = N.IDE_NIVE)\r\n"
      "  AND (A.COD_EMPR = :P_COD_EMPR)\r\n  AND (A.COD_ARBO = :P_COD_ARBO)\r\n  AND (A.IDE_ARBO = :P_IDE_ARBO)\r\n"
      "  AND (A.RMT_ANTE = :P_RMT_ANTE)\r\n  AND ((A.EST_ACTI IS NULL) OR (A.EST_ACTI = 'N') OR (RTRIM(A.EST_ACTI) = ''))\r\n"
      "  AND (A.PER_MOVI = 'S')\r\nORDER BY A.RMT_ANTE, A.RMT_ANIV");
  const auto cima = Filas(*m, hijos, {1, 1, QStringLiteral("BI"), 0});
  ASSERT_FALSE(cima.isEmpty());
  // Position 1 is RMT_ANIV, the node's own number, given now as the parent. The first top node
  // must therefore have children that can be picked.
  EXPECT_FALSE(Filas(*m, hijos, {1, 1, QStringLiteral("BI"), cima[0][1]}).isEmpty());
  // Some nodes are not listed (inactive or closed to movements).
  EXPECT_GT(Contar(*m, QStringLiteral("SELECT COUNT(*) FROM GN_ANIVE WHERE EST_ACTI = 'S' OR PER_MOVI = 'N'")), 0);

  // Level codes of contracts and of "D" assignments are the paths of their nodes.
  for (const QVariantList& f :
       Filas(*m, QStringLiteral("SELECT EMP_ORIG, COD_ARBO, IDE_ARBO, RMT_NIVE, COD_NIV1, COD_NIV2, COD_NIV3, COD_NIV4, "
                                "COD_NIV5, COD_NIV6, COD_NIV7 FROM PZ_ORBEL WHERE COD_ARBO <> -1 "
                                "UNION ALL SELECT COD_EMPR, COD_ARBO, IDE_ARBO, RMT_NIVE, COD_NIV1, COD_NIV2, COD_NIV3, "
                                "COD_NIV4, COD_NIV5, COD_NIV6, COD_NIV7 FROM NM_CONTR"))) {
    QList<int> niveles;
    // Positions 4 to 10 are COD_NIV1 to COD_NIV7. A null reads as 0, which is also what Ruta
    // leaves for the levels under the node.
    for (int i = 4; i < 11; ++i) niveles << f[i].toInt();
    EXPECT_EQ(niveles, Ruta(*m, f[0].toInt(), f[1].toInt(), Tx(f[2]), f[3].toInt())) << f[3].toInt();
  }
}

// Every PZ_ORBEL row is a header or an assignment of its company's mode, under a header of a real person.
TEST_P(PruebaDatosDemo, FilasDePzOrbelSiguenElModo) {
  auto m = Base->Conectar();
  // The mode that governs a company's rows of one application type: fixed to "D" for "ED", read
  // from SO_PARAM for "SO" and from PE_CONFI for the rest. An empty text means that the company
  // has no row there.
  auto modo = [&](int empresa, const QString& tipo) -> QString {
    if (tipo == QLatin1String("ED")) return QStringLiteral("D");
    const auto f = Filas(*m, QStringLiteral("SELECT ASO_NIVE FROM %1 WHERE COD_EMPR = ?")
                                 .arg(tipo == QLatin1String("SO") ? QStringLiteral("SO_PARAM") : QStringLiteral("PE_CONFI")),
                         {empresa});
    return f.isEmpty() ? QString() : Tx(f[0][0]);
  };
  // Filled during the loop and compared only after it: the rows come in no stated order, so an
  // assignment may be read before its header.
  QSet<QString> cabeceras, conAsignacion;
  const auto filas = Filas(*m, QStringLiteral("SELECT COD_EMPR, COD_EMPL, NRO_CONT, COD_ARBO, IDE_ARBO, RMT_NIVE, COD_CCOS, "
                                              "COD_AREA, COD_CENP, EMP_ORIG, TIP_APLI, TIP_PERS FROM PZ_ORBEL"));
  ASSERT_GT(filas.size(), 30);
  for (const QVariantList& f : filas) {
    const int empresa = f[0].toInt();
    // Identifies a person by company, employee, contract and application type. The employee code
    // is a floating-point column, so it is written without decimals or exponent: 1234567 becomes
    // "1234567".
    const QString persona = QStringLiteral("%1|%2|%3|%4").arg(empresa).arg(f[1].toDouble(), 0, 'f', 0).arg(Tx(f[2]), Tx(f[10]));
    // "Not used" is -1 for the tree and 0 for the cost centre, area and work centre.
    const bool arbol = f[3].toInt() != -1, ccos = f[6].toInt() != 0, area = f[7].toInt() != 0, cenp = f[8].toInt() != 0;
    // The three tree columns go together: either all hold their -1 or none does. A half-filled
    // tree would be missed by the statements that test the three at once.
    EXPECT_EQ(arbol, Tx(f[4]) != QLatin1String("-1"));
    EXPECT_EQ(arbol, f[5].toInt() != -1);
    // A row that uses none of the four is a header. It says who the person is and is not held to
    // the mode, so the loop goes on to the next row after checking that person.
    if (!arbol && !ccos && !area && !cenp) {
      cabeceras.insert(persona);
      EXPECT_EQ(f[9].toInt(), empresa);
      // A third party has "0" for a contract and is looked up in GN_TERCE; an employee must match
      // exactly one active contract, number included.
      if (Tx(f[11]) == QLatin1String("T")) {
        EXPECT_EQ(Tx(f[2]), QStringLiteral("0"));
        EXPECT_EQ(Contar(*m, QStringLiteral("SELECT COUNT(*) FROM GN_TERCE WHERE COD_EMPR = ? AND COD_TERC = ?"), {empresa, f[1]}), 1);
      } else {
        EXPECT_EQ(Tx(f[11]), QStringLiteral("E"));
        EXPECT_EQ(Contar(*m, QStringLiteral("SELECT COUNT(*) FROM NM_CONTR WHERE COD_EMPR = ? AND COD_EMPL = ? AND NRO_CONT = ? "
                                            "AND IND_ACTI = 'A'"),
                         {empresa, f[1], f[2]}),
                  1);
      }
      continue;
    }
    conAsignacion.insert(persona);
    const QString md = modo(empresa, Tx(f[10]));
    SCOPED_TRACE(persona.toStdString() + " modo " + md.toStdString());
    if (md == QLatin1String("D")) {
      EXPECT_TRUE(arbol && !ccos && !area && !cenp);
    } else if (md == QLatin1String("C")) {
      // The area is left out of this condition on purpose of the check that follows. A "C" row
      // without an area has the same shape as an "O" row, so only the configured mode tells them
      // apart.
      EXPECT_TRUE(!arbol && ccos && !cenp);
      if (!area) {  // only where Q0000008 loosens the mode
        EXPECT_EQ(Contar(*m, QStringLiteral("SELECT COUNT(*) FROM GN_DIGIF WHERE COD_VARI = 'Q0000008' AND COD_EMPR = ? AND "
                                            "VAL_VARI = 'S'"),
                         {empresa}),
                  1);
      }
    } else if (md == QLatin1String("T")) {
      EXPECT_TRUE(!arbol && !ccos && !area && cenp);
    } else if (md == QLatin1String("O")) {
      EXPECT_TRUE(!arbol && ccos && !area && !cenp);
    } else {
      ADD_FAILURE() << "assignment without a mode";
    }
  }
  for (const QString& p : conAsignacion) EXPECT_TRUE(cabeceras.contains(p)) << p.toStdString();

  // The data module's master statement and the detail statement of each mode find rows.
  const QString maestro = QStringLiteral(
      "SELECT A.ACT_USUA,A.ACT_HORA,A.ACT_ESTA,A.COD_EMPR,\r\nA.COD_EMPL,A.NRO_CONT,A.COD_ARBO,A.IDE_ARBO,\r\n"
      "A.COD_NIV1,A.COD_NIV2,A.COD_NIV3,A.COD_NIV4,\r\nA.COD_NIV5,A.COD_NIV6,A.COD_NIV7,A.RMT_NIVE,\r\n"
      "A.COD_CCOS,A.COD_AREA,A.COD_CENP,A.EMP_ORIG,\r\nA.TIP_APLI,A.CAS_CONT,A.ADJ_GUID,A.TIP_PERS\r\nFROM PZ_ORBEL A\r\n"
      "WHERE (A.COD_ARBO = -1)\r\n  AND (A.IDE_ARBO = '-1')\r\n  AND (A.RMT_NIVE = -1)\r\n  AND (A.COD_CCOS = 0)\r\n"
      "  AND (A.COD_AREA = 0)\r\n  AND (A.COD_CENP = 0)\r\n  AND (A.TIP_APLI = :PST_TIP_APLI)\r\n  AND 1=1 AND A.COD_EMPR = ");
  // By itself this also finds the header of the person; the condition added from porModo is what
  // leaves only the assignments.
  const QString detalle = QStringLiteral(
      "SELECT * FROM PZ_ORBEL           WHERE (COD_EMPR = :PSM_COD_EMPR) AND  (COD_EMPL = :PFT_COD_EMPL)      AND  "
      "(NRO_CONT = :PST_NRO_CONT)      AND  (TIP_APLI = :PST_TIP_APLI)          ");
  const QString sinArbol = QStringLiteral(" AND COD_ARBO = -1  AND IDE_ARBO = '-1' AND RMT_NIVE = -1 ");
  const QHash<QString, QString> porModo = {
      {"D", " AND COD_ARBO <> -1  AND IDE_ARBO <> '-1' AND RMT_NIVE <> -1  AND COD_CCOS = 0  AND COD_AREA = 0  AND COD_CENP = 0 "},
      {"C", sinArbol + " AND COD_CCOS <> 0  AND COD_AREA <> 0  AND COD_CENP = 0  "},
      {"T", sinArbol + " AND COD_CCOS = 0  AND COD_AREA = 0  AND COD_CENP <> 0 "},
      {"O", sinArbol + " AND COD_CCOS <> 0  AND COD_AREA = 0  AND COD_CENP = 0  "}};
  QSet<QString> vistos;
  for (int empresa = 1; empresa <= 4; ++empresa)
    for (const QString& tipo : {QStringLiteral("NM"), QStringLiteral("SO"), QStringLiteral("ED")}) {
      const QString md = modo(empresa, tipo);
      const auto heads = Filas(*m, maestro + QString::number(empresa), {tipo});
      // Without a configured mode there must be no headers either. Going on here also keeps
      // porModo from being asked for an empty key.
      if (md.isEmpty()) {
        EXPECT_TRUE(heads.isEmpty());
        continue;
      }
      SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(empresa).arg(tipo, md).toStdString());
      ASSERT_GE(heads.size(), 2);
      int asignadas = 0;
      // Positions 4 and 5 of the master row are COD_EMPL and NRO_CONT, the link from a header to
      // its detail. The sum is over all headers, so a person without assignments is accepted as
      // long as another has some.
      for (const QVariantList& h : heads)
        asignadas += int(Filas(*m, detalle + porModo[md], {empresa, h[4], h[5], tipo}).size());
      EXPECT_GT(asignadas, 0);
      vistos.insert(md);
    }
  // Makes sure that the loop really tried the four detail conditions, since a combination without
  // a mode is skipped.
  EXPECT_EQ(vistos, QSet<QString>({"D", "C", "T", "O"}));
  // Company 1's payroll has an assignment in another company's tree.
  EXPECT_GT(Contar(*m, QStringLiteral("SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPR = 1 AND EMP_ORIG = 2 AND COD_ARBO <> -1")), 0);
}

// Every demo user's stored hash verifies with the clear password that UsuariosDemo gives.
// The planners choose the lookups' indexes from statistics: the demo leaves them gathered.
TEST_P(PruebaDatosDemo, LasTablasDelDemoTienenEstadisticas) {
  std::unique_ptr<TMotor> db = Base->Conectar();
  const bool pg = GetParam() == TTipoMotor::PostgreSQL;
  for (const char* tabla : {"NM_CONTR", "PZ_ORBEL", "GN_NIVEL"}) {
    SCOPED_TRACE(tabla);
    // Each engine keeps its statistics elsewhere. PostgreSQL folds unquoted names to lower case,
    // so the table is sought that way in pg_stats; in SQLite, sqlite_stat1 exists only once
    // ANALYZE has run, so without it the statement itself fails.
    QSqlQuery q = db->Ejecutar(pg ? QStringLiteral("SELECT COUNT(*) FROM pg_stats WHERE tablename = '%1'").arg(QString::fromLatin1(tabla).toLower())
                                  : QStringLiteral("SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl = '%1'").arg(QString::fromLatin1(tabla)));
    ASSERT_TRUE(q.next());
    EXPECT_GT(q.value(0).toInt(), 0);
  }
}

TEST_P(PruebaDatosDemo, ClavesVerificanConUsuariosDemo) {
  auto m = Base->Conectar();
  const QList<TUsuarioDemo> usuarios = UsuariosDemo();
  ASSERT_GE(usuarios.size(), 5);
  // Equal counts, together with the lookup of each user below, mean that GN_CLAVE holds no user
  // that UsuariosDemo does not list.
  EXPECT_EQ(Contar(*m, QStringLiteral("SELECT COUNT(*) FROM GN_CLAVE")), usuarios.size());
  for (const TUsuarioDemo& u : usuarios) {
    SCOPED_TRACE(u.Codigo.toStdString());
    EXPECT_FALSE(u.Descripcion.isEmpty());
    const auto us = Filas(*m, QStringLiteral("SELECT TIP_USUA FROM GN_USUAR WHERE COD_USUA = ?"), {u.Codigo});
    ASSERT_EQ(us.size(), 1);
    EXPECT_EQ(Tx(us[0][0]), u.Tipo);
    const auto cl = Filas(*m, QStringLiteral("SELECT HAS_CLAV FROM GN_CLAVE WHERE COD_USUA = ?"), {u.Codigo});
    ASSERT_EQ(cl.size(), 1);
    EXPECT_TRUE(VerificarClave(u.Clave, cl[0][0].toString()));
    // The same password with one letter more must be refused; otherwise a check that accepts
    // anything would pass.
    EXPECT_FALSE(VerificarClave(u.Clave + QLatin1Char('x'), cl[0][0].toString()));
  }
  // Mailbox passwords are stored packed ("`" + packed text), never in clear.
  const auto buzon = Filas(*m, QStringLiteral("SELECT PAS_MBOX FROM GN_USUAR WHERE COD_USUA = 'ADMIN'"));
  ASSERT_EQ(buzon.size(), 1);
  // Taken without Tx, since the packed text has to be examined exactly as stored.
  const QString guardada = buzon[0][0].toString();
  EXPECT_TRUE(guardada.startsWith(QLatin1Char('`'))) << guardada.toStdString();
  EXPECT_FALSE(guardada.contains(QStringLiteral("correo-admin")));
  // A failed unpacking becomes an empty text and so a mismatch, not an exception.
  EXPECT_EQ(DesempacarClaveBuzon(guardada.mid(1), QStringLiteral("ADMIN")).value_or(QString()), QStringLiteral("correo-admin"));
}

// On an empty schema: no data; the demo built again is the same, row for row; the large data set
// has the sizes asked for and replaces itself when built again.
TEST_P(PruebaDatosVacios, DemoDeterministaYDatosGrandes) {
  auto m = Base->Conectar();
  // Has to come before the demo is built: it shows that TieneDatos tells a schema without data
  // from a filled one.
  EXPECT_FALSE(TieneDatos(*m));
  CrearDatosDemo(*m);
  EXPECT_TRUE(TieneDatos(*m));
  // A second database of the same engine, filled with the demo by its own set-up, to compare with
  // the one built here by hand.
  TBasePrueba otra(GetParam(), true);
  ASSERT_TRUE(otra.Disponible()) << otra.Motivo().toStdString();
  EXPECT_EQ(Huella(*m), Huella(*otra.Conectar()));

  TTamanosGrandes t;
  t.Orbel = 3000;
  t.Empleados = 1000;
  t.Nodos = 400;
  // The second round shows the replacement: if rows were added instead, PZ_ORBEL would have 6000
  // for this company and not 3000.
  for (int vez = 0; vez < 2; ++vez) {
    SCOPED_TRACE(vez);
    CrearDatosGrandes(*m, t);
    const int e = KGrandesEmpresa;
    EXPECT_EQ(Contar(*m, QStringLiteral("SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPR = ?"), {e}), 3000);
    // The company's mode is "D", as checked below, so its rows without a tree are the headers:
    // 1000 of them, one for each employee asked for, which leaves 2000 assignments of the 3000
    // rows.
    EXPECT_EQ(Contar(*m, QStringLiteral("SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPR = ? AND COD_ARBO = -1"), {e}), 1000);
    EXPECT_EQ(Contar(*m, QStringLiteral("SELECT COUNT(*) FROM BI_EMPLE WHERE COD_EMPR = ?"), {e}), 1000);
    // That is 1110 contracts for 1000 employees; the sum is written out in its three parts.
    EXPECT_EQ(Contar(*m, QStringLiteral("SELECT COUNT(*) FROM NM_CONTR WHERE COD_EMPR = ?"), {e}), 1000 + 100 + 10);
    EXPECT_EQ(Contar(*m, QStringLiteral("SELECT COUNT(*) FROM GN_ANIVE WHERE COD_EMPR = ?"), {e}), 400);
    EXPECT_EQ(Contar(*m, QStringLiteral("SELECT COUNT(*) FROM GN_NIVEL WHERE COD_EMPR = ?"), {e}), 400);
    EXPECT_EQ(Contar(*m, QStringLiteral("SELECT MAX(NUM_NIVE) FROM GN_ANIVE WHERE COD_EMPR = ?"), {e}), 7);
    // Counts the nodes whose parent is missing from the same tree or is not exactly one level up.
    // Top nodes, with 0 as parent, are left out.
    EXPECT_EQ(Contar(*m, QStringLiteral("SELECT COUNT(*) FROM GN_ANIVE A WHERE COD_EMPR = ? AND RMT_ANTE <> 0 AND NOT EXISTS "
                                        "(SELECT 1 FROM GN_ANIVE P WHERE P.COD_EMPR = A.COD_EMPR AND P.COD_ARBO = A.COD_ARBO "
                                        "AND P.IDE_ARBO = A.IDE_ARBO AND P.RMT_ANIV = A.RMT_ANTE AND P.NUM_NIVE = A.NUM_NIVE - 1)"),
                     {e}),
              0);
    EXPECT_EQ(Contar(*m, QStringLiteral("SELECT COUNT(*) FROM PE_CONFI WHERE COD_EMPR = ? AND ASO_NIVE = 'D'"), {e}), 1);
  }
  // The demo companies are untouched.
  EXPECT_EQ(Contar(*m, QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE")), 5);
}

// A TEST_P suite runs only once it is instantiated, so each of the two fixtures needs its own line
// here.
QVX_INSTANTIAR_MOTORES(PruebaDatosDemo);
QVX_INSTANTIAR_MOTORES(PruebaDatosVacios);
