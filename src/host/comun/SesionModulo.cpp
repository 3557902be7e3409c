/*
 * Holds the process-wide session and the parsing that fills it. LlenarSesion copies the load
 * arguments, splits the host filter into tokens and the version text into two parts, and adds both
 * server identities. The other functions read or reset that session, or decode the user-type text
 * by itself.
 */
#include "SesionModulo.h"

#include "DCOMConnection.h"
#include "Excepciones.h"

#ifndef QVX_PUBLIC_KEY_TOKEN
#error "QVX_PUBLIC_KEY_TOKEN is set by the build"
#endif

namespace {

// Evaluated at compile time by the assertion below, so a malformed token stops the build.
constexpr bool TokenValido(const char* t) {
  int n = 0;
  for (; t[n]; ++n)
    if (!((t[n] >= '0' && t[n] <= '9') || (t[n] >= 'a' && t[n] <= 'f'))) return false;
  return n == 16;
}
static_assert(TokenValido(QVX_PUBLIC_KEY_TOKEN), "the public key token is 16 lower-case hexadecimal digits");

bool EsBlanco(QChar c) { return c.unicode() <= 0x20; }

}  // namespace

QString PublicKeyTokenServidor() { return QStringLiteral(QVX_PUBLIC_KEY_TOKEN); }

QString TSesionModulo::TipoAplicacion() const {
  // An absent list and an empty one both give the default; an empty first token is returned as it
  // is.
  if (!TiposAplicacion || TiposAplicacion->isEmpty()) return QStringLiteral("NM");
  return TiposAplicacion->first();
}

TSesionModulo& Sesion() {
  static TSesionModulo s;
  return s;
}

QString TrimDelphi(const QString& s) {
  int i = 0, j = int(s.size());
  while (i < j && EsBlanco(s[i])) ++i;
  while (j > i && EsBlanco(s[j - 1])) --j;
  // For blank text both indexes meet and the result is empty.
  return s.mid(i, j - i);
}

TFiltroHost TokenizarFiltroHost(const QString& filtro) {
  TFiltroHost r;
  QString resto = filtro;
  const QChar comilla(u'"');
  while (!TrimDelphi(resto).isEmpty()) {
    QString token;
    if (resto.startsWith(comilla)) {
      // With "NM" "AND a=1" (quotes included), the first pass takes NM, and the second takes AND
      // a=1 whole, inner blank included.
      const qsizetype cierre = resto.indexOf(comilla, 1);
      // An unclosed quote takes the rest of the text.
      token = cierre < 0 ? resto.mid(1) : resto.mid(1, cierre - 1);
      resto = cierre < 0 ? QString() : TrimDelphi(resto.mid(cierre + 1));
    } else {
      // A filter that begins with a blank gives an empty run here, hence an empty first token; the
      // trim below then moves past the blank.
      const qsizetype blanco = resto.indexOf(u' ');
      const QString corrida = blanco < 0 ? resto : resto.left(blanco);
      token = QString(corrida).remove(comilla);
      // The run is the token's first occurrence, except when quotes were left out of it: taking
      // the run off the front always moves on.
      resto = TrimDelphi(resto.mid(corrida.size()));
    }
    r.Tokens << TrimDelphi(token);
  }
  // There is no break, so the last match wins. Only the first three letters are tested, so "andes"
  // matches too.
  for (const QString& t : r.Tokens)
    if (t.toUpper().startsWith(QLatin1String("AND"))) r.Filtro = t;
  return r;
}

void LlenarSesion(const TArgumentosCarga& a) {
  // CodigoPrograma and VentanaAplicacion are not arguments of the load and keep their earlier
  // values.
  TSesionModulo& s = Sesion();
  s.Servidor = a.Servidor;
  s.CodigoUsuario = a.Usuario;
  s.Password = a.Password;
  s.TipoUsuario = a.TipoUsuario;
  s.FiltroHost = a.Filtro;
  s.ClaveLogin = a.ClaveLogin;
  // A blank filter leaves no token list, also after an earlier load that had one.
  s.TiposAplicacion.reset();
  if (!TrimDelphi(a.Filtro).isEmpty()) {
    TFiltroHost f = TokenizarFiltroHost(a.Filtro);
    s.TiposAplicacion = f.Tokens;
    // Replaces the raw filter copied above, and becomes empty when no token begins with "AND".
    s.FiltroHost = f.Filtro;
  }
  s.Protocolo = a.Protocolo;
  s.ServidorGuid = QString::fromLatin1(KServidorGuid);
  s.ServidorNombre = QString::fromLatin1(KServidorNombre);
  s.ServerGUIDNet = QString::fromLatin1(KServidorGuidNet);
  s.ServerNameNet = QString::fromLatin1(KServidorNombreNet);
  s.PublicKeyToken = PublicKeyTokenServidor();
  // Only the first ";" splits: "1.2;x;y" gives "1.2" and "x;y".
  const qsizetype pc = a.Version.indexOf(u';');
  s.VersionCliente = pc < 0 ? a.Version : a.Version.left(pc);
  s.FechaCliente = pc < 0 ? QString() : a.Version.mid(pc + 1);
}

// Assigns over the same object, so references obtained from Sesion() stay valid; the owner window
// is dropped too.
void LimpiarSesion() { Sesion() = TSesionModulo(); }

TTipoUsuario LeerTipoUsuario(const QString& tipoUsuario) {
  qsizetype p = -1;
  // Letter priority beats position: "A1CSN" splits at C, giving "A1", 'C' and "SN", although A
  // comes earlier.
  for (const char letra : {'C', 'D', 'A'}) {
    p = tipoUsuario.indexOf(QLatin1Char(letra));
    if (p >= 0) break;
  }
  if (p < 0) throw Exception(QStringLiteral("Tipo de Usuario Invalido"));
  return {tipoUsuario.left(p), tipoUsuario[p], tipoUsuario.mid(p + 1)};
}
