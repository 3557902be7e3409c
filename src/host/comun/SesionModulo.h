#pragma once
// The session context: the process-wide values the host hands over at each load call, the
// application-type tokens taken out of the host filter, and both identities of the module's
// application server. Touched only from the user-interface thread.
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

// The public key token of the signed local server component (a build-time constant).
QString PublicKeyTokenServidor();

struct TSesionModulo {
  QString Protocolo;       // "DCOM": the remote service; anything else: the local server
  QString ClaveLogin;      // the host's login key value, opaque, first value of the login request
  QString Servidor;        // the application server's computer
  QString CodigoUsuario;
  QString Password;
  QString TipoUsuario;     // company code, type letter, nine S/N rights flags
  QString FiltroHost;      // what the tokenizer left of the host filter
  QString VersionCliente;  // argument 9 before the first ";"
  QString FechaCliente;    // argument 9 after the first ";" (empty without one)
  QString CodigoPrograma;  // set by the main form: "QPzOrbel", "QSoOrbel" or "QEdOrbel"

  // The application-type tokens; absent when the host filter was blank.
  std::optional<QStringList> TiposAplicacion;

  // Both server identities are kept; the base form takes the one its protocol needs.
  QString ServidorGuid;     // "DCOM"
  QString ServidorNombre;   // "DCOM" (ProgID)
  QString ServerGUIDNet;    // any other protocol
  QString ServerNameNet;
  QString PublicKeyToken;

  // The host's application window given to PFormCreate (nullptr when none).
  QWidget* VentanaAplicacion = nullptr;

  bool EsDcom() const { return Protocolo == QLatin1String("DCOM"); }
  // The first token, or "NM" without a token list (the first token may be empty).
  QString TipoAplicacion() const;
};

// The process-wide session.
TSesionModulo& Sesion();

// Result of the host-filter tokenizer.
struct TFiltroHost {
  QStringList Tokens;
  QString Filtro;  // the last token beginning (upper case) with "AND", or empty
};

// Splits a host filter into tokens: a double-quoted piece is one token, anything else runs up to
// the next blank with its double quotes left out.
TFiltroHost TokenizarFiltroHost(const QString& filtro);

// The values of a load call, arguments 2 to 9, in the host's order.
struct TArgumentosCarga {
  QString Protocolo, ClaveLogin, Servidor, Usuario, Password, TipoUsuario, Filtro, Version;
};

// Load steps 1 to 5: fills the session from the arguments (tokens, version split, identities).
void LlenarSesion(const TArgumentosCarga& a);

// Empties the session (when the library is unloaded).
void LimpiarSesion();

// The platform's Trim: drops characters up to U+0020 at both ends.
QString TrimDelphi(const QString& s);

// The user-type string decoded: company code, type letter, the rights flags that follow.
struct TTipoUsuario {
  QString Empresa;   // the text before the letter
  QChar Letra;       // 'C', 'D' or 'A'
  QString Derechos;  // what follows the letter (nine S/N flags, then anything)
};

// The letter is the first "C", else the first "D", else the first "A"; without any of them raises
// "Tipo de Usuario Invalido".
TTipoUsuario LeerTipoUsuario(const QString& tipoUsuario);
