/*
 * Supplies the rules of level assignment that need no window: per-type program data, SQL text for
 * the pickers, the texts of the help-link call, and the ancestor levels of an assignment row. The
 * first group only builds and returns strings. CalcularNivelesFila instead works on live data
 * sets: it reads the chosen node from the row, looks up one node at a time through the query it is
 * handed, and writes the codes found back into the row.
 */
#include "ReglasPzOrbel.h"

#include "Campos.h"
#include "SClientDataSet.h"

TTipoAplicacion TipoAplicacionPzOrbel(const QString& tipo) {
  const QString prefijo = QStringLiteral("GESTIÓN Y ADMÓN. DE REC. HUMANOS - ");
  const QString sufijo = QStringLiteral(" - Asignación de Niveles por Empleado para Encargos");
  if (tipo == QLatin1String("SO"))
    return {tipo, QStringLiteral("QSoOrbel"), prefijo + QStringLiteral("Salud Ocupacional") + sufijo, QStringLiteral("SO_PARAM")};
  if (tipo == QLatin1String("ED"))
    return {tipo, QStringLiteral("QEdOrbel"), prefijo + QStringLiteral("Evauación de Desempeño") + sufijo, QString()};
  // An empty type becomes "NM", while an unlisted one keeps its own code beside the payroll data:
  // "XX" gives Tipo "XX" with program "QPzOrbel" and table "PE_CONFI".
  return {tipo.isEmpty() ? QStringLiteral("NM") : tipo, QStringLiteral("QPzOrbel"), prefijo + QStringLiteral("Nómina") + sufijo,
          QStringLiteral("PE_CONFI")};
}

QString SentenciaEmpleados(int empresa) {
  // Only contracts with IND_ACTI 'A' qualify, and the contract number is among the selected
  // columns, so an employee with two active contracts is listed twice.
  return QStringLiteral(
             " SELECT DISTINCT C.COD_EMPL, C.NRO_CONT, E.NOM_EMPL, E.APE_EMPL  FROM NM_CONTR C, BI_EMPLE E  WHERE "
             "(C.COD_EMPR = E.COD_EMPR) AND  (C.COD_EMPL = E.COD_EMPL) AND  (C.IND_ACTI = 'A') AND  (C.COD_EMPR = ") +
         QString::number(empresa) + QStringLiteral(") ");
}

QString SentenciaTerceros(int empresa) {
  return QStringLiteral(" SELECT DISTINCT T.COD_TERC, T.NOM_TERC, T.APE_TERC  FROM GN_TERCE T  WHERE T.COD_EMPR = ") +
         QString::number(empresa);
}

QString SentenciaPickerAsignacion(TPickerAsignacion picker, int empresaOrigen) {
  const QString empresa = QString::number(empresaOrigen);
  switch (picker) {
    case TPickerAsignacion::Empresa:
      return QStringLiteral("SELECT COD_EMPR,NOM_EMPR FROM GN_EMPRE            ");
    case TPickerAsignacion::CentroCosto:
      return QStringLiteral("SELECT COD_CCOS,NOM_CCOS FROM GN_CCOST    WHERE COD_EMPR = ") + empresa;
    case TPickerAsignacion::Area:
      return QStringLiteral("SELECT COD_AREA,NOM_AREA FROM SO_AREAS    WHERE COD_EMPR = ") + empresa;
    case TPickerAsignacion::CentroTrabajo:
      return QStringLiteral("SELECT COD_CENP,NOM_CENP FROM NM_CENTP    WHERE COD_EMPR = ") + empresa;
  }
  // Reached only by a value outside the enumeration; each named picker returns inside the switch.
  return QString();
}

QString ProgramasInformacion() { return QStringLiteral("\"QBiEmple\",\"QNmContr\",\"QGnTerce\""); }

QString CredencialesInformacion(const QString& usuario, const QString& clave, const QString& empresaTipoUsuario,
                                const QString& letraTipoUsuario) {
  return usuario + QLatin1Char(' ') + clave + QLatin1Char(' ') + empresaTipoUsuario + letraTipoUsuario;
}

void CalcularNivelesFila(TDataSet& detalle, SClientDataSet& qryGnNivel) {
  CalcularNivelesFila(detalle, qryGnNivel, detalle.FieldByName(QStringLiteral("EMP_ORIG"))->Value());
}

void CalcularNivelesFila(TDataSet& detalle, SClientDataSet& qryGnNivel, const QVariant& empresa) {
  auto campo = [&](const QString& n) { return detalle.FieldByName(n); };
  // Clearing first matters because a row moved to a shallower node would otherwise keep the deeper
  // codes of its former one.
  for (int i = 1; i <= 7; ++i) campo(QStringLiteral("COD_NIV%1").arg(i))->SetAsInteger(0);
  const QVariant arbol = campo(QStringLiteral("COD_ARBO"))->Value();
  const QVariant ide = campo(QStringLiteral("IDE_ARBO"))->Value();
  auto buscar = [&](const QVariant& nodo) {
    qryGnNivel.Close();
    qryGnNivel.Params().ParamByName(QStringLiteral("P_COD_EMPR")).SetValue(empresa);
    qryGnNivel.Params().ParamByName(QStringLiteral("P_RMT_ANIV")).SetValue(nodo);
    qryGnNivel.Params().ParamByName(QStringLiteral("P_IDE_ARBO")).SetValue(ide);
    qryGnNivel.Params().ParamByName(QStringLiteral("P_COD_ARBO")).SetValue(arbol);
    qryGnNivel.Open();
    return !qryGnNivel.IsEmpty();
  };
  // Closes the query on each way out: the early return, the break, the normal end and an
  // exception.
  struct TCierre {
    SClientDataSet& Ds;
    ~TCierre() { Ds.Close(); }
  } cierre{qryGnNivel};
  if (!buscar(campo(QStringLiteral("RMT_NIVE"))->Value())) return;
  // As many steps as the chosen node's level: the walk ends at the root even when a parent is
  // missing or the stored chain loops.
  const int pasos = qryGnNivel.FieldByName(QStringLiteral("NUM_NIVE"))->AsInteger();
  for (int i = 0; i < pasos; ++i) {
    // Both values are taken before buscar closes the query and reopens it on the parent.
    const QVariant padre = qryGnNivel.FieldByName(QStringLiteral("RMT_ANTE"))->Value();
    const int nivel = qryGnNivel.FieldByName(QStringLiteral("NUM_NIVE"))->AsInteger();
    if (nivel >= 1 && nivel <= 7)
      campo(QStringLiteral("COD_NIV%1").arg(nivel))->SetValue(qryGnNivel.FieldByName(QStringLiteral("COD_NIVE"))->Value());
    // For a level 3 node pasos is 3: the passes write COD_NIV3, COD_NIV2 and COD_NIV1, and the
    // last one skips the lookup above the root.
    if (i + 1 < pasos && !buscar(padre)) break;
  }
}
