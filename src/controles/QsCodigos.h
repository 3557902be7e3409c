#pragma once
// A combo box and a list box whose lines stand for hidden codes: `Codigos` is a list parallel to
// the items (line i is the code of item i). Forms read the code at the chosen index, so the texts
// shown can be translated or reworded without touching what is stored.
//
// The two lists are independent, as the platform's are: clearing the items leaves the codes, and
// a code list shorter than the items simply has no code for the last ones. `AgregarItem` and
// `Limpiar` keep both in step for the usual case.
#include <QComboBox>
#include <QListWidget>
#include <QStringList>

class TQsCmbCodigo : public QComboBox {
  Q_OBJECT
 public:
  explicit TQsCmbCodigo(QWidget* parent = nullptr);

  // The control's own list; assigning copies the lines.
  QStringList& Codigos() { return FCodigos; }
  const QStringList& Codigos() const { return FCodigos; }
  void SetCodigos(const QStringList& codigos) { FCodigos = codigos; }

  void AgregarItem(const QString& texto, const QString& codigo);
  void Limpiar();  // items and codes

  // The code of item `indice`; empty when there is none (no such item, or no code for it).
  QString CodigoDe(int indice) const;
  // The code of the selected item; empty when nothing is selected.
  QString CodigoActual() const { return CodigoDe(currentIndex()); }
  // The first item whose code is exactly `codigo`; -1 for an empty or unknown code.
  int IndiceDeCodigo(const QString& codigo) const;
  // Selects the item of `codigo`, or nothing (index -1) when the code is empty or unknown.
  // Returns whether an item was selected.
  bool SeleccionarCodigo(const QString& codigo);

 private:
  QStringList FCodigos;
};

class TQsListCodigo : public QListWidget {
  Q_OBJECT
 public:
  explicit TQsListCodigo(QWidget* parent = nullptr);

  QStringList& Codigos() { return FCodigos; }
  const QStringList& Codigos() const { return FCodigos; }
  void SetCodigos(const QStringList& codigos) { FCodigos = codigos; }

  void AgregarItem(const QString& texto, const QString& codigo);
  void Limpiar();

  QString CodigoDe(int fila) const;
  QString CodigoActual() const { return CodigoDe(currentRow()); }
  int IndiceDeCodigo(const QString& codigo) const;
  bool SeleccionarCodigo(const QString& codigo);
  // The codes of the selected lines, in list order (multi-selection lists of the export dialogs).
  QStringList CodigosSeleccionados() const;

 private:
  QStringList FCodigos;
};
