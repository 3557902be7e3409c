/*
 * Shows a row of buttons that move through and edit the dataset behind the data link FEnlace. A
 * click goes through BtnClick, which runs BeforeAction, then Ejecutar, then OnClick, and Ejecutar
 * ends by working out again which buttons are enabled. Captions, buttons and enabled states sit in
 * arrays indexed by TNavigateBtn, so their order must stay that of the enumeration. Visibility is
 * a separate choice, made through SetVisibleButtons, and doesn't affect enabling.
 */
#include "QNavegador.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QToolButton>

#include "ClientDataSet.h"
#include "DataSet.h"
#include "Dialogos.h"
#include "Excepciones.h"

// The glyphs live in the library's resources; a static library needs them registered by hand.
static void IniciarRecursosMaestro() { Q_INIT_RESOURCE(maestro); }

namespace {
// Hint is read as UTF-8 because it holds accented letters. Nombre is more than a label: it is also
// the button's object name and part of its glyph's file name.
struct TDefBoton {
  const char* Hint;
  const char* Nombre;
};
constexpr std::array<TDefBoton, KBotonesNavegador> KBotones{{
    {"Primer Registro", "PRIMERO"},
    {"Anterior", "ANTERIOR"},
    {"Siguiente", "PROXIMO"},
    {"Último Registro", "ULTIMO"},
    {"Insertar", "INSERTAR"},
    {"Borrar", "BORRAR"},
    {"Editar", "EDITAR"},
    {"Aplicar", "APLICAR"},
    {"Cancelar", "CANCELAR"},
    {"Refrescar", "REFRESCAR"},
    {"Aplicar Cambios", "APLICAR CAMBIOS"},
    {"Cancelar Cambios", "CANCELAR CAMBIOS"},
}};
}  // namespace

QString TQNavegador::HintDefecto(TNavigateBtn b) { return QString::fromUtf8(KBotones[size_t(b)].Hint); }
QString TQNavegador::NombreBoton(TNavigateBtn b) { return QString::fromLatin1(KBotones[size_t(b)].Nombre); }
// ANTERIOR gives ":/maestro/dbn_ANTERIOR.png"; renaming a button therefore means renaming its
// images too.
QString TQNavegador::RecursoGlifo(TNavigateBtn b) { return QStringLiteral(":/maestro/dbn_%1.png").arg(NombreBoton(b)); }

QStringList TQNavegador::HintsDefecto() {
  QStringList l;
  for (int i = 0; i < KBotonesNavegador; ++i) l << HintDefecto(TNavigateBtn(i));
  return l;
}

TQNavegador::TQNavegador(QWidget* parent) : QWidget(parent) {
  // Must come before the loop that loads the glyphs from these resources.
  IniciarRecursosMaestro();
  setObjectName(QStringLiteral("DBNavigator"));
  auto* caja = new QHBoxLayout(this);
  caja->setContentsMargins(0, 0, 0, 0);
  caja->setSpacing(0);
  for (int i = 0; i < KBotonesNavegador; ++i) {
    const TNavigateBtn b = TNavigateBtn(i);
    auto* boton = new QToolButton(this);
    boton->setObjectName(NombreBoton(b));
    boton->setFixedWidth(KAnchoBoton);
    boton->setMinimumHeight(KAltoInicial);
    boton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // Tab reaches the buttons shown and enabled (the space bar presses them); a mouse click leaves
    // the focus where it was, in the grid or the edit being worked on.
    boton->setFocusPolicy(Qt::TabFocus);
    QIcon icono;
    icono.addFile(RecursoGlifo(b), QSize(16, 16));
    icono.addFile(QString(RecursoGlifo(b)).replace(QLatin1String(".png"), QLatin1String("@2x.png")), QSize(32, 32));
    boton->setIcon(icono);
    boton->setIconSize(QSize(16, 16));
    boton->setEnabled(true);
    // Brings the mouse entering and leaving each button to eventFilter, which turns it into hints.
    boton->installEventFilter(this);
    connect(boton, &QToolButton::clicked, this, [this, b] { BtnClick(b); });
    FBotones[size_t(i)] = boton;
    caja->addWidget(boton);
  }
  caja->addStretch(1);
  FHints = HintsDefecto();
  AplicarHints();
  resize(KAnchoBoton * KBotonesNavegador, KAltoInicial);
}

// Detaches the link while the navigator is still whole; the buttons are child widgets, deleted
// later by the QWidget destructor.
TQNavegador::~TQNavegador() { FEnlace.SetDataSource(nullptr); }

void TQNavegador::SetDataSource(TDataSource* ds) {
  FEnlace.SetDataSource(ds);
  ActualizarBotones();
}

// The new geometry has to be announced because sizeHint counts the visible buttons.
void TQNavegador::SetVisibleButtons(TButtonSet s) {
  FVisibles = s;
  for (int i = 0; i < KBotonesNavegador; ++i) FBotones[size_t(i)]->setVisible(s.Contiene(TNavigateBtn(i)));
  updateGeometry();
}

void TQNavegador::SetHints(const QStringList& hints) {
  FHints = hints;
  AplicarHints();
}

// A missing or empty entry falls back to the default. With the list {"", "Atrás"} the first button
// shows "Primer Registro", the second "Atrás" and the rest their defaults.
void TQNavegador::AplicarHints() {
  for (int i = 0; i < KBotonesNavegador; ++i) {
    const QString h = i < FHints.size() && !FHints[i].isEmpty() ? FHints[i] : HintDefecto(TNavigateBtn(i));
    FBotones[size_t(i)]->setToolTip(h);
    FBotones[size_t(i)]->setStatusTip(h);
  }
}

void TQNavegador::SetFlat(bool v) {
  FPlano = v;
  for (QToolButton* b : FBotones) b->setAutoRaise(v);
}

QSize TQNavegador::sizeHint() const {
  int visibles = 0;
  for (int i = 0; i < KBotonesNavegador; ++i) visibles += FVisibles.Contiene(TNavigateBtn(i)) ? 1 : 0;
  return {visibles * KAnchoBoton, KAltoInicial};
}

// Without a data source every button is enabled; with a source whose dataset is absent or closed
// every one is disabled. `activo` includes the null check on `ds`, so each later test relies on it
// before touching the dataset.
void TQNavegador::ActualizarBotones() {
  TDataSet* ds = FEnlace.DataSet();
  if (!FEnlace.DataSource()) {
    for (QToolButton* b : FBotones) b->setEnabled(true);
    return;
  }
  const bool activo = FEnlace.Active() && ds;
  const bool editando = activo && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert);
  const bool vacio = !activo || ds->IsEmpty();
  const bool modificable = activo && ds->CanModify() && !FEnlace.ReadOnly();
  const bool alInicio = !activo || ds->Bof();
  const bool alFinal = !activo || ds->Eof();
  // Only a client dataset keeps pending changes; for other kinds the cast gives null and the last
  // two buttons stay disabled.
  const auto* cds = dynamic_cast<const TClientDataSet*>(ds);
  const bool cambios = activo && cds && cds->ChangeCount() > 0;
  // One entry per button, in enumeration order. For a modifiable, non-empty dataset being browsed
  // with Bof true and Eof false, the first two are off, next, last, insert, delete, edit and
  // refresh are on, and post and cancel are off. The last two also come on during an edit with
  // ChangeCount at 0, since Ejecutar posts the open record before applying.
  const std::array<bool, KBotonesNavegador> habilitado{
      activo && !alInicio, activo && !alInicio, activo && !alFinal, activo && !alFinal,
      modificable,
      modificable && !vacio,
      modificable && !editando && !vacio,  // nothing to edit in an empty dataset
      modificable && editando,
      modificable && editando,
      activo && !editando,
      cambios || (activo && editando && cds),
      cambios || (activo && editando && cds),
  };
  for (int i = 0; i < KBotonesNavegador; ++i) FBotones[size_t(i)]->setEnabled(habilitado[size_t(i)]);
}

// BeforeAction can veto the action by raising: EAbort stops it silently, another Exception is
// shown, and in both cases Ejecutar and OnClick are skipped. OnClick therefore runs only after an
// action that didn't raise.
void TQNavegador::BtnClick(TNavigateBtn b) {
  if (!FEnlace.DataSet()) return;
  try {
    if (BeforeAction) BeforeAction(b);
    Ejecutar(b);
    if (OnClick) OnClick(b);
  } catch (const EAbort&) {
  } catch (const Exception& e) {
    MostrarExcepcion(e);
  }
}

void TQNavegador::Ejecutar(TNavigateBtn b) {
  TDataSet* ds = FEnlace.DataSet();
  if (!ds || !ds->Active()) return;
  auto* cds = dynamic_cast<TClientDataSet*>(ds);
  switch (b) {
    case nbFirst: ds->First(); break;
    case nbPrior: ds->Prior(); break;
    case nbNext: ds->Next(); break;
    case nbLast: ds->Last(); break;
    case nbInsert: ds->Insert(); break;
    case nbEdit: ds->Edit(); break;
    case nbPost: ds->Post(); break;
    case nbCancel: ds->Cancel(); break;
    case nbRefresh: ds->Refresh(); break;
    case nbDelete:
      // The question is asked only when FConfirmarBorrado is set; any answer but OK leaves the
      // record alone.
      if (!FConfirmarBorrado || MessageDlg(QStringLiteral("¿Borrar el registro?"), mtConfirmation, mbOKCancel) == mrOk) ds->Delete();
      break;
    case nbApplyUpdates:
      if (cds) {
        // A record still being edited is posted first so that it goes out with the other changes.
        // If Post raises, nothing is applied.
        if (cds->State() != TDataSetState::dsBrowse) cds->Post();
        cds->ApplyUpdates(-1);
      }
      break;
    case nbCancelUpdates:
      if (cds) cds->CancelUpdates();
      break;
  }
  // Reached only when the action didn't raise.
  ActualizarBotones();
}

// Leaving a button emits an empty text, which tells the listener that no hint applies. The event
// itself is passed on, so the button still reacts to the mouse.
bool TQNavegador::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::Enter || e->type() == QEvent::Leave)
    for (QToolButton* b : FBotones)
      if (b == o) emit MostrarHint(e->type() == QEvent::Enter ? b->toolTip() : QString());
  return QWidget::eventFilter(o, e);
}
