/*
 * Two dialogs that edit a report's print settings: one for printer, copies, paper and margins, the
 * other for printer, copies and page range. Both load their widgets from the report when built and
 * write back in accept() once the checks pass, so cancelling leaves the report alone. In the page
 * dialog the paper list and the size boxes follow each other: picking a paper fills the boxes, and
 * editing a box picks the matching paper, with FCambiando stopping the first from setting off the
 * second. The print dialog does not print; it stores the printer and copies and offers the range
 * through Desde() and Hasta().
 */
#include "DlgPreparaPagina.h"

#include <QLocale>

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "Dialogos.h"
#include "Fuentes.h"
#include "Reporte.h"

namespace {

// A paper offered by name. Its index in KPapeles is also its index in the combo, so the table's
// order and the combo's order must stay the same.
struct TPapel {
  const char* Nombre;
  double Ancho, Alto;  // mm, portrait
};
// The sizes offered by name; any other size is "Personalizado".
constexpr TPapel KPapeles[] = {
    {"Carta (215,9 × 279,4 mm)", 215.9, 279.4},
    {"Oficio (215,9 × 355,6 mm)", 215.9, 355.6},
    {"A4 (210 × 297 mm)", 210, 297},
    {"A3 (297 × 420 mm)", 297, 420},
    {"A5 (148 × 210 mm)", 148, 210},
};
// Both the number of named papers and the combo index of "Personalizado", which the constructor
// adds right after them.
const int KPersonalizado = int(std::size(KPapeles));

// Values outside the range are clamped by the box when set: with a minimum of 10, a stored width
// of 5 shows as 10.00 mm, and accepting stores 10.
QDoubleSpinBox* Medida(QWidget* padre, double minimo, double maximo) {
  auto* s = new QDoubleSpinBox(padre);
  s->setRange(minimo, maximo);
  s->setDecimals(2);
  s->setSuffix(QStringLiteral(" mm"));
  // The same decimal comma as the paper names beside them, whatever the workstation's locale.
  s->setLocale(QLocale(QLocale::Spanish, QLocale::Colombia));
  s->setAccelerated(true);
  return s;
}

}  // namespace

TDlgPreparaPagina::TDlgPreparaPagina(TReporte& reporte, QWidget* padre) : QDialog(padre), FReporte(reporte) {
  setObjectName(QStringLiteral("DlgPreparaPagina"));
  setWindowTitle(QStringLiteral("Preparar Página"));
  AplicarFuenteModulo(this);

  auto* gImp = new QGroupBox(QStringLiteral("Impresora"), this);
  CmbImpresora = new QComboBox(gImp);
  CmbImpresora->setObjectName(QStringLiteral("CmbImpresora"));
  LlenarImpresoras(CmbImpresora, reporte.Impresora);
  SpnCopias = new QSpinBox(gImp);
  SpnCopias->setObjectName(QStringLiteral("SpnCopias"));
  SpnCopias->setRange(1, 999);
  // A stored count of 0 or less is shown as 1, the lowest the box allows.
  SpnCopias->setValue(std::max(1, reporte.Copias));
  auto* fImp = new QFormLayout(gImp);
  fImp->addRow(QStringLiteral("&Nombre:"), CmbImpresora);
  fImp->addRow(QStringLiteral("&Copias:"), SpnCopias);

  auto* gPap = new QGroupBox(QStringLiteral("Papel"), this);
  CmbPapel = new QComboBox(gPap);
  CmbPapel->setObjectName(QStringLiteral("CmbPapel"));
  for (const TPapel& p : KPapeles) CmbPapel->addItem(QString::fromUtf8(p.Nombre));
  CmbPapel->addItem(QStringLiteral("Personalizado"));
  SpnAncho = Medida(gPap, 10, 2000);
  SpnAncho->setObjectName(QStringLiteral("SpnAncho"));
  SpnAlto = Medida(gPap, 10, 2000);
  SpnAlto->setObjectName(QStringLiteral("SpnAlto"));
  RbVertical = new QRadioButton(QStringLiteral("&Vertical"), gPap);
  RbVertical->setObjectName(QStringLiteral("RbVertical"));
  RbHorizontal = new QRadioButton(QStringLiteral("&Horizontal"), gPap);
  RbHorizontal->setObjectName(QStringLiteral("RbHorizontal"));
  auto* grupo = new QButtonGroup(this);
  grupo->addButton(RbVertical);
  grupo->addButton(RbHorizontal);
  auto* orient = new QHBoxLayout;
  orient->addWidget(RbVertical);
  orient->addWidget(RbHorizontal);
  orient->addStretch();
  auto* fPap = new QFormLayout(gPap);
  fPap->addRow(QStringLiteral("&Tamaño:"), CmbPapel);
  fPap->addRow(QStringLiteral("&Ancho:"), SpnAncho);
  fPap->addRow(QStringLiteral("A&lto:"), SpnAlto);
  fPap->addRow(QStringLiteral("Orientación:"), orient);

  auto* gMar = new QGroupBox(QStringLiteral("Márgenes"), this);
  SpnIzquierdo = Medida(gMar, 0, 1000);
  SpnIzquierdo->setObjectName(QStringLiteral("SpnIzquierdo"));
  SpnSuperior = Medida(gMar, 0, 1000);
  SpnSuperior->setObjectName(QStringLiteral("SpnSuperior"));
  SpnDerecho = Medida(gMar, 0, 1000);
  SpnDerecho->setObjectName(QStringLiteral("SpnDerecho"));
  SpnInferior = Medida(gMar, 0, 1000);
  SpnInferior->setObjectName(QStringLiteral("SpnInferior"));
  auto* fMar = new QFormLayout(gMar);
  fMar->addRow(QStringLiteral("&Izquierdo:"), SpnIzquierdo);
  fMar->addRow(QStringLiteral("&Superior:"), SpnSuperior);
  fMar->addRow(QStringLiteral("&Derecho:"), SpnDerecho);
  fMar->addRow(QStringLiteral("In&ferior:"), SpnInferior);

  auto* botones = new QDialogButtonBox(this);
  botones->addButton(QStringLiteral("&Aceptar"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("BtnAceptar"));
  botones->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("BtnCancelar"));
  // accept() is virtual, so the button reaches this class's override and its margin check before
  // the dialog closes.
  connect(botones, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* columnas = new QHBoxLayout;
  auto* izq = new QVBoxLayout;
  izq->addWidget(gImp);
  izq->addWidget(gMar);
  columnas->addLayout(izq);
  columnas->addWidget(gPap, 0, Qt::AlignTop);
  auto* raiz = new QVBoxLayout(this);
  raiz->addLayout(columnas);
  raiz->addStretch();
  raiz->addWidget(botones);

  // the first page stands for all: the engine's reports have one page design
  FCambiando = true;
  if (!reporte.Paginas().empty()) {
    const TPaginaReporte& p = *reporte.Paginas().front();
    SpnAncho->setValue(p.AnchoPapel);
    SpnAlto->setValue(p.AltoPapel);
    (p.Horizontal ? RbHorizontal : RbVertical)->setChecked(true);
    SpnIzquierdo->setValue(p.MargenIzquierdo);
    SpnSuperior->setValue(p.MargenSuperior);
    SpnDerecho->setValue(p.MargenDerecho);
    SpnInferior->setValue(p.MargenInferior);
  } else {
    // A report without pages shows the defaults of a temporary page. Accepting then stores just
    // the printer and copies, since there is no page to receive the rest.
    const TPaginaReporte p(nullptr);
    SpnAncho->setValue(p.AnchoPapel);
    SpnAlto->setValue(p.AltoPapel);
    RbVertical->setChecked(true);
    SpnIzquierdo->setValue(p.MargenIzquierdo);
    SpnSuperior->setValue(p.MargenSuperior);
    SpnDerecho->setValue(p.MargenDerecho);
    SpnInferior->setValue(p.MargenInferior);
  }
  FCambiando = false;
  // Called by hand because the boxes' signals are not connected yet; it selects the paper that
  // matches the loaded sizes. FCambiando must be false by now, or the call would return at once.
  MedidasCambiadas();
  // `activated` is emitted for a choice made by the user, not for setCurrentIndex, so
  // MedidasCambiadas can move the combo without coming back through PapelElegido.
  connect(CmbPapel, qOverload<int>(&QComboBox::activated), this, &TDlgPreparaPagina::PapelElegido);
  connect(SpnAncho, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &TDlgPreparaPagina::MedidasCambiadas);
  connect(SpnAlto, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &TDlgPreparaPagina::MedidasCambiadas);
  CmbImpresora->setFocus();
}

// Choosing "Personalizado" keeps the current sizes. For a named paper the flag covers both
// assignments: going from Carta to A4, the width alone would give 210 × 279.4, which matches no
// paper, and the combo would jump to "Personalizado" halfway.
void TDlgPreparaPagina::PapelElegido(int i) {
  if (i < 0 || i >= KPersonalizado) return;
  FCambiando = true;
  SpnAncho->setValue(KPapeles[i].Ancho);
  SpnAlto->setValue(KPapeles[i].Alto);
  FCambiando = false;
}

void TDlgPreparaPagina::MedidasCambiadas() {
  if (FCambiando) return;
  // Starts from "Personalizado" and looks for a paper within 0.05 mm on both sides: 215.93 × 279.4
  // is still Carta, 216 × 279.4 is not. No two papers in the table are that close, so at most one
  // matches. Orientation plays no part, so a sheet typed as 297 × 210 counts as custom.
  int elegido = KPersonalizado;
  for (int i = 0; i < KPersonalizado; ++i)
    if (std::abs(SpnAncho->value() - KPapeles[i].Ancho) < 0.05 && std::abs(SpnAlto->value() - KPapeles[i].Alto) < 0.05) elegido = i;
  CmbPapel->setCurrentIndex(elegido);
}

void TDlgPreparaPagina::accept() {
  // The boxes hold the sheet before it is turned, so for horizontal the sides are swapped here,
  // for the check alone: an A4 lying down is tested as 297 wide and 210 high.
  const bool horizontal = RbHorizontal->isChecked();
  const double ancho = horizontal ? SpnAlto->value() : SpnAncho->value();
  const double alto = horizontal ? SpnAncho->value() : SpnAlto->value();
  // More than 10 mm must remain between opposite margins. On upright Carta, left plus right must
  // stay below 205.9: 100 + 105 passes, 100 + 106 is refused. Nothing has been written to the
  // report at this point.
  if (SpnIzquierdo->value() + SpnDerecho->value() >= ancho - 10 || SpnSuperior->value() + SpnInferior->value() >= alto - 10) {
    MessageDlg(QStringLiteral("Los márgenes no dejan espacio en el papel."), mtWarning, mbOK);
    SpnIzquierdo->setFocus();
    return;
  }
  // The item's data is the plain printer name, empty for the system default; the visible text may
  // carry the "(no disponible)" note.
  FReporte.Impresora = CmbImpresora->currentData().toString();
  FReporte.Copias = SpnCopias->value();
  // All pages receive the same design. Width and height are stored as typed, not swapped, with the
  // orientation kept apart, which is how the constructor reads them back.
  for (const auto& p : FReporte.Paginas()) {
    p->AnchoPapel = SpnAncho->value();
    p->AltoPapel = SpnAlto->value();
    p->Horizontal = horizontal;
    p->MargenIzquierdo = SpnIzquierdo->value();
    p->MargenSuperior = SpnSuperior->value();
    p->MargenDerecho = SpnDerecho->value();
    p->MargenInferior = SpnInferior->value();
  }
  // Pages prepared earlier were laid out with the old measures, so this comes after the new ones
  // are stored.
  FReporte.LiberarPreparado();
  QDialog::accept();
}

// Fills the combo with the printers installed now and selects `elegida`. Each item carries the
// real name as its data, and the first one carries an empty text, so an empty `elegida` finds the
// system default.
void LlenarImpresoras(QComboBox* combo, const QString& elegida) {
  combo->clear();
  combo->addItem(QStringLiteral("(Predeterminada del sistema)"), QString());
  for (const QString& n : QPrinterInfo::availablePrinterNames()) combo->addItem(n, n);
  // a printer chosen before that is gone now stays listed, so accepting does not change it silently
  if (!elegida.isEmpty() && combo->findData(elegida) < 0)
    combo->addItem(QStringLiteral("%1 (no disponible)").arg(elegida), elegida);
  combo->setCurrentIndex(std::max(0, combo->findData(elegida)));
}

// `actual` is handed back unchanged as both ends of the range when the current page is chosen, so
// it counts from 1 like the boxes.
TDlgImprimir::TDlgImprimir(TReporte& reporte, int paginas, int actual, QWidget* padre)
    : QDialog(padre), FReporte(reporte), FActual(actual) {
  setObjectName(QStringLiteral("DlgImprimir"));
  setWindowTitle(QStringLiteral("Imprimir"));
  AplicarFuenteModulo(this);
  CmbImpresora = new QComboBox(this);
  CmbImpresora->setObjectName(QStringLiteral("CmbImpresora"));
  LlenarImpresoras(CmbImpresora, reporte.Impresora);
  SpnCopias = new QSpinBox(this);
  SpnCopias->setObjectName(QStringLiteral("SpnCopias"));
  SpnCopias->setRange(1, 999);
  SpnCopias->setValue(std::max(1, reporte.Copias));
  auto* gRango = new QGroupBox(QStringLiteral("Páginas"), this);
  RbTodas = new QRadioButton(QStringLiteral("&Todas"), gRango);
  RbTodas->setObjectName(QStringLiteral("RbTodas"));
  RbActual = new QRadioButton(QStringLiteral("Página a&ctual"), gRango);
  RbActual->setObjectName(QStringLiteral("RbActual"));
  RbRango = new QRadioButton(QStringLiteral("&Desde"), gRango);
  RbRango->setObjectName(QStringLiteral("RbRango"));
  SpnDesde = new QSpinBox(gRango);
  SpnDesde->setObjectName(QStringLiteral("SpnDesde"));
  SpnHasta = new QSpinBox(gRango);
  SpnHasta->setObjectName(QStringLiteral("SpnHasta"));
  // With no pages the boxes still get a valid range, 1 to 1.
  for (QSpinBox* s : {SpnDesde, SpnHasta}) s->setRange(1, std::max(1, paginas));
  SpnDesde->setValue(1);
  SpnHasta->setValue(std::max(1, paginas));
  auto* lblHasta = new QLabel(QStringLiteral("&hasta"), gRango);
  lblHasta->setBuddy(SpnHasta);
  auto* rango = new QHBoxLayout;
  rango->addWidget(RbRango);
  rango->addWidget(SpnDesde);
  rango->addWidget(lblHasta);
  rango->addWidget(SpnHasta);
  rango->addStretch();
  auto* vRango = new QVBoxLayout(gRango);
  vRango->addWidget(RbTodas);
  vRango->addWidget(RbActual);
  vRango->addLayout(rango);
  RbTodas->setChecked(true);
  auto habilitar = [this] {
    SpnDesde->setEnabled(RbRango->isChecked());
    SpnHasta->setEnabled(RbRango->isChecked());
  };
  connect(RbRango, &QRadioButton::toggled, this, habilitar);
  // RbRango starts unchecked and has emitted no signal, so the boxes are disabled here by a first
  // direct call.
  habilitar();

  auto* botones = new QDialogButtonBox(this);
  botones->addButton(QStringLiteral("&Imprimir"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("BtnAceptar"));
  botones->addButton(QStringLiteral("&Cancelar"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("BtnCancelar"));
  connect(botones, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* f = new QFormLayout;
  f->addRow(QStringLiteral("&Nombre:"), CmbImpresora);
  f->addRow(QStringLiteral("C&opias:"), SpnCopias);
  auto* raiz = new QVBoxLayout(this);
  raiz->addLayout(f);
  raiz->addWidget(gRango);
  raiz->addStretch();
  raiz->addWidget(botones);
  CmbImpresora->setFocus();
}

int TDlgImprimir::Desde() const {
  if (RbActual->isChecked()) return FActual;
  return RbRango->isChecked() ? SpnDesde->value() : 1;
}

// 0 stands for the last page, as ImprimirPreparado reads it, so "Todas" comes out as 1 and 0
// without needing the page count.
int TDlgImprimir::Hasta() const {
  if (RbActual->isChecked()) return FActual;
  return RbRango->isChecked() ? SpnHasta->value() : 0;
}

// The order of the two ends matters just when the range is chosen; the boxes already keep each
// within the page count. Prepared pages are left in place here, unlike in the page dialog, because
// no paper or margin changes.
void TDlgImprimir::accept() {
  if (RbRango->isChecked() && SpnDesde->value() > SpnHasta->value()) {
    MessageDlg(QStringLiteral("La página inicial es mayor que la final."), mtWarning, mbOK);
    SpnDesde->setFocus();
    return;
  }
  FReporte.Impresora = CmbImpresora->currentData().toString();
  FReporte.Copias = SpnCopias->value();
  QDialog::accept();
}

// When this returns true, accept() has already stored the settings in `reporte`, so the caller has
// nothing to copy.
bool PrepararPaginaReporte(TReporte& reporte, QWidget* padre) {
  TDlgPreparaPagina dlg(reporte, padre);
  return Dialogos().Ejecutar(dlg) == QDialog::Accepted;
}
