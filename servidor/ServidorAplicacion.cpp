#include "ServidorAplicacion.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSysInfo>

#include "ClientePg.h"
#include "ConexionSesion.h"
#include "Excepciones.h"
#include "ValoresEstrictos.h"
#include "FuncionesRemotas.h"
#include "Proveedores.h"
#include "Resolvedor.h"
#include "ComprobacionesLexicas.h"
#include "SqlLexico.h"
#include "SqlTablas.h"
#include "TextoComas.h"

namespace {

// The nine rights flags as they apply to the server's checks: an auditor ("A") only consults and
// prints; a "D" user edits; a "C" user takes its flags, all of them when it has fewer than nine.
QString DerechosEfectivos(const QString& tipo, const QString& derechos) {
  // Upper case first, so that later comparisons see one form. A "D" user with "nnnnnsnnn" gets
  // "SSSSS" plus "SNNN", that is "SSSSSSNNN".
  const QString f = derechos.toUpper();
  if (tipo.startsWith(QLatin1Char('A'), Qt::CaseInsensitive)) return QStringLiteral("NNNSSNNNN");
  if (tipo.startsWith(QLatin1Char('D'), Qt::CaseInsensitive)) return QStringLiteral("SSSSS") + f.mid(5);
  // Must stay after the two type tests: an auditor with empty flags would otherwise receive every
  // right.
  if (f.size() < 9) return QStringLiteral("SSSSSSSSS");
  return f;
}

QString PrimeraPalabra(const QString& sql) {
  for (const TTokenSql& t : TokenizarSql(sql)) {
    if (t.Tipo == TTipoTokenSql::Espacio || t.Tipo == TTipoTokenSql::Comentario) continue;
    if (t.Tipo == TTipoTokenSql::Palabra) return t.Mayusculas();
    if (t.Texto == QLatin1String("(")) continue;
    return QString();
  }
  return QString();
}

}  // namespace

TServidorAplicacion::TServidorAplicacion(const TConfigMotor& config, TOpcionesServidor opciones)
    : FMotor(AbrirConexionSesion(config)), FOpciones(std::move(opciones)) {
  for (QString& t : FOpciones.TablasEscritura) t = t.trimmed().toUpper();
  FDialecto = std::make_unique<TDialecto>(config.Tipo, FMotor->Esquema(), FOpciones.FormatoFecha);
  FProveedores = std::make_unique<TProveedores>(*FMotor, *FDialecto, FOpciones.TiempoMaxConsultaMs, FOpciones.MaxBytesRespuesta,
                                                 FOpciones.MaxCursores, FOpciones.MaxBytesDescarga,
                                                 FOpciones.InactividadCursorPgSeg * 1000);
  FFunciones = std::make_unique<TFuncionesRemotas>();
}

TServidorAplicacion::~TServidorAplicacion() = default;

QStringList TServidorAplicacion::AS_GetProviderNames() { return FProveedores->Nombres(); }

void TServidorAplicacion::BarrerCursores() { FProveedores->BarrerCursores(); }

// Refuses only after a login attempt that did not end authenticated, which includes a blocked user
// whose password was right. A session that has not attempted a login passes.
void TServidorAplicacion::ExigirSesion() const {
  if (FSesion.LoginIntentado && !FSesion.Autenticado)
    throw EAppServerError(QStringLiteral("La sesión no tiene un usuario válido: inicie sesión de nuevo."));
}

TUsuarioEscritura TServidorAplicacion::UsuarioEscritura() const { return {FSesion.Autenticado, FSesion.Usuario, FSesion.Derechos}; }

// Unknown, internal and unlisted tables get the same refusal. The table returned is the schema's
// own entry, so callers should go on with its Nombre and not with the text the client sent.
const TTabla& TServidorAplicacion::TablaEscribible(const QString& tabla) const {
  const TTabla* t = FMotor->Esquema().Tabla(tabla.trimmed());
  if (!t || t->Interna || !FOpciones.TablasEscritura.contains(t->Nombre))
    throw EAppServerError(QStringLiteral("Sentencia rechazada: la tabla %1 no se puede modificar desde el cliente; nada se cambió.")
                              .arg(t ? t->Nombre : tabla.trimmed().toUpper()));
  return *t;
}

void TServidorAplicacion::AsegurarConexion() {
  if (!FMotor->ConexionPerdida()) return;
  // The cursors were on the lost connection.
  FProveedores->OlvidarCursores();
  FMotor->Reconectar();
  if (FSesion.Autenticado) FijarDireccionSesion(*FMotor, FSesion.IpCliente);
}

// Runs f at most twice: with repetible true, f must be harmless to repeat from the start. An error
// in the second run goes straight to the caller, as does a failure to reconnect, which then
// replaces the original error.
template <class F>
auto TServidorAplicacion::ConReconexion(bool repetible, F&& f) -> decltype(f()) {
  AsegurarConexion();
  try {
    return f();
  } catch (const EDatabaseError& e) {
    // With the connection still alive the error belongs to the statement itself, and a repeat
    // would not help.
    if (!FMotor->ConexionPerdida()) throw;
    AsegurarConexion();
    // A read runs again on the new connection; a write may or may not have been committed.
    if (repetible) return f();
    throw EDatabaseError(QStringLiteral("%1. La conexión se restableció: compruebe si la operación se hizo y repítala si hace falta.")
                             .arg(e.Message()));
  }
}

TDataPacket TServidorAplicacion::AS_GetRecords(const QString& provider, int count, int options, const QString& commandText,
                                               const TPacketParams& params) {
  ExigirSesion();
  return ConReconexion(true, [&] { return FProveedores->Abrir(provider, count, options, commandText, params); });
}

TDataPacket TServidorAplicacion::AS_GetRecords(const QString& provider, int count, int options, const QString& commandText,
                                               const TPacketParams& params, QString& cursor) {
  ExigirSesion();
  return ConReconexion(true, [&] { return FProveedores->Abrir(provider, count, options, commandText, params, &cursor); });
}

TApplyResult TServidorAplicacion::AS_ApplyUpdates(const QString& provider, const TDelta& delta, int maxErrors) {
  const TDefProveedor& def = FProveedores->Definicion(provider);
  QString tabla = delta.TableName.trimmed();
  if (tabla.isEmpty()) tabla = def.TablaPrincipal;
  // The ad-hoc provider serves many statements in one session: its rows say where they came from
  // (the first table of their own statement), never the statement the provider ran last.
  if (tabla.isEmpty())
    for (const TPacketField& f : delta.Fields)
      if (const int punto = int(f.Origin.indexOf(QLatin1Char('.'))); punto > 0) {
        tabla = f.Origin.left(punto);
        break;
      }
  if (tabla.isEmpty())
    throw EAppServerError(QStringLiteral("No se sabe a qué tabla aplicar los cambios del proveedor \"%1\"").arg(def.Nombre));
  ExigirSesion();
  const TTabla& t = TablaEscribible(tabla);
  return ConReconexion(false, [&] {
    FProveedores->DescargarCursores();
    ExigirEscrituraDelta(*FMotor, UsuarioEscritura(), t, delta);
    if (FSesion.Autenticado) {
      TDelta sellado = delta;
      SellarDelta(sellado, t, FSesion.Usuario, FMotor->FechaServidor(), FSesion.IpCliente);
      return AplicarDelta(*FMotor, *FDialecto, t.Nombre, sellado, maxErrors, FOpciones.TiempoMaxConsultaMs);
    }
    return AplicarDelta(*FMotor, *FDialecto, t.Nombre, delta, maxErrors, FOpciones.TiempoMaxConsultaMs);
  });
}

void TServidorAplicacion::AS_CloseProvider(const QString& provider) { FProveedores->Cerrar(provider); }

void TServidorAplicacion::AS_CloseProvider(const QString& provider, const QString& cursor) {
  // Without a cursor name the request covers the whole provider.
  if (cursor.isEmpty()) FProveedores->Cerrar(provider);
  else FProveedores->CerrarCursor(provider, cursor);
}

QDateTime TServidorAplicacion::BuscarFechaServidor() {
  return ConReconexion(true, [&] { return FMotor->FechaServidor(); });
}

void TServidorAplicacion::Set_Appserver(const QString& connectionKind, const QString& serverComputer) {
  FSesion.TipoConexion = connectionKind;
  FSesion.ServidorNombre = serverComputer;
}

void TServidorAplicacion::EmpezarLogin() {
  FSesion.Autenticado = false;
  FSesion.LoginIntentado = true;
  FSesion.Derechos.clear();
  FSesion.Empresas.clear();
  AsegurarConexion();
  FMotor->FijarUsuarioSesion(QString());
  // The login reads the user's companies as the server; a login that fails leaves none.
  FMotor->FijarEmpresasSesion(TEmpresasSesion{});
}

void TServidorAplicacion::OlvidarEmpresasSinLogin() {
  if (FSesion.Autenticado) return;
  try {
    FMotor->FijarEmpresasSesion(TEmpresasSesion::Ninguna());
  } catch (const Exception&) {
    // No data call is served after a login that failed anyway.
  }
}

int TServidorAplicacion::ProgramLogin(const QVariantList& params, QVariantList& answer, QString& message) {
  answer.clear();
  message.clear();
  auto sinEmpresas = qScopeGuard([this] { OlvidarEmpresasSinLogin(); });
  TUsuarioLogin u;
  try {
    EmpezarLogin();
    if (params.size() < 3) {
      message = QStringLiteral("Solicitud de inicio de sesión incompleta: se esperaban 8 valores");
      return 1;
    }
    u = ComprobarUsuario(*FMotor, params.value(1).toString(), params.value(2).toString());
  } catch (const Exception& e) {
    message = e.Message();
    return 1;
  }
  if (!u.ClaveBien) {
    message = KLoginInvalido;
    return 1;
  }
  return ProgramLoginComprobado(params, u, answer, message);
}

int TServidorAplicacion::ProgramLoginComprobado(const QVariantList& params, const TUsuarioLogin& u, QVariantList& answer,
                                                QString& message) {
  answer.clear();
  message.clear();
  auto sinEmpresas = qScopeGuard([this] { OlvidarEmpresasSinLogin(); });
  try {
    EmpezarLogin();
    if (!u.ClaveBien) {
      message = KLoginInvalido;
      return 1;
    }
    QStringList codigos, nombres;
    QSqlQuery e = FMotor->Ejecutar(QStringLiteral("SELECT U.COD_EMPR, E.NOM_EMPR FROM GN_UEMPR U, GN_EMPRE E "
                                                  "WHERE U.COD_EMPR = E.COD_EMPR AND U.COD_USUA = ? ORDER BY U.COD_EMPR"),
                                   {u.Codigo});
    QList<int> empresas;
    while (e.next()) {
      empresas << e.value(0).toInt();
      codigos << QString::number(e.value(0).toInt());
      nombres << e.value(1).toString().trimmed();
    }
    const TConfigMotor& cfg = FMotor->Config();
    answer << FMotor->NombreMotor()
           << (cfg.Tipo == TTipoMotor::SQLite ? QFileInfo(cfg.Archivo).fileName() : cfg.Base)
           << (cfg.Tipo == TTipoMotor::SQLite ? QSysInfo::machineHostName() : cfg.Host)
           << u.MensajeBloqueo << u.Bloqueado << false << !codigos.isEmpty() << TextoComas(codigos) << TextoComas(nombres)
           << FOpciones.Version << FOpciones.FechaVersion << QString::number(u.EmpresaPropia) + u.Tipo + u.Derechos
           << u.EmpresaPropia << FOpciones.FormatoFecha << FOpciones.Hilos << FOpciones.Traza;
    FSesion.Autenticado = !u.Bloqueado;
    FSesion.Usuario = u.Codigo;
    FSesion.Empresas = empresas;
    FSesion.Derechos = DerechosEfectivos(u.Tipo, u.Derechos);
    // From here on every statement of the session sees only the rows of these companies.
    FMotor->FijarEmpresasSesion(FSesion.Autenticado ? TEmpresasSesion{false, empresas} : TEmpresasSesion::Ninguna());
    FSesion.Programa = params.value(5).toString();
    FSesion.IpCliente = FDireccionCliente.isEmpty() ? params.value(6).toString() : FDireccionCliente;
    if (FSesion.Autenticado) {
      FMotor->FijarUsuarioSesion(u.Codigo);
      FijarDireccionSesion(*FMotor, FSesion.IpCliente);
    }
    FSesion.Protocolo = params.value(7).toString();
    FSesion.Empresa = params.value(4).toInt();
    return 0;
  } catch (const Exception& ex) {
    answer.clear();
    message = ex.Message();
    return 1;
  }
}

void TServidorAplicacion::AsignaEmpresa(const QVariantList& company) {
  ExigirSesion();
  const std::optional<qint64> codigo = EnteroEstricto(company.value(0), 0, std::numeric_limits<qint16>::max());
  if (!codigo) throw EAppServerError(QStringLiteral("La empresa «%1» no es un código válido").arg(company.value(0).toString()));
  const int empresa = int(*codigo);
  // 0 is "all companies": the user's own list, as the form shows it.
  if (FSesion.Autenticado && empresa != 0 && !FSesion.Empresas.contains(empresa))
    throw EAppServerError(QStringLiteral("La empresa %1 no está asignada al usuario %2").arg(empresa).arg(FSesion.Usuario));
  FSesion.Empresa = empresa;
}

void TServidorAplicacion::ActualizarSalidas(const QString& programCode) {
  // The module is leaving: nothing stays open on its behalf.
  Q_UNUSED(programCode);
  FProveedores->CerrarTodos();
}

int TServidorAplicacion::EjecutarSQL(const QVariantList& params, QVariantList& result, QString& error) {
  result.clear();
  error.clear();
  try {
    ExigirSesion();
    AsegurarConexion();
    const QString sql = params.value(0).toString().trimmed();
    const QString primera = PrimeraPalabra(sql);
    const bool lexico = ComprobacionesLexicasActivas();
    if (lexico && primera != QLatin1String("UPDATE") && primera != QLatin1String("DELETE"))
      throw EAppServerError(QStringLiteral("Sentencia rechazada: EjecutarSQL solo admite una sentencia UPDATE o DELETE"));
    if (lexico && ContarSentencias(sql) != 1)
      throw EAppServerError(QStringLiteral("Sentencia rechazada: se recibió más de una sentencia"));
    FProveedores->ValidarTablas(sql);
    const QString ejecutable = FDialecto->Adaptar(sql);
    FProveedores->ValidarFunciones(ejecutable);
    const QStringList nombres = ParametrosDistintos(ejecutable);
    if (params.size() - 1 < nombres.size())
      throw EAppServerError(QStringLiteral("La sentencia tiene %1 parámetros y se recibieron %2 valores").arg(nombres.size()).arg(params.size() - 1));
    FProveedores->DescargarCursores();
    // The tables written, as the engine resolves them: SQLite's authorizer reports them while
    // preparing; on PostgreSQL the transaction's own statistics and the owner's statement triggers
    // show them after the statement ran (nothing is committed before the check). The grants or the
    // authorizer refuse any other table. Every kind of write the statement does to its table is
    // judged, whatever rows it touched.
    auto comprobar = [&](const QStringList& tablas, const QStringList& operaciones) {
      if (tablas.isEmpty()) return;
      if (tablas.size() != 1)
        throw EAppServerError(QStringLiteral("Sentencia rechazada: EjecutarSQL debe modificar una sola tabla; nada se cambió."));
      const TTabla& t = TablaEscribible(tablas.first());
      for (const QString& o : operaciones)
        if (const auto op = OperacionDeSentencia(o)) ExigirDerecho(UsuarioEscritura(), t, *op, TViaEscritura::Sentencia);
    };
    if (FMotor->Tipo() == TTipoMotor::PostgreSQL) {
      // On a client login connection of its own, as PREPARE ... AS through the extended protocol.
      QVariantMap valores;
      for (int i = 0; i < nombres.size(); ++i) valores.insert(nombres[i].toUpper(), FDialecto->ValorParametro(params[i + 1]));
      if (!FEscrituraPg)
        FEscrituraPg = std::make_unique<TConexionClientePg>(*FMotor, TLimitesClientePg{FOpciones.TiempoMaxConsultaMs, FOpciones.TiempoMaxConsultaMs});
      result << FEscrituraPg->EjecutarEscritura(
          ejecutable, valores, [&](const QMap<QString, TEscriturasTabla>& escritas, const QMultiMap<QString, QString>& anotadas) {
            QStringList tablas, operaciones;
            for (auto i = escritas.cbegin(); i != escritas.cend(); ++i) {
              tablas << i.key();
              if (i.value().Insertadas) operaciones << QStringLiteral("INSERT");
              if (i.value().Actualizadas) operaciones << QStringLiteral("UPDATE");
              if (i.value().Borradas) operaciones << QStringLiteral("DELETE");
            }
            // A statement that matched no row is judged all the same, by what it is.
            for (auto i = anotadas.cbegin(); i != anotadas.cend(); ++i) {
              if (!tablas.contains(i.key())) tablas << i.key();
              operaciones << i.value();
            }
            comprobar(tablas, operaciones);  // throws: the statement is rolled back
          });
      return 0;
    }
    // Before the session: its triggers go after the statement's transaction has ended.
    const TSellosSentencia sellos(*FMotor, FOpciones.TablasEscritura);
    TPermisosCliente permisos;
    permisos.Escritura = FOpciones.TablasEscritura;
    permisos.TiempoMaxMs = FOpciones.TiempoMaxConsultaMs;
    // Declared before the session: a failed statement is freed after its transaction is rolled
    // back.
    QSqlQuery q;
    TSesionCliente sesion(*FMotor, permisos);
    q = FMotor->Preparar(ejecutable);
    // Nothing written yet: a refused statement never runs.
    comprobar(permisos.TablasEscritas, permisos.Operaciones);
    for (int i = 0; i < nombres.size(); ++i) q.bindValue(QLatin1Char(':') + nombres[i], FDialecto->ValorParametro(params[i + 1]));
    FMotor->Exec(q);
    // A write through the session's company views is applied now (the engine counts none).
    const int filas = std::max(q.numRowsAffected(), AplicarCambiosEmpresasSQLite(*FMotor, permisos.TablasEscritas));
    result << filas;
    sesion.Confirmar();
    return 0;
  } catch (const Exception& e) {
    // The statement ran on a connection of its own, whose message says whether anything changed.
    error = e.Message();
    return 1;
  }
}

// Takes a list or a comma-separated text and answers with one comma-joined text, in the order
// requested. Blank codes are dropped, so "AA, ,BB" looks up two programs.
void TServidorAplicacion::BuscarPathProgramaArreglo(const QVariant& programs, const QString& credentials,
                                                    const QString& userTypeLetter, const QString& userCode,
                                                    QVariantList& answer) {
  // The credentials text carries a password: it is neither kept nor logged.
  Q_UNUSED(credentials);
  Q_UNUSED(userTypeLetter);
  Q_UNUSED(userCode);
  QString texto;
  if (programs.typeId() == QMetaType::QVariantList) {
    QStringList partes;
    for (const QVariant& v : programs.toList()) partes << v.toString();
    texto = partes.join(QLatin1Char(','));
  } else {
    texto = programs.toString();
  }
  QStringList rutas;
  for (QString codigo : texto.split(QLatin1Char(','))) {
    codigo = codigo.trimmed();
    // The size test matters for a lone quote, which both starts and ends with itself. The second
    // trim removes blanks that were inside the quotes.
    if (codigo.startsWith(QLatin1Char('"')) && codigo.endsWith(QLatin1Char('"')) && codigo.size() >= 2) codigo = codigo.mid(1, codigo.size() - 2);
    codigo = codigo.trimmed();
    if (codigo.isEmpty()) continue;
    QSqlQuery q = FMotor->Ejecutar(QStringLiteral("SELECT PAT_PROG FROM GN_PROGR WHERE UPPER(COD_PROG) = ?"), {codigo.toUpper()});
    // An unknown code leaves an empty entry so that later paths keep their place: if only the
    // second of two is unknown, the text ends in a comma.
    rutas << (q.next() ? q.value(0).toString().trimmed() : QString());
  }
  answer.clear();
  answer << rutas.join(QLatin1Char(','));
}

// The functions receive this server object along with the call, so they can work through the same
// session and connection.
int TServidorAplicacion::Generic(const QVariantList& call, QVariantList& answer) { return FFunciones->Llamar(*this, call, answer); }
