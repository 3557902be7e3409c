#pragma once
// "Selección de Niveles": choosing one node of a company's organisation tree. The caller creates
// the picker, shows it through the dialog service and, when it returns QDialog::Accepted, reads the
// result members:
//
//   TFrmGnArbol dlg(this, QStringLiteral("BI"), empresa, conexion);
//   if (Dialogos().Ejecutar(dlg) == QDialog::Accepted) { dlg.gInRmtNive; dlg.gInCodArbo; ... }
//
// The trees come from GN_ARBOL, the nodes from GN_ANIVE with their names from GN_NIVEL, all through
// the ad-hoc provider "DtsPTemporal" of the given connection.
#include <QDialog>
#include <QStringList>
#include <array>

#include "DGnArbol.h"
#include "SClientDataSet.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeView;
class TCustomRemoteServer;
class TDBLookupComboBox;

// The stored statements, as lines.
QStringList SentenciaNodos();   // QryNodos: the listed children of one node
QStringList SentenciaGnAnive(); // QryGnAnive: the listed nodes of one level
// QryGnArbol: the offered trees of a kind (company 0: of every company), or one fixed tree.
QStringList SentenciaArboles(int pSmCodEmpr);
QStringList SentenciaArbolFijo();

class TFrmGnArbol : public QDialog {
  Q_OBJECT
 public:
  // Any offered tree of kind `pStIdeArbo` of company `pSmCodEmpr` (0: of every company).
  TFrmGnArbol(QWidget* owner, const QString& pStIdeArbo, int pSmCodEmpr, TCustomRemoteServer* pConexion);
  // One fixed tree: preselected, the combo disabled.
  TFrmGnArbol(QWidget* owner, int pInCodArbo, const QString& pStIdeArbo, int pSmCodEmpr, TCustomRemoteServer* pConexion);
  ~TFrmGnArbol() override;

  // ---- inputs and results (valid after Accepted)
  int gSmCodEmpr = 0;      // in: company (0 = all); out: COD_EMPR of the chosen tree
  QString gStIdeArbo;      // tree kind
  int gInCodArbo = 0;      // in (fixed tree) or out: code of the chosen tree
  int gInRmtNive = 0;      // number of the chosen node
  int gInCodNive = 0;      // code of the chosen node
  QString gStNomNivel;     // its name
  QString gStNomNivParent; // names from the top down to it, joined by " - "
  std::array<int, 8> gArInNiveles{};     // [0] the node; [L] the node of level L on its path; 0 below
  std::array<int, 8> gArInCodNiveles{};  // the same with node codes
  bool gBoArbolCargado = false;          // the whole tree of the chosen tree code is loaded
  int gvnNode = -1;                      // last search hit (node index of Modelo), -1 none

  // ---- components
  QLabel* ImgTitulo;
  QLabel* LblArbol;
  TDBLookupComboBox* CmbArbol;
  QCheckBox* ChkBuscar;
  QGroupBox* GrpBuscar;
  QLabel* LblCampo;
  QComboBox* CmbCampo;  // "Nivel", "Nombre"
  QLabel* LblFiltro;
  QLineEdit* EdtFiltro;
  QToolButton* SpbBuscar;
  QTreeView* VstArbol;
  QPushButton* BtnAceptar;
  SClientDataSet* QryGnArbol;
  SClientDataSet* QryNodos;
  SClientDataSet* QryGnAnive;
  SDataSource* DtsGnArbol;
  TModeloArbol* Modelo;

  // ---- handlers: they raise their errors (the widgets' signals show them and keep the window open)
  void FormShow();
  void CmbArbolClick();    // a tree was chosen
  void ChkBuscarClick();   // "Buscar" ticked or unticked
  void SpbBuscarClick();   // search (also Enter in the filter)
  void BtnAceptarClick();  // accept the focused node
  void EdtFiltroChange();  // the filter text changed
  // Children of a node (index in Modelo; -1 the top level), read once.
  void CargarHijos(int nodo);
  // The whole tree of the chosen tree, level by level.
  void CargarArbolCompleto();

  // A tree has been chosen.
  bool ArbolSeleccionado() const { return FArbolElegido; }
  // The focused node (index in Modelo), -1 none.
  int NodoEnfocado() const;

  void accept() override;

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Construir(TCustomRemoteServer* pConexion);
  void CrearComponentes();
  std::vector<TNodoNivel> LeerNodos(SClientDataSet* q);
  void AbrirNodos(SClientDataSet* q, const char* parametro, int valor);
  void HabilitarBusqueda();
  template <class F>
  void Proteger(F&& f);

  bool FFijo = false;
  bool FArbolElegido = false;
  int FSmEmprArbol = 0;  // COD_EMPR of the chosen tree
  bool FMostrado = false;
};
