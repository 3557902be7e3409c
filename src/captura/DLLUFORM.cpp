/*
 * Runs a list dialog on behalf of a picker component and hands back the values of the chosen row.
 * Ejecutar takes the picker's SQL, titles and column lists and opens the query with no rows;
 * showing the window then makes FormShow load the list or ask for criteria. Accepting goes through
 * BtnAceptarClick, which collects the values in FValores and, if a target dataset is being edited,
 * writes them into its fields. The current picker, its titles and the search text to fall back on
 * live in one static record shared by all instances, so runs are not meant to overlap.
 */
#include "DLLUFORM.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "Campos.h"
#include "Cursor.h"
#include "Dialogos.h"
#include "Excepciones.h"
#include "FormatoFecha.h"
#include "Fuentes.h"
#include "QNavegador.h"
#include "QPField.h"
#include "QSDBQbe.h"
#include "QsCodigos.h"
#include "QuorvexDBgrid.h"
#include "SClientDataSet.h"

namespace {

// The unit's values: they outlive a run and go when the library is unloaded.
struct TValoresCaptura {
  // A QPointer turns null by itself if the picker is destroyed, which is why BtnAceptarClick tests
  // it before use.
  QPointer<TQPField> Picker;  // the current picker
  QStringList Titulos;        // its column titles
  bool DobleClic = false;     // the dialog was closed by a double click on a row
  QString UltimaValida;       // the last search text that converted
};
TValoresCaptura& Valores() {
  // Created on first use. LimpiarValores assigns a fresh record over it, so references to it
  // remain valid.
  static TValoresCaptura v;
  return v;
}

// A value written by the dialog carries its field's Tag raised by this much, so the target
// dataset's handlers can tell it from a typed one.
constexpr int KTagCaptura = 1000;

// Fields of these types are searched with the typed text as it is; edtBusquedaChange converts the
// text for all others.
bool EsTexto(TFieldType t) { return t == TFieldType::ftString || t == TFieldType::ftFixedChar || t == TFieldType::ftMemo; }

}  // namespace

QString TextoVersionCaptura(const QDate& hoy) {
  // Built from the two-digit and then the four-digit year of the given day; month and day make no
  // difference.
  return QStringLiteral("Versión ") + hoy.toString(QStringLiteral("yy")) + QStringLiteral(".0 ") + hoy.toString(QStringLiteral("yyyy"));
}

TQPField* TCaptura::PickerActual() { return Valores().Picker.data(); }
QString TCaptura::UltimaBusquedaValida() { return Valores().UltimaValida; }
void TCaptura::LimpiarValores() { Valores() = TValoresCaptura{}; }

// The cleanup is registered even when an existing maker is kept. The dialog made here gets no
// parent, so Qt will not delete it on its own.
void RegistrarCaptura() {
  // A maker already registered (a host or a test that brings its own) is kept.
  if (!HayFabricaObjeto(TObjetoModulo::Captura)) RegistrarObjetoModulo(TObjetoModulo::Captura, [] { return new TCaptura; });
  // The unit's values, and the pickers' typed-value checks, go with the library.
  RegistrarLimpiezaModulo([] {
    TCaptura::LimpiarValores();
    TQPField::Desconectar();
  });
}

// ============================================================================ construction

TCaptura::TCaptura(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Captura"));
  CdsTmp = new SClientDataSet(this);
  CdsTmp->setObjectName(QStringLiteral("CdsTmp"));
  CdsTmp->SetProviderName(QStringLiteral("DtsPTemporal"));
  CdsTmp->SetSAuditFields(false);
  CdsTmp->SetAutoApply(false);
  // Runs at each opening of the list, the empty one included, to put the titles on the columns.
  CdsTmp->AfterOpen = [this](TDataSet&) { CdsTmpAfterOpen(); };
  DtsTmp = new SDataSource(this);
  DtsTmp->setObjectName(QStringLiteral("DtsTmp"));
  DtsTmp->SetDataSet(CdsTmp);
  // Keeps the controls bound to this source from putting the list into edit mode; its rows are
  // only for choosing.
  DtsTmp->SetAutoEdit(false);
  DtsTmp->OnDataChange = [this](TDataSource&, TField*) { ActualizarAceptar(); };
  DtsTmp->OnStateChange = [this](TDataSource&) { ActualizarAceptar(); };
  CrearComponentes();
  // Gives the button its first state: nothing is open yet, so it starts disabled.
  ActualizarAceptar();
}

TCaptura::~TCaptura() {
  // CdsTmp and DtsTmp are children of the dialog and are deleted by the base class after this
  // body. Detaching the callbacks keeps them from calling into a TCaptura that is already gone.
  CdsTmp->AfterOpen = nullptr;
  DtsTmp->OnDataChange = nullptr;
  DtsTmp->OnStateChange = nullptr;
}

void TCaptura::CrearComponentes() {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  AplicarFuenteModulo(this);
  setFixedSize(721, 409);

  QSDBQbe1 = new TQSDBQbe(this);
  QSDBQbe1->setObjectName(QStringLiteral("QSDBQbe1"));
  QSDBQbe1->SetOwner(this);
  QSDBQbe1->setText(QStringLiteral("Query     "));
  QSDBQbe1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // Lifts any fixed size, so that the layout decides how large the button is.
  QSDBQbe1->setMinimumSize(0, 0);
  QSDBQbe1->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  QSDBQbe1->setAutoRaise(false);
  QSDBQbe1->setFocusPolicy(Qt::StrongFocus);
  QSDBQbe1->SetPermiteFiltro(false);
  QSDBQbe1->SetRefrescar(true);
  QSDBQbe1->SetSQLUpperCase(true);
  QSDBQbe1->SetDataset(CdsTmp);

  LblCampos = new QLabel(QStringLiteral("&Campo"), this);
  LblCampos->setObjectName(QStringLiteral("LblCampos"));
  CmbCampos = new TQsCmbCodigo(this);
  CmbCampos->setObjectName(QStringLiteral("CmbCampos"));
  CmbCampos->setMaxVisibleItems(15);
  CmbCampos->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  CmbCampos->setMinimumContentsLength(8);
  LblCampos->setBuddy(CmbCampos);
  LblBusqueda = new QLabel(QStringLiteral("Busqueda Incremental"), this);
  LblBusqueda->setObjectName(QStringLiteral("LblBusqueda"));
  edtBusqueda = new QLineEdit(this);
  edtBusqueda->setObjectName(QStringLiteral("edtBusqueda"));
  LblBusqueda->setBuddy(edtBusqueda);
  LblValor = new QLabel(QStringLiteral("Busqueda por Valor"), this);
  LblValor->setObjectName(QStringLiteral("LblValor"));
  edtValor = new QLineEdit(this);
  edtValor->setObjectName(QStringLiteral("edtValor"));
  LblValor->setBuddy(edtValor);
  SpbValor = new QToolButton(this);
  SpbValor->setObjectName(QStringLiteral("SpbValor"));
  SpbValor->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
  SpbValor->setToolTip(QStringLiteral("Copiar el valor a la búsqueda incremental"));
  SpbValor->setFocusPolicy(Qt::StrongFocus);

  DbgDatos = new TQuorvexDBgrid(this);
  DbgDatos->setObjectName(QStringLiteral("DbgDatos"));
  // Whole rows are selected, as the choice is a record and not a cell.
  DbgDatos->SetOptions(dgTitles | dgIndicator | dgColLines | dgRowLines | dgRowSelect);
  DbgDatos->SetDataSource(DtsTmp);
  DbgDatos->OnDblClick = [this] { Proteger([this] { DbgDatosDblClick(); }); };

  NavDatos = new TQNavegador(this);
  NavDatos->setObjectName(QStringLiteral("NavDatos"));
  // Only the movement buttons are shown, since rows are not added, changed or deleted here.
  NavDatos->SetVisibleButtons({nbFirst, nbPrior, nbNext, nbLast});
  NavDatos->SetDataSource(DtsTmp);
  LblVersion = new QLabel(this);
  LblVersion->setObjectName(QStringLiteral("LblVersion"));

  BtnAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
  BtnAceptar->setObjectName(QStringLiteral("BtnAceptar"));
  BtnAceptar->setDefault(true);
  BtnCancelar = new QPushButton(QStringLiteral("Ca&ncelar"), this);
  BtnCancelar->setObjectName(QStringLiteral("BtnCancelar"));
  BtnAyuda = new QPushButton(QStringLiteral("A&yuda"), this);
  BtnAyuda->setObjectName(QStringLiteral("BtnAyuda"));
  // Push buttons in a dialog become the default when they get the focus. Turning that off here and
  // for BtnCancelar keeps BtnAceptar as the one that answers Enter.
  BtnAyuda->setAutoDefault(false);
  BtnCancelar->setAutoDefault(false);

  auto* principal = new QVBoxLayout(this);
  principal->setContentsMargins(8, 8, 8, 8);
  principal->setSpacing(6);
  // Labels over their boxes, so the row keeps its room at larger fonts.
  auto* busqueda = new QGridLayout;
  busqueda->setHorizontalSpacing(6);
  busqueda->setVerticalSpacing(2);
  busqueda->addWidget(QSDBQbe1, 0, 0, 2, 1, Qt::AlignBottom);
  busqueda->addWidget(LblCampos, 0, 1);
  busqueda->addWidget(CmbCampos, 1, 1);
  busqueda->addWidget(LblBusqueda, 0, 2);
  busqueda->addWidget(edtBusqueda, 1, 2);
  busqueda->addWidget(LblValor, 0, 3, 1, 2);
  busqueda->addWidget(edtValor, 1, 3);
  busqueda->addWidget(SpbValor, 1, 4);
  busqueda->setColumnStretch(1, 2);
  busqueda->setColumnStretch(2, 3);
  busqueda->setColumnStretch(3, 2);
  principal->addLayout(busqueda);
  principal->addWidget(DbgDatos, 1);
  auto* pie = new QHBoxLayout;
  pie->addWidget(NavDatos);
  pie->addSpacing(8);
  pie->addWidget(LblVersion);
  pie->addStretch(1);
  pie->addWidget(BtnAceptar);
  pie->addWidget(BtnCancelar);
  pie->addWidget(BtnAyuda);
  principal->addLayout(pie);

  setTabOrder(CmbCampos, edtBusqueda);
  setTabOrder(edtBusqueda, edtValor);
  setTabOrder(edtValor, SpbValor);
  setTabOrder(SpbValor, DbgDatos);
  setTabOrder(DbgDatos, BtnAceptar);
  setTabOrder(BtnAceptar, BtnCancelar);
  setTabOrder(BtnCancelar, BtnAyuda);
  setTabOrder(BtnAyuda, QSDBQbe1);

  connect(CmbCampos, qOverload<int>(&QComboBox::activated), this, [this](int) { CmbCamposChange(); });
  // QLineEdit emits textChanged for changes made in code as well. SpbValorClick uses that to start
  // a search; the other places that set the text either block the signal or leave it empty.
  connect(edtBusqueda, &QLineEdit::textChanged, this, [this] { Proteger([this] { edtBusquedaChange(); }); });
  connect(SpbValor, &QToolButton::clicked, this, [this] { Proteger([this] { SpbValorClick(); }); });
  connect(BtnAceptar, &QPushButton::clicked, this, [this] { accept(); });
  connect(BtnCancelar, &QPushButton::clicked, this, [this] { reject(); });
  connect(BtnAyuda, &QPushButton::clicked, this, [this] { BtnAyudaClick(); });
  edtBusqueda->installEventFilter(this);
}

// Returns true only when the handler ended without an exception; whatever the handler itself
// returned is discarded. accept() uses the result to decide whether the dialog may close.
template <class F>
bool TCaptura::Proteger(F&& f) {
  try {
    f();
    return true;
  } catch (const EAbort&) {
  } catch (const Exception& e) {
    MessageDlg(e.Message(), mtError, mbOK);
  }
  return false;
}

// ============================================================================ a run

bool TCaptura::Ejecutar(TQPField& picker) {
  TValoresCaptura& v = Valores();
  // The picker's Tag chooses how the run starts: 0 loads the full list on showing, any other value
  // opens the Query button's criteria instead.
  FBoAbrir = picker.Tag() == 0;
  v.Picker = &picker;
  // Whatever happens, the list is closed and the picker is no longer the current one afterwards.
  struct TTerminar {
    TCaptura& c;
    // Being a destructor, this also runs when opening the query or the dialog throws.
    ~TTerminar() {
      c.FEnEjecucion = false;
      c.CdsTmp->Close();
      Valores().Picker = nullptr;
    }
  } terminar{*this};
  v.DobleClic = false;
  FTitulosDichos = false;

  FVariables.clear();
  FValores.clear();
  FDestino.clear();
  FVariables = picker.Variables();
  FDestino = picker.Destino();
  FDataSet = picker.DataSet();
  setWindowTitle(picker.Titulo());

  // The dataset is closed before its server and statement are replaced.
  CdsTmp->Close();
  CdsTmp->SetRemoteServer(picker.Servidor());
  CdsTmp->SetCommandText(QString());
  CdsTmp->SetSQL(picker.SQL());
  QSDBQbe1->SetDataset(CdsTmp);
  // Has to be stored before the first opening further down, because CdsTmpAfterOpen reads the
  // titles from there.
  v.Titulos = picker.Titulos();

  bool conWhere = false;
  // Any line containing the letters WHERE, in either case, counts. The result decides how a
  // further condition is joined on: with AND if there is already a WHERE, otherwise with WHERE.
  for (const QString& linea : picker.SQL()) conWhere = conWhere || linea.toUpper().contains(QLatin1String("WHERE"));
  QSDBQbe1->SetTag(conWhere ? 1 : 0);

  // A session format that is empty or only blanks gives way to the default one.
  QString formato = FormatoFechaSesion().trimmed();
  if (formato.isEmpty()) formato = QLatin1String(kFormatoFechaDefecto);
  QSDBQbe1->SetFormatoFecha(formato);
  QSDBQbe1->SetRefrescar(true);
  QSDBQbe1->Inicializar(false);
  // Opened with its columns and no rows: the list is read in full only when asked for.
  QSDBQbe1->Kquery(conWhere ? QStringLiteral(" AND 1=0") : QStringLiteral(" WHERE 1=0"));

  DbgDatos->setEnabled(true);
  // True only around the modal loop, which is how showEvent tells a real run from a plain show.
  FEnEjecucion = true;
  const int resultado = Dialogos().Ejecutar(*this);
  FEnEjecucion = false;
  // A double click records its acceptance in DobleClic as well, so either sign counts as accepted.
  const bool aceptado = resultado == QDialog::Accepted || v.DobleClic;
  // FValores is filled by BtnAceptarClick. While it is empty, the values the picker already had
  // are left alone.
  if (!FValores.isEmpty()) picker.SetValores(FValores);
  return aceptado;
}

void TCaptura::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The frame is centred on the parent's screen, or on the dialog's own when there is no parent.
  QScreen* pantalla = parentWidget() ? parentWidget()->screen() : screen();
  if (pantalla) {
    QRect marco = frameGeometry();
    marco.moveCenter(pantalla->availableGeometry().center());
    move(marco.topLeft());
  }
  // Shown outside a run (a look at the window) it lists nothing.
  if (FEnEjecucion) Proteger([this] { FormShow(); });
}

void TCaptura::FormShow() {
  QSDBQbe1->setAutoRaise(false);
  LblVersion->setText(TextoVersionCaptura(QDate::currentDate()));
  // The field list is filled even when the query fails, so the window is usable behind the
  // message. The error is passed on to Proteger in showEvent.
  try {
    if (FBoAbrir) {
      TCursorEspera espera;
      // An empty condition asks for the list without restriction, replacing the opening with no
      // rows made in Ejecutar.
      QSDBQbe1->Kquery(QString());
    } else {
      QSDBQbe1->Click();
    }
  } catch (...) {
    LlenarCampos();
    throw;
  }
  LlenarCampos();
  DbgDatos->setFocus();
}

void TCaptura::LlenarCampos() {
  const QStringList& titulos = Valores().Titulos;
  {
    const QSignalBlocker b(CmbCampos);
    CmbCampos->Limpiar();
    const TFields& campos = CdsTmp->Fields();
    // Each entry shows the title and carries the field name as its code, which CampoElegido uses
    // later. If titles run short the field name is shown: with two titles and three columns, the
    // third appears under its own name.
    for (int i = 0; i < campos.Count(); ++i)
      CmbCampos->AgregarItem(titulos.isEmpty() ? campos[i]->FieldName() : titulos.value(i, campos[i]->FieldName()), campos[i]->FieldName());
    if (CmbCampos->count() > 0) CmbCampos->setCurrentIndex(0);
  }
  // Clearing emits textChanged, but edtBusquedaChange returns at once on an empty text.
  edtBusqueda->clear();
  edtValor->clear();
}

void TCaptura::CdsTmpAfterOpen() {
  const QStringList& titulos = Valores().Titulos;
  const TFields& campos = CdsTmp->Fields();
  // With a different number of titles and columns it is unclear which belongs to which, so no
  // label is changed. An empty title list is allowed and keeps the fields' own labels.
  if (!titulos.isEmpty() && titulos.size() != campos.Count()) {
    // Said once per run (the list opens twice: empty, then with its rows).
    if (!FTitulosDichos) ShowMessage(QString::fromUtf8(KErrorTitulos));
    FTitulosDichos = true;
  } else {
    // Here the list is either empty or exactly as long as the fields, so the index stays in range.
    for (int i = 0; i < titulos.size(); ++i) campos[i]->SetDisplayLabel(titulos[i]);
  }
  // The grid lays its columns out anew for the new labels.
  DbgDatos->resize(DbgDatos->width() + 1, DbgDatos->height());
  // Takes back the extra pixel of the line before; the size ends as it was, but the grid has gone
  // through two resizes.
  DbgDatos->resize(DbgDatos->width() - 1, DbgDatos->height());
  DbgDatos->resizeColumnsToContents();
  ActualizarAceptar();
}

// Accepting needs an open list with at least one row. The source's callbacks and each opening call
// this, so the button follows the dataset.
void TCaptura::ActualizarAceptar() { BtnAceptar->setEnabled(CdsTmp->Active() && !CdsTmp->IsEmpty()); }

// ============================================================================ searching

TField* TCaptura::CampoElegido() const {
  const QString nombre = CmbCampos->CodigoActual();
  // Null when no field is chosen, the list is closed or the column does not exist; callers must
  // test for it.
  return nombre.isEmpty() || !CdsTmp->Active() ? nullptr : CdsTmp->FindField(nombre);
}

void TCaptura::CmbCamposChange() {
  // Text typed for the previous field means nothing for the new one. The signal is blocked so that
  // emptying the box does not count as a search.
  const QSignalBlocker b(edtBusqueda);
  edtBusqueda->clear();
  edtValor->clear();
}

bool TCaptura::eventFilter(QObject* o, QEvent* e) {
  // A key press arrives before the text changes, so this keeps the text as it was before the key.
  // With "12" in a numeric field, typing "x" stores "12"; "12x" then fails to convert and
  // edtBusquedaChange puts "12" back.
  if (o == edtBusqueda && e->type() == QEvent::KeyPress) Valores().UltimaValida = edtBusqueda->text();
  return QDialog::eventFilter(o, e);
}

// Moves the list to the first row that fits the text, at each change of the box. With no text or
// no usable field the position stays.
void TCaptura::edtBusquedaChange() {
  const QString texto = edtBusqueda->text();
  if (texto.isEmpty()) return;
  TField* campo = CampoElegido();
  if (!campo) return;
  QVariant clave = texto;
  if (!EsTexto(campo->DataType())) {
    try {
      clave = campo->ConvertValue(texto);
    } catch (const Exception&) {
      // Not a value of the field's type: the last text that was one comes back.
      const QSignalBlocker b(edtBusqueda);
      edtBusqueda->setText(Valores().UltimaValida);
      edtValor->clear();
      return;
    }
  }
  // A partial key without regard to case lets the beginning of a value be enough: "bog" can find
  // "BOGOTA".
  CdsTmp->Locate(campo->FieldName(), clave, loCaseInsensitive | loPartialKey);
}

void TCaptura::SpbValorClick() {
  // No key press precedes a text set in code, so the present text is saved here by hand. If the
  // copied value does not convert, edtBusquedaChange restores it and empties edtValor.
  Valores().UltimaValida = edtBusqueda->text();
  edtBusqueda->setText(edtValor->text());
}

// ============================================================================ accepting

void TCaptura::DbgDatosDblClick() {
  // A double click does not pass through the button, so its condition is checked again here.
  if (!CdsTmp->Active() || CdsTmp->IsEmpty()) return;
  BtnAceptarClick();
  // Reached only if BtnAceptarClick did not throw. The base class's accept is called directly,
  // because the overridden one would write the values a second time.
  Valores().DobleClic = true;
  QDialog::accept();
}

void TCaptura::accept() {
  // accept() can be called without the button being pressed, so a disabled button has to stop it
  // here too.
  if (!BtnAceptar->isEnabled()) return;
  // The bracketed messages end the loop and the dialog still closes, with what was written.
  if (Proteger([this] { BtnAceptarClick(); })) QDialog::accept();
}

// Takes the columns named in FVariables one by one, keeping each value and writing it to the field
// at the same position in FDestino. A setup error shows a message and returns false, leaving what
// was collected and written before it in place.
bool TCaptura::BtnAceptarClick() {
  // Starts afresh, so a second attempt after an error does not add to the values of the first.
  FValores.clear();
  TQPField* picker = Valores().Picker.data();
  for (int i = 0; i < FVariables.size(); ++i) {
    // Positions are counted from 1 in the messages.
    const QString n = QString::number(i + 1);
    const QString origen = FVariables[i].trimmed().toUpper();
    FVariables[i] = origen;
    if (origen.isEmpty()) {
      ShowMessage(QStringLiteral("[Error en VARIABLES][Linea (") + n + QStringLiteral(") vacia ]"));
      return false;
    }
    // Without a target dataset a missing column is said too, rather than failing on it.
    TField* fuente = CdsTmp->FindField(origen);
    if (!fuente) {
      ShowMessage(QStringLiteral("[Error en VARIABLES][no existe variable <") + origen + QStringLiteral("> en Query ]"));
      return false;
    }
    const QString valor = fuente->AsString();
    FValores << valor;
    // Without a target dataset the values are only collected, and Ejecutar passes them to the
    // picker.
    if (!FDataSet) continue;
    const QString destino = FDestino.value(i).trimmed().toUpper();
    if (i < FDestino.size()) FDestino[i] = destino;
    if (destino.isEmpty()) {
      ShowMessage(QStringLiteral("[Error en DESTINO][Linea (") + n + QStringLiteral(") vacia ]"));
      return false;
    }
    const TDataSetState estado = FDataSet->State();
    // The target is written only if it is already in edit or insert state; this code never puts it
    // there. The value stays in FValores either way.
    if (estado != TDataSetState::dsEdit && estado != TDataSetState::dsInsert) continue;
    if (picker) {
      if (!picker->LookUpField().isEmpty()) {
        // The lookup value comes from the same chosen row, but from a column of its own that need
        // not be among the variables.
        if (const TField* f = CdsTmp->FindField(picker->LookUpField())) {
          picker->SetLookUpValue(f->AsString());
        } else {
          MessageDlg(QStringLiteral(" Error de parametrización de componente [") + picker->objectName() +
                         QStringLiteral("] campo LookUpField [") + picker->LookUpField() +
                         QStringLiteral("] no encontrado en query de consulta "),
                     mtError, mbOK);
          return false;
        }
      } else {
        // With no lookup column configured, the value left by an earlier run is cleared.
        picker->SetLookUpValue(QString());
      }
    }
    TField* campo = FDataSet->FieldByName(destino);
    const int tag = campo->Tag();
    // The mark must be in place before the value is set, since that is when the target's handlers
    // run. A Tag of 5 reads 1005 during the write and 5 again afterwards.
    campo->SetTag(tag + KTagCaptura);
    struct TRestaurar {
      TField* c;
      int t;
      // Puts the old Tag back at the end of each turn, also when a handler rejects the value by
      // throwing.
      ~TRestaurar() { c->SetTag(t); }
    } restaurar{campo, tag};
    campo->SetAsString(valor);
  }
  return true;
}

void TCaptura::BtnAyudaClick() {
  MessageBoxQ(QStringLiteral("Elija una fila de la lista y pulse Aceptar (o haga doble clic en ella).\n"
                             "Busqueda Incremental: escriba el comienzo del valor del campo elegido.\n"
                             "Busqueda por Valor: escriba un valor y cópielo a la búsqueda con el botón.\n"
                             "Query: limita la lista con criterios de consulta."),
              windowTitle().trimmed(), mtInformation, mbOK);
}
