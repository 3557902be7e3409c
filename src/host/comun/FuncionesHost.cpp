#include "FuncionesHost.h"

#include <QWidget>
#include <cstdlib>
#include <cstring>

#include "BibliotecasHost.h"
#include "Excepciones.h"
#include "QOrBibliotecas.h"
#include "TextoHost.h"

namespace {

QString Nombre(const char* n) { return QString::fromLatin1(n); }

// Takes a malloc'd 8-bit result, wiping it before it is freed (it may hold a password).
std::optional<QString> Tomar(char* p) {
  if (!p) return std::nullopt;
  QString r = QString::fromUtf8(p);
  const size_t n = std::strlen(p);
  // Writing through a volatile pointer keeps the compiler from dropping the wipe as useless just
  // before free.
  volatile char* v = p;
  for (size_t i = 0; i < n; ++i) v[i] = 0;
  std::free(p);
  return r;
}

}  // namespace

std::optional<QString> GetParamsHost() {
  auto f = FuncionHost<QOrGetParamsFn>(Nombre(KBibliotecaParams), "GetParams");
  if (!f) return std::nullopt;
  // Starts as NULL so that the free below stays harmless if the function writes nothing.
  QOrString s = nullptr;
  f(&s);
  QString r = DeQOrString(s);
  QOrFreeString(s);
  return r;
}

bool SetParamsHost(const QString& texto, const QString& mensajeFalta) {
  QOrSetParamsFn f = mensajeFalta.isEmpty()
                         ? FuncionHost<QOrSetParamsFn>(Nombre(KBibliotecaParams), "SetParams")
                         : FuncionHostRequerida<QOrSetParamsFn>(Nombre(KBibliotecaParams), "SetParams", mensajeFalta);
  if (!f) return false;
  QOrString s = AQOrString(texto);
  f(s);
  QOrFreeString(s);
  return true;
}

QString ConsumirTraspasoSesion() {
  const std::optional<QString> t = GetParamsHost();
  // Runs after the text has been copied, and also when the read gave nothing. No message is
  // passed, so a missing library does not raise here.
  SetParamsHost(QString());
  return t.value_or(QString());
}

bool PGnMostrarErrorHost(QWidget* ventana, const QString& titulo, const QString& tipo, const Exception* e,
                         const QString& mensajeFalta) {
  auto f = FuncionHostRequerida<QOrPGnMostrarErrorFn>(Nombre(KBibliotecaError), "PGnMostrarError", mensajeFalta);
  if (!f) return false;
  QOrString t = AQOrString(titulo), k = AQOrString(tipo), clase = nullptr, mensaje = nullptr;
  QOrExcepcion ex{nullptr, nullptr};
  if (e) {
    clase = AQOrString(e->ClassName());
    mensaje = AQOrString(e->Message());
    // The struct borrows both strings, so they are freed after the call and not before.
    ex = {clase, mensaje};
  }
  f(ventana, t, k, e ? &ex : nullptr, 0);
  for (QOrString s : {t, k, clase, mensaje}) QOrFreeString(s);
  return true;
}

std::optional<QString> DesempaquetarClaveHost(const QString& guardada, const QString& mensajeFalta) {
  auto desempaquetar = FuncionHostRequerida<QOrFstGnDesempaquetarFn>(Nombre(KBibliotecaGnFunci), "FstGn_Desempaquetar", mensajeFalta);
  // The lookup above has already raised if the library is missing, so a null here means that the
  // function is absent.
  auto desencriptar = FuncionHost<QOrFStGnDesencriptaClaveFn>(Nombre(KBibliotecaGnFunci), "FStGn_DesencriptaClave");
  if (!desempaquetar || !desencriptar) return std::nullopt;
  // The temporary UTF-8 buffer lives until the end of the full expression, which covers the call;
  // storing its pointer for later use would leave it dangling.
  const std::optional<QString> abierta = Tomar(desempaquetar(guardada.toUtf8().constData()));
  std::optional<QString> clara;
  if (abierta) clara = Tomar(desencriptar(abierta->mid(1).toUtf8().constData()));
  // A NULL from either step ends here, so callers can tell an unreadable value (exception) from a
  // missing function (nullopt).
  if (!clara) throw Exception(QStringLiteral("La clave guardada del buzón no se pudo abrir con la llave de esta instalación."));
  return clara;
}

std::optional<QString> EmpaquetarClaveHost(const QString& clara, const QString& usuario, const QString& mensajeFalta) {
  auto f = FuncionHostRequerida<QOrFStGnEmpaquetarClaveFn>(Nombre(KBibliotecaGnFunci), "FStGn_EmpaquetarClave", mensajeFalta);
  if (!f) return std::nullopt;
  return Tomar(f(clara.toUtf8().constData(), usuario.toUtf8().constData()));
}
