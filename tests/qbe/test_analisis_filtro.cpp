// The readable filter description for printed reports, and the feature flag that switches it on.
#include <gtest/gtest.h>

#include "AnalisisFiltro.h"

namespace {

// Both tests check the phrase built from the part of a statement's WHERE that follows a marker
// text, here "1=1". DescribirCriterios does the conversion from the SQL, the marker and a list of
// column labels. AnalizarFiltro puts a switch before it: it asks a caller-supplied reader for one
// variable and describes the criteria only if the answer is "S".
std::string U(const QString& s) { return s.toStdString(); }

// Pairs of column name and label. TIP_APLI has no label, but in the cases below it appears only
// before the marker, so it does not reach a description.
const QList<TCampoFiltro> kCampos = {{QStringLiteral("COD_EMPR"), QStringLiteral("Empresa")},
                                     {QStringLiteral("COD_EMPL"), QStringLiteral("Empleado")},
                                     {QStringLiteral("NOM_EMPL"), QStringLiteral("Nombres")},
                                     {QStringLiteral("COD_CCOS"), QStringLiteral("Centro de Costo")},
                                     {QStringLiteral("TIP_APLI"), QString()}};

TEST(AnalizarFiltro, DescribesTheCriteriaAfterTheMarker) {
  // Spaces are part of the expected text, including the leading one and the double ones around
  // "y". An equals sign becomes "Igual a" before a number or a column but stays "=" before a
  // quoted text, as in " Nombres = 'ANA.'".
  struct Caso {
    const char* nombre;
    const char* sql;
    const char* descripcion;
  } casos[] = {
      {"a comparison", "SELECT A.COD_CCOS FROM PZ_ORBEL A WHERE (A.TIP_APLI = :PST_TIP_APLI) AND 1=1 AND (A.COD_CCOS = 5)",
       " Centro de Costo Igual a 5"},
      {"up to ORDER BY, contract columns by their labels",
       "SELECT A.* FROM PZ_ORBEL A WHERE A.TIP_APLI = :P AND 1=1 and (A.COD_CCOS > 10) and "
       "(A.FEC_INGR = '01/02/2024') order by A.COD_EMPL DESC",
       " Centro de Costo Mayor a 10  y  Fecha de Contrato = '01/02/2024'"},
      {"table names and the indicator",
       "SELECT A.* FROM PZ_ORBEL A, NM_CONTR WHERE (A.TIP_APLI = :P) AND 1=1  AND A.COD_EMPR = 7  AND  A.COD_EMPR = "
       "NM_CONTR.COD_EMPR AND A.COD_EMPL = NM_CONTR.COD_EMPL AND NM_CONTR.IND_ACTI in ('A','I')",
       " Empresa Igual a 7 y Empresa Igual a Empresa y Empleado Igual a Empleado y Indicador de Actividad Está en  'A','I'"},
      {"patterns, ranges, nulls",
       "select * from pz_orbel where 1=1 and (UPPER(pz_orbel.NOM_EMPL) like UPPER('GARC%'))\r\n and (COD_EMPL between 1 "
       "and 9) and (COD_CCOS is not null) and (COD_EMPR <> 3)",
       "  Nombres  Que contenga 'GARC'  y  Empleado Entre 1 y 9  y  Centro de Costo No Es Nulo   y  Empresa Diferente a 3"},
      // An alias is removed only where it qualifies a name, not inside a word or a text.
      {"alias inside a text", "SELECT * FROM PZ_ORBEL A WHERE 1=1 AND (A.NOM_EMPL = 'ANA.')", " Nombres = 'ANA.'"},
      {"no criteria", "SELECT * FROM PZ_ORBEL A WHERE A.TIP_APLI = :P AND 1=1", ""},
      // The form empties the grid with its own condition: nothing the user asked for.
      {"the emptied query", "SELECT * FROM PZ_ORBEL A WHERE A.TIP_APLI = :P AND 1=1 AND A.COD_EMPR = 1 AND 1=0", ""},
      {"the emptied query of company 0", "SELECT * FROM PZ_ORBEL A WHERE A.TIP_APLI = :P AND 1=1 AND 1=0", ""},
      {"a criterion of the user's", "SELECT * FROM PZ_ORBEL A WHERE 1=1 AND (A.COD_CCOS = 10)", " Centro de Costo Igual a 10"},
      {"no marker", "SELECT * FROM PZ_ORBEL A WHERE A.COD_CCOS = 5", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(U(DescribirCriterios(QString::fromUtf8(c.sql), QStringLiteral("1=1"), kCampos)), c.descripcion);
  }
}

TEST(AnalizarFiltro, TheFeatureFlagSwitchesTheDescriptionOn) {
  const QString sql = QStringLiteral("SELECT * FROM PZ_ORBEL A WHERE 1=1 AND (A.COD_CCOS = 5)");
  struct Caso {
    // No value means the variable does not exist, which counts as switched off just like "N".
    std::optional<QString> valor;
    const char* descripcion;
  } casos[] = {{std::nullopt, ""}, {QStringLiteral("N"), ""}, {QStringLiteral("S"), " Centro de Costo Igual a 5"}};
  for (const Caso& c : casos) {
    QStringList pedidas;
    // Notes every code it is asked for, so the test can check that one call reads exactly one
    // variable, also when the answer is off.
    const TLeerVariable leer = [&](const QString& cod) {
      pedidas << cod;
      return c.valor;
    };
    EXPECT_EQ(U(AnalizarFiltro(leer, sql, QStringLiteral("1=1"), kCampos)), c.descripcion);
    EXPECT_EQ(pedidas, QStringList({QStringLiteral("Q0000241")}));
  }
  // A reader that was never set gives no description instead of being called.
  EXPECT_EQ(U(AnalizarFiltro(TLeerVariable(), sql, QStringLiteral("1=1"), kCampos)), "");
}

}  // namespace
