/*
 * Turns a server identity, a class id or a name, plus a computer name into a live server object by
 * finding the class in the global registry and calling its factory. The setters keep id and name
 * in step when the registry knows the class, and close the connection first, since the server held
 * belongs to the old identity. The constructor registers the HTTP service, so that class can be
 * found by the first DoConnect.
 */
#include "DCOMConnection.h"

#include <QUrl>

#include "ClienteRemoto.h"
#include "Excepciones.h"
#include "RegistroClases.h"

QString TextoGuid(const QUuid& g) { return g.isNull() ? QString() : g.toString(QUuid::WithBraces).toUpper(); }

QUuid LeerGuid(const QString& texto) {
  const QString t = texto.trimmed();
  const QUuid g = QUuid::fromString(t);
  // QUuid::fromString also answers the null id for text it cannot read, so the null id passes only
  // when spelled out in braces.
  if (g.isNull() && t != QLatin1String("{00000000-0000-0000-0000-000000000000}"))
    throw Exception(QStringLiteral("'%1' is not a valid GUID value").arg(texto));
  return g;
}

TDCOMConnection::TDCOMConnection(QObject* owner) : TCustomRemoteServer(owner) { RegistrarServicioRemoto(); }

TDCOMConnection::~TDCOMConnection() {
  try {
    // Closed here because the base destructor could no longer reach this class's DoDisconnect; an
    // exception must not leave a destructor.
    Close();
  } catch (...) {
  }
}

void TDCOMConnection::SetComputerName(const QString& v) {
  if (v == FComputerName) return;
  if (!FLoading) Close();
  FComputerName = v;
}

void TDCOMConnection::SetServerGUID(const QString& v) {
  const QUuid g = v.trimmed().isEmpty() ? QUuid() : LeerGuid(v);
  if (g == FServerGUID) return;
  if (!FLoading) Close();
  FServerGUID = g;
  // An id the registry does not know leaves the old name in place; DoConnect goes by the id first.
  const QString prog = TRegistroClases::Global().ProgIdDe(g);
  if (!prog.isEmpty()) FServerName = prog;
}

void TDCOMConnection::SetServerName(const QString& v) {
  if (v == FServerName) return;
  if (!FLoading) Close();
  FServerName = v;
  const QUuid g = TRegistroClases::Global().GuidDe(v);
  if (!g.isNull()) FServerGUID = g;
}

QString TDCOMConnection::UrlServicio(const QString& computador) {
  const QString c = computador.trimmed();
  if (c.contains(QLatin1String("://"))) return c;
  QUrl u(QStringLiteral("http://") + c);
  if (u.port() < 0) u.setPort(8211);
  return u.toString(QUrl::RemovePath);
}

void TDCOMConnection::DoConnect() {
  TClaseServidor clase;
  QUuid guid = FServerGUID;
  if (guid.isNull()) guid = TRegistroClases::Global().GuidDe(FServerName);
  if (guid.isNull() || !TRegistroClases::Global().Buscar(guid, clase))
    throw EAppServerError(QStringLiteral("Clase no registrada: %1 %2").arg(TextoGuid(FServerGUID), FServerName).trimmed());
  IAppServerPtr s = clase.Fabrica(FComputerName.trimmed());
  if (!s) throw EAppServerError(QStringLiteral("El servidor %1 no se pudo crear").arg(clase.ProgId));
  FServidor = std::move(s);
}

void TDCOMConnection::DoDisconnect() { FServidor.reset(); }

void RegistrarServicioRemoto() {
  static const bool hecho = [] {
    TRegistroClases::Global().Registrar({QUuid::fromString(QLatin1String(KServidorGuid)), QString::fromLatin1(KServidorNombre),
                                         [](const QString& computador) -> IAppServerPtr {
                                           // The classic remote server: the HTTP service on that computer.
                                           return std::make_shared<TClienteRemoto>(
                                               TDCOMConnection::UrlServicio(computador.isEmpty() ? QStringLiteral("127.0.0.1") : computador));
                                         }});
    return true;
  }();
  Q_UNUSED(hecho);
}
