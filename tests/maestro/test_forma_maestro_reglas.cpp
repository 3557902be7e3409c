// The maintenance form's rules without a window: user types, rights, the host's initial filter and
// the statements the form builds.
#include <gtest/gtest.h>

#include "CliAncestro.h"
#include "FormaMaestroReglas.h"
#include "SesionModulo.h"

namespace {

TEST(ReglasFormaMaestro, DerechosPorLetra) {
  struct {
    const char* Texto;
    const char* Esperado;  // "S"/"N" per right as the hooks see them
    bool Aplicar;
    bool Auditor;
  } casos[] = {
      {"1CSSSSSSSSS", "SSSSSSSSS", true, false},
      {"1CNNNSSNNNN", "NNNSSNNNN", true, false},
      // A "C" user with fewer than nine flags keeps everything.
      {"1CSSN", "SSSSSSSSS", false, false},
      {"1C", "SSSSSSSSS", false, false},
      // "D": the first five forced to S, group rights from the string.
      {"1DNNNNNSNNS", "SSSSSSNNS", true, false},
      // "A": only consult and print, whatever the string says.
      {"1ASSSSSSSSS", "NNNSSNNNN", true, true},
      {"1A", "NNNSSNNNN", true, true},
  };
  for (const auto& c : casos) {
    const TTipoUsuario t = LeerTipoUsuario(c.Texto);
    const TDerechos d = CalcularDerechos(c.Texto, t.Letra, int(t.Empresa.size()));
    QString vistos;
    for (int i = 0; i < 9; ++i) vistos += d.Texto(TDerecho(i));
    EXPECT_EQ(vistos, c.Esperado) << c.Texto;
    EXPECT_EQ(d.Aplicar, c.Aplicar) << c.Texto;
    EXPECT_EQ(d.Auditor, c.Auditor) << c.Texto;
  }
  // The position comes from the session's string, also when the login answer's string differs.
  const TDerechos d = CalcularDerechos("10CNSSSSSSSS", QLatin1Char('C'), 1);
  EXPECT_EQ(d.Flags[0], "C");  // what lies after the session's letter position
  EXPECT_EQ(d.Texto(drModificar), "S");
  EXPECT_EQ(d.Texto(drInsertar), "N");
}

TEST(ReglasFormaMaestro, HallarVariyValorTomaUnaCondicionPorVez) {
  QString cond = "AND A.COD_EMPL = 79456123 AND UPPER(NRO_CONT) = UPPER('100001') AND TIP_APLI='NM'";
  bool seguir = true;
  QString valor, variable;
  struct {
    const char* Variable;
    const char* Valor;
    bool Seguir;
  } esperado[] = {{"A.COD_EMPL", "79456123", true}, {"NRO_CONT", "100001", true}, {"TIP_APLI", "NM", false}};
  for (const auto& e : esperado) {
    ASSERT_TRUE(seguir);
    HallarVariyValor(cond, seguir, valor, variable);
    EXPECT_EQ(variable, e.Variable);
    EXPECT_EQ(valor, e.Valor);
    EXPECT_EQ(seguir, e.Seguir);
  }
  EXPECT_TRUE(cond.isEmpty());
  // A name that contains AND is not a separator.
  cond = "AND cod_band = 3";
  seguir = true;
  HallarVariyValor(cond, seguir, valor, variable);
  EXPECT_EQ(variable, "COD_BAND");
  EXPECT_EQ(valor, "3");
  EXPECT_FALSE(seguir);
}

TEST(ReglasFormaMaestro, SentenciaDelFiltroInicial) {
  struct {
    const char* Sql;
    const char* Prefijo;
    bool ConWhere;
    const char* Filtro;
    const char* Esperado;
  } casos[] = {
      {"SELECT * FROM PZ_ORBEL A WHERE A.TIP_APLI = 'NM' AND 1=1", "A.", true, "AND COD_EMPL = 5",
       "SELECT * FROM PZ_ORBEL A WHERE A.TIP_APLI = 'NM' AND 1=1 AND A.COD_EMPR = 1  AND A.COD_EMPL = 5"},
      {"SELECT * FROM PZ_ORBEL", "", false, "AND COD_EMPL = 5 AND UPPER(NRO_CONT) = UPPER('7')",
       "SELECT * FROM PZ_ORBEL WHERE COD_EMPR = 1  AND COD_EMPL = 5 AND UPPER(NRO_CONT) = UPPER('7')"},
      {"SELECT * FROM PZ_ORBEL A WHERE 1=1", "A.", true, "and upper(nro_cont) = upper('7')",
       "SELECT * FROM PZ_ORBEL A WHERE 1=1 AND A.COD_EMPR = 1  AND UPPER(A.nro_cont) = upper('7')"},
  };
  for (const auto& c : casos) EXPECT_EQ(SqlFiltroInicial(c.Sql, c.Prefijo, c.ConWhere, "1", c.Filtro), c.Esperado) << c.Filtro;
  EXPECT_EQ(AliasTablaPrincipal("SELECT * FROM PZ_ORBEL A, BI_EMPLE B WHERE 1=1", "pz_orbel"), "A");
  EXPECT_EQ(AliasTablaPrincipal("SELECT * FROM PZ_ORBEL WHERE 1=1", "PZ_ORBEL"), "");
  EXPECT_EQ(AliasTablaPrincipal("SELECT * FROM PZ_ORBEL", ""), "");
  EXPECT_TRUE(FiltroNombraCampo("AND a.cod_empl = 5", {"COD_EMPR", "COD_EMPL"}));
  EXPECT_FALSE(FiltroNombraCampo("AND X = 5", {"COD_EMPR", "COD_EMPL"}));
  EXPECT_FALSE(FiltroNombraCampo("   ", {"COD_EMPR"}));
}

TEST(ReglasFormaMaestro, ConteoEnElServidorYCaptionDelMotor) {
  EXPECT_EQ(SqlConteo("SELECT * FROM PZ_ORBEL WHERE COD_EMPR = :P_COD_EMPR ORDER BY COD_EMPL"),
            "SELECT COUNT(COD_EMPR) FROM (SELECT * FROM PZ_ORBEL WHERE COD_EMPR = :P_COD_EMPR) A");
  // An ORDER BY inside a sub-query or a string stays.
  EXPECT_EQ(SinOrderBy("SELECT 'ORDER BY' X FROM (SELECT * FROM T ORDER BY 1) Y"),
            "SELECT 'ORDER BY' X FROM (SELECT * FROM T ORDER BY 1) Y");
  EXPECT_EQ(TextoInfoBde("PG", "quorvex", "db1", "LOCAL"), "    Motor :PG  Base :quorvex  Servidor : db1     Protocolo: LOCAL");
  EXPECT_EQ(TextoInfoBde("ORA", "XE", "db1", "DCOM"), "    Motor :ORA  Base :  Servidor : XE     Protocolo: DCOM");
}

}  // namespace
