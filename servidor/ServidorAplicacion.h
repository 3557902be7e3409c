#pragma once
// The application server over one database session: providers, update resolution and the named
// operations. Used in process (local mode) and, one instance per session, by the HTTP service.
// Not thread-safe: one instance is used by one thread at a time.
#include <QHash>
#include <QString>
#include <memory>

#include "IAppServer.h"
#include "Dialecto.h"
#include "Motor.h"

class TProveedores;
class TFuncionesRemotas;

struct TOpcionesServidor {
  QString FormatoFecha = QStringLiteral("dd/MM/yyyy");  // short date format of the login answer
  QString Version = QStringLiteral("1.0.0");
  QString FechaVersion = QStringLiteral("2026-12-22");
  int Hilos = 1;
  bool Traza = false;
};

struct TSesionServidor {
  bool Autenticado = false;
  QString Usuario;       // COD_USUA
  QString Programa;      // program code of the login
  QString IpCliente;
  QString Protocolo;
  QString TipoConexion;  // Set_Appserver
  QString ServidorNombre;
  int Empresa = 0;       // AsignaEmpresa
};

class TServidorAplicacion : public IAppServer {
 public:
  explicit TServidorAplicacion(const TConfigMotor& config, TOpcionesServidor opciones = {});
  ~TServidorAplicacion() override;

  QStringList AS_GetProviderNames() override;
  TDataPacket AS_GetRecords(const QString& provider, int count, int options, const QString& commandText,
                            const TPacketParams& params) override;
  TApplyResult AS_ApplyUpdates(const QString& provider, const TDelta& delta, int maxErrors) override;
  void AS_CloseProvider(const QString& provider) override;

  QDateTime BuscarFechaServidor() override;
  void Set_Appserver(const QString& connectionKind, const QString& serverComputer) override;
  int ProgramLogin(const QVariantList& params, QVariantList& answer, QString& message) override;
  void AsignaEmpresa(const QVariantList& company) override;
  void ActualizarSalidas(const QString& programCode) override;
  int EjecutarSQL(const QVariantList& params, QVariantList& result, QString& error) override;
  void BuscarPathProgramaArreglo(const QVariant& programs, const QString& credentials, const QString& userTypeLetter,
                                 const QString& userCode, QVariantList& answer) override;
  int Generic(const QVariantList& call, QVariantList& answer) override;

  const TSesionServidor& Sesion() const { return FSesion; }
  TMotor& Motor() { return *FMotor; }
  TFuncionesRemotas& Funciones() { return *FFunciones; }
  const TOpcionesServidor& Opciones() const { return FOpciones; }

 private:
  std::unique_ptr<TMotor> FMotor;
  TOpcionesServidor FOpciones;
  TSesionServidor FSesion;
  std::unique_ptr<TDialecto> FDialecto;
  std::unique_ptr<TProveedores> FProveedores;
  std::unique_ptr<TFuncionesRemotas> FFunciones;
};
