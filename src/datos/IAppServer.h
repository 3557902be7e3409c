#pragma once
// The application server as the module sees it: the provider calls of the platform's provider
// interface plus the operations called by name. Implemented in process by the local server and,
// over HTTP, by the remote-service client; the module cannot tell them apart.
//
// Every call may throw EAppServerError (or EDatabaseError) when the call as a whole fails;
// per-row update failures come back in TApplyResult instead.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <memory>

#include "Paquete.h"

class IAppServer {
 public:
  virtual ~IAppServer() = default;

  // ---- provider interface
  virtual QStringList AS_GetProviderNames() = 0;
  // Opens (grReset, or first call) or continues the provider's cursor. Count -1: all rows;
  // N > 0: at most N rows, Eof false when more remain. An empty command text runs the
  // provider's own statement.
  virtual TDataPacket AS_GetRecords(const QString& provider, int count, int options, const QString& commandText,
                                    const TPacketParams& params) = 0;
  // Applies a delta as one transaction. MaxErrors: 0 stop at the first error and write nothing;
  // -1 any number of errors (the good rows are written); N > 0 more than N errors write nothing.
  virtual TApplyResult AS_ApplyUpdates(const QString& provider, const TDelta& delta, int maxErrors) = 0;
  // Closes the provider's cursors opened without a handle (by the call above).
  virtual void AS_CloseProvider(const QString& provider) = 0;

  // ---- cursors by handle: several datasets may read the same statement at once
  // The call above with a cursor handle, opaque and valid in its session only. On an open (grReset
  // or grMetaDataOnly) `cursor` names the caller's previous cursor, closed first (empty: none), and
  // comes back with the new cursor's handle; on a continuation it names the cursor to read, and a
  // handle the session does not have is an error saying why (never a new run). It comes back
  // empty once the cursor has been read to its end. A server without handles answers as the call
  // above and leaves `cursor` empty: the caller then continues without one.
  virtual TDataPacket AS_GetRecords(const QString& provider, int count, int options, const QString& commandText,
                                    const TPacketParams& params, QString& cursor) {
    cursor.clear();
    return AS_GetRecords(provider, count, options, commandText, params);
  }
  // Closes the cursor with that handle (nothing when the session no longer has it); an empty
  // handle is the call above.
  virtual void AS_CloseProvider(const QString& provider, const QString& cursor) {
    if (cursor.isEmpty()) AS_CloseProvider(provider);
  }

  // ---- operations called by name
  virtual QDateTime BuscarFechaServidor() = 0;
  virtual void Set_Appserver(const QString& connectionKind, const QString& serverComputer) = 0;
  // Params: login key, user, password, user-type letter, company, program code, client IP,
  // protocol. Returns 0 (or 2: confirm with the host), 1 with the message on failure.
  virtual int ProgramLogin(const QVariantList& params, QVariantList& answer, QString& message) = 0;
  virtual void AsignaEmpresa(const QVariantList& company) = 0;
  virtual void ActualizarSalidas(const QString& programCode) = 0;
  // Params: [statement, parameter values in order...]. Returns 0, or 1 with the error text.
  virtual int EjecutarSQL(const QVariantList& params, QVariantList& result, QString& error) = 0;
  virtual void BuscarPathProgramaArreglo(const QVariant& programs, const QString& credentials,
                                         const QString& userTypeLetter, const QString& userCode,
                                         QVariantList& answer) = 0;
  // Call: [function name, arguments...]. Answer: [message, results...]. Returns 0 on success.
  virtual int Generic(const QVariantList& call, QVariantList& answer) = 0;
};

using IAppServerPtr = std::shared_ptr<IAppServer>;
