#include "QSDBQbe.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "ClientDataSet.h"
#include "ConstructorQbe.h"
#include "Dialogos.h"
#include "Excepciones.h"
#include "FormatoFecha.h"
#include "QQBE.h"

TQSDBQbe::TQSDBQbe(QWidget* parent) : QToolButton(parent) {
  setObjectName(QStringLiteral("QSDBQbe"));
  setFixedSize(28, 28);
  setAutoRaise(true);
  setIcon(Glifo());
  setIconSize(QSize(22, 22));
  setToolTip(QStringLiteral("Query By Example"));
  // A click handler must not let an error out into the event loop: the user is told instead.
  connect(this, &QToolButton::clicked, this, [this] {
    try {
      Click();
    } catch (const EAbort&) {
    } catch (const Exception& e) {
      MessageDlg(e.Message(), mtError, mbOK);
    }
  });
}

TQSDBQbe::~TQSDBQbe() = default;

QObject* TQSDBQbe::Owner() const {
  if (FOwner) return FOwner.data();
  return window();
}

QIcon TQSDBQbe::Glifo() {
  QPixmap p(22, 22);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  // A small table...
  g.setPen(QPen(QColor(70, 70, 70), 1));
  g.setBrush(QColor(255, 255, 255));
  g.drawRect(QRectF(1.5, 2.5, 14, 12));
  g.setBrush(QColor(47, 124, 187));
  g.drawRect(QRectF(1.5, 2.5, 14, 3));
  for (double y : {8.5, 11.5}) g.drawLine(QPointF(1.5, y), QPointF(15.5, y));
  g.drawLine(QPointF(6.5, 5.5), QPointF(6.5, 14.5));
  // ... and a magnifier over it.
  g.setPen(QPen(QColor(40, 40, 40), 2));
  g.setBrush(QColor(200, 230, 255, 170));
  g.drawEllipse(QPointF(14, 13), 4.5, 4.5);
  g.setPen(QPen(QColor(120, 70, 20), 3, Qt::SolidLine, Qt::RoundCap));
  g.drawLine(QPointF(17.5, 16.5), QPointF(20.5, 19.5));
  g.end();
  return QIcon(p);
}

TAnalisisConsulta TQSDBQbe::Analisis() const {
  TAnalisisConsulta a;
  a.GStTabEmpr = GStTabEmpr;
  a.FExJoin = FExJoin;
  a.FExAlias = FExAlias;
  a.FBoBiEmple = FBoBiEmple;
  a.FBoNmContr = FBoNmContr;
  a.FCampos = FCampos;
  return a;
}

TContextoQbe TQSDBQbe::Contexto() const {
  TContextoQbe c;
  c.SqlBase = FSQLOrig;
  c.Tag = FTag;
  c.CodEmpr = FCodEmpr;
  c.EmpresasUsuario = FEmpresasUsuario;
  c.Analisis = Analisis();
  c.FormatoFecha = FFormatoFecha.trimmed().isEmpty() ? FormatoFechaCorta() : FFormatoFecha;
  c.FormatoSesion = FormatoFechaSesion();
  return c;
}

void TQSDBQbe::CapturarSql() {
  FSQLOrig = FDataset ? FDataset->CommandText() : QString();
  FInicializo = true;
}

void TQSDBQbe::AnalizarConsulta() {
  // Once captured, the base SQL is what is analysed: the dataset's text may carry the criteria
  // and the joins of the last query.
  const QString texto = FInicializo ? FSQLOrig : (FDataset ? FDataset->CommandText() : QString());
  const TAnalisisConsulta a = ::AnalizarConsulta(texto);
  GStTabEmpr = a.GStTabEmpr;
  FExJoin = FExJoin || a.FExJoin;
  FExAlias = FExAlias || a.FExAlias;
  FBoBiEmple = a.FBoBiEmple;
  FBoNmContr = a.FBoNmContr;
  if (FExJoin) FCampos = a.FCampos;
}

void TQSDBQbe::Inicializar(bool Auditor) {
  gArCampos.clear();
  gSiCantCampos = 0;
  FAuditor = Auditor;
  FExJoin = false;
  FExAlias = false;
  FInicializo = false;
  if (!FRefrescar) AnalizarConsulta();
  CapturarSql();
}

void TQSDBQbe::ArmarCampos() {
  QList<TCampoQbe> campos;
  if (FDataset) {
    for (const TField* f : FDataset->Fields()) {
      TCampoQbe c;
      c.Nombre = f->FieldName();
      c.Etiqueta = f->DisplayLabel();
      // The plain binary field class is never offered; memos (a subclass) are.
      c.Tipo = f->ClassName() == QLatin1String("TBlobField") ? TFieldType::ftBlob : f->DataType();
      c.Visible = f->Visible();
      c.Calculado = f->Calculated();
      c.Busqueda = f->Lookup();
      campos << c;
    }
  }
  gArCampos = ::ArmarCampos(campos, gArCampos, FExcluirCampos, Analisis(), FRefrescar, FAuditor);
  gSiCantCampos = int(gArCampos.size());
}

void TQSDBQbe::Click() {
  if (OnClick) OnClick();
  if (!FDataset) throw Exception(QStringLiteral("El botón de consulta \"%1\" no tiene asignado un conjunto de datos.").arg(objectName()));
  if (!FInicializo) {
    if (!FRefrescar) AnalizarConsulta();
    CapturarSql();
  }
  // "Analyse on every query" holds for the dialog too: its column references come from it.
  if (FRefrescar) AnalizarConsulta();
  const bool abreWhere = CriteriosAbrenWhere(FTag, FCodEmpr);
  FStTabla = GStTabEmpr.left(255);

  TQQBE dialogo(Owner());
  ArmarCampos();
  QString consulta;
  const bool aceptado =
      dialogo.FboGn_LlamarQBE(FBoBiEmple, FBoNmContr, FFormatoFecha, FPregTodo, FRestingir, consulta, abreWhere,
                              gSiCantCampos, gArCampos, *this, FStTabla, FPermiteFiltro);
  if (!aceptado) return;
  if (FBoFiltroAdicionalContr || FBoFiltroAdicionalEmple || !FStValorIndicador.isEmpty())
    KqueryJoin(consulta);
  else
    Kquery(consulta);
}

void TQSDBQbe::Abrir(const QString& paraParametros, const QString& sentencia) {
  // What the dataset showed, to go back to when the new statement is refused.
  const QString anterior = FDataset->CommandText();
  const bool estabaAbierto = FDataset->Active();
  const int registro = estabaAbierto ? FDataset->RecNo() : 0;
  FDataset->Close();
  FDataset->SetCommandText(QString());
  FDataset->SetCommandText(FSQLOrig);
  FDataset->SetCommandText(paraParametros);
  if (OnSetupParametros) OnSetupParametros();
  FDataset->SetCommandText(sentencia);
  try {
    FDataset->Open();
  } catch (const EDatabaseError& e) {
    FMensajeError = TextoErrorCriterio(e.Message(), FDataset->CommandText());
  } catch (const EAppServerError& e) {
    // The server refused the statement: for the user it is the same failed search.
    FMensajeError = TextoErrorCriterio(e.Message(), FDataset->CommandText());
  }
  if (FDataset->Active()) return;
  // The refused search leaves the rows of the previous one on screen.
  if (estabaAbierto) {
    FDataset->SetCommandText(anterior);
    try {
      FDataset->Open();
      if (registro > 1) FDataset->SetRecNo(registro);
    } catch (const Exception&) {
      FDataset->Close();
    }
  }
  throw Exception(FMensajeError);
}

void TQSDBQbe::ComprobarConsulta(const QString& pStConsulta) {
  for (const QChar c : pStConsulta)
    if (c.category() == QChar::Other_Control && c != QLatin1Char('\t') && c != QLatin1Char('\r') && c != QLatin1Char('\n'))
      throw Exception(QStringLiteral("La condición de búsqueda tiene un carácter de control (código %1) y no se puede "
                                     "consultar.")
                          .arg(int(c.unicode())));
}

void TQSDBQbe::Kquery(const QString& pStConsulta) {
  if (!FDataset) throw Exception(QStringLiteral("El botón de consulta \"%1\" no tiene asignado un conjunto de datos.").arg(objectName()));
  FMensajeError.clear();
  if (FRefrescar) AnalizarConsulta();
  ComprobarConsulta(pStConsulta);
  // Built before the dataset closes: a refused statement leaves the rows on screen.
  const TSentenciaKquery s = SentenciaKquery(Contexto(), pStConsulta);
  Abrir(s.ParaParametros, s.Final);
}

void TQSDBQbe::KqueryJoin(const QString& pStConsulta) {
  if (!FDataset) throw Exception(QStringLiteral("El botón de consulta \"%1\" no tiene asignado un conjunto de datos.").arg(objectName()));
  FMensajeError.clear();
  // The base SQL is analysed (the command text is emptied below); a closed dataset may have no fields.
  if (FRefrescar) AnalizarConsulta();
  const bool tieneCodEmpr = FDataset->FindField(QStringLiteral("COD_EMPR")) != nullptr ||
                            FDataset->FieldDefs().IndexOf(QStringLiteral("COD_EMPR")) >= 0;
  QStringList columnas;
  for (const TArCampos& c : gArCampos) columnas << c.lStNombCampo;
  // Whether rows are chosen per contract depends on what the rows hold, not on which fields the
  // dialog offers (a field may be excluded, or the list not built yet).
  for (const TField* f : FDataset->Fields()) columnas << f->FieldName();
  for (int i = 0; i < FDataset->FieldDefs().Count(); ++i) columnas << FDataset->FieldDefs()[i].Name;
  ComprobarConsulta(pStConsulta);
  const QString sentencia = SentenciaKqueryJoin(Contexto(), *this, columnas, tieneCodEmpr, pStConsulta);
  Abrir(sentencia, sentencia);
}
