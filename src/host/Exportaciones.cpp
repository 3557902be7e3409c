// The module library's exports. A C export cannot throw: every failure becomes the result of
// QOrLastError.
#include <QApplication>
#include <QWidget>

#include "DCOMConnection.h"
#include "Excepciones.h"
#include "ObjetosModulo.h"
#include "ObjetosRegistrados.h"
#include "QOrModulo.h"
#include "RegistroClases.h"
#include "RegistroLocal.h"
#include "SesionModulo.h"
#include "TextoHost.h"

namespace {

struct TUltimoError {
  int Estado = 0;  // 0 well, 1 error, 2 silent cancel
  QString Mensaje;
};

// One slot for the whole process, not one per thread, which fits the rule that hosts call from the
// user-interface thread.
TUltimoError& UltimoError() {
  static TUltimoError e;
  return e;
}

void Exito() { UltimoError() = {}; }
void Fallo(const QString& m) { UltimoError() = {1, m}; }

// Runs `f`, turning what it raises into the last error; `siFalla` is the result then.
template <class F, class R>
R Proteger(F&& f, R siFalla) {
  try {
    // Clearing first means a call that succeeds also wipes the error of an earlier one.
    Exito();
    return f();
  } catch (const EAbort&) {
    UltimoError() = {2, QString()};
  } catch (const Exception& e) {
    Fallo(e.Message());
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so its handler must stand before that one to give its
    // own message.
    Fallo(QStringLiteral("Memoria insuficiente"));
  } catch (const std::exception& e) {
    Fallo(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    Fallo(QStringLiteral("Error desconocido"));
  }
  return siFalla;
}

// For the exports without a result: nothing leaves them, and the last error stays as it was.
template <class F>
void Callar(F&& f) {
  try {
    f();
  } catch (const EAbort&) {
  } catch (const Exception& e) {
    qWarning("%s", qUtf8Printable(e.Message()));
  } catch (const std::exception& e) {
    qWarning("%s", e.what());
  } catch (...) {
  }
}

void ExigirAplicacion() {
  // The cast gives null both without an application object and with a plain QCoreApplication, so a
  // console host is refused too.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    throw Exception(QStringLiteral("El módulo necesita la aplicación gráfica del programa anfitrión (QApplication)."));
}

// The server classes and the module's objects are registered once, at the first load.
void Preparar() {
  // Set only after every step below has finished: if one throws, the next load runs them all
  // again.
  static bool hecho = false;
  if (hecho) return;
  RegistrarServicioRemoto();
  TClaseServidor c;
  // The local server is registered only when its GUID is not found, so an entry made earlier is
  // kept. What the lookup puts in c is not used here.
  if (!TRegistroClases::Global().Buscar(QUuid::fromString(QLatin1String(KServidorGuidNet)), c)) RegistrarServidorLocal();
  RegistrarObjetosModulo();
  hecho = true;
}

void* Cargar(const TArgumentosCarga& a) {
  return Proteger(
      [&]() -> void* {
        // The order matters: the application check comes before anything is made, and the session
        // is filled before the objects are created. A failure in any step gives the host NULL,
        // with its reason in the last error.
        ExigirAplicacion();
        Preparar();
        LlenarSesion(a);
        return CrearObjetosModulo();
      },
      static_cast<void*>(nullptr));
}

// The platform's StrToInt: leading blanks, a sign, decimal digits.
int32_t Entero(const QString& texto) {
  qsizetype i = 0;
  while (i < texto.size() && texto[i].unicode() <= 0x20) ++i;
  bool ok = false;
  const int32_t n = texto.mid(i).toInt(&ok, 10);
  // toInt accepts blanks after the digits, so they are looked for separately: " 42" gives 42,
  // while "42 " is an error.
  if (!ok || texto.mid(i).contains(u' ')) throw Exception(QStringLiteral("'%1' no es un valor entero válido").arg(texto));
  return n;
}

const QString& TextoEstatico(int cual) {
  // Static, because the W exports hand out pointers into these texts, which must outlive the call.
  // The positions are fixed by the callers: 0 the GUID, 1 the name, 2 the public key token.
  static const QString t[3] = {QString::fromLatin1(KServidorGuidNet), QString::fromLatin1(KServidorNombreNet),
                               PublicKeyTokenServidor()};
  return t[cual];
}

void EscribirNuevo(QOrString* salida, int cual) {
  // A null pointer is accepted and nothing is allocated for it; otherwise each call makes a new
  // string.
  if (salida) *salida = AQOrString(TextoEstatico(cual));
}

const QOrChar* EscribirEstatico(const QOrChar** salida, int cual) {
  const QOrChar* p = reinterpret_cast<const QOrChar*>(TextoEstatico(cual).utf16());
  if (salida) *salida = p;
  return p;
}

}  // namespace

extern "C" {

void* QOrLoadDll(int32_t, QOrString protocolo, QOrString claveLogin, QOrString servidor, QOrString usuario,
                 QOrString password, QOrString tipoUsuario, QOrString filtro, QOrString versionFecha) {
  // The eight texts have one type, so a swapped pair would still compile; their order must match
  // TArgumentosCarga here and in QOrLoadDllW.
  return Cargar({DeQOrString(protocolo), DeQOrString(claveLogin), DeQOrString(servidor), DeQOrString(usuario),
                 DeQOrString(password), DeQOrString(tipoUsuario), DeQOrString(filtro), DeQOrString(versionFecha)});
}

void* QOrLoadDllW(int32_t, const QOrChar* protocolo, const QOrChar* claveLogin, const QOrChar* servidor,
                  const QOrChar* usuario, const QOrChar* password, const QOrChar* tipoUsuario, const QOrChar* filtro,
                  const QOrChar* versionFecha) {
  return Cargar({DeTextoCero(protocolo), DeTextoCero(claveLogin), DeTextoCero(servidor), DeTextoCero(usuario),
                 DeTextoCero(password), DeTextoCero(tipoUsuario), DeTextoCero(filtro), DeTextoCero(versionFecha)});
}

void QOrUnLoadDll(void) {
  // A failure here reaches only the warning log, and QOrLastError keeps telling about the earlier
  // call.
  Callar([] { DestruirObjetosModulo(); });
}

void* PFormCreate(void* ventanaAplicacion) {
  return Proteger(
      [&]() -> void* {
        ExigirAplicacion();
        // Prepares the module here as well, since a host may ask for this form before any load.
        // The session is not filled.
        Preparar();
        return CrearFormaMaestra(static_cast<QWidget*>(ventanaAplicacion));
      },
      static_cast<void*>(nullptr));
}

void CambiarAltura(int32_t alto) {
  Callar([&] { CambiarAlturaModulo(alto); });
}

void CambiarTamano(int32_t alto, int32_t ancho) {
  Callar([&] { CambiarTamanoModulo(alto, ancho); });
}

int32_t CambiarTamanoW(QOrString alto, QOrString ancho) {
  return Proteger(
      [&]() -> int32_t {
        // Both texts are converted before the size is touched, so a bad width does not leave a new
        // height applied.
        const int32_t a = Entero(DeQOrString(alto));
        const int32_t b = Entero(DeQOrString(ancho));
        CambiarTamanoModulo(a, b);
        return 0;
      },
      int32_t(1));
}

void getServerGuidNet(QOrString* salida) { EscribirNuevo(salida, 0); }
void getServerNameNet(QOrString* salida) { EscribirNuevo(salida, 1); }
void getServerPublicT(QOrString* salida) { EscribirNuevo(salida, 2); }
const QOrChar* getServerGuidNetW(const QOrChar** salida) { return EscribirEstatico(salida, 0); }
const QOrChar* getServerNameNetW(const QOrChar** salida) { return EscribirEstatico(salida, 1); }
const QOrChar* getServerPublicTW(const QOrChar** salida) { return EscribirEstatico(salida, 2); }

int32_t QOrLastError(QOrString* mensaje) {
  const TUltimoError& e = UltimoError();
  // Writes null for states 0 and 2, so the caller's variable never keeps an old pointer. Reading
  // does not clear the state: a second call gives the same answer in another new string.
  if (mensaje) *mensaje = e.Estado == 1 ? AQOrString(e.Mensaje) : nullptr;
  return e.Estado;
}

QOrString QOrAllocString(const QOrChar* caracteres, int32_t largo) { return QOrNewString(caracteres, largo); }
void QOrReleaseString(QOrString texto) { QOrFreeString(texto); }

}  // extern "C"
