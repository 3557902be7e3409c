/*
 * Puts the active filter of a client dataset into words. The country and company codes are
 * converted first, then the free function of the same name receives the statement, the marker, the
 * field captions and a callback that looks up one variable on the server.
 */
#include "QAnFiltro.h"

#include <QList>

#include "AnalisisFiltro.h"
#include "ClientDataSet.h"
#include "Excepciones.h"

namespace {

// Blanks around the number are accepted; empty or non-numeric text raises, so the analysis stops
// before any query is opened.
int Codigo(const QString& texto, const char* que) {
  bool ok = false;
  const int v = texto.trimmed().toInt(&ok);
  if (!ok) throw Exception(QStringLiteral("Código de %1 no válido: \"%2\"").arg(QString::fromLatin1(que), texto));
  return v;
}

}  // namespace

QString TQAnFiltro::AnalizarFiltro(TCustomRemoteServer* servidor, TClientDataSet* dataset, const QString& marca,
                                   const QString& codPais, const QString& codEmpr) {
  if (!dataset) return QString();
  const int pais = Codigo(codPais, "país");
  const int empresa = Codigo(codEmpr, "empresa");

  const TLeerVariable leer = [&](const QString& codVari) -> std::optional<QString> {
    // A dataset of its own, opened and closed around the look-up.
    TClientDataSet variable;
    variable.setObjectName(QStringLiteral("CdsVariableFiltro"));
    variable.SetRemoteServer(servidor);
    variable.SetProviderName(QString::fromLatin1(kProveedorVariableFiltro));
    variable.SetCommandText(SqlVariableFiltro());
    variable.Params().CreateParam(TFieldType::ftString, QStringLiteral("PCODVARI")).SetAsString(codVari);
    variable.Params().CreateParam(TFieldType::ftInteger, QStringLiteral("PCODPAIS")).SetAsInteger(pais);
    variable.Params().CreateParam(TFieldType::ftInteger, QStringLiteral("PCODEMPR")).SetAsInteger(empresa);
    variable.Open();
    std::optional<QString> valor;
    // No row leaves nullopt, which keeps a missing variable apart from one whose value is empty.
    if (!variable.IsEmpty()) valor = variable.FieldByName(QStringLiteral("VAL_VARI"))->AsString();
    variable.Close();
    return valor;
  };

  QList<TCampoFiltro> campos;
  for (const TField* f : dataset->Fields()) campos << TCampoFiltro{f->FieldName(), f->DisplayLabel()};
  // The leading :: picks the free function; the bare name would find this method.
  return ::AnalizarFiltro(leer, dataset->CommandText(), marca, campos);
}
