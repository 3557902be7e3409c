// The module's C exports: called in process, and through the shared library as a host loads it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLibrary>

#include "BasesPrueba.h"
#include "Excepciones.h"
#include "ObjetosModulo.h"
#include "QOrModulo.h"
#include "RegistroLocal.h"
#include "SesionModulo.h"
#include "TextoHost.h"

namespace {

// Passes the literal's own zero-terminated storage. It is static, so nothing is allocated and
// nobody may free it.
const QOrChar* W(const char16_t* s) { return reinterpret_cast<const QOrChar*>(s); }

// A counted string that frees itself.
struct TTexto {
  // The object owns the string. It must not be copied, because both copies would free the same
  // pointer.
  explicit TTexto(const QString& s) : P(AQOrString(s)) {}
  ~TTexto() { QOrFreeString(P); }
  QOrString P;
};

// Reads the status and the message in one call. The text is copied into a QString before the
// counted string is released; the other order would read freed memory.
QString UltimoError(int* estado = nullptr) {
  QOrString m = nullptr;
  const int e = QOrLastError(&m);
  if (estado) *estado = e;
  const QString r = DeQOrString(m);
  QOrReleaseString(m);
  return r;
}

TEST(Exportaciones, IdentidadDelServidorSinCargaYConDireccionEstable) {
  const QOrChar* a = nullptr;
  const QOrChar* b = nullptr;
  const QOrChar* r = getServerNameNetW(&a);
  // The zero-terminated form both fills the out parameter and returns the same pointer. Later
  // calls give the same address, so a host may keep it and must not release it. A null out
  // parameter is accepted.
  EXPECT_EQ(r, a);
  EXPECT_EQ(DeTextoCero(a), "QPzOrbelBD.QPzOrbel");
  getServerNameNetW(&b);
  EXPECT_EQ(a, b);
  EXPECT_EQ(DeTextoCero(getServerGuidNetW(nullptr)), "{C5E02943-E403-45E1-893B-F172BBC41E6B}");
  EXPECT_EQ(DeTextoCero(getServerPublicTW(nullptr)), PublicKeyTokenServidor());

  // The counted forms give a new string each time, the count before the characters.
  QOrString g = nullptr, n = nullptr, t = nullptr;
  getServerGuidNet(&g);
  getServerNameNet(&n);
  getServerPublicT(&t);
  // 38 is the 36 characters of a GUID plus its two braces.
  EXPECT_EQ(QOrStringLength(g), 38);
  EXPECT_EQ(DeQOrString(g), "{C5E02943-E403-45E1-893B-F172BBC41E6B}");
  EXPECT_EQ(DeQOrString(n), "QPzOrbelBD.QPzOrbel");
  EXPECT_EQ(DeQOrString(t).size(), 16);
  EXPECT_EQ(g[38], 0);  // also zero-terminated
  // These strings belong to the caller, so each one is released here.
  for (QOrString s : {g, n, t}) QOrReleaseString(s);
}

// Stands in for the module's main window: it just records the sizes it receives, so a test can see
// which calls arrived and in which argument order.
class TFormaTamano : public QWidget, public IVentanaModulo {
 public:
  void CambiarAltura(int a) override { Alto = a; }
  void CambiarTamano(int a, int b) override { Alto = a, Ancho = b; }
  int Alto = 0, Ancho = 0;
};

class ExportacionesCarga : public ::testing::Test {
 protected:
  void SetUp() override {
    // The factory keeps a pointer to the form it creates so that the tests can inspect it. The
    // module owns the form; the fixture never deletes it.
    RegistrarObjetoModulo(TObjetoModulo::FrmPzOrbel, [this] { return Forma = new TFormaTamano; });
  }
  void TearDown() override {
    // Unloading comes before the factories are withdrawn. They must be withdrawn because they
    // capture the fixture or a test's locals, and a later load would call them after those are
    // gone.
    QOrUnLoadDll();
    RegistrarObjetoModulo(TObjetoModulo::FrmPzOrbel, nullptr);
    RegistrarObjetoModulo(TObjetoModulo::Captura, nullptr);
  }
  TFormaTamano* Forma = nullptr;
};

TEST_F(ExportacionesCarga, CargaContadaLlenaLaSesionEnElOrdenDelHost) {
  // Two arguments carry two values each. The application text splits into the type SO and the
  // quoted filter, which loses its quotes; the version text splits at the semicolon into a number
  // and a date.
  TTexto p("DCOM"), k("K-77"), s("srv:8211"), u("ADMIN"), c("Admin#2024"), t("1CSSSSSSSSS"), f("SO \"AND X = 1\""),
      v("24.1;2024-05-06");
  void* h = QOrLoadDll(0, p.P, k.P, s.P, u.P, c.P, t.P, f.P, v.P);
  ASSERT_NE(h, nullptr) << UltimoError().toStdString();
  // The form has two base classes, so the address handed to the host must be that of its QWidget
  // part. A host casts the untyped handle straight back to QWidget, and another base's address
  // would break it.
  EXPECT_EQ(h, static_cast<QWidget*>(Forma));
  EXPECT_EQ(QOrLastError(nullptr), 0);
  const TSesionModulo& ss = Sesion();
  EXPECT_EQ(ss.Protocolo, "DCOM");
  EXPECT_EQ(ss.ClaveLogin, "K-77");
  EXPECT_EQ(ss.Servidor, "srv:8211");
  EXPECT_EQ(ss.CodigoUsuario, "ADMIN");
  EXPECT_EQ(ss.Password, "Admin#2024");
  EXPECT_EQ(ss.TipoUsuario, "1CSSSSSSSSS");
  EXPECT_EQ(ss.TipoAplicacion(), "SO");
  EXPECT_EQ(ss.FiltroHost, "AND X = 1");
  EXPECT_EQ(ss.VersionCliente, "24.1");
  EXPECT_EQ(ss.FechaCliente, "2024-05-06");
}

TEST_F(ExportacionesCarga, CambiarTamanoConTextos) {
  ASSERT_NE(QOrLoadDllW(0, W(u"LOCAL"), W(u""), W(u""), W(u"ADMIN"), W(u"x"), W(u"1C"), W(u""), W(u"1")), nullptr);
  TTexto alto("600"), ancho("800");
  // Takes counted strings, height first and width second, and returns 0 when the resize is done or
  // 1 when a text is not valid.
  EXPECT_EQ(CambiarTamanoW(alto.P, ancho.P), 0);
  EXPECT_EQ(Forma->Alto, 600);
  EXPECT_EQ(Forma->Ancho, 800);
  CambiarAltura(300);
  EXPECT_EQ(Forma->Alto, 300);
  CambiarTamano(310, 410);
  EXPECT_EQ(Forma->Ancho, 410);

  // A letter O, an empty text, a trailing blank, an exponent and a number beyond 32 bits are all
  // refused. A leading blank is accepted, as the " 700" below shows.
  for (const char* malo : {"6OO", "", "600 ", "1e3", "99999999999"}) {
    TTexto m(malo);
    int estado = 0;
    EXPECT_EQ(CambiarTamanoW(m.P, ancho.P), 1) << malo;
    EXPECT_EQ(UltimoError(&estado), QString("'%1' no es un valor entero válido").arg(malo));
    EXPECT_EQ(estado, 1);
    // 310 is the height left by the last valid call, so the text has to be checked before the form
    // is touched.
    EXPECT_EQ(Forma->Alto, 310) << malo;  // not resized
  }
  TTexto conBlanco(" 700");
  EXPECT_EQ(CambiarTamanoW(conBlanco.P, ancho.P), 0);
  EXPECT_EQ(Forma->Alto, 700);
}

TEST_F(ExportacionesCarga, ArranqueFallidoEsUnResultadoDeErrorYLaDescargaLibera) {
  QPointer<QObject> captura;
  RegistrarObjetoModulo(TObjetoModulo::FrmPzOrbel, []() -> QObject* { throw Exception("Tipo de Usuario Invalido"); });
  // Would fill the pointer if it ran. The load creates the main form first and fails there, so
  // this factory is never reached.
  RegistrarObjetoModulo(TObjetoModulo::Captura, [&] { return captura = new QObject; });
  EXPECT_EQ(QOrLoadDllW(0, W(u"LOCAL"), W(u""), W(u""), W(u"ADMIN"), W(u"x"), W(u"1X"), W(u""), W(u"1")), nullptr);
  int estado = 0;
  EXPECT_EQ(UltimoError(&estado), "Tipo de Usuario Invalido");
  EXPECT_EQ(estado, 1);
  EXPECT_TRUE(captura.isNull());  // the order stops at the failing step
  // Unloading twice, and resizing with no window left, must both be harmless, and neither may
  // replace the stored result of the load.
  QOrUnLoadDll();
  QOrUnLoadDll();
  CambiarTamano(1, 1);
  EXPECT_EQ(QOrLastError(nullptr), 1);  // still the load's, for a host that asks after cleaning up

  // A silent cancel is its own result, without a message.
  RegistrarObjetoModulo(TObjetoModulo::FrmPzOrbel, []() -> QObject* { throw EAbort(); });
  EXPECT_EQ(QOrLoadDllW(0, W(u"LOCAL"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
  // Starts from a pointer that is not null, to prove that the call writes a null when there is no
  // message. The value is never followed.
  QOrString m = reinterpret_cast<QOrString>(1);
  EXPECT_EQ(QOrLastError(&m), 2);
  EXPECT_EQ(m, nullptr);
}

TEST_F(ExportacionesCarga, PFormCreateDaUnaFormaBase) {
  QWidget host;
  void* f = PFormCreate(&host);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Sesion().VentanaAplicacion, &host);
  // The session would otherwise keep the address of a local widget that is about to be destroyed.
  Sesion().VentanaAplicacion = nullptr;
}

// The shared library as a host loads it, on the embedded database.
class BibliotecaModulo : public ::testing::Test {
 protected:
  // Runs once for the suite, because the library stays loaded in the process and reads its
  // database setting just at the first load.
  static void SetUpTestSuite() {
    Base = new TBasePrueba(TTipoMotor::SQLite, true);
    // Read by the library at its first load.
    qputenv("QVX_DB", Base->Config().Url(true).toUtf8());
    Lib = new QLibrary(QString(QVX_CARPETA_LIB) + "/libQPzOrbel.so");
    ASSERT_TRUE(Lib->load()) << Lib->errorString().toStdString();
  }
  static void TearDownTestSuite() {
    qunsetenv("QVX_DB");
    delete Lib;  // stays loaded
    delete Base;
  }
  template <class F>
  F Funcion(const char* n) {
    // Reports a missing export without stopping, since a fatal assertion cannot be used in a
    // function that returns a value. The tests therefore check the pointers themselves before
    // calling them.
    auto f = reinterpret_cast<F>(Lib->resolve(n));
    EXPECT_NE(f, nullptr) << n;
    return f;
  }
  static TBasePrueba* Base;
  static QLibrary* Lib;
};
TBasePrueba* BibliotecaModulo::Base = nullptr;
QLibrary* BibliotecaModulo::Lib = nullptr;

using TCargaW = void* (*)(int32_t, const QOrChar*, const QOrChar*, const QOrChar*, const QOrChar*, const QOrChar*,
                          const QOrChar*, const QOrChar*, const QOrChar*);

TEST_F(BibliotecaModulo, SoloSalenLasExportaciones) {
  // This is the compiled name of Sesion(). As it cannot be resolved, the tests below judge the
  // library by its exports and the widgets it returns, not by its session.
  EXPECT_EQ(Lib->resolve("_Z6Sesionv"), nullptr);  // internals bind inside the library
  for (const char* n : {"QOrLoadDll", "QOrLoadDllW", "QOrUnLoadDll", "PFormCreate", "CambiarAltura", "CambiarTamano",
                        "CambiarTamanoW", "getServerGuidNet", "getServerNameNet", "getServerPublicT", "getServerGuidNetW",
                        "getServerNameNetW", "getServerPublicTW", "QOrLastError", "QOrAllocString", "QOrReleaseString"})
    EXPECT_NE(Lib->resolve(n), nullptr) << n;
}

TEST_F(BibliotecaModulo, IniciaSesionConUnUsuarioDemoYLuegoRechazaUnaClaveErrada) {
  auto cargar = Funcion<TCargaW>("QOrLoadDllW");
  auto descargar = Funcion<void (*)()>("QOrUnLoadDll");
  auto error = Funcion<int32_t (*)(QOrString*)>("QOrLastError");
  ASSERT_TRUE(cargar && descargar && error);

  void* h = cargar(0, W(u"LOCAL"), W(u""), W(u""), W(u"ADMIN"), W(u"Admin#2024"), W(u"1CSSSSSSSSS"), W(u"NM"), W(u"1.0;2024-01-01"));
  QOrString m = nullptr;
  // The message is fetched inside the failure output, so the library is asked for it just when the
  // load has failed.
  ASSERT_NE(h, nullptr) << (error(&m), DeQOrString(m).toStdString());
  auto* w = static_cast<QWidget*>(h);
  EXPECT_EQ(w->objectName(), "FrmPzOrbel");
  // Becomes null by itself when the widget is destroyed, which makes it possible to check the
  // unload without touching a dead pointer.
  QPointer<QWidget> vigia(w);
  descargar();
  EXPECT_TRUE(vigia.isNull());

  // A second load after an unload must work as a fresh start: it has to check the password again
  // and fail, not reuse the earlier session.
  EXPECT_EQ(cargar(0, W(u"LOCAL"), W(u""), W(u""), W(u"ADMIN"), W(u"mala"), W(u"1CSSSSSSSSS"), W(u"NM"), W(u"1.0")), nullptr);
  EXPECT_EQ(error(&m), 1);
  EXPECT_TRUE(DeQOrString(m).startsWith("Error al iniciar sesión: ")) << DeQOrString(m).toStdString();
  QOrFreeString(m);
  descargar();
}

TEST_F(BibliotecaModulo, PFormCreateDaLaFormaBaseDelMarcoYLaDescargaLaLibera) {
  auto crear = Funcion<void* (*)(void*)>("PFormCreate");
  auto descargar = Funcion<void (*)()>("QOrUnLoadDll");
  ASSERT_TRUE(crear && descargar);
  QWidget host;
  QPointer<QWidget> forma(static_cast<QWidget*>(crear(&host)));
  ASSERT_FALSE(forma.isNull());
  // The class is checked by its Qt name because the form comes from the library as an untyped
  // pointer.
  EXPECT_STREQ(forma->metaObject()->className(), "TfrmFormaMaestro");
  // The form is destroyed by the unload while its host widget is still alive, so its disappearance
  // is not due to the parent being deleted.
  descargar();
  EXPECT_TRUE(forma.isNull());
}

}  // namespace
