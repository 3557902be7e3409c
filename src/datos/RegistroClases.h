#pragma once
// The class registry that stands for the system's: server classes known by class id (GUID) and
// ProgID, each with the factory that makes its server object. The remote-service class registers
// itself; the local server component is registered by the program that links the server
// (RegistrarServidorLocal). Header-only so that the server side can register without the module.
#include <QHash>
#include <QMutex>
#include <QString>
#include <QUuid>
#include <functional>

#include "IAppServer.h"

// Makes the server object; `computador` is the connection's ComputerName (empty: this machine).
using TFabricaServidor = std::function<IAppServerPtr(const QString& computador)>;

struct TClaseServidor {
  QUuid Guid;
  QString ProgId;
  TFabricaServidor Fabrica;
};

class TRegistroClases {
 public:
  static TRegistroClases& Global() {
    static TRegistroClases r;
    return r;
  }
  void Registrar(const TClaseServidor& c) {
    QMutexLocker l(&FMutex);
    FClases.insert(c.Guid, c);
  }
  void Quitar(const QUuid& guid) {
    QMutexLocker l(&FMutex);
    FClases.remove(guid);
  }
  // The ProgID of a class id; empty when unknown.
  QString ProgIdDe(const QUuid& guid) const {
    QMutexLocker l(&FMutex);
    return FClases.value(guid).ProgId;
  }
  // The class id of a ProgID (case-insensitive); null when unknown.
  QUuid GuidDe(const QString& progId) const {
    QMutexLocker l(&FMutex);
    for (const TClaseServidor& c : FClases)
      if (c.ProgId.compare(progId, Qt::CaseInsensitive) == 0) return c.Guid;
    return {};
  }
  bool Buscar(const QUuid& guid, TClaseServidor& c) const {
    QMutexLocker l(&FMutex);
    const auto it = FClases.constFind(guid);
    if (it == FClases.constEnd()) return false;
    c = *it;
    return true;
  }

 private:
  mutable QMutex FMutex;
  QHash<QUuid, TClaseServidor> FClases;
};
