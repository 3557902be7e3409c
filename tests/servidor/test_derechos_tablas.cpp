// Who may write which table, through the real service over loopback with the demo users, on both
// engines and with the tokenizer's checks off: rights by kind of write, notes and their attachments
// only by the note's owner, the log that only grows, and the audit columns the server stamps.
#include <gtest/gtest.h>

#include <QSqlQuery>

#include "BasesPrueba.h"
#include "ServicioPrueba.h"
#include "Claves.h"
#include "ClienteRemoto.h"
#include "ComprobacionesLexicas.h"
#include "Excepciones.h"
#include "ServicioHttp.h"

namespace {

enum class TVia { Delta, Sql };
using TOp = TUpdateKind;
using TValores = QList<std::pair<const char*, QVariant>>;

// A user with every right but printing (none of the demo users lacks it).
const char* const KSinImprimir = "SINIMPR";
const char* const KClaveSinImprimir = "Sinimpr#2024";

QString Clave(const char* usuario) {
  static const QHash<QString, QString> claves = {{"ADMIN", "Admin#2024"},       {"CONSULTA", "Consulta#2024"},
                                                 {"DIGITA", "Digita#2024"},     {"AUDITOR", "Auditor#2024"},
                                                 {KSinImprimir, KClaveSinImprimir}};
  return claves.value(QString::fromLatin1(usuario));
}

TPacketField Campo(const QString& tabla, const QString& columna) {
  const TColumna* c = TEsquema::Quorvex().Tabla(tabla)->Columna(columna);
  TPacketField f;
  f.Name = c->Nombre;
  f.DataType = c->Tipo;
  f.Size = c->Tamano;
  return f;
}

TDelta Alta(const QString& tabla, const TValores& valores) {
  TDelta d;
  d.TableName = tabla;
  TDeltaRow r;
  r.Kind = TUpdateKind::ukInsert;
  r.RecId = 1;
  for (const auto& [columna, valor] : valores) {
    d.Fields << Campo(tabla, QString::fromLatin1(columna));
    r.NewValues << valor;
  }
  d.Rows << r;
  return d;
}

// A change or removal of the one row of `p`, built from the client's copy of it.
TDelta Sobre(const TDataPacket& p, const QString& tabla, TUpdateKind tipo, const TValores& cambios = {}) {
  TDelta d;
  d.TableName = tabla;
  d.Fields = p.Fields;
  TDeltaRow r;
  r.Kind = tipo;
  r.RecId = 1;
  r.OldValues = p.Rows.value(0);
  if (tipo == TUpdateKind::ukModify) {
    r.NewValues = QVariantList(p.Fields.size());
    r.Changed = QList<bool>(p.Fields.size(), false);
    for (const auto& [columna, valor] : cambios) {
      const int i = p.FieldIndex(QString::fromLatin1(columna));
      r.NewValues[i] = valor;
      r.Changed[i] = true;
    }
  }
  d.Rows << r;
  return d;
}

QString Texto(const QVariant& v) {
  QString s = v.toString();
  s.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// The text and number columns of `valores` as a condition, but for the user the server stamps.
QString Condicion(const TValores& valores) {
  QStringList c;
  for (const auto& [columna, valor] : valores) {
    if (qstrcmp(columna, "ACT_USUA") == 0) continue;
    if (valor.typeId() == QMetaType::QString) c << QStringLiteral("%1 = %2").arg(QLatin1String(columna), Texto(valor));
    else if (valor.typeId() == QMetaType::Int || valor.typeId() == QMetaType::Double)
      c << QStringLiteral("%1 = %2").arg(QLatin1String(columna), QString::number(valor.toDouble()));
  }
  return c.join(QStringLiteral(" AND "));
}

class PruebaDerechosTablas : public PruebaServicio {
 protected:
  void SetUp() override {
    PruebaServicio::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Sembrar(*Db);
  }

  // Rows of the cases: a note of DIGITA's, attachments and mail details of ADMIN's note 1, stored
  // reports and merges, a log row, and the user without the print right.
  static void Sembrar(TMotor& m) {
    const QDateTime sello(QDate(2024, 5, 2), QTime(9, 0));
    const QStringList aud{"ACT_USUA", "ACT_HORA", "ACT_ESTA"};
    m.InsertarLote("GN_USUAR", aud + QStringList{"COD_USUA", "NOM_USUA", "TIP_USUA", "DER_USUA", "COD_EMPR", "IND_BLOQ"},
                   {{"ADMIN", sello, "A", KSinImprimir, "SIN IMPRESION", "C", "SSSSNNNNN", 1, "N"}});
    m.InsertarLote("GN_CLAVE", {"COD_USUA", "HAS_CLAV", "ACT_HORA"}, {{KSinImprimir, HashClave(KClaveSinImprimir), sello}});
    m.InsertarLote("GN_UEMPR", {"COD_USUA", "COD_EMPR"}, {{KSinImprimir, 1}});
    m.InsertarLote("GN_NOTAS", aud + QStringList{"FOR_NOTA", "RMT_NOTA", "TIP_ALER", "TEM_NOTA", "USU_NOTA", "USU_ALTE"},
                   {{"DIGITA", sello, "A", "FrmPzOrbel", 10, "U", "DE DIGITA", "DIGITA", "DIGITA"}});
    m.InsertarLote("GN_NFILE", aud + QStringList{"FOR_NOTA", "RMT_NOTA", "RUT_FILE", "DES_FILE"},
                   {{"ADMIN", sello, "A", "FrmPzOrbel", 1, "/doc/a.pdf", "DE ADMIN"}});
    m.InsertarLote("GN_CONOT", aud + QStringList{"FOR_NOTA", "RMT_NOTA", "COD_EMPR", "COD_EMPL"},
                   {{"ADMIN", sello, "A", "FrmPzOrbel", 1, 1, 79456123.0}});
    m.InsertarLote("GN_DREPO", aud + QStringList{"FOR_DREP", "RMT_DREP", "NOM_DREP", "RUT_DREP"},
                   {{"ADMIN", sello, "A", "QPzOrbel", 1, "UNO", "PLANTILLA"}, {"ADMIN", sello, "A", "QPzOrbel", 2, "DOS", "PLANTILLA"}});
    m.InsertarLote("GN_CWORD", aud + QStringList{"FOR_CWOR", "RMT_CWOR", "NOM_CWOR"},
                   {{"ADMIN", sello, "A", "QPzOrbel", 1, "UNO"}, {"ADMIN", sello, "A", "QPzOrbel", 2, "DOS"}});
    m.InsertarLote("GN_LOGBO", {"LOG_TIPO", "LOG_USUA", "LOG_FECH", "LOG_TABL", "LOG_TERM"}, {{"E", "ADMIN", sello, "PZ_ORBEL", "SEMILLA"}});
  }

  // The login reports an address of its own: the log takes the one the service sees.
  std::unique_ptr<TClienteRemoto> Conectado(const char* usuario) {
    QVariantList sesion = SesionPrueba(QString::fromLatin1(usuario), Clave(usuario));
    sesion[6] = QStringLiteral("10.1.1.1");
    return Entrar(sesion);
  }

  int Contar(const QString& tabla, const QString& condicion) {
    QSqlQuery q = Db->Ejecutar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(tabla, condicion));
    return q.next() ? q.value(0).toInt() : -1;
  }

  QDateTime Fecha(const QString& sql) {
    QSqlQuery q = Db->Ejecutar(sql);
    return q.next() ? Db->ValorDesdeMotor(q.value(0), TFieldType::ftDateTime).toDateTime() : QDateTime();
  }

  // A delta through the service: the refusal's or the first row's message, empty when written.
  static QString Aplicar(TClienteRemoto& c, const TDelta& d) {
    TApplyResult r;
    const QString rechazo = Rechazo([&] { r = c.AS_ApplyUpdates(QStringLiteral("DtsPTemporal"), d, 0); });
    if (!rechazo.isEmpty()) return rechazo;
    return r.Errors.isEmpty() ? QString() : r.Errors[0].Message;
  }

  static QString Ejecutar(TClienteRemoto& c, const QString& sql) {
    QVariantList filas;
    QString error;
    const int estado = c.EjecutarSQL({sql}, filas, error);
    return estado == 0 ? QString() : error.isEmpty() ? QStringLiteral("rechazada") : error;
  }

};

struct TCasoDerecho {
  const char* Usuario;
  TVia Via;
  const char* Tabla;
  TOp Op;
  const char* Donde;  // the row changed or removed
  TValores Valores;   // the row added, or the columns changed (text columns mark the result)
  bool Permitido;
};

const char* const KNotaAdmin = "FOR_NOTA = 'FrmPzOrbel' AND RMT_NOTA = 1";
const char* const KNotaDigita = "FOR_NOTA = 'FrmPzOrbel' AND RMT_NOTA = 10";
const char* const KLog = "LOG_TERM = 'SEMILLA'";

TValores Nota(int numero, const char* duenio, const char* tema) {
  return {{"FOR_NOTA", "FrmPzOrbel"}, {"RMT_NOTA", numero}, {"TIP_ALER", "U"}, {"USU_NOTA", duenio}, {"TEM_NOTA", tema}};
}
TValores Adjunto(int nota, const char* ruta) {
  return {{"ACT_USUA", "X"}, {"ACT_ESTA", "A"}, {"FOR_NOTA", "FrmPzOrbel"}, {"RMT_NOTA", nota}, {"RUT_FILE", ruta}};
}
TValores Reporte(const char* tabla, int numero, const char* nombre) {
  const QDateTime t(QDate(2024, 1, 1), QTime(0, 0));
  if (qstrcmp(tabla, "GN_DREPO") == 0)
    return {{"ACT_USUA", "X"}, {"ACT_HORA", t}, {"ACT_ESTA", "A"}, {"FOR_DREP", "QPzOrbel"}, {"RMT_DREP", numero}, {"NOM_DREP", nombre}, {"RUT_DREP", "PLANTILLA"}};
  return {{"ACT_USUA", "X"}, {"ACT_ESTA", "A"}, {"FOR_CWOR", "QPzOrbel"}, {"RMT_CWOR", numero}, {"NOM_CWOR", nombre}};
}

using enum TVia;
const TOp Insercion = TUpdateKind::ukInsert, Cambio = TUpdateKind::ukModify, Baja = TUpdateKind::ukDelete;

const QList<TCasoDerecho>& CasosDerechos() {
  static const QList<TCasoDerecho> c = {
      // The log: every user adds its own rows; nobody changes or removes one, by either way.
      {"CONSULTA", Delta, "GN_LOGBO", Insercion, nullptr, {{"LOG_TIPO", "E"}, {"LOG_TABL", "PZ_ORBEL"}, {"LOG_TERM", "DE CONSULTA"}}, true},
      {"AUDITOR", Delta, "GN_LOGBO", Insercion, nullptr, {{"LOG_TIPO", "D"}, {"LOG_TABL", "PZ_ORBEL"}, {"LOG_TERM", "DEL AUDITOR"}}, true},
      {"CONSULTA", Delta, "GN_LOGBO", Cambio, KLog, {{"LOG_TABL", "OTRA"}}, false},
      {"AUDITOR", Delta, "GN_LOGBO", Baja, KLog, {}, false},
      {"ADMIN", Delta, "GN_LOGBO", Baja, KLog, {}, false},
      {"CONSULTA", Sql, "GN_LOGBO", Cambio, KLog, {{"LOG_TABL", "OTRA"}}, false},
      {"AUDITOR", Sql, "GN_LOGBO", Baja, KLog, {}, false},
      {"ADMIN", Sql, "GN_LOGBO", Baja, KLog, {}, false},
      {"CONSULTA", Sql, "GN_LOGBO", Insercion, nullptr, {{"LOG_TIPO", "E"}, {"LOG_TERM", "POR SENTENCIA"}}, false},
      // Notes: their owner's alone, and never handed to another user.
      {"CONSULTA", Delta, "GN_NOTAS", Cambio, KNotaAdmin, {{"TEM_NOTA", "AJENA"}}, false},
      {"DIGITA", Delta, "GN_NOTAS", Baja, "FOR_NOTA = 'FrmPzOrbel' AND RMT_NOTA = 2", {}, false},
      {"DIGITA", Delta, "GN_NOTAS", Insercion, nullptr, Nota(11, "ADMIN", "A NOMBRE DE OTRO"), false},
      {"DIGITA", Delta, "GN_NOTAS", Insercion, nullptr, Nota(11, "DIGITA", "PROPIA"), true},
      {"AUDITOR", Delta, "GN_NOTAS", Insercion, nullptr, Nota(12, "AUDITOR", "DEL AUDITOR"), true},
      {"DIGITA", Delta, "GN_NOTAS", Cambio, KNotaDigita, {{"TEM_NOTA", "CAMBIADA"}}, true},
      {"DIGITA", Delta, "GN_NOTAS", Cambio, KNotaDigita, {{"USU_NOTA", "ADMIN"}}, false},
      {"ADMIN", Delta, "GN_NOTAS", Cambio, KNotaDigita, {{"TEM_NOTA", "DEL ADMIN"}}, false},
      {"DIGITA", Sql, "GN_NOTAS", Cambio, KNotaDigita, {{"TEM_NOTA", "EN GRUPO"}}, false},
      // Attachments and mail details: the note's owner's, and only of a note that exists.
      {"DIGITA", Delta, "GN_NFILE", Insercion, nullptr, Adjunto(1, "/doc/ajeno.pdf"), false},
      {"ADMIN", Delta, "GN_NFILE", Insercion, nullptr, Adjunto(1, "/doc/b.pdf"), true},
      {"DIGITA", Delta, "GN_NFILE", Insercion, nullptr, Adjunto(10, "/doc/c.pdf"), true},
      {"DIGITA", Delta, "GN_NFILE", Insercion, nullptr, Adjunto(99, "/doc/huerfano.pdf"), false},
      {"CONSULTA", Delta, "GN_NFILE", Baja, "RUT_FILE = '/doc/a.pdf'", {}, false},
      {"DIGITA", Delta, "GN_NFILE", Cambio, "RUT_FILE = '/doc/a.pdf'", {{"DES_FILE", "AJENO"}}, false},
      {"ADMIN", Sql, "GN_NFILE", Cambio, "RUT_FILE = '/doc/a.pdf'", {{"DES_FILE", "EN GRUPO"}}, false},
      {"CONSULTA", Delta, "GN_CONOT", Insercion, nullptr, {{"ACT_USUA", "X"}, {"FOR_NOTA", "FrmPzOrbel"}, {"RMT_NOTA", 1}, {"COD_EMPR", 1}, {"COD_EMPL", 1.0}}, false},
      {"DIGITA", Delta, "GN_CONOT", Baja, KNotaAdmin, {}, false},
      {"ADMIN", Delta, "GN_CONOT", Baja, KNotaAdmin, {}, true},
      // Stored reports and merges: created with the print right, changed and removed with the
      // modify and delete rights.
      {"CONSULTA", Delta, "GN_DREPO", Insercion, nullptr, Reporte("GN_DREPO", 3, "DE CONSULTA"), true},
      {KSinImprimir, Delta, "GN_DREPO", Insercion, nullptr, Reporte("GN_DREPO", 4, "SIN IMPRIMIR"), false},
      {"CONSULTA", Delta, "GN_DREPO", Cambio, "RMT_DREP = 1", {{"NOM_DREP", "RENOMBRADO"}}, false},
      {"AUDITOR", Delta, "GN_DREPO", Baja, "RMT_DREP = 1", {}, false},
      {"ADMIN", Delta, "GN_DREPO", Cambio, "RMT_DREP = 1", {{"NOM_DREP", "RENOMBRADO"}}, true},
      {"ADMIN", Delta, "GN_DREPO", Baja, "RMT_DREP = 2", {}, true},
      {"CONSULTA", Sql, "GN_DREPO", Cambio, "RMT_DREP = 1", {{"NOM_DREP", "EN GRUPO"}}, false},
      // By what the statement is, though it matches no row.
      {"CONSULTA", Sql, "GN_DREPO", Cambio, "RMT_DREP = 99", {{"NOM_DREP", "NINGUNO"}}, false},
      {"DIGITA", Sql, "GN_LOGBO", Cambio, "LOG_TERM = 'NINGUNO'", {{"LOG_TABL", "OTRA"}}, false},
      {KSinImprimir, Delta, "GN_CWORD", Insercion, nullptr, Reporte("GN_CWORD", 3, "SIN IMPRIMIR"), false},
      {"CONSULTA", Delta, "GN_CWORD", Insercion, nullptr, Reporte("GN_CWORD", 3, "DE CONSULTA"), true},
      {"CONSULTA", Delta, "GN_CWORD", Cambio, "RMT_CWOR = 1", {{"NOM_CWOR", "RENOMBRADA"}}, false},
      {KSinImprimir, Delta, "GN_CWORD", Cambio, "RMT_CWOR = 1", {{"NOM_CWOR", "SIN IMPRIMIR"}}, true},
      {"ADMIN", Sql, "GN_CWORD", Cambio, "RMT_CWOR = 2", {{"NOM_CWOR", "EN GRUPO"}}, true},
      {"AUDITOR", Sql, "GN_CWORD", Baja, "RMT_CWOR = 1", {}, false},
  };
  return c;
}

}  // namespace

TEST_P(PruebaDerechosTablas, CadaUsuarioEscribeSoloLoQueSusDerechosYSusNotasPermiten) {
  QHash<QString, std::shared_ptr<TClienteRemoto>> sesiones;
  for (const TCasoDerecho& k : CasosDerechos()) {
    const QString tabla = QString::fromLatin1(k.Tabla);
    const QString donde = QString::fromLatin1(k.Donde ? k.Donde : "");
    const char* via = k.Via == Delta ? "delta" : "EjecutarSQL";
    SCOPED_TRACE(QStringLiteral("%1 %2 %3 %4 por %5").arg(QLatin1String(k.Usuario), QString::fromLatin1(k.Op == Insercion ? "alta" : k.Op == Cambio ? "cambio" : "baja"), tabla, donde, QLatin1String(via)).toStdString());
    std::shared_ptr<TClienteRemoto>& c = sesiones[QString::fromLatin1(k.Usuario)];
    if (!c) c = Conectado(k.Usuario);
    // What is there once the call is done: the row added, the row with its change, or the row.
    const QString resultado = k.Op == Insercion ? Condicion(k.Valores) : k.Op == Cambio ? donde + QStringLiteral(" AND ") + Condicion(k.Valores) : donde;
    ASSERT_EQ(Contar(tabla, resultado), k.Op == Baja ? 1 : 0) << "the case's row is as the case expects before it";
    QString mensaje;
    if (k.Via == Delta && k.Op == Insercion) {
      mensaje = Aplicar(*c, Alta(tabla, k.Valores));
    } else if (k.Via == Delta) {
      const TDataPacket p = c->AS_GetRecords(QStringLiteral("DtsPTemporal"), -1, grReset, QStringLiteral("SELECT * FROM %1 WHERE %2").arg(tabla, donde), {});
      ASSERT_EQ(p.Rows.size(), 1);
      mensaje = Aplicar(*c, Sobre(p, tabla, k.Op, k.Valores));
    } else {
      QStringList columnas, valores;
      for (const auto& [columna, valor] : k.Valores) {
        columnas << QString::fromLatin1(columna);
        valores << QStringLiteral("%1 = %2").arg(QLatin1String(columna), Texto(valor));
      }
      const QString sql = k.Op == Insercion  ? QStringLiteral("INSERT INTO %1 (LOG_TIPO, LOG_TERM) VALUES ('E', 'POR SENTENCIA')").arg(tabla)
                          : k.Op == Cambio ? QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(tabla, valores.join(QStringLiteral(", ")), donde)
                                           : QStringLiteral("DELETE FROM %1 WHERE %2").arg(tabla, donde);
      mensaje = Ejecutar(*c, sql);
    }
    EXPECT_EQ(mensaje.isEmpty(), k.Permitido) << mensaje.toStdString();
    if (!k.Permitido) {
      EXPECT_TRUE(mensaje.contains(QStringLiteral("nada se cambió")) || mensaje.contains(QStringLiteral("permiso"))) << mensaje.toStdString();
    }
    EXPECT_EQ(Contar(tabla, resultado) > 0, k.Op == Baja ? !k.Permitido : k.Permitido);
  }
}

// Whatever the client sends as who and when, the stored row has the session's user, the server's
// clock and, in the log, the address the service saw; and the client's own copy of the row still
// changes it again, though its audit values are not the stored ones.
TEST_P(PruebaDerechosTablas, ElServidorSellaQuienCuandoYDesdeDondeSeEscribe) {
  const QDateTime falsa(QDate(2020, 1, 1), QTime(0, 0));
  auto digita = Conectado("DIGITA");
  const QDateTime antes = digita->BuscarFechaServidor();

  const TDataPacket p = digita->AS_GetRecords(QStringLiteral("DtsPTemporal"), 1, grReset,
                                              QStringLiteral("SELECT * FROM PZ_ORBEL WHERE COD_EMPR = 1 AND TIP_APLI = 'NM' ORDER BY COD_EMPL"), {});
  ASSERT_EQ(p.Rows.size(), 1);
  const TValores forjados{{"ACT_USUA", "ADMIN"}, {"ACT_HORA", falsa}};
  EXPECT_EQ(Aplicar(*digita, Sobre(p, "PZ_ORBEL", TUpdateKind::ukModify, forjados + TValores{{"ADJ_GUID", "sellado-1"}})), QString());
  // The client's copy: its own values, not the stamped ones.
  TDataPacket copia = p;
  copia.Rows[0][p.FieldIndex("ACT_USUA")] = "ADMIN";
  copia.Rows[0][p.FieldIndex("ACT_HORA")] = falsa;
  copia.Rows[0][p.FieldIndex("ADJ_GUID")] = "sellado-1";
  EXPECT_EQ(Aplicar(*digita, Sobre(copia, "PZ_ORBEL", TUpdateKind::ukModify, {{"ADJ_GUID", "sellado-2"}})), QString());
  EXPECT_EQ(Ejecutar(*digita, QStringLiteral("UPDATE PZ_ORBEL SET ACT_USUA = 'ADMIN', ACT_HORA = '2020-01-01', ADJ_GUID = 'grupo' "
                                             "WHERE COD_EMPR = 1 AND TIP_APLI = 'SO'")),
            QString());
  EXPECT_EQ(Aplicar(*digita, Alta("GN_NOTAS", Nota(20, "DIGITA", "SELLADA") + forjados)), QString());
  for (const char* u : {"CONSULTA", "AUDITOR"}) {
    auto c = Conectado(u);
    EXPECT_EQ(Aplicar(*c, Alta("GN_LOGBO", {{"LOG_TIPO", "E"}, {"LOG_USUA", "ADMIN"}, {"LOG_FECH", falsa}, {"LOG_IPDI", "10.9.9.9"},
                                             {"LOG_TABL", "PZ_ORBEL"}, {"LOG_TERM", QStringLiteral("forjado %1").arg(QLatin1String(u))}})),
              QString());
  }
  const QDateTime despues = digita->BuscarFechaServidor();

  struct TSello {
    const char* Tabla;
    const char* Donde;
    const char* Usuario;
    const char* ColUsuario;
    const char* ColFecha;
  };
  const TSello sellos[] = {
      {"PZ_ORBEL", "ADJ_GUID = 'sellado-2'", "DIGITA", "ACT_USUA", "ACT_HORA"},
      {"PZ_ORBEL", "ADJ_GUID = 'grupo'", "DIGITA", "ACT_USUA", "ACT_HORA"},
      {"GN_NOTAS", "RMT_NOTA = 20", "DIGITA", "ACT_USUA", "ACT_HORA"},
      {"GN_LOGBO", "LOG_TERM = 'forjado CONSULTA'", "CONSULTA", "LOG_USUA", "LOG_FECH"},
      {"GN_LOGBO", "LOG_TERM = 'forjado AUDITOR'", "AUDITOR", "LOG_USUA", "LOG_FECH"},
  };
  for (const TSello& s : sellos) {
    SCOPED_TRACE(std::string(s.Tabla) + " " + s.Donde);
    const QString tabla = QString::fromLatin1(s.Tabla), donde = QString::fromLatin1(s.Donde);
    ASSERT_GT(Contar(tabla, donde), 0);
    EXPECT_EQ(Contar(tabla, donde + QStringLiteral(" AND %1 <> '%2'").arg(QLatin1String(s.ColUsuario), QLatin1String(s.Usuario))), 0);
    const QDateTime primera = Fecha(QStringLiteral("SELECT MIN(%1) FROM %2 WHERE %3").arg(QLatin1String(s.ColFecha), tabla, donde));
    const QDateTime ultima = Fecha(QStringLiteral("SELECT MAX(%1) FROM %2 WHERE %3").arg(QLatin1String(s.ColFecha), tabla, donde));
    // The server's clock, to its millisecond text (a second of slack for the engines' rounding).
    EXPECT_GE(primera, antes.addSecs(-1)) << primera.toString(Qt::ISODateWithMs).toStdString();
    EXPECT_LE(ultima, despues.addSecs(1)) << ultima.toString(Qt::ISODateWithMs).toStdString();
  }
  EXPECT_EQ(Contar("GN_LOGBO", "LOG_TERM LIKE 'forjado%' AND LOG_IPDI = '127.0.0.1'"), 2);
}

QVX_INSTANTIAR_MOTORES(PruebaDerechosTablas);
