#pragma once
// The suite's record navigator: the platform's twelve navigator buttons with Spanish hints and the
// suite's glyphs (resources "dbn_<name>"), side by side from the left, 24 pixels wide each. Linked
// to a data source it enables its buttons by the dataset's state and runs the button's command;
// the hint of the button under the mouse is reported through `MostrarHint` (empty on leaving).
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <initializer_list>

#include "DataSource.h"

class QToolButton;

enum TNavigateBtn : int {
  nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh, nbApplyUpdates, nbCancelUpdates
};
inline constexpr int KBotonesNavegador = 12;

// A set of navigator buttons, with the platform's set arithmetic: `v - nbInsert`, `v + TButtonSet{nbPost, nbCancel}`.
class TButtonSet {
 public:
  constexpr TButtonSet() = default;
  constexpr TButtonSet(std::initializer_list<TNavigateBtn> l) {
    for (TNavigateBtn b : l) FBits |= Bit(b);
  }
  static constexpr TButtonSet Todos() { return FromBits((1u << KBotonesNavegador) - 1); }
  constexpr bool Contiene(TNavigateBtn b) const { return FBits & Bit(b); }
  constexpr bool Vacio() const { return FBits == 0; }
  constexpr TButtonSet operator+(TButtonSet o) const { return FromBits(FBits | o.FBits); }
  constexpr TButtonSet operator-(TButtonSet o) const { return FromBits(FBits & ~o.FBits); }
  constexpr TButtonSet operator*(TButtonSet o) const { return FromBits(FBits & o.FBits); }
  constexpr TButtonSet operator+(TNavigateBtn b) const { return FromBits(FBits | Bit(b)); }
  constexpr TButtonSet operator-(TNavigateBtn b) const { return FromBits(FBits & ~Bit(b)); }
  constexpr bool operator==(const TButtonSet&) const = default;
  constexpr unsigned Bits() const { return FBits; }
  static constexpr TButtonSet FromBits(unsigned b) {
    TButtonSet s;
    s.FBits = b & ((1u << KBotonesNavegador) - 1);
    return s;
  }

 private:
  static constexpr unsigned Bit(TNavigateBtn b) { return 1u << unsigned(b); }
  unsigned FBits = 0;
};

class TQNavegador : public QWidget {
  Q_OBJECT
 public:
  static constexpr int KAnchoBoton = 24, KAltoInicial = 18;

  explicit TQNavegador(QWidget* parent = nullptr);
  ~TQNavegador() override;

  // The suite's hint and name of each button ("Primer Registro" / "PRIMERO" ...), and its glyph's
  // resource path (":/maestro/dbn_<name>.png", with a "@2x" twin).
  static QString HintDefecto(TNavigateBtn b);
  static QString NombreBoton(TNavigateBtn b);
  static QString RecursoGlifo(TNavigateBtn b);
  static QStringList HintsDefecto();

  TDataSource* DataSource() const { return FEnlace.DataSource(); }
  void SetDataSource(TDataSource* ds);

  TButtonSet VisibleButtons() const { return FVisibles; }
  void SetVisibleButtons(TButtonSet s);
  // The hints, one per button in button order; an empty entry (or a missing one) means the default.
  QStringList Hints() const { return FHints; }
  void SetHints(const QStringList& hints);
  bool ConfirmDelete() const { return FConfirmarBorrado; }
  void SetConfirmDelete(bool v) { FConfirmarBorrado = v; }
  bool Flat() const { return FPlano; }
  void SetFlat(bool v);

  QToolButton* Boton(TNavigateBtn b) const { return FBotones[size_t(b)]; }
  // Runs a button's command as a click does (BeforeAction first, OnClick after).
  void BtnClick(TNavigateBtn b);

  // Events, as the platform names them; BeforeAction may raise EAbort to stop the command.
  std::function<void(TNavigateBtn)> BeforeAction;
  std::function<void(TNavigateBtn)> OnClick;

  // Enables the buttons by the linked dataset's state (what the data link does on every change).
  void ActualizarBotones();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  // The hint of the button the mouse entered; an empty text when it left.
  void MostrarHint(const QString& hint);

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  class TEnlace : public TDataLink {
   public:
    explicit TEnlace(TQNavegador& n) : FNav(n) {}

   protected:
    void ActiveChanged() override { FNav.ActualizarBotones(); }
    void DataSetChanged() override { FNav.ActualizarBotones(); }
    void DataSetScrolled(int) override { FNav.ActualizarBotones(); }
    void EditingChanged() override { FNav.ActualizarBotones(); }
    void RecordChanged(TField*) override { FNav.ActualizarBotones(); }

   private:
    TQNavegador& FNav;
  };

  void Ejecutar(TNavigateBtn b);
  void AplicarHints();

  std::array<QToolButton*, KBotonesNavegador> FBotones{};
  TEnlace FEnlace{*this};
  TButtonSet FVisibles = TButtonSet::Todos();
  QStringList FHints;
  bool FConfirmarBorrado = true;
  bool FPlano = false;
};
