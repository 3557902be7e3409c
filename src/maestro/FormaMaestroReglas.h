#pragma once
// The maintenance form's rules that need no window: the user-type string and the rights it
// carries, the host's initial filter, the statements the form builds and the engine caption.
#include <QString>
#include <QStringList>
#include <array>

// The user-type string is read by LeerTipoUsuario of the session (SesionModulo.h); its letter's
// position is the length of its company text.
// The nine rights by position, each "S", "N" or empty (a flag the string does not have).
enum TDerecho {
  drModificar = 0,
  drInsertar,
  drBorrar,
  drConsultar,
  drImprimir,
  drActGrupoRegistro,
  drActGrupoGeneral,
  drBorGrupoRegistro,
  drBorGrupoGeneral,
};
struct TDerechos {
  std::array<QString, 9> Flags;
  bool Aplicar = true;   // false: a "C" user with fewer than nine flags, nothing is restricted
  bool Auditor = false;  // an "A" user
  // The flag equals "N" (only then is a right missing).
  bool Niega(TDerecho d) const { return Aplicar && Flags[d] == QLatin1String("N"); }
  bool Concede(TDerecho d) const { return !Niega(d); }
  // "S"/"N" as the hooks keep them.
  QString Texto(TDerecho d) const { return Niega(d) ? QStringLiteral("N") : QStringLiteral("S"); }
};
// The flags are read after `posicionLetra` (found in the session's string at start-up) in
// `tipoUsuario` (the login answer's string), then adjusted by the letter.
TDerechos CalcularDerechos(const QString& tipoUsuario, QChar letra, int posicionLetra);

// Takes the next "variable = value" condition out of a text of conditions joined by AND. The
// text loses the condition taken; `continuar` is cleared when no further AND follows.
void HallarVariyValor(QString& condicion, bool& continuar, QString& valor, QString& variable);

// The host's filter joined to the main statement for the first query: the company condition, then
// each condition of the filter with the main table's prefix ("A." with an alias).
QString SqlFiltroInicial(const QString& sql, const QString& prefijo, bool conWhere, const QString& empresa,
                         const QString& filtro);
// The alias of `tabla` in the FROM list of `sql` ("PZ_ORBEL A" -> "A"); empty when none.
QString AliasTablaPrincipal(const QString& sql, const QString& tabla);
// The filter names a field of the dataset (case-insensitive).
bool FiltroNombraCampo(const QString& filtro, const QStringList& campos);

// The statement without its ORDER BY part (outside strings and parentheses).
QString SinOrderBy(const QString& sql);
// "SELECT COUNT(COD_EMPR) FROM (<sql without ORDER BY>) A".
QString SqlConteo(const QString& sql);

// The caption of the engine-information item.
QString TextoInfoBde(const QString& motor, const QString& base, const QString& servidor, const QString& protocolo);
