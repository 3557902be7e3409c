// Amounts in words: the exact texts (blanks included) over the digit groups, the cents formats,
// the edges of a double, and where the currency words come from (textos.ini sets, a missing file,
// the company row of both engines).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "BasesPrueba.h"
#include "Excepciones.h"
#include "MontoEscrito.h"
#include "RemoteServer.h"
#include "Reporte.h"
#include "Rutas.h"
#include "SClientDataSet.h"
#include "ReportePreparado.h"
#include "ServidorAplicacion.h"

namespace {

// Texto is compared to the character, so its double blanks and closing asterisks are part of the
// expected result.
struct TCaso {
  double Monto;
  const char* Texto;
};

// Twelve nines in words, shared by the two largest amounts. The closing blank lets the currency
// word follow directly.
const char* const KNueves = "NOVECIENTOS NOVENTA Y NUEVE MIL NOVECIENTOS NOVENTA Y NUEVE MILLONES "
                            "NOVECIENTOS NOVENTA Y NUEVE MIL NOVECIENTOS NOVENTA Y NUEVE ";

}  // namespace

TEST(MontoEscrito, TablaDeCasosConLasPalabrasPredeterminadas) {
  const TPalabrasMoneda p = PalabrasMonedaPredeterminadas();
  // An amount that rounds to zero takes a short form, with one blank before MCTE and no asterisks,
  // but 0.29 keeps the long one. Exactly 100 is "CIEN"; above it comes "CIENTO" with two blanks.
  // "DE" appears when nothing is left below the millions: 1000000 has it, 1000001 does not. A
  // billón is a million millions, so 1500000000000 reads as one of them plus 500000 millions.
  // Cents need rounding, not truncation: in a double 0.29 * 100 is just under 29.
  const QList<TCaso> casos = {
      {0, "CERO PESOS MCTE"},
      {-0.0, "CERO PESOS MCTE"},
      {0.004, "CERO PESOS MCTE"},
      {1, "UN PESOS  MCTE *****"},
      {10, "DIEZ PESOS  MCTE *****"},
      {16, "DIECISEIS PESOS  MCTE *****"},
      {20, "VEINTE PESOS  MCTE *****"},
      {21, "VEINTIUN PESOS  MCTE *****"},
      {29, "VEINTINUEVE PESOS  MCTE *****"},
      {35, "TREINTA Y CINCO PESOS  MCTE *****"},
      {100, "CIEN PESOS  MCTE *****"},
      {101, "CIENTO  UN PESOS  MCTE *****"},
      {110, "CIENTO  DIEZ PESOS  MCTE *****"},
      {115, "CIENTO  QUINCE PESOS  MCTE *****"},
      {150, "CIENTO  CINCUENTA PESOS  MCTE *****"},
      {999, "NOVECIENTOS NOVENTA Y NUEVE PESOS  MCTE *****"},
      {1000, "UN MIL PESOS  MCTE *****"},
      {1500.50, "UN MIL QUINIENTOS PESOS CON CINCUENTA CENTAVOS  MCTE *****"},
      {21000, "VEINTIUN MIL PESOS  MCTE *****"},
      {100000, "CIEN MIL PESOS  MCTE *****"},
      {100100, "CIEN MIL CIEN PESOS  MCTE *****"},
      {1000000, "UN MILLON DE PESOS  MCTE *****"},
      {1000001, "UN MILLON UN PESOS  MCTE *****"},
      {1001000, "UN MILLON UN MIL PESOS  MCTE *****"},
      {2000000, "DOS MILLONES DE PESOS  MCTE *****"},
      {2500000, "DOS MILLONES QUINIENTOS MIL PESOS  MCTE *****"},
      {21000000, "VEINTIUN MILLONES DE PESOS  MCTE *****"},
      {1000000000, "UN MIL MILLONES DE PESOS  MCTE *****"},
      {5000000000, "CINCO MIL MILLONES DE PESOS  MCTE *****"},
      {5000000007, "CINCO MIL MILLONES SIETE PESOS  MCTE *****"},
      {1000000000000, "UN BILLON DE PESOS  MCTE *****"},
      // One million is "MILLON" at any length; more millions, or thousands of them, "MILLONES".
      {1000001000000, "UN BILLON UN MILLON DE PESOS  MCTE *****"},
      {1000000001000, "UN BILLON UN MIL PESOS  MCTE *****"},
      {1500000000000, "UN BILLON QUINIENTOS MIL MILLONES DE PESOS  MCTE *****"},
      {1001000000, "UN MIL UN MILLONES DE PESOS  MCTE *****"},
      {1000000000000 + 2000000, "UN BILLON DOS MILLONES DE PESOS  MCTE *****"},
      {101001000000, "CIENTO  UN MIL UN MILLONES DE PESOS  MCTE *****"},
      {2000000000001, "DOS BILLONES UN PESOS  MCTE *****"},
      {2000003000000, "DOS BILLONES TRES MILLONES DE PESOS  MCTE *****"},
      {-35.05, "MENOS TREINTA Y CINCO PESOS CON CINCO CENTAVOS  MCTE *****"},
      {-1000000, "MENOS UN MILLON DE PESOS  MCTE *****"},
      {1.01, "UN PESOS CON UN CENTAVOS  MCTE *****"},
      {0.29, "CERO PESOS CON VEINTINUEVE CENTAVOS  MCTE *****"},
      {0.5, "CERO PESOS CON CINCUENTA CENTAVOS  MCTE *****"},
      // Cents that round to 100 carry into the units.
      {0.999, "UN PESOS  MCTE *****"},
      {9.996, "DIEZ PESOS  MCTE *****"},
      {999.999, "UN MIL PESOS  MCTE *****"},
      {-0.996, "MENOS UN PESOS  MCTE *****"},
  };
  for (const TCaso& c : casos) {
    // Three decimals keep cases such as 0.999 and 1 apart in the trace.
    SCOPED_TRACE(QString::number(c.Monto, 'f', 3).toStdString());
    EXPECT_EQ(ValorEscrito(c.Monto, p).toStdString(), c.Texto);
  }
  // Near 1e12 a double still steps by about 0.0001, so the 99 cents are not lost.
  EXPECT_EQ(ValorEscrito(999999999999.99, p),
            QString::fromLatin1(KNueves) + "PESOS CON NOVENTA Y NUEVE CENTAVOS  MCTE *****");
  // The largest whole amount accepted, as 1e15 is refused; it is below 2^53 and therefore exact.
  EXPECT_EQ(ValorEscrito(999999999999999.0, p),
            "NOVECIENTOS NOVENTA Y NUEVE BILLONES " + QString::fromLatin1(KNueves) + "PESOS  MCTE *****");
}

TEST(MontoEscrito, FormatosDeCentavos) {
  struct TFormato {
    const char* Formato;
    double Monto;
    const char* Texto;
  };
  // Only the exact format "$U" writes the cents in words. In any other, the first "U" gives way to
  // the number without a leading zero, so 7.05 with "U" gives 5, and "$UU" keeps its "$" and
  // second "U" as "$50U". With no cents, as in the last case, the format is not used.
  const QList<TFormato> casos = {
      {"$U", 7.05, "SIETE PESOS CON CINCO CENTAVOS  MCTE *****"},
      {"U/100", 1500.5, "UN MIL QUINIENTOS PESOS CON 50/100 CENTAVOS  MCTE *****"},
      {"U", 7.05, "SIETE PESOS CON 5 CENTAVOS  MCTE *****"},
      {"$UU", 7.5, "SIETE PESOS CON $50U CENTAVOS  MCTE *****"},
      // No "U" (a lower-case one is none): the number runs into the cents word.
      {"CTVS", 1500.5, "UN MIL QUINIENTOS PESOS CON 50CENTAVOS  MCTE *****"},
      {"$u", 7.5, "SIETE PESOS CON 50CENTAVOS  MCTE *****"},
      {"", 7.5, "SIETE PESOS CON 50CENTAVOS  MCTE *****"},
      {"U/100", 7, "SIETE PESOS  MCTE *****"},
  };
  for (const TFormato& c : casos) {
    SCOPED_TRACE(c.Formato);
    TPalabrasMoneda p = PalabrasMonedaPredeterminadas();
    p.FormatoCentavo = QString::fromLatin1(c.Formato);
    EXPECT_EQ(ValorEscrito(c.Monto, p).toStdString(), c.Texto);
  }
  // Without PESOS and MCTE, the blanks that surrounded them remain: four before the asterisks for
  // 150, and two after CERO for zero, which has no asterisks.
  TPalabrasMoneda vacias;
  EXPECT_EQ(ValorEscrito(150, vacias), "CIENTO  CINCUENTA    *****") << "empty words leave their blanks";
  EXPECT_EQ(ValorEscrito(0, vacias), "CERO  ");
}

TEST(MontoEscrito, LoQueUnDoubleNoPuedeEscribirEsUnError) {
  const TPalabrasMoneda p = PalabrasMonedaPredeterminadas();
  // The limit applies to both signs. NaN needs care of its own: a check such as v >= 1e15 is false
  // for it and would let it through.
  for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity(), 1e15, -1e15, 1e300}) {
    SCOPED_TRACE(v);
    try {
      ValorEscrito(v, p);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_TRUE(e.Message().contains(QLatin1String("escribir en letras"))) << e.Message().toStdString();
    }
  }
  // Only whole numbers from 0 to below 1e15 are taken, so the sign has to be handled by the
  // caller. Zero gives an empty text, not "CERO".
  EXPECT_THROW(EnteroEnLetras(-1), Exception);
  EXPECT_THROW(EnteroEnLetras(qint64(1e15)), Exception);
  EXPECT_TRUE(EnteroEnLetras(0).isEmpty());
}

TEST(MontoEscrito, PalabrasDeTextosIniPorConjunto) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The base folder and the set number are shared by the whole process, so the end of the test
  // puts them back; otherwise later tests would look in a folder that QTemporaryDir has already
  // deleted.
  FijarCarpetaBase(dir.path());
  ReiniciarPalabrasMoneda();
  FijarConjuntoMonto(0);
  // Set 1 is the one without a number; the others append theirs to MONTO.
  EXPECT_EQ(SeccionMonto(0), "MONTO0");
  EXPECT_EQ(SeccionMonto(1), "MONTO");
  EXPECT_EQ(SeccionMonto(12), "MONTO12");

  // No file yet: the defaults, never empty words.
  EXPECT_EQ(ValorEscrito(150), "CIENTO  CINCUENTA PESOS  MCTE *****");

  // QFile creates the file but not its folder, so the folder must exist before the open.
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Version")));
  QFile f(dir.filePath(QStringLiteral("Version/textos.ini")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The sections test the reader: blanks around a key and its value, a lower-case section name,
  // keys in either case, and an unrelated section first. MONTO0 leaves out the cents word and
  // format, while [monto] has an empty terminal.
  f.write("[GRILLA]\r\nColorFoco=clRed\r\n"
          "[MONTO0]\r\nunidades = DÓLARES \r\nterminal=USD\r\n"
          "[monto]\r\nUNIDADES=EUROS\r\ncentavos=CÉNTIMOS\r\nformato_centavo=U/100\r\nterminal=\r\n");
  f.close();

  // Set 0 is still in force and no reset was made, so the new file is noticed by itself. The two
  // missing keys fall back one by one: the cents stay in words and are called CENTAVOS.
  EXPECT_EQ(ValorEscrito(2.5), QString::fromUtf8("DOS DÓLARES CON CINCUENTA CENTAVOS  USD *****"));
  FijarConjuntoMonto(1);
  EXPECT_EQ(ValorEscrito(2.5), QString::fromUtf8("DOS EUROS CON 50/100 CÉNTIMOS   *****"))
      << "a key that is there but empty stays empty";
  FijarConjuntoMonto(3);
  EXPECT_EQ(ValorEscrito(2.5), "DOS PESOS CON CINCUENTA CENTAVOS  MCTE *****") << "a missing section: defaults";
  EXPECT_EQ(PalabrasMonedaActuales(), PalabrasMonedaPredeterminadas());

  // The file goes: the defaults again, not the words of the last conversion.
  FijarConjuntoMonto(1);
  // This conversion puts EUROS in use just before the file is removed, so that words kept from it
  // would show in the next result.
  EXPECT_EQ(ValorEscrito(1), "UN EUROS   *****");
  ASSERT_TRUE(QFile::remove(f.fileName()));
  EXPECT_EQ(ValorEscrito(2.5), "DOS PESOS CON CINCUENTA CENTAVOS  MCTE *****");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Set 1 is still selected, so the report function below should give EUROS and an empty terminal.
  f.write("[monto]\r\nUNIDADES=EUROS\r\nterminal=\r\n");
  f.close();

  // The report function reads the same words.
  const TFuncionReporte fn = FuncionReporteValorEscrito();
  EXPECT_EQ(fn.Declaracion, "Function ValorEscrito(pExValor:Extended):string;");
  EXPECT_EQ(fn.Categoria, "Funciones Quorvex");
  EXPECT_EQ(fn.Descripcion, QString::fromUtf8("Convierte un valor numérico a Letras"));
  // The argument arrives as text and is converted; one that is not a number, or none at all,
  // throws instead of being written as zero.
  EXPECT_EQ(fn.Llamar({QStringLiteral("100")}).toString(), "CIEN EUROS   *****");
  EXPECT_THROW(fn.Llamar({QStringLiteral("cien")}), Exception);
  EXPECT_THROW(fn.Llamar({}), Exception);

  FijarConjuntoMonto(0);
  ReiniciarPalabrasMoneda();
  FijarCarpetaBase({});
}

TEST(MontoEscrito, EnUnReporte) {
  QTemporaryDir dir;
  FijarCarpetaBase(dir.path());
  ReiniciarPalabrasMoneda();
  TReporte rep;
  // Registered before Preparar, which evaluates the bracketed expression and needs to know the
  // function by then.
  rep.RegistrarFuncion(FuncionReporteValorEscrito());
  TBandaReporte* b = rep.AgregarPagina()->AgregarBanda(TTipoBanda::btTituloReporte, 40);
  // Without wrapping the sentence stays in one piece, which the exact comparison of the page's
  // texts relies on.
  b->AgregarTexto(0, 0, 700, 20, QStringLiteral("[ValorEscrito(1500.5)]"), QStringLiteral("Monto"))->AjusteLineas =
      false;
  rep.Preparar();
  // An ASSERT, because the next check indexes the first page.
  ASSERT_EQ(rep.PaginasPreparadas(), 1);
  EXPECT_EQ(rep.Preparado().Paginas[0].Textos().join(QLatin1Char('|')),
            "UN MIL QUINIENTOS PESOS CON CINCUENTA CENTAVOS  MCTE *****")
      << "no textos.ini: the defaults";
  FijarCarpetaBase({});
}

class PruebaMontoEmpresa : public PruebaMotor {};

TEST_P(PruebaMontoEmpresa, PalabrasDeLaEmpresa) {
  // Declared before emp, which is given only its raw pointer: locals are destroyed in reverse
  // order, so the connection outlives the dataset.
  auto conexion = std::make_shared<TLocalConnection>(std::make_shared<TServidorAplicacion>(Base->Config()));
  conexion->Open();
  SClientDataSet emp;
  emp.SetRemoteServer(conexion.get());
  emp.SetProviderName(QStringLiteral("DtsPTemporal"));
  struct TEmpresa {
    int Codigo;
    const char* Texto;
  };
  // 1 pesos, 4 dollars, 2 null columns: the defaults.
  const QList<TEmpresa> casos = {
      {1, "CIEN PESOS CON UN CENTAVOS  MCTE *****"},
      {4, "CIEN DÓLARES CON UN CENTAVOS  USD *****"},
      {2, "CIEN PESOS CON UN CENTAVOS  MCTE *****"},
  };
  for (const TEmpresa& c : casos) {
    SCOPED_TRACE(c.Codigo);
    // The dataset is reused, so it is closed before its query changes and opened again to fetch
    // the next company.
    emp.Close();
    emp.SetCommandText(QStringLiteral("SELECT * FROM GN_EMPRE WHERE COD_EMPR = %1").arg(c.Codigo));
    emp.Open();
    // Exactly one row is required because ValorEscrito takes its words from the dataset's current
    // record.
    ASSERT_EQ(emp.RecordCount(), 1);
    EXPECT_EQ(ValorEscrito(100.01, emp), QString::fromUtf8(c.Texto));
  }
  // Keeps the last company's words from reaching later tests.
  ReiniciarPalabrasMoneda();
}

// Supplies the engines as parameters; without an instantiation, the body of a TEST_P never runs.
QVX_INSTANTIAR_MOTORES(PruebaMontoEmpresa);
