// libQOrGnFunci.so: the stored mailbox password, packed and unpacked with the installation's key.
#include <QtGlobal>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "ClaveGuardada.h"
#include "Excepciones.h"
#include "QOrBibliotecas.h"

namespace {

// A malloc'd UTF-8 copy the caller frees; NULL for nothing.
char* Copia(const std::optional<QString>& t) {
  if (!t) return nullptr;
  const QByteArray b = t->toUtf8();
  char* p = static_cast<char*>(std::malloc(size_t(b.size()) + 1));
  // QByteArray keeps a zero byte after its data, so size + 1 brings the terminator along; an empty
  // text gives a one-byte string, not NULL.
  if (p) std::memcpy(p, b.constData(), size_t(b.size()) + 1);
  return p;
}

QString Texto(const char* p) { return p ? QString::fromUtf8(p) : QString(); }

}  // namespace

extern "C" {

__attribute__((visibility("default"))) char* FstGn_Desempaquetar(const char* guardada) {
  try {
    // The returned text still carries its marker, which the caller drops before calling
    // FStGn_DesencriptaClave.
    return Copia(DesempaquetarGuardada(Texto(guardada)));
  } catch (...) {
    return nullptr;
  }
}

__attribute__((visibility("default"))) char* FStGn_DesencriptaClave(const char* empacada) {
  try {
    QString error;
    const std::optional<QString> clara = DesencriptarGuardada(Texto(empacada), &error);
    // The caller sees only NULL, so the reason a text did not open goes to the log.
    if (!clara) qWarning("QOrGnFunci: %s", qUtf8Printable(error));
    return Copia(clara);
  } catch (const Exception& e) {
    qWarning("QOrGnFunci: %s", qUtf8Printable(e.Message()));
    return nullptr;
  }
}

__attribute__((visibility("default"))) char* FStGn_EmpaquetarClave(const char* clara, const char* usuario) {
  try {
    return Copia(EmpaquetarGuardada(Texto(clara), Texto(usuario)));
  } catch (const Exception& e) {
    qWarning("QOrGnFunci: %s", qUtf8Printable(e.Message()));
    return nullptr;
  }
}

// An extern "C" symbol carries no parameter types, so a signature that drifted from the one
// callers use would still link; these checks stop the build instead.
static_assert(std::is_same_v<decltype(&FstGn_Desempaquetar), QOrFstGnDesempaquetarFn>);
static_assert(std::is_same_v<decltype(&FStGn_DesencriptaClave), QOrFStGnDesencriptaClaveFn>);
static_assert(std::is_same_v<decltype(&FStGn_EmpaquetarClave), QOrFStGnEmpaquetarClaveFn>);

}  // extern "C"
