#pragma once
// Companies kept apart by the database: a session reads and writes only the rows (COD_EMPR) of the
// companies its user was given in GN_UEMPR, whatever statement it sends.
// - PostgreSQL: row-level security on every company table, forced on the owner too, keyed on a
//   table of session companies by backend pid that only the server writes (qvx_registrar_empresas).
// - SQLite: per-connection temporary views with the tables' own names over the main tables, read
//   through an inner view of a secret name that the authorizer alone lets reach the main table;
//   writes through the views are captured and applied by the server, and temporary triggers on
//   the main tables refuse any row of another company.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class TEsquema;
class TMotor;
struct pg_conn;
struct TPermisosCliente;

struct TEmpresasSesion {
  bool Todas = true;  // nobody logged in yet: the server's own work (tools, tests in process)
  QList<int> Codigos;
  bool Permite(int empresa) const { return Todas || Codigos.contains(empresa); }
  bool operator==(const TEmpresasSesion&) const = default;
  static TEmpresasSesion Ninguna() { return {false, {}}; }
};

// SQLite: what a server session's connection installed (PrepararEmpresasSQLite): the secret
// prefix of its objects and, by upper-case table name, the columns of each company view.
struct TVistasEmpresasSQLite {
  QString Prefijo;
  QHash<QString, QStringList> Columnas;
  QStringList SinVista;  // company tables the file did not have then: refused, never read unfiltered
};

// Tables whose rows belong to a company. GN_EMPRE (the companies' own catalogue, which every
// screen reads: names, origin companies, the default company's mail settings), GN_USUAR (its
// COD_EMPR is the user's home company) and GN_DIGIF (keyed by company group, 0 for all) are shared.
QStringList TablasPorEmpresa(const TEsquema& esquema);

// PostgreSQL, on a superuser's connection inside a transaction, after the roles and grants: the
// registry of session companies (owned by the schema's owner), its function and the policies.
// Idempotent: one upgrade step. `servicio`: the login role that may register sessions.
void CrearSeparacionEmpresasPg(TMotor& duenio, const QString& servicio);
// Whether the database has that step (the service cannot create it itself).
bool SeparacionEmpresasPgInstalada(TMotor& m);

// The one way every PostgreSQL connection of a session gets its companies: `registra` (a service
// role connection outside a transaction, often the registered one itself) records them for the
// backend `pid`, replacing what an earlier connection with that pid left. `empresas` null: the
// registration goes (the connection is closing).
void RegistrarEmpresasPg(pg_conn* registra, int pid, const TEmpresasSesion* empresas);

// SQLite: installs the session's views and triggers on a server session's connection (once).
void PrepararEmpresasSQLite(TMotor& m);
// SQLite: applies what a client statement wrote through the company views (captured by their
// triggers) to the main tables; returns the rows written.
// `tablas`: those the statement wrote (TPermisosCliente::TablasEscritas).
int AplicarCambiosEmpresasSQLite(TMotor& m, const QStringList& tablas);
// SQLite authorizer, for client statements: the decision on the company objects, or -1 when the
// action is none of them; `motivo` gets the reason of a refusal.
int AutorizarEmpresasSQLite(const TMotor& m, TPermisosCliente& p, int accion, const char* a, const char* b, const char* base,
                            const char* vista, QString& motivo);
