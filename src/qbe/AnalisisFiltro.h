#pragma once
// The readable description of a dataset's active criteria, for printed reports ("Centro de Costo
// Igual a 5"). The text work is pure; the one server look-up (the feature flag that switches the
// description on) comes in as a callback, so the data module passes its own client dataset.
#include <QList>
#include <QString>
#include <functional>
#include <optional>

// A field of the dataset: its name and the display name that replaces it.
struct TCampoFiltro {
  QString Nombre;
  QString Etiqueta;
};

// The feature flag that turns the description on, and the statement that reads it (parameters
// PCODVARI, PCODPAIS, PCODEMPR), to be run through the provider "DtsPTemporal".
inline constexpr const char* kVariableDescripcionFiltro = "Q0000241";
inline constexpr const char* kProveedorVariableFiltro = "DtsPTemporal";
QString SqlVariableFiltro();

// Reads VAL_VARI of the flag `codVari` for the caller's country and company; nullopt when there
// is no row.
using TLeerVariable = std::function<std::optional<QString>(const QString& codVari)>;

// The description of the criteria of `sql`: the text after `marca` (the module passes "1=1") up
// to ORDER BY, without table names and aliases, with the SQL words turned into Spanish and the
// field names into their display names. Empty when the marker is not there.
QString DescribirCriterios(const QString& sql, const QString& marca, const QList<TCampoFiltro>& campos);

// The whole of AnalizarFiltro: empty when the flag has no row or is "N", else the description.
QString AnalizarFiltro(const TLeerVariable& leerVariable, const QString& sql, const QString& marca,
                       const QList<TCampoFiltro>& campos);
