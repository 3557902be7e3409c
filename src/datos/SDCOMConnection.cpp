/*
 * Holds a second server identity beside the inherited one and fills both according to the
 * protocol. The class registry links the GUID and the name of that second identity, so setting one
 * can change the other. ConfigurarConexion must run before AbrirConexion, which opens with
 * whatever identity is set.
 */
#include "SDCOMConnection.h"

#include "Excepciones.h"
#include "RegistroClases.h"

SDCOMConnection::SDCOMConnection(QObject* owner) : TDCOMConnection(owner) {}

void SDCOMConnection::SetServerGUIDNet(const QString& v) {
  if (!Loading()) Close();
  if (v.isEmpty()) {
    FServerGUIDNet = QUuid();
    return;
  }
  FServerGUIDNet = LeerGuid(v);
  const QString prog = TRegistroClases::Global().ProgIdDe(FServerGUIDNet);
  // A GUID the registry has no name for leaves the earlier name in place.
  if (!prog.isEmpty()) FServerNameNet = prog;
}

void SDCOMConnection::SetServerNameNet(const QString& v) {
  if (v == FServerNameNet) return;
  if (!Loading()) Close();
  FServerGUIDNet = TRegistroClases::Global().GuidDe(v);
  FServerNameNet = v;
}

void SDCOMConnection::SetConnected(bool value) {
  if (!value) {
    TDCOMConnection::SetConnected(false);
    return;
  }
  try {
    TDCOMConnection::SetConnected(true);
  } catch (const Exception& e) {
    const QChar cr(u'\r');
    // A blank computer name is reported as LocalMachine.
    const QString donde = ComputerName().trimmed().isEmpty() ? QStringLiteral("ComputerName: LocalMachine")
                                                             : QStringLiteral("ComputerName: ") + ComputerName();
    throw Exception(QStringLiteral("SDCOM ") + objectName() + QStringLiteral(". Non successful connection Server!") + cr + cr + donde +
                    cr + QStringLiteral("Server Name: ") + ServerName() + cr + cr + QStringLiteral("Error message:") + cr + e.Message());
  }
}

void ConfigurarConexion(SDCOMConnection& c, const TIdentidadConexion& id) {
  c.SetComputerName(id.Servidor);
  c.SetServerGUID(QString::fromLatin1(KServidorGuid));
  c.SetServerName(QString::fromLatin1(KServidorNombre));
  c.SetServerGUIDNet(QString());
  c.SetServerNameNet(QString());
  c.SetPublicKeyToken(QString());
  // For DCOM the values set so far stand, with the second identity cleared. Any other protocol
  // goes on to empty the computer name and replace the server's GUID and name.
  if (id.Protocolo == QLatin1String("DCOM")) return;
  c.SetComputerName(QString());
  c.SetServerGUID(QString::fromLatin1(KServidorGuidNet));
  c.SetServerName(QString::fromLatin1(KServidorNombreNet));
  c.SetServerGUIDNet(QString::fromLatin1(KServidorGuidNet));
  c.SetServerNameNet(QString::fromLatin1(KServidorNombreNet));
  c.SetPublicKeyToken(id.PublicKeyToken);
}

void AbrirConexion(SDCOMConnection& c, const TIdentidadConexion& id) {
  c.SetConnected(true);
  // This call needs the open connection: AppServer() raises before SetConnected(true) has
  // succeeded.
  if (id.Protocolo != QLatin1String("DCOM")) c.AppServer()->Set_Appserver(id.Protocolo, id.Servidor);
}
