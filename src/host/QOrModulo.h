/* The module library's exports, for hosts (docs/host.md). C linkage, the platform's C calling
 * convention. Load the library (libQPzOrbel.so) with dlopen or QLibrary in a process that has a
 * QApplication, and call everything from its user-interface thread.
 *
 * Texts: QOrString (QOrTexto.h), a counted UTF-16 string; the "W" forms take zero-terminated
 * UTF-16. Window handles: the QWidget* of the window, as void*. */
#ifndef QOR_MODULO_H
#define QOR_MODULO_H

#include "QOrTexto.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QOR_EXPORT __attribute__((visibility("default")))

/* Fills the session (arguments 2 to 9), makes the module's objects and gives the main form's
 * window; NULL when the start-up failed (QOrLastError tells why). */
QOR_EXPORT void* QOrLoadDll(int32_t ignorado, QOrString protocolo, QOrString claveLogin, QOrString servidor,
                            QOrString usuario, QOrString password, QOrString tipoUsuario, QOrString filtro,
                            QOrString versionFecha);
QOR_EXPORT void* QOrLoadDllW(int32_t ignorado, const QOrChar* protocolo, const QOrChar* claveLogin,
                             const QOrChar* servidor, const QOrChar* usuario, const QOrChar* password,
                             const QOrChar* tipoUsuario, const QOrChar* filtro, const QOrChar* versionFecha);
/* Closes and destroys the module's objects. */
QOR_EXPORT void QOrUnLoadDll(void);

/* The host's application window becomes the owner of the module's dialogs; gives a new bare
 * base form (NULL on failure). */
QOR_EXPORT void* PFormCreate(void* ventanaAplicacion);

/* The main form's size limits follow the host's frame. CambiarTamanoW takes decimal texts and
 * gives 0, or 1 when a text is not an integer (QOrLastError tells which). */
QOR_EXPORT void CambiarAltura(int32_t alto);
QOR_EXPORT void CambiarTamano(int32_t alto, int32_t ancho);
QOR_EXPORT int32_t CambiarTamanoW(QOrString alto, QOrString ancho);

/* The local server component's identity; they work without a load. The plain forms write a new
 * string into *salida (the caller frees it); the W forms store, and give, the address of a
 * static zero-terminated text the caller must not free. */
QOR_EXPORT void getServerGuidNet(QOrString* salida);
QOR_EXPORT void getServerNameNet(QOrString* salida);
QOR_EXPORT void getServerPublicT(QOrString* salida);
QOR_EXPORT const QOrChar* getServerGuidNetW(const QOrChar** salida);
QOR_EXPORT const QOrChar* getServerNameNetW(const QOrChar** salida);
QOR_EXPORT const QOrChar* getServerPublicTW(const QOrChar** salida);

/* How the last QOrLoadDll, QOrLoadDllW, PFormCreate or CambiarTamanoW ended: 0 well; 1 an
 * error, its message in a new string in *mensaje (the caller frees it; mensaje may be NULL);
 * 2 cancelled silently (no message). */
QOR_EXPORT int32_t QOrLastError(QOrString* mensaje);

/* The allocator of QOrString, for hosts that do not use the inline helpers of QOrTexto.h. */
QOR_EXPORT QOrString QOrAllocString(const QOrChar* caracteres, int32_t largo);
QOR_EXPORT void QOrReleaseString(QOrString texto);

#ifdef __cplusplus
}
#endif

#endif
