// The level tree picker on the demo trees and on a generated tree, on both engines: the trees
// offered, children read once per node, the full load for searching, the searches and their
// messages, the accepted node with its level path, and the window at larger fonts and from the keyboard.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <map>

#include "BasesPrueba.h"
#include "DBLookupCombo.h"
#include "DatosDemo.h"
#include "Dialogos.h"
#include "Fuentes.h"
#include "RemoteServer.h"
#include "ServidorAplicacion.h"
#include "ServidorDelegado.h"
#include "UArbol.h"

namespace {

// Every read of the picker's statements, with the parent or level it asked for.
class TServidorContador : public TServidorDelegado {
 public:
  using TServidorDelegado::TServidorDelegado;
  TDataPacket AS_GetRecords(const QString& p, int c, int o, const QString& t, const TPacketParams& pr) override {
    for (const TPacketParam& x : pr) {
      if (x.Name == QLatin1String("P_RMT_ANTE")) Hijos << x.Value.toInt();
      if (x.Name == QLatin1String("P_NUM_NIVE")) Niveles << x.Value.toInt();
    }
    if (t.contains(QLatin1String("GN_ARBOL"))) ++Arboles;
    return TServidorDelegado::AS_GetRecords(p, c, o, t, pr);
  }
  void Limpiar() {
    Hijos.clear();
    Niveles.clear();
    Arboles = 0;
  }
  QList<int> Hijos;    // QryNodos: P_RMT_ANTE of each read
  QList<int> Niveles;  // QryGnAnive: P_NUM_NIVE of each read
  int Arboles = 0;     // QryGnArbol reads
};

// A node as the database holds it, and whether the picker lists it.
struct TNodoBd {
  int Numero = 0, Padre = 0, Codigo = 0, Nivel = 0;
  QString Nombre;
  bool Listado = false;
};

// The tree read straight from the tables (not through the picker's statements).
struct TArbolBd {
  std::map<int, TNodoBd> Nodos;  // by number

  // The listed children of a node, by number.
  QList<int> Hijos(int padre) const {
    QList<int> r;
    for (const auto& [n, x] : Nodos)
      if (x.Listado && x.Padre == padre) r << n;
    return r;
  }
  // The fully loaded tree in depth-first order: listed nodes by level, parent and number, each
  // under its parent when that was placed before it, else at the top.
  QList<int> OrdenCompleto() const {
    QList<const TNodoBd*> porNivel;
    for (const auto& [n, x] : Nodos)
      if (x.Listado) porNivel << &x;
    std::stable_sort(porNivel.begin(), porNivel.end(), [](const TNodoBd* a, const TNodoBd* b) {
      return std::tie(a->Nivel, a->Padre, a->Numero) < std::tie(b->Nivel, b->Padre, b->Numero);
    });
    std::map<int, QList<int>> hijos;
    QList<int> raiz;
    std::map<int, bool> puesto;
    for (const TNodoBd* x : porNivel) {
      if (x->Padre != 0 && puesto.count(x->Padre))
        hijos[x->Padre] << x->Numero;
      else
        raiz << x->Numero;
      puesto[x->Numero] = true;
    }
    QList<int> r;
    std::function<void(int)> visitar = [&](int n) {
      r << n;
      for (int h : hijos[n]) visitar(h);
    };
    for (int n : raiz) visitar(n);
    return r;
  }
};

TArbolBd LeerArbolBd(TMotor& db, int empresa, int arbol, const QString& ide) {
  TArbolBd a;
  QSqlQuery q = db.Ejecutar(QStringLiteral("SELECT RMT_ANIV, RMT_ANTE, COD_NIVE, NUM_NIVE, IDE_NIVE, EST_ACTI, PER_MOVI FROM GN_ANIVE "
                                           "WHERE COD_EMPR = ? AND COD_ARBO = ? AND IDE_ARBO = ?"),
                            {empresa, arbol, ide});
  std::map<std::tuple<int, int, int>, int> porClave;
  while (q.next()) {
    TNodoBd n;
    n.Numero = q.value(0).toInt();
    n.Padre = q.value(1).toInt();
    n.Codigo = q.value(2).toInt();
    n.Nivel = q.value(3).toInt();
    const QString est = q.value(5).toString().trimmed();
    n.Listado = (est.isEmpty() || est == QLatin1String("N")) && q.value(6).toString() == QLatin1String("S");
    porClave[{n.Nivel, n.Codigo, q.value(4).toInt()}] = n.Numero;
    a.Nodos[n.Numero] = n;
  }
  QSqlQuery nom = db.Ejecutar(QStringLiteral("SELECT NUM_NIVE, COD_NIVE, IDE_NIVE, NOM_NIVE FROM GN_NIVEL "
                                             "WHERE COD_EMPR = ? AND COD_ARBO = ? AND IDE_ARBO = ?"),
                              {empresa, arbol, ide});
  while (nom.next()) {
    const auto it = porClave.find({nom.value(0).toInt(), nom.value(1).toInt(), nom.value(2).toInt()});
    if (it != porClave.end()) a.Nodos[it->second].Nombre = nom.value(3).toString();
  }
  return a;
}

// The numbers of a parent's children as the picker shows them.
QList<int> HijosVista(const TModeloArbol& m, int nodo) {
  QList<int> r;
  for (int i = 0; i < m.CantidadHijos(nodo); ++i) r << m.Nodo(m.Hijo(nodo, i)).RmtAniv;
  return r;
}

QList<int> OrdenVista(const TModeloArbol& m) {
  QList<int> r;
  for (int n = m.Primero(); n >= 0; n = m.Siguiente(n)) r << m.Nodo(n).RmtAniv;
  return r;
}

int IndicePorNumero(const TModeloArbol& m, int numero) {
  for (int i = 0; i < m.Cantidad(); ++i)
    if (m.Nodo(i).RmtAniv == numero) return i;
  return -1;
}

class PruebaArbol : public PruebaMotor {
 protected:
  void SetUp() override {
    PruebaMotor::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Servidor = std::make_shared<TServidorContador>(std::make_shared<TServidorAplicacion>(Base->Config()));
    Conexion = std::make_unique<TLocalConnection>(Servidor);
    Conexion->Open();
    Db = Base->Conectar();
    Guion = std::make_shared<TDialogosPrueba>();
    Anterior = FijarDialogos(Guion);
  }
  void TearDown() override {
    if (Guion) FijarDialogos(Anterior);
  }
  // A picker of company `empresa`'s "BI" trees, shown, with tree `arbol` chosen (0: none).
  std::unique_ptr<TFrmGnArbol> Abrir(int empresa, int arbol) {
    auto f = std::make_unique<TFrmGnArbol>(nullptr, QStringLiteral("BI"), empresa, Conexion.get());
    f->show();
    f->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(f.get()));
    if (arbol != 0) Elegir(*f, [&](int, int cod) { return cod == arbol; });
    return f;
  }
  // Chooses the first tree of the combo that `cual(company, code)` accepts, as a user would.
  template <class F>
  void Elegir(TFrmGnArbol& f, F cual) {
    for (int i = 0; i < f.CmbArbol->count(); ++i) {
      f.CmbArbol->ElegirItem(i);
      if (cual(f.QryGnArbol->FieldByName("COD_EMPR")->AsInteger(), f.QryGnArbol->FieldByName("COD_ARBO")->AsInteger())) {
        emit f.CmbArbol->activated(i);
        return;
      }
    }
    FAIL() << "no such tree in the combo";
  }
  void Marcar(TFrmGnArbol& f) { QTest::mouseClick(f.ChkBuscar, Qt::LeftButton, {}, QPoint(6, f.ChkBuscar->height() / 2)); }
  void Buscar(TFrmGnArbol& f, int campo, const QString& filtro) {
    f.CmbCampo->setCurrentIndex(campo);
    f.EdtFiltro->setText(filtro);
    QTest::mouseClick(f.SpbBuscar, Qt::LeftButton);
  }
  QStringList Mensajes() const { return Guion->TextosMostrados(); }

  std::shared_ptr<TServidorContador> Servidor;
  std::unique_ptr<TLocalConnection> Conexion;
  std::unique_ptr<TMotor> Db;
  std::shared_ptr<TDialogosPrueba> Guion;
  std::shared_ptr<IServicioDialogos> Anterior;
};

TEST(SentenciasArbol, TextosAlBlanco) {
  const QStringList nodos = SentenciaNodos();
  ASSERT_EQ(nodos.size(), 16);
  EXPECT_EQ(nodos[0], "SELECT A.RMT_ANTE, A.RMT_ANIV, A.COD_NIVE, A.NUM_NIVE, A.IDE_NIVE,");
  EXPECT_EQ(nodos[12], "  AND (A.RMT_ANTE = :P_RMT_ANTE)");
  EXPECT_EQ(nodos[13], "  AND ((A.EST_ACTI IS NULL) OR (A.EST_ACTI = 'N') OR (RTRIM(A.EST_ACTI) = ''))");
  EXPECT_EQ(nodos[15], "ORDER BY A.RMT_ANTE, A.RMT_ANIV");
  QStringList nivel = SentenciaGnAnive();
  EXPECT_EQ(nivel[12], "  AND (A.NUM_NIVE = :P_NUM_NIVE)");
  EXPECT_EQ(nivel[15], "ORDER BY A.RMT_ANTE, A.NUM_NIVE, A.RMT_ANIV");
  nivel[12] = nodos[12];
  nivel[15] = nodos[15];
  EXPECT_EQ(nivel, nodos);
  const QString cabeza = " SELECT * FROM GN_ARBOL            WHERE (IDE_ARBO = :P_IDE_ARBO)     AND (CAP_FIJA = 'S')";
  EXPECT_EQ(SentenciaArboles(0), QStringList{cabeza});
  EXPECT_EQ(SentenciaArboles(3), (QStringList{cabeza, " AND (COD_EMPR = :P_COD_EMPR)"}));
  EXPECT_EQ(SentenciaArbolFijo(), QStringList{" SELECT * FROM GN_ARBOL            WHERE (COD_EMPR = :P_COD_EMPR)     AND "
                                              "(IDE_ARBO = :P_IDE_ARBO)     AND (COD_ARBO = :P_COD_ARBO)     AND (CAP_FIJA = 'S')"});
}

TEST_P(PruebaArbol, OfreceLosArbolesDeLaEmpresaOLosDeTodasPorNombre) {
  // Company 1: its offered "BI" trees only (not the one closed to capture, not the other kind).
  auto f = Abrir(1, 0);
  EXPECT_EQ(f->windowTitle(), "Selección de Niveles");
  EXPECT_EQ(f->size(), QSize(364, 479));
  EXPECT_EQ(f->CmbArbol->KeyField(), "COD_ARBO");
  EXPECT_TRUE(f->CmbArbol->isEnabled());
  QStringList nombres;
  for (int i = 0; i < f->CmbArbol->count(); ++i) nombres << f->CmbArbol->itemText(i);
  nombres.sort();
  EXPECT_EQ(nombres, (QStringList{"ESTRUCTURA DE PROYECTOS", "ESTRUCTURA ORGANIZACIONAL"}));
  EXPECT_EQ(f->CmbArbol->currentIndex(), -1);
  EXPECT_EQ(f->Modelo->rowCount(), 0);
  EXPECT_FALSE(f->GrpBuscar->isEnabled());
  EXPECT_FALSE(f->EdtFiltro->isEnabled());
  EXPECT_EQ(Servidor->Hijos.size(), 0);

  // Company 0: the trees of every company, keyed by name. The demo's companies all call their
  // tree "ESTRUCTURA ORGANIZACIONAL": each item still opens its own company's tree.
  auto todas = Abrir(0, 0);
  EXPECT_EQ(todas->CmbArbol->KeyField(), "NOM_ARBO");
  QSqlQuery q = Db->Ejecutar("SELECT COUNT(*) FROM GN_ARBOL WHERE IDE_ARBO = 'BI' AND CAP_FIJA = 'S'");
  ASSERT_TRUE(q.next());
  EXPECT_EQ(todas->CmbArbol->count(), q.value(0).toInt());
  EXPECT_EQ(todas->CmbArbol->count(), 5);
  for (int empresa : {1, 2, 3, 4}) {
    SCOPED_TRACE(empresa);
    Elegir(*todas, [&](int e, int c) { return e == empresa && c == 1; });
    EXPECT_EQ(todas->CmbArbol->KeyValue().toString(), "ESTRUCTURA ORGANIZACIONAL");
    EXPECT_EQ(HijosVista(*todas->Modelo, -1), LeerArbolBd(*Db, empresa, 1, "BI").Hijos(0));
    todas->VstArbol->setCurrentIndex(todas->Modelo->IndiceDe(0));
    todas->BtnAceptarClick();
    EXPECT_EQ(todas->gSmCodEmpr, empresa);
    EXPECT_EQ(todas->gInCodArbo, 1);
  }
}

TEST_P(PruebaArbol, ElArbolFijoVienePreseleccionadoYElComboDeshabilitado) {
  TFrmGnArbol f(nullptr, 2, QStringLiteral("BI"), 1, Conexion.get());
  EXPECT_EQ(Servidor->Arboles, 0);  // nothing is read before the window shows
  f.show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(f.CmbArbol->isEnabled());
  EXPECT_EQ(f.CmbArbol->KeyField(), "COD_ARBO");
  EXPECT_EQ(f.CmbArbol->count(), 1);
  EXPECT_EQ(f.CmbArbol->currentText(), "ESTRUCTURA DE PROYECTOS");
  EXPECT_TRUE(f.ArbolSeleccionado());
  EXPECT_FALSE(f.gBoArbolCargado);
  EXPECT_EQ(Servidor->Hijos, QList<int>{0});
  EXPECT_EQ(HijosVista(*f.Modelo, -1), LeerArbolBd(*Db, 1, 2, "BI").Hijos(0));

  // A fixed tree that is not offered shows nothing to choose.
  TFrmGnArbol cerrado(nullptr, 3, QStringLiteral("BI"), 1, Conexion.get());
  cerrado.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(cerrado.CmbArbol->count(), 0);
  EXPECT_FALSE(cerrado.ArbolSeleccionado());
  EXPECT_EQ(cerrado.Modelo->rowCount(), 0);
}

TEST_P(PruebaArbol, LosHijosSeLeenUnaVezPorNodo) {
  auto f = Abrir(1, 1);
  const TArbolBd bd = LeerArbolBd(*Db, 1, 1, "BI");
  TModeloArbol& m = *f->Modelo;
  EXPECT_EQ(Servidor->Hijos, QList<int>{0});
  ASSERT_EQ(HijosVista(m, -1), bd.Hijos(0));
  ASSERT_GT(m.rowCount(), 0);
  const QModelIndex primero = m.index(0, 0);
  const TNodoBd& raiz = bd.Nodos.at(m.Nodo(0).RmtAniv);
  EXPECT_EQ(primero.data().toString(), QStringLiteral("[%1 - %2] %3").arg(raiz.Codigo).arg(raiz.Numero).arg(raiz.Nombre));
  EXPECT_FALSE(primero.data(Qt::DecorationRole).value<QPixmap>().isNull());

  // A double click reads the node's children once; expanding and double-clicking again does not.
  f->VstArbol->scrollTo(primero);
  const QRect celda = f->VstArbol->visualRect(primero);
  QTest::mouseClick(f->VstArbol->viewport(), Qt::LeftButton, {}, celda.center());
  QTest::mouseDClick(f->VstArbol->viewport(), Qt::LeftButton, {}, celda.center());
  EXPECT_EQ(Servidor->Hijos, (QList<int>{0, raiz.Numero}));
  EXPECT_TRUE(f->VstArbol->isExpanded(primero));
  EXPECT_EQ(HijosVista(m, 0), bd.Hijos(raiz.Numero));
  QTest::mouseDClick(f->VstArbol->viewport(), Qt::LeftButton, {}, celda.center());
  f->VstArbol->expand(primero);
  f->VstArbol->collapse(primero);
  f->VstArbol->expandAll();  // every loaded node once more: no node is read twice
  QList<int> vistos = Servidor->Hijos;
  std::sort(vistos.begin(), vistos.end());
  EXPECT_EQ(std::adjacent_find(vistos.begin(), vistos.end()), vistos.end()) << "a node was read twice";

  // A listed node without listed children is read once too; then it shows as a leaf.
  int hoja = -1;
  for (int i = 0; i < m.Cantidad() && hoja < 0; ++i)
    if (m.HijosCargados(i) && m.CantidadHijos(i) == 0) hoja = i;
  if (hoja < 0) {
    for (int i = 0; i < m.Cantidad() && hoja < 0; ++i)
      if (bd.Hijos(m.Nodo(i).RmtAniv).isEmpty() && m.Nodo(i).NumNive < KMaxNiveles) hoja = i;
    ASSERT_GE(hoja, 0);
    f->CargarHijos(hoja);
  }
  const int lecturas = int(Servidor->Hijos.size());
  f->VstArbol->expand(m.IndiceDe(hoja));
  f->CargarHijos(hoja);
  EXPECT_EQ(Servidor->Hijos.size(), lecturas);
  EXPECT_FALSE(m.hasChildren(m.IndiceDe(hoja)));
  // Inactive nodes and nodes closed to movements never show.
  for (int i = 0; i < m.Cantidad(); ++i) EXPECT_TRUE(bd.Nodos.at(m.Nodo(i).RmtAniv).Listado) << m.Nodo(i).RmtAniv;
}

TEST_P(PruebaArbol, BuscarCargaElArbolEnteroUnaVezNivelPorNivel) {
  auto f = Abrir(1, 1);
  const TArbolBd bd = LeerArbolBd(*Db, 1, 1, "BI");
  Servidor->Limpiar();
  Marcar(*f);
  EXPECT_TRUE(f->ChkBuscar->isChecked());
  EXPECT_TRUE(f->gBoArbolCargado);
  EXPECT_TRUE(f->EdtFiltro->isEnabled());
  EXPECT_TRUE(f->SpbBuscar->isEnabled());
  EXPECT_EQ(Servidor->Niveles, (QList<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_TRUE(Servidor->Hijos.isEmpty());
  // Every listed node once, under its parent or (when the parent is not listed) at the top.
  const QList<int> esperado = bd.OrdenCompleto();
  EXPECT_EQ(OrdenVista(*f->Modelo), esperado);
  EXPECT_GT(f->Modelo->rowCount(), int(bd.Hijos(0).size())) << "the demo has nodes under unlisted parents";
  // Expanding the loaded tree reads nothing more.
  f->VstArbol->expandAll();
  EXPECT_TRUE(Servidor->Hijos.isEmpty());

  // Unticked and ticked again: the same tree, not read again.
  Marcar(*f);
  EXPECT_FALSE(f->GrpBuscar->isEnabled());
  Marcar(*f);
  EXPECT_EQ(Servidor->Niveles.size(), 7);
  EXPECT_TRUE(f->ChkBuscar->isChecked());

  // Another tree: back to its top level, "Buscar" unticked, a new full load on the next tick.
  Elegir(*f, [](int, int c) { return c == 2; });
  EXPECT_FALSE(f->ChkBuscar->isChecked());
  EXPECT_FALSE(f->gBoArbolCargado);
  EXPECT_FALSE(f->EdtFiltro->isEnabled());
  EXPECT_EQ(HijosVista(*f->Modelo, -1), LeerArbolBd(*Db, 1, 2, "BI").Hijos(0));
  Marcar(*f);
  EXPECT_EQ(Servidor->Niveles.size(), 14);
  EXPECT_EQ(OrdenVista(*f->Modelo), LeerArbolBd(*Db, 1, 2, "BI").OrdenCompleto());
}

TEST_P(PruebaArbol, CadaMensajeDejaLaVentanaAbierta) {
  auto f = Abrir(1, 0);
  // "Buscar" without a tree: refused, unticked, the combo gets the focus.
  Marcar(*f);
  EXPECT_EQ(Mensajes(), QStringList{"Debe seleccionar un árbol..."});
  EXPECT_FALSE(f->ChkBuscar->isChecked());
  EXPECT_FALSE(f->EdtFiltro->isEnabled());
  EXPECT_EQ(QApplication::focusWidget(), f->CmbArbol);

  Elegir(*f, [](int, int c) { return c == 1; });
  Marcar(*f);
  struct {
    int Campo;
    QString Filtro;
    QString Mensaje;
    QWidget* Foco;
  } casos[] = {
      {-1, "GERENCIA", "Debe seleccionar un campo para realizar la búsqueda...", f->CmbCampo},
      {1, "", "Debe ingresar un valor al filtro para realizar la búsqueda...", f->EdtFiltro},
      {1, "   ", "Debe ingresar un valor al filtro para realizar la búsqueda...", f->EdtFiltro},
      // Pasted text gets past the digit filter: a plain error, not a search for 0.
      {0, "12a", "'12a' no es un número entero válido", f->EdtFiltro},
      {0, "99999999999", "'99999999999' no es un número entero válido", f->EdtFiltro},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Filtro.toStdString());
    Guion->Limpiar();
    f->VstArbol->setFocus();
    Buscar(*f, c.Campo, c.Filtro);
    EXPECT_EQ(Mensajes(), QStringList{c.Mensaje});
    EXPECT_EQ(Guion->Registro().value(0).Tipo, mtError);
    EXPECT_EQ(QApplication::focusWidget(), c.Foco);
    EXPECT_TRUE(f->isVisible());
  }

  // Accepting without a focused node: the message, and the dialog stays open for the user.
  Guion->Limpiar();
  auto dlg = Abrir(1, 1);
  Guion->ResponderModal([](QDialog& d) { QTest::mouseClick(d.findChild<QPushButton*>("BtnAceptar"), Qt::LeftButton); },
                        QDialog::Accepted);
  EXPECT_EQ(Dialogos().Ejecutar(*dlg), QDialog::Rejected);
  EXPECT_EQ(Mensajes(), (QStringList{"Debe seleccionar un nivel del árbol válido...", "Debe seleccionar un nivel del árbol válido..."}));
  EXPECT_TRUE(Guion->Registro().last().SeQuedoAbierto);
  EXPECT_EQ(dlg->gInRmtNive, 0);
}

TEST_P(PruebaArbol, BusquedaPorNivelYPorNombreHastaElFinal) {
  auto f = Abrir(1, 1);
  Marcar(*f);
  const TArbolBd bd = LeerArbolBd(*Db, 1, 1, "BI");
  const QList<int> orden = bd.OrdenCompleto();
  TModeloArbol& m = *f->Modelo;

  // "Nivel": the node of that number, brought into view under its expanded ancestors.
  const int buscado = orden[orden.size() * 2 / 3];
  Buscar(*f, 0, QString::number(buscado));
  const int n = f->NodoEnfocado();
  ASSERT_GE(n, 0);
  EXPECT_EQ(m.Nodo(n).RmtAniv, buscado);
  EXPECT_EQ(f->gvnNode, n);
  EXPECT_TRUE(f->VstArbol->selectionModel()->isSelected(m.IndiceDe(n)));
  EXPECT_TRUE(f->VstArbol->viewport()->rect().intersects(f->VstArbol->visualRect(m.IndiceDe(n))));
  EXPECT_EQ(QApplication::focusWidget(), f->VstArbol);
  // A picture for a look by eye when asked for (never into the source tree).
  const QString carpeta = qEnvironmentVariable("QVX_CAPTURAS");
  if (!carpeta.isEmpty() && GetParam() == TTipoMotor::SQLite) f->grab().save(QDir(carpeta).filePath("arbol_busqueda.png"));
  // Nothing after it: the message, no focus; then from the top again.
  QTest::mouseClick(f->SpbBuscar, Qt::LeftButton);
  EXPECT_EQ(Mensajes(), QStringList{"No se encontraron más coincidencias"});
  EXPECT_EQ(Guion->Registro().last().Tipo, mtInformation);
  EXPECT_EQ(f->NodoEnfocado(), -1);
  QTest::mouseClick(f->SpbBuscar, Qt::LeftButton);
  EXPECT_EQ(f->NodoEnfocado(), n);

  // "Nombre": a lower-case part finds the names holding its upper-case form, in tree order.
  QList<int> esperados;
  for (int x : orden)
    if (bd.Nodos.at(x).Nombre.contains("GERENCIA DE")) esperados << x;
  ASSERT_GE(esperados.size(), 2);
  Guion->Limpiar();
  f->CmbCampo->setCurrentIndex(1);
  f->EdtFiltro->setText("  gerencia de ");
  QList<int> hallados;
  for (int i = 0; i <= esperados.size(); ++i) {
    QTest::mouseClick(f->SpbBuscar, Qt::LeftButton);
    if (f->NodoEnfocado() >= 0) hallados << m.Nodo(f->NodoEnfocado()).RmtAniv;
  }
  EXPECT_EQ(hallados, esperados);
  EXPECT_EQ(Mensajes(), QStringList{"No se encontraron más coincidencias"});
  QTest::mouseClick(f->SpbBuscar, Qt::LeftButton);
  EXPECT_EQ(m.Nodo(f->NodoEnfocado()).RmtAniv, esperados[0]);

  // Changing the filter forgets the last hit: the next search starts at the top.
  QTest::mouseClick(f->SpbBuscar, Qt::LeftButton);
  ASSERT_EQ(m.Nodo(f->NodoEnfocado()).RmtAniv, esperados[1]);
  f->EdtFiltro->setText("gerencia");
  EXPECT_EQ(f->NodoEnfocado(), -1);
  EXPECT_EQ(f->gvnNode, -1);
  f->EdtFiltro->setText("gerencia de");
  QTest::mouseClick(f->SpbBuscar, Qt::LeftButton);
  EXPECT_EQ(m.Nodo(f->NodoEnfocado()).RmtAniv, esperados[0]);
  // A node the user focuses is the start point.
  f->VstArbol->setCurrentIndex(m.IndiceDe(IndicePorNumero(m, esperados[1])));
  QTest::mouseClick(f->SpbBuscar, Qt::LeftButton);
  EXPECT_EQ(m.Nodo(f->NodoEnfocado()).RmtAniv, esperados.value(2, esperados[0]));
}

TEST_P(PruebaArbol, ElFiltroDeNivelSoloAceptaDigitos) {
  auto f = Abrir(1, 1);
  Marcar(*f);
  struct {
    int Campo;
    QString Teclas;
    QString Queda;
  } casos[] = {{0, "1a2 -3.", "123"}, {1, "1a2 -3.", "1a2 -3."}};
  for (const auto& c : casos) {
    f->CmbCampo->setCurrentIndex(c.Campo);
    f->EdtFiltro->clear();
    QTest::keyClicks(f->EdtFiltro, c.Teclas);
    EXPECT_EQ(f->EdtFiltro->text(), c.Queda);
  }
  // Backspace still edits a number; Enter searches.
  f->CmbCampo->setCurrentIndex(0);
  f->EdtFiltro->setText("1019");
  QTest::keyClick(f->EdtFiltro, Qt::Key_Backspace);
  EXPECT_EQ(f->EdtFiltro->text(), "101");
  QTest::keyClick(f->EdtFiltro, Qt::Key_Return);
  ASSERT_GE(f->NodoEnfocado(), 0);
  EXPECT_EQ(f->Modelo->Nodo(f->NodoEnfocado()).RmtAniv, 101);
}

// The node's path from the database, top first.
QList<const TNodoBd*> RutaBd(const TArbolBd& bd, int numero) {
  QList<const TNodoBd*> r;
  for (int n = numero; n != 0; n = bd.Nodos.at(n).Padre) r.prepend(&bd.Nodos.at(n));
  return r;
}

TEST_P(PruebaArbol, AceptarDevuelveElNodoConSusNivelesYNombres) {
  const TArbolBd bd = LeerArbolBd(*Db, 1, 1, "BI");
  // A level-4 node whose ancestors are all listed, reached by expanding as a user does.
  int elegido = 0;
  for (const auto& [n, x] : bd.Nodos) {
    if (x.Nivel != 4 || !x.Listado) continue;
    bool todos = true;
    for (const TNodoBd* a : RutaBd(bd, n)) todos = todos && a->Listado;
    if (todos) {
      elegido = n;
      break;
    }
  }
  ASSERT_NE(elegido, 0);
  const QList<const TNodoBd*> ruta = RutaBd(bd, elegido);

  auto f = Abrir(1, 1);
  Guion->ResponderModal(
      [&](QDialog&) {
        int nodo = -1;
        for (const TNodoBd* a : ruta) {
          f->CargarHijos(nodo);
          nodo = IndicePorNumero(*f->Modelo, a->Numero);
          ASSERT_GE(nodo, 0);
        }
        f->VstArbol->setCurrentIndex(f->Modelo->IndiceDe(nodo));
        QTest::mouseClick(f->BtnAceptar, Qt::LeftButton);
      },
      QDialog::Rejected);
  ASSERT_EQ(Dialogos().Ejecutar(*f), QDialog::Accepted);
  EXPECT_EQ(f->gInRmtNive, elegido);
  EXPECT_EQ(f->gInCodNive, bd.Nodos.at(elegido).Codigo);
  EXPECT_EQ(f->gStNomNivel, bd.Nodos.at(elegido).Nombre);
  QStringList nombres;
  std::array<int, 8> numeros{}, codigos{};
  numeros[0] = elegido;
  codigos[0] = bd.Nodos.at(elegido).Codigo;
  for (const TNodoBd* a : ruta) {
    nombres << a->Nombre;
    numeros[size_t(a->Nivel)] = a->Numero;
    codigos[size_t(a->Nivel)] = a->Codigo;
  }
  EXPECT_EQ(f->gStNomNivParent, nombres.join(" - "));
  EXPECT_EQ(f->gArInNiveles, numeros);
  EXPECT_EQ(f->gArInCodNiveles, codigos);
  for (int l = 5; l <= 7; ++l) EXPECT_EQ(f->gArInNiveles[size_t(l)], 0);
  EXPECT_EQ(f->gSmCodEmpr, 1);
  EXPECT_EQ(f->gInCodArbo, 1);
  EXPECT_EQ(f->gStIdeArbo, "BI");
}

TEST_P(PruebaArbol, DesdeElTecladoDeLaBusquedaAlAceptar) {
  auto f = Abrir(1, 0);
  Guion->ResponderModal(
      [&](QDialog&) {
        f->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
        f->CmbArbol->setFocus();
        // The first tree of the combo, chosen with the keyboard.
        ASSERT_EQ(QApplication::focusWidget(), f->CmbArbol);
        QTest::keyClick(f->CmbArbol, Qt::Key_Down);
        ASSERT_TRUE(f->ArbolSeleccionado());
        ASSERT_EQ(QApplication::focusWidget(), f->CmbArbol);
        QTest::keyClick(f->CmbArbol, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), f->ChkBuscar);
        QTest::keyClick(f->ChkBuscar, Qt::Key_Space);
        ASSERT_TRUE(f->gBoArbolCargado);
        QTest::keyClick(f->ChkBuscar, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), f->CmbCampo);
        QTest::keyClick(f->CmbCampo, Qt::Key_Down);
        QTest::keyClick(f->CmbCampo, Qt::Key_Down);
        ASSERT_EQ(f->CmbCampo->currentText(), "Nombre");
        QTest::keyClick(f->CmbCampo, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), f->EdtFiltro);
        const int primero = f->Modelo->Primero();
        QTest::keyClicks(f->EdtFiltro, f->Modelo->Nodo(primero).NomNive.toLower());
        QTest::keyClick(f->EdtFiltro, Qt::Key_Return);
        ASSERT_EQ(QApplication::focusWidget(), f->VstArbol);
        ASSERT_EQ(f->NodoEnfocado(), primero);
        QTest::keyClick(f->VstArbol, Qt::Key_Return);
      },
      QDialog::Rejected);
  ASSERT_EQ(Dialogos().Ejecutar(*f), QDialog::Accepted);
  EXPECT_EQ(f->gInRmtNive, f->Modelo->Nodo(f->Modelo->Primero()).RmtAniv);
  EXPECT_EQ(f->gArInNiveles[1], f->gInRmtNive);
  EXPECT_TRUE(Mensajes().isEmpty()) << Mensajes().join('\n').toStdString();
}

TEST_P(PruebaArbol, ArbolGeneradoDeSieteNiveles) {
  TTamanosGrandes t;
  t.Orbel = 0;
  t.Empleados = 0;
  t.Nodos = 3000;
  CrearDatosGrandes(*Db, t);
  const TArbolBd bd = LeerArbolBd(*Db, KGrandesEmpresa, 1, "BI");
  ASSERT_EQ(bd.Nodos.size(), 3000u);
  auto f = Abrir(KGrandesEmpresa, 1);
  TModeloArbol& m = *f->Modelo;
  EXPECT_EQ(HijosVista(m, -1), bd.Hijos(0));
  // Down one branch to level 7, reading each node once.
  int nodo = 0;
  for (int nivel = 1; nivel < 7; ++nivel) {
    f->VstArbol->expand(m.IndiceDe(nodo));
    ASSERT_EQ(HijosVista(m, nodo), bd.Hijos(m.Nodo(nodo).RmtAniv));
    nodo = m.Hijo(nodo, m.CantidadHijos(nodo) - 1);
  }
  EXPECT_EQ(m.Nodo(nodo).NumNive, 7);
  EXPECT_FALSE(m.hasChildren(m.IndiceDe(nodo)));  // nothing below the last level, and no query for it
  EXPECT_EQ(Servidor->Hijos.size(), 7);

  Marcar(*f);
  EXPECT_EQ(m.Cantidad(), 3000);
  EXPECT_EQ(OrdenVista(m), bd.OrdenCompleto());
  // The last node of the deepest level, found by number and accepted with its seven levels.
  const int ultimo = bd.Nodos.rbegin()->first;
  Buscar(*f, 0, QString::number(ultimo));
  ASSERT_GE(f->NodoEnfocado(), 0);
  f->BtnAceptarClick();
  EXPECT_EQ(f->gInRmtNive, ultimo);
  const QList<const TNodoBd*> ruta = RutaBd(bd, ultimo);
  ASSERT_EQ(ruta.size(), 7);
  for (int l = 1; l <= 7; ++l) EXPECT_EQ(f->gArInNiveles[size_t(l)], ruta[l - 1]->Numero);
  EXPECT_EQ(f->gStNomNivParent.count(" - "), 6);
}

INSTANTIATE_TEST_SUITE_P(Motores, PruebaArbol, ::testing::ValuesIn(MotoresPrueba()), NombreMotorPrueba);

// The window at the module's sizes: every control shows its whole text.
TEST(VentanaArbol, NadaSeRecortaDeOchoADocePuntos) {
  const double antes = TamanoFuenteModulo();
  auto guion = std::make_shared<TDialogosPrueba>();
  auto anterior = FijarDialogos(guion);
  for (double puntos : {8.0, 10.0, 12.0}) {
    SCOPED_TRACE(puntos);
    FijarTamanoFuenteModulo(puntos);
    TFrmGnArbol f(nullptr, QStringLiteral("BI"), 1, nullptr);
    f.ChkBuscar->setChecked(true);
    f.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.size(), QSize(364, 479));
    const QRect ventana = f.rect();
    for (QWidget* w : std::initializer_list<QWidget*>{f.LblArbol, f.CmbArbol, f.ChkBuscar, f.GrpBuscar, f.LblCampo, f.CmbCampo,
                                                      f.LblFiltro, f.EdtFiltro, f.SpbBuscar, f.BtnAceptar}) {
      SCOPED_TRACE(w->objectName().toStdString());
      const QSize minimo = w->minimumSizeHint().expandedTo(w->minimumSize());
      EXPECT_GE(w->width(), minimo.width());
      EXPECT_GE(w->height(), minimo.height());
      EXPECT_TRUE(ventana.contains(QRect(w->mapTo(&f, QPoint(0, 0)), w->size())));
    }
    // The tree keeps room for several rows.
    EXPECT_GE(f.VstArbol->height(), 8 * QFontMetrics(f.VstArbol->font()).height());
  }
  FijarTamanoFuenteModulo(antes);
  FijarDialogos(anterior);
}

}  // namespace
