/*
 * Replaces the texts of a tree of Qt objects with translations taken from a JSON specification,
 * and can put the designed texts back. Translate parses the specification into three dictionaries
 * on first use, then walks the tree once for each dictionary that has entries: by current text, by
 * field name, and by the label assigned to a control. Small adapters read and write captions,
 * hints, lists and datasets of unlike classes in one way. Writes made by these walks go through
 * Cambiar, which records the designed value with its reader and writer; RestaurarDisenados replays
 * those records backwards. Reports handled by a registered translator are outside that record.
 */
#include "QLngDefi.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMetaProperty>
#include <QStackedWidget>
#include <QTabWidget>

#include "DataSet.h"
#include "DataSource.h"
#include "Reporte.h"

// ---------------------------------------------------------------- collections

int TQLngCollectionItem::Index() const { return FCollection ? FCollection->IndexOf(this) : -1; }

QString TQLngCollectionItem::DisplayName() const { return QString(); }

int TQLngOwnedCollection::CountActivos() const {
  int n = 0;
  for (const auto& i : FItems)
    if (i->Activo()) ++n;
  return n;
}

int TQLngOwnedCollection::IndexOf(const TQLngCollectionItem* item) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == item) return int(i);
  return -1;
}

// An index out of range is ignored. Erasing the entry destroys the item, since the collection owns
// it.
void TQLngOwnedCollection::Delete(int index) {
  if (index >= 0 && index < Count()) FItems.erase(FItems.begin() + index);
}

// The returned pointer is borrowed. It stays valid while the vector grows, because the vector
// moves only the owning pointers, but ends when the item is deleted.
TQLngCollectionItem* TQLngOwnedCollection::AddItem(std::unique_ptr<TQLngCollectionItem> item) {
  FItems.push_back(std::move(item));
  return FItems.back().get();
}

TQLngCollectionItem* TQLngOwnedCollection::InsertItem(int index, std::unique_ptr<TQLngCollectionItem> item) {
  // Out-of-range positions go to the nearest end: with 3 items, -1 inserts at the front and 9 at
  // the end.
  index = std::clamp(index, 0, Count());
  return FItems.insert(FItems.begin() + index, std::move(item))->get();
}

void TQLngGdControlItem::SetControl(QObject* control) {
  FControl = control;
  // The control's name is only a default: a label already present stays, even when another control
  // is assigned later.
  if (FEtiqueta.isEmpty() && control) FEtiqueta = control->objectName();
}

// With label "Total" and control "lblTotal" this gives "Total (lblTotal)"; when both are equal, or
// the label is empty, just the control's name. Without a named control the position is used, as in
// "Control 2", even if a label is set.
QString TQLngGdControlItem::DisplayName() const {
  const QString nombre = FControl ? FControl->objectName() : QString();
  if (!FEtiqueta.isEmpty() && !nombre.isEmpty() && FEtiqueta != nombre)
    return QStringLiteral("%1 (%2)").arg(FEtiqueta, nombre);
  if (!nombre.isEmpty()) return nombre;
  return QStringLiteral("Control %1").arg(Index());
}

TQLngGdControlItem* TQLngGdControlList::Add() {
  return static_cast<TQLngGdControlItem*>(AddItem(std::make_unique<TQLngGdControlItem>(this)));
}

TQLngGdControlItem* TQLngGdControlList::Insert(int index) {
  return static_cast<TQLngGdControlItem*>(InsertItem(index, std::make_unique<TQLngGdControlItem>(this)));
}

TQLngGdControlItem* TQLngGdControlList::ActivoDe(const QObject* control) const {
  // Without this test a null argument would match the first active item that has no control.
  if (!control) return nullptr;
  for (int i = 0; i < Count(); ++i) {
    TQLngGdControlItem* it = Items(i);
    // Inactive items are passed over, so a later active item for the same control can still be
    // found.
    if (it->Activo() && it->Control() == control) return it;
  }
  return nullptr;
}

// ---------------------------------------------------------------- Qt's stand-ins for the properties

namespace {

// Built on first use, so a translator can be registered during static initialisation of another
// unit.
std::vector<TTraductorReporte>& TraductoresReporte() {
  static std::vector<TTraductorReporte> t;
  return t;
}

// A QString/QStringList/int property declared by the component's class (not Qt's own dynamic ones).
QMetaProperty Propiedad(const QObject* o, const char* nombre) {
  const QMetaObject* mo = o->metaObject();
  const int i = mo->indexOfProperty(nombre);
  return i >= 0 ? mo->property(i) : QMetaProperty();
}

// The tab widget showing `w` as a page, with the page's index.
QTabWidget* PestanaDe(const QWidget* w, int& indice) {
  // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
  // grandparent, not its parent.
  auto* pila = qobject_cast<QStackedWidget*>(w->parentWidget());
  auto* tab = pila ? qobject_cast<QTabWidget*>(pila->parentWidget()) : nullptr;
  indice = tab ? tab->indexOf(const_cast<QWidget*>(w)) : -1;
  return indice >= 0 ? tab : nullptr;
}

// The component's caption, when it has one.
std::optional<QString> Caption(QObject* o) {
  if (auto* a = qobject_cast<QAction*>(o)) {
    if (a->isSeparator()) return std::nullopt;
    return a->text();
  }
  if (auto* m = qobject_cast<QMenu*>(o)) return m->title();
  if (auto* l = qobject_cast<QLabel*>(o)) return l->text();
  if (auto* b = qobject_cast<QAbstractButton*>(o)) return b->text();
  if (auto* g = qobject_cast<QGroupBox*>(o)) return g->title();
  if (auto* w = qobject_cast<QWidget*>(o)) {
    int i;
    if (QTabWidget* t = PestanaDe(w, i)) return t->tabText(i);
    if (w->isWindow()) return w->windowTitle();
  }
  const QMetaProperty p = Propiedad(o, "Caption");
  if (p.isValid() && p.isWritable()) return p.read(o).toString();
  return std::nullopt;
}

// Follows the same order of cases as Caption. If the two differed, a text would be read from one
// place and written to another, and restoring would fail.
void SetCaption(QObject* o, const QString& s) {
  if (auto* a = qobject_cast<QAction*>(o)) return a->setText(s);
  if (auto* m = qobject_cast<QMenu*>(o)) return m->setTitle(s);
  if (auto* l = qobject_cast<QLabel*>(o)) return l->setText(s);
  if (auto* b = qobject_cast<QAbstractButton*>(o)) return b->setText(s);
  if (auto* g = qobject_cast<QGroupBox*>(o)) return g->setTitle(s);
  if (auto* w = qobject_cast<QWidget*>(o)) {
    int i;
    if (QTabWidget* t = PestanaDe(w, i)) return t->setTabText(i, s);
    if (w->isWindow()) return w->setWindowTitle(s);
  }
  const QMetaProperty p = Propiedad(o, "Caption");
  if (p.isValid()) p.write(o, s);
}

std::optional<QString> Hint(QObject* o) {
  // Here the declared property comes first, unlike in Caption, so a class with its own "Hint" is
  // not handled through the Qt tooltip.
  const QMetaProperty p = Propiedad(o, "Hint");
  if (p.isValid() && p.isWritable()) return p.read(o).toString();
  if (auto* a = qobject_cast<QAction*>(o)) {
    if (a->isSeparator()) return std::nullopt;
    // An action with no tooltip of its own answers with one Qt derives from its text.
    return a->toolTip();
  }
  if (auto* w = qobject_cast<QWidget*>(o)) return w->toolTip();
  return std::nullopt;
}

void SetHint(QObject* o, const QString& s) {
  const QMetaProperty p = Propiedad(o, "Hint");
  if (p.isValid() && p.isWritable()) p.write(o, s);
  else if (auto* a = qobject_cast<QAction*>(o)) a->setToolTip(s);
  else if (auto* w = qobject_cast<QWidget*>(o)) w->setToolTip(s);
}

// The component's list of entries ("Items", or else "Titulos") and its selected entry.
struct TLista {
  QObject* O = nullptr;
  QComboBox* Combo = nullptr;
  QListWidget* Lista = nullptr;
  QMetaProperty Entradas, Indice;

  // Combo boxes and list widgets use their own interface. Other objects need a writable property,
  // "Items" before "Titulos"; with neither, there is no list.
  static std::optional<TLista> De(QObject* o) {
    TLista l;
    l.O = o;
    l.Combo = qobject_cast<QComboBox*>(o);
    l.Lista = qobject_cast<QListWidget*>(o);
    if (!l.Combo && !l.Lista) {
      for (const char* n : {"Items", "Titulos"}) {
        const QMetaProperty p = Propiedad(o, n);
        // The type is checked because QVariant would convert some other types to a string list,
        // and the write would then hand back the wrong type.
        if (p.isValid() && p.isWritable() && p.metaType() == QMetaType::fromType<QStringList>()) {
          l.Entradas = p;
          break;
        }
      }
      if (!l.Entradas.isValid()) return std::nullopt;
    }
    l.Indice = Propiedad(o, "ItemIndex");
    return l;
  }
  QStringList Leer() const {
    QStringList r;
    if (Combo)
      for (int i = 0; i < Combo->count(); ++i) r << Combo->itemText(i);
    else if (Lista)
      for (int i = 0; i < Lista->count(); ++i) r << Lista->item(i)->text();
    else
      r = Entradas.read(O).toStringList();
    return r;
  }
  // Combo and list entries are changed in place, so their number and item data stay, and surplus
  // texts are ignored. The property form replaces the whole list.
  void Escribir(const QStringList& s) const {
    if (Combo)
      for (int i = 0; i < s.size() && i < Combo->count(); ++i) Combo->setItemText(i, s[i]);
    else if (Lista)
      for (int i = 0; i < s.size() && i < Lista->count(); ++i) Lista->item(i)->setText(s[i]);
    else
      Entradas.write(O, s);
  }
  int ItemIndex() const {
    if (Indice.isValid()) return Indice.read(O).toInt();
    if (Combo) return Combo->currentIndex();
    if (Lista) return Lista->currentRow();
    return -1;
  }
  void SetItemIndex(int i) const {
    if (Indice.isValid() && Indice.isWritable()) Indice.write(O, i);
    else if (Combo) Combo->setCurrentIndex(i);
    else if (Lista) Lista->setCurrentRow(i);
  }
  bool TieneIndice() const { return Combo || Lista || Indice.isValid(); }
};

// Null when the property is missing, holds null, or points to an object of another class.
template <class T>
T* ObjetoDe(const QObject* o, const char* propiedad) {
  const QMetaProperty p = Propiedad(o, propiedad);
  if (!p.isValid()) return nullptr;
  return qobject_cast<T*>(p.read(o).value<QObject*>());
}

// The dataset a component exposes: a data source's, or its "DataSet", or its "DataSource"'s.
TDataSet* DataSetExpuesto(const QObject* o) {
  if (auto* ds = qobject_cast<const TDataSource*>(o)) return ds->DataSet();
  // A "DataSet" property that is present but null falls through to "DataSource".
  if (auto* d = ObjetoDe<TDataSet>(o, "DataSet")) return d;
  if (auto* s = ObjetoDe<TDataSource>(o, "DataSource")) return s->DataSet();
  return nullptr;
}

QString CampoEnlazado(const QObject* o) {
  const QMetaProperty p = Propiedad(o, "DataField");
  return p.isValid() ? p.read(o).toString() : QString();
}

// The form's components: its named descendants, parents before children, in creation order.
QList<QObject*> Componentes(QObject* raiz) {
  QList<QObject*> r;
  // The search goes through all levels but does not return the root itself.
  const QList<QObject*> todos = raiz->findChildren<QObject*>();
  r.reserve(todos.size());
  for (QObject* o : todos) {
    const QString n = o->objectName();
    // Names beginning with "qt_" belong to Qt's internal helper objects, such as the inner stack
    // of a tab widget.
    if (!n.isEmpty() && !n.startsWith(QLatin1String("qt_"))) r << o;
  }
  return r;
}

// Blank text never matches. The result points into the dictionary, so it must not be kept after
// the dictionary changes.
const TQLanguage* Buscar(const TQLngDiccionario& d, const QString& texto) {
  const QString k = TQLngDefi::Clave(texto);
  if (k.isEmpty()) return nullptr;
  auto it = d.constFind(k);
  return it == d.constEnd() ? nullptr : &*it;
}

// Expects {"texto": {"traducciones": [{"original": "Nombre", "traducido": " Name "}]}}; this entry
// is stored under Clave("Nombre") as "Name". Missing or mistyped members read as empty, so they
// add nothing instead of failing.
void Cargar(const QJsonObject& raiz, const char* miembro, TQLngDiccionario& d) {
  const QJsonValue v = raiz.value(QLatin1String(miembro));
  if (!v.isObject()) return;
  for (const QJsonValue& e : v.toObject().value(QLatin1String("traducciones")).toArray()) {
    const QJsonObject o = e.toObject();
    const QString k = TQLngDefi::Clave(o.value(QLatin1String("original")).toString());
    if (k.isEmpty()) continue;
    d.insert(k, TQLanguage(o.value(QLatin1String("traducido")).toString().trimmed()));
  }
}

}  // namespace

// Overwrites the texts directly, with no record for RestaurarDisenados.
void TraducirTextosReporte(TReporte& reporte, const TBuscarTraduccion& buscar) {
  for (TObjetoReporte* o : reporte.TodosLosObjetos()) {
    if (o->Clase() != TObjetoReporte::TClase::Texto) continue;
    auto* t = static_cast<TTextoReporte*>(o);
    if (auto tr = buscar(t->Texto)) t->Texto = *tr;
  }
}

void RegistrarTraductorReporte(TTraductorReporte traductor) {
  // Empty functions are dropped, so Aplicar can call each one without testing it. They are tried
  // in order of registration.
  if (traductor) TraductoresReporte().push_back(std::move(traductor));
}

// ---------------------------------------------------------------- TQLngDefi

TQLngDefi::TQLngDefi(QObject* owner) : QObject(owner) {}
TQLngDefi::~TQLngDefi() = default;

void TQLngDefi::Construir() {
  // Set before parsing, so a malformed specification is not parsed again on each Translate. Its
  // dictionaries stay empty and nothing is translated.
  FConstruido = true;
  QJsonParseError e;
  const QJsonDocument doc = QJsonDocument::fromJson(FJsonText.toUtf8(), &e);
  if (e.error != QJsonParseError::NoError || !doc.isObject()) return;
  const QJsonObject raiz = doc.object();
  Cargar(raiz, "texto", FTextos);
  Cargar(raiz, "etiqueta", FEtiquetas);
  Cargar(raiz, "campo", FCampos);
}

void TQLngDefi::Translate(QObject* aForm) {
  if (!aForm || FJsonText.trimmed().isEmpty()) return;
  try {
    if (!FConstruido) Construir();
    // Texts go first because they are matched against what is on screen. The later passes match by
    // name or assigned label and overwrite: a field found both by its display label and by its
    // field name ends with the translation for the field name.
    if (!FTextos.isEmpty()) Aplicar(aForm, tT, FTextos);
    if (!FCampos.isEmpty()) Aplicar(aForm, tC, FCampos);
    if (!FEtiquetas.isEmpty()) Aplicar(aForm, tE, FEtiquetas);
  } catch (...) {
    // Translation never stops the form: what was translated stays, the rest as designed.
  }
}

// Writes a value only if it differs, and keeps one record for each object and key. Going from
// "Cliente" to "Customer" and then to "Client" leaves one record with designed "Cliente" and
// translated "Client".
void TQLngDefi::Cambiar(QObject* o, const QString& clave, const QVariant& nuevo, std::function<QVariant()> leer,
                        std::function<void(const QVariant&)> escribir) {
  const QVariant actual = leer();
  if (actual == nuevo) return;
  // Written before recording, so a writer that throws on a first change leaves no record.
  escribir(nuevo);
  for (TCambio& c : FCambios)
    if (c.Objeto == o && c.Clave == clave) {
      c.Traducido = nuevo;
      return;
    }
  FCambios.push_back({o, clave, actual, nuevo, std::move(leer), std::move(escribir)});
}

void TQLngDefi::RestaurarDisenados() {
  // Newest first, so that a text changed twice ends as designed.
  for (auto it = FCambios.rbegin(); it != FCambios.rend(); ++it) {
    // The stored functions hold plain pointers, so neither may be called once the object is gone.
    if (!it->Objeto) continue;
    try {
      // Restored only while the translated text is still there. If the program has since changed
      // "Customer" to "Customer 12", that text stays.
      if (it->Leer() == it->Traducido) it->Escribir(it->Disenado);
    } catch (...) {
    }
  }
  FCambios.clear();
}

// Runs one pass over the components. The text pass covers captions, hints, lists, reports and
// fields; the label pass covers controls with an active item in FControles; the field pass covers
// dataset fields and the labels attached to their editors.
void TQLngDefi::Aplicar(QObject* raiz, TTipo tipo, const TQLngDiccionario& dic) {
  const QList<QObject*> componentes = Componentes(raiz);
  auto caption = [this](QObject* o, const QString& s) {
    // The object is captured by value because Cambiar may keep both functions long after this call
    // returns.
    Cambiar(o, QStringLiteral("caption"), s, [o] { return QVariant(Caption(o).value_or(QString())); },
            [o](const QVariant& v) { SetCaption(o, v.toString()); });
  };
  auto hint = [this](QObject* o, const QString& s) {
    Cambiar(o, QStringLiteral("hint"), s, [o] { return QVariant(Hint(o).value_or(QString())); },
            [o](const QVariant& v) { SetHint(o, v.toString()); });
  };
  for (QObject* o : componentes) {
    // Captions and hints.
    if (tipo == tT) {
      if (auto c = Caption(o))
        if (const TQLanguage* t = Buscar(dic, *c)) caption(o, t->TRA_DUCC);
      if (auto h = Hint(o))
        if (const TQLanguage* t = Buscar(dic, *h)) hint(o, t->TRA_DUCC);
    } else if (tipo == tE) {
      // Matched by the assigned label, whatever the control shows now.
      if (const TQLngGdControlItem* it = FControles.ActivoDe(o))
        if (const TQLanguage* t = Buscar(dic, it->Etiqueta())) {
          if (Caption(o)) caption(o, t->TRA_DUCC);
          // A hint is only replaced, never added to a control that has none.
          if (auto h = Hint(o); h && !h->trimmed().isEmpty()) hint(o, t->TRA_DUCC);
        }
    }

    // List entries.
    if (tipo == tT || tipo == tE) {
      // A list that fails is skipped, so the remaining components are still translated.
      try {
        if (auto lista = TLista::De(o)) {
          QStringList entradas = lista->Leer();
          QStringList fuentes;
          if (tipo == tT) {
            fuentes = entradas;
          } else if (const TQLngGdControlItem* it = FControles.ActivoDe(o)) {
            // The label pass looks up the item's own strings, paired by position with the entries.
            // If they are all blank there are no sources and the list is left alone.
            if (!it->Strings().join(QString()).trimmed().isEmpty()) fuentes = it->Strings();
          }
          bool cambio = false;
          // The shorter list sets the limit: with 2 sources and 3 entries, the third entry keeps
          // its text.
          for (int i = 0; i < qMin(fuentes.size(), entradas.size()); ++i)
            if (const TQLanguage* t = Buscar(dic, fuentes[i])) {
              if (entradas[i] != t->TRA_DUCC) cambio = true;
              entradas[i] = t->TRA_DUCC;
            }
          if (cambio) {
            // Copied because the stored functions outlive the local optional.
            const TLista l = *lista;
            Cambiar(o, QStringLiteral("lista"), entradas, [l] { return QVariant(l.Leer()); },
                    [l](const QVariant& v) {
                      // Replacing the entries can move the selection, so the index is read first
                      // and put back only if it moved. Restoring uses the same writer and so keeps
                      // the selection too.
                      const int indice = l.ItemIndex();
                      l.Escribir(v.toStringList());
                      if (l.TieneIndice() && l.ItemIndex() != indice) l.SetItemIndex(indice);
                    });
          }
        }
      } catch (...) {
      }
    }

    // Reports.
    if (tipo == tT) {
      const auto buscar = [&dic](const QString& s) -> std::optional<QString> {
        if (const TQLanguage* t = Buscar(dic, s)) return t->TRA_DUCC;
        return std::nullopt;
      };
      const QVariant r = o->property("Reporte");
      // Only this exact type is handled here. A null report of this type is skipped without asking
      // the registered translators, which see only components without such a property.
      if (r.metaType() == QMetaType::fromType<TReporte*>()) {
        if (TReporte* rep = r.value<TReporte*>()) {
          for (TObjetoReporte* x : rep->TodosLosObjetos()) {
            if (x->Clase() != TObjetoReporte::TClase::Texto) continue;
            // The cast relies on the class check above. The text object's address is part of the
            // key, giving each text of the report its own record under the component.
            auto* t = static_cast<TTextoReporte*>(x);
            if (auto tr = buscar(t->Texto))
              Cambiar(o, QStringLiteral("reporte:%1").arg(quintptr(t)), *tr, [t] { return QVariant(t->Texto); },
                      [t](const QVariant& v) { t->Texto = v.toString(); });
          }
        }
      } else {
        // Stops at the first translator that reports it handled the component.
        for (const TTraductorReporte& tr : TraductoresReporte())
          if (tr(o, buscar)) break;
      }
    }

    // Fields of the dataset the component exposes.
    if (tipo == tT || tipo == tC) {
      TDataSet* ds = DataSetExpuesto(o);
      // Skips to the next component, so any step added after this block would be missed by
      // components without a dataset.
      if (!ds) continue;
      // A dataset shared by several controls is walked once for each. In the field pass the
      // repeats find the label already equal, and Cambiar returns at once.
      for (TField* f : ds->Fields()) {
        const TQLanguage* t = Buscar(dic, tipo == tT ? f->DisplayLabel() : f->FieldName());
        if (!t) continue;
        Cambiar(f, QStringLiteral("etiqueta"), t->TRA_DUCC, [f] { return QVariant(f->DisplayLabel()); },
                [f](const QVariant& v) { f->SetDisplayLabel(v.toString()); });
        if (tipo != tC) continue;
        const QString campo = Clave(f->FieldName());
        // Also translates a label whose buddy edits this field. The match is by field name alone,
        // not by dataset. The name is never blank here, since Buscar refuses empty keys, so a
        // buddy with no "DataField" does not match.
        for (QObject* c : componentes) {
          auto* l = qobject_cast<QLabel*>(c);
          if (l && l->buddy() && Clave(CampoEnlazado(l->buddy())) == campo) caption(l, t->TRA_DUCC);
        }
      }
    }
  }
}
