/*
 * Plays one user's whole session against the real desktop windows and reports each fault on
 * stderr, with the process exit status as the verdict. IniciarGuionPrueba prepares settings, a
 * test database and the environment, then leaves everything to timers: one runs Vigilar over modal
 * windows, another starts GuionPrincipal once the main window is up. A step queues its expected
 * windows with Esperar before the click or key that opens them, because a modal window runs inside
 * that call and Vigilar must already know the answer. What the screen shows is then compared with
 * counts read straight from the database over a separate connection.
 */
#include "GuionSesion.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QMap>
#include <QMenu>
#include <QSqlDatabase>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>

#include "BasesPrueba.h"
#include "DatosDemo.h"
#include "Motor.h"

namespace {

// ---- what the run found

QString gUsuario;
// Prefixed to each fault so the report tells where it happened; PuntosSuspensivos sets it
// directly, to name a column without counting a step.
QString gPaso = QStringLiteral("inicio");
int gEmpresa = 0;  // the company the screen works in
int gFallos = 0;
int gPasos = 0;

// Counts the fault and returns, so the script goes on; a caller that cannot continue must return
// by itself. A count above zero turns the exit status into 1 in the atexit handler.
void Fallo(const QString& texto) {
  ++gFallos;
  std::fprintf(stderr, "FALLO [%s] %s: %s\n", qUtf8Printable(gUsuario), qUtf8Printable(gPaso), qUtf8Printable(texto));
  // Flushed at once, because some endings use std::_Exit, which need not flush streams.
  std::fflush(stderr);
}

void Paso(const QString& nombre) {
  gPaso = nombre;
  ++gPasos;
  std::fprintf(stderr, "paso [%s] %s\n", qUtf8Printable(gUsuario), qUtf8Printable(nombre));
  std::fflush(stderr);
}

// The do/while makes it one statement, usable after an if without braces. The text is built only
// when the condition fails, so a query inside it costs nothing on success; the condition's source
// is appended, as in "... (m)".
#define COMPROBAR(cond, texto)                                            \
  do {                                                                    \
    if (!(cond)) Fallo(QString(texto) + QStringLiteral(" (" #cond ")")); \
  } while (0)


// ---- the database the module's in-process server uses

std::unique_ptr<TBasePrueba> gBase;
// A connection of its own name: the module's copy of the server names its connections as this
// program's copy would.
const QString KConexion = QStringLiteral("guion_comprobaciones");

// Opens the connection on first use and finds it again by name afterwards. gBase must exist by
// then. A failed open is reported but the connection is still returned, so the queries that follow
// report their own failure too.
QSqlDatabase Conexion() {
  if (QSqlDatabase::contains(KConexion)) return QSqlDatabase::database(KConexion);
  const TConfigMotor& c = gBase->Config();
  QSqlDatabase db;
  if (c.Tipo == TTipoMotor::SQLite) {
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), KConexion);
    db.setDatabaseName(c.Archivo);
  } else {
    db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), KConexion);
    db.setHostName(c.Host);
    db.setPort(c.Puerto);
    db.setUserName(c.Usuario);
    db.setPassword(c.Clave);
    db.setDatabaseName(c.Base);
  }
  if (!db.open()) Fallo(QStringLiteral("no se abre la base para comprobar"));
  return db;
}

// Values bind to the "?" marks in order. After a failed query the returned object has no rows, so
// callers see "nothing found" instead of stopping.
QSqlQuery Consulta(const QString& sql, const QVariantList& valores = {}) {
  QSqlQuery q(Conexion());
  q.prepare(sql);
  for (const QVariant& v : valores) q.addBindValue(v);
  if (!q.exec()) Fallo(QStringLiteral("la comprobación falló: ") + sql);
  return q;
}

// Reads the first column of the first row, or -1 when there is no row. An aggregate such as MIN
// over an empty set still gives one row holding NULL, which becomes 0.
int Contar(const QString& sql, const QVariantList& valores = {}) {
  QSqlQuery q = Consulta(sql, valores);
  return q.next() ? q.value(0).toInt() : -1;
}

// Trimmed because it is matched against the text of the company list; empty when the code does not
// exist.
QString NombreEmpresa(int codigo) {
  QSqlQuery q = Consulta(QStringLiteral("SELECT NOM_EMPR FROM GN_EMPRE WHERE COD_EMPR = ?"), {codigo});
  return q.next() ? q.value(0).toString().trimmed() : QString();
}

// Taken before and after an action, this tells whether it wrote: equal counts mean no row was
// added or lost overall.
int FilasPzOrbel(int empresa) { return Contar(QStringLiteral("SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPR = ?"), {empresa}); }

// ---- modal windows: every one is expected and answered, or it is a fault (and closed)

struct TEspera {
  // Used in fault texts, but its start matters too: Vigilar discards an optional entry beginning
  // with "mensaje" when the window that came is not a message box.
  QString Que;
  // Runs once with the window, from a zero-delay timer and not from inside Vigilar.
  std::function<void(QWidget*)> Accion;
  // SinEsperas does not report it as missing.
  bool Opcional = false;
  bool OtraVez = false;  // a window answered before, active again (a refused login)
};
// Consumed from the front, so entries must be queued in the order their windows will appear.
std::deque<TEspera> gEsperas;
// The modal window seen active on the last tick; it becomes null by itself if the window is
// destroyed.
QPointer<QWidget> gAtendido;
// Windows answered once: one active again for a moment (its own message just closed, it closes
// next) is not a new one.
QList<QPointer<QWidget>> gAtendidos;
// Grows through the whole run and is not cleared between steps, so a check on its size counts from
// the login on.
QStringList gMensajes;  // texts of the message boxes seen, in order

// A message box gives its text; another window gives its class name, a slash and its object name.
QString TextoModal(QWidget* w) {
  if (auto* m = qobject_cast<QMessageBox*>(w)) return m->text();
  return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('/') + w->objectName();
}

// Call it before the action that opens the window. Lambdas that capture locals by reference need
// the queue emptied before those locals go out of scope.
void Esperar(const QString& que, std::function<void(QWidget*)> accion, bool opcional = false, bool otraVez = false) {
  gEsperas.push_back({que, std::move(accion), opcional, otraVez});
}

// Whatever was expected and did not come.
void SinEsperas() {
  for (const TEspera& e : gEsperas)
    if (!e.Opcional) Fallo(QStringLiteral("no apareció: ") + e.Que);
  // Cleared after reporting, so a leftover entry cannot answer a window of the next step.
  gEsperas.clear();
}

// Called by a timer every 25 ms, also while a modal window runs its own event loop, which is what
// lets the script answer a window that is blocking it. A window is matched with the front of the
// queue on the tick it becomes active; later ticks just measure how long it stays.
void Vigilar() {
  // A window that was hidden is new when it shows again (the module keeps its list window).
  gAtendidos.removeIf([](const QPointer<QWidget>& p) { return !p || !p->isVisible(); });
  QWidget* w = QApplication::activeModalWidget();
  if (!w || !w->isVisible()) {
    // Forgotten here, so the same window shown again later is judged afresh.
    gAtendido.clear();
    return;
  }
  // Time since the current window became the active one.
  static QElapsedTimer desde;
  if (w == gAtendido) {
    // Answered and still there long after: said, and closed, so that the run goes on.
    if (desde.isValid() && desde.elapsed() > 15000) {
      Fallo(QStringLiteral("sigue abierta tras su respuesta: ") + TextoModal(w));
      // Invalidated so that a window that stays even after this is reported once and not on each
      // tick.
      desde.invalidate();
      if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    }
    return;
  }
  // Noted before the repeat check below, so a window that comes back unanswered is also subject to
  // the 15-second limit.
  gAtendido = w;
  desde.start();
  // A window still visible since its answer is ignored unless the front entry has OtraVez.
  // Example: the login is answered, its refusal message opens and closes, and the login is active
  // again; it gets a new answer just because such an entry is waiting.
  if (gAtendidos.contains(w) && (gEsperas.empty() || !gEsperas.front().OtraVez)) return;
  gAtendidos << w;
  // Recorded before matching, so unexpected messages are listed as well.
  if (auto* m = qobject_cast<QMessageBox*>(w)) gMensajes << m->text();
  // A message expected later does not answer this window.
  while (!gEsperas.empty() && gEsperas.front().Opcional && !qobject_cast<QMessageBox*>(w) &&
         gEsperas.front().Que.startsWith(QLatin1String("mensaje")))
    gEsperas.pop_front();
  // Nothing is waiting for this window: it is reported and closed, since leaving it open would
  // hold up the step that opened it.
  if (gEsperas.empty()) {
    Fallo(QStringLiteral("ventana no esperada: ") + TextoModal(w));
    // A guarded pointer, as the window may be gone by the time the timer fires.
    QPointer<QWidget> p = w;
    QTimer::singleShot(0, [p] {
      if (auto* d = qobject_cast<QDialog*>(p.data())) d->reject();
      else if (p) p->close();
    });
    return;
  }
  // Copied before the pop, because pop_front destroys the element that front() refers to.
  TEspera e = gEsperas.front();
  gEsperas.pop_front();
  QPointer<QWidget> p = w;
  // Later, outside this timer: the action may open modal windows of its own.
  QTimer::singleShot(0, [p, e] {
    // If the window closed by itself meanwhile, its entry is already spent and no answer is given.
    if (p) e.Accion(p.data());
  });
}

// The button of a message box with this text ("&" left out).
void Pulsar(QWidget* caja, const QString& texto) {
  // The text must match exactly once the "&" is removed, so a button "&No" is found by "No".
  if (auto* m = qobject_cast<QMessageBox*>(caja))
    for (QAbstractButton* b : m->buttons())
      if (b->text().remove(u'&') == texto) return QTest::mouseClick(b, Qt::LeftButton);
  // Reached also when the window is not a message box. It is rejected so that the code waiting on
  // it can go on.
  Fallo(QStringLiteral("sin botón «%1» en: %2").arg(texto, TextoModal(caja)));
  if (auto* d = qobject_cast<QDialog*>(caja)) d->reject();
}

void PulsarHijo(QWidget* w, const char* nombre) {
  auto* b = w->findChild<QAbstractButton*>(QLatin1String(nombre));
  if (!b) {
    Fallo(QStringLiteral("sin botón %1 en %2").arg(QLatin1String(nombre), TextoModal(w)));
    // Closed for the same reason as in Pulsar: a dialog without its button would keep its opener
    // waiting.
    if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
    return;
  }
  QTest::mouseClick(b, Qt::LeftButton);
}

// The title the window system shows for a window (the X server's _NET_WM_NAME).
QString TituloX(QWidget* w) {
  QProcess p;
  p.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(w->winId()), QStringLiteral("_NET_WM_NAME")});
  // Also taken when xprop cannot be started; the placeholder then fails the title comparison and
  // shows up in its text.
  if (!p.waitForFinished(5000)) return QStringLiteral("<xprop no respondió>");
  const QString s = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
  const int i = s.indexOf(u'"');
  // Keeps what lies between the first quote and the final one. For X = "abc" the length is 9 and
  // the quote is at 4, so mid(5, 3) gives abc. Without a quote the whole output is returned.
  return i < 0 ? s : s.mid(i + 1, s.size() - i - 2);
}

// ---- the screen as the user sees it

QWidget* Ventana() {
  // Searched anew on each call and only among visible windows, so it gives null once the window
  // has closed.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("VentanaAnfitrion") && w->isVisible()) return w;
  return nullptr;
}

// Null when the main window is gone or does not hold the screen. Steps ask again after actions
// that could close it, because widget pointers they kept would then be dangling.
QWidget* Modulo() {
  QWidget* v = Ventana();
  return v ? v->findChild<QWidget*>(QStringLiteral("FrmPzOrbel")) : nullptr;
}

// Finds a widget of the module by object name and type; null if the module or the widget is
// absent, which Clic reports.
template <class T = QWidget>
T* Hijo(const char* nombre) {
  QWidget* m = Modulo();
  return m ? m->findChild<T*>(QLatin1String(nombre)) : nullptr;
}

void Clic(QWidget* w, const QString& que) {
  if (!w) return Fallo(QStringLiteral("no está: ") + que);
  // Checked first, so a button the user could not press is a fault of its own and not a click
  // without effect.
  if (!w->isVisible() || !w->isEnabled()) return Fallo(QStringLiteral("no se puede pulsar: ") + que);
  QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
  // Lets work queued by the click run before the caller checks its result.
  QApplication::processEvents();
}

// The tab of the current company's mode and its grid and navigator.
struct TPestana {
  // The three pointers are null until found, and they are valid only while the module's screen
  // lives.
  QWidget* Pestana = nullptr;
  QTableView* Grilla = nullptr;
  QWidget* Navegador = nullptr;
};

// Gives an empty result while the tab widget is hidden, so the view must be switched with
// SpeedButton1 first.
TPestana PestanaVisible() {
  TPestana r;
  auto* t = Hijo<QTabWidget>("PgcNiveles");
  if (!t || !t->isVisible()) return r;
  r.Pestana = t->currentWidget();
  if (!r.Pestana) return r;
  r.Grilla = r.Pestana->findChild<QTableView*>();
  // The loop does not stop at a match: with several names beginning "Nav", the last one is kept.
  for (QWidget* w : r.Pestana->findChildren<QWidget*>())
    if (w->objectName().startsWith(QLatin1String("Nav"))) r.Navegador = w;
  return r;
}

// Accepts a null navigator and gives null, so the result can go straight to Clic.
QAbstractButton* BotonNavegador(QWidget* nav, const char* nombre) {
  return nav ? nav->findChild<QAbstractButton*>(QLatin1String(nombre)) : nullptr;
}

bool Visible(QWidget* w) { return w && w->isVisible(); }

// Types into a cell as a user does: the cell chosen, F2, the text, Return.
void Teclear(QTableView* g, int columna, const QString& texto) {
  // Types into the grid's current row, so a row must be current already, as after inserting one.
  const QModelIndex i = g->model()->index(g->currentIndex().row(), columna);
  g->setFocus();
  g->setCurrentIndex(i);
  QTest::keyClick(g, Qt::Key_F2);
  QApplication::processEvents();
  // For a cell being edited, indexWidget gives its open editor, or null if F2 opened none.
  QWidget* ed = g->indexWidget(i);
  // The editor may be a line edit itself or a widget that contains one.
  auto* linea = ed ? (qobject_cast<QLineEdit*>(ed) ? qobject_cast<QLineEdit*>(ed) : ed->findChild<QLineEdit*>()) : nullptr;
  if (!linea) return Fallo(QStringLiteral("la celda «%1» no abrió su editor").arg(g->model()->headerData(columna, Qt::Horizontal).toString()));
  // Selected so that the typed text replaces the cell's previous content.
  linea->selectAll();
  QTest::keyClicks(linea, texto);
  QTest::keyClick(linea, Qt::Key_Return);
  QApplication::processEvents();
}

// ---- the steps

bool PuedeEscribir() {
  // These users run the writing steps; for the others TrabajarEmpresa checks that inserting is not
  // offered.
  for (const char* u : {"ADMIN", "ANDINAS", "PARCIAL", "DIGITA"})
    if (gUsuario == QLatin1String(u)) return true;
  return false;
}

void CambiarEmpresa(int codigo) {
  auto* c = Hijo<QComboBox>("cmbEmpresa");
  if (!c) return Fallo(QStringLiteral("sin lista de empresas"));
  // MatchFixedString compares the whole text without regard to case.
  const int i = c->findText(NombreEmpresa(codigo), Qt::MatchFixedString);
  if (i < 0) return Fallo(QStringLiteral("la empresa %1 no está en la lista").arg(codigo));
  // The keyboard: Home, then Down to the entry.
  c->setFocus();
  // Home goes to entry 0 and each Down moves one entry, so entry 2 takes two presses and the
  // screen also passes through entry 1.
  QTest::keyClick(c, Qt::Key_Home);
  for (int k = 0; k < i; ++k) QTest::keyClick(c, Qt::Key_Down);
  QApplication::processEvents();
}

// Turns the visible list into company codes, in list order, by looking names up in the database.
// Entries whose name is not found there are left out, and without the list the result is empty.
QList<int> EmpresasDeLista() {
  QList<int> r;
  auto* c = Hijo<QComboBox>("cmbEmpresa");
  QSqlQuery q = Consulta(QStringLiteral("SELECT COD_EMPR, NOM_EMPR FROM GN_EMPRE ORDER BY COD_EMPR"));
  // Keyed by trimmed, upper-case name. If two companies shared a name the higher code would stay,
  // as rows arrive in code order.
  QMap<QString, int> codigos;
  while (q.next()) codigos[q.value(1).toString().trimmed().toUpper()] = q.value(0).toInt();
  for (int i = 0; c && i < c->count(); ++i)
    if (codigos.contains(c->itemText(i).trimmed().toUpper())) r << codigos[c->itemText(i).trimmed().toUpper()];
  return r;
}

// Compares the selected text with each listed company's name; -1 when none matches.
int EmpresaActual() {
  auto* c = Hijo<QComboBox>("cmbEmpresa");
  for (int e : EmpresasDeLista())
    if (c && c->currentText().trimmed().compare(NombreEmpresa(e), Qt::CaseInsensitive) == 0) return e;
  return -1;
}

void Consultar() {
  // The query-by-example window, accepted without criteria, and "all records?" answered Yes.
  Esperar(QStringLiteral("consulta por ejemplo"), [](QWidget* w) {
    // The window system's title is the window's own: nothing appended to it.
    const QString titulo = TituloX(w);
    COMPROBAR(!titulo.contains(QStringLiteral(" — ")), "título del diálogo en X: " + titulo);
    PulsarHijo(w, "BtnAceptar");
  });
  // Optional, so a query that does not ask is no fault.
  Esperar(QStringLiteral("mensaje ¿todos los registros?"), [](QWidget* w) { Pulsar(w, QStringLiteral("Sí")); }, true);
  Clic(Hijo("DBQbe1"), QStringLiteral("Query By Example"));
  // The example window is required, so its absence is reported here.
  SinEsperas();
}

// Every "..." of the tab's grid on a new row: cancelled, then accepted.
void PuntosSuspensivos(const TPestana& p) {
  // Each visible column is tried twice, cancelling first and accepting second. Whether a window
  // opened is what tells a "..." column from a plain one; a plain one is left after the first try.
  QTableView* g = p.Grilla;
  for (int c = 0; c < g->model()->columnCount(); ++c) {
    if (g->isColumnHidden(c)) continue;
    const QString titulo = g->model()->headerData(c, Qt::Horizontal).toString();
    for (const bool aceptar : {false, true}) {
      gPaso = QStringLiteral("«...» de %1 (%2)").arg(titulo, aceptar ? "aceptar" : "cancelar");
      g->setFocus();
      g->setCurrentIndex(g->model()->index(g->currentIndex().row(), c));
      // Set by the first action below, which holds a reference to it.
      bool abierta = false;
      Esperar(
          QStringLiteral("lista"),
          [&abierta, aceptar, titulo](QWidget* w) {
            abierta = true;
            std::fprintf(stderr, "  «...» de %s: %s\n", qUtf8Printable(titulo), qUtf8Printable(TextoModal(w)));
            if (auto* arbol = w->findChild<QTreeView*>(QStringLiteral("VstArbol")); arbol && aceptar) {
              // The tree: the first of the company's trees, then its deepest node.
              if (auto* cmb = w->findChild<QComboBox*>(QStringLiteral("CmbArbol")); cmb && cmb->currentIndex() < 0 && cmb->count() > 0) {
                // With no tree selected, Down chooses the first one, which fills the node view
                // before it is read.
                cmb->setFocus();
                QTest::keyClick(cmb, Qt::Key_Down);
                QApplication::processEvents();
              }
              std::fprintf(stderr, "  árbol: %d nodos arriba\n", arbol->model()->rowCount());
              // Nodes under a collapsed parent have no rectangle on screen, so all are opened
              // before one is clicked.
              arbol->expandAll();
              QModelIndex i;
              // Starts below level 0, so the first top node is always taken.
              int hondo = -1;
              // Walks depth first; the strict comparison keeps the first node found at the
              // greatest depth. With levels 0, 1, 2, 1, 2 it keeps the first node of level 2. A
              // std::function is used because the lambda calls itself.
              std::function<void(const QModelIndex&, int)> bajar = [&](const QModelIndex& padre, int nivel) {
                for (int r = 0; r < arbol->model()->rowCount(padre); ++r) {
                  const QModelIndex h = arbol->model()->index(r, 0, padre);
                  if (nivel > hondo) {
                    hondo = nivel;
                    i = h;
                  }
                  bajar(h, nivel + 1);
                }
              };
              bajar(QModelIndex(), 0);
              // Brings the node into the viewport; its rectangle is asked for afterwards, as
              // scrolling moves it.
              arbol->scrollTo(i);
              QTest::mouseClick(arbol->viewport(), Qt::LeftButton, {}, arbol->visualRect(i).center());
            }
            // The origin company is one the user works in: the server shows no other company's units.
            if (auto* lista = w->findChild<QTableView*>(); lista && aceptar && w->windowTitle().contains(QStringLiteral("Empresas"))) {
              for (int r = 0; r < lista->model()->rowCount(); ++r)
                for (int k = 0; k < std::min(2, lista->model()->columnCount()); ++k)
                  if (lista->model()->index(r, k).data().toString().trimmed() == QString::number(gEmpresa)) {
                    lista->setCurrentIndex(lista->model()->index(r, k));
                    // Ends the outer loop as well, since break leaves just the inner one.
                    r = lista->model()->rowCount();
                    break;
                  }
            }
            if (aceptar) {
              // Windows without this button are accepted with Return.
              if (auto* b = w->findChild<QAbstractButton*>(QStringLiteral("BtnAceptar"))) return QTest::mouseClick(b, Qt::LeftButton);
              QTest::keyClick(w, Qt::Key_Return);
            } else {
              QTest::keyClick(w, Qt::Key_Escape);
            }
          },
          true);
      // A message the list may give (nothing to choose, say) is answered, and the list left.
      Esperar(QStringLiteral("mensaje de la lista"), [](QWidget* w) {
        std::fprintf(stderr, "  mensaje: %s\n", qUtf8Printable(TextoModal(w)));
        Pulsar(w, QStringLiteral("Aceptar"));
      }, true);
      // OtraVez is needed because Vigilar has already answered this list; otherwise it would
      // ignore it and the list would stay until the 15-second limit.
      Esperar(QStringLiteral("la lista otra vez"), [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, true, true);
      // Cancelled through the editor's own "..." button (the mouse), accepted with Ctrl+Enter.
      QToolButton* boton = nullptr;
      // The button stays null if F2 opens no editor or the editor has no such button, and
      // Ctrl+Enter is used then as well.
      if (!aceptar) {
        QTest::keyClick(g, Qt::Key_F2);
        QApplication::processEvents();
        if (QWidget* ed = g->indexWidget(g->currentIndex())) boton = ed->findChild<QToolButton*>(QStringLiteral("BotonElipsis"));
      }
      if (boton)
        QTest::mouseClick(boton, Qt::LeftButton);
      else
        QTest::keyClick(g, Qt::Key_Return, Qt::ControlModifier);
      // Longer than Vigilar's 25 ms interval, so a window that opens late is still seen.
      QTest::qWait(50);
      // Unused entries are normal here, so they are dropped without a report. This must happen
      // before abierta goes out of scope, as the first entry refers to it.
      gEsperas.clear();
      if (!abierta) break;  // not a "..." column
      COMPROBAR(Modulo() != nullptr, "la pantalla sigue");
      // Without the module, the grid pointer is no longer valid.
      if (!Modulo()) return;
      if (aceptar) {
        // Read back from the model after accepting; an empty text or "0" counts as nothing chosen.
        const QString valor = g->model()->index(g->currentIndex().row(), c).data().toString().trimmed();
        COMPROBAR(!valor.isEmpty() && valor != QLatin1String("0"), "lo elegido quedó en la celda: «" + valor + "»");
      }
    }
  }
}

// Runs the read checks for one company and, for users who write, a row that is begun and dropped.
// The row count taken first must be the same after changing company and after cancelling.
void TrabajarEmpresa(int empresa) {
  Paso(QStringLiteral("empresa %1").arg(empresa));
  gEmpresa = empresa;
  const int antes = FilasPzOrbel(empresa);
  CambiarEmpresa(empresa);
  COMPROBAR(FilasPzOrbel(empresa) == antes, "el cambio de empresa no escribe");
  Paso(QStringLiteral("consulta, empresa %1").arg(empresa));
  Consultar();
  auto* grilla = Hijo<QTableView>("DBGFrm");
  COMPROBAR(grilla && grilla->model()->rowCount() > 0, "la consulta trae filas");
  Paso(QStringLiteral("vista de registro, empresa %1").arg(empresa));
  // The same button switches to the tabs and back, so it is pressed again at the end to leave the
  // table view for the next company.
  Clic(Hijo("SpeedButton1"), QStringLiteral("Forma / Tabla"));
  const TPestana p = PestanaVisible();
  COMPROBAR(p.Grilla && p.Navegador, "la pestaña del modo con su grilla y su navegador");
  if (!p.Grilla || !p.Navegador) return;
  QAbstractButton* insertar = BotonNavegador(p.Navegador, "INSERTAR");
  if (!PuedeEscribir()) {
    // A missing, hidden or disabled button is equally acceptable.
    COMPROBAR(!Visible(insertar) || !insertar->isEnabled(), "quien no escribe no inserta");
    Clic(Hijo("SpeedButton1"), QStringLiteral("Forma / Tabla"));
    return;
  }
  // A row being typed, every "...", then the row dropped.
  Paso(QStringLiteral("«...» de cada columna, empresa %1").arg(empresa));
  Clic(insertar, QStringLiteral("Insertar asignación"));
  PuntosSuspensivos(p);
  if (!Modulo()) return;
  Clic(BotonNavegador(p.Navegador, "CANCELAR"), QStringLiteral("Cancelar"));
  COMPROBAR(FilasPzOrbel(empresa) == antes, "cancelar no escribe");
  Clic(Hijo("SpeedButton1"), QStringLiteral("Forma / Tabla"));
}

// An assignment row typed by keyboard in company 2 (cost centre and area) and saved; then deleted.
void GuardarYBorrar() {
  const int empresa = 2;
  // Users whose list lacks company 2 skip this step without a fault.
  if (!EmpresasDeLista().contains(empresa)) return;
  Paso(QStringLiteral("guardar una asignación"));
  CambiarEmpresa(empresa);
  Consultar();
  Clic(Hijo("SpeedButton1"), QStringLiteral("Forma / Tabla"));
  const TPestana p = PestanaVisible();
  if (!p.Grilla || !p.Navegador) return Fallo(QStringLiteral("sin la pestaña de centro de costo y área"));
  const int antes = FilasPzOrbel(empresa);
  // Picks an existing code, so the saved row refers to real records of company 2.
  const int ccos = Contar(QStringLiteral("SELECT MIN(COD_CCOS) FROM GN_CCOST WHERE COD_EMPR = 2"));
  const int area = Contar(QStringLiteral("SELECT MIN(COD_AREA) FROM SO_AREAS WHERE COD_EMPR = 2"));
  Clic(BotonNavegador(p.Navegador, "INSERTAR"), QStringLiteral("Insertar asignación"));
  // The codes, by the columns' titles: origin company, cost centre, risk area.
  QStringList titulos;
  for (int c = 0; c < p.Grilla->model()->columnCount(); ++c) titulos << p.Grilla->model()->headerData(c, Qt::Horizontal).toString();
  const QStringList valores = {QStringLiteral("2"), QString::number(ccos), QString::number(area)};
  int n = 0;
  // Fills the code columns from left to right, skipping titles that begin "Descrip" or "Nombre".
  // With code, Descrip, code, code the three values go to columns 0, 2 and 3; too few code columns
  // leave n short, which the next check reports.
  for (int c = 0; c < titulos.size() && n < valores.size(); ++c)
    if (!titulos[c].startsWith(QLatin1String("Descrip")) && !titulos[c].startsWith(QLatin1String("Nombre")))
      Teclear(p.Grilla, c, valores[n++]);
  COMPROBAR(n == valores.size(), "columnas: " + titulos.join(u'|'));
  // Any message shown on saving is accepted here, and its text appears in the fault below if no
  // row was added.
  Esperar(QStringLiteral("mensaje al guardar"), [](QWidget* w) { Pulsar(w, QStringLiteral("Aceptar")); }, true);
  Clic(BotonNavegador(p.Navegador, "APLICAR"), QStringLiteral("Aplicar"));
  gEsperas.clear();
  COMPROBAR(FilasPzOrbel(empresa) == antes + 1, QStringLiteral("la asignación se guardó (%1 → %2; mensajes: %3)")
                                                    .arg(antes)
                                                    .arg(FilasPzOrbel(empresa))
                                                    .arg(gMensajes.join(QStringLiteral(" | "))));

  Paso(QStringLiteral("borrar una asignación"));
  // Counted again so that the deletion is judged by itself, even if the save above failed.
  const int conFila = FilasPzOrbel(empresa);
  if (p.Grilla->model()->rowCount() == 0) return Fallo(QStringLiteral("no hay asignación que borrar"));
  p.Grilla->setCurrentIndex(p.Grilla->model()->index(0, 0));
  Esperar(QStringLiteral("mensaje ¿borrar?"), [](QWidget* w) { Pulsar(w, QStringLiteral("Aceptar")); }, true);
  Clic(BotonNavegador(p.Navegador, "BORRAR"), QStringLiteral("Borrar asignación"));
  gEsperas.clear();
  COMPROBAR(FilasPzOrbel(empresa) == conFila - 1, "la asignación se borró");
  Clic(Hijo("SpeedButton1"), QStringLiteral("Forma / Tabla"));
}

// Keyboard shortcuts of a window work while it is the active one.
void Activar() {
  QWidget* v = Ventana();
  if (!v) return;
  v->activateWindow();
  // Waits up to 3 seconds, since the window system grants activation later and not within the
  // call.
  COMPROBAR(QTest::qWaitForWindowActive(v, 3000), "la ventana principal se activa");
}

// A row being typed: the company change and the close ask; "Cancelar" stays, "No" drops it.
void CambiosPendientes() {
  const QList<int> empresas = EmpresasDeLista();
  // Changing company needs at least two in the list.
  if (empresas.size() < 2) return;
  Paso(QStringLiteral("cambio de empresa con una fila pendiente"));
  CambiarEmpresa(empresas[0]);
  Consultar();
  Clic(Hijo("SpeedButton1"), QStringLiteral("Forma / Tabla"));
  const TPestana p = PestanaVisible();
  if (!p.Navegador) return Fallo(QStringLiteral("sin navegador de asignaciones"));
  const int antes = FilasPzOrbel(empresas[0]);
  Clic(BotonNavegador(p.Navegador, "INSERTAR"), QStringLiteral("Insertar asignación"));
  QString pregunta;
  // Not optional: if the question does not come, SinEsperas reports it.
  Esperar(QStringLiteral("mensaje ¿guardar?"), [&pregunta](QWidget* w) {
    pregunta = TextoModal(w);
    Pulsar(w, QStringLiteral("Cancelar"));
  });
  CambiarEmpresa(empresas[1]);
  SinEsperas();
  COMPROBAR(pregunta.startsWith(QStringLiteral("Hay cambios sin guardar.")), "la pregunta: " + pregunta);
  // After "Cancelar" the list must show the first company again, not the one chosen by keyboard.
  COMPROBAR(EmpresaActual() == empresas[0], "la empresa se quedó");

  Paso(QStringLiteral("cerrar con una fila pendiente (Ctrl+Q)"));
  // Emptied so that the text of the first question cannot pass the second check.
  pregunta.clear();
  Esperar(QStringLiteral("mensaje ¿guardar? al cerrar"), [&pregunta](QWidget* w) {
    pregunta = TextoModal(w);
    Pulsar(w, QStringLiteral("Cancelar"));
  });
  Activar();
  // The row from the first half is still pending, and it is what makes closing ask.
  QTest::keyClick(Modulo(), Qt::Key_Q, Qt::ControlModifier);
  SinEsperas();
  COMPROBAR(pregunta.startsWith(QStringLiteral("Hay cambios sin guardar.")), "la pregunta al cerrar: " + pregunta);
  COMPROBAR(Ventana() && Modulo() && Modulo()->isVisible(), "quedarse deja la pantalla");
  COMPROBAR(FilasPzOrbel(empresas[0]) == antes, "nada se escribió");
}

// Ends the session with Ctrl+Q. The question is optional because it depends on a pending row, such
// as the one CambiosPendientes leaves behind.
void Cerrar() {
  Paso(QStringLiteral("cerrar"));
  QWidget* v = Ventana();
  if (!v) return;
  // "No": the pending row (if any) is dropped and the program ends.
  Esperar(QStringLiteral("mensaje ¿guardar? (descartar)"), [](QWidget* w) { Pulsar(w, QStringLiteral("No")); }, true);
  Activar();
  QTest::keyClick(Modulo() ? Modulo() : v, Qt::Key_Q, Qt::ControlModifier);
  gEsperas.clear();
  COMPROBAR(!Ventana(), "la ventana se cerró");
  // If the window refused to close, the event loop is ended here, so the run need not wait for its
  // time limit.
  if (Ventana()) QApplication::exit(1);
}

// The session after login, started once by EsperarVentanaPrincipal. It checks the window itself,
// then works through the companies, and closes last.
void GuionPrincipal() {
  Paso(QStringLiteral("ventana principal"));
  QWidget* v = Ventana();
  QWidget* m = Modulo();
  COMPROBAR(m, "la pantalla del módulo está en la ventana");
  if (!v || !m) return QApplication::exit(1);
  COMPROBAR(v->windowTitle().startsWith(QStringLiteral("Quorvex - ")), v->windowTitle());
  COMPROBAR(!v->windowIcon().isNull(), "la ventana tiene icono");
  const QString tituloX = TituloX(v);
  COMPROBAR(tituloX == v->windowTitle(), "título en X: " + tituloX);
  QWidget* marco = v->findChild<QWidget*>(QStringLiteral("PnlModulo"));
  COMPROBAR(marco && m->size() == marco->size(), "el módulo llena el marco");
  // A narrow window still holds the screen, which still fills it.
  const QSize tamano = v->size();
  v->resize(640, 560);
  QTest::qWait(100);
  // Allows 10 pixels over the requested width; a larger minimum size would show here.
  COMPROBAR(v->width() <= 640 + 10, QStringLiteral("la ventana se angosta: %1").arg(v->width()));
  COMPROBAR(marco && m->size() == marco->size(), "el módulo llena el marco angosto");
  v->resize(tamano);
  QTest::qWait(50);
  // Qt's own texts in Spanish: the edit fields' menu.
  if (auto* edicion = m->findChild<QLineEdit*>()) {
    // The caller owns the menu that Qt creates, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(edicion->createStandardContextMenu());
    QStringList textos;
    // Drops the mnemonic mark and the shortcut after the tab: "&Copy\tCtrl+C" becomes "Copy".
    for (QAction* a : menu->actions()) textos << a->text().remove(u'&').section(u'\t', 0, 0);
    COMPROBAR(textos.contains(QStringLiteral("Copiar")) && !textos.contains(QStringLiteral("Copy")),
              "el menú de edición: " + textos.join(u'|'));
  }
  const bool conEmpresas = gUsuario != QLatin1String("SINEMPR");
  if (!conEmpresas) {
    // Exactly one message since the start of the run: the notice answered during login.
    COMPROBAR(gMensajes.size() == 1 && gMensajes[0].contains(QStringLiteral("no tiene permisos")),
              "el aviso sin empresas: " + gMensajes.join(u'|'));
    COMPROBAR(EmpresasDeLista().isEmpty(), "sin empresas en la lista");
    // Without companies there is nothing to list or delete.
    {
      Paso(QStringLiteral("sin empresas, sin datos"));
      QWidget* qbe = Hijo("DBQbe1");
      // The query button may be unavailable to this user; if it can be pressed, the list must
      // still stay empty.
      if (qbe && qbe->isVisible() && qbe->isEnabled()) {
        Esperar(QStringLiteral("consulta por ejemplo"), [](QWidget* w) { PulsarHijo(w, "BtnAceptar"); }, true);
        Esperar(QStringLiteral("mensaje ¿todos los registros?"), [](QWidget* w) { Pulsar(w, QStringLiteral("Sí")); }, true);
        Clic(qbe, QStringLiteral("Query By Example"));
        gEsperas.clear();
      }
      auto* grilla = Hijo<QTableView>("DBGFrm");
      COMPROBAR(grilla && grilla->model()->rowCount() == 0, "sin empresas no se lista nada");
    }
  } else {
    for (int e : EmpresasDeLista()) {
      TrabajarEmpresa(e);
      if (!Modulo()) return;
    }
    // CambiosPendientes goes last because it leaves a row being typed, which Cerrar then discards.
    if (PuedeEscribir()) {
      GuardarYBorrar();
      CambiosPendientes();
    }
  }
  Cerrar();
}

void EsperarVentanaPrincipal() {
  auto* t = new QTimer(qApp);
  t->setInterval(50);
  QObject::connect(t, &QTimer::timeout, [t] {
    // An open modal window means that login or its notices are not finished yet.
    if (!Ventana() || QApplication::activeModalWidget()) return;
    // Stopped before the script starts, as the script runs event loops in which this timer could
    // fire again and start it twice.
    t->stop();
    t->deleteLater();
    // Started from the event loop, so the long script does not run inside the timer's own handler.
    QTimer::singleShot(0, GuionPrincipal);
  });
  t->start();
}

// Queues the answers for login before its window shows. The password comes from the demo users; a
// user not among them gets an empty one.
void Ingresar() {
  const QList<TUsuarioDemo> usuarios = UsuariosDemo();
  QString clave;
  for (const TUsuarioDemo& u : usuarios)
    if (u.Codigo == gUsuario) clave = u.Clave;
  Esperar(QStringLiteral("ventana de ingreso"), [clave](QWidget* w) {
    Paso(QStringLiteral("ingreso"));
    auto* usuario = w->findChild<QLineEdit*>(QStringLiteral("EdtUsuario"));
    auto* contrasena = w->findChild<QLineEdit*>(QStringLiteral("EdtClave"));
    if (!usuario || !contrasena) return Fallo(QStringLiteral("la ventana de ingreso sin sus campos"));
    usuario->clear();
    QTest::keyClicks(usuario, gUsuario);
    QTest::keyClicks(contrasena, clave);
    QTest::keyClick(contrasena, Qt::Key_Return);
  });
  // This user never gets in: the lock notice must come, then the login window again, which is left
  // with its exit button. Both are required, and SinEsperas at exit reports them if absent.
  if (gUsuario == QLatin1String("BLOQUEO")) {
    Esperar(QStringLiteral("mensaje de bloqueo"), [](QWidget* w) {
      COMPROBAR(TextoModal(w).contains(QStringLiteral("bloqueado")), "el aviso de bloqueo: " + TextoModal(w));
      Pulsar(w, QStringLiteral("Aceptar"));
    });
    Esperar(QStringLiteral("ventana de ingreso otra vez"), [](QWidget* w) { PulsarHijo(w, "BtnSalir"); }, false, true);
  } else if (gUsuario == QLatin1String("SINEMPR")) {
    Esperar(QStringLiteral("mensaje sin empresas"), [](QWidget* w) { Pulsar(w, QStringLiteral("Aceptar")); });
  }
  EsperarVentanaPrincipal();
}

}  // namespace

// Needs an existing QApplication, and must run before the login window opens and before the module
// loads, which reads the environment set here. It returns at once; the session runs from timers in
// the event loop.
void IniciarGuionPrueba() {
  gUsuario = qEnvironmentVariable("QVX_GUION_USUARIO", QStringLiteral("ADMIN"));
  // Any other value, or none, selects SQLite.
  const bool pg = qEnvironmentVariable("QVX_GUION_MOTOR").compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0;
  // What the run leaves goes with it: settings, the session hand-over, the mailbox key.
  static QTemporaryDir carpeta;
  // Points user settings to the temporary folder, so the run neither reads nor changes the real
  // ones. The folder is static because it must outlast this function.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, carpeta.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, carpeta.path());
  qputenv("QVX_TRASPASO_SESION", QFile::encodeName(carpeta.filePath(QStringLiteral("traspaso"))));
  // A key already given through the environment is respected.
  if (!qEnvironmentVariableIsSet("QVX_CLAVE_BUZON") && !qEnvironmentVariableIsSet("QVX_ARCHIVO_CLAVE_BUZON"))
    qputenv("QVX_ARCHIVO_CLAVE_BUZON", QFile::encodeName(carpeta.filePath(QStringLiteral("clave-buzon.key"))));
  gBase = std::make_unique<TBasePrueba>(pg ? TTipoMotor::PostgreSQL : TTipoMotor::SQLite, true);
  if (!gBase->Disponible()) {
    // A missing SQLite database is a fault with status 1; a missing PostgreSQL one ends with 77
    // unless QVX_REQUIRE_PG is 1.
    std::fprintf(stderr, "%s [%s] sin base de datos: %s\n", pg ? "OMITIDO" : "FALLO", qUtf8Printable(gUsuario),
                 qUtf8Printable(gBase->Motivo()));
    // No PostgreSQL server here: skipped, unless the run asked for one.
    std::_Exit(pg && qEnvironmentVariable("QVX_REQUIRE_PG") != QLatin1String("1") ? 77 : 1);
  }
  // The module's in-process server reads it at its load.
  qputenv("QVX_DB", gBase->Config().Url(true).toUtf8());

  auto* vigia = new QTimer(qApp);
  vigia->setInterval(25);
  QObject::connect(vigia, &QTimer::timeout, Vigilar);
  vigia->start();
  // Never a hung test: the run ends with its report.
  QTimer::singleShot(100000, [] {
    QWidget* m = QApplication::activeModalWidget();
    // Names the window and the expectation that the run was stuck on.
    Fallo(QStringLiteral("tiempo agotado; ventana activa: %1; esperas: %2")
              .arg(m ? TextoModal(m) : QStringLiteral("ninguna"))
              .arg(gEsperas.empty() ? QStringLiteral("ninguna") : gEsperas.front().Que));
    // Ends at once without the atexit summary, so the fault just printed is the report; status 3
    // tells a timeout from ordinary faults.
    std::_Exit(3);
  });
  // The database goes while the application is still there; the verdict is the exit status.
  qAddPostRoutine([] {
    // This program's own connection is removed first, so it is not still open when gBase releases
    // the database.
    QSqlDatabase::removeDatabase(KConexion);
    gBase.reset();
  });
  // Registered after the queue was constructed, so it runs before the queue is destroyed.
  // Expectations still waiting at the end count as faults in the summary.
  std::atexit([] {
    SinEsperas();
    std::fprintf(stderr, "%s [%s]: %d pasos, %d fallos\n", gFallos ? "FALLÓ" : "BIEN", qUtf8Printable(gUsuario), gPasos,
                 gFallos);
    std::fflush(stderr);
    // Replaces whatever status the program returned; std::_Exit is used because calling exit again
    // from an atexit handler is undefined.
    if (gFallos) std::_Exit(1);
  });
  Ingresar();
}
