#pragma once
// The query-by-example button: bound to one client dataset, it offers the dataset's fields in the
// query-by-example dialog and reopens the dataset with the criteria the user accepted, appended to
// the statement captured once (so criteria never pile up), with the company restriction and, for
// the additional filters, the joins to NM_CONTR and BI_EMPLE.
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <functional>

#include "FiltrosAdicionales.h"
#include "SentenciaQbe.h"

#include "ClientDataSet.h"

using TSetupParametros = std::function<void()>;

class TQSDBQbe : public QToolButton, public TFiltrosAdicionales {
  Q_OBJECT
 public:
  explicit TQSDBQbe(QWidget* parent = nullptr);
  ~TQSDBQbe() override;

  // ---- published properties
  bool PermiteFiltro() const { return FPermiteFiltro; }
  void SetPermiteFiltro(bool v) { FPermiteFiltro = v; }
  const QString& FormatoFecha() const { return FFormatoFecha; }
  void SetFormatoFecha(const QString& v) { FFormatoFecha = v; }
  TClientDataSet* Dataset() const { return FDataset.data(); }
  void SetDataset(TClientDataSet* ds) { FDataset = ds; }
  bool Refrescar() const { return FRefrescar; }
  void SetRefrescar(bool v) { FRefrescar = v; }
  bool Restingir() const { return FRestingir; }
  void SetRestingir(bool v) { FRestingir = v; }
  bool PregTodo() const { return FPregTodo; }
  void SetPregTodo(bool v) { FPregTodo = v; }
  bool SQLUpperCase() const { return FSQLUpperCase; }
  void SetSQLUpperCase(bool v) { FSQLUpperCase = v; }
  const QStringList& ExcluirCampos() const { return FExcluirCampos; }
  void SetExcluirCampos(const QStringList& v) { FExcluirCampos = v; }
  TSetupParametros OnSetupParametros;

  // The platform's Tag: 1 when the stored SQL has a WHERE clause, 0 when it has none.
  int Tag() const { return FTag; }
  void SetTag(int t) { FTag = t; }
  // The component's owner: the form whose class names the dialog's history folder. Without one,
  // the button's window.
  QObject* Owner() const;
  void SetOwner(QObject* owner) { FOwner = owner; }
  // Runs first on each click, as the platform's inherited click does (the form's handler).
  std::function<void()> OnClick;

  // ---- public state, read and set by the forms
  QString FCodEmpr;
  // The user's own companies: what company "0" (all companies) lists.
  QStringList FEmpresasUsuario;
  QString FSQLOrig;
  QString GStTabEmpr;
  bool FExJoin = false;
  bool FExAlias = false;
  bool FBoBiEmple = false;
  bool FBoNmContr = false;
  QStringList FCampos;
  QString FStTabla;
  QList<TArCampos> gArCampos;
  int gSiCantCampos = 0;
  bool FAuditor = false;
  bool FInicializo = false;
  QString FMensajeError;

  // ---- methods
  void Inicializar(bool Auditor);
  void AnalizarConsulta();
  void ArmarCampos();
  // The dialog cycle; the button's clicks come here.
  void Click();
  void Kquery(const QString& pStConsulta);
  void KqueryJoin(const QString& pStConsulta);

  // The button's picture (a magnifier over a grid), drawn rather than loaded.
  static QIcon Glifo();

 private:
  TContextoQbe Contexto() const;
  TAnalisisConsulta Analisis() const;
  void CapturarSql();
  // Sets the statement, fires OnSetupParametros and opens; a database error becomes the
  // "Criterio de Busqueda :" error.
  // The dataset goes back to its previous statement and rows when the new one is refused.
  void Abrir(const QString& paraParametros, const QString& sentencia);
  // Refuses a criteria text holding a control character (a NUL would cut the statement).
  static void ComprobarConsulta(const QString& pStConsulta);

  bool FPermiteFiltro = false;
  QString FFormatoFecha;
  QPointer<TClientDataSet> FDataset;
  bool FRefrescar = false;
  bool FRestingir = false;
  bool FPregTodo = false;
  bool FSQLUpperCase = false;
  QStringList FExcluirCampos;
  int FTag = 0;
  QPointer<QObject> FOwner;
};
