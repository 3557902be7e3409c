// The tables of the suite that the level-assignment module and its framework read and write, as
// the module names them, plus the server's own GN_CLAVE. Where the module's statements say
// nothing of a column's type it follows the suite's naming conventions (COD_EMPR small integer, COD_EMPL
// float, NRO_CONT fixed text 12, ACT_* audit columns).
#include "Esquema.h"

namespace {

using enum TFieldType;

// Column builders: T text, F fixed text, then the numeric and other kinds. `r` = required.
TColumna T(const char* n, int tam, bool r = false) { return {QString::fromLatin1(n), ftString, tam, 0, r}; }
TColumna F(const char* n, int tam, bool r = false) { return {QString::fromLatin1(n), ftFixedChar, tam, 0, r}; }
TColumna Sm(const char* n, bool r = false) { return {QString::fromLatin1(n), ftSmallint, 0, 0, r}; }
TColumna In(const char* n, bool r = false) { return {QString::fromLatin1(n), ftInteger, 0, 0, r}; }
TColumna Fl(const char* n, bool r = false) { return {QString::fromLatin1(n), ftFloat, 0, 0, r}; }
TColumna Bcd(const char* n, int dig, int esc, bool r = false) { return {QString::fromLatin1(n), ftBCD, dig, esc, r}; }
TColumna Fe(const char* n, bool r = false) { return {QString::fromLatin1(n), ftDate, 0, 0, r}; }
TColumna FH(const char* n, bool r = false) { return {QString::fromLatin1(n), ftDateTime, 0, 0, r}; }
TColumna Me(const char* n, bool r = false) { return {QString::fromLatin1(n), ftMemo, 0, 0, r}; }
TColumna Bl(const char* n) { return {QString::fromLatin1(n), ftBlob, 0, 0, false}; }

// The audit columns: who, when and how a row was last written.
QList<TColumna> Auditoria(bool requeridas = false) {
  return {F("ACT_USUA", 8, requeridas), FH("ACT_HORA", requeridas), F("ACT_ESTA", 1, requeridas)};
}

QStringList L(std::initializer_list<const char*> nombres) {
  QStringList r;
  for (const char* n : nombres) r << QString::fromLatin1(n);
  return r;
}

TTabla Tabla(const char* nombre, QList<TColumna> columnas, QStringList llave, QList<QStringList> indices = {},
             bool interna = false) {
  TTabla t;
  t.Nombre = QString::fromLatin1(nombre);
  t.Columnas = std::move(columnas);
  t.Llave = std::move(llave);
  t.Indices = std::move(indices);
  t.Interna = interna;
  return t;
}

}  // namespace

QList<TTabla> TablasQuorvex() {
  QList<TTabla> r;

  // PZ_ORBEL: per person, contract and application type, one header row (all sentinels
  // at "none") and any number of assignment rows (tree level, cost centre + area, work centre or
  // cost centre, by the company's level-association mode). Column order as the module's statements expect.
  r << Tabla("PZ_ORBEL",
             Auditoria() + QList<TColumna>{
                 Sm("COD_EMPR", true), Fl("COD_EMPL", true), F("NRO_CONT", 12, true), Sm("COD_ARBO", true),
                 F("IDE_ARBO", 2, true), In("COD_NIV1"), In("COD_NIV2"), In("COD_NIV3"), In("COD_NIV4"),
                 In("COD_NIV5"), In("COD_NIV6"), In("COD_NIV7"), In("RMT_NIVE", true), Sm("COD_CCOS", true),
                 In("COD_AREA", true), Sm("COD_CENP", true), Sm("EMP_ORIG", true), F("TIP_APLI", 2, true),
                 In("CAS_CONT"), T("ADJ_GUID", 36), T("TIP_PERS", 1, true)},
             L({"COD_EMPR", "COD_EMPL", "NRO_CONT", "COD_ARBO", "IDE_ARBO", "RMT_NIVE", "COD_CCOS", "COD_AREA",
                "COD_CENP", "EMP_ORIG", "TIP_APLI"}),
             {L({"COD_EMPR", "COD_EMPL", "NRO_CONT", "TIP_APLI"}), L({"COD_EMPR", "TIP_APLI", "COD_ARBO", "RMT_NIVE"})});

  // GN_EMPRE: the companies: heading data of reports, currency, language, mail server (read from
  // the default company EMP_DEFA = 'S'), feature-flag company group COD_DIFL and the currency
  // words of amounts in words.
  r << Tabla("GN_EMPRE",
             Auditoria() + QList<TColumna>{
                 Sm("COD_EMPR", true), F("INI_EMPR", 10), F("NOM_EMPR", 80), Bl("BMP_REPO"), Fl("NIT_EMPR"),
                 Sm("PAI_EMPR"), Sm("COD_MONE"), In("COD_LANG"), F("EMP_DEFA", 1), Sm("COD_DIFL"),
                 T("SER_CORR", 100), In("PUE_RTOC"), F("USA_ESSL", 1), F("USA_EXCH", 1), F("USA_ETLS", 1),
                 F("USA_GMAI", 1), Sm("VER_TLSS"), T("UNI_DADE", 30), T("UNI_DADS", 30), T("CEN_TAVO", 30),
                 T("TER_MINA", 30), T("FOR_CTVO", 10)},
             L({"COD_EMPR"}));

  // GN_USUAR: the suite's users: type letter, nine rights flags, own company, blocking, language
  // and the mailbox used to send note alerts (its password packed: "`" + EmpacarClaveBuzon).
  r << Tabla("GN_USUAR",
             Auditoria() + QList<TColumna>{
                 F("COD_USUA", 8, true), T("NOM_USUA", 60), F("TIP_USUA", 1), F("DER_USUA", 9), Sm("COD_EMPR"),
                 F("IND_BLOQ", 1), T("MEN_BLOQ", 200), T("COD_LANG", 10), T("USU_MBOX", 100), T("PAS_MBOX", 300)},
             L({"COD_USUA"}));

  // GN_CLAVE (server only): the salted Argon2id hash of each user's password.
  r << Tabla("GN_CLAVE", {F("COD_USUA", 8, true), T("HAS_CLAV", 255, true), FH("ACT_HORA")}, L({"COD_USUA"}), {}, true);

  // GN_UEMPR: the companies each user may work in.
  r << Tabla("GN_UEMPR", {F("COD_USUA", 8, true), Sm("COD_EMPR", true)}, L({"COD_USUA", "COD_EMPR"}));

  // GN_DIGIF: feature flags by code, country and company. COD_PAIS/COD_EMPR
  // are the key read by the provider "DtsPGnDigif"; EMP_VARI/PAI_VARI (0 = every company/country,
  // EMP_VARI matched against GN_EMPRE.COD_DIFL) are the columns the feature-flag dialog filters on and
  // carry the same values.
  r << Tabla("GN_DIGIF",
             Auditoria() + QList<TColumna>{
                 T("COD_VARI", 10, true), Sm("COD_PAIS", true), Sm("COD_EMPR", true), T("VAL_VARI", 255),
                 F("TIP_DATO", 1), Me("DES_VARI"), Sm("EMP_VARI"), Sm("PAI_VARI")},
             L({"COD_VARI", "COD_PAIS", "COD_EMPR"}), {L({"COD_VARI", "EMP_VARI", "PAI_VARI"})});

  // GN_DDIGI: which feature-flag codes belong to which program.
  r << Tabla("GN_DDIGI", {T("COD_PROG", 20, true), T("COD_VARI", 10, true)}, L({"COD_PROG", "COD_VARI"}));

  // GN_WEBSE: addresses of the suite's web services by service type ("EML" = translation).
  r << Tabla("GN_WEBSE",
             Auditoria() + QList<TColumna>{F("TIP_SERV", 3, true), In("RMT_WEBS", true), T("NOM_WEBS", 60),
                                           T("WES_URLU", 255)},
             L({"TIP_SERV", "RMT_WEBS"}));

  // NM_CONTR: employment contracts; IND_ACTI 'A' active, 'I' inactive (also 'P', 'J', 'B'); the
  // contract columns that query by example filters on.
  r << Tabla("NM_CONTR",
             Auditoria() + QList<TColumna>{
                 Sm("COD_EMPR", true), Fl("COD_EMPL", true), F("NRO_CONT", 12, true), F("IND_ACTI", 1, true),
                 Fe("FEC_INGR"), Fe("FEC_RETI"), F("COD_CARG", 10), Sm("COD_CCOS"), Sm("COD_CENP"), In("COD_AREA"),
                 Sm("COD_GPRO"), Sm("COD_TNOM"), F("TIP_CONT", 2), F("TIP_SALA", 1), F("FOR_PAGO", 1),
                 Sm("COD_ARBO"), F("IDE_ARBO", 2), In("COD_NIV1"), In("COD_NIV2"), In("COD_NIV3"), In("COD_NIV4"),
                 In("COD_NIV5"), In("COD_NIV6"), In("COD_NIV7"), In("RMT_NIVE"), Bcd("SAL_BASI", 15, 2)},
             L({"COD_EMPR", "COD_EMPL", "NRO_CONT"}), {L({"COD_EMPR", "COD_EMPL"}), L({"COD_EMPR", "IND_ACTI"})});

  // BI_EMPLE: employees' personal data (biodata), with the columns query by example offers.
  r << Tabla("BI_EMPLE",
             Auditoria() + QList<TColumna>{
                 Sm("COD_EMPR", true), Fl("COD_EMPL", true), T("NOM_EMPL", 25), T("APE_EMPL", 40), F("TIP_DOCU", 2),
                 T("COD_INTE", 15), F("SEX_EMPL", 1), T("NAC_IONA", 30), Fe("FEC_NACI"), F("EST_CIVI", 1),
                 T("REL_EMPL", 20), T("DIR_EMPL", 100), T("TEL_EMPL", 20), T("EMA_EMPL", 100)},
             L({"COD_EMPR", "COD_EMPL"}));

  // GN_TERCE: external persons (Terceros) by company.
  r << Tabla("GN_TERCE",
             Auditoria() + QList<TColumna>{
                 Sm("COD_EMPR", true), Fl("COD_TERC", true), T("NOM_TERC", 100), T("APE_TERC", 100), F("TIP_DOCU", 2),
                 T("DIR_TERC", 100), T("TEL_TERC", 20), T("EMA_TERC", 100)},
             L({"COD_EMPR", "COD_TERC"}));

  // GN_CCOST: cost centres by company.
  r << Tabla("GN_CCOST", Auditoria() + QList<TColumna>{Sm("COD_EMPR", true), Sm("COD_CCOS", true), T("NOM_CCOS", 90)},
             L({"COD_EMPR", "COD_CCOS"}));

  // NM_CENTP: work centres by company.
  r << Tabla("NM_CENTP", Auditoria() + QList<TColumna>{Sm("COD_EMPR", true), In("COD_CENP", true), T("NOM_CENP", 40)},
             L({"COD_EMPR", "COD_CENP"}));

  // SO_AREAS: occupational-risk areas by company (CLA_RIES: risk class 1 to 5).
  r << Tabla("SO_AREAS",
             Auditoria() + QList<TColumna>{Sm("COD_EMPR", true), In("COD_AREA", true), T("NOM_AREA", 60), Sm("CLA_RIES")},
             L({"COD_EMPR", "COD_AREA"}));

  // PE_CONFI: payroll ("NM") parameters per company: the level-association mode ASO_NIVE.
  r << Tabla("PE_CONFI", Auditoria() + QList<TColumna>{Sm("COD_EMPR", true), F("ASO_NIVE", 1)}, L({"COD_EMPR"}));

  // SO_PARAM: occupational-health ("SO") parameters per company: ASO_NIVE as in PE_CONFI.
  r << Tabla("SO_PARAM", Auditoria() + QList<TColumna>{Sm("COD_EMPR", true), F("ASO_NIVE", 1)}, L({"COD_EMPR"}));

  // GN_ARBOL: organisation trees by company, code and kind (IDE_ARBO, "BI" for the module); only
  // trees with CAP_FIJA 'S' are offered by the tree picker.
  r << Tabla("GN_ARBOL",
             Auditoria() + QList<TColumna>{Sm("COD_EMPR", true), Sm("COD_ARBO", true), F("IDE_ARBO", 2, true),
                                           T("NOM_ARBO", 40), Sm("CAN_NIVE"), F("CAP_FIJA", 1)},
             L({"COD_EMPR", "COD_ARBO", "IDE_ARBO"}));

  // GN_ANIVE: the nodes of a tree: node number RMT_ANIV (unique in the tree), parent RMT_ANTE (0 at
  // the top), code within its level, level 1..7, the GN_NIVEL identifier, and whether the node is
  // listed (EST_ACTI null, blank or 'N', and PER_MOVI 'S').
  r << Tabla("GN_ANIVE",
             Auditoria() + QList<TColumna>{
                 Sm("COD_EMPR", true), Sm("COD_ARBO", true), F("IDE_ARBO", 2, true), In("RMT_ANIV", true),
                 In("RMT_ANTE", true), Sm("COD_NIVE", true), Sm("NUM_NIVE", true), In("IDE_NIVE", true),
                 F("EST_ACTI", 1), F("PER_MOVI", 1)},
             L({"COD_EMPR", "COD_ARBO", "IDE_ARBO", "RMT_ANIV"}),
             {L({"COD_EMPR", "COD_ARBO", "IDE_ARBO", "RMT_ANTE"}), L({"COD_EMPR", "COD_ARBO", "IDE_ARBO", "NUM_NIVE"})});

  // GN_NIVEL: the name of each node, joined to GN_ANIVE on company, tree, kind, level, code and
  // IDE_NIVE. It repeats the node's RMT_ANIV and RMT_ANTE so that the provider
  // "DtsPGnNivel" reads a node and its parent from this table alone.
  r << Tabla("GN_NIVEL",
             Auditoria() + QList<TColumna>{
                 Sm("COD_EMPR", true), Sm("COD_ARBO", true), F("IDE_ARBO", 2, true), Sm("NUM_NIVE", true),
                 Sm("COD_NIVE", true), In("IDE_NIVE", true), T("NOM_NIVE", 90), In("RMT_ANIV"), In("RMT_ANTE")},
             L({"COD_EMPR", "COD_ARBO", "IDE_ARBO", "NUM_NIVE", "COD_NIVE", "IDE_NIVE"}),
             {L({"COD_EMPR", "COD_ARBO", "IDE_ARBO", "RMT_ANIV"})});

  // GN_LOGBO: audit trail of group operations and of changed or deleted rows,
  // written by position: exactly these eight columns, the eighth the employee code. No key.
  r << Tabla("GN_LOGBO",
             {F("LOG_TIPO", 1), F("LOG_USUA", 8), FH("LOG_FECH"), T("LOG_TABL", 30), Me("LOG_REGI"), T("LOG_IPDI", 40),
              T("LOG_TERM", 60), Fl("COD_EMPL")},
             {}, {L({"LOG_TABL", "LOG_FECH"})});

  // GN_DREPO: dynamic reports saved by users, per program.
  r << Tabla("GN_DREPO",
             Auditoria(true) + QList<TColumna>{T("FOR_DREP", 20, true), In("RMT_DREP", true), T("NOM_DREP", 50, true),
                                               T("RUT_DREP", 150, true), Bl("REP_PLAN")},
             L({"FOR_DREP", "RMT_DREP"}));

  // GN_DGRAF: saved charts per program (made by the host's chart library).
  r << Tabla("GN_DGRAF",
             Auditoria() + QList<TColumna>{T("FOR_DGRA", 20, true), In("RMT_DGRA", true), T("NOM_DGRA", 50),
                                           Bl("DEF_DGRA")},
             L({"FOR_DGRA", "RMT_DGRA"}));

  // GN_CWORD: Word mail-merge definitions per program.
  r << Tabla("GN_CWORD",
             Auditoria() + QList<TColumna>{F("FOR_CWOR", 20, true), In("RMT_CWOR", true), F("NOM_CWOR", 50),
                                           F("RUT_PLAN", 150), F("RUT_DATA", 150), F("CAM_GENE", 255)},
             L({"FOR_CWOR", "RMT_CWOR"}));

  // GN_REGLA: rules per program (only counted).
  r << Tabla("GN_REGLA",
             Auditoria() + QList<TColumna>{T("FOR_REGL", 20, true), In("RMT_REGL", true), T("NOM_REGL", 50),
                                           Me("DES_REGL")},
             L({"FOR_REGL", "RMT_REGL"}));

  // GN_PROGR: the suite's programs: name, path or address (BuscarPathProgramaArreglo) and help file.
  r << Tabla("GN_PROGR",
             Auditoria() + QList<TColumna>{T("COD_PROG", 20, true), T("NOM_PROG", 80), T("PAT_PROG", 255),
                                           Me("RTF_HELP")},
             L({"COD_PROG"}));

  // GN_NOTAS: notes and alerts of forms and records, columns in the notes window's order.
  r << Tabla("GN_NOTAS",
             QList<TColumna>{F("FOR_NOTA", 20, true), In("RMT_NOTA", true), F("CAM_NOTA", 8), F("CON_CAMP", 255),
                             T("ALE_NOTA", 1), T("TIP_ALER", 1), FH("FEC_ALER"), T("CUM_ALER", 1), F("TEM_NOTA", 50),
                             T("PRI_ALER", 1), T("COR_ALER", 1), F("USU_NOTA", 8), F("USU_ALTE", 8), FH("FEC_NOTA"),
                             F("DES_NOT1", 50), F("DES_NOT2", 50), F("DES_NOT3", 50), F("DES_NOT4", 50),
                             F("DES_NOT5", 50), T("MOS_NOTA", 1), Me("LIT_NOTA")} +
                 Auditoria(),
             L({"FOR_NOTA", "RMT_NOTA"}), {L({"FOR_NOTA", "USU_NOTA"})});

  // GN_NFILE: files attached to a note (by path).
  r << Tabla("GN_NFILE",
             Auditoria() + QList<TColumna>{F("FOR_NOTA", 20, true), In("RMT_NOTA", true), F("RUT_FILE", 250, true),
                                           F("DES_FILE", 255)},
             L({"FOR_NOTA", "RMT_NOTA", "RUT_FILE"}));

  // GN_CONOT: mail details of a note: the employees it concerns.
  r << Tabla("GN_CONOT",
             Auditoria() + QList<TColumna>{F("FOR_NOTA", 20, true), In("RMT_NOTA", true), Sm("COD_EMPR", true),
                                           Fl("COD_EMPL", true)},
             L({"FOR_NOTA", "RMT_NOTA", "COD_EMPR", "COD_EMPL"}));

  // GN_MONED: currencies (symbol read for the company's COD_MONE).
  r << Tabla("GN_MONED",
             Auditoria() + QList<TColumna>{Sm("COD_MONE", true), T("NOM_MONE", 40), F("INI_MONE", 3), T("SIM_MONE", 5)},
             L({"COD_MONE"}));

  // GN_VESQU: the schema upgrades applied to this database, one row per version (VersionEsquema.h).
  r << Tabla("GN_VESQU", {In("NRO_VERS", true), T("DES_VERS", 200), FH("FEC_APLI")}, L({"NRO_VERS"}));

  return r;
}
