#pragma once
// The list picker: a small magnifier button beside an edit field that carries everything needed to
// offer a list of values for one or more fields of a dataset (the list's SELECT, its column
// titles, the list columns taken over and the dataset fields that receive them). Pressing it runs
// the form's handler, which hands the picker to the list-selection dialog.
//
// With `Validate` set, `Conectar_Eventos` also checks a value typed straight into the first
// destination field against the list: the typed value is bound as a parameter of the list
// statement, so no text typed by the user ever becomes part of the statement.
#include <QPointer>
#include <QStringList>
#include <QToolButton>
#include <functional>

#include "DataSet.h"
#include "RemoteServer.h"

class QIcon;
class SClientDataSet;
class TField;

class TQPField : public QToolButton {
  Q_OBJECT
  // Published, in this order.
  Q_PROPERTY(QStringList Variables READ Variables WRITE SetVariables)
  Q_PROPERTY(QStringList Valores READ Valores WRITE SetValores)
  Q_PROPERTY(QStringList SQL READ SQL WRITE SetSQL)
  Q_PROPERTY(QStringList Destino READ Destino WRITE SetDestino)
  Q_PROPERTY(QString Titulo READ Titulo WRITE SetTitulo)
  Q_PROPERTY(QStringList Titulos READ Titulos WRITE SetTitulos)
  Q_PROPERTY(QString DataBaseName READ DataBaseName WRITE SetDataBaseName)
  Q_PROPERTY(QString AliasField READ AliasField WRITE SetAliasField)
  Q_PROPERTY(bool Validate READ Validate WRITE SetValidate)
  Q_PROPERTY(bool AbortOnError READ AbortOnError WRITE SetAbortOnError)
  Q_PROPERTY(QString LookUpField READ LookUpField WRITE SetLookUpField)
  Q_PROPERTY(QString LookUpValue READ LookUpValue WRITE SetLookUpValue)

 public:
  // At most this many pickers take part in the typed-value check per application.
  static constexpr int KMaxLupas = 30;
  // The parameter the typed value is bound to in the check's statement.
  static constexpr const char* KParametroValor = "PQP_VALO_LUPA";

  explicit TQPField(QWidget* parent = nullptr);
  ~TQPField() override;

  // ---- published properties (assigning a list copies its lines)
  const QStringList& Variables() const { return FVariables; }
  void SetVariables(const QStringList& v) { FVariables = v; }
  const QStringList& Valores() const { return FValores; }
  void SetValores(const QStringList& v) { FValores = v; }
  const QStringList& SQL() const { return FSQL; }
  QStringList& SQL() { return FSQL; }
  void SetSQL(const QStringList& v) { FSQL = v; }
  const QStringList& Destino() const { return FDestino; }
  void SetDestino(const QStringList& v) { FDestino = v; }
  const QString& Titulo() const { return FTitulo; }
  void SetTitulo(const QString& v) { FTitulo = v; }
  const QStringList& Titulos() const { return FTitulos; }
  void SetTitulos(const QStringList& v) { FTitulos = v; }
  TDataSet* DataSet() const { return FDataSet.data(); }
  void SetDataSet(TDataSet* ds);
  TCustomRemoteServer* Servidor() const { return FServidor.data(); }
  void SetServidor(TCustomRemoteServer* s);
  const QString& DataBaseName() const { return FDataBaseName; }
  void SetDataBaseName(const QString& v) { FDataBaseName = v; }
  const QString& AliasField() const { return FAliasField; }
  void SetAliasField(const QString& v) { FAliasField = v; }
  // Fired (with the picker) before a typed value is checked, so the form can set SQL for the
  // current context: the check writes its condition into SQL.
  std::function<void(TQPField& Sender)> AssignSQL;
  bool Validate() const { return FValidate; }
  void SetValidate(bool v) { FValidate = v; }
  bool AbortOnError() const { return FAbortOnError; }
  void SetAbortOnError(bool v) { FAbortOnError = v; }
  const QString& LookUpField() const { return FLookUpField; }
  void SetLookUpField(const QString& v) { FLookUpField = v; }
  const QString& LookUpValue() const { return FLookUpValue; }
  void SetLookUpValue(const QString& v) { FLookUpValue = v; }

  // The platform's Tag, read by the list dialog: 0 opens the list with all its rows, anything else
  // opens the query-by-example dialog first.
  int Tag() const { return FTag; }
  void SetTag(int t) { FTag = t; }

  // The form's click handler (the platform's OnClick). Its errors are shown, never let out.
  std::function<void()> OnClick;

  // ---- methods
  // Empties SQL, Valores, Variables, Destino and Titulos (before filling them for a new context).
  void Inicializar();
  // The settings check: the first broken rule is shown as an error and gives false.
  bool ValidarParametros();
  // Connects the typed-value check of every picker with Validate set on the given forms (every
  // top-level window of the application without an argument). A picker whose settings fail, and
  // every picker past the 30th, is told about and left unconnected; the application goes on.
  // What an earlier call connected is disconnected first. Returns the number of pickers connected.
  static int Conectar_Eventos();
  static int Conectar_Eventos(const QList<QWidget*>& formas);
  // The check itself: the destination field's OnValidate while connected.
  static void ValidarValor(TField& Sender);
  // The picker connected under a field's Tag (1 .. 30; a Tag raised by 1000 by the list dialog
  // counts as its own), nullptr when none.
  static TQPField* Conectado(int tag);
  // Forgets every connection (the table goes when the library is unloaded).
  static void Desconectar();

  // The condition the check inserts for first variable `variable` (trimmed): a blank, the alias
  // and "." when AliasField is set, the variable, " = ", the value's parameter and a blank.
  QString CondicionValor() const;
  // `sql` with `condicion` and " and " inserted right after the WHERE of the first line holding
  // one (case-insensitive), or with the line "WHERE " + condicion added when no line does.
  static QStringList InsertarCondicion(const QStringList& sql, const QString& condicion);

  // The button's pictures ("QPFIELD": a magnifier, normal and disabled), drawn rather than loaded.
  static QIcon Glifo();

  // The dataset the check runs its statement on (made on first use, on Servidor, "DtsPTemporal").
  SClientDataSet* QryValidar();

 private:
  void Comprobar(TField& campo);
  void LlamarGuardados(TField& campo);

  QStringList FVariables, FValores, FSQL, FDestino, FTitulos;
  QString FTitulo;
  QPointer<TDataSet> FDataSet;
  QPointer<TCustomRemoteServer> FServidor;
  QString FDataBaseName, FAliasField;
  bool FValidate = false;
  bool FAbortOnError = false;
  QString FLookUpField, FLookUpValue;
  int FTag = 0;
  SClientDataSet* FQryValidar = nullptr;
  // The destination field's handlers as they were when the check was connected.
  QPointer<TField> FCampo;
  std::function<void(TField&)> FOnValidateGuardado, FOnChangeGuardado;
};
