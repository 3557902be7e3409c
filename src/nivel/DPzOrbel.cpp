/*
 * Feeds the PZ_ORBEL form with two datasets over one table: header rows for a person and contract,
 * and the assignment rows (tree node, cost centre, area or work centre) below them. Fixed values
 * tell the two apart: a header has -1 in the tree columns and 0 in the other three. Scrolling the
 * header reopens the assignments with its keys, the before-post handlers fill audit and mode
 * columns, and calculated names come through the cache FBusquedas, emptied when the header opens.
 * Company, mode and user are asked of FForma at the moment of use, and the detail statement must
 * be rebuilt when the mode changes.
 */
#include "DPzOrbel.h"

#include "Campos.h"
#include "Excepciones.h"
#include "QAnFiltro.h"

namespace {

// One column of the table. Tamano is 0 for the types that carry no length, Llave adds the key flag
// used to locate the row on update, and Etiqueta holds UTF-8 text while Nombre is plain ASCII.
struct TDefColumna {
  const char* Nombre;
  TFieldType Tipo;
  int Tamano;
  bool Requerido;
  bool Llave;
  const char* Etiqueta;
  bool Visible;
};

// PZ_ORBEL's columns, in the order both datasets use.
const TDefColumna KColumnas[] = {
    {"ACT_USUA", TFieldType::ftFixedChar, 8, false, false, "Usuario", true},
    {"ACT_HORA", TFieldType::ftDateTime, 0, false, false, "Fecha", true},
    {"ACT_ESTA", TFieldType::ftFixedChar, 1, false, false, "Operación", true},
    {"COD_EMPR", TFieldType::ftSmallint, 0, true, true, "Empresa", true},
    {"COD_EMPL", TFieldType::ftFloat, 0, true, true, "Identificación", true},
    {"NRO_CONT", TFieldType::ftFixedChar, 12, true, true, "Nro. Contrato", true},
    {"COD_ARBO", TFieldType::ftSmallint, 0, true, true, "Arbol", true},
    {"IDE_ARBO", TFieldType::ftFixedChar, 2, true, true, "Identificación árbol", true},
    {"COD_NIV1", TFieldType::ftInteger, 0, false, false, "Nivel 1", true},
    {"COD_NIV2", TFieldType::ftInteger, 0, false, false, "Nivel 2", true},
    {"COD_NIV3", TFieldType::ftInteger, 0, false, false, "Nivel 3", true},
    {"COD_NIV4", TFieldType::ftInteger, 0, false, false, "Nivel 4", true},
    {"COD_NIV5", TFieldType::ftInteger, 0, false, false, "Nivel 5", true},
    {"COD_NIV6", TFieldType::ftInteger, 0, false, false, "Nivel 6", true},
    {"COD_NIV7", TFieldType::ftInteger, 0, false, false, "Nivel 7", true},
    {"RMT_NIVE", TFieldType::ftInteger, 0, true, true, "Identificación Nivel", true},
    {"COD_CCOS", TFieldType::ftSmallint, 0, true, true, "Centro Costo", true},
    {"COD_AREA", TFieldType::ftInteger, 0, true, true, "Área", true},
    {"COD_CENP", TFieldType::ftSmallint, 0, true, true, "Centro Trabajo", true},
    {"EMP_ORIG", TFieldType::ftSmallint, 0, true, true, "Empresa Origen", true},
    {"TIP_APLI", TFieldType::ftFixedChar, 2, true, true, "Tipo Aplicación", true},
    {"CAS_CONT", TFieldType::ftInteger, 0, false, false, "Secuencial Workflow", false},
    {"ADJ_GUID", TFieldType::ftString, 36, false, false, "Identificador GUID", false},
    {"TIP_PERS", TFieldType::ftString, 1, true, false, "Tipo Persona", true},
};

// Labels of the assignment rows where they differ from the header rows'.
QString EtiquetaDetalle(const QString& campo, const QString& etiqueta) {
  // Built once, on the first call. A field that is not listed keeps the header's label, so
  // TIP_PERS still reads "Tipo Persona" in the assignment rows.
  static const QHash<QString, QString> otras = {
      {"COD_ARBO", "Código Árbol"},       {"IDE_ARBO", "Identificador de Árbol"}, {"RMT_NIVE", "Secuencial de Nivel"},
      {"COD_CCOS", "Centro de Costo"},    {"COD_AREA", "Area de Riesgo"},         {"COD_CENP", "Centro de Trabajo"},
      {"COD_NIV1", "Código Nivel 1"},     {"COD_NIV2", "Código Nivel 2"},         {"COD_NIV3", "Código Nivel 3"},
      {"COD_NIV4", "Código Nivel 4"},     {"COD_NIV5", "Código Nivel 5"},         {"COD_NIV6", "Código Nivel 6"},
      {"COD_NIV7", "Código Nivel 7"},
  };
  return otras.value(campo, etiqueta);
}

// Adds a text field that is not stored in the table; its value exists only once an OnCalcFields
// handler sets it. The handlers find it by this same name, so renaming it here means renaming it
// there.
TField* Calculado(TDataSet* ds, const char* nombre, int tamano, const char* etiqueta) {
  TField* f = CrearCampo(ds, TFieldType::ftString, QString::fromLatin1(nombre), tamano, QString::fromUtf8(etiqueta),
                         TFieldKind::fkCalculated);
  f->setObjectName(QString::fromLatin1(nombre));
  return f;
}

// Fixed-length columns may come padded with blanks, so values are trimmed before they are
// compared, shown or copied. FieldByName expects the column to be in the dataset's result.
QString Recortado(TDataSet* ds, const char* campo) { return ds->FieldByName(QString::fromLatin1(campo))->AsString().trimmed(); }

// Selects header rows only: the six fixed values are the ones QryPzOrbelNewRecord writes, and
// changing one side alone would make new headers vanish on the next open. The text "1=1" is also
// what VariableReporte passes to AnalizarFiltro, so both places must keep the same spelling.
const char* const KMaestro[] = {
    "SELECT A.ACT_USUA,A.ACT_HORA,A.ACT_ESTA,A.COD_EMPR,",
    "A.COD_EMPL,A.NRO_CONT,A.COD_ARBO,A.IDE_ARBO,",
    "A.COD_NIV1,A.COD_NIV2,A.COD_NIV3,A.COD_NIV4,",
    "A.COD_NIV5,A.COD_NIV6,A.COD_NIV7,A.RMT_NIVE,",
    "A.COD_CCOS,A.COD_AREA,A.COD_CENP,A.EMP_ORIG,",
    "A.TIP_APLI,A.CAS_CONT,A.ADJ_GUID,A.TIP_PERS",
    "FROM PZ_ORBEL A",
    "WHERE (A.COD_ARBO = -1)",
    "  AND (A.IDE_ARBO = '-1')",
    "  AND (A.RMT_NIVE = -1)",
    "  AND (A.COD_CCOS = 0)",
    "  AND (A.COD_AREA = 0)",
    "  AND (A.COD_CENP = 0)",
    "  AND (A.TIP_APLI = :PST_TIP_APLI)",
    "  AND 1=1",
};

// Serves both the check of a typed employee and the lookup of his names. Because only contracts
// with IND_ACTI = 'A' qualify, a person without an active contract is refused on entry and shows
// blank names on existing rows.
const char* const KContratos[] = {
    "SELECT C.COD_EMPL, C.NRO_CONT, E.NOM_EMPL, E.APE_EMPL",
    "FROM NM_CONTR C, BI_EMPLE E",
    "WHERE (C.COD_EMPR = E.COD_EMPR) AND",
    "(C.COD_EMPL = E.COD_EMPL) AND",
    "(C.COD_EMPR = :P_COD_EMPR) AND",
    "(C.COD_EMPL = :P_COD_EMPL) AND",
    "(C.IND_ACTI = 'A')",
};

// The array length is deduced from the argument, so lines can be added to a statement without
// keeping a count.
template <size_t N>
QStringList Lineas(const char* const (&l)[N]) {
  QStringList r;
  for (const char* s : l) r << QString::fromUtf8(s);
  return r;
}

}  // namespace

QStringList SentenciaPzOrbel() { return Lineas(KMaestro); }
QStringList SentenciaNmContr() { return Lineas(KContratos); }

// The dataset belongs to the module through its QObject parent, and the provider name ties it to
// its counterpart on the remote server. The server itself is assigned later, in one loop of the
// constructor.
SClientDataSet* TDtmPzOrbel::NuevoDataSet(const char* nombre, const char* proveedor) {
  auto* ds = new SClientDataSet(this);
  ds->setObjectName(QString::fromLatin1(nombre));
  ds->SetProviderName(QString::fromLatin1(proveedor));
  return ds;
}

// The form is kept by reference and called from the handlers, so it must outlive the module. It is
// also called during construction: CrearCampos asks it for the companies dataset, which must be
// available by then.
TDtmPzOrbel::TDtmPzOrbel(IFormaPzOrbel& forma, TCustomRemoteServer* servidor, QObject* owner) : QObject(owner), FForma(forma) {
  setObjectName(QStringLiteral("DtmPzOrbel"));
  QryPzOrbel = NuevoDataSet("QryPzOrbel", "DtsPPzOrbel");
  QryDetPzOrbel = NuevoDataSet("QryDetPzOrbel", "DtsPDetPzOrbel");
  QryNmContr = NuevoDataSet("QryNmContr", "DtsPNmContr");
  QryGnTerce = NuevoDataSet("QryGnTerce", "DtsPGnTerce");
  QryGnNivel = NuevoDataSet("QryGnNivel", "DtsPGnNivel");
  QryParam = NuevoDataSet("QryParam", "DtsPParam");
  QryGnccost = NuevoDataSet("QryGnccost", "DtsPGnccost");
  QryNmCenp = NuevoDataSet("QryNmCenp", "DtsPNmCenp");
  QrySoArea = NuevoDataSet("QrySoArea", "DtsPSoArea");
  QryGnDigif = NuevoDataSet("QryGnDigif", "DtsPGnDigif");
  for (SClientDataSet* ds : {QryPzOrbel, QryDetPzOrbel, QryNmContr, QryGnTerce, QryGnNivel, QryParam, QryGnccost, QryNmCenp,
                             QrySoArea, QryGnDigif})
    ds->SetRemoteServer(servidor);

  // Header rows.
  QryPzOrbel->BeginLoading();
  // Statement, parameter, fields and index are all set between BeginLoading and Loaded, so Loaded
  // runs on a complete definition.
  QryPzOrbel->SetSQL(SentenciaPzOrbel());
  QryPzOrbel->Params().CreateParam(TFieldType::ftString, QStringLiteral("PST_TIP_APLI"));
  QryPzOrbel->SetSMainTable(QStringLiteral("PZ_ORBEL"));
  QryPzOrbel->SetSAuditFields(true);
  CrearCampos(QryPzOrbel, true);
  // Sorting by TIP_PERS first puts the "E" rows (employees) ahead of the "T" rows, each group
  // ordered by identification and contract.
  QryPzOrbel->SetIndexFieldNames(QStringLiteral("TIP_PERS; COD_EMPL;NRO_CONT"));
  QryPzOrbel->Loaded();

  // Assignment rows.
  QryDetPzOrbel->SetSMainTable(QStringLiteral("PZ_ORBEL"));
  QryDetPzOrbel->SetSAuditFields(true);
  // These four names are the ones ConsultaDetPzOrbel writes into the statement and
  // QryPzOrbelAfterScroll fills by name. The statement is not set here, since it depends on the
  // form's mode; ActualizarConsultaDetalle supplies it.
  QryDetPzOrbel->Params().CreateParam(TFieldType::ftSmallint, QStringLiteral("PSM_COD_EMPR"));
  QryDetPzOrbel->Params().CreateParam(TFieldType::ftFloat, QStringLiteral("PFT_COD_EMPL"));
  QryDetPzOrbel->Params().CreateParam(TFieldType::ftString, QStringLiteral("PST_NRO_CONT"));
  QryDetPzOrbel->Params().CreateParam(TFieldType::ftString, QStringLiteral("PST_TIP_APLI"));
  CrearCampos(QryDetPzOrbel, false);

  // Lookups.
  QryNmContr->SetSQL(SentenciaNmContr());
  QryNmContr->Params().CreateParam(TFieldType::ftSmallint, QStringLiteral("P_COD_EMPR"));
  QryNmContr->Params().CreateParam(TFieldType::ftFloat, QStringLiteral("P_COD_EMPL"));
  QryGnTerce->Params().CreateParam(TFieldType::ftSmallint, QStringLiteral("P_COD_EMPR"));
  QryGnTerce->Params().CreateParam(TFieldType::ftFloat, QStringLiteral("P_COD_TERC"));
  // AbrirBusqueda fills parameters by position, so this order is binding: QryDetPzOrbelCalcFields
  // passes company, level, tree identifier and tree code in the same sequence. Swapping two of
  // these lines would send values to the wrong condition.
  QryGnNivel->Params().CreateParam(TFieldType::ftSmallint, QStringLiteral("P_COD_EMPR"));
  QryGnNivel->Params().CreateParam(TFieldType::ftInteger, QStringLiteral("P_RMT_ANIV"));
  QryGnNivel->Params().CreateParam(TFieldType::ftString, QStringLiteral("P_IDE_ARBO"));
  QryGnNivel->Params().CreateParam(TFieldType::ftSmallint, QStringLiteral("P_COD_ARBO"));
  QryGnccost->SetSQL({QStringLiteral("SELECT COD_CCOS,NOM_CCOS"), QStringLiteral("FROM GN_CCOST"), QStringLiteral("WHERE COD_EMPR =:PCODEMPR"),
                      QStringLiteral("  AND    COD_CCOS =:PCODCCOS")});
  QryGnccost->Params().CreateParam(TFieldType::ftSmallint, QStringLiteral("PCODEMPR"));
  QryGnccost->Params().CreateParam(TFieldType::ftSmallint, QStringLiteral("PCODCCOS"));
  QryNmCenp->SetSQL({QStringLiteral("SELECT  COD_CENP,NOM_CENP  "), QStringLiteral("FROM  NM_CENTP"), QStringLiteral("WHERE COD_EMPR =:PCODEMPR"),
                     QStringLiteral("  AND    COD_CENP =:PCODCENP")});
  QryNmCenp->Params().CreateParam(TFieldType::ftSmallint, QStringLiteral("PCODEMPR"));
  QryNmCenp->Params().CreateParam(TFieldType::ftInteger, QStringLiteral("PCODCENP"));
  QrySoArea->SetSQL({QStringLiteral("SELECT COD_AREA,NOM_AREA"), QStringLiteral("FROM SO_AREAS"), QStringLiteral("WHERE COD_EMPR =:PCODEMPR"),
                     QStringLiteral("  AND    COD_AREA =:PCODAREA")});
  QrySoArea->Params().CreateParam(TFieldType::ftSmallint, QStringLiteral("PCODEMPR"));
  QrySoArea->Params().CreateParam(TFieldType::ftInteger, QStringLiteral("PCODAREA"));
  QryGnDigif->Params().CreateParam(TFieldType::ftString, QStringLiteral("PCODVARI"));
  QryGnDigif->Params().CreateParam(TFieldType::ftSmallint, QStringLiteral("PCODPAIS"));
  QryGnDigif->Params().CreateParam(TFieldType::ftSmallint, QStringLiteral("PCODEMPR"));

  DtsPzOrbel = new SDataSource(this);
  DtsPzOrbel->setObjectName(QStringLiteral("DtsPzOrbel"));
  DtsPzOrbel->SetDataSet(QryPzOrbel);
  DtsDetPzOrbel = new SDataSource(this);
  DtsDetPzOrbel->setObjectName(QStringLiteral("DtsDetPzOrbel"));
  DtsDetPzOrbel->SetDataSet(QryDetPzOrbel);

  // Handlers (the after-scroll one is attached here, not in the stored definition).
  QryPzOrbel->OnNewRecord = [this](TDataSet& d) { QryPzOrbelNewRecord(d); };
  // Attached after CrearCampos, because the handler looks up the calculated name fields by name.
  QryPzOrbel->OnCalcFields = [this](TDataSet& d) { QryPzOrbelCalcFields(d); };
  // Names are looked up afresh for each new set of header rows.
  QryPzOrbel->BeforeOpen = [this](TDataSet&) { FBusquedas.clear(); };
  QryPzOrbel->BeforePost = [this](TDataSet& d) { QryPzOrbelBeforePost(d); };
  QryPzOrbel->AfterScroll = [this](TDataSet& d) { QryPzOrbelAfterScroll(d); };
  // The assignments belong to the current header, so they must not stay open once the headers are
  // closed.
  QryPzOrbel->AfterClose = [this](TDataSet&) { QryDetPzOrbel->Close(); };
  // Needs the field object to exist, which is why it comes after CrearCampos.
  QryPzOrbel->FieldByName(QStringLiteral("COD_EMPL"))->OnValidate = [this](TField& f) { QryPzOrbelCOD_EMPLValidate(f); };
  QryDetPzOrbel->BeforeInsert = [this](TDataSet& d) { QryDetPzOrbelBeforeInsert(d); };
  QryDetPzOrbel->BeforePost = [this](TDataSet& d) { QryDetPzOrbelBeforePost(d); };
  QryDetPzOrbel->OnCalcFields = [this](TDataSet& d) { QryDetPzOrbelCalcFields(d); };
  for (SClientDataSet* ds : {QryPzOrbel, QryDetPzOrbel})
    ds->OnReconcileError = [ds](TClientDataSet& d, EReconcileError& e, TUpdateKind k, TReconcileAction& a) {
      ds->DialogReconcileError(d, e, k, a);
    };
}

// The datasets are child objects, deleted by the QObject base after this class's own members are
// gone. A handler fired at that stage would reach a destroyed FBusquedas, or a detail dataset that
// may already be deleted.
TDtmPzOrbel::~TDtmPzOrbel() {
  // Handlers reach the form and the other datasets: none may run while the module goes.
  QryPzOrbel->AfterClose = nullptr;
  QryPzOrbel->AfterScroll = nullptr;
  QryPzOrbel->BeforeOpen = nullptr;
}

// Both datasets get the same stored columns from KColumnas. They differ in labels and in the extra
// fields: the header has two company lookups and the person's names, the detail has four
// descriptions.
void TDtmPzOrbel::CrearCampos(SClientDataSet* ds, bool maestro) {
  for (const TDefColumna& c : KColumnas) {
    const QString nombre = QString::fromLatin1(c.Nombre);
    const QString etiqueta = QString::fromUtf8(c.Etiqueta);
    TField* f = CrearCampo(ds, c.Tipo, nombre, c.Tamano, maestro ? etiqueta : EtiquetaDetalle(nombre, etiqueta));
    f->SetRequired(c.Requerido);
    f->SetVisible(c.Visible);
    // Key columns carry pfInKey as well, so they identify the row when changes are applied; the
    // remaining columns are still updatable and still take part in the where clause.
    f->SetProviderFlags(c.Llave ? (pfInUpdate | pfInWhere | pfInKey) : (pfInUpdate | pfInWhere));
    f->SetOrigin(QStringLiteral("PZ_ORBEL.") + nombre);
  }
  if (maestro) {
    TField* tipo = ds->FieldByName(QStringLiteral("TIP_PERS"));
    // The column stores one letter and shows a word: "E" reads "Empleado" and "T" reads "Tercero".
    // Any other stored value is shown as it is.
    tipo->OnGetText = [](TField& f, QString& texto, bool) {
      const QString v = f.AsString();
      texto = v == QLatin1String("E") ? QStringLiteral("Empleado") : v == QLatin1String("T") ? QStringLiteral("Tercero") : v;
    };
    // The reverse of the conversion above: "Tercero" is stored as "T", and a text that is neither
    // word goes in unchanged. An empty text leaves the stored value alone instead of clearing this
    // required column.
    tipo->OnSetText = [](TField& f, const QString& texto) {
      if (texto == QLatin1String("Empleado")) f.SetAsString(QStringLiteral("E"));
      else if (texto == QLatin1String("Tercero")) f.SetAsString(QStringLiteral("T"));
      else if (!texto.isEmpty()) f.SetAsString(texto);
    };
    // Two names from the same companies dataset, found by different keys: the row's own company
    // through COD_EMPR and the company of origin through EMP_ORIG.
    for (auto [nombre, llave, etiqueta] : {std::tuple{"DtfNmbEmpresa", "COD_EMPR", "Nombre Empresa"},
                                          std::tuple{"DtfNmbEmprorigen", "EMP_ORIG", "Nombre Empresa Origen"}}) {
      TField* l = CrearCampo(ds, TFieldType::ftString, QString::fromLatin1(nombre), 100, QString::fromUtf8(etiqueta), TFieldKind::fkLookup);
      l->setObjectName(QString::fromLatin1(nombre));
      l->SetLookupDataSet(FForma.EmpresasForma());
      l->SetLookupKeyFields(QStringLiteral("COD_EMPR"));
      l->SetLookupResultField(QStringLiteral("NOM_EMPR"));
      l->SetKeyFields(QString::fromLatin1(llave));
    }
    Calculado(ds, "DtfNmbEmpl", 25, "Nombres");
    Calculado(ds, "DtfApeEmpl", 40, "Apellidos");
  } else {
    Calculado(ds, "DtfNmbAreas", 100, "Descripción Area de Riesgo");
    Calculado(ds, "dtfNmbCcenp", 100, "Descripción Centro de Trabajo");
    Calculado(ds, "DtfCNmbCost", 100, "Descripción Centro de Costo");
    Calculado(ds, "DtfNmbNive", 90, "Nombre Nivel");
  }
}

// Reads one variable for a company and returns its trimmed text, or "0" when there is no row. The
// country comes from the companies dataset's current record and stays null when that dataset is
// closed or lacks PAI_EMPR. A failure is raised again with the variable's name in front of the
// message.
QVariant TDtmPzOrbel::VerDigiFlags(int pSmCodEmpr, const QString& pStCodVari) {
  try {
    QVariant pais;
    if (TDataSet* e = FForma.EmpresasForma(); e && e->Active())
      if (TField* f = e->FindField(QStringLiteral("PAI_EMPR"))) pais = f->Value();
    QryGnDigif->Close();
    QryGnDigif->Params().ParamByName(QStringLiteral("PCODVARI")).SetValue(pStCodVari);
    QryGnDigif->Params().ParamByName(QStringLiteral("PCODPAIS")).SetValue(pais);
    QryGnDigif->Params().ParamByName(QStringLiteral("PCODEMPR")).SetValue(pSmCodEmpr);
    QryGnDigif->Open();
    const QString valor = QryGnDigif->IsEmpty() ? QStringLiteral("0") : Recortado(QryGnDigif, "VAL_VARI");
    QryGnDigif->Close();
    return valor;
  } catch (const Exception& e) {
    // The dataset is closed on the error path too, so a failed read does not leave it open for the
    // next call.
    QryGnDigif->Close();
    throw Exception(QStringLiteral("Error leyendo DIGIFLAG '") + pStCodVari + QStringLiteral("': ") + e.Message());
  }
}

// Builds the detail statement for the form's current mode. The base conditions tie rows to the
// header's company, person, contract and application type; the mode then keeps one kind of
// assignment and leaves the header row out. A mode that matches no branch gets the base conditions
// alone.
QString TDtmPzOrbel::ConsultaDetPzOrbel() const {
  QString sql = QStringLiteral(
      "SELECT * FROM PZ_ORBEL           WHERE (COD_EMPR = :PSM_COD_EMPR) AND  (COD_EMPL = :PFT_COD_EMPL)      AND  "
      "(NRO_CONT = :PST_NRO_CONT)      AND  (TIP_APLI = :PST_TIP_APLI)          ");
  // Shared by the modes that do not use the tree: their rows carry the same -1 values as a header,
  // so the cost centre, area or work centre conditions must tell them apart.
  const QString sinArbol = QStringLiteral(" AND COD_ARBO = -1  AND IDE_ARBO = ") + QStringLiteral("'-1'") + QStringLiteral(" AND RMT_NIVE = -1 ");
  const QString modo = FForma.AsociacionNiveles();
  if (modo == QLatin1String("D")) {
    sql += QStringLiteral(" AND COD_ARBO <> -1  AND IDE_ARBO <> ") + QStringLiteral("'-1'") + QStringLiteral(" AND RMT_NIVE <> -1 ") +
           QStringLiteral(" AND COD_CCOS = 0 ") + QStringLiteral(" AND COD_AREA = 0 ") + QStringLiteral(" AND COD_CENP = 0 ");
  } else if (modo == QLatin1String("C") && gStDigifFGN == QLatin1String("S")) {
    // The loosened mode takes a cost centre or an area alone; the header row (both 0) is not an
    // assignment and stays out, as in every other mode.
    sql += sinArbol + QStringLiteral(" AND COD_CENP = 0  ") + QStringLiteral(" AND (COD_CCOS <> 0 OR COD_AREA <> 0) ");
  } else if (modo == QLatin1String("C")) {
    // The strict form needs both a cost centre and an area. A row with COD_CCOS 12 and COD_AREA 0
    // is left out here, but the looser branch above would list it.
    sql += sinArbol + QStringLiteral(" AND COD_CCOS <> 0 ") + QStringLiteral(" AND COD_AREA <> 0 ") + QStringLiteral(" AND COD_CENP = 0  ");
  } else if (modo == QLatin1String("T")) {
    sql += sinArbol + QStringLiteral(" AND COD_CCOS = 0 ") + QStringLiteral(" AND COD_AREA = 0 ") + QStringLiteral(" AND COD_CENP <> 0 ");
  } else if (modo == QLatin1String("O")) {
    // Cost centre alone: COD_CCOS 12 with area and work centre 0 is selected, while the same row
    // with COD_AREA 3 belongs to mode "C".
    sql += sinArbol + QStringLiteral(" AND COD_CCOS <> 0 ") + QStringLiteral(" AND COD_AREA = 0 ") + QStringLiteral(" AND COD_CENP = 0  ");
  }
  return sql;
}

// The text is fixed at the moment of this call, so it has to be called again after the form's mode
// changes and before the detail is next opened.
void TDtmPzOrbel::ActualizarConsultaDetalle() { QryDetPzOrbel->SetCommandText(ConsultaDetPzOrbel()); }

// Closes before touching the parameters so that the open runs with the new values. Values go in by
// position; if the counts differ, the surplus values or parameters are simply left alone. The
// caller closes the dataset.
void TDtmPzOrbel::AbrirBusqueda(SClientDataSet* ds, const QVariantList& valores) {
  ds->Close();
  for (int i = 0; i < valores.size() && i < ds->Params().Count(); ++i) ds->Params()[i].SetValue(valores[i]);
  ds->Open();
}

// Returns the requested columns of the first row found, or an empty list when there is none.
// Results are kept per dataset and values, which spares a server call for each recalculated row.
// The column list is not part of the key, so a given dataset must be asked for the same columns
// everywhere.
QStringList TDtmPzOrbel::Buscar(SClientDataSet* ds, const QVariantList& valores, std::initializer_list<const char*> campos) {
  QString clave;
  // The terminator after each value keeps combinations apart: 1 and 25 give a different key from
  // 12 and 5. A null gets its own mark so that it does not share a key with an empty text.
  for (const QVariant& v : valores) clave += (v.isNull() ? QStringLiteral("\x01") : v.toString()) + QLatin1Char('\x1f');
  QHash<QString, QStringList>& cache = FBusquedas[ds];
  if (auto it = cache.constFind(clave); it != cache.cend()) return *it;
  AbrirBusqueda(ds, valores);
  QStringList r;
  if (!ds->IsEmpty())
    for (const char* c : campos) r << Recortado(ds, c);
  ds->Close();
  // Misses are stored as well, as an empty list, so an unknown code is asked for only once until
  // the header is opened again.
  cache.insert(clave, r);
  return r;
}

// Gives a new header the values that mark it as one. COD_EMPL stays null, which keeps assignments
// from being added until a person is entered, and COD_EMPR is set now because the check of a
// Tercero reads it from the row.
void TDtmPzOrbel::QryPzOrbelNewRecord(TDataSet& ds) {
  const int empresa = FForma.EmpresaActual();
  ds.FieldByName(QStringLiteral("COD_EMPR"))->SetAsInteger(empresa);
  ds.FieldByName(QStringLiteral("COD_ARBO"))->SetAsInteger(-1);
  ds.FieldByName(QStringLiteral("IDE_ARBO"))->SetAsString(QStringLiteral("-1"));
  ds.FieldByName(QStringLiteral("RMT_NIVE"))->SetAsInteger(-1);
  for (const char* c : {"COD_CCOS", "COD_AREA", "COD_CENP"}) ds.FieldByName(QString::fromLatin1(c))->SetAsInteger(0);
  ds.FieldByName(QStringLiteral("EMP_ORIG"))->SetAsInteger(empresa);
  ds.FieldByName(QStringLiteral("TIP_APLI"))->SetAsString(FForma.TipoAplicacion());
  ds.FieldByName(QStringLiteral("TIP_PERS"))->SetAsString(QStringLiteral("E"));
}

// Runs when the identification changes. The person type comes from the form's selection and not
// from TIP_PERS; clearing the field passes without a check.
void TDtmPzOrbel::QryPzOrbelCOD_EMPLValidate(TField& f) {
  if (f.IsNull()) return;
  ValidarPersona(*f.DataSet(), f, FForma.SeleccionTipoPersona());
}

// Checks the identification again for another person type. Only a row being inserted is checked,
// so existing headers are left as they are even if the person is no longer active.
void TDtmPzOrbel::RevalidarPersona(const QString& seleccion) {
  if (QryPzOrbel->State() != TDataSetState::dsInsert) return;
  TField* f = QryPzOrbel->FieldByName(QStringLiteral("COD_EMPL"));
  if (!f->IsNull()) ValidarPersona(*QryPzOrbel, *f, seleccion);
}

// Raises when the person does not exist for the selected type; a selection other than the two
// words checks nothing. It queries directly and not through Buscar, so a person registered a
// moment ago is found even if an earlier lookup missed him.
void TDtmPzOrbel::ValidarPersona(TDataSet& ds, TField& f, const QString& seleccion) {
  if (seleccion == QLatin1String("Tercero")) {
    AbrirBusqueda(QryGnTerce, {ds.FieldByName(QStringLiteral("COD_EMPR"))->Value(), f.Value()});
    const bool existe = !QryGnTerce->IsEmpty();
    QryGnTerce->Close();
    if (!existe) throw Exception(QStringLiteral("Tercero Seleccionado No Existe."));
  } else if (seleccion == QLatin1String("Empleado")) {
    AbrirBusqueda(QryNmContr, {FForma.EmpresaActual(), f.Value()});
    if (QryNmContr->IsEmpty()) {
      QryNmContr->Close();
      throw Exception(QStringLiteral("Empleado Seleccionado No Existe o No se Encuentra Activo."));
    }
    TField* contrato = ds.FieldByName(QStringLiteral("NRO_CONT"));
    // Proposes the contract of the first row returned, but only when none has been entered, so
    // repeating the check before the post keeps the user's choice.
    if (contrato->AsString().trimmed().isEmpty()) contrato->SetAsString(Recortado(QryNmContr, "NRO_CONT"));
    QryNmContr->Close();
  }
}

// Fills the person's names for display. They are cleared first, so a row without identification,
// with another type or with no match shows blanks instead of names from an earlier calculation.
void TDtmPzOrbel::QryPzOrbelCalcFields(TDataSet& ds) {
  TField* nombres = ds.FieldByName(QStringLiteral("DtfNmbEmpl"));
  TField* apellidos = ds.FieldByName(QStringLiteral("DtfApeEmpl"));
  nombres->Clear();
  apellidos->Clear();
  TField* empl = ds.FieldByName(QStringLiteral("COD_EMPL"));
  if (empl->IsNull()) return;
  const QString tipo = ds.FieldByName(QStringLiteral("TIP_PERS"))->AsString();
  if (tipo == QLatin1String("E")) {
    // Under "all companies" (0) a person's names are those of his row's company.
    const int empresa = FForma.EmpresaActual();
    // With company 3 chosen the search uses 3; with 0 chosen, a row whose COD_EMPR is 5 is
    // searched in company 5.
    const QVariant deLaFila = empresa != 0 ? QVariant(empresa) : ds.FieldByName(QStringLiteral("COD_EMPR"))->Value();
    if (const QStringList r = Buscar(QryNmContr, {deLaFila, empl->Value()}, {"NOM_EMPL", "APE_EMPL"}); !r.isEmpty()) {
      nombres->SetAsString(r[0]);
      apellidos->SetAsString(r[1]);
    }
  } else if (tipo == QLatin1String("T")) {
    if (const QStringList r = Buscar(QryGnTerce, {ds.FieldByName(QStringLiteral("COD_EMPR"))->Value(), empl->Value()}, {"NOM_TERC", "APE_TERC"});
        !r.isEmpty()) {
      nombres->SetAsString(r[0]);
      apellidos->SetAsString(r[1]);
    }
  }
}

// Last step before a header is saved. The person check comes first, so a refusal leaves before the
// audit columns are touched.
void TDtmPzOrbel::QryPzOrbelBeforePost(TDataSet& ds) {
  // The identification typed before the person type last changed must hold for the type saved.
  if (ds.State() == TDataSetState::dsInsert) {
    const QString tipo = ds.FieldByName(QStringLiteral("TIP_PERS"))->AsString();
    RevalidarPersona(tipo == QLatin1String("T") ? QStringLiteral("Tercero") : QStringLiteral("Empleado"));
  }
  ds.FieldByName(QStringLiteral("ACT_HORA"))->SetAsDateTime(QryPzOrbel->AppServer()->BuscarFechaServidor());
  ds.FieldByName(QStringLiteral("ACT_USUA"))->SetAsString(FForma.CodigoUsuario());
  if (ds.State() == TDataSetState::dsInsert) {
    // "A" marks an added row and "M" a modified one. Only an insert takes the company from the
    // form; an edited header keeps its own.
    ds.FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("A"));
    ds.FieldByName(QStringLiteral("COD_EMPR"))->SetAsInteger(FForma.EmpresaActual());
    if (ds.FieldByName(QStringLiteral("TIP_PERS"))->AsString() == QLatin1String("T"))
      ds.FieldByName(QStringLiteral("NRO_CONT"))->SetAsString(QStringLiteral("0"));
  } else {
    ds.FieldByName(QStringLiteral("ACT_ESTA"))->SetAsString(QStringLiteral("M"));
  }
}

// Keeps the form and the assignments in step with the current header: the contract control and the
// labels follow the person type, then the detail is reopened with this row's keys. On a new row
// COD_EMPL is still null, and an SQL equality with null matches nothing, so the list comes up
// empty.
void TDtmPzOrbel::QryPzOrbelAfterScroll(TDataSet& ds) {
  const QString tipo = ds.FieldByName(QStringLiteral("TIP_PERS"))->AsString();
  FForma.ToggleNroCont(tipo == QLatin1String("E"));
  FForma.MostrarEtiquetasIdentificacion(tipo == QLatin1String("E"), tipo == QLatin1String("T"));
  QryDetPzOrbel->Close();
  TParams& p = QryDetPzOrbel->Params();
  p.ParamByName(QStringLiteral("PSM_COD_EMPR")).SetValue(FForma.EmpresaActual());
  p.ParamByName(QStringLiteral("PFT_COD_EMPL")).SetValue(ds.FieldByName(QStringLiteral("COD_EMPL"))->Value());
  p.ParamByName(QStringLiteral("PST_NRO_CONT")).SetValue(ds.FieldByName(QStringLiteral("NRO_CONT"))->Value());
  p.ParamByName(QStringLiteral("PST_TIP_APLI")).SetValue(ds.FieldByName(QStringLiteral("TIP_APLI"))->Value());
  QryDetPzOrbel->Open();
}

// Raising here stops the insert before a row appears. Without the check, an assignment could be
// started with no person to copy in QryDetPzOrbelBeforePost.
void TDtmPzOrbel::QryDetPzOrbelBeforeInsert(TDataSet&) {
  if (!QryPzOrbel->Active() || QryPzOrbel->FieldByName(QStringLiteral("COD_EMPL"))->IsNull())
    throw Exception(QStringLiteral("Debe seleccionar un empleado para asignar los niveles..."));
}

// Completes an assignment before it is saved. An edited row only gets its audit columns; a new one
// also takes its keys from the header and has the columns its mode does not use forced to their
// neutral values.
void TDtmPzOrbel::QryDetPzOrbelBeforePost(TDataSet& ds) {
  auto campo = [&ds](const char* n) { return ds.FieldByName(QString::fromLatin1(n)); };
  campo("ACT_HORA")->SetAsDateTime(QDateTime::currentDateTime());
  campo("ACT_USUA")->SetAsString(FForma.CodigoUsuario());
  if (ds.State() != TDataSetState::dsInsert) {
    campo("ACT_ESTA")->SetAsString(QStringLiteral("M"));
    return;
  }
  campo("ACT_ESTA")->SetAsString(QStringLiteral("A"));
  campo("COD_EMPR")->SetAsInteger(FForma.EmpresaActual());
  // Read from the header as it stands now, which may still be unsaved; the contract is therefore
  // corrected just below.
  for (const char* c : {"COD_EMPL", "NRO_CONT", "TIP_PERS"})
    campo(c)->SetValue(QryPzOrbel->FieldByName(QString::fromLatin1(c))->Value());
  // A Tercero's header not saved yet has no contract: it gets the one it is saved with.
  if (campo("TIP_PERS")->AsString() == QLatin1String("T") && campo("NRO_CONT")->AsString().trimmed().isEmpty())
    campo("NRO_CONT")->SetAsString(QStringLiteral("0"));
  campo("TIP_APLI")->SetAsString(FForma.TipoAplicacion());
  const QString modo = FForma.AsociacionNiveles();
  // The node is chosen in the tree; a row without it names the column the user sees.
  if (modo == QLatin1String("D")) {
    // Checked before anything is neutralised: in mode "D" the three tree columns must come from
    // the user's choice, so a missing one stops the post.
    if (campo("RMT_NIVE")->IsNull())
      throw EDatabaseError(QStringLiteral("El campo '%1' debe tener un valor").arg(campo("RMT_NIVE")->DisplayName()));
    if (campo("COD_ARBO")->IsNull() || campo("IDE_ARBO")->IsNull())
      throw EDatabaseError(QStringLiteral("Seleccione el %1 en el árbol (botón \"Árbol\").").arg(campo("RMT_NIVE")->DisplayName()));
  }
  auto sinArbol = [&] {
    campo("COD_ARBO")->SetAsInteger(-1);
    campo("IDE_ARBO")->SetAsString(QStringLiteral("-1"));
    campo("RMT_NIVE")->SetAsInteger(-1);
  };
  // These values must match the conditions of ConsultaDetPzOrbel for the same mode, or the saved
  // row would not be listed when the detail reopens. In mode "O" with COD_CCOS 12, the row is
  // stored with -1, '-1', -1 for the tree, 12 for the cost centre and 0 for area and work centre,
  // which is what that branch selects.
  if (modo == QLatin1String("D")) {
    for (const char* c : {"COD_CCOS", "COD_AREA", "COD_CENP"}) campo(c)->SetAsInteger(0);
  } else if (modo == QLatin1String("C")) {
    sinArbol();
    campo("COD_CENP")->SetAsInteger(0);
  } else if (modo == QLatin1String("T")) {
    sinArbol();
    campo("COD_CCOS")->SetAsInteger(0);
    campo("COD_AREA")->SetAsInteger(0);
  } else if (modo == QLatin1String("O")) {
    sinArbol();
    campo("COD_CENP")->SetAsInteger(0);
    campo("COD_AREA")->SetAsInteger(0);
  }
}

// Describes the codes of an assignment row. It runs again whenever the row is recalculated, so it
// goes through Buscar and its cache instead of opening the lookups each time.
void TDtmPzOrbel::QryDetPzOrbelCalcFields(TDataSet& ds) {
  auto campo = [&ds](const char* n) { return ds.FieldByName(QString::fromLatin1(n)); };
  TField* nivel = campo("DtfNmbNive");
  TField* costo = campo("DtfCNmbCost");
  TField* centro = campo("dtfNmbCcenp");
  TField* area = campo("DtfNmbAreas");
  for (TField* f : {nivel, costo, centro, area}) f->Clear();
  // Descriptions are searched in the company of origin, not in the row's COD_EMPR, since the two
  // may differ.
  const QVariant origen = campo("EMP_ORIG")->Value();
  // A lookup without result leaves the field as cleared above, so an unknown code shows a blank
  // description.
  auto poner = [](TField* f, const QStringList& r) {
    if (!r.isEmpty()) f->SetAsString(r[0]);
  };
  if (!campo("RMT_NIVE")->IsNull())
    poner(nivel, Buscar(QryGnNivel, {origen, campo("RMT_NIVE")->Value(), campo("IDE_ARBO")->Value(), campo("COD_ARBO")->Value()},
                        {"NOM_NIVE"}));
  if (!campo("COD_CCOS")->IsNull()) poner(costo, Buscar(QryGnccost, {origen, campo("COD_CCOS")->Value()}, {"NOM_CCOS"}));
  poner(centro, Buscar(QryNmCenp, {origen, campo("COD_CENP")->Value()}, {"NOM_CENP"}));
  poner(area, Buscar(QrySoArea, {origen, campo("COD_AREA")->Value()}, {"NOM_AREA"}));
}

// Answers a report's request for a variable by name. It returns true with the value set, or false
// with `valor` untouched when the name is not one of these, so the caller can look elsewhere.
bool TDtmPzOrbel::VariableReporte(const QString& nombre, QVariant& valor) {
  if (nombre == QLatin1String("gSmCodEmpr")) valor = FForma.EmpresaActual();
  else if (nombre == QLatin1String("gStCodUsua")) valor = FForma.CodigoUsuario();
  else if (nombre == QLatin1String("gStNomProg")) valor = FForma.CodigoPrograma();
  else if (nombre == QLatin1String("gStAsoNive")) valor = FForma.AsociacionNiveles();
  else if (nombre == QLatin1String("gStFiltQBE")) {
    // The readable criteria of the header rows, for the country and code of the chosen company.
    QString pais, empresa;
    if (TDataSet* e = FForma.EmpresasForma(); e && e->Active() && !e->IsEmpty()) {
      if (TField* f = e->FindField(QStringLiteral("PAI_EMPR"))) pais = f->AsString();
      if (TField* f = e->FindField(QStringLiteral("COD_EMPR"))) empresa = f->AsString();
    }
    TQAnFiltro filtro;
    // The country and company stay empty texts when the companies dataset is closed, empty or
    // lacks the field; the analysis is still run with them.
    valor = filtro.AnalizarFiltro(QryPzOrbel->RemoteServer(), QryPzOrbel, QStringLiteral("1=1"), pais, empresa);
  }
  else return false;
  return true;
}
