#pragma once
// The interface-language component: a translation specification (JSON) applied to the components
// of a form or a data module. Three dictionaries are built from it once, on the first translation:
// plain texts matched by their current text (captions, hints, list entries, report texts, field
// display labels), labels of registered controls matched by the label name given to each control,
// and dataset fields matched by field name (with the captions of labels whose buddy is bound to the
// field). Keys are trimmed and upper-cased, so matching ignores case and surrounding blanks.
//
// Qt stands where the platform's published properties stood:
//   caption  QLabel/QAbstractButton text, QGroupBox/QMenu title, QAction text, a tab page's tab
//            text, a window's title, or a QString property "Caption";
//   hint     toolTip (or a QString property "Hint");
//   lists    QComboBox and QListWidget entries, or a QStringList property "Items" / "Titulos",
//            with the selection (currentIndex / currentRow / property "ItemIndex") kept;
//   dataset  a TDataSource's DataSet, or a property "DataSet" (TDataSet*) or "DataSource"
//            (TDataSource*) of the component;
//   bound    a label's buddy with a QString property "DataField";
//   report   a property "Reporte" holding a TReporte* (the band engine's report).
// Components are the named descendants of the form or data module (objectName set, Qt's own
// "qt_" children left out), in creation order.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One translation: "traducido", trimmed.
class TQLanguage {
 public:
  explicit TQLanguage(QString traduccion = {}) : TRA_DUCC(std::move(traduccion)) {}
  QString TRA_DUCC;
};

// Key = "original" trimmed and upper-cased.
using TQLngDiccionario = QHash<QString, TQLanguage>;

class TQLngOwnedCollection;

class TQLngCollectionItem {
 public:
  explicit TQLngCollectionItem(TQLngOwnedCollection* collection) : FCollection(collection) {}
  virtual ~TQLngCollectionItem() = default;
  TQLngCollectionItem(const TQLngCollectionItem&) = delete;
  TQLngCollectionItem& operator=(const TQLngCollectionItem&) = delete;

  bool Activo() const { return FActivo; }
  void SetActivo(bool v) { FActivo = v; }
  // Position in the collection; -1 when it is in none.
  int Index() const;
  TQLngOwnedCollection* Collection() const { return FCollection; }
  virtual QString DisplayName() const;

 private:
  friend class TQLngOwnedCollection;
  TQLngOwnedCollection* FCollection;
  bool FActivo = true;
};

// A collection that owns its items and belongs to a component.
class TQLngOwnedCollection {
 public:
  explicit TQLngOwnedCollection(QObject* owner) : FOwner(owner) {}
  virtual ~TQLngOwnedCollection() = default;
  TQLngOwnedCollection(const TQLngOwnedCollection&) = delete;
  TQLngOwnedCollection& operator=(const TQLngOwnedCollection&) = delete;

  QObject* Owner() const { return FOwner; }
  int Count() const { return int(FItems.size()); }
  // How many items are active.
  int CountActivos() const;
  int IndexOf(const TQLngCollectionItem* item) const;
  void Delete(int index);
  void Clear() { FItems.clear(); }

 protected:
  TQLngCollectionItem* AddItem(std::unique_ptr<TQLngCollectionItem> item);
  TQLngCollectionItem* InsertItem(int index, std::unique_ptr<TQLngCollectionItem> item);
  TQLngCollectionItem* ItemAt(int index) const { return FItems.at(size_t(index)).get(); }

 private:
  QObject* FOwner;
  std::vector<std::unique_ptr<TQLngCollectionItem>> FItems;
};

// A control translated by label name (kind E): its captions and hint take the label's translation,
// and its list entries the translations of `Strings` (the entries' texts as designed).
class TQLngGdControlItem : public TQLngCollectionItem {
 public:
  using TQLngCollectionItem::TQLngCollectionItem;

  QObject* Control() const { return FControl.data(); }
  // When the label name is empty it becomes the control's name.
  void SetControl(QObject* control);
  const QString& Etiqueta() const { return FEtiqueta; }
  void SetEtiqueta(const QString& e) { FEtiqueta = e; }
  QStringList& Strings() { return FStrings; }
  const QStringList& Strings() const { return FStrings; }
  void SetStrings(const QStringList& s) { FStrings = s; }
  // "Control <index>", the control's name, or "<label> (<control name>)".
  QString DisplayName() const override;

 private:
  QPointer<QObject> FControl;
  QString FEtiqueta;
  QStringList FStrings;
};

class TQLngGdControlList : public TQLngOwnedCollection {
 public:
  using TQLngOwnedCollection::TQLngOwnedCollection;
  TQLngGdControlItem* Add();
  TQLngGdControlItem* Insert(int index);
  TQLngGdControlItem* Items(int index) const { return static_cast<TQLngGdControlItem*>(ItemAt(index)); }
  // The first active entry of `control`; nullptr when none.
  TQLngGdControlItem* ActivoDe(const QObject* control) const;
};

class TReporte;

// The translation of a text (matched trimmed and upper-cased) or nothing.
using TBuscarTraduccion = std::function<std::optional<QString>(const QString&)>;

// Report components: a component whose property "Reporte" holds a `TReporte*` is a report of the
// band engine; each of its text objects whose whole text is found gets the translation.
void TraducirTextosReporte(TReporte& reporte, const TBuscarTraduccion& buscar);

// Other report components register how they translate their text objects. Returns true when
// `componente` was one of its reports.
using TTraductorReporte = std::function<bool(QObject* componente, const TBuscarTraduccion& buscar)>;
void RegistrarTraductorReporte(TTraductorReporte traductor);

class TQLngDefi : public QObject {
  Q_OBJECT
 public:
  explicit TQLngDefi(QObject* owner = nullptr);
  ~TQLngDefi() override;

  const QString& JsonText() const { return FJsonText; }
  // Only the text the dictionaries are first built from counts; later texts are kept but not read.
  void SetJsonText(const QString& json) { FJsonText = json; }
  TQLngGdControlList& Controles() { return FControles; }
  const TQLngGdControlList& Controles() const { return FControles; }

  // Applies the specification to the components of a form or a data module (any QObject: its
  // named descendants). Nothing happens while JsonText is blank. Never throws.
  void Translate(QObject* aForm);

  // Puts back the designed texts that translations replaced, where the program has not changed
  // them since, and forgets them. Never throws.
  void RestaurarDisenados();

  // The dictionaries (built on the first Translate with a non-blank JsonText).
  bool Construido() const { return FConstruido; }
  const TQLngDiccionario& Textos() const { return FTextos; }
  const TQLngDiccionario& Etiquetas() const { return FEtiquetas; }
  const TQLngDiccionario& Campos() const { return FCampos; }

  // The key of a text in the dictionaries: trimmed, upper-cased.
  static QString Clave(const QString& texto) { return texto.trimmed().toUpper(); }

 private:
  enum TTipo { tT, tE, tC };
  void Construir();
  void Aplicar(QObject* raiz, TTipo tipo, const TQLngDiccionario& dic);

  // One text a translation replaced: the designed value and the translation written over it.
  struct TCambio {
    QPointer<QObject> Objeto;
    QString Clave;  // which of the object's texts
    QVariant Disenado, Traducido;
    std::function<QVariant()> Leer;
    std::function<void(const QVariant&)> Escribir;
  };
  // Writes `nuevo` through `escribir` when it differs, remembering the first designed value.
  void Cambiar(QObject* o, const QString& clave, const QVariant& nuevo, std::function<QVariant()> leer,
               std::function<void(const QVariant&)> escribir);

  QString FJsonText;
  std::vector<TCambio> FCambios;
  TQLngGdControlList FControles{this};
  TQLngDiccionario FTextos, FEtiquetas, FCampos;
  bool FConstruido = false;
};
