// The translation-service client over a real SOAP round trip on loopback: specifications, the
// array operations, and every way a call can fail (nothing listening, garbage, a SOAP fault, no
// answer at all) coming back as result 1 with an error text, within the timeout.
#include <gtest/gtest.h>

#include "Impresion.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>

#include "AESMLClientLibrary.h"
#include "SQWsAesml.h"
#include "ServicioTraduccion.h"

namespace {

// QVX_FIXTURES has to be a string literal, because it is joined to "/idioma" at compile time.
QString Carpeta() { return QStringLiteral(QVX_FIXTURES "/idioma"); }

// The check is an EXPECT because ASSERT cannot be used in a function that returns a value. If the
// file does not open, the failure is recorded and the text comes back empty.
QString Archivo(const char* ruta) {
  QFile f(Carpeta() + QLatin1Char('/') + QLatin1String(ruta));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << ruta;
  return QString::fromUtf8(f.readAll());
}

// Every test gets its own service and client, so call counts start at zero and a mode set in one
// test does not reach another. The address is copied to the client only after Iniciar.
class PruebaSoap : public ::testing::Test {
 protected:
  void SetUp() override {
    Servicio = std::make_unique<TServicioTraduccion>(Carpeta());
    Servicio->Iniciar();
    Cliente.FURL = Servicio->Url();
  }
  std::unique_ptr<TServicioTraduccion> Servicio;
  TAESMLClientObject Cliente;
};

}  // namespace

TEST_F(PruebaSoap, EspecificacionDeUnIdiomaYUnPrograma) {
  QVariantList salida;
  // Starts with an old text so that the check below proves a successful call clears it.
  QString error = QStringLiteral("viejo");
  EXPECT_EQ(Cliente.Especificacion({QStringLiteral("2"), QStringLiteral("QPzOrbel")}, salida, error), 0) << error.toStdString();
  EXPECT_TRUE(error.isEmpty());
  ASSERT_EQ(salida.size(), 1);
  EXPECT_EQ(salida[0].toString(), Archivo("2/QPzOrbel.json"));

  // Text beyond Latin-1 travels as UTF-8 both ways.
  EXPECT_EQ(Cliente.Especificacion({3, QStringLiteral("QPzOrbel")}, salida, error), 0) << error.toStdString();
  // value(0) yields an empty value if the list has no entry, so a failed call shows up as a
  // mismatch instead of an out-of-range access.
  EXPECT_EQ(salida.value(0).toString(), Archivo("3/QPzOrbel.json"));
  EXPECT_TRUE(salida.value(0).toString().contains(QStringLiteral("説明")));
  EXPECT_EQ(Servicio->Llamadas(), 2);

  // The service has nothing for the pair: its exit code is a failure, with its message.
  for (const QVariantList& entrada : {QVariantList{QStringLiteral("9"), QStringLiteral("QPzOrbel")},
                                      QVariantList{QStringLiteral("../2"), QStringLiteral("QPzOrbel")}}) {
    // On the first pass salida still holds the Japanese specification, so finding it empty proves
    // a failure clears it. The language "../2" gets the same answer as the unknown "9".
    EXPECT_EQ(Cliente.Especificacion(entrada, salida, error), 1);
    EXPECT_TRUE(salida.isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("No hay traducción"))) << error.toStdString();
  }
}

TEST_F(PruebaSoap, TraducirYDiccionarioLlevanArreglosDeTiposVarios) {
  // The values are picked for what a text format can lose: markup characters and quotes, an
  // integer beyond 32 bits (9000000000), milliseconds (250), and a null next to an empty text.
  const QVariantList entrada = {QStringLiteral("Año <&> \"niño\""), 42, qlonglong(9000000000LL), 2.5, true, QVariant(),
                                QDateTime(QDate(2026, 12, 24), QTime(8, 30, 15, 250)), QString()};
  for (const bool diccionario : {false, true}) {
    SCOPED_TRACE(diccionario ? "Diccionario" : "Traducir");
    QVariantList salida;
    QString error;
    const int r = diccionario ? Cliente.Diccionario(entrada, salida, error) : Cliente.Traducir(entrada, salida, error);
    EXPECT_EQ(r, 0) << error.toStdString();
    ASSERT_EQ(salida.size(), entrada.size());
    for (int i = 0; i < entrada.size(); ++i) {
      // Nulls are compared by nullness alone, and the rest by value. Under Qt 6 a variant holding
      // QString() is not null itself, so it is compared as an empty text.
      EXPECT_EQ(salida[i].isNull(), entrada[i].isNull()) << i;
      if (!entrada[i].isNull()) {
        EXPECT_EQ(salida[i], entrada[i]) << i << " " << salida[i].toString().toStdString();
      }
    }
  }
  EXPECT_EQ(Servicio->Llamadas(), 0) << "only specification requests are counted";
}

TEST_F(PruebaSoap, TranslateByAPIPorLaInterfaz) {
  auto ws = GetIQWsAesml(Servicio->Url(), 3000);
  TranslateByAPI p;
  p.Text = QStringLiteral("Hola");
  p.Source = QStringLiteral("es");
  p.Target = QStringLiteral("en");
  const auto r = ws->TranslateByAPI(p);
  // The result is optional in the reply, so it must be checked with ASSERT before it is
  // dereferenced. The exit code 1 arrives inside a normal answer here; the call itself succeeds.
  ASSERT_TRUE(r.TranslateByAPIResult.has_value());
  EXPECT_EQ(r.TranslateByAPIResult->ExitCode, 1);
}

TEST_F(PruebaSoap, FallasDevuelvenUnoYElTextoDelError) {
  // A port where nothing listens: bound and closed again.
  QTcpServer tmp;
  ASSERT_TRUE(tmp.listen(QHostAddress::LocalHost));
  // The port is chosen by the system when listening starts, and must be read before close(), after
  // which the server no longer reports one.
  const QString sinServicio = QStringLiteral("http://127.0.0.1:%1/SQWsAesml.svc/soap").arg(tmp.serverPort());
  tmp.close();

  struct TCaso {
    const char* Nombre;
    TServicioTraduccion::TModo Modo;
    QString Url;
    const char* EnElError;
  };
  // A row without an address uses the running service in the given mode. A row with one never
  // reaches that service, so its mode does not matter.
  const QList<TCaso> casos = {
      {"servicio caído", TServicioTraduccion::TModo::Normal, sinServicio, "No se pudo llamar"},
      {"dirección inválida", TServicioTraduccion::TModo::Normal, QStringLiteral("ftp://x/y"), "no es válida"},
      {"respuesta basura", TServicioTraduccion::TModo::Basura, {}, "no es un mensaje SOAP"},
      {"falla SOAP", TServicioTraduccion::TModo::Falla, {}, "Base de traducciones fuera de línea"},
      {"sin respuesta", TServicioTraduccion::TModo::Mudo, {}, "no respondió"},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nombre);
    // Set on every pass because all rows share one service. The client, in contrast, is new each
    // time, so nothing carries over from the previous failure.
    Servicio->FijarModo(c.Modo);
    TAESMLClientObject cliente;
    cliente.FURL = c.Url.isEmpty() ? Servicio->Url() : c.Url;
    // Short enough for the row with no answer to end by timeout: about 400 ms, well inside the
    // 2000 ms limit checked below. That limit covers the first call only.
    cliente.FEsperaMs = 400;
    QVariantList salida{QStringLiteral("resto")};
    QString error;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(cliente.Especificacion({QStringLiteral("2"), QStringLiteral("QPzOrbel")}, salida, error), 1);
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_TRUE(salida.isEmpty());
    EXPECT_TRUE(error.contains(QString::fromUtf8(c.EnElError))) << error.toStdString();
    // The second operation must fail the same way, though only the presence of an error text is
    // required of it.
    EXPECT_EQ(cliente.Traducir({1}, salida, error), 1);
    EXPECT_FALSE(error.isEmpty());
  }
}
