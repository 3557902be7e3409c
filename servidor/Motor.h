#pragma once
// One database session on one engine (SQLite file or PostgreSQL server) over Qt SQL, with the
// conversions that make both engines store and return the same values.
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include "Esquema.h"

enum class TTipoMotor { SQLite, PostgreSQL };

struct TConfigMotor {
  TTipoMotor Tipo = TTipoMotor::SQLite;
  QString Archivo;  // SQLite: the database file
  QString Host = QStringLiteral("127.0.0.1");  // PostgreSQL
  int Puerto = 5432;
  QString Base;
  QString Usuario;
  QString Clave;

  // "sqlite:/path/file.db" or "pg://user:password@host:port/base"
  static TConfigMotor DesdeUrl(const QString& url);
  QString Url(bool conClave = false) const;
  QString NombreBase() const;  // the file or the database name
};

class TMotor {
 public:
  // Opens a new, independent connection. Throws EDatabaseError when it cannot.
  explicit TMotor(const TConfigMotor& config, const TEsquema& esquema = TEsquema::Quorvex());
  ~TMotor();
  TMotor(const TMotor&) = delete;
  TMotor& operator=(const TMotor&) = delete;

  TTipoMotor Tipo() const { return FConfig.Tipo; }
  const TConfigMotor& Config() const { return FConfig; }
  // Engine name of the login answer: "PG" or "SQLITE".
  QString NombreMotor() const;
  QSqlDatabase& Db() { return FDb; }
  const TEsquema& Esquema() const { return FEsquema; }

  // Creates the missing tables and indexes (and the engine shims). Idempotent.
  void CrearEsquema();
  bool TablaExiste(const QString& tabla);

  // Prepares `sql` (named or positional placeholders); throws EDatabaseError with the engine's text.
  QSqlQuery Preparar(const QString& sql);
  // Prepares, binds the values in order and executes. Returns the executed query.
  QSqlQuery Ejecutar(const QString& sql, const QVariantList& valores = {});
  // Executes `query` (already bound); throws EDatabaseError with the engine's text.
  void Exec(QSqlQuery& query);
  void Exec(const QString& sql);
  // The engine's message of an error, without Qt's driver prefix noise.
  static QString TextoError(const QSqlError& e);

  // Value as it must be bound for a column of type `tipo` (dates as canonical text on SQLite).
  QVariant ValorParaMotor(const QVariant& v, TFieldType tipo) const;
  // Value as read from the engine, coerced to the Qt type of `tipo`.
  QVariant ValorDesdeMotor(const QVariant& v, TFieldType tipo) const;

  // Inserts rows into a schema table in one transaction, typed by the schema's columns.
  void InsertarLote(const QString& tabla, const QStringList& columnas, const QList<QVariantList>& filas);

  void Comenzar();
  void Confirmar();
  void Deshacer();
  bool EnTransaccion() const { return FEnTransaccion; }

  QDateTime FechaServidor();

  // The engine's canonical text for a date-time on SQLite: "yyyy-MM-dd HH:mm:ss.zzz".
  static QString TextoFechaSQLite(const QDateTime& d);

 private:
  // PostgreSQL's driver streams forward-only results row by row, and a second statement on the
  // connection then swallows the rest of the first: there, results are buffered whole instead.
  bool SoloAdelante() const { return FConfig.Tipo == TTipoMotor::SQLite; }
  void RegistrarFuncionesSQLite();
  QString Ddl(const TTabla& t) const;
  QString TipoSql(const TColumna& c) const;

  TConfigMotor FConfig;
  const TEsquema& FEsquema;
  QString FNombreConexion;
  QSqlDatabase FDb;
  bool FEnTransaccion = false;
};
