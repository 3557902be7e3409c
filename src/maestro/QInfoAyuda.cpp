/*
 * Turns plain labels into links and runs them against the record their buddy control shows. An
 * assignment call restores the labels linked before, stores one link record per label and installs
 * this object as their event filter, having saved each label's look first. From then on the event
 * filter drives everything: it colours the label and, on a click or key, builds the SQL condition
 * from the buddy's dataset and opens a web page, a host library function or a program. Key texts
 * are kept apart from the links, so relinking does not lose them.
 */
#include "QInfoAyuda.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QRegularExpression>

#include "BibliotecasHost.h"
#include "Campos.h"
#include "Colores.h"
#include "DataSet.h"
#include "DataSource.h"
#include "Dialogos.h"
#include "Excepciones.h"
#include "TextoHost.h"
#include "Vinculos.h"

namespace {

// A label that shows data itself is not a link.
bool EsEtiquetaSimple(const QLabel* l) { return l && l->metaObject()->indexOfProperty("DataField") < 0; }

// Sees only properties declared with Q_PROPERTY, not dynamic ones. A null object or an undeclared
// name gives an invalid QVariant, which callers convert to a null pointer or an empty string
// without a check of their own.
QVariant Propiedad(const QObject* o, const char* nombre) {
  if (!o) return {};
  const int i = o->metaObject()->indexOfProperty(nombre);
  return i < 0 ? QVariant() : o->metaObject()->property(i).read(o);
}

// "c:\Quorvex\QBiEmple.exe" and "/opt/quorvex/bin/QBiEmple" -> "QBiEmple.exe", "QBiEmple".
QString NombreArchivo(const QString& ruta) {
  // Both separators count on every platform, since a path may be written in either style. With
  // neither present both searches give -1, and mid(0) returns the whole text.
  const qsizetype k = std::max(ruta.lastIndexOf(QLatin1Char('/')), ruta.lastIndexOf(QLatin1Char('\\')));
  return ruta.mid(k + 1);
}

QString SinExtension(const QString& archivo) {
  const qsizetype k = archivo.lastIndexOf(QLatin1Char('.'));
  // Only the last dot counts, and a dot in first position is part of the name, so ".abc" stays
  // whole.
  return k > 0 ? archivo.left(k) : archivo;
}

bool EsNulo(const QVariant& v) { return !v.isValid() || v.isNull(); }

// One entry of a key text: parameter name and field name.
struct TPar {
  QString Parametro, Campo;
};
// Reads back what CrearLlavesInformacion wrote: "cod_empl,COD_EMPL;nro_cont,NRO_CONT;" gives two
// pairs. The empty piece after the last ';' is skipped, as is a piece with nothing before or after
// its comma.
QList<TPar> Pares(const QString& llave) {
  QList<TPar> r;
  for (const QString& p : llave.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const qsizetype k = p.indexOf(QLatin1Char(','));
    if (k > 0 && k < p.size() - 1) r << TPar{p.left(k).trimmed(), p.mid(k + 1).trimmed()};
  }
  return r;
}

}  // namespace

TQInfoAyuda::TQInfoAyuda(QObject* owner) : QObject(owner) { setObjectName(QStringLiteral("QInfoAyuda")); }

// Labels can outlive this object, so they get their own look back here. The callback is dropped
// first, so it cannot run during the cleanup.
TQInfoAyuda::~TQInfoAyuda() {
  OnErrorVinculo = nullptr;
  LimpiarVinculos();
}

// Each step tolerates a gap: no label, no buddy, no "DataSource" property or a null source all end
// in nullptr.
TDataSet* TQInfoAyuda::DataSetDe(const QLabel* label) {
  const QWidget* control = label ? label->buddy() : nullptr;
  auto* fuente = qobject_cast<TDataSource*>(Propiedad(control, "DataSource").value<QObject*>());
  return fuente ? fuente->DataSet() : nullptr;
}

TField* TQInfoAyuda::CampoDe(const QLabel* label) {
  TDataSet* ds = DataSetDe(label);
  const QString campo = Propiedad(label ? label->buddy() : nullptr, "DataField").toString();
  return ds && !campo.isEmpty() ? ds->FindField(campo) : nullptr;
}

void TQInfoAyuda::CrearLlavesInformacion(const QString& campos, const QString& llaves, QLabel* label) {
  if (!EsEtiquetaSimple(label)) return;
  const QStringList c = campos.split(QLatin1Char(';'));
  const QStringList l = llaves.split(QLatin1Char(';'));
  QString texto;
  // Pairing goes by position and stops at the shorter list. A blank on either side drops that pair
  // without shifting the rest: "a;;c" with "A;B;C" gives "a,A;c,C;".
  for (qsizetype i = 0; i < c.size() && i < l.size(); ++i)
    if (!c[i].trimmed().isEmpty() && !l[i].trimmed().isEmpty())
      texto += c[i].trimmed() + QLatin1Char(',') + l[i].trimmed() + QLatin1Char(';');
  // Nothing usable leaves a key text stored earlier for this label as it was.
  if (texto.isEmpty()) return;
  for (auto& e : ListaObjetosLLaves)
    if (e.first == label) {
      // One entry per label: a second call replaces the text instead of adding to it.
      e.second = texto;
      return;
    }
  ListaObjetosLLaves.append({QPointer<QLabel>(label), texto});
}

QString TQInfoAyuda::LlaveInformacion(const QLabel* label) const {
  for (const auto& e : ListaObjetosLLaves)
    if (e.first == label) return e.second;
  return {};
}

// The list owns the record; the pointer returned stays good while the list grows, but not past
// LimpiarVinculos. The label reacts to nothing until AsignarEventosMouseControls runs. If a label
// is added twice, VinculoDe finds the first record.
TInfoAyudaControls* TQInfoAyuda::GenerarInfoLabels(QLabel* label, const QString& path, quintptr tareas, const QString& parametros) {
  auto v = std::make_unique<TInfoAyudaControls>();
  v->ObjetoLabel = label;
  v->Path = path;
  v->HandleTareas = tareas;
  v->Parametros = parametros;
  FListaObjetosControls.push_back(std::move(v));
  return FListaObjetosControls.back().get();
}

bool TQInfoAyuda::AsignarEventosMouseDown(const QList<QLabel*>& labels, const QVariantList& paths) {
  // Checked before LimpiarVinculos, so a call with unequal lists leaves the current links working.
  if (labels.size() != paths.size()) return false;
  LimpiarVinculos();
  for (qsizetype i = 0; i < labels.size(); ++i) {
    const QString path = EsNulo(paths[i]) ? QString() : paths[i].toString().trimmed();
    if (EsEtiquetaSimple(labels[i]) && !path.isEmpty()) GenerarInfoLabels(labels[i], path, 0, QString());
  }
  AsignarEventosMouseControls();
  return true;
}

bool TQInfoAyuda::AsignarEventosMouseDownDLL(const QList<QLabel*>& labels, quintptr tareas, const QVariantList& destinos) {
  if (labels.size() != destinos.size()) return false;
  LimpiarVinculos();
  for (qsizetype i = 0; i < labels.size(); ++i) {
    // A value that is not a list converts to an empty one and is skipped like a missing target.
    const QVariantList par = destinos[i].toList();
    if (par.isEmpty() || EsNulo(par[0]) || !EsEtiquetaSimple(labels[i])) continue;
    const QString path = par[0].toString().trimmed();
    if (path.isEmpty()) continue;
    // Missing or null parameters become an empty text, and EjecutarVinculo then treats the target
    // as a program, not as a library.
    GenerarInfoLabels(labels[i], path, tareas, par.size() > 1 && !EsNulo(par[1]) ? par[1].toString() : QString());
  }
  AsignarEventosMouseControls();
  return true;
}

void TQInfoAyuda::AsignarEventosMouseControls() {
  FByIntervalo = 0;
  gByPunteroCola = 0;
  for (const auto& v : FListaObjetosControls) {
    QLabel* l = v->ObjetoLabel;
    if (!l) continue;
    bool visto = false;
    for (const TAspecto& a : FAspectos) visto = visto || a.Label == l;
    // The look is saved once per label. Saving it again on a later call would record the hand
    // cursor and Tab focus set below as the label's own, and LimpiarVinculos could no longer undo
    // them.
    if (!visto)
      FAspectos.append({QPointer<QLabel>(l), l->palette(), l->cursor().shape(), l->testAttribute(Qt::WA_SetCursor), l->focusPolicy()});
    l->setCursor(Qt::PointingHandCursor);
    // Keyboard users reach the link with Tab.
    l->setFocusPolicy(Qt::TabFocus);
    l->installEventFilter(this);
  }
}

// Runs before any relinking, so that the next save sees the labels' own look. Labels already
// destroyed are skipped through their QPointer. Key texts in ListaObjetosLLaves are left alone.
void TQInfoAyuda::LimpiarVinculos() {
  for (const TAspecto& a : FAspectos) {
    if (!a.Label) continue;
    a.Label->removeEventFilter(this);
    a.Label->setPalette(a.Paleta);
    // A label without a cursor of its own must go back to inheriting its parent's; setting the
    // saved shape would fix it on the label.
    if (a.TeniaCursor) a.Label->setCursor(a.Cursor);
    else a.Label->unsetCursor();
    a.Label->setFocusPolicy(a.Foco);
  }
  FAspectos.clear();
  FListaObjetosControls.clear();
}

const TInfoAyudaControls* TQInfoAyuda::Vinculo(const QLabel* label) const { return VinculoDe(label); }

TInfoAyudaControls* TQInfoAyuda::VinculoDe(const QObject* o) const {
  // The first test keeps a null argument from matching a record whose label has been destroyed.
  for (const auto& v : FListaObjetosControls)
    if (v->ObjetoLabel && v->ObjetoLabel == o) return v.get();
  return nullptr;
}

// With a key text, one comparison per pair, each after " AND ": UPPER(param) = UPPER ('value') for
// text fields, param = value for the others; a null value compares with '0' or 0. Without one,
// the buddy's field: "AND UPPER(F) = UPPER('value')" or "AND F = value", nothing when null.
QString TQInfoAyuda::Condicion(const QLabel* label) const {
  TDataSet* ds = DataSetDe(label);
  const QString llave = LlaveInformacion(label);
  if (!llave.isEmpty()) {
    QString c;
    for (const TPar& p : Pares(llave)) {
      // A key text promises a filter, so an unbound label raises here instead of opening the
      // target without one.
      if (!ds)
        throw Exception(QStringLiteral("La etiqueta %1 no está enlazada a los datos del campo %2.")
                            .arg(label ? label->objectName() : QString(), p.Campo));
      // For a text field holding "ab1" and a numeric one holding 7, the pairs above give " AND
      // UPPER(cod_empl) = UPPER ('ab1') AND nro_cont = 7".
      const TField* f = ds->FieldByName(p.Campo);
      c += QStringLiteral(" AND ");
      if (EsCampoTexto(f))
        c += QStringLiteral("UPPER(") + p.Parametro + QStringLiteral(") = UPPER (") +
             (f->IsNull() ? QStringLiteral("'0'") : TextoSql(f->AsString().trimmed())) + QLatin1Char(')');
      else
        c += p.Parametro + QStringLiteral(" = ") + (f->IsNull() ? QStringLiteral("0") : LiteralCampo(f));
    }
    return c;
  }
  const TField* f = CampoDe(label);
  // No bound field or a null value gives an empty condition; the link still runs, just without a
  // filter.
  if (!f || f->IsNull()) return {};
  if (EsCampoTexto(f))
    return QStringLiteral("AND UPPER(") + f->FieldName() + QStringLiteral(") = UPPER(") + TextoSql(f->AsString().trimmed()) + QLatin1Char(')');
  return QStringLiteral("AND ") + f->FieldName() + QStringLiteral(" = ") + LiteralCampo(f);
}

bool TQInfoAyuda::EjecutarVinculo(QLabel* label) {
  const TInfoAyudaControls* v = VinculoDe(label);
  if (!v) return false;
  // Copies: the target may replace the links while it runs.
  const QString path = v->Path, parametros = v->Parametros;
  const quintptr tareas = v->HandleTareas;
  // Built before anything is opened, so a failure here stops the link with no target started.
  const QString condicion = Condicion(label);
  const QString cita = QLatin1Char('"') + condicion + QLatin1Char('"');
  // The order decides the kind of target: a web address first, then a library when there are
  // parameters, otherwise a program.
  if (EsDireccionWeb(path)) {
    AbrirDireccionVinculo(ReescribirDireccionWeb(path, EmpresaVinculo(DataSetDe(label)), condicion));
    return true;
  }
  const QString archivo = NombreArchivo(path);
  if (!parametros.isEmpty()) {
    // A host library: looked up by file name in the host's library folder, never by a path.
    TBibliotecasHost& b = TBibliotecasHost::Global();
    if (!b.Cargar(archivo))
      throw Exception(QStringLiteral("No fue posible cargar la librería ") + archivo + QStringLiteral(": ") + b.ErrorCarga(archivo));
    // The entry name comes from the file name: "QBiEmple.dll" is asked for "FQBiEmple".
    const QByteArray funcion = (QStringLiteral("F") + SinExtension(archivo)).toLatin1();
    if (auto f = reinterpret_cast<QOrFuncionVinculoFn>(b.Funcion(archivo, funcion.constData()))) {
      // The text is allocated and freed here, around the call, so the function must copy whatever
      // it wants to keep. Parameters "X" and condition " AND nro_cont = 7" arrive as X " AND
      // nro_cont = 7".
      QOrString comando = AQOrString(parametros + QLatin1Char(' ') + cita);
      f(tareas, comando);
      QOrFreeString(comando);
    }
    return true;
  }
  // The workstation copy of the program first; without the update library the program still runs.
  try {
    const QString falta = QStringLiteral("No fue posible cargar la Librería de Actualización de Programas Quorvex 12.6: qorsrlocal.dll");
    if (auto act = FuncionHostRequerida<QOrActProgServFn>(QString::fromLatin1(KBibliotecaActualizacion), "actprogserv", falta)) {
      QOrString nombre = AQOrString(archivo);
      act(nombre);
      QOrFreeString(nombre);
    }
  } catch (const Exception& e) {
    qWarning("%s", qUtf8Printable(e.Message()));
  }
  // Reached whether or not the update worked. The program gets the full path and the bare
  // condition, without the quotes added for libraries.
  IniciarProgramaVinculo(path, condicion);
  return true;
}

// Called from the event filter, and exceptions must not travel through Qt's event dispatch, so
// failures end here as a message. EAbort ends the link silently.
void TQInfoAyuda::Click(QLabel* label) {
  try {
    EjecutarVinculo(label);
  } catch (const EAbort&) {
  } catch (const Exception& e) {
    if (OnErrorVinculo) OnErrorVinculo(e.Message());
    else MessageDlg(e.Message(), mtError, mbOK);
  }
}

void TQInfoAyuda::Resaltar(QLabel* label, bool si) {
  QPalette p = label->palette();
  QPalette antes = p;
  // The normal colour comes from the saved look, because the label's current palette may already
  // be blue.
  for (const TAspecto& a : FAspectos)
    if (a.Label == label) antes = a.Paleta;
  p.setColor(QPalette::WindowText, si ? ColorQt(clBlue, p) : antes.color(QPalette::WindowText));
  label->setPalette(p);
}

bool TQInfoAyuda::eventFilter(QObject* o, QEvent* e) {
  auto* label = qobject_cast<QLabel*>(o);
  if (!label || !VinculoDe(o)) return QObject::eventFilter(o, e);
  switch (e->type()) {
    case QEvent::Enter:
    case QEvent::FocusIn:
      Resaltar(label, true);
      break;
    case QEvent::Leave:
      // Mouse and focus both turn the label blue, so losing one restores the colour only if the
      // other is gone too.
      if (!label->hasFocus()) Resaltar(label, false);
      break;
    case QEvent::FocusOut:
      if (!label->underMouse()) Resaltar(label, false);
      break;
    case QEvent::MouseButtonRelease: {
      auto* m = static_cast<QMouseEvent*>(e);
      // A release outside the label does not count, so dragging off it before letting go cancels
      // the click.
      if (m->button() == Qt::LeftButton && label->rect().contains(m->position().toPoint())) {
        Click(label);
        // The event is consumed, and the label is not touched again after its link has run.
        return true;
      }
      break;
    }
    case QEvent::KeyPress: {
      const int k = static_cast<QKeyEvent*>(e)->key();
      if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space) {
        Click(label);
        return true;
      }
      break;
    }
    default:
      break;
  }
  return QObject::eventFilter(o, e);
}
