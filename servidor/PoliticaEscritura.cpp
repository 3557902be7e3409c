#include "PoliticaEscritura.h"

#include <sqlite3.h>

#include <QSqlQuery>
#include <mutex>
#include <unordered_map>

#include "Excepciones.h"
#include "Motor.h"

namespace {

// What a table is to the write policy.
enum class TClaseTabla {
  Datos,      // business rows: the data rights (and the group rights for client statements)
  Bitacora,   // GN_LOGBO: rows are added, never changed nor removed
  Nota,       // GN_NOTAS: its owner's alone (USU_NOTA)
  DeNota,     // the attachments and mail details of a note: the note's owner's
  Documento,  // stored reports and merges: created with the print right
};

TClaseTabla Clase(const TTabla& t) {
  const QString& n = t.Nombre;
  if (n == QLatin1String("GN_LOGBO")) return TClaseTabla::Bitacora;
  if (n == QLatin1String("GN_NOTAS")) return TClaseTabla::Nota;
  if (n == QLatin1String("GN_NFILE") || n == QLatin1String("GN_CONOT")) return TClaseTabla::DeNota;
  if (n == QLatin1String("GN_DREPO") || n == QLatin1String("GN_CWORD")) return TClaseTabla::Documento;
  return TClaseTabla::Datos;
}

bool Tiene(const TUsuarioEscritura& u, int n) {
  if (!u.Autenticado) return true;
  return n > u.Derechos.size() || u.Derechos.at(n - 1).toUpper() != QLatin1Char('N');
}

QString Verbo(TOperacionEscritura op) {
  switch (op) {
    case TOperacionEscritura::Alta: return QStringLiteral("insertar");
    case TOperacionEscritura::Cambio: return QStringLiteral("modificar");
    case TOperacionEscritura::Baja: return QStringLiteral("borrar");
  }
  return {};
}

// The right flag a delta row of kind `op` needs on a table of class `c`.
int DerechoDelta(TClaseTabla c, TOperacionEscritura op) {
  switch (op) {
    case TOperacionEscritura::Alta: return c == TClaseTabla::Documento ? 5 : 2;
    case TOperacionEscritura::Cambio: return 1;
    case TOperacionEscritura::Baja: return 3;
  }
  return 0;
}

TOperacionEscritura Operacion(TUpdateKind k) {
  return k == TUpdateKind::ukInsert ? TOperacionEscritura::Alta
         : k == TUpdateKind::ukModify ? TOperacionEscritura::Cambio
                                      : TOperacionEscritura::Baja;
}

QString Nombre(const QVariant& v) { return v.toString().trimmed().toUpper(); }

// Values of a delta row by column name: as loaded, and as the row would be written.
struct TValoresFila {
  const TDelta& D;
  const TDeltaRow& F;
  int Indice(const char* columna) const {
    for (int i = 0; i < D.Fields.size(); ++i)
      if (D.Fields[i].Name.compare(QLatin1String(columna), Qt::CaseInsensitive) == 0) return i;
    return -1;
  }
  bool Tiene(const char* columna) const { return Indice(columna) >= 0; }
  QVariant Viejo(const char* columna) const {
    const int i = Indice(columna);
    return i < 0 ? QVariant() : F.OldValues.value(i);
  }
  QVariant Nuevo(const char* columna) const {
    const int i = Indice(columna);
    if (i < 0) return {};
    if (F.Kind == TUpdateKind::ukInsert || F.Changed.value(i)) return F.NewValues.value(i);
    return F.OldValues.value(i);
  }
};

// The owners of every note a (form, number) pair may name: the form compared blanks and case
// aside on both sides, so any row a write finds by its exact key is among them.
QStringList Duenios(TMotor& m, const QVariant& forma, const QVariant& numero) {
  if (Nombre(forma).isEmpty() || numero.isNull() || !numero.isValid()) return {};
  QSqlQuery q = m.Ejecutar(QStringLiteral("SELECT USU_NOTA FROM GN_NOTAS WHERE UPPER(TRIM(FOR_NOTA)) = UPPER(TRIM(?)) AND RMT_NOTA = ?"),
                           {forma.toString(), CoerceToFieldType(numero, TFieldType::ftInteger)});
  QStringList r;
  while (q.next()) r << Nombre(q.value(0));
  return r;
}

[[noreturn]] void Rechazar(const QString& motivo) { throw EAppServerError(motivo + QStringLiteral("; nada se cambió.")); }

// The note (form, number) must exist and be the user's own.
void ExigirNotaPropia(TMotor& m, const TUsuarioEscritura& u, const QVariant& forma, const QVariant& numero, bool debeExistir) {
  const QStringList duenios = Duenios(m, forma, numero);
  const QString nota = QStringLiteral("%1 %2").arg(forma.toString().trimmed(), numero.toString());
  if (duenios.isEmpty() && debeExistir) Rechazar(QStringLiteral("La nota %1 no existe").arg(nota));
  for (const QString& d : duenios)
    if (d != u.Usuario.toUpper()) Rechazar(QStringLiteral("La nota %1 no es del usuario %2").arg(nota, u.Usuario));
}

void ExigirDuenioNuevo(const TUsuarioEscritura& u, const TValoresFila& v) {
  if (Nombre(v.Nuevo("USU_NOTA")) != u.Usuario.toUpper())
    Rechazar(QStringLiteral("El usuario %1 solo escribe notas propias (USU_NOTA %1)").arg(u.Usuario));
}

QString Literal(QString s) {
  s.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + s + QLatin1Char('\'');
}

bool TieneAuditoria(const TTabla& t) { return t.Columna(QStringLiteral("ACT_USUA")) && t.Columna(QStringLiteral("ACT_HORA")); }

// What a stamped column takes.
enum class TSello { Usuario, Hora, Direccion };

// The columns of `t` the server stamps, with what each takes.
QList<std::pair<QString, TSello>> Sellos(const TTabla& t) {
  if (t.Interna) return {};
  if (Clase(t) == TClaseTabla::Bitacora)
    return {{QStringLiteral("LOG_USUA"), TSello::Usuario}, {QStringLiteral("LOG_FECH"), TSello::Hora}, {QStringLiteral("LOG_IPDI"), TSello::Direccion}};
  if (TieneAuditoria(t)) return {{QStringLiteral("ACT_USUA"), TSello::Usuario}, {QStringLiteral("ACT_HORA"), TSello::Hora}};
  return {};
}

// `columna = expresión` for each stamped column of `t`, the expressions by engine.
QStringList Asignaciones(const TTabla& t, const QString& usuario, const QString& hora, const QString& direccion, const QString& igual) {
  QStringList r;
  for (const auto& [columna, sello] : Sellos(t))
    r << columna + igual + (sello == TSello::Usuario ? usuario : sello == TSello::Hora ? hora : direccion);
  return r;
}

// The address of each SQLite session, read by its qvx_direccion(). A function cannot be replaced
// while a statement of the connection is open (the login's own are), so it reads a holder that
// lives as long as the connection and is found by its handle.
struct TDirecciones {
  std::mutex M;
  std::unordered_map<sqlite3*, QByteArray> Por;
};
TDirecciones& Direcciones() {
  static TDirecciones d;
  return d;
}

void FuncionDireccion(sqlite3_context* ctx, int, sqlite3_value**) {
  TDirecciones& d = Direcciones();
  std::lock_guard l(d.M);
  const auto it = d.Por.find(static_cast<sqlite3*>(sqlite3_user_data(ctx)));
  if (it == d.Por.end() || it->second.isEmpty()) sqlite3_result_null(ctx);
  else sqlite3_result_text(ctx, it->second.constData(), int(it->second.size()), SQLITE_TRANSIENT);
}

void RegistrarDireccion(sqlite3* db) {
  {
    TDirecciones& d = Direcciones();
    std::lock_guard l(d.M);
    d.Por[db].clear();
  }
  // Forgotten when the connection closes.
  sqlite3_create_function_v2(db, "qvx_direccion", 0, SQLITE_UTF8, db, FuncionDireccion, nullptr, nullptr, [](void* p) {
    TDirecciones& d = Direcciones();
    std::lock_guard l(d.M);
    d.Por.erase(static_cast<sqlite3*>(p));
  });
}

// The transaction's setting where the statement triggers note the writes.
const char* const KAjusteEscrituras = "qvx.escrituras";

// LOG_IPDI's width.
constexpr int KLargoDireccion = 40;

}  // namespace

std::optional<TOperacionEscritura> OperacionDeSentencia(const QString& palabra) {
  const QString p = palabra.trimmed().toUpper();
  if (p == QLatin1String("INSERT")) return TOperacionEscritura::Alta;
  if (p == QLatin1String("UPDATE")) return TOperacionEscritura::Cambio;
  if (p == QLatin1String("DELETE")) return TOperacionEscritura::Baja;
  return std::nullopt;
}

void ExigirDerecho(const TUsuarioEscritura& u, const TTabla& t, TOperacionEscritura op, TViaEscritura via) {
  const TClaseTabla c = Clase(t);
  if (c == TClaseTabla::Bitacora && op != TOperacionEscritura::Alta)
    Rechazar(QStringLiteral("La bitácora %1 no admite %2 registros: solo se agregan").arg(t.Nombre, op == TOperacionEscritura::Cambio ? QStringLiteral("modificar") : QStringLiteral("borrar")));
  if (via == TViaEscritura::Sentencia) {
    // One statement may touch rows of anyone: the log and the notes are written row by row only,
    // where each row's owner is checked; and EjecutarSQL is the tool of the group operations.
    if (c == TClaseTabla::Bitacora || c == TClaseTabla::Nota || c == TClaseTabla::DeNota)
      Rechazar(QStringLiteral("Sentencia rechazada: la tabla %1 solo se modifica registro a registro").arg(t.Nombre));
    if (op == TOperacionEscritura::Alta) Rechazar(QStringLiteral("Sentencia rechazada: EjecutarSQL no inserta registros en %1").arg(t.Nombre));
    if (c == TClaseTabla::Documento) {
      if (!Tiene(u, DerechoDelta(c, op)))
        Rechazar(QStringLiteral("El usuario %1 no tiene derecho a %2 registros de %3").arg(u.Usuario, Verbo(op), t.Nombre));
      return;
    }
    // Group operations: either of the two rights (record log or general log) allows them.
    const bool borra = op == TOperacionEscritura::Baja;
    if (!(borra ? Tiene(u, 8) || Tiene(u, 9) : Tiene(u, 6) || Tiene(u, 7)))
      Rechazar(QStringLiteral("El usuario %1 no tiene derecho a %2 en grupo registros de %3")
                   .arg(u.Usuario, borra ? QStringLiteral("borrar") : QStringLiteral("actualizar"), t.Nombre));
    return;
  }
  // Every user adds its own log rows and writes its own notes; whose they are is the row's check.
  if (c == TClaseTabla::Bitacora || c == TClaseTabla::Nota || c == TClaseTabla::DeNota) return;
  const int derecho = DerechoDelta(c, op);
  if (Tiene(u, derecho)) return;
  if (c == TClaseTabla::Documento && op == TOperacionEscritura::Alta)
    Rechazar(QStringLiteral("El usuario %1 no tiene derecho a imprimir: no puede crear registros de %2").arg(u.Usuario, t.Nombre));
  Rechazar(QStringLiteral("El usuario %1 no tiene derecho a %2 registros de %3").arg(u.Usuario, Verbo(op), t.Nombre));
}

void ExigirEscrituraDelta(TMotor& m, const TUsuarioEscritura& u, const TTabla& t, const TDelta& delta) {
  const TClaseTabla c = Clase(t);
  for (const TDeltaRow& fila : delta.Rows) {
    const TOperacionEscritura op = Operacion(fila.Kind);
    ExigirDerecho(u, t, op, TViaEscritura::Delta);
    if (!u.Autenticado || (c != TClaseTabla::Nota && c != TClaseTabla::DeNota)) continue;
    const TValoresFila v{delta, fila};
    if (op != TOperacionEscritura::Alta && !(v.Tiene("FOR_NOTA") && v.Tiene("RMT_NOTA")))
      Rechazar(QStringLiteral("Los cambios de %1 no identifican su nota (FOR_NOTA, RMT_NOTA)").arg(t.Nombre));
    if (c == TClaseTabla::Nota) {
      // As stored (a note nobody has is the resolver's conflict), and as it would be written.
      if (op != TOperacionEscritura::Alta) ExigirNotaPropia(m, u, v.Viejo("FOR_NOTA"), v.Viejo("RMT_NOTA"), false);
      // A change without USU_NOTA keeps the stored owner, just checked.
      if (op == TOperacionEscritura::Alta || (op == TOperacionEscritura::Cambio && v.Tiene("USU_NOTA"))) ExigirDuenioNuevo(u, v);
      continue;
    }
    // An attachment or a mail detail belongs to an existing note of the user, before and after.
    if (op != TOperacionEscritura::Alta) ExigirNotaPropia(m, u, v.Viejo("FOR_NOTA"), v.Viejo("RMT_NOTA"), true);
    if (op != TOperacionEscritura::Baja) ExigirNotaPropia(m, u, v.Nuevo("FOR_NOTA"), v.Nuevo("RMT_NOTA"), true);
  }
}

bool ExigeSoloAltas(const TTabla& t) { return Clase(t) == TClaseTabla::Bitacora; }

bool ColumnaSellada(const TTabla& t, const QString& columna) {
  for (const auto& s : Sellos(t))
    if (s.first.compare(columna.trimmed(), Qt::CaseInsensitive) == 0) return true;
  return false;
}

void PrepararSellosSQLite(TMotor& m) {
  if (sqlite3* db = m.HandleSQLite()) RegistrarDireccion(db);
}

QMap<QString, QString> SellosSQLite(const TMotor& m, const TTabla& t) {
  QMap<QString, QString> r;
  if (m.UsuarioSesion().isEmpty()) return r;
  const QString hora = QStringLiteral("strftime('%Y-%m-%d %H:%M:%f','now','localtime')");
  for (const auto& [columna, sello] : Sellos(t))
    r.insert(columna, sello == TSello::Usuario ? QStringLiteral("qvx_usuario()") : sello == TSello::Hora ? hora : QStringLiteral("qvx_direccion()"));
  return r;
}

TSellosSentencia::TSellosSentencia(TMotor& m, const QStringList& tablas) : M(m) {
  if (!M.HandleSQLite() || M.UsuarioSesion().isEmpty()) return;
  // The client's own write has run when these do: the row is stamped in the same statement. Their
  // writes are not the client's (the authorizer knows them by the name's prefix).
  const QString hora = QStringLiteral("strftime('%Y-%m-%d %H:%M:%f','now','localtime')");
  for (const QString& nombre : tablas) {
    const TTabla* t = M.Esquema().Tabla(nombre);
    // A table behind the session's company view is written by the server after the statement,
    // which stamps the rows itself (AplicarCambiosEmpresasSQLite).
    if (!t || M.VistasEmpresas().Columnas.contains(t->Nombre)) continue;
    const QStringList sets = Asignaciones(*t, QStringLiteral("qvx_usuario()"), hora, QStringLiteral("qvx_direccion()"), QStringLiteral(" = "));
    if (sets.isEmpty()) continue;
    for (const char* evento : {"INSERT", "UPDATE"}) {
      const QString disparador = QStringLiteral("qvx_sello_%1_%2").arg(t->Nombre, QString::fromLatin1(evento).toLower());
      M.Exec(QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1 AFTER %2 ON main.%3 BEGIN UPDATE %3 SET %4 WHERE rowid = NEW.rowid; END")
                 .arg(disparador, QLatin1String(evento), t->Nombre, sets.join(QStringLiteral(", "))));
      FDisparadores << disparador;
    }
  }
}

TSellosSentencia::~TSellosSentencia() {
  for (const QString& d : std::as_const(FDisparadores)) {
    try {
      M.Exec(QStringLiteral("DROP TRIGGER IF EXISTS temp.%1").arg(d));
    } catch (const Exception& e) {
      qWarning("No se pudo retirar el disparador %s: %s", qUtf8Printable(d), qUtf8Printable(e.Message()));
    }
  }
}

void SellarDelta(TDelta& d, const TTabla& t, const QString& usuario, const QDateTime& hora, const QString& direccion) {
  const QList<std::pair<QString, TSello>> sellos = Sellos(t);
  if (sellos.isEmpty() || usuario.isEmpty()) return;
  // A change that writes nothing else stays a change that writes nothing.
  QList<bool> escribe;
  for (const TDeltaRow& f : d.Rows) escribe << (f.Kind == TUpdateKind::ukInsert || (f.Kind == TUpdateKind::ukModify && f.Changed.contains(true)));
  for (const auto& [columna, sello] : sellos) {
    int i = -1;
    for (int k = 0; k < d.Fields.size(); ++k)
      if (d.Fields[k].Name.compare(columna, Qt::CaseInsensitive) == 0) i = k;
    if (i < 0) {
      const TColumna* c = t.Columna(columna);
      TPacketField f;
      f.Name = c->Nombre;
      f.DataType = c->Tipo;
      f.Size = c->Tamano;
      f.ProviderFlags = pfInUpdate;
      d.Fields << f;
      i = int(d.Fields.size()) - 1;
      for (TDeltaRow& r : d.Rows) {
        if (r.Kind != TUpdateKind::ukInsert) r.OldValues << QVariant();
        if (r.Kind != TUpdateKind::ukDelete) r.NewValues << QVariant();
        if (r.Kind == TUpdateKind::ukModify || !r.Changed.isEmpty()) r.Changed << false;
      }
    }
    const QVariant valor = sello == TSello::Usuario ? QVariant(usuario)
                           : sello == TSello::Hora  ? QVariant(hora)
                                                    : (direccion.isEmpty() ? QVariant() : QVariant(direccion.left(KLargoDireccion)));
    for (int k = 0; k < d.Rows.size(); ++k) {
      if (!escribe[k]) continue;
      TDeltaRow& r = d.Rows[k];
      if (i < r.NewValues.size()) r.NewValues[i] = valor;
      if (r.Kind == TUpdateKind::ukModify && i < r.Changed.size()) r.Changed[i] = true;
    }
  }
}

QStringList SentenciasSellosPg(const TEsquema& esquema) {
  QStringList r;
  // Only the server sets qvx.usuario and qvx.direccion (client statements cannot change a setting).
  const QString u = QStringLiteral("current_setting('qvx.usuario', true)");
  QString cuerpo;
  for (const TTabla& t : esquema.Tablas()) {
    QStringList nuevos;
    for (const QString& a : Asignaciones(t, u, QStringLiteral("LOCALTIMESTAMP(3)"), QStringLiteral("nullif(current_setting('qvx.direccion', true), '')"),
                                         QStringLiteral(" := ")))
      nuevos << QStringLiteral("NEW.") + a.section(QLatin1Char(' '), 0, 0).toLower() + QLatin1Char(' ') + a.section(QLatin1Char(' '), 1) + QLatin1Char(';');
    if (nuevos.isEmpty()) continue;
    cuerpo += QStringLiteral("WHEN %1 THEN %2 ").arg(Literal(t.Nombre.toLower()), nuevos.join(QLatin1Char(' ')));
    r << QStringLiteral("CREATE OR REPLACE TRIGGER qvx_sello BEFORE INSERT OR UPDATE ON public.%1 FOR EACH ROW EXECUTE FUNCTION public.qvx_sello()")
             .arg(t.Nombre);
  }
  // Noted in a setting of the transaction that only this function may write (set_config is the
  // owner's alone); a statement trigger fires even when no row matched.
  r << QStringLiteral("CREATE OR REPLACE FUNCTION public.qvx_anotar_escritura() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER "
                      "SET search_path = pg_catalog, pg_temp AS $$ DECLARE e text := coalesce(current_setting('%1', true), ''); "
                      "n text := upper(TG_TABLE_NAME) || ':' || TG_OP || ';'; BEGIN "
                      "IF strpos(e, n) = 0 THEN PERFORM set_config('%1', e || n, true); END IF; RETURN NULL; END $$")
           .arg(QLatin1String(KAjusteEscrituras));
  for (const TTabla& t : esquema.Tablas())
    if (!t.Interna)
      r << QStringLiteral("CREATE OR REPLACE TRIGGER qvx_anotar AFTER INSERT OR UPDATE OR DELETE ON public.%1 "
                          "FOR EACH STATEMENT EXECUTE FUNCTION public.qvx_anotar_escritura()")
               .arg(t.Nombre);
  r.prepend(QStringLiteral("CREATE OR REPLACE FUNCTION public.qvx_sello() RETURNS trigger LANGUAGE plpgsql "
                           "SET search_path = pg_catalog, pg_temp AS $$ BEGIN "
                           "IF coalesce(%1, '') = '' THEN RETURN NEW; END IF; "
                           "CASE TG_TABLE_NAME %2ELSE NULL; END CASE; RETURN NEW; END $$")
                .arg(u, cuerpo));
  return r;
}

QByteArray LecturaEscriturasAnotadasPg() { return QByteArray("SELECT current_setting('") + KAjusteEscrituras + "', true)"; }

QMultiMap<QString, QString> EscriturasAnotadasPg(const QString& valor) {
  QMultiMap<QString, QString> r;
  for (const QString& e : valor.split(QLatin1Char(';'), Qt::SkipEmptyParts))
    r.insert(e.section(QLatin1Char(':'), 0, 0), e.section(QLatin1Char(':'), 1));
  return r;
}

QMultiMap<QString, QString> EscriturasAnotadasPg(TMotor& m) {
  QSqlQuery q = m.Ejecutar(QString::fromLatin1(LecturaEscriturasAnotadasPg()));
  return q.next() ? EscriturasAnotadasPg(q.value(0).toString()) : QMultiMap<QString, QString>();
}

void FijarDireccionSesion(TMotor& m, const QString& direccion) {
  const QString d = direccion.trimmed().left(KLargoDireccion);
  m.FijarDireccionSesion(d);
  if (sqlite3* db = m.HandleSQLite()) {
    TDirecciones& ds = Direcciones();
    std::lock_guard l(ds.M);
    if (const auto it = ds.Por.find(db); it != ds.Por.end()) it->second = d.toUtf8();
    return;
  }
  if (!m.SesionServidor()) return;
  m.Exec(d.isEmpty() ? QStringLiteral("RESET qvx.direccion") : QStringLiteral("SET qvx.direccion TO %1").arg(Literal(d)));
}
