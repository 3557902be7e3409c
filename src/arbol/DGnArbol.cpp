/*
 * Keeps an organisation tree in the flat array FNodos and serves it to Qt views, with labels and
 * drawn level icons. Nodes refer to each other by array index, and a model index carries that
 * number plus one. Children arrive either through fetchMore and CargarHijos, which append to the
 * array, or through CargarCompleto, which replaces it whole. Both keep one rule that navigation
 * relies on: a node's Fila is its position in its parent's child list, or in FRaiz at the top.
 */
#include "DGnArbol.h"

#include <QBitmap>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "Excepciones.h"

// Code 3, number 41 and name "Ventas" give "[3 - 41] Ventas".
QString TextoNodo(const TNodoNivel& n) {
  return QLatin1Char('[') + QString::number(n.CodNive) + QStringLiteral(" - ") + QString::number(n.RmtAniv) +
         QStringLiteral("] ") + n.NomNive;
}

namespace {

// The strip "Hojas": seven leaves, darker and smaller down the levels, drawn without antialiasing
// so that the olive background is masked out cleanly.
QImage TiraHojas() {
  // ImagenesNiveles masks out this exact colour, so the two values must change together.
  const QColor oliva(128, 128, 0);
  static const QRgb colores[KMaxNiveles] = {0x1F4E79, 0x2E75B6, 0x00B050, 0x70AD47, 0xC55A11, 0xBF8F00, 0x7F6000};
  QImage tira(16 * KMaxNiveles, 16, QImage::Format_RGB32);
  tira.fill(oliva);
  QPainter p(&tira);
  p.setRenderHint(QPainter::Antialiasing, false);
  for (int l = 0; l < KMaxNiveles; ++l) {
    const int x = 16 * l;
    // Gives 0 for l = 0 to 2, 1 for 3 to 5 and 2 for 6, so the leaf's left tip moves in from x + 2
    // to x + 4.
    const int m = l / 3;  // deeper levels draw a smaller leaf
    QPainterPath hoja;
    hoja.moveTo(x + 2 + m, 14 - m);
    hoja.cubicTo(x + 2 + m, 5, x + 8, 2 + m, x + 14 - m, 2 + m);
    hoja.cubicTo(x + 14 - m, 9, x + 10, 14 - m, x + 2 + m, 14 - m);
    p.setPen(QColor(colores[l]).darker(150));
    p.setBrush(QColor(colores[l]));
    p.drawPath(hoja);
    p.setPen(QColor(colores[l]).lighter(160));
    p.drawLine(x + 4 + m, 12 - m, x + 12 - m, 4 + m);
  }
  return tira;
}

}  // namespace

const QList<QPixmap>& ImagenesNiveles() {
  // Built on the first call and then shared, because a QPixmap can only be made once the GUI
  // application exists.
  static const QList<QPixmap> imagenes = [] {
    const QImage tira = TiraHojas();
    QList<QPixmap> r;
    for (int l = 0; l < KMaxNiveles; ++l) {
      QPixmap px = QPixmap::fromImage(tira.copy(16 * l, 0, 16, 16));
      px.setMask(px.createMaskFromColor(QColor(128, 128, 0), Qt::MaskInColor));
      r << px;
    }
    return r;
  }();
  return imagenes;
}

TModeloArbol::TModeloArbol(QObject* parent) : QAbstractItemModel(parent) {}

void TModeloArbol::Limpiar() {
  beginResetModel();
  FNodos = {};
  FRaiz = {};
  FRaizCargada = false;
  FPorNumero = {};
  endResetModel();
}

// A node already read answers from its real child list; an unread one is assumed to have children
// unless it is on the last level, which lets the view offer to expand it before any query.
bool TModeloArbol::PuedeTenerHijos(int i) const {
  const TNodo& n = FNodos[size_t(i)];
  return n.Cargado ? !n.Hijos.empty() : n.Datos.NumNive < KMaxNiveles;
}

void TModeloArbol::CargarHijos(int i) {
  if (HijosCargados(i) || !CargaHijos) return;
  // Runs before anything in the model changes, so an exception from the loader leaves the node
  // unread and a later call tries again.
  std::vector<TNodoNivel> hijos = CargaHijos(i < 0 ? 0 : FNodos[size_t(i)].Datos.RmtAniv);
  const QModelIndex padre = IndiceDe(i);
  const int primero = CantidadHijos(i);
  if (!hijos.empty()) beginInsertRows(padre, primero, primero + int(hijos.size()) - 1);
  FNodos.reserve(FNodos.size() + hijos.size());
  Hijos(i).reserve(Hijos(i).size() + hijos.size());
  for (TNodoNivel& h : hijos) {
    TNodo n;
    n.Datos = std::move(h);
    n.Padre = i;
    // Row and index are both taken before the appends below: with 10 nodes cached and no children
    // yet, three new ones get rows 0, 1, 2 and indices 10, 11, 12.
    n.Fila = CantidadHijos(i);
    Hijos(i).push_back(int(FNodos.size()));
    FNodos.push_back(std::move(n));
  }
  if (i < 0)
    FRaizCargada = true;
  else
    FNodos[size_t(i)].Cargado = true;
  // The elements were moved from, but the vector keeps its size, so this test matches the one that
  // opened the insertion.
  if (!hijos.empty())
    endInsertRows();
  else if (i >= 0)
    emit dataChanged(padre, padre);  // the view drops the expand mark of a leaf
}

void TModeloArbol::CargarCompleto(const TCargaNivel& cargaNivel, const std::function<void()>& entreNiveles) {
  // Built aside and swapped in at the end, so the view never sees a half-built tree.
  std::vector<TNodo> nodos;
  std::vector<int> raiz;
  QHash<int, int> porNumero;
  for (int nivel = 1; nivel <= KMaxNiveles; ++nivel) {
    // If the loader throws at some level, only the local containers are lost and the tree on show
    // stays as it was.
    std::vector<TNodoNivel> filas = cargaNivel(nivel);
    nodos.reserve(nodos.size() + filas.size());
    porNumero.reserve(qsizetype(nodos.size() + filas.size()));
    for (TNodoNivel& f : filas) {
      TNodo n;
      n.Datos = std::move(f);
      // Marked as read even without children, so the view never queries these nodes one by one.
      n.Cargado = true;
      int padre = -1;
      if (n.Datos.RmtAnte != 0) {
        const auto it = porNumero.constFind(n.Datos.RmtAnte);
        if (it != porNumero.cend()) padre = it.value();
      }
      const int yo = int(nodos.size());
      // This reference may point inside `nodos`, so it must not be used after the push_back that
      // ends the pass.
      std::vector<int>& hermanos = padre < 0 ? raiz : nodos[size_t(padre)].Hijos;
      n.Padre = padre;
      n.Fila = int(hermanos.size());
      hermanos.push_back(yo);
      // The first node of a number wins, as a scan from the first node would find it.
      if (!porNumero.contains(n.Datos.RmtAniv)) porNumero.insert(n.Datos.RmtAniv, yo);
      nodos.push_back(std::move(n));
    }
    // The model still holds the previous tree here, so a repaint during this call shows consistent
    // data.
    if (entreNiveles) entreNiveles();
  }
  beginResetModel();
  FNodos = std::move(nodos);
  FRaiz = std::move(raiz);
  FRaizCargada = true;
  FPorNumero = std::move(porNumero);
  endResetModel();
}

// Goes down to the first child, otherwise climbs until some ancestor has a next sibling. If A has
// children B and C, and B has only D, the node after D is C. Only cached nodes are visited;
// nothing is loaded.
int TModeloArbol::Siguiente(int i) const {
  if (i < 0) return -1;
  if (!FNodos[size_t(i)].Hijos.empty()) return FNodos[size_t(i)].Hijos.front();
  for (int n = i; n >= 0; n = FNodos[size_t(n)].Padre) {
    const TNodo& x = FNodos[size_t(n)];
    const std::vector<int>& hermanos = Hijos(x.Padre);
    if (size_t(x.Fila) + 1 < hermanos.size()) return hermanos[size_t(x.Fila) + 1];
  }
  return -1;
}

QStringList TModeloArbol::Ruta(int i) const {
  QStringList r;
  for (int n = i; n >= 0; n = FNodos[size_t(n)].Padre) r.prepend(FNodos[size_t(n)].Datos.NomNive);
  return r;
}

// An estimate that counts reserved capacity, not just what is in use; a name with capacity 9 adds
// 16 + 2 * 10 = 36 bytes.
qint64 TModeloArbol::BytesUsados() const {
  qint64 b = qint64(FNodos.capacity() * sizeof(TNodo)) + qint64(FRaiz.capacity() * sizeof(int));
  for (const TNodo& n : FNodos) {
    b += qint64(n.Hijos.capacity() * sizeof(int));
    // A name's buffer: header and UTF-16 text with its terminator.
    if (!n.Datos.NomNive.isNull()) b += 16 + 2 * (n.Datos.NomNive.capacity() + 1);
  }
  // A QHash node of two ints plus its slot, roughly.
  b += FPorNumero.size() * 12 + FPorNumero.capacity() * 2;
  return b;
}

QModelIndex TModeloArbol::IndiceDe(int i) const {
  if (i < 0 || i >= Cantidad()) return {};
  // Node 0 travels as id 1, and NodoDe takes the one off again. Since the id is a number and not a
  // pointer, indexes survive a reallocation of FNodos.
  return createIndex(FNodos[size_t(i)].Fila, 0, quintptr(i) + 1);
}

int TModeloArbol::NodoDe(const QModelIndex& indice) const {
  if (!indice.isValid() || indice.model() != this) return -1;
  return int(indice.internalId()) - 1;
}

QModelIndex TModeloArbol::index(int row, int column, const QModelIndex& parent) const {
  const int p = NodoDe(parent);
  if (column != 0 || row < 0 || row >= CantidadHijos(p)) return {};
  return createIndex(row, 0, quintptr(Hijo(p, row)) + 1);
}

QModelIndex TModeloArbol::parent(const QModelIndex& child) const {
  const int n = NodoDe(child);
  return n < 0 ? QModelIndex() : IndiceDe(FNodos[size_t(n)].Padre);
}

int TModeloArbol::rowCount(const QModelIndex& parent) const {
  // By Qt's convention only column 0 has children.
  if (parent.column() > 0) return 0;
  return CantidadHijos(NodoDe(parent));
}

int TModeloArbol::columnCount(const QModelIndex&) const { return 1; }

QVariant TModeloArbol::data(const QModelIndex& index, int role) const {
  const int n = NodoDe(index);
  if (n < 0) return {};
  const TNodoNivel& d = FNodos[size_t(n)].Datos;
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return TextoNodo(d);
    case Qt::DecorationRole:
      // Level 3 shows picture 2; a level outside the range gets no icon instead of indexing past
      // the list.
      if (d.NumNive >= 1 && d.NumNive <= KMaxNiveles) return ImagenesNiveles()[d.NumNive - 1];
      return {};
    case Qt::FontRole:
      return FFuente;
    default:
      return {};
  }
}

Qt::ItemFlags TModeloArbol::flags(const QModelIndex& index) const {
  const int n = NodoDe(index);
  if (n < 0) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Changes as nodes are read, which is why CargarHijos emits dataChanged for a node that turns
  // out to be a leaf.
  if (!PuedeTenerHijos(n)) f |= Qt::ItemNeverHasChildren;
  return f;
}

bool TModeloArbol::hasChildren(const QModelIndex& parent) const {
  const int n = NodoDe(parent);
  if (n < 0) return !FRaiz.empty();
  return PuedeTenerHijos(n);
}

// The top level is read by the picker when a tree is chosen, never by the view on its own.
bool TModeloArbol::canFetchMore(const QModelIndex& parent) const {
  const int n = NodoDe(parent);
  return n >= 0 && !FNodos[size_t(n)].Cargado && FNodos[size_t(n)].Datos.NumNive < KMaxNiveles;
}

void TModeloArbol::fetchMore(const QModelIndex& parent) {
  const int n = NodoDe(parent);
  if (n < 0) return;
  // Qt's view code calls this, so loader errors are caught here: EAbort ends quietly and others go
  // to AlFallar. The node stays unread, so it can be fetched again.
  try {
    CargarHijos(n);
  } catch (const EAbort&) {
  } catch (const Exception& e) {
    if (AlFallar) AlFallar(e.Message());
  }
}
