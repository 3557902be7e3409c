#pragma once
// The update-error dialog shown for a record the application server refused: what kind of update
// failed and why, the record's fields with their modified, conflicting (the server's now) and
// original values, and the action to take. The modified values may be corrected in place.
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QVariant>

#include "ClientDataSet.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QTableWidget;
class QTableWidgetItem;

// Shows the update-error dialog for the record being reconciled (through the dialog service).
// Returns true when left with OK; `Action` then holds the chosen action. When the chosen action is
// raCorrect, the values edited in the dialog have been written into the fields' NewValue.
bool MostrarDialogoReconciliar(TClientDataSet& DataSet, EReconcileError& E, TUpdateKind UpdateKind, TReconcileAction& Action);

// The dialog itself (objectName "ReconcileErrorForm"). Built for one record while it is being
// reconciled: it reads the fields' OldValue, NewValue and CurValue when created.
class TReconcileErrorForm : public QDialog {
  Q_OBJECT
 public:
  TReconcileErrorForm(TClientDataSet& DataSet, EReconcileError& E, TUpdateKind UpdateKind, TReconcileAction Action,
                      QWidget* parent = nullptr);

  // The action checked now (the one given when none is).
  TReconcileAction Accion() const;
  // Writes the corrected values into the fields' NewValue (nothing when none was edited).
  void EscribirCorrecciones();
  // Texts of a value as the grid shows them.
  static QString TextoNulo() { return QStringLiteral("<Null>"); }
  static QString TextoSinCambio() { return QStringLiteral("<Unchanged>"); }
  static QString TextoTipo(TUpdateKind UpdateKind);

 private:
  struct TFila {
    QPointer<TField> Campo;
    QVariant Nuevo, Original, Actual;
    bool Cambiado = false;    // the update changes it
    bool Conflicto = false;   // the server holds another value than the original
    bool Corregido = false;   // edited in the dialog
    QVariant Correccion;
  };

  void LlenarFilas(TUpdateKind UpdateKind);
  void MostrarSoloCambios(bool solo);
  void AlCambiarCelda(QTableWidgetItem* item);
  // `v` as the field shows it (mostrar) or edits it, read within `registro`.
  QString TextoValor(const TField& f, QVariantList registro, const QVariant& v, bool mostrar) const;
  QVariantList RegistroCorregido() const;

  TClientDataSet& FDataSet;
  TReconcileAction FAccionInicial;
  QList<TFila> FFilas;
  QVariantList FRegNuevo, FRegOriginal, FRegActual;  // the whole record, by field number
  QLabel* FLblTipo = nullptr;
  QPlainTextEdit* FMemError = nullptr;
  QTableWidget* FGrdDatos = nullptr;
  QCheckBox* FChkSoloCambios = nullptr;
  QButtonGroup* FGrupoAccion = nullptr;
  bool FLlenando = false;
};
