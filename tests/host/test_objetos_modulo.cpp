// The module's long-lived objects: made in order by the load, destroyed in the unload's order,
// a second load, a start-up that fails half-way, the resize forwarding and the main form that
// stands in for the level-assignment screen, with the real start-up.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QLabel>
#include <QTemporaryDir>

#include "BasesPrueba.h"
#include "Captura.h"
#include "Excepciones.h"
#include "ObjetosModulo.h"
#include "ObjetosRegistrados.h"
#include "RegistroLocal.h"
#include "Reporte.h"
#include "ReportePreparado.h"
#include "Rutas.h"
#include "SesionModulo.h"

namespace {

// Shared log of what the fake objects go through: their constructors, destructors, close events
// and resize calls append to it in the order they happen. Tests compare the whole list, so an
// extra, lost or misplaced step fails, and they clear it between phases to look at the load and
// the unload apart.
QStringList gBitacora;

class TObjetoPrueba : public QObject {
 public:
  // The parameter is moved into the member first, so the log entry must read Nombre; n is already
  // moved from when the body runs.
  explicit TObjetoPrueba(QString n) : Nombre(std::move(n)) { gBitacora << "crear " + Nombre; }
  ~TObjetoPrueba() override { gBitacora << "destruir " + Nombre; }
  QString Nombre;
};

class TFormaPrueba : public QWidget, public IVentanaModulo {
 public:
  explicit TFormaPrueba(QString n) : Nombre(std::move(n)) { gBitacora << "crear " + Nombre; }
  ~TFormaPrueba() override { gBitacora << "destruir " + Nombre; }
  void CambiarAltura(int alto) override { gBitacora << QString("altura %1").arg(alto); }
  void CambiarTamano(int alto, int ancho) override { gBitacora << QString("tamano %1 %2").arg(alto).arg(ancho); }
  QString Nombre;

 protected:
  void closeEvent(QCloseEvent* e) override {
    gBitacora << "cerrar " + Nombre;
    e->accept();
  }
};

// It logs under the fixed name "Captura", without the series number the other fakes get, so a log
// with two sets cannot tell one capture object from the other.
class TCapturaPrueba : public TObjetoPrueba, public ICaptura {
 public:
  TCapturaPrueba() : TObjetoPrueba("Captura") {}
  bool Ejecutar(TQPField&) override { return true; }
};

class ObjetosModulo : public ::testing::Test {
 protected:
  void SetUp() override { gBitacora.clear(); }
  // Objects go first, then the factories. Registrations outlive a test, and some hold pointers or
  // references to its locals (serie, vista) that no longer exist by now, so none may stay for the
  // next test to call.
  void TearDown() override {
    DestruirObjetosModulo();
    for (auto o : {TObjetoModulo::DtmPzOrbel, TObjetoModulo::FrmGnArbol, TObjetoModulo::FrmPzOrbel, TObjetoModulo::Captura,
                   TObjetoModulo::FormaMaestra})
      RegistrarObjetoModulo(o, nullptr);
  }
  // The factories keep the pointer, not the number: serie is read when an object is made. Changing
  // it between two loads therefore renames the second set without registering again; with serie =
  // 2 the base "Dtm" gives "Dtm2", and with a null pointer the names stay plain.
  void RegistrarTodos(int* serie = nullptr) {
    auto n = [serie](const char* base) { return QString(base) + (serie ? QString::number(*serie) : QString()); };
    RegistrarObjetoModulo(TObjetoModulo::DtmPzOrbel, [n] { return new TObjetoPrueba(n("Dtm")); });
    RegistrarObjetoModulo(TObjetoModulo::FrmGnArbol, [n] { return new TObjetoPrueba(n("Arbol")); });
    RegistrarObjetoModulo(TObjetoModulo::FrmPzOrbel, [n] { return new TFormaPrueba(n("Forma")); });
    RegistrarObjetoModulo(TObjetoModulo::Captura, [] { return new TCapturaPrueba(); });
  }
};

TEST_F(ObjetosModulo, CargaEnOrdenYDescargaEnElOrdenDeCierre) {
  RegistrarTodos();
  QWidget* ventana = CrearObjetosModulo();
  EXPECT_EQ(gBitacora, QStringList({"crear Dtm", "crear Arbol", "crear Forma", "crear Captura"}));
  ASSERT_NE(ventana, nullptr);
  EXPECT_EQ(ventana, ObjetoModulo(TObjetoModulo::FrmPzOrbel));
  EXPECT_EQ(ventana, VentanaPrincipalModulo());
  EXPECT_NE(Captura(), nullptr);

  gBitacora.clear();
  DestruirObjetosModulo();
  // The unload is not the exact reverse of the load: the form is closed and destroyed first
  // although the capture object was made after it. The other three then go in reverse, with the
  // data module last.
  EXPECT_EQ(gBitacora,
            QStringList({"cerrar Forma", "destruir Forma", "destruir Captura", "destruir Arbol", "destruir Dtm"}));
  // The module's references must be null after the unload, or a later call would reach a deleted
  // object.
  for (auto o : {TObjetoModulo::DtmPzOrbel, TObjetoModulo::FrmGnArbol, TObjetoModulo::FrmPzOrbel, TObjetoModulo::Captura})
    EXPECT_EQ(ObjetoModulo(o), nullptr);
  EXPECT_EQ(VentanaPrincipalModulo(), nullptr);
  EXPECT_EQ(Captura(), nullptr);
  // A second unload finds nothing to do.
  gBitacora.clear();
  DestruirObjetosModulo();
  EXPECT_TRUE(gBitacora.isEmpty());
}

// Loading twice without an unload between leaves two complete sets alive. The references move to
// the newer one, while the older one must still be remembered so that the single unload frees
// both.
TEST_F(ObjetosModulo, SegundaCargaApuntaAlSegundoJuegoYLaDescargaLibraAmbos) {
  int serie = 1;
  RegistrarTodos(&serie);
  QWidget* primera = CrearObjetosModulo();
  serie = 2;
  QWidget* segunda = CrearObjetosModulo();
  EXPECT_NE(primera, segunda);
  EXPECT_EQ(VentanaPrincipalModulo(), segunda);
  // The downcast holds because the factory registered for this slot makes a TObjetoPrueba; the
  // reference itself is only a QObject.
  EXPECT_EQ(static_cast<TObjetoPrueba*>(ObjetoModulo(TObjetoModulo::DtmPzOrbel))->Nombre, "Dtm2");

  gBitacora.clear();
  DestruirObjetosModulo();
  // The current set in the unload's order, then the earlier one.
  ASSERT_GE(gBitacora.size(), 5);
  EXPECT_EQ(gBitacora.mid(0, 5),
            QStringList({"cerrar Forma2", "destruir Forma2", "destruir Captura", "destruir Arbol2", "destruir Dtm2"}));
  // For the earlier set only its destruction is required, not its order or a close. Its capture
  // object is left out because both captures log the same text.
  for (const char* o : {"destruir Forma1", "destruir Arbol1", "destruir Dtm1"}) EXPECT_TRUE(gBitacora.contains(o)) << o;
}

// The main form's start runs once the module's reference points at it (what it starts reads the
// form through it); a start that fails leaves the form referenced for the unload.
TEST_F(ObjetosModulo, ElInicioDeLaFormaLaEncuentraEnLaReferencia) {
  RegistrarTodos();
  QObject* vista = nullptr;
  // Registering a slot again replaces its factory, here with one that also has a start step. That
  // step receives the new object and notes what the module's reference holds at that moment, to
  // compare with the returned window.
  RegistrarObjetoModulo(
      TObjetoModulo::FrmPzOrbel, [] { return new TFormaPrueba("Forma"); },
      [&](QObject* o) {
        vista = ObjetoModulo(TObjetoModulo::FrmPzOrbel);
        gBitacora << "iniciar " + static_cast<TFormaPrueba*>(o)->Nombre;
        EXPECT_EQ(ObjetoModulo(TObjetoModulo::Captura), nullptr);  // still in the load's order
      });
  QWidget* ventana = CrearObjetosModulo();
  EXPECT_EQ(vista, ventana);
  EXPECT_EQ(gBitacora, QStringList({"crear Dtm", "crear Arbol", "crear Forma", "iniciar Forma", "crear Captura"}));

  // The first load is removed before the failing one, so the reference checked after the exception
  // can only belong to the form whose start failed.
  DestruirObjetosModulo();
  gBitacora.clear();
  RegistrarObjetoModulo(
      TObjetoModulo::FrmPzOrbel, [] { return new TFormaPrueba("Forma"); },
      [](QObject*) { throw Exception("Error al iniciar sesión: clave"); });
  EXPECT_THROW(CrearObjetosModulo(), Exception);
  // The form was already built and referenced when its start threw, so the reference stays; it is
  // what lets the unload find and destroy the form.
  EXPECT_NE(ObjetoModulo(TObjetoModulo::FrmPzOrbel), nullptr);
  DestruirObjetosModulo();
  EXPECT_TRUE(gBitacora.contains("destruir Forma"));
}

TEST_F(ObjetosModulo, ArranqueFallidoDejaLoHechoYLaDescargaLoLibra) {
  RegistrarTodos();
  // The return type has to be spelled out: a lambda that only throws is deduced as returning void,
  // which does not fit a factory that returns an object.
  RegistrarObjetoModulo(TObjetoModulo::FrmPzOrbel, []() -> QObject* { throw Exception("Tipo de Usuario Invalido"); });
  try {
    CrearObjetosModulo();
    FAIL() << "the start-up error must propagate";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Tipo de Usuario Invalido");
  }
  // The load stops at the form: the two objects made before it stay alive and referenced, and the
  // capture object is never made. Unlike a failed start step, a failed factory leaves no form
  // reference, since no object was returned.
  EXPECT_EQ(gBitacora, QStringList({"crear Dtm", "crear Arbol"}));
  EXPECT_NE(ObjetoModulo(TObjetoModulo::DtmPzOrbel), nullptr);
  EXPECT_EQ(ObjetoModulo(TObjetoModulo::FrmPzOrbel), nullptr);
  EXPECT_EQ(ObjetoModulo(TObjetoModulo::Captura), nullptr);
  gBitacora.clear();
  DestruirObjetosModulo();
  EXPECT_EQ(gBitacora, QStringList({"destruir Arbol", "destruir Dtm"}));
}

TEST_F(ObjetosModulo, FormaYaDestruidaPorElHostNoRompeLaDescarga) {
  RegistrarTodos();
  // Deleting the window directly stands for a host that destroys it as part of its own window
  // tree. The reference has to notice this by itself, and the later unload must neither close nor
  // delete the form again.
  delete CrearObjetosModulo();
  EXPECT_EQ(VentanaPrincipalModulo(), nullptr);
  CambiarTamanoModulo(600, 800);  // nothing to resize, no crash
  gBitacora.clear();
  DestruirObjetosModulo();
  EXPECT_EQ(gBitacora, QStringList({"destruir Captura", "destruir Arbol", "destruir Dtm"}));
}

TEST_F(ObjetosModulo, RedimensionarVaALaFormaOAplicaLaReglaBase) {
  RegistrarTodos();
  CrearObjetosModulo();
  gBitacora.clear();
  CambiarAlturaModulo(500);
  CambiarTamanoModulo(600, 800);
  EXPECT_EQ(gBitacora, QStringList({"altura 500", "tamano 600 800"}));
  DestruirObjetosModulo();

  // A form without the interface gets the base form's constraints.
  RegistrarObjetoModulo(TObjetoModulo::FrmPzOrbel, [] { return new QWidget; });
  QWidget* w = CrearObjetosModulo();
  CambiarTamanoModulo(600, 800);
  // The base rule sets maximum sizes a little under the given ones: 600 - 18 = 582 for the height
  // and 800 - 2 = 798 for the width.
  EXPECT_EQ(w->maximumHeight(), 582);
  EXPECT_EQ(w->maximumWidth(), 798);
  CambiarAlturaModulo(400);
  // A height-only change gives 400 - 18 = 382 and leaves the earlier width limit of 798 alone.
  EXPECT_EQ(w->maximumHeight(), 382);
  EXPECT_EQ(w->maximumWidth(), 798);
}

TEST_F(ObjetosModulo, FormaMaestraDePFormCreateGuardaLaVentanaDelHost) {
  QWidget host;
  QWidget* f = CrearFormaMaestra(&host);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Sesion().VentanaAplicacion, &host);
  EXPECT_EQ(ObjetoModulo(TObjetoModulo::FormaMaestra), f);
  // Neither the data module nor the other forms.
  EXPECT_EQ(ObjetoModulo(TObjetoModulo::FrmPzOrbel), nullptr);
  // QPointer turns null when its widget is deleted, so it shows that the unload destroyed the form
  // without touching freed memory.
  QPointer<QWidget> vigia(f);
  DestruirObjetosModulo();
  EXPECT_TRUE(vigia.isNull());
  // The session outlives this test but the host widget is a local, so the pointer is cleared
  // before it dangles.
  Sesion().VentanaAplicacion = nullptr;
}

TEST_F(ObjetosModulo, LimpiezasDeLasUnidadesAlDescargarLaBiblioteca) {
  int veces = 0;
  RegistrarLimpiezaModulo([&veces] { ++veces; });
  Sesion().CodigoUsuario = "ADMIN";
  // One call both runs the registered clean-up and empties the session's user code, so neither
  // carries over to a later load.
  LimpiarModulo();
  EXPECT_EQ(veces, 1);
  EXPECT_EQ(Sesion().CodigoUsuario, "");
  RegistrarLimpiezaModulo(nullptr);  // a later unit that has nothing to clear
}

// A report the module prepares, with no function of its own, writes amounts in words.
TEST(FuncionesDelModulo, CadaReporteEscribeMontosEnLetras) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The base folder is a global setting; it points at the temporary directory for this test and is
  // reset at the end, before that directory is removed.
  FijarCarpetaBase(dir.path());
  RegistrarObjetosModulo();
  TReporte rep;
  TBandaReporte* b = rep.AgregarPagina()->AgregarBanda(TTipoBanda::btTituloReporte, 40);
  b->AgregarTexto(0, 0, 700, 20, QStringLiteral("[ValorEscrito(1000001)]"), QStringLiteral("Monto"))->AjusteLineas = false;
  rep.Preparar();
  ASSERT_EQ(rep.PaginasPreparadas(), 1);
  EXPECT_EQ(rep.Preparado().Paginas[0].Textos().join(QLatin1Char('|')), "UN MILLON UN PESOS  MCTE *****");
  FijarCarpetaBase({});
}

// The load's objects are the level-assignment module's, made in order, with the main form's real
// start-up against the local server.
class FormaPendiente : public PruebaMotor {
 protected:
  void SetUp() override {
    PruebaMotor::SetUp();
    // Base is null when the base fixture could not prepare a database, and the next line
    // dereferences it. The objects are then not registered either.
    if (!Base) return;
    RegistrarServidorLocal(Base->Config());
    RegistrarObjetosModulo();
  }
  void TearDown() override {
    DestruirObjetosModulo();
    for (TObjetoModulo o : {TObjetoModulo::FrmPzOrbel, TObjetoModulo::FormaMaestra, TObjetoModulo::DtmPzOrbel,
                            TObjetoModulo::FrmGnArbol})
      RegistrarObjetoModulo(o, nullptr);
  }
  // Fills the session as the host's parameters would. The seventh value, "NM" here, is the host
  // filter that a later test varies to choose the program.
  void Cargar(const QString& usuario, const QString& clave, const QString& tipo = "1CSSSSSSSSS") {
    LlenarSesion({"LOCAL", "", "", usuario, clave, tipo, "NM", "1.0"});
  }
};

TEST_P(FormaPendiente, IniciaSesionYAbreLaPantallaDeAsignacion) {
  Cargar("ADMIN", "Admin#2024");
  QWidget* w = CrearObjetosModulo();
  ASSERT_NE(w, nullptr);
  // The class is checked by its meta-object name, so the test needs no header of the real forms.
  EXPECT_STREQ(w->metaObject()->className(), "TFrmPzOrbel");
  EXPECT_EQ(w, ObjetoModulo(TObjetoModulo::FrmPzOrbel));
  ASSERT_NE(ObjetoModulo(TObjetoModulo::DtmPzOrbel), nullptr);
  ASSERT_NE(ObjetoModulo(TObjetoModulo::FrmGnArbol), nullptr);
  EXPECT_STREQ(ObjetoModulo(TObjetoModulo::DtmPzOrbel)->metaObject()->className(), "TDtmPzOrbel");
  EXPECT_STREQ(ObjetoModulo(TObjetoModulo::FrmGnArbol)->metaObject()->className(), "TFrmGnArbol");
  EXPECT_EQ(Sesion().CodigoPrograma, "QPzOrbel");
  EXPECT_TRUE(w->windowTitle().endsWith("Nómina - Asignación de Niveles por Empleado para Encargos"))
      << w->windowTitle().toStdString();
  auto* usuario = w->findChild<QLabel*>("pnlUsuario");
  ASSERT_NE(usuario, nullptr);
  EXPECT_TRUE(usuario->text().endsWith(":ADMIN")) << usuario->text().toStdString();
}

// The host filter's first token names the program the form logs in as (a leading blank: an empty
// type, whose program is the payroll one).
TEST_P(FormaPendiente, ElFiltroDelAnfitrionEligeElPrograma) {
  const std::pair<const char*, const char*> casos[] = {
      {"", "QPzOrbel"}, {"SO", "QSoOrbel"}, {"ED", "QEdOrbel"}, {" SO", "QPzOrbel"}};
  for (const auto& [filtro, programa] : casos) {
    SCOPED_TRACE(filtro);
    LlenarSesion({"LOCAL", "", "", "ADMIN", "Admin#2024", "1CSSSSSSSSS", filtro, "1.0"});
    QWidget* w = CrearObjetosModulo();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Sesion().CodigoPrograma, programa);
    auto* panel = w->findChild<QLabel*>("pnlPrograma");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->text(), programa);
    // Each pass ends with an unload; otherwise the next load would add a second set beside this
    // one.
    DestruirObjetosModulo();
  }
}

// Each refusal of the start-up propagates out of the load with its message, and no main form stays.
TEST_P(FormaPendiente, ArranquesRechazados) {
  struct TCaso {
    const char* Usuario;
    const char* Clave;
    const char* Tipo;
    const char* Mensaje;  // the whole message, or its beginning when it ends with "*"
  };
  const TCaso casos[] = {
      {"ADMIN", "otra", "1CSSSSSSSSS", "Error al iniciar sesión: *"},
      {"ADMIN", "Admin#2024", "1XSSSS", "Tipo de Usuario Invalido"},
      {"BLOQUEO", "Bloqueo#2024", "1CSSSSSSSSS",
       "Quorvex\rUsuario bloqueado por el administrador del sistema. Comuníquese con Talento Humano."},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Usuario + std::string(" ") + c.Tipo);
    Cargar(c.Usuario, c.Clave, c.Tipo);
    try {
      CrearObjetosModulo();
      ADD_FAILURE() << "the start-up must be refused";
    } catch (const Exception& e) {
      const QString esperado = QString::fromUtf8(c.Mensaje);
      if (esperado.endsWith('*')) {
        EXPECT_TRUE(e.Message().startsWith(esperado.chopped(1))) << e.Message().toStdString();
        // The expected text still counts its "*", so the message must run at least two characters
        // past the fixed beginning: a bare "Error al iniciar sesión: " without the reason fails.
        EXPECT_GT(e.Message().size(), esperado.size());
      } else {
        EXPECT_EQ(e.Message(), esperado);
      }
    }
    EXPECT_EQ(VentanaPrincipalModulo(), nullptr);
    // A refused start-up still leaves the objects made before the form, and they must go before
    // the next case loads again.
    DestruirObjetosModulo();
  }
}

// Parameterised tests run only once instantiated; this supplies the engines for the cases above.
QVX_INSTANTIAR_MOTORES(FormaPendiente);

}  // namespace
