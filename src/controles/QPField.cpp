/*
 * Typed values are checked against a picker's list by taking over the `OnValidate` of its first
 * destination field. `Conectar_Eventos` numbers the pickers, stores the number in the field's Tag
 * and enters the picker in a table shared by the whole application. When the field validates, the
 * static `ValidarValor` goes from Tag to picker, and `Comprobar` runs the list statement narrowed
 * to the typed value. The handlers the field had before are kept in the picker, run after a
 * successful check and put back on disconnecting.
 */
#include "QPField.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <array>

#include "Campos.h"
#include "Dialogos.h"
#include "Excepciones.h"
#include "SClientDataSet.h"

namespace {

const QChar KCR(u'\r');

// The connected pickers, by the Tag given to their destination field (1 .. KMaxLupas).
std::array<QPointer<TQPField>, TQPField::KMaxLupas + 1>& Tabla() {
  // One entry more than `KMaxLupas`, because slot 0 stays empty: a field with Tag 0 has no picker.
  // The `QPointer` entries turn null when a picker is destroyed.
  static std::array<QPointer<TQPField>, TQPField::KMaxLupas + 1> t;
  return t;
}

// The list dialog raises a destination field's Tag by this much while it writes a chosen value.
constexpr int KTagCaptura = 1000;

QPixmap Lupa(bool habilitada) {
  QPixmap p(16, 16);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  const QColor borde = habilitada ? QColor(40, 40, 40) : QColor(150, 150, 150);
  g.setPen(QPen(borde, 1.6));
  g.setBrush(habilitada ? QColor(200, 230, 255) : QColor(230, 230, 230));
  g.drawEllipse(QPointF(6.5, 6.5), 4.5, 4.5);
  g.setPen(QPen(habilitada ? QColor(120, 70, 20) : QColor(160, 160, 160), 3, Qt::SolidLine, Qt::RoundCap));
  // The handle starts just outside the lens: on the diagonal the circle ends at about 6.5 + 4.5 *
  // 0.707 = 9.7.
  g.drawLine(QPointF(10.2, 10.2), QPointF(14, 14));
  return p;
}

bool EsTexto(TFieldType t) { return t == TFieldType::ftString || t == TFieldType::ftFixedChar || t == TFieldType::ftMemo; }

}  // namespace

TQPField::TQPField(QWidget* parent) : QToolButton(parent), FTitulo(QStringLiteral(" Lista de Valores ")) {
  setIcon(Glifo());
  setIconSize(QSize(16, 16));
  setFixedSize(24, 21);
  // The button is reached with Tab, but clicking it does not take the focus from the edit field
  // beside it.
  setFocusPolicy(Qt::TabFocus);
  setToolTip(FTitulo.trimmed());
  connect(this, &QToolButton::clicked, this, [this] {
    if (!OnClick) return;
    try {
      OnClick();
    } catch (const EAbort&) {
    } catch (const Exception& e) {
      MostrarExcepcion(e);
    }
  });
}

// The handlers are given back only if the field's Tag still leads here; when another picker has
// taken the field over, the handlers in place are that picker's business.
TQPField::~TQPField() {
  // A field that outlives its picker gets its own handlers back.
  if (FCampo && Conectado(FCampo->Tag()) == this) {
    FCampo->OnValidate = FOnValidateGuardado;
    FCampo->OnChange = FOnChangeGuardado;
  }
  for (auto& p : Tabla())
    if (p == this) p = nullptr;
}

QIcon TQPField::Glifo() {
  QIcon i;
  i.addPixmap(Lupa(true), QIcon::Normal);
  i.addPixmap(Lupa(false), QIcon::Disabled);
  return i;
}

void TQPField::SetDataSet(TDataSet* ds) { FDataSet = ds; }

void TQPField::SetServidor(TCustomRemoteServer* s) {
  FServidor = s;
  if (FQryValidar) FQryValidar->SetRemoteServer(s);
}

void TQPField::Inicializar() {
  FSQL.clear();
  FValores.clear();
  FVariables.clear();
  FDestino.clear();
  FTitulos.clear();
}

SClientDataSet* TQPField::QryValidar() {
  if (!FQryValidar) {
    FQryValidar = new SClientDataSet(this);
    FQryValidar->setObjectName(QStringLiteral("QryValidar"));
    FQryValidar->SetProviderName(QStringLiteral("DtsPTemporal"));
    FQryValidar->SetAutoApply(false);
  }
  // Assigned on every call, so a server that was replaced or destroyed since the last check is not
  // kept.
  FQryValidar->SetRemoteServer(FServidor.data());
  return FQryValidar;
}

// ============================================================================ settings

bool TQPField::ValidarParametros() {
  const QString nombre = objectName();
  const QString componente = QStringLiteral(" Error en parametrización de componente [") + nombre + QStringLiteral("] ");
  QString error;
  if (FDataBaseName.trimmed().isEmpty()) {
    error = QStringLiteral(" Error pendiente definir nombre de base de datos en [") + nombre + QStringLiteral("]");
  } else if (!FDataSet) {
    error = QStringLiteral(" Error pendiente definir query destino en [") + nombre + QStringLiteral("]");
  } else if (FVariables.size() != FDestino.size()) {
    error = componente + QStringLiteral("número de campos en variables y destino deben ser iguales ");
  } else if (FVariables.isEmpty()) {
    // Both lists have the same size here, so this also rules out an empty `FDestino`;
    // `Conectar_Eventos` relies on it when it takes the first line.
    error = componente + QStringLiteral("campos en variables y destino no definidos ");
  } else {
    for (const QString& linea : FDestino) {
      const QString campo = linea.trimmed();
      if (!FDataSet->FindField(campo)) {
        error = componente + KCR + QStringLiteral(" el campo [") + campo + QStringLiteral("] no fue encontrado en query [") +
                FDataSet->objectName() + QStringLiteral("]");
        break;
      }
    }
    // `CondicionValor` adds the dot itself, so the alias has to come without one.
    if (error.isEmpty() && FAliasField.trimmed().contains(QLatin1Char('.')))
      error = componente + KCR + QStringLiteral(" caracter [.] no valido en propiedad [AliasName] ");
  }
  if (error.isEmpty()) return true;
  MessageDlg(error, mtError, mbOK);
  return false;
}

int TQPField::Conectar_Eventos() {
  QList<QWidget*> formas;
  // Windows with a parent are left out because the search from their parentless ancestor finds
  // their pickers already.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (!w->parentWidget()) formas << w;
  return Conectar_Eventos(formas);
}

int TQPField::Conectar_Eventos(const QList<QWidget*>& formas) {
  // Connected anew: the numbering starts again, so no field keeps a Tag that now names another
  // picker.
  Desconectar();
  int contador = 0;
  for (QWidget* forma : formas) {
    if (!forma) continue;
    QList<TQPField*> lupas = forma->findChildren<TQPField*>();
    // `findChildren` does not include the widget it starts from, so a picker passed as a form is
    // added by hand.
    if (TQPField* propia = qobject_cast<TQPField*>(forma)) lupas.prepend(propia);
    for (TQPField* lupa : lupas) {
      if (!lupa->FValidate) continue;
      // The module lives inside a host: a broken picker is told about and left unconnected
      // rather than ending the host's application.
      if (!lupa->ValidarParametros()) continue;
      if (contador >= KMaxLupas) {
        MessageDlg(QStringLiteral(" Error se ha superado el máximo número ") + KCR +
                       QStringLiteral(" de componentes lupa por aplicación [") + QString::number(KMaxLupas) + QStringLiteral("]"),
                   mtError, mbOK);
        // The whole pass ends here after one message; the pickers connected so far stay connected.
        return contador;
      }
      ++contador;
      TField* campo = lupa->FDataSet->FindField(lupa->FDestino.first().trimmed());
      // Connected again (a second call): the handlers kept the first time stay the field's own.
      if (lupa->FCampo != campo) {
        if (lupa->FCampo && Conectado(lupa->FCampo->Tag()) == lupa) {
          lupa->FCampo->OnValidate = lupa->FOnValidateGuardado;
          lupa->FCampo->OnChange = lupa->FOnChangeGuardado;
        }
        lupa->FCampo = campo;
        // A field another picker checks already: its own handlers are the ones that picker kept
        // (keeping the check itself would call it again from itself).
        const auto* previo = campo->OnValidate.target<void (*)(TField&)>();
        // Example with two pickers on one field: the first got Tag 1 and kept the form's handlers.
        // The second copies those from it and sets Tag 2, so it alone answers from then on, and
        // disconnecting restores the form's handlers once.
        TQPField* otro = previo && *previo == &TQPField::ValidarValor ? Conectado(campo->Tag()) : nullptr;
        lupa->FOnValidateGuardado = otro ? otro->FOnValidateGuardado : campo->OnValidate;
        lupa->FOnChangeGuardado = otro ? otro->FOnChangeGuardado : campo->OnChange;
        // The check is installed but its Tag leads to no picker: keeping it as the saved handler
        // would make `LlamarGuardados` call `ValidarValor` without end.
        if (previo && *previo == &TQPField::ValidarValor && !otro) lupa->FOnValidateGuardado = nullptr;
      }
      for (auto& p : Tabla())
        if (p == lupa) p = nullptr;
      campo->SetTag(contador);
      // The saved change handler is run by `LlamarGuardados` once the value is accepted; left on
      // the field as well, it could run twice.
      campo->OnChange = nullptr;
      campo->OnValidate = &TQPField::ValidarValor;
      Tabla()[size_t(contador)] = lupa;
    }
  }
  return contador;
}

TQPField* TQPField::Conectado(int tag) {
  // A Tag of 1005 counts as 5, while 0 and 1000 both end as 0 and give no picker.
  if (tag >= KTagCaptura) tag -= KTagCaptura;
  if (tag < 1 || tag > KMaxLupas) return nullptr;
  return Tabla()[size_t(tag)].data();
}

// Handlers go back only to fields whose Tag still leads to the picker that saved them. The fields
// keep their Tag numbers, which lead nowhere once the table is empty.
void TQPField::Desconectar() {
  for (auto& p : Tabla()) {
    if (p && p->FCampo && Conectado(p->FCampo->Tag()) == p) {
      p->FCampo->OnValidate = p->FOnValidateGuardado;
      p->FCampo->OnChange = p->FOnChangeGuardado;
    }
  }
  for (auto& p : Tabla()) {
    if (p) p->FCampo = nullptr;
    p = nullptr;
  }
}

// ============================================================================ the typed-value check

QString TQPField::CondicionValor() const {
  // With alias `a` and first variable `COD` the result is " a.COD = :PQP_VALO_LUPA ". The blanks
  // at both ends keep it apart from the words around it.
  QString c = QStringLiteral(" ");
  if (!FAliasField.trimmed().isEmpty()) c += FAliasField.trimmed() + QLatin1Char('.');
  c += FVariables.value(0).trimmed() + QStringLiteral(" = :") + QLatin1String(KParametroValor) + QLatin1Char(' ');
  return c;
}

QStringList TQPField::InsertarCondicion(const QStringList& sql, const QString& condicion) {
  QStringList r = sql;
  for (QString& linea : r) {
    const int donde = linea.indexOf(QLatin1String("WHERE"), 0, Qt::CaseInsensitive);
    if (donde < 0) continue;
    // 5 is the length of WHERE. "WHERE X = 1" with the condition " COD = :P " becomes "WHERE COD =
    // :P  and  X = 1", so the statement's own conditions still hold.
    linea.insert(donde + 5, condicion + QStringLiteral(" and "));
    return r;
  }
  r << QStringLiteral("WHERE ") + condicion;
  return r;
}

void TQPField::ValidarValor(TField& Sender) {
  TQPField* lupa = Conectado(Sender.Tag());
  if (!lupa) return;
  // A value the list dialog wrote (Tag raised by 1000) comes from the list itself.
  if (Sender.Tag() >= KTagCaptura) {
    lupa->LlamarGuardados(Sender);
    return;
  }
  lupa->Comprobar(Sender);
}

void TQPField::LlamarGuardados(TField& campo) {
  // The order is that of a normal assignment: if the saved validation throws, the change handler
  // does not run.
  if (FOnValidateGuardado) FOnValidateGuardado(campo);
  if (FOnChangeGuardado) FOnChangeGuardado(campo);
}

void TQPField::Comprobar(TField& campo) {
  // An emptied field needs no query: it is accepted, and the looked-up value goes with it.
  if (campo.IsNull()) {
    FLookUpValue.clear();
    LlamarGuardados(campo);
    return;
  }
  // The form sets the statement before the condition is added, because the result is stored in
  // `FSQL` itself and stays there after the check.
  if (AssignSQL) AssignSQL(*this);

  // The typed value goes to the server as a parameter of the statement, with the field's own type:
  // whatever it holds (quotes, "; DROP", percent signs), it is compared as a value, never read
  // as part of the statement.
  FSQL = InsertarCondicion(FSQL, CondicionValor());
  SClientDataSet* q = QryValidar();
  // Closes the query on every way out, including the `EAbort` below and errors raised while
  // opening or by the saved handlers.
  struct TCerrar {
    SClientDataSet* q;
    ~TCerrar() { q->Close(); }
  } cerrar{q};
  q->Close();
  q->SetCommandText(QString());
  q->SetSQL(FSQL);
  q->Params().Clear();
  const TFieldType tipo = campo.DataType();
  const QString nombreParametro = QLatin1String(KParametroValor);
  // The text types, fixed-length and memo included, are all bound as a plain string; other types
  // keep their own type and value.
  if (EsTexto(tipo))
    q->Params().CreateParam(TFieldType::ftString, nombreParametro).SetValue(campo.Text());
  else
    q->Params().CreateParam(tipo, nombreParametro).SetValue(campo.Value());
  q->Open();
  q->First();

  if (q->IsEmpty()) {
    MessageDlg(QStringLiteral(" Valor para campo [") + campo.DisplayLabel() + QStringLiteral("] no valido "), mtError, mbOK);
    if (!FAbortOnError) campo.Clear();
    // The user has already seen the message, so the refusal is a silent abort; `TDBEdit`, for one,
    // answers it by taking the focus back without a second message.
    throw EAbort();
  }
  if (!FLookUpField.isEmpty()) {
    // A missing column is reported as a settings error but does not refuse the value, which was
    // found in the list.
    if (const TField* f = q->FindField(FLookUpField))
      FLookUpValue = f->AsString();
    else
      MessageDlg(QStringLiteral(" Error de parametrización de componente [") + objectName() + QStringLiteral("] campo LookUpField [") +
                     FLookUpField + QStringLiteral("] no encontrado en query de consulta "),
                 mtError, mbOK);
  } else {
    FLookUpValue.clear();
  }
  // Called last so that the form's handlers can already read the new `LookUpValue`.
  LlamarGuardados(campo);
}
