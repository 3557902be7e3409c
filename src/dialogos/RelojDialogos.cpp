/*
 * Supplies the dialogs' clock reading and their number texts. A function kept in a static slot
 * replaces the timer while it is set; the formatters keep no state and never read the clock.
 */
#include "RelojDialogos.h"

#include <QElapsedTimer>

namespace {
std::function<qint64()>& Reloj() {
  static std::function<qint64()> r;
  return r;
}
// The timer starts at the first call, so only differences between two readings carry meaning.
qint64 RelojReal() {
  static QElapsedTimer t = [] {
    QElapsedTimer e;
    e.start();
    return e;
  }();
  return t.elapsed();
}
QString Dos(qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }
}  // namespace

qint64 AhoraDialogosMs() { return Reloj() ? Reloj()() : RelojReal(); }
void FijarRelojDialogos(std::function<qint64()> reloj) { Reloj() = std::move(reloj); }

QString TextoHorasDialogo(qint64 ms) {
  const qint64 s = qMax<qint64>(0, ms) / 1000;
  // 3725000 ms gives s = 3725, written "1h:02m:05s".
  return QString::number(s / 3600) + QStringLiteral("h:") + Dos(s / 60 % 60) + QStringLiteral("m:") + Dos(s % 60) +
         QLatin1Char('s');
}

QString TextoDuracionItem(qint64 ms) {
  ms = qMax<qint64>(0, ms);
  return Dos(ms / 60000) + QStringLiteral("m:") + Dos(ms / 1000 % 60) + QStringLiteral("s:") + Dos(ms % 1000) +
         QStringLiteral("ms");
}

QString MilesConPuntos(qint64 n) {
  QString d = QString::number(n < 0 ? -n : n);
  // Inserting from the right keeps the remaining positions valid: 16318252 gets dots at 5, then at
  // 2.
  for (qsizetype i = d.size() - 3; i > 0; i -= 3) d.insert(i, QLatin1Char('.'));
  return n < 0 ? QLatin1Char('-') + d : d;
}
