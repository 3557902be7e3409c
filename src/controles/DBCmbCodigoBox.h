#pragma once
// A data-aware combo box whose field holds codes: it shows `Items` and stores the `Codigos` line of
// the chosen entry. When the record changes, the entry whose code equals the field's text is shown
// (none for an empty or unknown code); writing back stores the code of the chosen entry (an empty
// text when there is none). Typing or choosing puts the dataset into edit; Escape shows the field's
// value again; leaving the control writes the value, and an error keeps the focus in it.
#include <QPointer>
#include <QStringList>

#include "DataSource.h"
#include "QsCodigos.h"

class QLineEdit;

// The platform's combo styles: the drop-down styles with an edit box let the user type.
enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

class TDBCmbCodigoBox : public TQsCmbCodigo {
  Q_OBJECT
  // Published as the platform publishes them (the translation layer finds bound controls by them).
  Q_PROPERTY(TDataSource* DataSource READ DataSource WRITE SetDataSource)
  Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
 public:
  explicit TDBCmbCodigoBox(QWidget* parent = nullptr);
  ~TDBCmbCodigoBox() override;

  TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(TDataSource* ds);
  const QString& DataField() const { return FDataLink.FieldName(); }
  void SetDataField(const QString& name);
  TField* Field() const { return FDataLink.Field(); }
  bool ReadOnly() const { return FDataLink.ReadOnly(); }
  void SetReadOnly(bool v) { FDataLink.SetReadOnly(v); }

  // The texts shown; assigning copies them (the codes stay as they are).
  QStringList Items() const;
  void SetItems(const QStringList& items);
  // Assigning the codes shows the field's value again with them.
  void SetCodigos(const QStringList& codigos);
  TComboBoxStyle Style() const { return FStyle; }
  void SetStyle(TComboBoxStyle s);

  // The entry the control would write back: the selected one, or, with an edit box, the entry whose
  // text is the one typed; -1 when none.
  int IndiceElegido() const;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void showPopup() override;

 private:
  void MostrarCampo();
  void EscribirCampo();
  void CambioDelUsuario();
  // Puts the dataset into edit for a change by the user; false when the field cannot be changed.
  bool PuedeEditar();
  static bool CambiaElValor(const QKeyEvent* e, bool conEdicion);

  TFieldDataLink FDataLink;
  TComboBoxStyle FStyle = csDropDown;
  QPointer<QLineEdit> FEdicion;  // the edit box whose typing is followed
  bool FMostrando = false;  // the control is showing the field: its changes are not the user's
};
