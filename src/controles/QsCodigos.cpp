/*
 * Ties the lines of a combo box and a list box to hidden codes by position, through two lookups
 * that both classes share. The code list may be longer or shorter than the items, so each lookup
 * also takes the item count and ignores codes that have no item.
 */
#include "QsCodigos.h"

namespace {

QString CodigoEn(const QStringList& codigos, int indice, int cantidad) {
  if (indice < 0 || indice >= cantidad || indice >= codigos.size()) return QString();
  return codigos[indice];
}

int IndiceEn(const QStringList& codigos, const QString& codigo, int cantidad) {
  if (codigo.isEmpty()) return -1;
  const int i = int(codigos.indexOf(codigo));
  // indexOf gives the first of equal codes. With 3 items and 5 codes, a match at position 4
  // belongs to no item and gives -1.
  return i < cantidad ? i : -1;
}

}  // namespace

// ---- TQsCmbCodigo -------------------------------------------------------------------------------

TQsCmbCodigo::TQsCmbCodigo(QWidget* parent) : QComboBox(parent) {}

void TQsCmbCodigo::AgregarItem(const QString& texto, const QString& codigo) {
  // A code list left shorter by hand is padded, so the new code lands on the new item's line.
  while (FCodigos.size() < count()) FCodigos << QString();
  addItem(texto);
  // With 3 items and 1 code, two blanks are added first and the new code goes in at position 3.
  FCodigos.insert(count() - 1, codigo);
}

void TQsCmbCodigo::Limpiar() {
  clear();
  FCodigos.clear();
}

QString TQsCmbCodigo::CodigoDe(int indice) const { return CodigoEn(FCodigos, indice, count()); }

int TQsCmbCodigo::IndiceDeCodigo(const QString& codigo) const { return IndiceEn(FCodigos, codigo, count()); }

bool TQsCmbCodigo::SeleccionarCodigo(const QString& codigo) {
  const int i = IndiceDeCodigo(codigo);
  setCurrentIndex(i);
  return i >= 0;
}

// ---- TQsListCodigo ------------------------------------------------------------------------------

TQsListCodigo::TQsListCodigo(QWidget* parent) : QListWidget(parent) {}

void TQsListCodigo::AgregarItem(const QString& texto, const QString& codigo) {
  while (FCodigos.size() < count()) FCodigos << QString();
  addItem(texto);
  FCodigos.insert(count() - 1, codigo);
}

void TQsListCodigo::Limpiar() {
  clear();
  FCodigos.clear();
}

QString TQsListCodigo::CodigoDe(int fila) const { return CodigoEn(FCodigos, fila, count()); }

int TQsListCodigo::IndiceDeCodigo(const QString& codigo) const { return IndiceEn(FCodigos, codigo, count()); }

bool TQsListCodigo::SeleccionarCodigo(const QString& codigo) {
  const int i = IndiceDeCodigo(codigo);
  setCurrentRow(i);
  // Dropping the current row is not the same as deselecting: lines can be selected without being
  // current.
  if (i < 0) clearSelection();
  return i >= 0;
}

QStringList TQsListCodigo::CodigosSeleccionados() const {
  QStringList r;
  for (int i = 0; i < count(); ++i)
    if (item(i)->isSelected()) r << CodigoDe(i);
  return r;
}
