#pragma once
// The server's providers: each has a name, optionally its own statement and the table its updates
// go to. Opening a provider runs its statement (or the client's SELECT), describes the result from
// the schema and hands out rows, all at once or packet by packet.
#include <QHash>
#include <map>
#include <QSqlQuery>
#include <QString>
#include <optional>

#include "Dialecto.h"
#include "Motor.h"
#include "Paquete.h"

struct TDefProveedor {
  QString Nombre;
  QString Sentencia;      // the provider's own statement; empty: the client must send one
  QString TablaPrincipal; // where its updates go; empty: the first table of the statement
};

// Every provider the module uses, with the statements the server owns.
const QList<TDefProveedor>& DefinicionesProveedores();

class TProveedores {
 public:
  // `tiempoMaxMs`: how long one client statement (or one fetch of its rows) may run.
  TProveedores(TMotor& motor, const TDialecto& dialecto, int tiempoMaxMs = 30000);

  QStringList Nombres() const;
  const TDefProveedor& Definicion(const QString& nombre) const;  // throws EAppServerError when unknown

  TDataPacket Abrir(const QString& proveedor, int cantidad, int opciones, const QString& sentenciaCliente,
                    const TPacketParams& params);
  void Cerrar(const QString& proveedor);
  // Reads what open cursors still hold into memory, before the connection writes.
  void DescargarCursores();
  // Drops every cursor without reading it (its connection is gone).
  void OlvidarCursores() { FCursores.clear(); }

  // A single SELECT, or throws EAppServerError saying why not. Internal tables are refused.
  void ValidarSelect(const QString& sql) const;
  // Refuses any statement that names a server-internal table.
  void ValidarTablas(const QString& sql) const;
  // Refuses a call of a function outside the allow list, naming it (PostgreSQL; SQLite's
  // authorizer does it as the engine resolves the statement).
  void ValidarFunciones(const QString& sql) const;

 private:
  struct TCursor {
    QString Sentencia;
    QSqlQuery Consulta;
    QList<TPacketField> Campos;
    QList<QVariantList> Pendientes;  // rows already read from the engine, not yet handed out
    bool Vivo = false;               // the engine cursor may still hold rows
    int Leidas = 0;                  // rows read from the engine so far (the next of a PostgreSQL result)
    quint64 Orden = 0;               // when it was opened
  };
  static constexpr size_t KMaxCursores = 32;
  static QString ClaveCursor(const QString& proveedor, const QString& sentencia, const TPacketParams& params);
  QList<TPacketField> Describir(const QSqlQuery& q, const QString& sql, const QString& tablaPrincipal) const;
  void Leer(TCursor& c, int cantidad, QList<QVariantList>& filas);
  void LeerMotor(TCursor& c, int cantidad, QList<QVariantList>& filas);
  TMotor& FMotor;
  const TDialecto& FDialecto;
  std::map<QString, TCursor> FCursores;  // by provider, statement and parameter values
  quint64 FOrden = 0;
  int FTiempoMaxMs;
};
