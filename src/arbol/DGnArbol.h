#pragma once
// The tree picker's node cache: one record per node of an organisation tree, held in one array and
// shown through a Qt item model. Children are loaded on demand (one query per node, once) or the
// whole tree at once, level by level, each node hung under its parent found by number in a hash.
#include <QAbstractItemModel>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QString>
#include <functional>
#include <vector>

// What the tree holds of a node.
struct TNodoNivel {
  int RmtAniv = 0;  // node number, unique in the tree
  int RmtAnte = 0;  // parent's number, 0 at the top
  int CodNive = 0;  // code within its level
  int NumNive = 0;  // level, 1 .. 7
  QString NomNive;
};

// Trees have at most this many levels.
inline constexpr int KMaxNiveles = 7;

// "[" + code + " - " + number + "] " + name.
QString TextoNodo(const TNodoNivel& n);

// The level images: a strip of 16 x 16 pictures drawn on olive, olive made transparent; a node of
// level L shows picture L - 1.
const QList<QPixmap>& ImagenesNiveles();

class TModeloArbol : public QAbstractItemModel {
  Q_OBJECT
 public:
  // The children of a node, given the parent's number (0 for the top level), in display order.
  using TCargaHijos = std::function<std::vector<TNodoNivel>(int rmtAnte)>;
  // Every node of one level (1 .. 7), ordered by parent.
  using TCargaNivel = std::function<std::vector<TNodoNivel>(int nivel)>;

  explicit TModeloArbol(QObject* parent = nullptr);

  TCargaHijos CargaHijos;
  // Called with the message of an error raised while the view asked for children (expanding).
  std::function<void(const QString&)> AlFallar;

  // ---- the cache, by node index (0 .. Cantidad()-1; indices stay valid until the next Limpiar)
  void Limpiar();
  int Cantidad() const { return int(FNodos.size()); }
  const TNodoNivel& Nodo(int i) const { return FNodos[size_t(i)].Datos; }
  int Padre(int i) const { return FNodos[size_t(i)].Padre; }  // -1 for a top node
  int CantidadHijos(int i) const { return int(Hijos(i).size()); }
  int Hijo(int i, int fila) const { return Hijos(i)[size_t(fila)]; }  // i = -1: the top level
  // The children of node i (-1: the top level) have been read.
  bool HijosCargados(int i) const { return i < 0 ? FRaizCargada : FNodos[size_t(i)].Cargado; }
  // Reads the children of node i (-1: the top level) unless they were read already; raises what
  // the loader raises and then leaves the node unread.
  void CargarHijos(int i);
  // Replaces the cache with the whole tree: levels 1 to 7 in turn, each node under the node read
  // before it whose number is its parent's (at the top when there is none). `entreNiveles` runs
  // after each level (to keep the interface alive).
  void CargarCompleto(const TCargaNivel& cargaNivel, const std::function<void()>& entreNiveles = {});
  // The first node in tree order, and the node after i (depth first); -1 when there is none.
  int Primero() const { return FRaiz.empty() ? -1 : FRaiz.front(); }
  int Siguiente(int i) const;
  // The names from the top ancestor down to node i.
  QStringList Ruta(int i) const;
  // Memory the cache holds, in bytes (records, names, child lists, the number hash).
  qint64 BytesUsados() const;

  QModelIndex IndiceDe(int i) const;
  int NodoDe(const QModelIndex& indice) const;  // -1 for an invalid index
  void SetFuente(const QFont& f) { FFuente = f; }

  // ---- QAbstractItemModel
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  struct TNodo {
    TNodoNivel Datos;
    int Padre = -1;
    int Fila = 0;  // position under its parent
    bool Cargado = false;
    std::vector<int> Hijos;
  };
  const std::vector<int>& Hijos(int i) const { return i < 0 ? FRaiz : FNodos[size_t(i)].Hijos; }
  std::vector<int>& Hijos(int i) { return i < 0 ? FRaiz : FNodos[size_t(i)].Hijos; }
  // A node without children is known only once read; below the last level there are none.
  bool PuedeTenerHijos(int i) const;

  std::vector<TNodo> FNodos;
  std::vector<int> FRaiz;
  bool FRaizCargada = false;
  QHash<int, int> FPorNumero;  // node number -> index, filled by the full load
  QFont FFuente;
};
