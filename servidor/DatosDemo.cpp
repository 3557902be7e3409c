// The demo database: four companies with their employees, contracts, external persons, trees,
// cost centres, risk areas, work centres, parameters, feature flags, users and level assignments.
// Everything comes from fixed tables and one fixed-seed generator, so every run builds the same rows.
#include "DatosDemo.h"

#include "ClaveBuzon.h"

#include <QSet>
#include <deque>
#include <future>
#include <vector>

#include "Claves.h"
#include "Excepciones.h"
#include "Motor.h"

namespace {

// ---- Shared by the demo and the large data set ---------------------------------------------------

// A small generator with a fixed sequence on every machine and library (xorshift64*).
class TAzar {
 public:
  // Forces the lowest bit so that the state is never zero: the shifts and exclusive-ors would keep
  // a zero state at zero forever. Seeds 6 and 7 therefore give the same sequence.
  explicit TAzar(quint64 semilla) : FEstado(semilla | 1) {}
  // Scrambles the stored state in place and returns it times an odd constant, wrapping at 64 bits.
  // An added or removed call shifts the sequence for the draws after it.
  quint64 Siguiente() {
    FEstado ^= FEstado >> 12;
    FEstado ^= FEstado << 25;
    FEstado ^= FEstado >> 27;
    return FEstado * 0x2545F4914F6CDD1DULL;
  }
  // A whole number from `desde` to `hasta`, both included.
  int Entre(int desde, int hasta) { return desde + int(Siguiente() % quint64(qint64(hasta) - desde + 1)); }
  // Takes one draw from 1 to 100 whatever the percentage: 0 is never true, 100 is always true, and
  // 70 holds for the draws 1 to 70.
  bool Probabilidad(int porCiento) { return Entre(1, 100) <= porCiento; }
  // Picks an element with one draw. The list must not be empty, since Entre(0, -1) would divide by
  // zero. The result is a reference into the list, so with a temporary list it is good only until
  // the end of the full expression.
  template <class T>
  const T& Uno(const QList<T>& lista) {
    return lista[Entre(0, int(lista.size()) - 1)];
  }

 private:
  quint64 FEstado;
};

// Audit time of the generated rows: a fixed instant plus some minutes.
QDateTime Sello(int minutos) { return QDateTime(QDate(2024, 3, 1), QTime(8, 0)).addSecs(qint64(minutos) * 60); }

// Puts the three audit columns first, so a row for these columns has to begin with user, time and
// state, as Auditoria() and the `aud` lists do.
QStringList ConAuditoria(const QStringList& columnas) {
  return QStringList{QStringLiteral("ACT_USUA"), QStringLiteral("ACT_HORA"), QStringLiteral("ACT_ESTA")} + columnas;
}

// Rows for one table, inserted together.
struct TLote {
  QString Tabla;
  QStringList Columnas;
  QList<QVariantList> Filas;
};

void Insertar(TMotor& motor, const TLote& lote) { motor.InsertarLote(lote.Tabla, lote.Columnas, lote.Filas); }

// The caller's transaction when there is one, else one of its own, rolled back unless confirmed.
class TTransaccion {
 public:
  // Ownership is decided before anything is opened: with a transaction already open FPropia is
  // false, and this object then neither begins, commits nor rolls back.
  explicit TTransaccion(TMotor& motor) : FMotor(motor), FPropia(!motor.EnTransaccion()) {
    if (FPropia) FMotor.Comenzar();
  }
  // Rolls back on the way out of an exception. A failure of the rollback itself is swallowed,
  // because a destructor that throws during unwinding ends the program.
  ~TTransaccion() {
    if (FPropia && !FHecha) {
      try {
        FMotor.Deshacer();
      } catch (...) {
      }
    }
  }
  // Inside a caller's transaction this commits nothing; the rows become permanent when the caller
  // commits.
  void Confirmar() {
    FHecha = true;
    if (FPropia) FMotor.Confirmar();
  }

 private:
  TMotor& FMotor;
  bool FPropia;
  bool FHecha = false;
};

// One node of a tree. Padre holds the Numero of the parent, not its position in the list or its
// code.
struct TNodoArbol {
  int Numero = 0;  // RMT_ANIV
  int Padre = 0;   // RMT_ANTE, 0 at the top
  int Nivel = 1;   // NUM_NIVE
  int Codigo = 0;  // COD_NIVE, within its level
  int Ide = 0;     // IDE_NIVE
  QString Nombre;
  QVariant EstActi;  // null, blank, "N" (listed) or "S" (not listed)
  QString PerMovi = QStringLiteral("S");
  // A null EstActi reads as an empty text, so it counts as listed, like a blank or "N". A node
  // closed to movements is not listed whatever EstActi says.
  bool Listado() const { return EstActi.toString() != QLatin1String("S") && PerMovi == QLatin1String("S"); }
};

// A tree with its nodes in one flat list. Nodo() finds a node by subtraction, which works because
// the numbers are consecutive from PrimerNumero.
struct TArbol {
  int Empresa = 0;
  int Codigo = 0;
  QString Ide;
  QString Nombre;
  QString CapFija;
  int Niveles = 0;
  int PrimerNumero = 1;
  QList<TNodoArbol> Nodos;  // in level order, numbers PrimerNumero, PrimerNumero + 1, ...

  // With PrimerNumero 101, node 103 is element 2. The number must belong to this tree: 0, the
  // parent of a top node, has to be tested before the call.
  const TNodoArbol& Nodo(int numero) const { return Nodos[numero - PrimerNumero]; }
  // COD_NIV1..COD_NIV7 of a node: the codes of its ancestors and itself by level, 0 below it.
  QList<int> CodigosRuta(int numero) const {
    // Climbs from the node to the top and writes each code in the place of its level. A level 3
    // node of code 5 under code 2 under code 1 gives 1, 2, 5, 0, 0, 0, 0. Levels past 7 would not
    // fit.
    QList<int> r(7, 0);
    for (int n = numero; n != 0;) {
      const TNodoArbol& x = Nodo(n);
      r[x.Nivel - 1] = x.Codigo;
      n = x.Padre;
    }
    return r;
  }
  // The node and all its ancestors are listed by the tree picker.
  bool Alcanzable(int numero) const {
    // Stops at the first unlisted node on the way up. The walk is needed because states are given
    // to nodes one by one: a listed node can hang from an unlisted one.
    for (int n = numero; n != 0; n = Nodo(n).Padre)
      if (!Nodo(n).Listado()) return false;
    return true;
  }
};

QString NombreNodo(int nivel, int codigo) {
  static const QStringList prefijos = {"PRESIDENCIA", "VICEPRESIDENCIA", "DIRECCIÓN", "GERENCIA",
                                       "DEPARTAMENTO", "SECCIÓN",         "GRUPO"};
  static const QStringList temas = {"ADMINISTRATIVA", "FINANCIERA", "COMERCIAL", "DE OPERACIONES", "DE TALENTO HUMANO",
                                    "DE TECNOLOGÍA", "JURÍDICA", "DE LOGÍSTICA", "DE MERCADEO", "DE CALIDAD",
                                    "DE COMPRAS", "DE MANTENIMIENTO", "DE PRODUCCIÓN", "DE NÓMINA",
                                    "DE SEGURIDAD Y SALUD EN EL TRABAJO", "DE SERVICIO AL CLIENTE", "DE CONTABILIDAD",
                                    "DE TESORERÍA", "DE AUDITORÍA INTERNA", "DE PROYECTOS"};
  if (nivel == 1) {
    static const QStringList cimas = {"PRESIDENCIA", "JUNTA DIRECTIVA", "REVISORÍA FISCAL"};
    return codigo <= cimas.size() ? cimas[codigo - 1] : QStringLiteral("PRESIDENCIA %1").arg(codigo);
  }
  // The code picks the subject in a cycle of 20, and from the second round a number keeps the
  // names of a level apart. Level 7, code 45: subject (45 - 1) % 20 = 4, round 44 / 20 + 1 = 3, so
  // GRUPO DE TALENTO HUMANO 3.
  QString n = prefijos[nivel - 1] + QLatin1Char(' ') + temas[(codigo - 1) % temas.size()];
  if (codigo > temas.size()) n += QStringLiteral(" %1").arg((codigo - 1) / temas.size() + 1);
  return n;
}

// A tree with the given number of nodes per level. With a generator, parents are chosen at random
// and a few nodes are inactive or closed to movements; without one, parents are spread evenly.
TArbol GenerarArbol(int empresa, int codigo, const QString& ide, const QString& nombre, const QList<int>& porNivel,
                    const QString& capFija, int primerNumero, TAzar* azar) {
  TArbol a;
  a.Empresa = empresa;
  a.Codigo = codigo;
  a.Ide = ide;
  a.Nombre = nombre;
  a.CapFija = capFija;
  a.Niveles = int(porNivel.size());
  a.PrimerNumero = primerNumero;
  // Where the previous level begins in a.Nodos and how many nodes it has: the possible parents of
  // the level being made.
  int inicioAnterior = 0, tamAnterior = 0;
  for (int l = 0; l < porNivel.size(); ++l) {
    const int inicio = int(a.Nodos.size());
    for (int j = 0; j < porNivel[l]; ++j) {
      TNodoArbol n;
      // Numbers run on across levels without gaps, which TArbol::Nodo needs.
      n.Numero = primerNumero + int(a.Nodos.size());
      n.Nivel = l + 1;
      // The code starts at 1 in each level and begins again after 32767, so in a longer level a
      // code repeats while Numero and Ide stay unique in the tree.
      n.Codigo = j % 32767 + 1;
      n.Ide = int(a.Nodos.size()) + 1;
      if (l > 0) {
        // Without a generator, children go to parents in blocks: 5 children over 2 parents give k
        // = 0, 0, 0, 1, 1. The product is taken in 64 bits for large levels. The previous level
        // must have at least one node.
        const int k = azar ? azar->Entre(0, tamAnterior - 1) : int(qint64(j) * tamAnterior / porNivel[l]);
        n.Padre = a.Nodos[inicioAnterior + k].Numero;
      }
      n.Nombre = NombreNodo(n.Nivel, n.Codigo);
      if (azar) {
        // One draw decides the state. From level 3 down, 1 to 3 makes the node inactive and 4 or 5
        // closes it to movements; 6 to 15 gives "N", 16 to 22 a blank, and the rest stay null. On
        // levels 1 and 2 the draws 1 to 15 give "N", so those levels are always listed, which
        // NodoListado needs in order to finish.
        const int r = azar->Entre(1, 100);
        if (l >= 2 && r <= 3)
          n.EstActi = QStringLiteral("S");
        else if (l >= 2 && r <= 5)
          n.PerMovi = QStringLiteral("N");
        else if (r <= 15)
          n.EstActi = QStringLiteral("N");
        else if (r <= 22)
          n.EstActi = QStringLiteral(" ");
      }
      a.Nodos << n;
    }
    // Moved on only once the level is complete, as its nodes still look up parents in the previous
    // one.
    inicioAnterior = inicio;
    tamAnterior = porNivel[l];
  }
  return a;
}

QStringList ColumnasArbol() {
  return ConAuditoria({"COD_EMPR", "COD_ARBO", "IDE_ARBO", "NOM_ARBO", "CAN_NIVE", "CAP_FIJA"});
}
QStringList ColumnasAnive() {
  return ConAuditoria({"COD_EMPR", "COD_ARBO", "IDE_ARBO", "RMT_ANIV", "RMT_ANTE", "COD_NIVE", "NUM_NIVE", "IDE_NIVE",
                       "EST_ACTI", "PER_MOVI"});
}
QStringList ColumnasNivel() {
  return ConAuditoria({"COD_EMPR", "COD_ARBO", "IDE_ARBO", "NUM_NIVE", "COD_NIVE", "IDE_NIVE", "NOM_NIVE", "RMT_ANIV",
                       "RMT_ANTE"});
}
// Shared by the demo contracts and the large ones: a column added here needs a value in both
// `contrato` lambdas. With the audit columns there are 29.
QStringList ColumnasContrato() {
  return ConAuditoria({"COD_EMPR", "COD_EMPL", "NRO_CONT", "IND_ACTI", "FEC_INGR", "FEC_RETI", "COD_CARG", "COD_CCOS",
                       "COD_CENP", "COD_AREA", "COD_GPRO", "COD_TNOM", "TIP_CONT", "TIP_SALA", "FOR_PAGO", "COD_ARBO",
                       "IDE_ARBO", "COD_NIV1", "COD_NIV2", "COD_NIV3", "COD_NIV4", "COD_NIV5", "COD_NIV6", "COD_NIV7",
                       "RMT_NIVE", "SAL_BASI"});
}
// The order here is cost centre, risk area, work centre, while the contract columns put the work
// centre before the area. Rows for this list are built by the `fila` lambda and twice in
// CrearDatosGrandes.
QStringList ColumnasOrbel() {
  return ConAuditoria({"COD_EMPR", "COD_EMPL", "NRO_CONT", "COD_ARBO", "IDE_ARBO", "COD_NIV1", "COD_NIV2", "COD_NIV3",
                       "COD_NIV4", "COD_NIV5", "COD_NIV6", "COD_NIV7", "RMT_NIVE", "COD_CCOS", "COD_AREA", "COD_CENP",
                       "EMP_ORIG", "TIP_APLI", "CAS_CONT", "ADJ_GUID", "TIP_PERS"});
}

void AgregarArbol(const TArbol& a, TLote& arboles, TLote& anive, TLote& nivel, const QDateTime& sello,
                  const QString& usuario) {
  const QVariantList aud{usuario, sello, QStringLiteral("A")};
  arboles.Filas << aud + QVariantList{a.Empresa, a.Codigo, a.Ide, a.Nombre, a.Niveles, a.CapFija};
  for (const TNodoArbol& n : a.Nodos) {
    // The two rows hold the same node in different column orders: GN_ANIVE starts with number and
    // parent, GN_NIVEL ends with them. The values are integers, so a swapped pair would not show
    // as a type error.
    anive.Filas << aud + QVariantList{a.Empresa, a.Codigo, a.Ide, n.Numero, n.Padre, n.Codigo, n.Nivel, n.Ide, n.EstActi,
                                      n.PerMovi};
    nivel.Filas << aud + QVariantList{a.Empresa, a.Codigo, a.Ide, n.Nivel, n.Codigo, n.Ide, n.Nombre, n.Numero, n.Padre};
  }
}

// The company logo of the reports (BMP_REPO): a 24-bit Windows bitmap of 120 x 60 pixels with a
// frame, a disc and bands in the company's colour.
QByteArray LogoBmp(quint32 rgb, int variante) {
  // Rows of this format are padded to a multiple of 4 bytes; here (360 + 3) & ~3 leaves 360. The
  // pixels take 360 x 60 = 21600 bytes and the whole file 21654.
  const int an = 120, al = 60, fila = (an * 3 + 3) & ~3;
  const int datos = fila * al;
  // Filled with zeros, so header fields not written below, such as the compression, read as 0.
  QByteArray b(54 + datos, '\0');
  auto u16 = [&](int pos, quint16 v) {
    b[pos] = char(v & 0xFF);
    b[pos + 1] = char(v >> 8);
  };
  auto u32 = [&](int pos, quint32 v) {
    for (int i = 0; i < 4; ++i) b[pos + i] = char((v >> (8 * i)) & 0xFF);
  };
  // The file header: signature, total size and, at 10, where the pixels begin, after 14 bytes of
  // file header and 40 of image header.
  b[0] = 'B';
  b[1] = 'M';
  u32(2, quint32(b.size()));
  u32(10, 54);
  u32(14, 40);
  u32(18, an);
  // A positive height means the rows are stored from the bottom up, so y = 0 is the lowest row of
  // the picture.
  u32(22, al);
  u16(26, 1);
  u16(28, 24);
  u32(34, quint32(datos));
  u32(38, 2835);
  u32(42, 2835);
  // The colour comes as 0xRRGGBB, while a pixel is stored blue, green, red.
  const int r = int((rgb >> 16) & 0xFF), g = int((rgb >> 8) & 0xFF), az = int(rgb & 0xFF);
  for (int y = 0; y < al; ++y) {
    for (int x = 0; x < an; ++x) {
      const int dx = x - 30, dy = y - 30;
      const bool marco = x < 3 || y < 3 || x >= an - 3 || y >= al - 3;
      // A ring around (30, 30) with outer radius 22 and inner radius 10 + variante: variant 1
      // leaves a hole of 11, variant 4 one of 14. From 13 on nothing of it is drawn.
      const bool disco = dx * dx + dy * dy <= 22 * 22 && dx * dx + dy * dy >= (10 + variante) * (10 + variante);
      // An odd y / 8, cut to 12..47, gives three bands: rows 12 to 15, 24 to 31 and 40 to 47.
      const bool banda = x >= 60 && x < an - 8 && ((y / 8) % 2 == 1) && y >= 12 && y < al - 12;
      const bool color = marco || disco || banda;
      char* p = b.data() + 54 + y * fila + x * 3;
      p[0] = char(color ? az : 255);
      p[1] = char(color ? g : 255);
      p[2] = char(color ? r : 255);
    }
  }
  return b;
}

// ---- Fixed tables ---------------------------------------------------------------------------------

struct TEmpresaDemo {
  int Codigo;
  const char* Ini;
  const char* Nombre;
  double Nit;
  int Pais;
  int Moneda;
  const char* ModoNm;  // PE_CONFI.ASO_NIVE ("" = no row)
  const char* ModoSo;  // SO_PARAM.ASO_NIVE ("" = no row)
  const char* Flag8;   // GN_DIGIF Q0000008 ("" = no row)
  int Empleados;
  // Each entry must be at least 1, since the next level draws its parents from it, and at most 7
  // entries fit.
  QList<int> Niveles;  // nodes per level of the main "BI" tree
  quint32 Color;       // logo colour
};

// The modes D, C, T and O appear once each in ModoNm, so the payroll rows show all four. The
// company code is also used in arithmetic, such as the number of cost centres, so a new company
// needs more than a line here.
const QList<TEmpresaDemo>& Empresas() {
  static const QList<TEmpresaDemo> e = {
      {1, "QVXDEMO", "QUORVEX DEMOSTRACIÓN S.A.S.", 900123456, 169, 1, "D", "C", "S", 40, {2, 5, 10, 18, 30, 40, 45}, 0x1F4E79},
      {2, "ANDINAS", "INDUSTRIAS ANDINAS LTDA.", 860045123, 169, 1, "C", "O", "N", 30, {1, 4, 8, 14, 22, 30}, 0x7B2C2C},
      {3, "PACIFICO", "SERVICIOS DEL PACÍFICO S.A.", 800987654, 169, 1, "T", "D", "", 25, {1, 3, 7, 12, 20}, 0x2E6B30},
      {4, "QUITO", "COMERCIALIZADORA QUITO S.A.", 1790012345001, 218, 2, "O", "", "", 20, {1, 3, 6, 10, 15}, 0x8A5A00},
  };
  return e;
}

struct TUsuarioFijo {
  const char* Codigo;
  const char* Clave;
  const char* Tipo;
  const char* Derechos;
  int Empresa;
  // One GN_UEMPR row is made for each entry; an empty list leaves the user without companies.
  QList<int> Empresas;
  const char* Nombre;
  const char* Bloqueo;  // MEN_BLOQ; non-empty = blocked
  const char* Buzon;
  const char* ClaveBuzon;
  const char* Descripcion;
};

// Mailbox passwords are stored packed under the installation's key; "`" marks the packed form
// for the module, which hands the stored value to the host library that unpacks it.
QVariant ClaveBuzonGuardada(const char* clara, const char* usuario) {
  // No password gives NULL, not a packed empty text.
  if (!*clara) return {};
  return QStringLiteral("`") + EmpacarClaveBuzon(QString::fromUtf8(clara), QString::fromLatin1(usuario));
}

// CrearDatosDemo pairs these users with their hashes by position, which holds because the list is
// built once and never changes.
const QList<TUsuarioFijo>& Usuarios() {
  static const QList<TUsuarioFijo> u = {
      {"ADMIN", "Admin#2024", "C", "SSSSSSSSS", 1, {1, 2, 3, 4}, "ADMINISTRADOR DEL SISTEMA", "", "admin@quorvex.test",
       "correo-admin", "Tipo C con los nueve derechos, empresas 1 a 4"},
      {"CONSULTA", "Consulta#2024", "C", "NNNSSNNNN", 1, {1, 2}, "USUARIO DE CONSULTA", "", "consulta@quorvex.test", "",
       "Tipo C que solo consulta e imprime, empresas 1 y 2"},
      {"DIGITA", "Digita#2024", "D", "NNNNNSNNS", 1, {1, 3}, "DIGITADOR DE NÓMINA", "", "digita@quorvex.test",
       "correo-digita", "Tipo D: edita; actualización en grupo por registro y borrado en grupo general, empresas 1 y 3"},
      {"AUDITOR", "Auditor#2024", "A", "NNNSSNNNN", 1, {1, 2, 3, 4}, "AUDITOR INTERNO", "", "", "",
       "Tipo A (auditor): consulta, imprime y ve la auditoría, empresas 1 a 4"},
      {"ANDINAS", "Andinas#2024", "C", "SSSSSNNNN", 2, {2, 3}, "ANALISTA INDUSTRIAS ANDINAS", "", "andinas@quorvex.test",
       "correo-andinas", "Tipo C de la empresa 2, empresas 2 y 3"},
      {"PARCIAL", "Parcial#2024", "C", "SSN", 1, {1}, "USUARIO DERECHOS PARCIALES", "", "", "",
       "Tipo C con menos de nueve derechos (no se restringe nada), empresa 1"},
      {"BLOQUEO", "Bloqueo#2024", "C", "SSSSSSSSS", 1, {1}, "USUARIO BLOQUEADO",
       "Usuario bloqueado por el administrador del sistema. Comuníquese con Talento Humano.", "", "",
       "Tipo C bloqueado (IND_BLOQ = S)"},
      {"SINEMPR", "Sinempr#2024", "C", "SSSSSSSSS", 1, {}, "USUARIO SIN EMPRESAS", "", "", "",
       "Tipo C sin empresas asignadas en GN_UEMPR"},
  };
  return u;
}

const QStringList KNombresHombre = {"CARLOS ANDRÉS", "JUAN PABLO", "LUIS FERNANDO", "JORGE ENRIQUE", "ANDRÉS FELIPE",
                                    "DIEGO ALEJANDRO", "JOSÉ MIGUEL", "SANTIAGO", "JULIÁN DAVID", "CAMILO ERNESTO",
                                    "MAURICIO", "HERNÁN DARÍO", "FABIÁN", "SERGIO IVÁN", "RICARDO", "ÓSCAR EDUARDO"};
const QStringList KNombresMujer = {"MARÍA FERNANDA", "ANA MARÍA", "LAURA CAMILA", "DIANA PATRICIA", "PAOLA ANDREA",
                                   "NATALIA", "CLAUDIA MARCELA", "LUZ ÁNGELA", "VALENTINA", "SANDRA MILENA",
                                   "CATALINA", "ÁNGELA MARÍA", "JULIANA", "MÓNICA", "LORENA", "ISABEL CRISTINA"};
// At least two different surnames are needed, or the loop in PersonasDe that draws a second,
// different one would not end.
const QStringList KApellidos = {"GÓMEZ", "RODRÍGUEZ", "MARTÍNEZ", "GARCÍA", "LÓPEZ", "HERNÁNDEZ", "GONZÁLEZ", "PÉREZ",
                                "SÁNCHEZ", "RAMÍREZ", "TORRES", "DÍAZ", "VARGAS", "MORENO", "ROJAS", "CASTRO",
                                "JIMÉNEZ", "RESTREPO", "OSORIO", "CÁRDENAS", "MEJÍA", "OSPINA", "ARANGO", "BETANCOURT",
                                "SALAZAR", "QUINTERO", "VALENCIA", "MUÑOZ", "ZULUAGA", "PATIÑO"};
const QStringList KCalles = {"CALLE", "CARRERA", "AVENIDA", "DIAGONAL", "TRANSVERSAL"};
const QStringList KCargos = {"GER01", "DIR02", "ANA03", "AUX04", "TEC05", "COO06", "ASI07", "OPE08"};

struct TCodNom {
  int Codigo;
  const char* Nombre;
};
// The order matters: company 1 gets all eight and each later company loses one more from the end.
const QList<TCodNom> KCentrosCosto = {{100, "ADMINISTRACIÓN GENERAL"}, {110, "GERENCIA"},
                                      {200, "PRODUCCIÓN"},             {210, "PLANTA PRINCIPAL"},
                                      {300, "VENTAS Y MERCADEO"},      {400, "LOGÍSTICA Y DISTRIBUCIÓN"},
                                      {500, "TALENTO HUMANO"},         {600, "TECNOLOGÍA DE LA INFORMACIÓN"}};
const QList<TCodNom> KAreas = {{1, "RIESGO I - OFICINAS"},
                               {2, "RIESGO II - BODEGAS"},
                               {3, "RIESGO III - PLANTA"},
                               {4, "RIESGO IV - TRANSPORTE"},
                               {5, "RIESGO V - TRABAJO EN ALTURAS"}};
const QList<TCodNom> KCentrosTrabajo = {{1, "SEDE PRINCIPAL BOGOTÁ"}, {2, "PLANTA FUNZA"},
                                        {3, "OFICINA MEDELLÍN"},      {4, "BODEGA CALI"},
                                        {5, "SUCURSAL BARRANQUILLA"}, {6, "TRABAJO EN CASA"}};
const QList<TCodNom> KCentrosTrabajoQuito = {{1, "OFICINA QUITO"}, {2, "BODEGA GUAYAQUIL"}, {3, "TRABAJO EN CASA"}};

struct TTerceroFijo {
  double Codigo;
  const char* Nombre;
  const char* Apellido;  // "" for firms
  const char* Documento;
};
// The order matters: companies 3 and 4 take the first five, and companies 2 to 4 use the third
// entry as the external person of their assignments.
const QList<TTerceroFijo> KTerceros = {
    {900555111, "CONSULTORES ASOCIADOS DEL NORTE S.A.S.", "", "NI"},
    {900666222, "SERVICIOS TEMPORALES EFICAZ S.A.", "", "NI"},
    {19345678, "GUILLERMO", "PARRA SUÁREZ", "CC"},
    {43567890, "ROSA ELENA", "CARDONA VÉLEZ", "CC"},
    {80123987, "ÉDGAR", "NIÑO BERMÚDEZ", "CC"},
    {1098765432, "SOFÍA", "ARISTIZÁBAL LONDOÑO", "CC"},
    {830111222, "AUDITORES Y REVISORES LTDA.", "", "NI"},
    {7654321, "PEDRO NEL", "ACEVEDO RÍOS", "CE"},
};

const QString KUsuarioCarga = QStringLiteral("ADMIN");

// ---- Generated persons -------------------------------------------------------------------------

struct TEmpleadoDemo {
  double Codigo;
  QString Nombre, Apellido, Sexo;
  QDate Nacimiento;
};

// What is remembered of each contract row, so that Asignaciones can choose among active contracts
// without reading the database.
struct TContratoDemo {
  int Empresa;
  double Empleado;
  QString Numero;
  QString Indicador;  // A, I, P, J, B
};

QString SinTildes(const QString& s) {
  // The decomposed form splits an accented letter into its base and a mark, and the marks are
  // dropped: MUÑOZ becomes MUNOZ.
  QString d = s.normalized(QString::NormalizationForm_D);
  QString r;
  for (QChar c : d)
    if (c.category() != QChar::Mark_NonSpacing) r += c;
  return r;
}

// Joins the first word of the name and of the surname: JOSÉ MIGUEL and MUÑOZ PATIÑO give
// jose.munoz before the @. Nothing makes it unique, so two employees can share one.
QString Correo(const TEmpleadoDemo& e, const QString& dominio) {
  const QString n = SinTildes(e.Nombre.section(QLatin1Char(' '), 0, 0)).toLower();
  const QString a = SinTildes(e.Apellido.section(QLatin1Char(' '), 0, 0)).toLower();
  return n + QLatin1Char('.') + a + QLatin1Char('@') + dominio;
}

// ---- The builder ------------------------------------------------------------------------------

class TConstructorDemo {
 public:
  explicit TConstructorDemo(TMotor& motor) : FMotor(motor), FAzar(20240301) {}

  // Fills the batches in memory step by step; only Guardar writes. Catalogues and trees come
  // before persons, because contracts refer to them, and persons before Asignaciones, which picks
  // contracts and, for company 1, a node of company 2's tree. Moving a step also moves its draws
  // and so changes the rows.
  void Construir(const QList<QPair<QString, QString>>& claves) {
    Monedas();
    EmpresasYParametros();
    for (const TEmpresaDemo& e : Empresas()) {
      Catalogos(e);
      ArbolesDe(e);
    }
    for (const TEmpresaDemo& e : Empresas()) PersonasDe(e);
    Asignaciones();
    UsuariosYClaves(claves);
    Programas();
    Notas();
    Guardar();
  }

 private:
  // Finds the batch of a table or starts it. The columns count only on the first call for a table;
  // later calls get the batch as it was made.
  TLote& Lote(const QString& tabla, const QStringList& columnas) {
    for (TLote& l : FLotes)
      if (l.Tabla == tabla) return l;
    FLotes.push_back(TLote{tabla, columnas, {}});
    return FLotes.back();
  }
  // Tables are written in the order in which they were first asked for.
  void Guardar() {
    for (const TLote& l : FLotes) Insertar(FMotor, l);
  }
  // Each call moves the clock one minute, so audit times grow in the order the rows are made.
  QVariantList Auditoria() { return {KUsuarioCarga, Sello(FMinuto++), QStringLiteral("A")}; }

  void Monedas() {
    TLote& l = Lote("GN_MONED", ConAuditoria({"COD_MONE", "NOM_MONE", "INI_MONE", "SIM_MONE"}));
    l.Filas << Auditoria() + QVariantList{1, QStringLiteral("PESO COLOMBIANO"), QStringLiteral("COP"), QStringLiteral("$")}
            << Auditoria() + QVariantList{2, QStringLiteral("DÓLAR ESTADOUNIDENSE"), QStringLiteral("USD"), QStringLiteral("US$")}
            << Auditoria() + QVariantList{3, QStringLiteral("EURO"), QStringLiteral("EUR"), QStringLiteral("€")};
  }

  void EmpresasYParametros() {
    // The row is put together below in three parts of 10, 7 and 5 values after the audit ones, and
    // they must follow this order of columns.
    TLote& emp = Lote("GN_EMPRE", ConAuditoria({"COD_EMPR", "INI_EMPR", "NOM_EMPR", "BMP_REPO", "NIT_EMPR", "PAI_EMPR",
                                                "COD_MONE", "COD_LANG", "EMP_DEFA", "COD_DIFL", "SER_CORR", "PUE_RTOC",
                                                "USA_ESSL", "USA_EXCH", "USA_ETLS", "USA_GMAI", "VER_TLSS", "UNI_DADE",
                                                "UNI_DADS", "CEN_TAVO", "TER_MINA", "FOR_CTVO"}));
    TLote& nm = Lote("PE_CONFI", ConAuditoria({"COD_EMPR", "ASO_NIVE"}));
    TLote& so = Lote("SO_PARAM", ConAuditoria({"COD_EMPR", "ASO_NIVE"}));
    TLote& dig = Lote("GN_DIGIF", ConAuditoria({"COD_VARI", "COD_PAIS", "COD_EMPR", "VAL_VARI", "TIP_DATO", "DES_VARI",
                                                "EMP_VARI", "PAI_VARI"}));
    const QString desc8 = QStringLiteral(
        "Asignación de niveles por centro de costo: permite registrar centros de costo sin área de riesgo");
    const QString desc241 = QStringLiteral("Muestra en los reportes la descripción de los filtros de Query By Example");
    for (const TEmpresaDemo& e : Empresas()) {
      const bool principal = e.Codigo == 1;
      const bool dolares = e.Moneda == 2;
      QVariantList f = Auditoria();
      f << e.Codigo << QString::fromUtf8(e.Ini) << QString::fromUtf8(e.Nombre) << LogoBmp(e.Color, e.Codigo) << e.Nit
        // Company 4 works in language 2 (English; apps/quorvex-traductor serves it).
        << e.Pais << e.Moneda << (e.Codigo == 4 ? 2 : 0) << QString::fromLatin1(principal ? "S" : "N") << e.Codigo;
      // Both branches must add seven values, or the ones after them land in the wrong columns.
      if (principal)
        f << QStringLiteral("127.0.0.1") << 8025 << QStringLiteral("N") << QStringLiteral("N") << QStringLiteral("N")
          << QStringLiteral("N") << 2;
      else
        f << QVariant() << QVariant() << QVariant() << QVariant() << QVariant() << QVariant() << QVariant();
      // Five values in each branch: pesos for company 1, dollars for a company whose currency is
      // 2, NULL for the others.
      if (principal)
        f << QStringLiteral("PESO") << QStringLiteral("PESOS") << QStringLiteral("CENTAVOS") << QStringLiteral("MCTE")
          << QStringLiteral("$U");
      else if (dolares)
        f << QStringLiteral("DÓLAR") << QStringLiteral("DÓLARES") << QStringLiteral("CENTAVOS") << QStringLiteral("USD")
          << QStringLiteral("$U");
      else
        f << QVariant() << QVariant() << QVariant() << QVariant() << QVariant();
      emp.Filas << f;
      // An empty mode leaves the company without a row, and Asignaciones then skips it for that
      // type.
      if (*e.ModoNm) nm.Filas << Auditoria() + QVariantList{e.Codigo, QString::fromLatin1(e.ModoNm)};
      if (*e.ModoSo) so.Filas << Auditoria() + QVariantList{e.Codigo, QString::fromLatin1(e.ModoSo)};
      if (*e.Flag8)
        dig.Filas << Auditoria() + QVariantList{QStringLiteral("Q0000008"), e.Pais, e.Codigo, QString::fromLatin1(e.Flag8),
                                                QStringLiteral("C"), desc8, e.Codigo, e.Pais};
    }
    // Q0000241 for every company and country, and again for company 1 (listed twice there).
    dig.Filas << Auditoria() + QVariantList{QStringLiteral("Q0000241"), 0, 0, QStringLiteral("S"), QStringLiteral("C"),
                                            desc241, 0, 0}
              << Auditoria() + QVariantList{QStringLiteral("Q0000241"), 169, 1, QStringLiteral("S"), QStringLiteral("C"),
                                            desc241, 1, 169};
    TLote& dd = Lote("GN_DDIGI", {"COD_PROG", "COD_VARI"});
    for (const char* p : {"QPzOrbel", "QSoOrbel"})
      dd.Filas << QVariantList{QString::fromLatin1(p), QStringLiteral("Q0000008")}
               << QVariantList{QString::fromLatin1(p), QStringLiteral("Q0000241")};
    dd.Filas << QVariantList{QStringLiteral("QEdOrbel"), QStringLiteral("Q0000241")};

    TLote& web = Lote("GN_WEBSE", ConAuditoria({"TIP_SERV", "RMT_WEBS", "NOM_WEBS", "WES_URLU"}));
    web.Filas << Auditoria() + QVariantList{QStringLiteral("EML"), 1, QStringLiteral("Servicio de traducción de idiomas"),
                                            QStringLiteral("http://127.0.0.1:54310/SQWsAesml.svc/soap")}
              << Auditoria() + QVariantList{QStringLiteral("WEB"), 1, QStringLiteral("Portal de ayudas Quorvex"),
                                            QStringLiteral("http://127.0.0.1:8080/quorvex")};
  }

  // Names of a company other than the first carry its initials, so that the origin company of a
  // row shows in the names it looks up.
  static QString ConSufijo(const char* nombre, const TEmpresaDemo& e, int maximo) {
    // Company 2's cost centre 110 becomes GERENCIA (ANDINAS). The cut comes last and counts the
    // suffix too, so a name near `maximo` loses the end of its initials.
    QString n = QString::fromUtf8(nombre);
    if (e.Codigo != 1) n += QStringLiteral(" (%1)").arg(QString::fromUtf8(e.Ini));
    return n.left(maximo);
  }

  void Catalogos(const TEmpresaDemo& e) {
    TLote& cc = Lote("GN_CCOST", ConAuditoria({"COD_EMPR", "COD_CCOS", "NOM_CCOS"}));
    TLote& ar = Lote("SO_AREAS", ConAuditoria({"COD_EMPR", "COD_AREA", "NOM_AREA", "CLA_RIES"}));
    TLote& ct = Lote("NM_CENTP", ConAuditoria({"COD_EMPR", "COD_CENP", "NOM_CENP"}));
    const int nCc = KCentrosCosto.size() - (e.Codigo - 1);  // 8, 7, 6, 5
    for (int i = 0; i < nCc; ++i) {
      cc.Filas << Auditoria() + QVariantList{e.Codigo, KCentrosCosto[i].Codigo, ConSufijo(KCentrosCosto[i].Nombre, e, 90)};
      // The codes are kept by company so that contracts and assignments draw only ones that exist
      // there.
      FCentrosCosto[e.Codigo] << KCentrosCosto[i].Codigo;
    }
    for (const TCodNom& a : KAreas) {
      ar.Filas << Auditoria() + QVariantList{e.Codigo, a.Codigo, ConSufijo(a.Nombre, e, 60), a.Codigo};
      FAreas[e.Codigo] << a.Codigo;
    }
    for (const TCodNom& c : (e.Pais == 169 ? KCentrosTrabajo : KCentrosTrabajoQuito)) {
      ct.Filas << Auditoria() + QVariantList{e.Codigo, c.Codigo, ConSufijo(c.Nombre, e, 40)};
      FCentrosTrabajo[e.Codigo] << c.Codigo;
    }
  }

  void ArbolesDe(const TEmpresaDemo& e) {
    // The main tree of the module's kind "BI", code 1; company 1 also has a second offered tree,
    // a tree that is not offered (CAP_FIJA 'N') and a tree of another kind with the same code.
    QList<TArbol> arboles;
    // The main tree must be the first of the list, as FArbolPrincipal takes arboles.first().
    // Numbers start at 101 in each tree, so a node number alone does not tell the tree; its code
    // and kind are needed too.
    arboles << GenerarArbol(e.Codigo, 1, QStringLiteral("BI"), QStringLiteral("ESTRUCTURA ORGANIZACIONAL"), e.Niveles,
                            QStringLiteral("S"), 101, &FAzar);
    if (e.Codigo == 1) {
      arboles << GenerarArbol(1, 2, QStringLiteral("BI"), QStringLiteral("ESTRUCTURA DE PROYECTOS"), {1, 2, 3, 4, 5},
                              QStringLiteral("S"), 101, &FAzar)
              << GenerarArbol(1, 3, QStringLiteral("BI"), QStringLiteral("ESTRUCTURA 2019 (HISTÓRICA)"), {1, 1, 2, 2, 3},
                              QStringLiteral("N"), 101, &FAzar)
              << GenerarArbol(1, 1, QStringLiteral("PR"), QStringLiteral("ÁRBOL PRESUPUESTAL"), {1, 2, 3, 4, 4},
                              QStringLiteral("S"), 101, &FAzar);
    }
    for (const TArbol& a : arboles) {
      AgregarArbol(a, Lote("GN_ARBOL", ColumnasArbol()), Lote("GN_ANIVE", ColumnasAnive()),
                   Lote("GN_NIVEL", ColumnasNivel()), Sello(FMinuto++), KUsuarioCarga);
    }
    FArbolPrincipal.insert(e.Codigo, arboles.first());
  }

  // A listed node (active and open to movements) of a company's main tree, at random.
  const TNodoArbol& NodoListado(int empresa) {
    // Draws nodes until one is listed. It ends because GenerarArbol leaves the first two levels
    // listed, and it needs ArbolesDe to have run for the company. Ancestors are not looked at. The
    // reference points into FArbolPrincipal and holds while no tree is added.
    const TArbol& a = FArbolPrincipal[empresa];
    for (;;) {
      const TNodoArbol& n = a.Nodos[FAzar.Entre(0, int(a.Nodos.size()) - 1)];
      if (n.Listado()) return n;
    }
  }

  void PersonasDe(const TEmpresaDemo& e) {
    TLote& bi = Lote("BI_EMPLE", ConAuditoria({"COD_EMPR", "COD_EMPL", "NOM_EMPL", "APE_EMPL", "TIP_DOCU", "COD_INTE",
                                               "SEX_EMPL", "NAC_IONA", "FEC_NACI", "EST_CIVI", "REL_EMPL", "DIR_EMPL",
                                               "TEL_EMPL", "EMA_EMPL"}));
    TLote& nc = Lote("NM_CONTR", ColumnasContrato());
    const QString dominio = SinTildes(QString::fromUtf8(e.Ini)).toLower() + QStringLiteral(".test");

    QList<TEmpleadoDemo> empleados;
    // The employees with known codes go in first: this gives the first of them the contract
    // numbers 100001 and 100002, which Asignaciones relies on.
    if (e.Codigo == 1) {
      empleados << TEmpleadoDemo{KDemoEmpleadoDosContratos, QStringLiteral("CARLOS ANDRÉS"), QStringLiteral("GÓMEZ RESTREPO"),
                                 QStringLiteral("M"), QDate(1980, 5, 14)}
                << TEmpleadoDemo{KDemoEmpleadoInactivo, QStringLiteral("MARÍA FERNANDA"), QStringLiteral("LÓPEZ OSPINA"),
                                 QStringLiteral("F"), QDate(1975, 11, 2)};
    }
    if (e.Codigo <= 2)
      empleados << TEmpleadoDemo{KDemoEmpleadoDosEmpresas, QStringLiteral("JUAN PABLO"), QStringLiteral("MARTÍNEZ ARANGO"),
                                 QStringLiteral("M"), QDate(1990, 2, 27)};
    // The fixed codes are reserved before any is drawn. The set lasts through all companies, so a
    // drawn code is never given twice, not even in another company.
    for (const TEmpleadoDemo& x : empleados) FCodigosUsados.insert(x.Codigo);
    while (empleados.size() < e.Empleados) {
      TEmpleadoDemo x;
      do {
        // About seven in ten codes have eight digits; the rest run from 1000000000 to 1099999999.
        x.Codigo = FAzar.Probabilidad(70) ? double(FAzar.Entre(10000000, 99999999))
                                          : double(1000000000LL + FAzar.Entre(0, 99999999));
      } while (FCodigosUsados.contains(x.Codigo));
      FCodigosUsados.insert(x.Codigo);
      const bool mujer = FAzar.Probabilidad(50);
      x.Sexo = mujer ? QStringLiteral("F") : QStringLiteral("M");
      x.Nombre = FAzar.Uno(mujer ? KNombresMujer : KNombresHombre);
      QString a1 = FAzar.Uno(KApellidos), a2;
      do a2 = FAzar.Uno(KApellidos);
      while (a2 == a1);
      x.Apellido = a1 + QLatin1Char(' ') + a2;
      // Days stop at 28 so that the date exists in any month.
      x.Nacimiento = QDate(FAzar.Entre(1962, 2002), FAzar.Entre(1, 12), FAzar.Entre(1, 28));
      empleados << x;
    }

    int secuencia = 0;
    // Adds one contract row and remembers it in FContratos. Each call takes the next number of the
    // company, so the order of the calls below fixes the numbers.
    auto contrato = [&](const TEmpleadoDemo& x, const QString& indicador) {
      // Company 2, third contract: 2 * 100000 + 3 = 200003.
      const QString numero = QString::number(e.Codigo * 100000 + ++secuencia);
      const QDate ingreso(FAzar.Entre(2005, 2023), FAzar.Entre(1, 12), FAzar.Entre(1, 28));
      // Anything but "A" counts as ended and gets an end date 200 to 1800 days after the start, so
      // "P", "J" and "B" have one too.
      const bool retirado = indicador != QLatin1String("A");
      const TNodoArbol& nodo = NodoListado(e.Codigo);
      const TArbol& arbol = FArbolPrincipal[e.Codigo];
      // The row carries the node's number and also the codes of its whole path, taken from the
      // same tree so that they agree.
      const QList<int> ruta = arbol.CodigosRuta(nodo.Numero);
      // In currency 2, 460 to 5000 in steps of 10; otherwise 1300000 to 15000000 in steps of 1000.
      const double salario = e.Moneda == 2 ? double(FAzar.Entre(46, 500) * 10) : double(FAzar.Entre(1300, 15000) * 1000);
      QVariantList f = Auditoria();
      // The values follow ColumnasContrato. The chained << runs from left to right, so moving a
      // column also moves its draw. Repeated entries in the short lists raise their odds: "B"
      // comes out three times in four.
      f << e.Codigo << x.Codigo << numero << indicador << ingreso
        << (retirado ? QVariant(ingreso.addDays(FAzar.Entre(200, 1800))) : QVariant()) << FAzar.Uno(KCargos)
        << FAzar.Uno(FCentrosCosto[e.Codigo]) << FAzar.Uno(FCentrosTrabajo[e.Codigo]) << FAzar.Uno(FAreas[e.Codigo])
        << FAzar.Entre(1, 3) << FAzar.Entre(1, 2) << FAzar.Uno(QStringList{"TI", "TF", "OL", "AP"})
        << FAzar.Uno(QStringList{"B", "B", "B", "I"}) << FAzar.Uno(QStringList{"T", "T", "C", "E"}) << arbol.Codigo
        << arbol.Ide;
      for (int n = 0; n < 7; ++n) f << ruta[n];
      f << nodo.Numero << salario;
      nc.Filas << f;
      FContratos << TContratoDemo{e.Codigo, x.Codigo, numero, indicador};
    };

    for (int i = 0; i < empleados.size(); ++i) {
      const TEmpleadoDemo& x = empleados[i];
      // No draw is made for country 218; elsewhere about 8 in 100 are foreign, which also sets the
      // document type to CE below.
      const QString nacion = e.Pais == 218 ? QStringLiteral("ECUATORIANA")
                                           : (FAzar.Probabilidad(8) ? QStringLiteral("VENEZOLANA") : QStringLiteral("COLOMBIANA"));
      QVariantList f = Auditoria();
      f << e.Codigo << x.Codigo << x.Nombre << x.Apellido
        << (nacion == QLatin1String("VENEZOLANA") ? QStringLiteral("CE") : QStringLiteral("CC"))
        << QStringLiteral("E%1-%2").arg(e.Codigo).arg(i + 1, 4, 10, QLatin1Char('0')) << x.Sexo << nacion << x.Nacimiento
        << FAzar.Uno(QStringList{"S", "C", "C", "U", "D", "V"}) << QString::number(qlonglong(x.Codigo))
        << QStringLiteral("%1 %2 # %3-%4")
               .arg(FAzar.Uno(KCalles))
               .arg(FAzar.Entre(1, 150))
               .arg(FAzar.Entre(1, 99))
               .arg(FAzar.Entre(1, 99))
        << QStringLiteral("3%1").arg(FAzar.Entre(100000000, 229999999)) << Correo(x, dominio);
      bi.Filas << f;

      if (x.Codigo == KDemoEmpleadoDosContratos) {
        contrato(x, QStringLiteral("A"));
        contrato(x, QStringLiteral("A"));
      } else if (x.Codigo == KDemoEmpleadoInactivo) {
        contrato(x, QStringLiteral("I"));
        contrato(x, QStringLiteral("I"));
      } else if (x.Codigo == KDemoEmpleadoDosEmpresas) {
        contrato(x, QStringLiteral("A"));
      } else {
        // Some have an older, finished contract; a few are pensioned, on leave or blocked.
        if (FAzar.Probabilidad(20)) contrato(x, QStringLiteral("I"));
        // The draws 1 to 94 give an active contract, 95 and 96 "P", 97 and 98 "J", 99 and 100 "B".
        // The older contract, if any, was added before and so has the lower number.
        const int r = FAzar.Entre(1, 100);
        contrato(x, r <= 94 ? QStringLiteral("A") : (r <= 96 ? QStringLiteral("P") : (r <= 98 ? QStringLiteral("J") : QStringLiteral("B"))));
      }
    }

    TLote& te = Lote("GN_TERCE", ConAuditoria({"COD_EMPR", "COD_TERC", "NOM_TERC", "APE_TERC", "TIP_DOCU", "DIR_TERC",
                                               "TEL_TERC", "EMA_TERC"}));
    // Companies 1 and 2 have all eight external persons, 3 and 4 the first five.
    const int nTerceros = e.Codigo <= 2 ? KTerceros.size() : 5;
    for (int i = 0; i < nTerceros; ++i) {
      const TTerceroFijo& t = KTerceros[i];
      te.Filas << Auditoria() + QVariantList{e.Codigo, t.Codigo, QString::fromUtf8(t.Nombre),
                                             *t.Apellido ? QVariant(QString::fromUtf8(t.Apellido)) : QVariant(),
                                             QString::fromLatin1(t.Documento),
                                             QStringLiteral("%1 %2 # %3-%4")
                                                 .arg(FAzar.Uno(KCalles))
                                                 .arg(FAzar.Entre(1, 150))
                                                 .arg(FAzar.Entre(1, 99))
                                                 .arg(FAzar.Entre(1, 99)),
                                             QStringLiteral("60%1").arg(FAzar.Entre(12000000, 89999999)),
                                             QStringLiteral("contacto%1@terceros.test").arg(i + 1)};
      // Kept in catalogue order, because Asignaciones takes the element at index 2.
      FTerceros[e.Codigo] << t.Codigo;
    }
  }

  // Header and assignment rows of PZ_ORBEL for every company and application type with a mode.
  void Asignaciones() {
    TLote& pz = Lote("PZ_ORBEL", ColumnasOrbel());
    QSet<QString> llaves;
    // Adds one row unless an equal one is there already. Without a tree and node, the row has -1
    // and "-1" for the tree, NULL in the seven levels and -1 for the node; with zeros in the three
    // centres as well, it is a person's header row.
    auto fila = [&](int empresa, double persona, const QString& contrato, const QString& tipApli, const QString& tipPers,
                    const TArbol* arbol, const TNodoArbol* nodo, int ccos, int area, int cenp, int empOrig) {
      const QList<int> ruta = arbol && nodo ? arbol->CodigosRuta(nodo->Numero) : QList<int>(7, 0);
      QVariantList f = Auditoria();
      f << empresa << persona << contrato << (arbol ? arbol->Codigo : -1) << (arbol ? arbol->Ide : QStringLiteral("-1"));
      for (int n = 0; n < 7; ++n) f << (nodo ? QVariant(ruta[n]) : QVariant());
      f << (nodo ? nodo->Numero : -1) << ccos << area << cenp << empOrig << tipApli << QVariant() << QVariant() << tipPers;
      // Positions 6, 7 and 15 of f are tree code, tree kind and node number, counted with the
      // three audit values; a column added before them must move these indexes. The person is
      // printed with 'f' because the default format keeps six digits: 1012345678 would become
      // 1.01235e+09 and different persons could share a key.
      const QString llave = QStringList{QString::number(empresa), QString::number(persona, 'f', 0), contrato,
                                        f[6].toString(), f[7].toString(), f[15].toString(), QString::number(ccos),
                                        QString::number(area), QString::number(cenp), QString::number(empOrig), tipApli}
                                .join(QLatin1Char('|'));
      // A repeated draw is dropped without a replacement, so a person can end with fewer
      // assignments than were drawn.
      if (llaves.contains(llave)) return;
      llaves.insert(llave);
      pz.Filas << f;
    };

    for (const TEmpresaDemo& e : Empresas()) {
      for (const QString& tipo : {QStringLiteral("NM"), QStringLiteral("SO"), QStringLiteral("ED")}) {
        // The mode is the company's own setting for NM and SO; ED has none and is always "D".
        const QString modo = tipo == QLatin1String("NM")   ? QString::fromLatin1(e.ModoNm)
                             : tipo == QLatin1String("SO") ? QString::fromLatin1(e.ModoSo)
                                                           : QStringLiteral("D");
        if (modo.isEmpty()) continue;
        // Persons: five active contracts of the company (the two-contract employee first in
        // company 1, on one of his contracts) and, for NM and SO, one external person.
        QList<TContratoDemo> elegidos;
        // Contract 100001 ends in 1 and 100002 does not, so one of the two is chosen. Other
        // companies do not have this employee and start with an empty list.
        for (const TContratoDemo& c : FContratos)
          if (c.Empresa == e.Codigo && c.Indicador == QLatin1String("A") && c.Empleado == KDemoEmpleadoDosContratos &&
              c.Numero.endsWith(QLatin1Char('1')))
            elegidos << c;
        QList<TContratoDemo> activos;
        for (const TContratoDemo& c : FContratos)
          if (c.Empresa == e.Codigo && c.Indicador == QLatin1String("A") && c.Empleado != KDemoEmpleadoDosContratos)
            activos << c;
        // Draws until five different employees are chosen, compared by employee and not by
        // contract. The company needs that many with an active contract, or the loop would not
        // end.
        while (elegidos.size() < 5) {
          const TContratoDemo& c = FAzar.Uno(activos);
          bool repetido = false;
          for (const TContratoDemo& y : elegidos) repetido = repetido || y.Empleado == c.Empleado;
          if (!repetido) elegidos << c;
        }
        struct TPersona {
          double Codigo;
          QString Contrato, Tipo;
        };
        QList<TPersona> personas;
        for (const TContratoDemo& c : elegidos) personas << TPersona{c.Empleado, c.Numero, QStringLiteral("E")};
        // External persons have no contract, so their rows carry "0".
        if (tipo != QLatin1String("ED"))
          personas << TPersona{e.Codigo == 1 ? KDemoTercero : FTerceros[e.Codigo][2], QStringLiteral("0"), QStringLiteral("T")};

        for (int p = 0; p < personas.size(); ++p) {
          const TPersona& x = personas[p];
          fila(e.Codigo, x.Codigo, x.Contrato, tipo, x.Tipo, nullptr, nullptr, 0, 0, 0, e.Codigo);
          // The last employee of each list is a header row without assignments yet.
          if (p == int(elegidos.size()) - 1) continue;
          const int n = FAzar.Entre(1, 3);
          for (int k = 0; k < n; ++k) {
            if (modo == QLatin1String("D")) {
              // Company 1's payroll: one assignment in company 2's tree (origin company 2).
              const int origen = (e.Codigo == 1 && tipo == QLatin1String("NM") && p == 1 && k == 0) ? 2 : e.Codigo;
              // The node is drawn from the tree of the origin company, and the same `origen` goes
              // into the row: tree code and node number identify a node only together with it.
              const TNodoArbol& nodo = NodoListado(origen);
              fila(e.Codigo, x.Codigo, x.Contrato, tipo, x.Tipo, &FArbolPrincipal[origen], &nodo, 0, 0, 0, origen);
            } else if (modo == QLatin1String("C")) {
              // With Q0000008 = "S" a cost centre may go without its risk area.
              const bool sinArea = QString::fromLatin1(e.Flag8) == QLatin1String("S") && k == 1;
              fila(e.Codigo, x.Codigo, x.Contrato, tipo, x.Tipo, nullptr, nullptr, FAzar.Uno(FCentrosCosto[e.Codigo]),
                   sinArea ? 0 : FAzar.Uno(FAreas[e.Codigo]), 0, e.Codigo);
            } else if (modo == QLatin1String("T")) {
              // The last three numbers before the origin are cost centre, area and work centre;
              // swapping them would still compile.
              fila(e.Codigo, x.Codigo, x.Contrato, tipo, x.Tipo, nullptr, nullptr, 0, 0, FAzar.Uno(FCentrosTrabajo[e.Codigo]),
                   e.Codigo);
            } else if (modo == QLatin1String("O")) {
              fila(e.Codigo, x.Codigo, x.Contrato, tipo, x.Tipo, nullptr, nullptr, FAzar.Uno(FCentrosCosto[e.Codigo]), 0, 0,
                   e.Codigo);
            }
          }
        }
      }
    }
  }

  void UsuariosYClaves(const QList<QPair<QString, QString>>& claves) {
    TLote& us = Lote("GN_USUAR", ConAuditoria({"COD_USUA", "NOM_USUA", "TIP_USUA", "DER_USUA", "COD_EMPR", "IND_BLOQ",
                                               "MEN_BLOQ", "COD_LANG", "USU_MBOX", "PAS_MBOX"}));
    TLote& ue = Lote("GN_UEMPR", {"COD_USUA", "COD_EMPR"});
    // This table gets the hashes computed by CrearDatosDemo, not the texts of the fixed table.
    TLote& cl = Lote("GN_CLAVE", {"COD_USUA", "HAS_CLAV", "ACT_HORA"});
    auto texto = [](const char* t) { return *t ? QVariant(QString::fromUtf8(t)) : QVariant(); };
    for (const TUsuarioFijo& u : Usuarios()) {
      // There is no separate flag: having a message is what makes a user blocked, so IND_BLOQ and
      // MEN_BLOQ agree.
      const bool bloqueado = *u.Bloqueo != 0;
      us.Filas << Auditoria() + QVariantList{QString::fromLatin1(u.Codigo), QString::fromUtf8(u.Nombre),
                                             QString::fromLatin1(u.Tipo), QString::fromLatin1(u.Derechos), u.Empresa,
                                             QString::fromLatin1(bloqueado ? "S" : "N"), texto(u.Bloqueo), QVariant(),
                                             texto(u.Buzon), ClaveBuzonGuardada(u.ClaveBuzon, u.Codigo)};
      for (int e : u.Empresas) ue.Filas << QVariantList{QString::fromLatin1(u.Codigo), e};
    }
    for (const auto& [codigo, hash] : claves) cl.Filas << QVariantList{codigo, hash, Sello(FMinuto++)};
  }

  void Programas() {
    TLote& pr = Lote("GN_PROGR", ConAuditoria({"COD_PROG", "NOM_PROG", "PAT_PROG", "RTF_HELP"}));
    const QString titulo = QStringLiteral("Asignación de Niveles por Empleado para Encargos");
    // PAT_PROG takes three forms here: a web address, a path to a program and a bare program name.
    pr.Filas << Auditoria() + QVariantList{QStringLiteral("QBiEmple"), QStringLiteral("Biodata de Empleados"),
                                           QStringLiteral("http://127.0.0.1:8080/quorvex/QBiEmple"), QVariant()}
             << Auditoria() + QVariantList{QStringLiteral("QNmContr"), QStringLiteral("Contratos de Nómina"),
                                           QStringLiteral("/opt/quorvex/bin/QNmContr"), QVariant()}
             << Auditoria() + QVariantList{QStringLiteral("QGnTerce"), QStringLiteral("Maestro de Terceros"),
                                           QStringLiteral("http://127.0.0.1:8080/quorvex/QGnTerce"), QVariant()}
             << Auditoria() + QVariantList{QStringLiteral("QPzOrbel"), QStringLiteral("Nómina - ") + titulo,
                                           QStringLiteral("QPzOrbel"), QStringLiteral("QPzOrbel.html")}
             << Auditoria() + QVariantList{QStringLiteral("QSoOrbel"), QStringLiteral("Salud Ocupacional - ") + titulo,
                                           QStringLiteral("QSoOrbel"), QVariant()}
             << Auditoria() + QVariantList{QStringLiteral("QEdOrbel"), QStringLiteral("Evaluación de Desempeño - ") + titulo,
                                           QStringLiteral("QEdOrbel"), QVariant()};
  }

  void Notas() {
    // Here the audit columns go last, so Auditoria() is added at the end of each row;
    // ConAuditoria({}) gives just those three. Each row needs 21 values before them.
    TLote& no = Lote("GN_NOTAS", QStringList{"FOR_NOTA", "RMT_NOTA", "CAM_NOTA", "CON_CAMP", "ALE_NOTA", "TIP_ALER",
                                             "FEC_ALER", "CUM_ALER", "TEM_NOTA", "PRI_ALER", "COR_ALER", "USU_NOTA",
                                             "USU_ALTE", "FEC_NOTA", "DES_NOT1", "DES_NOT2", "DES_NOT3", "DES_NOT4",
                                             "DES_NOT5", "MOS_NOTA", "LIT_NOTA"} +
                                     ConAuditoria({}));
    const QString forma = QStringLiteral("FrmPzOrbel");
    const QVariant n;
    // A generic form-level note and a private alert on the two-contract employee.
    no.Filas << QVariantList{forma, 1, n, n, QStringLiteral("N"), QStringLiteral("G"), n, QStringLiteral("N"),
                             QStringLiteral("CIERRE DE ENCARGOS DEL MES"), n, QStringLiteral("N"), KUsuarioCarga,
                             KUsuarioCarga, Sello(10), QStringLiteral("Revisar las asignaciones antes del cierre."),
                             QStringLiteral("Los encargos se liquidan con la nómina del mes."), n, n, n,
                             QStringLiteral("S"), QStringLiteral("Nota visible para todos los usuarios.")} +
                    Auditoria();
    // The employee's code is written here as text, so it must be changed by hand if
    // KDemoEmpleadoDosContratos changes. The alert falls 60 * 24 * 30 minutes, thirty days, after
    // the fixed instant of Sello.
    no.Filas << QVariantList{forma, 2, QStringLiteral("COD_EMPL"), QStringLiteral("79456123"), QStringLiteral("S"),
                             QStringLiteral("U"), Sello(60 * 24 * 30), QStringLiteral("N"), QStringLiteral("79456123"),
                             QStringLiteral("1"), QStringLiteral("N"), KUsuarioCarga, QStringLiteral("DIGITA"), Sello(20),
                             QStringLiteral("Tiene dos contratos activos."), n, n, n, n, QStringLiteral("S"), n} +
                    Auditoria();
  }

  TMotor& FMotor;
  TAzar FAzar;
  // Minutes since the fixed instant; shared by the audit rows, the trees and the password rows.
  int FMinuto = 0;
  std::deque<TLote> FLotes;  // references stay valid while more tables are added
  QHash<int, QList<int>> FCentrosCosto, FAreas, FCentrosTrabajo;
  QHash<int, QList<double>> FTerceros;
  QHash<int, TArbol> FArbolPrincipal;
  QSet<double> FCodigosUsados;
  QList<TContratoDemo> FContratos;
};

}  // namespace

QList<TUsuarioDemo> UsuariosDemo() {
  QList<TUsuarioDemo> r;
  for (const TUsuarioFijo& u : Usuarios())
    r << TUsuarioDemo{QString::fromLatin1(u.Codigo), QString::fromLatin1(u.Clave), QString::fromLatin1(u.Tipo),
                      QString::fromUtf8(u.Descripcion)};
  return r;
}

// Refreshes the planner's statistics. Both builders call it after Confirmar, when the rows are in
// place.
void Analizar(TMotor& motor) {
  // PostgreSQL: the schema's own tables (the catalogs belong to others and only warn).
  if (motor.Tipo() != TTipoMotor::PostgreSQL) {
    motor.Ejecutar(QStringLiteral("ANALYZE"));
    return;
  }
  // A table that this database lacks is skipped, since ANALYZE on it would fail.
  for (const TTabla& t : TablasQuorvex())
    if (motor.TablaExiste(t.Nombre)) motor.Ejecutar(QStringLiteral("ANALYZE ") + t.Nombre);
}

void CrearDatosDemo(TMotor& motor) {
  // The hashes take a moment each (Argon2id): compute them side by side, before the transaction.
  std::vector<std::future<QString>> calculos;
  // One task for each user, started at once. The text is captured by value, so the task does not
  // depend on the loop variable.
  for (const TUsuarioFijo& u : Usuarios()) {
    const QString clave = QString::fromLatin1(u.Clave);
    calculos.push_back(std::async(std::launch::async, [clave] { return HashClave(clave); }));
  }
  // Collects the hashes in the order of Usuarios(), so position i joins user and hash. An
  // exception from a task comes out here, before this function opens a transaction.
  QList<QPair<QString, QString>> claves;
  for (size_t i = 0; i < calculos.size(); ++i)
    claves << qMakePair(QString::fromLatin1(Usuarios()[int(i)].Codigo), calculos[i].get());

  // From here on an exception rolls back whatever was inserted, when the transaction is this
  // function's own.
  TTransaccion t(motor);
  TConstructorDemo(motor).Construir(claves);
  t.Confirmar();
  // Fresh tables have no statistics: without them the planners pick poor indexes for lookups.
  Analizar(motor);
}

bool TieneDatos(TMotor& motor) {
  // The table is looked for first because counting in a missing one would be an error. One company
  // row is enough for true.
  if (!motor.TablaExiste(QStringLiteral("GN_EMPRE"))) return false;
  QSqlQuery q = motor.Ejecutar(QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE"));
  return q.next() && q.value(0).toLongLong() > 0;
}

// ---- Large data set ---------------------------------------------------------------------------

namespace {

// Nodes per level for a tree of `nodos` nodes: up to 7 levels, each about three times the last.
QList<int> NivelesGrandes(int nodos) {
  // Fewer than 7 levels when there are fewer nodes, so that each level can have one.
  const int niveles = std::min(7, nodos);
  QList<int> r;
  if (niveles <= 0) return r;
  // The weights are 1, 3, 9 and so on; for seven levels they add up to 1093.
  qint64 peso = 0;
  for (int l = 0, w = 1; l < niveles; ++l, w *= 3) peso += w;
  int suma = 0;
  for (int l = 0, w = 1; l < niveles; ++l, w *= 3) {
    // A share rounded down, but at least 1; the product needs 64 bits. For 10 nodes this gives 1,
    // 1, 1, 1, 1, 2, 6, which is 13 and so too many.
    r << std::max(1, int(qint64(nodos) * w / peso));
    suma += r.last();
  }
  // The deepest levels take up (or give back) the rounding, keeping at least one node each.
  for (int l = niveles - 1; suma != nodos && l >= 0; --l) {
    // With too few nodes, the deepest level takes the whole lack. With too many, a level gives
    // back only what leaves it one node, and the loop goes on upwards. For 10 nodes the last level
    // changes by max(1 - 6, 10 - 13) = -3 and ends at 3.
    const int cambio = std::max(suma - nodos > 0 ? 1 - r[l] : 0, nodos - suma);
    r[l] += cambio;
    suma += cambio;
  }
  return r;
}

// Sends rows in blocks as they are made, so that the memory stays small; all inside the caller's
// transaction.
class TEnvio {
 public:
  TEnvio(TMotor& motor, QString tabla, QStringList columnas)
      : FMotor(motor), FTabla(std::move(tabla)), FColumnas(std::move(columnas)) {
    FFilas.reserve(KBloque);
  }
  void Agregar(QVariantList fila) {
    FFilas << std::move(fila);
    if (FFilas.size() >= KBloque) Enviar();
  }
  // Sends what is left; an empty buffer is not sent. There is no destructor to do it, so the owner
  // must call this after the last Agregar or lose up to 9999 rows.
  void Enviar() {
    if (FFilas.isEmpty()) return;
    FMotor.InsertarLote(FTabla, FColumnas, FFilas);
    FFilas.clear();
  }

 private:
  // InsertarLote splits a block into statements of the size that suits the engine.
  static constexpr int KBloque = 10000;
  TMotor& FMotor;
  QString FTabla;
  QStringList FColumnas;
  QList<QVariantList> FFilas;
};

}  // namespace

void CrearDatosGrandes(TMotor& motor, const TTamanosGrandes& tamanos) {
  const int empresa = KGrandesEmpresa;
  const int nEmpleados = std::max(0, tamanos.Empleados);
  const int nOrbel = std::max(0, tamanos.Orbel);
  const QList<int> porNivel = NivelesGrandes(std::max(0, tamanos.Nodos));
  const int nNodos = std::max(0, tamanos.Nodos);
  // One header row for each employee as far as the rows go; the rest are assignments. 1000
  // employees and 3500 rows give 1000 headers and 2500 assignments.
  const int cabeceras = std::min(nEmpleados, nOrbel);
  const int asignaciones = nOrbel - cabeceras;
  // Checked, like the limit below, before the transaction begins, so a refused size deletes
  // nothing.
  if (nOrbel > 0 && cabeceras == 0)
    throw Exception(QStringLiteral("Datos grandes: las filas de PZ_ORBEL necesitan al menos un empleado"));
  // Rounded up: 2500 assignments over 1000 headers give 3, the most an employee gets.
  const int porEmpleado = cabeceras > 0 ? (asignaciones + cabeceras - 1) / cabeceras : 0;
  // An employee's assignments take consecutive nodes, going round the tree, so with more of them
  // than nodes one would repeat. This also refuses assignments when there are no nodes.
  if (porEmpleado > nNodos)
    throw Exception(QStringLiteral("Datos grandes: %1 filas de PZ_ORBEL piden %2 asignaciones por empleado y el árbol "
                                   "tiene %3 nodos")
                        .arg(nOrbel)
                        .arg(porEmpleado)
                        .arg(nNodos));

  const QString usuario = QStringLiteral("ADMIN");
  const QDateTime sello = Sello(0);
  const QVariantList aud{usuario, sello, QStringLiteral("A")};

  // The deletes and inserts go together: if one fails, the company's earlier rows come back,
  // provided the transaction is this function's own.
  TTransaccion t(motor);
  // Run again, it replaces the company's rows.
  for (const char* tabla : {"PZ_ORBEL", "NM_CONTR", "BI_EMPLE", "GN_NIVEL", "GN_ANIVE", "GN_ARBOL", "GN_CCOST",
                            "NM_CENTP", "SO_AREAS", "PE_CONFI", "SO_PARAM", "GN_TERCE", "GN_UEMPR", "GN_EMPRE"})
    motor.Ejecutar(QStringLiteral("DELETE FROM %1 WHERE COD_EMPR = ?").arg(QLatin1String(tabla)), {empresa});

  motor.InsertarLote(QStringLiteral("GN_EMPRE"),
                     ConAuditoria({"COD_EMPR", "INI_EMPR", "NOM_EMPR", "NIT_EMPR", "PAI_EMPR", "COD_MONE", "COD_LANG",
                                   "EMP_DEFA", "COD_DIFL"}),
                     {aud + QVariantList{empresa, QStringLiteral("VOLUMEN"), QStringLiteral("EMPRESA DE VOLUMEN S.A."),
                                         900900900.0, 169, 1, 0, QStringLiteral("N"), empresa}});
  motor.InsertarLote(QStringLiteral("PE_CONFI"), ConAuditoria({"COD_EMPR", "ASO_NIVE"}),
                     {aud + QVariantList{empresa, QStringLiteral("D")}});
  motor.InsertarLote(QStringLiteral("SO_PARAM"), ConAuditoria({"COD_EMPR", "ASO_NIVE"}),
                     {aud + QVariantList{empresa, QStringLiteral("C")}});
  // ADMIN and AUDITOR are codes of the fixed demo users; no user is created here.
  motor.InsertarLote(QStringLiteral("GN_UEMPR"), {QStringLiteral("COD_USUA"), QStringLiteral("COD_EMPR")},
                     {{QStringLiteral("ADMIN"), empresa}, {QStringLiteral("AUDITOR"), empresa}});
  {
    QList<QVariantList> cc, ct, ar;
    // The codes 10 to 200, 1 to 10 and 1 to 5 cover what the contract lambda computes from i: i =
    // 45 gives cost centre 60, work centre 6 and area 1.
    for (int i = 1; i <= 20; ++i) cc << aud + QVariantList{empresa, i * 10, QStringLiteral("CENTRO DE COSTO %1").arg(i * 10)};
    for (int i = 1; i <= 10; ++i) ct << aud + QVariantList{empresa, i, QStringLiteral("CENTRO DE TRABAJO %1").arg(i)};
    for (int i = 1; i <= 5; ++i) ar << aud + QVariantList{empresa, i, QStringLiteral("ÁREA DE RIESGO %1").arg(i), i};
    motor.InsertarLote(QStringLiteral("GN_CCOST"), ConAuditoria({"COD_EMPR", "COD_CCOS", "NOM_CCOS"}), cc);
    motor.InsertarLote(QStringLiteral("NM_CENTP"), ConAuditoria({"COD_EMPR", "COD_CENP", "NOM_CENP"}), ct);
    motor.InsertarLote(QStringLiteral("SO_AREAS"), ConAuditoria({"COD_EMPR", "COD_AREA", "NOM_AREA", "CLA_RIES"}), ar);
  }

  // One tree of kind "BI", code 1, with every node listed.
  const TArbol arbol = GenerarArbol(empresa, 1, QStringLiteral("BI"), QStringLiteral("ESTRUCTURA DE VOLUMEN"), porNivel,
                                    QStringLiteral("S"), 1, nullptr);
  // The paths are worked out once for each node and reused in the rows below. They are indexed by
  // position, the same k as arbol.Nodos, not by node number.
  QList<QList<int>> rutas;
  rutas.reserve(arbol.Nodos.size());
  for (const TNodoArbol& n : arbol.Nodos) rutas << arbol.CodigosRuta(n.Numero);
  // With no nodes, not even the GN_ARBOL row is written.
  if (!arbol.Nodos.isEmpty()) {
    TLote la{QStringLiteral("GN_ARBOL"), ColumnasArbol(), {}}, ln{QStringLiteral("GN_ANIVE"), ColumnasAnive(), {}},
        lv{QStringLiteral("GN_NIVEL"), ColumnasNivel(), {}};
    AgregarArbol(arbol, la, ln, lv, sello, usuario);
    for (const TLote* l : {&la, &ln, &lv}) Insertar(motor, *l);
  }

  // Employees with one contract each; every tenth also has an older inactive contract and every
  // hundredth a second active one. The first active contract carries the PZ_ORBEL rows.
  TEnvio bi(motor, QStringLiteral("BI_EMPLE"),
            ConAuditoria({"COD_EMPR", "COD_EMPL", "NOM_EMPL", "APE_EMPL", "TIP_DOCU", "SEX_EMPL", "FEC_NACI"}));
  TEnvio nc(motor, QStringLiteral("NM_CONTR"), ColumnasContrato());
  TEnvio pz(motor, QStringLiteral("PZ_ORBEL"), ColumnasOrbel());
  const QString tipNm = QStringLiteral("NM"), tipE = QStringLiteral("E"), ideBi = QStringLiteral("BI"),
                sinArbol = QStringLiteral("-1");
  const QVariant nulo;
  int secuencia = 0;
  // Adds a contract and returns its number, which the PZ_ORBEL rows need. The number comes from
  // the order of the calls, the first being 9000001; the other values follow from the arguments.
  auto contrato = [&](double codigo, int i, const QString& indicador) {
    const QString numero = QString::number(9000000 + ++secuencia);
    QVariantList f = aud;
    f.reserve(29);
    f << empresa << codigo << numero << indicador << QDate(2010 + i % 14, 1 + i % 12, 1 + i % 28)
      << (indicador == QLatin1String("A") ? nulo : QVariant(QDate(2009, 12, 31))) << QStringLiteral("CAR%1").arg(i % 50)
      << (i % 20 + 1) * 10 << i % 10 + 1 << i % 5 + 1 << 1 << 1 << QStringLiteral("TI") << QStringLiteral("B")
      << QStringLiteral("T");
    // Nodes are handed out in turn: with 100 nodes, i = 205 gets position 5. Without a tree, the
    // ten columns from COD_ARBO to RMT_NIVE go as NULL.
    if (nNodos > 0) {
      const int k = i % nNodos;
      f << 1 << ideBi;
      for (int n = 0; n < 7; ++n) f << rutas[k][n];
      f << arbol.Nodos[k].Numero;
    } else {
      for (int n = 0; n < 10; ++n) f << nulo;
    }
    f << double(1300000 + (i % 100) * 50000);
    nc.Agregar(std::move(f));
    return numero;
  };
  // The assignments are shared out evenly and the first `resto` employees take one more: 2500 over
  // 1000 gives base 2 and resto 500, so 500 x 3 + 500 x 2 = 2500.
  const int base = asignaciones > 0 && cabeceras > 0 ? asignaciones / cabeceras : 0;
  const int resto = cabeceras > 0 ? asignaciones % cabeceras : 0;
  for (int i = 0; i < nEmpleados; ++i) {
    // Consecutive codes make each employee unique without a check; a double holds them exactly.
    const double codigo = 1000000000.0 + i;
    bi.Agregar(aud + QVariantList{empresa, codigo, QStringLiteral("EMPLEADO %1").arg(i + 1),
                                  QStringLiteral("APELLIDO %1").arg(i % 997 + 1), QStringLiteral("CC"),
                                  QLatin1String(i % 2 ? "F" : "M"), QDate(1960 + i % 40, 1 + i % 12, 1 + i % 28)});
    // Added before the active contract, so it gets the lower number. i % 10 == 9 and i % 100 == 50
    // never meet, so an employee has at most two contracts.
    if (i % 10 == 9) contrato(codigo, i, QStringLiteral("I"));
    const QString activo = contrato(codigo, i, QStringLiteral("A"));
    if (i % 100 == 50) contrato(codigo, i, QStringLiteral("A"));
    // Employees past the last header have contracts but no PZ_ORBEL rows.
    if (i >= cabeceras) continue;

    QVariantList h = aud;
    h.reserve(27);
    // Same shape as the header rows of the demo: no tree, no node, no centres, and the company as
    // its own origin.
    h << empresa << codigo << activo << -1 << sinArbol << nulo << nulo << nulo << nulo << nulo << nulo << nulo << -1 << 0
      << 0 << 0 << empresa << tipNm << nulo << nulo << tipE;
    pz.Agregar(std::move(h));
    const int n = base + (i < resto ? 1 : 0);
    for (int j = 0; j < n; ++j) {
      // With 100 nodes, i = 3 starts at 3 * 37 = 111 and takes positions 11, 12, 13. Within an
      // employee the positions differ, because n never passes nNodos. With no nodes, n is 0 and
      // the division is not reached.
      const int k = int((qint64(i) * 37 + j) % nNodos);
      QVariantList a = aud;
      a.reserve(27);
      a << empresa << codigo << activo << 1 << ideBi;
      for (int l = 0; l < 7; ++l) a << rutas[k][l];
      a << arbol.Nodos[k].Numero << 0 << 0 << 0 << empresa << tipNm << nulo << nulo << tipE;
      pz.Agregar(std::move(a));
    }
  }
  // The last, partly filled blocks; they have to go before the commit.
  bi.Enviar();
  nc.Enviar();
  pz.Enviar();
  t.Confirmar();
  Analizar(motor);
}
