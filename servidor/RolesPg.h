#pragma once
// The one-time set-up of a PostgreSQL database for the application server (docs/servidor.md):
// an owner role for the schema, a client role that runs client statements, and the service's
// login role, with the grants that keep secrets and writes where they belong.
#include <QString>
#include <QStringList>
#include <functional>

class TMotor;

// Tables that client statements and deltas may write: the ones the module writes.
const QStringList& TablasEscrituraModulo();

// Run on a superuser connection to the target database; idempotent (run it again after a schema
// upgrade). Creates the roles when missing (`servicio`: LOGIN, no superuser, no CREATEROLE, no
// CREATEDB; its password is set when `clave` is not empty, and so is the client login's, to the
// same unless FijarClaveClientePg gives it another), makes the owner role own the schema's
// tables, creates what is missing of the schema and, through `llenar`, any data (both as the
// owner), the client view of GN_USUAR and the login function, then the grants. Throws
// EDatabaseError with the reason.
// `escritura`: the tables the client role may write (TOpcionesServidor::TablasEscritura).
// The password of the client login role (KRolClienteLoginPg), on a superuser connection.
void FijarClaveClientePg(TMotor& superusuario, const QString& clave);

void PrepararRolesPg(TMotor& superusuario, const QString& servicio, const QString& clave,
                     const std::function<void(TMotor&)>& llenar = {}, const QStringList& escritura = TablasEscrituraModulo());
