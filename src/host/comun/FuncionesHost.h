#pragma once
// Typed calls of the host libraries' functions. Each library is loaded on first use and kept; a
// missing function does nothing.
#include <QString>
#include <optional>

class Exception;
class QWidget;

inline constexpr const char* KBibliotecaParams = "QOrParams.dll";
inline constexpr const char* KBibliotecaError = "QOrError.dll";
inline constexpr const char* KBibliotecaGnFunci = "QOrGnFunci.dll";

// ---- QOrParams.dll
// GetParams: the text handed over (empty when none); nullopt when the library or the function is
// missing.
std::optional<QString> GetParamsHost();
// SetParams. A missing library raises `mensajeFalta` when one is given, else gives false (as does a
// missing function).
bool SetParamsHost(const QString& texto, const QString& mensajeFalta = QString());
// The start-up hand-over: GetParams, then SetParams with an empty text so that it is used once.
// Empty when the library is missing.
QString ConsumirTraspasoSesion();

// ---- QOrError.dll
// PGnMostrarError(window, form title, kind letter, exception, 0). `e` null: no exception object.
// A missing library raises `mensajeFalta`; false when the function is missing.
bool PGnMostrarErrorHost(QWidget* ventana, const QString& titulo, const QString& tipo, const Exception* e,
                         const QString& mensajeFalta);

// ---- QOrGnFunci.dll
// The clear mailbox password of a stored value in the packed form (it begins with "`"): unpacks,
// drops the marker and decrypts. A missing library raises `mensajeFalta`; nullopt when a function
// is missing; a value that does not decrypt (another installation's key, altered) raises an
// Exception saying so.
std::optional<QString> DesempaquetarClaveHost(const QString& guardada, const QString& mensajeFalta);
// The stored (packed) form of user `usuario`'s clear password; nullopt when the function is missing.
std::optional<QString> EmpaquetarClaveHost(const QString& clara, const QString& usuario, const QString& mensajeFalta);
