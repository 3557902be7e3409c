// The session context: the host-filter tokenizer, what a load call stores, the user-type string.
#include <gtest/gtest.h>

#include "DCOMConnection.h"
#include "Excepciones.h"
#include "SesionModulo.h"

namespace {

// One row of the tokenizer table: the raw filter, the full token list and the condition picked out
// of it. Nombre becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores.
struct TCasoFiltro {
  const char* Nombre;
  QString Filtro;
  QStringList Tokens;
  QString Resultado;
};

class Tokenizador : public ::testing::TestWithParam<TCasoFiltro> {};

TEST_P(Tokenizador, TokensYFiltro) {
  const TCasoFiltro& c = GetParam();
  const TFiltroHost f = TokenizarFiltroHost(c.Filtro);
  EXPECT_EQ(f.Tokens, c.Tokens);
  EXPECT_EQ(f.Filtro, c.Resultado);
}

// The rows fix the rule for the condition: the last token that begins with "and", in either case,
// wins, and with none the result is empty. Quotes group a token with blanks, and an unclosed quote
// runs to the end of the text. In NM"X ED the quote falls inside a run, so it is dropped and the
// tokens are NMX and ED.
INSTANTIATE_TEST_SUITE_P(
    Casos, Tokenizador,
    ::testing::Values(
        TCasoFiltro{"TipoYCondicion", "NM \"AND A.COD_EMPL = 5\"", {"NM", "AND A.COD_EMPL = 5"}, "AND A.COD_EMPL = 5"},
        TCasoFiltro{"SoloTipo", "ED", {"ED"}, ""},
        TCasoFiltro{"SoloSO", "SO", {"SO"}, ""},
        // A leading blank gives an empty first token.
        TCasoFiltro{"BlancoInicial", " NM", {"", "NM"}, ""},
        TCasoFiltro{"DosCondicionesGanaLaSegunda", "SO \"AND X = 1\" \"and Y = 2\"", {"SO", "AND X = 1", "and Y = 2"},
                    "and Y = 2"},
        // Quoted pieces are trimmed inside; several blanks between tokens are one separator.
        TCasoFiltro{"ComillasConBlancos", "NM    \"  AND Z = 'a b'  \"  ", {"NM", "AND Z = 'a b'"}, "AND Z = 'a b'"},
        // A run outside quotes loses its quotes and still moves on.
        TCasoFiltro{"ComillasDentroDeCorrida", "NM\"X ED", {"NMX", "ED"}, ""},
        TCasoFiltro{"ComillaSinCerrar", "NM \"AND A = 1", {"NM", "AND A = 1"}, "AND A = 1"},
        TCasoFiltro{"ComillasVacias", "\"\" NM", {"", "NM"}, ""},
        // An unquoted word that begins with AND counts as the filter too.
        TCasoFiltro{"AndSinComillas", "NM ANDREA", {"NM", "ANDREA"}, "ANDREA"},
        TCasoFiltro{"TabuladorEsBlancoAlRecortar", "NM\t \"AND B = 2\"", {"NM", "AND B = 2"}, "AND B = 2"}),
    [](const ::testing::TestParamInfo<TCasoFiltro>& i) { return std::string(i.param.Nombre); });

// Gives each field a distinct value, so that a load storing one in the wrong place is noticed.
// Tests vary only the filter and the version, which is split at its first ";" into version and
// date.
TArgumentosCarga Argumentos(const QString& filtro, const QString& version = "24.1;2024-05-06") {
  return {"LOCAL", "clave-host", "servidor1", "ADMIN", "secreto", "1CSSSSSSSSS", filtro, version};
}

TEST(SesionModulo, LaCargaGuardaCadaValorYAmbasIdentidades) {
  LlenarSesion(Argumentos("NM \"AND A.COD_EMPL = 5\"", "24.1;2024-05-06;extra"));
  const TSesionModulo& s = Sesion();
  EXPECT_EQ(s.Protocolo, "LOCAL");
  EXPECT_EQ(s.ClaveLogin, "clave-host");
  EXPECT_EQ(s.Servidor, "servidor1");
  EXPECT_EQ(s.CodigoUsuario, "ADMIN");
  EXPECT_EQ(s.Password, "secreto");
  EXPECT_EQ(s.TipoUsuario, "1CSSSSSSSSS");
  // FiltroHost keeps just the extracted condition, while the first token of the same text is
  // served by TipoAplicacion.
  EXPECT_EQ(s.FiltroHost, "AND A.COD_EMPL = 5");
  EXPECT_EQ(s.TipoAplicacion(), "NM");
  EXPECT_EQ(s.VersionCliente, "24.1");
  EXPECT_EQ(s.FechaCliente, "2024-05-06;extra");  // the second piece keeps further ";"
  EXPECT_FALSE(s.EsDcom());
  EXPECT_EQ(s.ServidorGuid, "{FDD45EBF-BDCD-4103-94B5-2E143274EE62}");
  EXPECT_EQ(s.ServidorNombre, "QPzOrbel.QPzOrbelDmr");
  EXPECT_EQ(s.ServerGUIDNet, "{C5E02943-E403-45E1-893B-F172BBC41E6B}");
  EXPECT_EQ(s.ServerNameNet, "QPzOrbelBD.QPzOrbel");
  EXPECT_EQ(s.PublicKeyToken, PublicKeyTokenServidor());
  // Checks only the form of the token, 16 lowercase hexadecimal digits, because its value is not
  // written into the test.
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{16}$").match(s.PublicKeyToken).hasMatch()) << s.PublicKeyToken.toStdString();
}

// The first load stores a type list on purpose: the blank filter that follows must remove it, not
// merely avoid creating one. With no list, the type falls back to "NM".
TEST(SesionModulo, FiltroEnBlancoNoDejaListaNiDeUnaCargaAnterior) {
  LlenarSesion(Argumentos("SO"));
  EXPECT_EQ(Sesion().TipoAplicacion(), "SO");
  EXPECT_EQ(Sesion().FiltroHost, "");
  LlenarSesion(Argumentos("   ", "24.1"));
  EXPECT_FALSE(Sesion().TiposAplicacion.has_value());
  EXPECT_EQ(Sesion().TipoAplicacion(), "NM");
  EXPECT_EQ(Sesion().FiltroHost, "   ");  // left as it came
  EXPECT_EQ(Sesion().VersionCliente, "24.1");
  EXPECT_EQ(Sesion().FechaCliente, "");
}

TEST(SesionModulo, BlancoInicialDaTipoVacio) {
  LlenarSesion(Argumentos(" NM"));
  // This is the difference from a blank filter: here a list exists and its first token is empty,
  // so the type is "" and the "NM" fallback does not apply.
  ASSERT_TRUE(Sesion().TiposAplicacion.has_value());
  EXPECT_EQ(Sesion().TipoAplicacion(), "");
}

TEST(SesionModulo, LimpiarDejaTodoVacio) {
  LlenarSesion(Argumentos("SO"));
  LimpiarSesion();
  EXPECT_EQ(Sesion().CodigoUsuario, "");
  EXPECT_EQ(Sesion().Password, "");
  // Clearing leaves the optional without a value, which is the state of a session that never had a
  // filter, not an empty list.
  EXPECT_FALSE(Sesion().TiposAplicacion.has_value());
}

TEST(SesionModulo, TipoDeUsuario) {
  // The text is read as company, letter and rights. The letter is searched for by priority, not
  // position: in "1ADCSS" the C at index 3 wins, leaving "1AD" as company and "SS" as rights. In
  // "1ADSS" there is no C, so the D splits it into "1A" and "SS".
  struct {
    QString Texto, Empresa;
    QChar Letra;
    QString Derechos;
  } casos[] = {
      {"1CSSSSSSSSS", "1", 'C', "SSSSSSSSS"},
      {"12DNNNNNSNNS", "12", 'D', "NNNNNSNNS"},
      {"3ANNNSSNNNN", "3", 'A', "NNNSSNNNN"},
      // "C" wins over an earlier "D" or "A"; then "D" over an earlier "A".
      {"1ADCSS", "1AD", 'C', "SS"},
      {"1ADSS", "1A", 'D', "SS"},
  };
  for (const auto& c : casos) {
    const TTipoUsuario t = LeerTipoUsuario(c.Texto);
    EXPECT_EQ(t.Empresa, c.Empresa) << c.Texto.toStdString();
    EXPECT_EQ(t.Letra, c.Letra) << c.Texto.toStdString();
    EXPECT_EQ(t.Derechos, c.Derechos) << c.Texto.toStdString();
  }
  // With no C, D or A in the text there is nothing to split on, and the reader throws instead of
  // returning a partial result.
  try {
    LeerTipoUsuario("1XSSSS");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Tipo de Usuario Invalido");
  }
}

}  // namespace
