#include "QDatasetLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QSysInfo>
#include <QTimer>
#include <utility>

#include "ClientDataSet.h"
#include "Excepciones.h"
#include "SClientDataSet.h"
#include "SQuery.h"
#include "SqlTablas.h"

namespace {

const QString kFinLinea = QStringLiteral("\r\n");  // as the platform's string lists end their lines
const QString kSentenciaLog = QStringLiteral("SELECT * FROM GN_LOGBO WHERE 1 = 0");
const QString kProveedorLog = QStringLiteral("DtsPTemporal");

QString Recortado(const TField* f, const QString& s) {
  return f->Size() > 0 && s.size() > f->Size() ? s.left(f->Size()) : s;
}

bool EsBinario(const TField& f) { return f.DataType() == TFieldType::ftBlob; }

}  // namespace

// ======================================================================== TQDatasetLog

TQDatasetLog::TQDatasetLog(QObject* owner) : QObject(owner) {
  FTemporizador = new QTimer(this);
  FTemporizador->setInterval(FCloseTime);
  connect(FTemporizador, &QTimer::timeout, this, &TQDatasetLog::AlTemporizador);
}

TQDatasetLog::~TQDatasetLog() = default;

void TQDatasetLog::SetCloseTime(int ms) {
  FCloseTime = qMax(1, ms);
  FTemporizador->setInterval(FCloseTime);
}

bool TQDatasetLog::IdleTimerActive() const { return FTemporizador->isActive(); }

void TQDatasetLog::SetDataSet(TDataSet* ds) {
  // Attaching twice to the same dataset would put the log in front of itself.
  if (ds == FDataSet.data()) return;
  ++FEnlace;
  FDataSet = ds;
  delete FLogDataSet;
  FLogDataSet = nullptr;
  // What was found belongs to the previous dataset: another table would be logged under its name.
  FTabla.clear();
  FTablaBuscada = false;
  FCampoClave.clear();
  FClaveBuscada = false;
  FAnteriores.clear();
  FHayAnteriores = false;
  FPendientes.clear();
  FRetiradas.clear();
  FDiferida.reset();
  if (!ds) return;

  if (qobject_cast<SClientDataSet*>(ds)) {
    auto* log = new SClientDataSet(this);
    log->SetAutoApply(true);
    log->SetSMainTable(QStringLiteral("GN_LOGBO"));
    // A refused audit row refuses the change it describes, with the server's text; the user has
    // nothing to correct in it.
    log->OnReconcileError = [log](TClientDataSet& d, EReconcileError& e, TUpdateKind k, TReconcileAction& a) {
      log->QuorvexReconcileError(d, e, k, a);
    };
    FLogDataSet = log;
  } else if (qobject_cast<TClientDataSet*>(ds)) {
    auto* log = new TClientDataSet(this);
    log->OnReconcileError = [](TClientDataSet&, EReconcileError& e, TUpdateKind, TReconcileAction&) {
      throw EDatabaseError(e.Message());
    };
    FLogDataSet = log;
  } else if (qobject_cast<SQuery*>(ds)) {
    auto* log = new SQuery(this);
    log->SMainTable = QStringLiteral("GN_LOGBO");
    log->SetRequestLive(true);
    log->SQL().SetText(kSentenciaLog);
    FLogDataSet = log;
  }
  if (auto* c = qobject_cast<TClientDataSet*>(FLogDataSet)) c->SetCommandText(kSentenciaLog);
  if (FLogDataSet) FLogDataSet->setObjectName(QStringLiteral("QryGnLogbo"));

  // The handlers run what was there before; they log only while this is the log's attachment.
  QPointer<TQDatasetLog> self(this);
  const quint64 enlace = FEnlace;
  auto activo = [self, enlace] { return self && self->FEnlace == enlace; };
  ds->BeforeDelete = [activo, self, anterior = ds->BeforeDelete](TDataSet& d) {
    if (anterior) anterior(d);
    if (activo()) self->AntesDeBorrar(d);
  };
  ds->BeforeEdit = [activo, self, anterior = ds->BeforeEdit](TDataSet& d) {
    if (anterior) anterior(d);
    if (activo()) self->AntesDeEditar(d);
  };
  ds->BeforePost = [activo, self, anterior = ds->BeforePost](TDataSet& d) {
    if (anterior) anterior(d);
    if (activo()) self->AntesDePostear(d);
  };
  // What the server refused leaves the log again.
  if (auto* c = qobject_cast<TClientDataSet*>(ds)) {
    c->BeforeApplyUpdates = [activo, self, anterior = c->BeforeApplyUpdates](TClientDataSet& d) {
      if (anterior) anterior(d);
      if (activo()) self->AntesDeAplicar(d);
    };
    c->AfterApplyUpdates = [activo, self, anterior = c->AfterApplyUpdates](TClientDataSet& d) {
      if (anterior) anterior(d);
      if (activo()) self->Aplicado(d);
    };
    // Closing drops the change log: its changes never reach the server, and the record ids start
    // again at the next open.
    c->AfterClose = [activo, self, anterior = c->AfterClose](TDataSet& d) {
      if (anterior) anterior(d);
      if (activo()) self->Cerrado();
    };
  } else if (auto* q = qobject_cast<SQuery*>(ds)) {
    q->EnTransaccion = [activo, self, anterior = q->EnTransaccion](TDataSet& d) {
      if (anterior) anterior(d);
      if (activo()) self->EscribirEnTransaccion(d);
    };
  }
}

// ---- the logged events

void TQDatasetLog::AntesDeBorrar(TDataSet& ds) {
  FDiferida.reset();
  if (!FEnabled) return;
  Preparar(ds);
  Registrar(ds, QStringLiteral("D"), TextoBorrado(ds));
}

void TQDatasetLog::AntesDeEditar(TDataSet& ds) {
  // Taken even while disabled, so that enabling the log in the middle of an edit reports true
  // previous values.
  FAnteriores = Recordar(ds);
  FHayAnteriores = true;
}

void TQDatasetLog::AntesDePostear(TDataSet& ds) {
  FDiferida.reset();
  if (ds.State() != TDataSetState::dsEdit || !FEnabled) return;
  Preparar(ds);
  BuscarClave(ds);
  QList<TValorAnterior> anteriores = FAnteriores;
  if (!FHayAnteriores || anteriores.size() != ds.FieldCount()) {
    // The edit began before the log was attached: the values as loaded are the best known.
    anteriores.clear();
    for (const TField* f : ds.Fields()) {
      const QVariant v = f->IsDataField() ? f->OldValue() : QVariant();
      const bool nulo = !v.isValid() || v.isNull();
      QString texto = nulo ? QString() : v.toString();
      if (EsBinario(*f)) texto = nulo ? QStringLiteral("(blob)") : QStringLiteral("(BLOB)");
      anteriores << TValorAnterior{texto, v};
    }
  }
  Registrar(ds, QStringLiteral("E"), TextoModificacion(ds, anteriores, FCampoClave, FFieldsToReportOnEdit));
}

void TQDatasetLog::Registrar(TDataSet& ds, const QString& tipo, const QString& registro) {
  const TContenido fila{tipo, registro, CodigoEmpleado(ds)};
  if (qobject_cast<SQuery*>(&ds)) {
    // Written by the query itself, inside the transaction of its write (EscribirEnTransaccion).
    FDiferida = fila;
    return;
  }
  EscribirFila(ds, fila);
  if (auto* c = qobject_cast<TClientDataSet*>(&ds))
    FPendientes << TFilaPendiente{c->IdRegistroActual(), FLogDataSet->GetBookmark(), fila};
}

void TQDatasetLog::EscribirEnTransaccion(TDataSet& ds) {
  if (!FDiferida) return;
  const TContenido fila = *FDiferida;
  FDiferida.reset();
  EscribirFila(ds, fila);
}

void TQDatasetLog::AntesDeAplicar(TDataSet& ds) {
  auto* c = qobject_cast<TClientDataSet*>(&ds);
  if (!c) return;
  // A change reverted before it was sent (CancelUpdates, RevertRecord) never reaches the server.
  QList<TFilaPendiente> pendientes;
  for (const TFilaPendiente& p : std::exchange(FPendientes, {})) {
    if (c->CambioPendiente(p.Registro)) pendientes << p;
    else Retirar(p.Fila);
  }
  FPendientes = pendientes;
  if (FRetiradas.isEmpty()) return;
  // A refused change that is still in the change log goes to the server again: its row first,
  // as for any change. Changes reverted meanwhile need none.
  const QList<TFilaPendiente> retiradas = std::exchange(FRetiradas, {});
  for (const TFilaPendiente& r : retiradas) {
    if (!c->CambioPendiente(r.Registro)) continue;
    EscribirFila(ds, r.Contenido);
    FPendientes << TFilaPendiente{r.Registro, FLogDataSet->GetBookmark(), r.Contenido};
  }
}

void TQDatasetLog::Aplicado(TDataSet& ds) {
  auto* c = qobject_cast<TClientDataSet*>(&ds);
  if (!c || FPendientes.isEmpty()) return;
  // Every pending change went in this apply: what is still in the change log was refused.
  const QList<TFilaPendiente> pendientes = std::exchange(FPendientes, {});
  for (const TFilaPendiente& p : pendientes)
    if (c->CambioPendiente(p.Registro) && Retirar(p.Fila)) FRetiradas << p;
}

void TQDatasetLog::Cerrado() {
  FRetiradas.clear();
  for (const TFilaPendiente& p : std::exchange(FPendientes, {})) Retirar(p.Fila);
}

bool TQDatasetLog::Retirar(const TBookmark& fila) {
  TDataSet* log = FLogDataSet;
  if (!log || !log->Active() || !log->BookmarkValid(fila)) return false;
  try {
    log->GotoBookmark(fila);
    log->Delete();  // an SClientDataSet applies it here
    auto* cliente = qobject_cast<TClientDataSet*>(log);
    if (cliente && !qobject_cast<SClientDataSet*>(log)) cliente->ApplyUpdates(0);
    return true;
  } catch (const Exception& e) {
    // The refusal of the change itself is what the user sees next; a row that cannot be taken
    // back stays, as it would without this step.
    qWarning("QDatasetLog: la pista de un cambio rechazado no se pudo retirar: %s", qUtf8Printable(e.Message()));
    return false;
  }
}

void TQDatasetLog::Preparar(TDataSet& ds) {
  auto* s = qobject_cast<SClientDataSet*>(&ds);
  auto* c = qobject_cast<TClientDataSet*>(&ds);
  auto* q = qobject_cast<SQuery*>(&ds);
  if ((!c && !q) || !FLogDataSet)
    throw Exception(QStringLiteral("El componente ") + ds.ClassName() + QStringLiteral(" no tiene programación"));

  // The connection: the watched dataset's server (or database) at the time of the write. Rows
  // still waiting for the server's answer keep the log dataset open on the same server.
  if (!FPendientes.isEmpty() && c && static_cast<TClientDataSet*>(FLogDataSet)->RemoteServer() != c->RemoteServer())
    FPendientes.clear();
  if (FPendientes.isEmpty()) FLogDataSet->Close();
  if (c) {
    auto* log = static_cast<TClientDataSet*>(FLogDataSet);
    log->SetRemoteServer(c->RemoteServer());
    log->SetProviderName(kProveedorLog);
  } else {
    static_cast<SQuery*>(FLogDataSet)->SetConnectionName(q->ConnectionName());
  }

  if (!ds.CanModify())
    throw Exception(QStringLiteral("La consulta para las pistas de Auditoría debe ser modificable y de una sola tabla"));
  if (!FTablaBuscada) {
    if (s) {
      const QString principal = s->SMainTable().trimmed();
      if (principal.isEmpty()) throw Exception(QStringLiteral("La consulta no tiene asignada la tabla principal"));
      FTabla = principal;
    } else if (q) {
      const QString principal = q->SMainTable.trimmed();
      if (principal.isEmpty())
        throw Exception(QStringLiteral("QDataSetLog: La consulta no tiene asignada la tabla principal"));
      FTabla = principal;
    } else {
      FTabla = TablaDeSentencia(c->CommandText());
    }
    FTablaBuscada = true;
  }

  if (FUsuario.trimmed().isEmpty())
    throw Exception(QStringLiteral("No se ha asignado el campo usuario para las pistas de Auditoria"));

  FMaquina = NombreMaquina();
  FDireccion = DireccionMaquina();
}

void TQDatasetLog::BuscarClave(TDataSet& ds) {
  if (FClaveBuscada) return;
  const TIndexDef* indice = ds.IndexDefs().PrimaryOrUnique();
  FCampoClave = indice ? indice->Fields.toUpper() : QString();
  FClaveBuscada = true;
}

double TQDatasetLog::CodigoEmpleado(const TDataSet& ds) const {
  const TField* f = ds.FindField(QStringLiteral("COD_EMPL"));
  return f ? f->AsFloat() : 0.0;
}

void TQDatasetLog::EscribirFila(TDataSet& ds, const TContenido& fila) {
  auto* origen = qobject_cast<TClientDataSet*>(&ds);
  TDataSet& log = *FLogDataSet;
  // A row that was not written leaves nothing behind to be sent later with another one.
  auto Descartar = [this, &log] {
    if (log.State() == TDataSetState::dsInsert || log.State() == TDataSetState::dsEdit) log.Cancel();
    auto* cliente = qobject_cast<TClientDataSet*>(&log);
    if (cliente && cliente->Active() && cliente->ChangeCount() > 0) cliente->CancelUpdates();
    if (FPendientes.isEmpty()) log.Close();
  };
  try {
    // The server's clock; a direct query has only this machine's.
    QDateTime fecha = origen ? origen->AppServer()->BuscarFechaServidor() : QDateTime::currentDateTime();
    // GN_LOGBO has no key: a row is found again by its values (to take back the row of a refused
    // change), so two rows of one log never share their time.
    if (FUltimaFecha.isValid() && fecha <= FUltimaFecha) fecha = FUltimaFecha.addMSecs(1);
    // Reopened every time (it brings no rows, and the provider's statement is ours again), unless
    // it holds rows of changes the server has not answered yet.
    if (FPendientes.isEmpty() || !log.Active()) {
      FPendientes.clear();
      log.Close();
      log.Open();
    }
    if (log.FieldCount() < 8)
      throw Exception(QStringLiteral("GN_LOGBO tiene %1 columnas y se necesitan 8").arg(log.FieldCount()));
    log.Append();
    log.Fields()[0]->SetAsString(fila.Tipo);
    log.Fields()[1]->SetAsString(FUsuario);
    TField* campoFecha = log.Fields()[2];
    if (campoFecha->DataType() == TFieldType::ftDateTime || campoFecha->DataType() == TFieldType::ftDate)
      campoFecha->SetAsDateTime(fecha);
    else  // a driver that reports date-times as text: the form the tables keep
      campoFecha->SetAsString(fecha.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
    log.Fields()[3]->SetAsString(FTabla);
    log.Fields()[4]->SetAsString(fila.Registro);
    log.Fields()[5]->SetAsString(Recortado(log.Fields()[5], FDireccion));
    log.Fields()[6]->SetAsString(Recortado(log.Fields()[6], FMaquina));
    log.Fields()[7]->SetAsFloat(fila.Empleado);
    log.Post();  // an SClientDataSet applies it here, a live query writes it
    auto* cliente = qobject_cast<TClientDataSet*>(&log);
    if (cliente && !qobject_cast<SClientDataSet*>(&log)) cliente->ApplyUpdates(0);
    FUltimaFecha = fecha;
  } catch (const EAbort&) {
    Descartar();
    throw;
  } catch (const Exception& e) {
    // The row that could not be written goes; the change it describes is refused with it.
    Descartar();
    throw Exception(QStringLiteral("No se pudo grabar la pista de auditoría: ") + e.Message());
  }
  Escrito();
}

// ---- idle timer

void TQDatasetLog::Escrito() {
  FUltimoRegistro = QDateTime::currentMSecsSinceEpoch();
  FTemporizador->start(FCloseTime);
}

void TQDatasetLog::AlTemporizador() {
  if (QDateTime::currentMSecsSinceEpoch() - FUltimoRegistro >= FCloseTime) FTemporizador->stop();
}

// ---- texts

QString TQDatasetLog::TextoValor(const TField& f) { return EsBinario(f) ? f.DisplayText() : f.AsString(); }

QList<TQDatasetLog::TValorAnterior> TQDatasetLog::Recordar(const TDataSet& ds) {
  QList<TValorAnterior> r;
  r.reserve(ds.FieldCount());
  for (const TField* f : ds.Fields()) r << TValorAnterior{TextoValor(*f), EsBinario(*f) ? f->Value() : QVariant()};
  return r;
}

QString TQDatasetLog::TextoBorrado(const TDataSet& ds) {
  QString t;
  for (const TField* f : ds.Fields()) {
    if (!f->IsDataField()) continue;
    t += f->DisplayName() + QStringLiteral(" = ") + TextoValor(*f) + kFinLinea;
  }
  return t;
}

QString TQDatasetLog::TextoModificacion(const TDataSet& ds, const QList<TValorAnterior>& anteriores,
                                        const QString& campoClave, const QString& reportar) {
  QString t;
  const TFields& campos = ds.Fields();
  for (int i = 0; i < campos.Count(); ++i) {
    const TField* f = campos[i];
    if (!f->IsDataField()) continue;
    const TValorAnterior anterior = anteriores.value(i);
    const QString actual = TextoValor(*f);
    const bool cambio = EsBinario(*f) ? anterior.Valor.toByteArray() != f->Value().toByteArray() : anterior.Texto != actual;
    const bool enClave = !campoClave.isEmpty() && campoClave.contains(f->FieldName(), Qt::CaseInsensitive);
    if (cambio || enClave || (f->ProviderFlags() & pfInKey) || Reportado(f->FieldName(), reportar))
      t += f->DisplayName() + QStringLiteral(": Anterior = ") + anterior.Texto + QStringLiteral(", Actual = ") + actual +
           kFinLinea;
  }
  return t;
}

bool TQDatasetLog::Reportado(const QString& campo, const QString& reportar) {
  const QString r = reportar.trimmed();
  if (r.isEmpty() || campo.isEmpty()) return false;
  return r.contains(campo, Qt::CaseInsensitive) || campo.contains(r, Qt::CaseInsensitive);
}

QString TQDatasetLog::TablaDeSentencia(const QString& sql) { return PrimeraTabla(sql); }

QString TQDatasetLog::NombreMaquina() {
  const QString nombre = qEnvironmentVariable("COMPUTERNAME").trimmed();
  return nombre.isEmpty() ? QSysInfo::machineHostName() : nombre;
}

QString TQDatasetLog::DireccionMaquina() {
  for (const QHostAddress& a : QNetworkInterface::allAddresses())
    if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) return a.toString();
  return QStringLiteral("127.0.0.1");
}

// ======================================================================== TQDatasetLogList

TQDatasetLogList::TQDatasetLogList(QObject* owner, const QString& usua) : FOwner(owner), FCodUsua(usua) {}

TQDatasetLogList::~TQDatasetLogList() {
  for (const QPointer<TQDatasetLog>& l : FPropios) delete l.data();
}

int TQDatasetLogList::Add(TDataSet* ds) {
  if (!ds) return -1;
  if (const int i = IndexOf(ds); i >= 0) {
    FItems[i]->SetUsuario(FCodUsua);
    FItems[i]->SetEnabled(true);
    return 0;
  }
  QObject* duenno = FOwner ? FOwner : QCoreApplication::instance();
  auto* log = new TQDatasetLog(duenno);
  if (!duenno) FPropios << log;
  log->SetUsuario(FCodUsua);
  log->SetEnabled(true);
  log->SetDataSet(ds);
  FItems << log;
  return int(FItems.size()) - 1;
}

int TQDatasetLogList::IndexOf(const TDataSet* ds) const {
  if (!ds) return -1;
  for (int i = 0; i < FItems.size(); ++i)
    if (FItems[i] && FItems[i]->DataSet() == ds) return i;
  return -1;
}

int TQDatasetLogList::Remove(const TDataSet* ds) {
  const int i = IndexOf(ds);
  if (i >= 0) FItems.removeAt(i);
  return i;
}

void TQDatasetLogList::SetUsua(const QString& pStCodUsua) {
  FCodUsua = pStCodUsua;
  for (const QPointer<TQDatasetLog>& l : FItems)
    if (l) l->SetUsuario(pStCodUsua);
}
