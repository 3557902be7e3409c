#include "Proveedores.h"

#include <QSqlError>
#include <QSqlField>
#include <optional>
#include <QSqlRecord>

#include "Excepciones.h"
#include "LectorFilas.h"
#include "SqlLexico.h"
#include "SqlTablas.h"

const QList<TDefProveedor>& DefinicionesProveedores() {
  static const QList<TDefProveedor> defs = {
      // Level assignment
      {QStringLiteral("DtsPPzOrbel"), {}, QStringLiteral("PZ_ORBEL")},
      {QStringLiteral("DtsPDetPzOrbel"), {}, QStringLiteral("PZ_ORBEL")},
      {QStringLiteral("DtsPNmContr"), {}, QStringLiteral("NM_CONTR")},
      {QStringLiteral("DtsPGnTerce"),
       QStringLiteral("SELECT NOM_TERC, APE_TERC\r\nFROM GN_TERCE\r\nWHERE COD_EMPR = :P_COD_EMPR\r\n  AND COD_TERC = :P_COD_TERC"),
       QStringLiteral("GN_TERCE")},
      {QStringLiteral("DtsPGnNivel"),
       QStringLiteral("SELECT NOM_NIVE, RMT_ANIV, RMT_ANTE, NUM_NIVE, COD_NIVE\r\nFROM GN_NIVEL\r\n"
                      "WHERE COD_EMPR = :P_COD_EMPR\r\n  AND RMT_ANIV = :P_RMT_ANIV\r\n"
                      "  AND IDE_ARBO = :P_IDE_ARBO\r\n  AND COD_ARBO = :P_COD_ARBO"),
       QStringLiteral("GN_NIVEL")},
      {QStringLiteral("DtsPParam"), {}, {}},
      {QStringLiteral("DtsPGnccost"), {}, QStringLiteral("GN_CCOST")},
      {QStringLiteral("DtsPNmCenp"), {}, QStringLiteral("NM_CENTP")},
      {QStringLiteral("DtsPSoArea"), {}, QStringLiteral("SO_AREAS")},
      {QStringLiteral("DtsPGnDigif"),
       QStringLiteral("SELECT VAL_VARI, TIP_DATO\r\nFROM GN_DIGIF\r\nWHERE COD_VARI = :PCODVARI\r\n"
                      "  AND COD_PAIS = :PCODPAIS\r\n  AND COD_EMPR = :PCODEMPR"),
       QStringLiteral("GN_DIGIF")},
      // Maintenance form
      {QStringLiteral("DtsGnEmpre"),
       QStringLiteral("SELECT *\r\nFROM GN_EMPRE\r\nWHERE COD_EMPR = :PSM_COD_EMPR"), QStringLiteral("GN_EMPRE")},
      {QStringLiteral("DtsPGnUempr"),
       QStringLiteral("SELECT * FROM GN_UEMPR WHERE COD_USUA = :P_COD_USUA"), QStringLiteral("GN_UEMPR")},
      {QStringLiteral("DtsPExpExcel"), {}, {}},
      // Notes, reports, mail merge
      {QStringLiteral("DtsPGnNotas"), {}, QStringLiteral("GN_NOTAS")},
      {QStringLiteral("DtsPGnNfile"), {}, QStringLiteral("GN_NFILE")},
      {QStringLiteral("DtsPGnConot"), {}, QStringLiteral("GN_CONOT")},
      {QStringLiteral("DtsPGnUsuar"), QStringLiteral("SELECT COD_USUA, NOM_USUA FROM GN_USUAR"), QStringLiteral("GN_USUAR")},
      {QStringLiteral("DtsPExiste"), {}, {}},
      {QStringLiteral("DtsPDRepo"), {}, QStringLiteral("GN_DREPO")},
      {QStringLiteral("DtsPCWord"), {}, QStringLiteral("GN_CWORD")},
      // The ad-hoc provider: any single SELECT of the client's.
      {QStringLiteral("DtsPTemporal"), {}, {}},
  };
  return defs;
}

namespace {

TFieldType TipoDesdeDriver(const QSqlField& f) {
  switch (f.metaType().id()) {
    case QMetaType::Short:
    case QMetaType::UShort:
      return TFieldType::ftSmallint;
    case QMetaType::Int:
    case QMetaType::UInt:
      return TFieldType::ftInteger;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return TFieldType::ftLargeint;
    case QMetaType::Double:
    case QMetaType::Float:
      return TFieldType::ftFloat;
    case QMetaType::QDate:
      return TFieldType::ftDate;
    case QMetaType::QTime:
      return TFieldType::ftTime;
    case QMetaType::QDateTime:
      return TFieldType::ftDateTime;
    case QMetaType::Bool:
      return TFieldType::ftBoolean;
    case QMetaType::QByteArray:
      return TFieldType::ftBlob;
    default:
      return TFieldType::ftString;
  }
}

}  // namespace

TProveedores::TProveedores(TMotor& motor, const TDialecto& dialecto, int tiempoMaxMs)
    : FMotor(motor), FDialecto(dialecto), FTiempoMaxMs(tiempoMaxMs) {}

QStringList TProveedores::Nombres() const {
  QStringList r;
  for (const TDefProveedor& d : DefinicionesProveedores()) r << d.Nombre;
  return r;
}

const TDefProveedor& TProveedores::Definicion(const QString& nombre) const {
  for (const TDefProveedor& d : DefinicionesProveedores())
    if (d.Nombre.compare(nombre, Qt::CaseInsensitive) == 0) return d;
  throw EAppServerError(QStringLiteral("El servidor no tiene el proveedor \"%1\"").arg(nombre));
}

void TProveedores::ValidarTablas(const QString& sql) const {
  for (const TTablaSql& t : TablasDeSentencia(sql, true)) {
    const TTabla* tb = FMotor.Esquema().Tabla(t.Nombre);
    if (tb && tb->Interna) throw EAppServerError(QStringLiteral("La tabla %1 no es accesible desde el cliente").arg(t.Nombre));
  }
  // A sub-query hidden where the parser does not look still cannot name an internal table.
  for (const TTokenSql& tk : TokenizarSql(sql)) {
    if (tk.Tipo != TTipoTokenSql::Palabra && tk.Tipo != TTipoTokenSql::IdentificadorCitado) continue;
    QString n = tk.Mayusculas();
    if (tk.Tipo == TTipoTokenSql::IdentificadorCitado) n = n.mid(1, n.size() - 2);
    const TTabla* tb = FMotor.Esquema().Tabla(n);
    if (tb && tb->Interna) throw EAppServerError(QStringLiteral("La tabla %1 no es accesible desde el cliente").arg(tb->Nombre));
  }
}

void TProveedores::ValidarFunciones(const QString& sql) const {
  // SQLite's authorizer sees every function the engine resolves; PostgreSQL's calls are listed
  // from the tokens (the roles and the read-only transaction are what the database enforces).
  if (FMotor.Tipo() != TTipoMotor::PostgreSQL) return;
  const QString f = FuncionNoPermitida(sql, FMotor.Tipo());
  if (!f.isEmpty())
    throw EAppServerError(QStringLiteral("Sentencia rechazada: la función %1 no está permitida en las consultas del cliente").arg(f));
}

void TProveedores::ValidarSelect(const QString& sql) const {
  QString motivo;
  if (!EsSelectUnico(sql, &motivo))
    throw EAppServerError(QStringLiteral("Sentencia rechazada: solo se admite una única sentencia SELECT (%1)").arg(motivo));
  ValidarTablas(sql);
}

QList<TPacketField> TProveedores::Describir(const QSqlQuery& q, const QString& sql, const QString& tablaPrincipal) const {
  const QSqlRecord rec = q.record();
  const TEsquema& esquema = FMotor.Esquema();
  QStringList tablas;
  for (const TTablaSql& t : TablasDeSentencia(sql)) tablas << t.Nombre;
  const QString principal = tablaPrincipal.isEmpty() ? (tablas.isEmpty() ? QString() : tablas.first()) : tablaPrincipal;
  const TTabla* tp = esquema.Tabla(principal);

  QList<TPacketField> campos;
  campos.reserve(rec.count());
  for (int i = 0; i < rec.count(); ++i) {
    TPacketField f;
    f.Name = rec.fieldName(i).toUpper();
    const TColumna* col = nullptr;
    QString origen;
    for (const QString& nt : tablas) {
      if (const TTabla* tb = esquema.Tabla(nt); tb && (col = tb->Columna(f.Name))) {
        origen = tb->Nombre;
        break;
      }
    }
    if (col) {
      f.DataType = col->Tipo;
      f.Size = IsTextType(col->Tipo) || col->Tipo == TFieldType::ftBCD ? col->Tamano : 0;
      f.Precision = col->Escala;
      f.Required = col->Requerido;
      f.Origin = origen + QLatin1Char('.') + col->Nombre;
      const bool enPrincipal = tp && origen == tp->Nombre;
      f.ProviderFlags = pfInUpdate | pfInWhere;
      if (col->Tipo == TFieldType::ftMemo || col->Tipo == TFieldType::ftBlob) f.ProviderFlags = pfInUpdate;
      if (enPrincipal && tp->EsLlave(col->Nombre)) f.ProviderFlags |= pfInKey;
    } else {
      f.DataType = TipoDesdeDriver(rec.field(i));
      f.ProviderFlags = 0;  // an expression: never written back
    }
    campos << f;
  }
  return campos;
}

void TProveedores::LeerMotor(TCursor& c, int cantidad, QList<QVariantList>& filas) {
  if (!c.Vivo) return;
  const int n = int(c.Campos.size());
  QList<TFieldType> tipos;
  tipos.reserve(n);
  for (const TPacketField& f : c.Campos) tipos << f.DataType;
  // SQLite steps the client's statement here: under the same rules and time limit as its start.
  TPermisosCliente permisos;
  permisos.TiempoMaxMs = FTiempoMaxMs;
  std::optional<TSesionCliente> sesion;
  if (FMotor.Tipo() == TTipoMotor::SQLite) sesion.emplace(FMotor, permisos);
  // Rows straight from the engine's C library, the values as the driver builds them; Qt's way
  // below is for what that cannot read.
  bool quedan = true;
  try {
    const bool directo = FMotor.Tipo() == TTipoMotor::SQLite
                             ? LeerFilasSQLite(c.Consulta, FMotor, tipos, cantidad, c.Leidas, filas, quedan)
                             : LeerFilasPg(c.Consulta, FMotor, tipos, cantidad, c.Leidas, filas, quedan);
    if (directo) {
      if (!quedan) {
        c.Vivo = false;
        c.Consulta.finish();
      }
      return;
    }
  } catch (...) {
    c.Vivo = false;
    throw;
  }
  int leidas = 0;
  while (c.Vivo && (cantidad < 0 || leidas < cantidad)) {
    if (!c.Consulta.next()) {
      const QSqlError e = c.Consulta.lastError();
      c.Vivo = false;
      c.Consulta.finish();
      if (e.type() != QSqlError::NoError) {
        const QString motivo = FMotor.MotivoNegado();
        if (!motivo.isEmpty()) throw EAppServerError(motivo);
        throw EDatabaseError(TMotor::TextoError(e));
      }
      break;
    }
    QVariantList fila;
    fila.reserve(n);
    for (int i = 0; i < n; ++i) fila << FMotor.ValorDesdeMotor(c.Consulta.value(i), tipos[i]);
    filas << std::move(fila);
    ++leidas;
  }
}

void TProveedores::Leer(TCursor& c, int cantidad, QList<QVariantList>& filas) {
  if (filas.isEmpty() && (cantidad < 0 || c.Pendientes.size() <= cantidad)) filas = std::exchange(c.Pendientes, {});
  while (!c.Pendientes.isEmpty() && (cantidad < 0 || filas.size() < cantidad)) filas << c.Pendientes.takeFirst();
  if (cantidad < 0 || filas.size() < cantidad) LeerMotor(c, cantidad < 0 ? -1 : cantidad - int(filas.size()), filas);
  // One row read ahead makes Eof exact.
  if (c.Pendientes.isEmpty()) LeerMotor(c, 1, c.Pendientes);
}

TDataPacket TProveedores::Abrir(const QString& proveedor, int cantidad, int opciones, const QString& sentenciaCliente,
                                const TPacketParams& params) {
  const TDefProveedor& def = Definicion(proveedor);
  // Several client datasets may read through one provider (the ad-hoc one above all): each
  // statement with its values has a cursor of its own, so fetching on demand never mixes them.
  const QString clave = ClaveCursor(def.Nombre, sentenciaCliente, params);
  auto it = FCursores.find(clave);
  if (it == FCursores.end() && !(opciones & grReset) && sentenciaCliente.trimmed().isEmpty()) {
    // A continuation that names only the provider takes its latest open cursor.
    const QString prefijo = def.Nombre.toUpper() + QLatin1Char('\n');
    for (auto j = FCursores.begin(); j != FCursores.end(); ++j)
      if (j->first.startsWith(prefijo) && (it == FCursores.end() || j->second.Orden > it->second.Orden)) it = j;
  }
  const bool continuar = it != FCursores.end() && !(opciones & grReset) && (it->second.Vivo || !it->second.Pendientes.isEmpty()) &&
                         !(opciones & grMetaDataOnly);
  // A continuation never runs the statement again: rows already sent would come twice.
  // (A cursor read to the end is dropped at once, so that too is a cursor that is not there.)
  if (!continuar && !(opciones & (grReset | grMetaDataOnly)))
    throw EAppServerError(QStringLiteral("El proveedor \"%1\" no tiene abierta esa consulta (se leyó hasta el final, se cerró, "
                                         "se reemplazó o la sesión se reconectó): ábrala de nuevo.")
                              .arg(def.Nombre));
  if (!continuar) {
    QString sql = sentenciaCliente.trimmed().isEmpty() ? def.Sentencia : sentenciaCliente;
    if (sql.trimmed().isEmpty())
      throw EAppServerError(QStringLiteral("El proveedor \"%1\" necesita una sentencia SELECT del cliente").arg(def.Nombre));
    ValidarSelect(sql);
    // On SQLite a half-read cursor holds the connection's read snapshot: what the session reads
    // next would not see other users' writes. Such cursors are read to the end first; the one
    // this statement replaces is dropped instead, not read to its end for nothing.
    if (FMotor.Tipo() == TTipoMotor::SQLite) {
      if (auto viejo = FCursores.find(clave); viejo != FCursores.end()) {
        if (it == viejo) it = FCursores.end();
        FCursores.erase(viejo);
      }
      DescargarCursores();
    }
    const QString ejecutable = FDialecto.Adaptar(sql);
    ValidarFunciones(ejecutable);
    TCursor c;
    c.Sentencia = sql;
    TPermisosCliente permisos;
    permisos.TiempoMaxMs = FTiempoMaxMs;
    TSesionCliente sesion(FMotor, permisos);
    c.Consulta = FMotor.Preparar(ejecutable);
    const QStringList nombres = ParametrosDistintos(ejecutable);
    // A value for a name the statement does not have would be lost without a word.
    for (const TPacketParam& p : params)
      if (!nombres.contains(p.Name.trimmed(), Qt::CaseInsensitive))
        throw EAppServerError(QStringLiteral("La sentencia del proveedor \"%1\" no tiene el parámetro %2").arg(def.Nombre, p.Name));
    // Bind every distinct name once; Qt binds the repeated occurrences of a name too.
    for (const QString& nombre : nombres) {
      QVariant valor;
      TFieldType tipo = TFieldType::ftUnknown;
      for (const TPacketParam& p : params)
        if (p.Name.compare(nombre, Qt::CaseInsensitive) == 0) {
          valor = p.Value;
          tipo = p.DataType;
          break;
        }
      c.Consulta.bindValue(QLatin1Char(':') + nombre, FDialecto.ValorParametro(valor, tipo));
    }
    FMotor.Exec(c.Consulta);
    sesion.Confirmar();
    c.Campos = Describir(c.Consulta, sql, def.TablaPrincipal);
    c.Vivo = true;
    c.Orden = ++FOrden;
    it = FCursores.insert_or_assign(clave, std::move(c)).first;
    // A session keeps a bounded number of open cursors: the oldest goes.
    while (FCursores.size() > KMaxCursores) {
      auto viejo = FCursores.begin();
      for (auto j = FCursores.begin(); j != FCursores.end(); ++j)
        if (j->second.Orden < viejo->second.Orden) viejo = j;
      FCursores.erase(viejo);
    }
  }
  TDataPacket p;
  TCursor& cur = it->second;
  p.Fields = cur.Campos;
  if (cantidad != 0 && !(opciones & grMetaDataOnly)) Leer(cur, cantidad, p.Rows);
  else if (cur.Pendientes.isEmpty()) LeerMotor(cur, 1, cur.Pendientes);
  p.Eof = !cur.Vivo && cur.Pendientes.isEmpty();
  if (p.Eof) FCursores.erase(it);
  return p;
}

QString TProveedores::ClaveCursor(const QString& proveedor, const QString& sentencia, const TPacketParams& params) {
  QString k = proveedor.toUpper() + QLatin1Char('\n') + sentencia + QLatin1Char('\n');
  for (const TPacketParam& p : params)
    k += p.Name.toUpper() + QLatin1Char('=') + QString::number(int(p.DataType)) + QLatin1Char(':') +
         (p.Value.isValid() ? p.Value.toString() + QLatin1Char('|') + QString::number(p.Value.typeId()) : QStringLiteral("<null>")) +
         QLatin1Char('\n');
  return k;
}

void TProveedores::Cerrar(const QString& proveedor) {
  const QString prefijo = Definicion(proveedor).Nombre.toUpper() + QLatin1Char('\n');
  for (auto it = FCursores.begin(); it != FCursores.end();)
    it = it->first.startsWith(prefijo) ? FCursores.erase(it) : std::next(it);
}

void TProveedores::DescargarCursores() {
  for (auto& [nombre, c] : FCursores) {
    if (c.Vivo) LeerMotor(c, -1, c.Pendientes);
  }
}

