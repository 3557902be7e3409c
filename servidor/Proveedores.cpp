#include "Proveedores.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <algorithm>
#include <optional>
#include <sqlite3.h>

#include "ConexionSesion.h"
#include "Excepciones.h"
#include "LectorFilas.h"
#include "PresupuestoCursores.h"
#include "ComprobacionesLexicas.h"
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

// About what a row takes in an answer (JSON), for the cap on one answer's size.
qint64 TamanoFila(const QVariantList& fila) {
  qint64 t = 2;
  for (const QVariant& v : fila) {
    switch (v.typeId()) {
      case QMetaType::QString:
        t += static_cast<const QString*>(v.constData())->size() + 3;
        break;
      case QMetaType::QByteArray:
        t += static_cast<const QByteArray*>(v.constData())->size() * 4 / 3 + 6;
        break;
      case QMetaType::UnknownType:
      case QMetaType::Bool:
        t += 6;
        break;
      case QMetaType::Int:
      case QMetaType::Short:
      case QMetaType::UShort:
        t += 8;
        break;
      default:  // 64-bit integers, floats, dates
        t += 26;
        break;
    }
  }
  return t;
}

// Rows to read next so that about `limite` bytes are not passed when `usados` are taken, by the
// mean size `media` of the rows measured so far (0: none yet, a few rows then): a large result is
// never read whole, nor a chunk of wide rows, to fill a bounded buffer.
int Tramo(qint64 limite, qint64 usados, qint64 media) {
  return int(std::clamp<qint64>(media > 0 ? (limite - usados) / media + 1 : 8, 1, 100000));
}
qint64 Media(qint64 bytes, qint64 filas) { return filas > 0 ? std::max<qint64>(1, bytes / filas) : 0; }

QString TextoBytes(qint64 n) {
  return n % (1024 * 1024) == 0 ? QStringLiteral("%1 MB").arg(n >> 20) : QStringLiteral("%1 bytes").arg(n);
}

}  // namespace

TProveedores::TProveedores(TMotor& motor, const TDialecto& dialecto, int tiempoMaxMs, qint64 maxBytesRespuesta, int maxCursores,
                           qint64 maxBytesDescarga, int inactividadCursorMs)
    : FMotor(motor),
      FDialecto(dialecto),
      FTiempoMaxMs(tiempoMaxMs),
      FMaxBytes(maxBytesRespuesta),
      FMaxCursores(size_t(std::max(1, maxCursores))),
      FMaxDescarga(maxBytesDescarga),
      FInactividadCursorMs(inactividadCursorMs) {
  ContarCommitsSQLite(FMotor);
}

TProveedores::~TProveedores() { SumarRetenidoCursores(-FRetenido); }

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
  if (!ComprobacionesLexicasActivas()) return;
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
  if (FMotor.Tipo() != TTipoMotor::PostgreSQL || !ComprobacionesLexicasActivas()) return;
  const QString f = FuncionNoPermitida(sql, FMotor.Tipo());
  if (!f.isEmpty())
    throw EAppServerError(QStringLiteral("Sentencia rechazada: la función %1 no está permitida en las consultas del cliente").arg(f));
}

void TProveedores::ValidarSelect(const QString& sql) const {
  if (!ComprobacionesLexicasActivas()) return;
  QString motivo;
  if (!EsSelectUnico(sql, &motivo))
    throw EAppServerError(QStringLiteral("Sentencia rechazada: solo se admite una única sentencia SELECT (%1)").arg(motivo));
  ValidarTablas(sql);
}

QList<TPacketField> TProveedores::Describir(const QSqlRecord& rec, const QString& sql, const QString& tablaPrincipal) const {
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

void TProveedores::LeerMotor(TCursor& c, int cantidad, QList<QVariantList>& filas, int tiempoMaxMs) {
  if (!c.Vivo) return;
  const int n = int(c.Campos.size());
  QList<TFieldType> tipos;
  tipos.reserve(n);
  for (const TPacketField& f : c.Campos) tipos << f.DataType;
  if (c.Servidor) {
    bool quedan = false;
    try {
      quedan = c.Servidor->Leer(FMotor, tipos, cantidad, filas);
    } catch (...) {
      c.Vivo = false;
      c.Servidor.reset();
      throw;
    }
    if (!quedan) {
      c.Vivo = false;
      c.Servidor.reset();
    }
    return;
  }
  // SQLite steps the client's statement here (on PostgreSQL every one is a cursor of the read
  // connection): under the same rules and time limit as its start, on its read connection.
  // Held here: the connection must outlive the statement's rules below when the read ends it.
  const std::shared_ptr<TMotor> lector = c.Lector;
  TMotor& m = lector ? *lector : FMotor;
  if (lector) CopiarSesion(FMotor, m);
  TPermisosCliente permisos;
  permisos.TiempoMaxMs = tiempoMaxMs > 0 ? tiempoMaxMs : FTiempoMaxMs;
  TSesionCliente sesion(m, permisos);
  // Rows straight from the engine's C library, the values as the driver builds them; Qt's way
  // below is for what that cannot read.
  bool quedan = true;
  try {
    if (LeerFilasSQLite(c.Consulta, m, tipos, cantidad, c.Leidas, filas, quedan)) {
      if (!quedan) Terminar(c);
      return;
    }
  } catch (...) {
    Terminar(c);
    throw;
  }
  int leidas = 0;
  while (c.Vivo && (cantidad < 0 || leidas < cantidad)) {
    if (!c.Consulta.next()) {
      const QSqlError e = c.Consulta.lastError();
      const QString motivo = m.MotivoNegado();
      Terminar(c);
      if (e.type() != QSqlError::NoError) {
        if (!motivo.isEmpty()) throw EAppServerError(motivo);
        throw EDatabaseError(TMotor::TextoError(e));
      }
      break;
    }
    QVariantList fila;
    fila.reserve(n);
    for (int i = 0; i < n; ++i) fila << m.ValorDesdeMotor(c.Consulta.value(i), tipos[i]);
    filas << std::move(fila);
    ++leidas;
  }
}

void TProveedores::Terminar(TCursor& c) {
  c.Vivo = false;
  c.Consulta.finish();
  c.Consulta = QSqlQuery();
  c.Lector.reset();
}

std::shared_ptr<TMotor> TProveedores::LectorSQLite() {
  // A database only this connection sees has no second one.
  const QString& archivo = FMotor.Config().Archivo;
  if (archivo.isEmpty() || archivo == QLatin1String(":memory:") || archivo.startsWith(QLatin1String("file:"))) return nullptr;
  // What was committed: by this process's sessions (this one's own writes included), and by any
  // other connection since the last look, as the session's own connection sees it.
  const quint64 commits = CommitsSQLite();
  bool cambio = FCommitsLector != commits;
  if (sqlite3* db = FMotor.HandleSQLite(); db && !FMotor.EnTransaccionMotor()) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
      const qint64 version = sqlite3_column_int64(st, 0);
      cambio = cambio || version != FVersionDatos;
      FVersionDatos = version;
    }
    sqlite3_finalize(st);
  }
  FCommitsLector = commits;
  // No cursor on it: no statement holds a snapshot, the next one reads the file as it is. With
  // cursors on it, it serves while nothing was committed since their snapshot began.
  const bool libre = FLectorSQLite && FLectorSQLite.use_count() == 1;
  if (!FLectorSQLite || (!libre && cambio)) FLectorSQLite = AbrirConexionSesion(FMotor.Config(), FMotor.Esquema());
  if (FLectorSQLite.use_count() == 1) FInstantaneaLector = commits;  // its snapshot begins with this open
  CopiarSesion(FMotor, *FLectorSQLite);
  return FLectorSQLite;
}

// Up to `cantidad` rows (-1: all), and no more than about FMaxBytes of them (one row at least):
// what is left stays in the cursor, in order, for the next call.
void TProveedores::Leer(TCursor& c, int cantidad, QList<QVariantList>& filas) {
  qint64 bytes = 0;
  bool lleno = false;
  // Rows from `desde` on are measured; from the first that does not fit, they go back to the cursor.
  auto medir = [&](qsizetype desde) {
    if (FMaxBytes <= 0) return;
    for (qsizetype i = desde; i < filas.size(); ++i) {
      const qint64 t = TamanoFila(filas[i]);
      if (i > 0 && bytes + t > FMaxBytes) {
        QList<QVariantList> resto;
        resto.reserve(filas.size() - i + c.Pendientes.size());
        for (qsizetype j = i; j < filas.size(); ++j) resto << std::move(filas[j]);
        filas.resize(i);
        for (QVariantList& f : c.Pendientes) resto << std::move(f);
        c.Pendientes = std::move(resto);
        lleno = true;
        return;
      }
      bytes += t;
      c.BytesMedidos += t;
      ++c.FilasMedidas;
    }
  };
  if (!c.Pendientes.isEmpty()) {
    const qsizetype n = cantidad < 0 ? c.Pendientes.size() : std::min<qsizetype>(cantidad - filas.size(), c.Pendientes.size());
    if (filas.isEmpty() && n == c.Pendientes.size()) {
      filas = std::exchange(c.Pendientes, {});
    } else {
      for (qsizetype i = 0; i < n; ++i) filas << std::move(c.Pendientes[i]);
      c.Pendientes.remove(0, n);
    }
    medir(0);
  }
  while (!lleno && c.Vivo && (cantidad < 0 || filas.size() < cantidad)) {
    const qsizetype desde = filas.size();
    int n = cantidad < 0 ? -1 : cantidad - int(desde);
    if (FMaxBytes > 0) {
      // By the mean of this answer's rows, or of the cursor's answers before.
      const int tramo = Tramo(FMaxBytes, bytes, desde > 0 ? Media(bytes, desde) : Media(c.BytesMedidos, c.FilasMedidas));
      n = n < 0 ? tramo : std::min(n, tramo);
    }
    LeerMotor(c, n, filas);
    if (filas.size() == desde) break;
    medir(desde);
  }
  // One row read ahead makes Eof exact.
  if (c.Pendientes.isEmpty()) LeerMotor(c, 1, c.Pendientes);
}

QString TProveedores::NuevoManejador() const {
  for (;;) {
    const QString h = QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    if (!FCursores.count(h)) return h;
  }
}

TProveedores::TMapa::iterator TProveedores::BuscarSinManejador(const QString& proveedor, const QString& clave, bool soloProveedor) {
  auto it = FCursores.end();
  for (auto j = FCursores.begin(); j != FCursores.end(); ++j) {
    const TCursor& c = j->second;
    if (c.Clave.isEmpty() || c.Proveedor != proveedor) continue;
    if (c.Clave == clave) return j;
    if (soloProveedor && (it == FCursores.end() || c.Orden > it->second.Orden)) it = j;
  }
  return it;
}

void TProveedores::Quitar(TMapa::iterator it, const QString& motivo) {
  FRetenido -= it->second.Retenido;
  SumarRetenidoCursores(-it->second.Retenido);
  FQuitados.emplace_back(it->first, motivo);
  while (FQuitados.size() > 256) FQuitados.pop_front();
  FCursores.erase(it);
}

void TProveedores::FallarCursor(const QString& proveedor, const QString& manejador) const {
  // The message repeats what the client sent: never more than a handle's length of it.
  const QString cursor = manejador.size() > 16 ? manejador.left(16) + QStringLiteral("…") : manejador;
  for (auto q = FQuitados.rbegin(); q != FQuitados.rend(); ++q)
    if (q->first == manejador)
      throw EAppServerError(
          QStringLiteral("El proveedor \"%1\" ya no tiene el cursor %2: %3. Abra la consulta de nuevo.").arg(proveedor, cursor, q->second));
  throw EAppServerError(QStringLiteral("El proveedor \"%1\" no tiene el cursor %2 en esta sesión: abra la consulta de nuevo.")
                            .arg(proveedor, cursor));
}

TDataPacket TProveedores::Abrir(const QString& proveedor, int cantidad, int opciones, const QString& sentenciaCliente,
                                const TPacketParams& params, QString* cursor) {
  const TDefProveedor& def = Definicion(proveedor);
  BarrerCursores();
  const bool abrir = opciones & (grReset | grMetaDataOnly);
  // Several client datasets may read through one provider, the same statement too: each open has
  // a cursor of its own. A caller without handles finds its cursor by statement and values.
  const QString clave = cursor ? QString() : ClaveCursor(def.Nombre, sentenciaCliente, params);
  auto it = FCursores.end();
  if (!abrir) {
    // A continuation never runs the statement again: rows already sent would come twice. (A
    // cursor read to the end is dropped at once, so that too is a cursor that is not there.)
    if (cursor && !cursor->isEmpty()) {
      it = FCursores.find(*cursor);
      if (it == FCursores.end() || it->second.Proveedor != def.Nombre) FallarCursor(def.Nombre, *cursor);
    } else {
      it = BuscarSinManejador(def.Nombre, ClaveCursor(def.Nombre, sentenciaCliente, params), sentenciaCliente.trimmed().isEmpty());
      if (it == FCursores.end())
        throw EAppServerError(QStringLiteral("El proveedor \"%1\" no tiene abierta esa consulta (se leyó hasta el final, se cerró, "
                                             "se reemplazó o la sesión se reconectó): ábrala de nuevo.")
                                  .arg(def.Nombre));
    }
  } else {
    QString sql = sentenciaCliente.trimmed().isEmpty() ? def.Sentencia : sentenciaCliente;
    if (sql.trimmed().isEmpty())
      throw EAppServerError(QStringLiteral("El proveedor \"%1\" necesita una sentencia SELECT del cliente").arg(def.Nombre));
    ValidarSelect(sql);
    // The cursor this open replaces (the caller's previous one) goes first: on SQLite it is not
    // read to its end for nothing below.
    auto viejo = cursor ? (cursor->isEmpty() ? FCursores.end() : FCursores.find(*cursor)) : BuscarSinManejador(def.Nombre, clave, false);
    if (viejo != FCursores.end() && viejo->second.Proveedor == def.Nombre) Quitar(viejo, QStringLiteral("se reemplazó al abrir de nuevo la consulta"));
    // On SQLite a half-read cursor holds the connection's read snapshot: what the session reads
    // next would not see other users' writes. Such cursors are read to the end first.
    if (FMotor.Tipo() == TTipoMotor::SQLite) DescargarCursores();
    const QString ejecutable = FDialecto.Adaptar(sql);
    ValidarFunciones(ejecutable);
    TCursor c;
    c.Proveedor = def.Nombre;
    c.Clave = clave;
    c.Sentencia = sql;
    const QStringList nombres = ParametrosDistintos(ejecutable);
    auto valorDe = [&](const QString& nombre) {
      for (const TPacketParam& p : params)
        if (p.Name.compare(nombre, Qt::CaseInsensitive) == 0) return FDialecto.ValorParametro(p.Value, p.DataType);
      return FDialecto.ValorParametro(QVariant(), TFieldType::ftUnknown);
    };
    // A value for a name the statement does not have would be lost without a word.
    auto comprobarNombres = [&] {
      for (const TPacketParam& p : params)
        if (!nombres.contains(p.Name.trimmed(), Qt::CaseInsensitive))
          throw EAppServerError(QStringLiteral("La sentencia del proveedor \"%1\" no tiene el parámetro %2").arg(def.Nombre, p.Name));
    };
    comprobarNombres();
    if (FMotor.Tipo() == TTipoMotor::PostgreSQL) {
      // Every client statement is a cursor of the read connection, read on demand: the first
      // packet comes without the whole result being computed. So does an open of every row under
      // an answer limit (what one answer reads stays about that limit); a metadata request reads
      // one row ahead.
      QVariantMap valores;
      for (const QString& nombre : nombres) valores.insert(nombre.toUpper(), valorDe(nombre));
      if (!FLecturaPg) FLecturaPg = std::make_unique<TConexionLecturaPg>(FMotor, FTiempoMaxMs, FInactividadCursorMs);
      const int primeras = (opciones & grMetaDataOnly) || cantidad == 0 ? 0
                           : cantidad > 0                              ? cantidad
                           : FMaxBytes > 0                             ? Tramo(FMaxBytes, 0, 0)
                                                                       : -1;
      c.Servidor = FLecturaPg->Abrir(ejecutable, valores, primeras);
      c.Campos = Describir(c.Servidor->Registro(), sql, def.TablaPrincipal);
    } else {
      // A statement of its own read connection: neither a later statement of the session nor its
      // writes need it read to the end first, and it goes on reading the file as it was.
      c.Lector = LectorSQLite();
      c.Instantanea = FInstantaneaLector;
      TMotor& m = c.Lector ? *c.Lector : FMotor;
      TPermisosCliente permisos;
      permisos.TiempoMaxMs = FTiempoMaxMs;
      TSesionCliente sesion(m, permisos);
      c.Consulta = m.Preparar(ejecutable);
      // Bind every distinct name once; Qt binds the repeated occurrences of a name too.
      for (const QString& nombre : nombres) c.Consulta.bindValue(QLatin1Char(':') + nombre, valorDe(nombre));
      m.Exec(c.Consulta);
      sesion.Confirmar();
      c.Campos = Describir(c.Consulta.record(), sql, def.TablaPrincipal);
    }
    c.Vivo = true;
    c.Orden = ++FOrden;
    it = FCursores.emplace(NuevoManejador(), std::move(c)).first;
    // A session keeps a bounded number of open cursors: the least recently used goes, and a later
    // call that names it is told so.
    while (FCursores.size() > FMaxCursores) {
      auto menos = FCursores.end();
      for (auto j = FCursores.begin(); j != FCursores.end(); ++j)
        if (j != it && (menos == FCursores.end() || j->second.Uso < menos->second.Uso)) menos = j;
      if (menos == FCursores.end()) break;
      Quitar(menos, QStringLiteral("se descartó porque la sesión abrió más de %1 consultas a la vez y era la usada hace más tiempo")
                        .arg(FMaxCursores));
    }
  }
  TDataPacket p;
  TCursor& cur = it->second;
  cur.Uso = ++FOrden;
  cur.UsoMs = QDateTime::currentMSecsSinceEpoch();
  p.Fields = cur.Campos;
  try {
    if (cantidad != 0 && !(opciones & grMetaDataOnly)) Leer(cur, cantidad, p.Rows);
    else if (cur.Pendientes.isEmpty()) LeerMotor(cur, 1, cur.Pendientes);
  } catch (...) {
    // Its rows can no longer be handed out in order: the next call that names it is told so.
    Quitar(it, QStringLiteral("una lectura anterior falló"));
    throw;
  }
  p.Eof = !cur.Vivo && cur.Pendientes.isEmpty();
  if (cursor) *cursor = p.Eof ? QString() : it->first;
  if (p.Eof) Quitar(it, QStringLiteral("se leyó hasta el final"));
  else Contar(it);
  return p;
}

void TProveedores::Contar(TMapa::iterator it) {
  TCursor& c = it->second;
  qint64 t = 0;
  for (const QVariantList& f : std::as_const(c.Pendientes)) t += TamanoFila(f);
  if (c.Servidor)
    for (const QVariantList& f : c.Servidor->Resto()) t += TamanoFila(f);
  FRetenido += t - c.Retenido;
  qint64 servicio = SumarRetenidoCursores(t - c.Retenido);
  c.Retenido = t;
  const qint64 limiteServicio = LimiteRetenidoCursores();
  auto pasa = [&] { return (FMaxDescarga > 0 && FRetenido > FMaxDescarga) || (limiteServicio > 0 && servicio > limiteServicio); };
  while (pasa() && !FCursores.empty()) {
    const bool porSesion = FMaxDescarga > 0 && FRetenido > FMaxDescarga;
    // The least recently used first; the one just read the last.
    auto menos = FCursores.end();
    for (auto j = FCursores.begin(); j != FCursores.end(); ++j)
      if (j->second.Retenido > 0 && j != it && (menos == FCursores.end() || j->second.Uso < menos->second.Uso)) menos = j;
    if (menos == FCursores.end()) {
      if (it->second.Retenido == 0) break;
      menos = it;
    }
    const bool ultimo = menos == it;
    Quitar(menos, porSesion ? QStringLiteral("se descartó porque lo que guardaban las consultas a medio leer de la sesión pasaba del "
                                             "límite de %1")
                                  .arg(TextoBytes(FMaxDescarga))
                            : QStringLiteral("se descartó porque lo que guardaban las consultas a medio leer del servicio pasaba del "
                                             "límite de %1")
                                  .arg(TextoBytes(limiteServicio)));
    servicio = RetenidoCursores();
    if (ultimo) break;
  }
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
  const QString nombre = Definicion(proveedor).Nombre;
  for (auto it = FCursores.begin(); it != FCursores.end();) {
    auto j = it++;
    if (!j->second.Clave.isEmpty() && j->second.Proveedor == nombre) Quitar(j, QStringLiteral("se cerró"));
  }
}

void TProveedores::CerrarCursor(const QString& proveedor, const QString& cursor) {
  const QString nombre = Definicion(proveedor).Nombre;
  if (auto it = FCursores.find(cursor); it != FCursores.end() && it->second.Proveedor == nombre) Quitar(it, QStringLiteral("se cerró"));
}

void TProveedores::CerrarTodos() {
  while (!FCursores.empty()) Quitar(FCursores.begin(), QStringLiteral("se cerró"));
}

void TProveedores::OlvidarCursores() {
  while (!FCursores.empty())
    Quitar(FCursores.begin(), QStringLiteral("la conexión con la base de datos se perdió y se abrió de nuevo"));
}

void TProveedores::DescargarCursores() {
  // A cursor of a read connection holds nothing on the session's own.
  auto aDescargar = [](const TCursor& c) { return c.Vivo && !c.Servidor && !c.Lector; };
  if (std::none_of(FCursores.begin(), FCursores.end(), [&](const auto& e) { return aDescargar(e.second); })) return;
  auto medir = [](const QList<QVariantList>& filas, qsizetype desde) {
    qint64 t = 0;
    for (qsizetype i = desde; i < filas.size(); ++i) t += TamanoFila(filas[i]);
    return t;
  };
  // What the session's parked rows already hold counts against the limit.
  qint64 usados = 0;
  if (FMaxDescarga > 0)
    for (const auto& [h, c] : FCursores) usados += medir(c.Pendientes, 0);
  // One time limit for the whole drain, as for one statement.
  QElapsedTimer reloj;
  reloj.start();
  for (auto it = FCursores.begin(); it != FCursores.end();) {
    auto j = it++;
    TCursor& c = j->second;
    if (!aDescargar(c)) continue;
    qint64 propios = FMaxDescarga > 0 ? medir(c.Pendientes, 0) : 0;
    QString motivo;
    while (c.Vivo) {
      const qint64 resta = FTiempoMaxMs - reloj.elapsed();
      if (resta <= 0) {
        motivo = QStringLiteral("se descartó porque leer lo que le quedaba, al abrir otra consulta o escribir, pasó del tiempo máximo de "
                                "una consulta");
        break;
      }
      const qsizetype desde = c.Pendientes.size();
      try {
        // Chunks of about what still fits, by the mean size of this cursor's rows.
        LeerMotor(c, FMaxDescarga > 0 ? Tramo(FMaxDescarga, usados, Media(propios, desde)) : 4096, c.Pendientes, int(resta));
      } catch (const Exception& e) {
        motivo = QStringLiteral("se descartó porque leer lo que le quedaba, al abrir otra consulta o escribir, falló: %1").arg(e.Message());
        break;
      }
      if (FMaxDescarga <= 0) continue;
      const qint64 t = medir(c.Pendientes, desde);
      propios += t;
      usados += t;
      if (usados > FMaxDescarga) {
        motivo = QStringLiteral("se descartó porque la sesión abrió otra consulta o escribió y lo que le quedaba por leer no cabía en "
                                "el límite de %1 de filas guardadas de la sesión")
                     .arg(TextoBytes(FMaxDescarga));
        break;
      }
    }
    if (!motivo.isEmpty()) {
      usados -= propios;
      Quitar(j, motivo);
    }
  }
}

void TProveedores::BarrerCursores() {
  const qint64 ahora = QDateTime::currentMSecsSinceEpoch();
  const quint64 corte = CorteWalSQLite();
  for (auto it = FCursores.begin(); it != FCursores.end();) {
    auto j = it++;
    const TCursor& c = j->second;
    if (!c.Lector) continue;
    if (FInactividadCursorMs > 0 && ahora - c.UsoMs > FInactividadCursorMs)
      Quitar(j, QStringLiteral("se descartó porque llevaba más de %1 s sin leerse y retenía la base de datos").arg(FInactividadCursorMs / 1000));
    else if (c.Instantanea < corte)
      Quitar(j, QStringLiteral("se descartó porque retenía una versión antigua de la base de datos mientras el registro de escrituras "
                               "pasaba de %1 MB")
                    .arg(LimiteWalSQLite() >> 20));
  }
}
