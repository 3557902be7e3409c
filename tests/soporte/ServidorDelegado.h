/*
 * Each override passes its arguments on to one shared server and hands the result straight back,
 * keeping no state of its own, so a subclass can do its counting and then call the base version to
 * get the real answer.
 */
#pragma once
// A real server behind an IAppServer that forwards every call: tests override one call to count
// it or to fix its answer, everything else reaches the real server.
#include <memory>

#include "IAppServer.h"

class TServidorDelegado : public IAppServer {
 public:
  // The pointer must not be null: it is stored unchecked and every forwarded call dereferences it.
  explicit TServidorDelegado(std::shared_ptr<IAppServer> real) : Real(std::move(real)) {}
  QStringList AS_GetProviderNames() override { return Real->AS_GetProviderNames(); }
  // An override sees only calls made through this wrapper; those the real server makes on itself
  // bypass it.
  TDataPacket AS_GetRecords(const QString& p, int c, int o, const QString& t, const TPacketParams& pr) override {
    return Real->AS_GetRecords(p, c, o, t, pr);
  }
  TApplyResult AS_ApplyUpdates(const QString& p, const TDelta& d, int m) override { return Real->AS_ApplyUpdates(p, d, m); }
  void AS_CloseProvider(const QString& p) override { Real->AS_CloseProvider(p); }
  QDateTime BuscarFechaServidor() override { return Real->BuscarFechaServidor(); }
  void Set_Appserver(const QString& a, const QString& b) override { Real->Set_Appserver(a, b); }
  // The references go through as they are, so whatever the real server writes lands in the
  // caller's variables; an override that fixes the answer must fill them itself.
  int ProgramLogin(const QVariantList& p, QVariantList& a, QString& m) override { return Real->ProgramLogin(p, a, m); }
  void AsignaEmpresa(const QVariantList& c) override { Real->AsignaEmpresa(c); }
  void ActualizarSalidas(const QString& p) override { Real->ActualizarSalidas(p); }
  int EjecutarSQL(const QVariantList& p, QVariantList& r, QString& e) override { return Real->EjecutarSQL(p, r, e); }
  void BuscarPathProgramaArreglo(const QVariant& a, const QString& b, const QString& c, const QString& d, QVariantList& r) override {
    Real->BuscarPathProgramaArreglo(a, b, c, d, r);
  }
  int Generic(const QVariantList& c, QVariantList& a) override { return Real->Generic(c, a); }

  // Shared ownership keeps the server alive as long as the wrapper.
  std::shared_ptr<IAppServer> Real;
};
