/* The C functions of the host libraries as the module calls them (host libraries implement them).
 * Texts are QOrString (QOrTexto.h) unless said otherwise. An out string is written without
 * looking at the old value; the caller owns the result and frees it with QOrFreeString. */
#ifndef QOR_BIBLIOTECAS_H
#define QOR_BIBLIOTECAS_H

#include "QOrTexto.h"

#ifdef __cplusplus
extern "C" {
#endif

/* libQOrParams.so: the one-time hand-over of the session from the menu to the module. GetParams
 * gives the stored text (NULL when none) and forgets it; SetParams stores a text (empty: clears). */
typedef void (*QOrGetParamsFn)(QOrString* texto);
typedef void (*QOrSetParamsFn)(const QOrChar* texto);

/* libQOrError.so: shows an error. `ventana` is the owner window (a QWidget* of the calling
 * process, or NULL); `tipo` one letter: "R" out of resources, "D" database, "C" conversion, "X"
 * any other, "G" no exception object (then `excepcion` is NULL). `reservado` is 0. */
typedef struct QOrExcepcion {
  const QOrChar* Clase;   /* the exception's class name */
  const QOrChar* Mensaje; /* its message */
} QOrExcepcion;
typedef void (*QOrPGnMostrarErrorFn)(void* ventana, const QOrChar* titulo, const QOrChar* tipo,
                                     const QOrExcepcion* excepcion, int32_t reservado);

/* libQOrGnFunci.so: the stored mailbox password. 8-bit (UTF-8) zero-terminated texts; results are
 * allocated with malloc and freed by the caller with free(); NULL when the text cannot be read.
 * FstGn_Desempaquetar takes the stored value ("`" + packed text) and gives it back with its
 * one-character marker first; the caller drops that character and hands the rest to
 * FStGn_DesencriptaClave, which gives the clear password. FStGn_EmpaquetarClave makes the stored
 * value of a clear password for the user it belongs to (a packed value opens for that user only). */
typedef char* (*QOrFstGnDesempaquetarFn)(const char* guardada);
typedef char* (*QOrFStGnDesencriptaClaveFn)(const char* empacada);
typedef char* (*QOrFStGnEmpaquetarClaveFn)(const char* clara, const char* usuario);

#ifdef __cplusplus
}
#endif

#endif
