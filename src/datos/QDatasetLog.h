#pragma once
// The change log of a dataset: before each deletion or modification of a record it writes one row
// of the audit trail GN_LOGBO (who, when by the server's clock, from which machine, which table and
// employee, and what the record held or which values changed). Insertions are not recorded.
// Client datasets write through the provider "DtsPTemporal" of their server, a direct query through
// its own database connection; any other dataset kind is refused at its first logged event.
//
// The dataset's previous BeforeDelete, BeforeEdit and BeforePost handlers are kept and run first;
// an abort in them writes nothing.
//
// Only changes that were applied stay recorded. A direct query writes its row inside the
// transaction of the change, so both are kept or undone together. For a client dataset the row is
// written before the change is sent (the server has no transaction across the two); once the
// server answers (AfterApplyUpdates), the rows of the changes it refused are deleted again. A
// refused change left in the change log gets its row again before it is sent once more
// (BeforeApplyUpdates); closing the dataset drops its unsent changes and their rows.
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "DataSet.h"

class QTimer;

class TQDatasetLog : public QObject {
  Q_OBJECT
 public:
  explicit TQDatasetLog(QObject* owner = nullptr);
  ~TQDatasetLog() override;

  TDataSet* DataSet() const { return FDataSet.data(); }
  // Attaches the log to `ds`: a new log dataset for its kind, and the log's handlers in front of
  // the ones it had. The handlers left on a previous dataset only pass on to what they wrapped.
  virtual void SetDataSet(TDataSet* ds);

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v) { FEnabled = v; }
  // Interval of the idle timer, in milliseconds.
  int CloseTime() const { return FCloseTime; }
  void SetCloseTime(int ms);
  // Fields always written for a modification, changed or not.
  const QString& FieldsToReportOnEdit() const { return FFieldsToReportOnEdit; }
  void SetFieldsToReportOnEdit(const QString& s) { FFieldsToReportOnEdit = s; }
  // The user code written in LOG_USUA.
  const QString& Usuario() const { return FUsuario; }
  void SetUsuario(const QString& codigo) { FUsuario = codigo; }

  // What the log found at its first logged event (empty before).
  const QString& TableName() const { return FTabla; }
  const QString& KeyFields() const { return FCampoClave; }
  // The dataset the rows are written with, of the watched dataset's kind (nullptr for a kind the
  // log cannot serve).
  TDataSet* LogDataSet() const { return FLogDataSet; }
  bool IdleTimerActive() const;

  // A field's value as the record texts show it: its text, or "(BLOB)" / "(blob)" for binary data,
  // whose bytes are no text (a NUL byte would not even reach the table).
  static QString TextoValor(const TField& f);
  // A field's value at the start of an edit: its text, and the bytes of binary data to tell a change.
  struct TValorAnterior {
    QString Texto;
    QVariant Valor;
  };
  static QList<TValorAnterior> Recordar(const TDataSet& ds);
  // The record text of a deletion: "<label> = <value>" per data field, each line ended by CR LF.
  static QString TextoBorrado(const TDataSet& ds);
  // The record text of a modification from the values remembered at the start of the edit (by
  // field position): "<label>: Anterior = <old>, Actual = <new>" for each data field that changed,
  // belongs to `campoClave`, is flagged as provider key or is named in `reportar`.
  static QString TextoModificacion(const TDataSet& ds, const QList<TValorAnterior>& anteriores,
                                   const QString& campoClave, const QString& reportar);
  // Whether `campo` is named in the FieldsToReportOnEdit text `reportar` (case-insensitive substring,
  // either way round, so that "NOM" also reports NOM_EMPL).
  static bool Reportado(const QString& campo, const QString& reportar);
  // The table of a client dataset's statement: the first table after FROM.
  static QString TablaDeSentencia(const QString& sql);
  // Machine name (COMPUTERNAME, else the host name) and address (first non-loopback IPv4).
  static QString NombreMaquina();
  static QString DireccionMaquina();

 private:
  void AntesDeBorrar(TDataSet& ds);
  void AntesDeEditar(TDataSet& ds);
  void AntesDePostear(TDataSet& ds);
  void Preparar(TDataSet& ds);
  void BuscarClave(TDataSet& ds);
  double CodigoEmpleado(const TDataSet& ds) const;
  // What one GN_LOGBO row says.
  struct TContenido {
    QString Tipo, Registro;
    double Empleado = 0;
  };
  void EscribirFila(TDataSet& ds, const TContenido& fila);
  void Registrar(TDataSet& ds, const QString& tipo, const QString& registro);
  void EscribirEnTransaccion(TDataSet& ds);
  void AntesDeAplicar(TDataSet& ds);
  void Aplicado(TDataSet& ds);
  void Cerrado();
  bool Retirar(const TBookmark& fila);
  void Escrito();
  void AlTemporizador();

  QPointer<TDataSet> FDataSet;
  quint64 FEnlace = 0;  // which attachment the handlers on a dataset belong to
  bool FEnabled = true;
  int FCloseTime = 60000;
  QString FFieldsToReportOnEdit;
  QString FUsuario;
  QString FTabla;
  bool FTablaBuscada = false;
  QString FCampoClave;
  bool FClaveBuscada = false;
  QString FMaquina, FDireccion;
  QList<TValorAnterior> FAnteriores;  // every field at the start of the current edit
  bool FHayAnteriores = false;
  TDataSet* FLogDataSet = nullptr;
  QTimer* FTemporizador = nullptr;
  qint64 FUltimoRegistro = 0;  // ms since the epoch of the last row written
  QDateTime FUltimaFecha;  // LOG_FECH of the last row written
  // Rows written for client-dataset changes the server has not answered yet: the change's record
  // id and the row in the log dataset (kept open meanwhile).
  struct TFilaPendiente {
    qint64 Registro;
    TBookmark Fila;
    TContenido Contenido;
  };
  QList<TFilaPendiente> FPendientes;
  // Rows taken back for refused changes that stay in the change log (Skip): written again before
  // the change is sent once more.
  QList<TFilaPendiente> FRetiradas;
  // A direct query's row, written inside the change's transaction.
  std::optional<TContenido> FDiferida;
};

// One change log per dataset of a form, all with the same user.
class TQDatasetLogList {
 public:
  // Logs are owned by `owner` (the application object when null).
  explicit TQDatasetLogList(QObject* owner = nullptr, const QString& usua = QString());
  ~TQDatasetLogList();
  TQDatasetLogList(const TQDatasetLogList&) = delete;
  TQDatasetLogList& operator=(const TQDatasetLogList&) = delete;

  // A log for `ds` with the list's user, enabled. When the list already has one for `ds`, that one
  // takes the list's user, is enabled again, and the answer is 0; otherwise the new log's index.
  int Add(TDataSet* ds);
  int IndexOf(const TDataSet* ds) const;
  bool Contains(const TDataSet* ds) const { return IndexOf(ds) >= 0; }
  // Takes the log out of the list (it stays with its owner, still attached); its former index or -1.
  int Remove(const TDataSet* ds);
  void SetUsua(const QString& pStCodUsua);
  const QString& CodUsua() const { return FCodUsua; }

  int Count() const { return int(FItems.size()); }
  TQDatasetLog* operator[](int i) const { return FItems[i].data(); }

 private:
  QObject* FOwner;
  QString FCodUsua;
  QList<QPointer<TQDatasetLog>> FItems;
  QList<QPointer<TQDatasetLog>> FPropios;  // made without any owner: freed with the list
};
