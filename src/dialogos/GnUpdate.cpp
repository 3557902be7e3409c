/*
 * A dialog for changing the same fields in a group of records: it lists fields in a grid, takes a
 * new value for some of them and turns the result into either a text of changes or an UPDATE
 * statement. PLsGn_GenerarEstructura builds the field list from a dataset, and one of the two
 * FboGn_ methods then fills the grid, runs the dialog and copies the typed values back to the
 * caller's list. Those two methods share the window through FRevisar and FHayCambios, the checks
 * that PulsarSi runs before it accepts. They set or clear both before each run, so that the checks
 * of one use do not act on the next.
 */
#include "GnUpdate.h"

#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ClientDataSet.h"
#include "Dialogos.h"
#include "Excepciones.h"
#include "Fuentes.h"
#include "SClientDataSet.h"
#include "SqlTablas.h"

namespace {

// Shown both when no value was typed and when the typed values yield no statement.
const QString KSinCambios = QStringLiteral("No Existen Modificaciones Para Actualizar!!!");

// Text gives S, numbers N, and dates and times D. The letter goes into the TIPO column, where S
// also makes a cell subject to upper-casing.
QString LetraTipo(TFieldType t) {
  switch (t) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
      return QStringLiteral("S");
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftBCD:
      return QStringLiteral("N");
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
      return QStringLiteral("D");
    // Other types, such as binary data, have no letter; Llenar turns off their value cell when the
    // rows are meant for a statement.
    default:
      return {};
  }
}

// Names are upper-cased, as they are in the field list. An empty result matters to
// FboGn_EstructurarUpdate, which refuses a join without keys.
QStringList Llaves(const TDataSet& ds) {
  QStringList r;
  for (const TField* f : ds.Fields())
    if (f->IsDataField() && (f->ProviderFlags() & pfInKey)) r << f->FieldName().toUpper();
  return r;
}

// The values typed stay in the caller's list.
void CopiarValores(const TLstCampos& grilla, TLstCampos& lista) {
  // Names must match exactly. A blank cell overwrites an earlier value, while a field that was
  // locked out of the grid finds no match and keeps what it had.
  for (TArregloCampos& c : lista)
    for (const TArregloCampos& g : grilla)
      if (g.Campo == c.Campo) c.Valor = g.Valor;
}

}  // namespace

TFrmGnUpdate::TFrmGnUpdate(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FrmGnUpdate"));
  setWindowTitle(QStringLiteral("Quorvex ") + QString::number(QDate::currentDate().year()) +
                 QString::fromUtf8(" - Actualización en Grupo."));
  AplicarFuenteModulo(this);

  LblPregunta = new QLabel(QString::fromUtf8("Desea Continuar con La Actualización en  Grupo"), this);
  LblPregunta->setObjectName(QStringLiteral("LblPregunta"));
  EdtBuscar = new QLineEdit(this);
  EdtBuscar->setObjectName(QStringLiteral("EdtBuscar"));
  EdtBuscar->setPlaceholderText(QStringLiteral("Buscar"));
  auto* lblBuscar = new QLabel(QStringLiteral("&Buscar:"), this);
  lblBuscar->setBuddy(EdtBuscar);

  GrdCampos = new QTableWidget(0, 4, this);
  GrdCampos->setObjectName(QStringLiteral("GrdCampos"));
  GrdCampos->setHorizontalHeaderLabels(
      {QStringLiteral("DESCRIPCION"), QStringLiteral("CAMPO"), QStringLiteral("TIPO"), QStringLiteral("VALOR")});
  GrdCampos->verticalHeader()->hide();
  GrdCampos->setSelectionMode(QAbstractItemView::SingleSelection);
  GrdCampos->setSelectionBehavior(QAbstractItemView::SelectItems);
  GrdCampos->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                             QAbstractItemView::EditKeyPressed);
  // Tab leaves the grid for the buttons; arrows move inside it.
  GrdCampos->setTabKeyNavigation(false);
  QHeaderView* h = GrdCampos->horizontalHeader();
  h->setSectionResizeMode(cDescripcion, QHeaderView::Interactive);
  h->setSectionResizeMode(cCampo, QHeaderView::ResizeToContents);
  h->setSectionResizeMode(cTipo, QHeaderView::ResizeToContents);
  h->setSectionResizeMode(cValor, QHeaderView::Stretch);
  GrdCampos->setMinimumWidth(GrdCampos->fontMetrics().averageCharWidth() * 70);
  connect(GrdCampos, &QTableWidget::currentCellChanged, this, &TFrmGnUpdate::CeldaActual);
  // Upper-cases a value once its edit reaches the cell, for S rows only: "lopez" becomes "LOPEZ",
  // while an N or D value stays as typed. Values placed by Llenar do not pass through here,
  // because it blocks the grid's signals.
  connect(GrdCampos, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* it) {
    if (!FMayusculas || it->column() != cValor) return;
    const QTableWidgetItem* tipo = GrdCampos->item(it->row(), cTipo);
    if (!tipo || tipo->text() != QLatin1String("S") || it->text() == it->text().toUpper()) return;
    // setText would raise itemChanged again from inside its own handler.
    const QSignalBlocker b(GrdCampos);
    it->setText(it->text().toUpper());
  });
  connect(EdtBuscar, &QLineEdit::textChanged, this, [this](const QString& t) { Buscar(t); });
  // The search leaves the cursor on the description it found; Enter moves to the value of that
  // row, ready for typing.
  connect(EdtBuscar, &QLineEdit::returnPressed, this, [this] {
    GrdCampos->setFocus();
    if (GrdCampos->currentRow() >= 0) GrdCampos->setCurrentCell(GrdCampos->currentRow(), cValor);
  });

  BtnSi = new QPushButton(QStringLiteral("Si"), this);
  BtnSi->setObjectName(QStringLiteral("BtnSi"));
  BtnNo = new QPushButton(QStringLiteral("No"), this);
  BtnNo->setObjectName(QStringLiteral("BtnNo"));
  // Enter belongs to the grid's editor and the search box, never to a button.
  for (QPushButton* b : {BtnSi, BtnNo}) b->setAutoDefault(false);
  connect(BtnSi, &QPushButton::clicked, this, &TFrmGnUpdate::PulsarSi);
  connect(BtnNo, &QPushButton::clicked, this, [this] { done(mrNo); });

  auto* buscar = new QHBoxLayout;
  buscar->addWidget(lblBuscar);
  buscar->addWidget(EdtBuscar, 1);
  auto* botones = new QHBoxLayout;
  botones->addWidget(LblPregunta, 1);
  botones->addWidget(BtnSi);
  botones->addWidget(BtnNo);
  auto* capa = new QVBoxLayout(this);
  capa->addLayout(buscar);
  capa->addWidget(GrdCampos, 1);
  capa->addLayout(botones);
  setTabOrder(EdtBuscar, GrdCampos);
  setTabOrder(GrdCampos, BtnSi);
  setTabOrder(BtnSi, BtnNo);
}

// Rebuilds the grid from the list, leaving out the fields in bloqueo, which are compared trimmed
// and without regard to case. Signals stay blocked throughout, so neither the upper-casing nor the
// cursor handler runs on half-filled rows.
void TFrmGnUpdate::Llenar(const TLstCampos& campos, const QStringList& bloqueo, bool mayusculas, bool paraSentencia) {
  FMayusculas = mayusculas;
  const QSignalBlocker b(GrdCampos);
  GrdCampos->setRowCount(0);
  QStringList bloqueados;
  for (const QString& c : bloqueo) bloqueados << c.trimmed().toUpper();
  for (const TArregloCampos& c : campos) {
    if (bloqueados.contains(c.Campo.trimmed().toUpper())) continue;
    const int f = GrdCampos->rowCount();
    GrdCampos->insertRow(f);
    auto* d = new QTableWidgetItem(c.Descripcion);
    d->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    auto* n = new QTableWidgetItem(c.Campo);
    n->setFlags(Qt::ItemIsEnabled);
    auto* t = new QTableWidgetItem(c.Tipo);
    t->setFlags(Qt::ItemIsEnabled);
    auto* v = new QTableWidgetItem(c.Valor);
    // With paraSentencia, a field without a type letter stays listed, but its value cell gets no
    // flags and so cannot be edited.
    const bool aplicable = !paraSentencia || !c.Tipo.isEmpty();
    v->setFlags(aplicable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::ItemFlags());
    GrdCampos->setItem(f, cDescripcion, d);
    GrdCampos->setItem(f, cCampo, n);
    GrdCampos->setItem(f, cTipo, t);
    GrdCampos->setItem(f, cValor, v);
  }
  // The description column is Interactive, so it is fitted once per fill and the user can still
  // drag it afterwards.
  GrdCampos->resizeColumnToContents(cDescripcion);
  if (GrdCampos->rowCount() > 0) GrdCampos->setCurrentCell(0, cValor);
}

// Reads the rows back in grid order, blank values included. It relies on Llenar having set all
// four cells of each row, since the items are used without a null check.
TLstCampos TFrmGnUpdate::Campos() const {
  TLstCampos r;
  for (int f = 0; f < GrdCampos->rowCount(); ++f)
    r << TArregloCampos{GrdCampos->item(f, cCampo)->text(), GrdCampos->item(f, cDescripcion)->text(),
                        GrdCampos->item(f, cTipo)->text(), GrdCampos->item(f, cValor)->text()};
  return r;
}

// The search starts from the first row on each call, so typing more letters can move the cursor
// back up as well as down. Without a match, or with empty text, the cursor stays where it was.
bool TFrmGnUpdate::Buscar(const QString& texto) {
  if (texto.isEmpty()) return false;
  for (int f = 0; f < GrdCampos->rowCount(); ++f)
    if (GrdCampos->item(f, cDescripcion)->text().contains(texto, Qt::CaseInsensitive)) {
      GrdCampos->setCurrentCell(f, cDescripcion);
      GrdCampos->scrollToItem(GrdCampos->item(f, cDescripcion));
      return true;
    }
  return false;
}

void TFrmGnUpdate::CeldaActual(int fila, int columna, int, int columnaAntes) {
  // Only the description and the value take the cursor: moving into the other two jumps over them.
  if (fila < 0 || columna == cDescripcion || columna == cValor) return;
  const QSignalBlocker b(GrdCampos);
  // The column left behind tells the direction: coming from the value the cursor goes to the
  // description, and from anywhere else it goes to the value.
  GrdCampos->setCurrentCell(fila, columnaAntes == cValor ? cDescripcion : cValor);
}

// Accepts the dialog only when every check passes; an early return leaves it open with the typed
// values in place. A blank value means "leave this field alone", so blanks are dropped before the
// checks.
void TFrmGnUpdate::PulsarSi() {
  // An editor still open gives its text to the grid first.
  if (QWidget* w = GrdCampos->focusWidget(); w && w != GrdCampos && GrdCampos->isAncestorOf(w)) GrdCampos->setFocus();
  TLstCampos conValor;
  for (const TArregloCampos& c : Campos())
    if (!c.Valor.isEmpty()) conValor << c;
  if (conValor.isEmpty()) {
    Dialogos().Mensaje(KSinCambios, windowTitle(), mtWarning, mbOK);
    return;
  }
  // A value that cannot be written is named before anything is built; the others are all kept.
  if (const QString error = FRevisar ? FRevisar(conValor) : QString(); !error.isEmpty()) {
    Dialogos().Mensaje(error, windowTitle(), mtWarning, mbOK);
    return;
  }
  // Left null by FboGn_EstructurarCambios, which needs no statement; one typed value is then
  // enough to accept.
  if (FHayCambios && !FHayCambios(conValor)) {
    Dialogos().Mensaje(KSinCambios, windowTitle(), mtWarning, mbOK);
    return;
  }
  done(mrYes);
}

// Offers the visible data fields of the query that are also columns of its main table, so that
// columns brought in by a join under other names are left out. The list is emptied first and stays
// empty if an exception is raised.
void TFrmGnUpdate::PLsGn_GenerarEstructura(TClientDataSet& pQuery, TLstCampos& pLstCampos, bool) {
  pLstCampos.clear();
  const QString tabla = FStGn_TablaPrincipal(pQuery.MainTableName(), pQuery.CommandText());
  // The name goes into a statement: a plain, optionally qualified, name only.
  static const QRegularExpression KNombre(QStringLiteral("^[A-Z_][A-Z0-9_$#]*(\\.[A-Z_][A-Z0-9_$#]*)?$"));
  // An empty name fails too, as do lower-case letters, spaces, quotes and a second dot: "PER.EMPL"
  // passes, "A.B.C" does not.
  if (!KNombre.match(tabla).hasMatch())
    throw Exception(QString::fromUtf8("La consulta no tiene una tabla principal que se pueda actualizar (\"%1\").").arg(tabla));

  SClientDataSet temporal;
  temporal.setObjectName(QStringLiteral("DtsPTemporal"));
  temporal.SetRemoteServer(pQuery.RemoteServer());
  temporal.SetProviderName(QStringLiteral("DtsPTemporal"));
  // The condition is false for every row: the answer brings the table's columns and no records.
  temporal.SetCommandText(QStringLiteral("SELECT * FROM ") + tabla + QStringLiteral(" WHERE 1=0"));
  temporal.Open();
  QStringList columnas;
  for (const TField* f : temporal.Fields()) columnas << f->FieldName().toUpper();
  temporal.Close();

  for (const TField* f : pQuery.Fields()) {
    const QString nombre = f->FieldName().trimmed().toUpper();
    if (EsCampoExcluidoUpdate(nombre) || !f->IsDataField() || !f->Visible() || !columnas.contains(nombre)) continue;
    pLstCampos << TArregloCampos{nombre, f->DisplayLabel(), LetraTipo(f->DataType()), QString()};
  }
}

// Unless the answer is Yes, both the list and pArCamposCambio are left untouched.
bool TFrmGnUpdate::FboGn_EstructurarCambios(TLstCampos& pArCamposUpdate, QString& pArCamposCambio, bool pBoUpperCase) {
  FHayCambios = nullptr;
  FRevisar = nullptr;
  Llenar(pArCamposUpdate, {}, pBoUpperCase);
  if (Dialogos().Ejecutar(*this) != mrYes) return false;
  const TLstCampos campos = Campos();
  CopiarValores(campos, pArCamposUpdate);
  pArCamposCambio = FStGn_Cambios(campos);
  return true;
}

// Returns true only with a statement in pSQL; on No, pSQL and the caller's list keep their
// contents. The query's text, table and keys are read once, before the dialog runs, so the trial
// and the final statement rest on the same data.
bool TFrmGnUpdate::FboGn_EstructurarUpdate(TLstCampos& pArCamposUpdate, const QStringList& pArCamposBloqueo,
                                           TClientDataSet& pQuery, QString& pSQL, const QString& PStUsuario,
                                           bool pBoUpperCase) {
  Q_UNUSED(PStUsuario);
  const QString sql = pQuery.CommandText();
  const QString tabla = FStGn_TablaPrincipal(pQuery.MainTableName(), sql);
  const QStringList llaves = Llaves(pQuery);
  // Said before the user types anything: a join without key fields cannot tell its rows apart.
  if (TablasDeSentencia(sql).size() > 1 && llaves.isEmpty())
    throw Exception(QStringLiteral("La consulta no tiene campos llave de la tabla %1: no se puede actualizar en grupo.")
                        .arg(tabla));
  // Builds the statement on trial while the dialog is still open, so the user can correct the
  // values when nothing comes out.
  FHayCambios = [&](const TLstCampos& c) {
    try {
      return !FStGn_SentenciaUpdate(sql, tabla, llaves, c, FStDriverDB).isEmpty();
    } catch (const Exception& e) {
      Dialogos().Mensaje(e.Message(), windowTitle(), mtError, mbOK);
      return false;
    }
  };
  // Checked against the dataset's own field: a text longer than its column or a number out of its
  // range would make PostgreSQL refuse the whole statement, and SQLite store it as given.
  FRevisar = [&](const TLstCampos& c) -> QString {
    for (const TArregloCampos& a : c) {
      // A name the query does not have leaves the description at its defaults. The first value
      // refused ends the check, so the user sees one message at a time.
      TColumnaUpdate columna;
      if (const TField* f = pQuery.FindField(a.Campo)) {
        columna = {f->DataType(), f->Size(), 0};
        if (const auto* bcd = qobject_cast<const TBCDField*>(f)) columna.Decimales = bcd->Precision();
      }
      if (const QString e = FStGn_RevisarValor(a, columna); !e.isEmpty()) return e;
    }
    return {};
  };
  Llenar(pArCamposUpdate, pArCamposBloqueo, pBoUpperCase, true);
  const int r = Dialogos().Ejecutar(*this);
  // Both checks hold references to locals and parameters of this call and must not outlive it.
  FHayCambios = nullptr;
  FRevisar = nullptr;
  if (r != mrYes) return false;
  const TLstCampos campos = Campos();
  CopiarValores(campos, pArCamposUpdate);
  pSQL = FStGn_SentenciaUpdate(sql, tabla, llaves, campos, FStDriverDB);
  return !pSQL.isEmpty();
}

// Also drops the values copied back by an earlier run, which Llenar would otherwise show again.
void TFrmGnUpdate::PLsGn_LiberarEstructura(TLstCampos& pLstCampos) { pLstCampos.clear(); }
