/*
 * Turns dates into text and typed text into dates by a format made of runs of d, m and y. Piezas
 * cuts the format into letter runs and literals; TextoFecha writes each piece, while
 * LeerTextoFecha takes from them the order and width of the letters and matches these with the
 * parts of the text. Day and month names are written in Spanish whatever the system's language.
 * The short date format and the session format are separate application-wide values, and setting
 * one leaves the other alone.
 */
#include "FormatoFecha.h"

#include "Campos.h"

#include <QList>
#include <QLocale>

namespace {

// One short date format for the whole application: the one fields show and read dates with.
QString& FormatoActual() { return FormatSettings().ShortDateFormat; }

bool& SigueSistema() {
  static bool sigue = true;
  return sigue;
}

bool EsLetraFormato(QChar c) {
  const QChar l = c.toLower();
  return l == QLatin1Char('d') || l == QLatin1Char('m') || l == QLatin1Char('y');
}

bool EsComilla(QChar c) { return c == QLatin1Char('\'') || c == QLatin1Char('"'); }

// One run of the same format letter ("dd", "MMM", "yyyy"), lower-cased, or a literal text.
struct TPieza {
  QChar Letra;  // 'd', 'm', 'y'; null for a literal
  int Cuenta = 0;
  QString Literal;
};

// A quoted stretch becomes one literal without its quotes, and an unclosed quote runs to the end.
// Other characters become literals one at a time: "d 'de' mmmm" gives one d, a space, "de", a
// space and four m.
QList<TPieza> Piezas(const QString& formato) {
  QList<TPieza> r;
  const int n = int(formato.size());
  for (int i = 0; i < n;) {
    const QChar c = formato[i];
    if (EsComilla(c)) {
      const int fin = formato.indexOf(c, i + 1);
      const int hasta = fin < 0 ? n : fin;
      r.append({QChar(), 0, formato.mid(i + 1, hasta - i - 1)});
      i = fin < 0 ? n : fin + 1;
    } else if (EsLetraFormato(c)) {
      const QChar l = c.toLower();
      int j = i;
      while (j < n && formato[j].toLower() == l) ++j;
      r.append({l, j - i, QString()});
      i = j;
    } else {
      r.append({QChar(), 0, QString(c)});
      ++i;
    }
  }
  return r;
}

QString DosCifras(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

int MesPorNombre(const QString& palabra) {
  // One closing dot is dropped on both sides, so "Ene." matches "ene" and gives 1. The whole short
  // or long name must match; 0 means no month.
  QString p = palabra.toLower();
  if (p.endsWith(QLatin1Char('.'))) p.chop(1);
  // The names this module writes first, then those a user may type from another habit.
  for (const QLocale& loc : {LocaleFechas(), QLocale(QLocale::English), QLocale()}) {
    for (int m = 1; m <= 12; ++m) {
      for (QLocale::FormatType f : {QLocale::ShortFormat, QLocale::LongFormat}) {
        QString nombre = loc.monthName(m, f).toLower();
        if (nombre.endsWith(QLatin1Char('.'))) nombre.chop(1);
        if (!nombre.isEmpty() && nombre == p) return m;
      }
    }
  }
  return 0;
}

// A year written with one or two digits, placed within 50 years of today.
int AnioVentana(int anio) {
  const int actual = QDate::currentDate().year();
  anio += actual / 100 * 100;
  if (anio < actual - 50) anio += 100;
  return anio;
}

QString& FormatoSesion() {
  static QString f = QStringLiteral("dd/mm/yyyy");
  return f;
}

}  // namespace

QLocale LocaleFechas() { return QLocale(QLocale::Spanish); }
QString FormatoFechaSesion() { return FormatoSesion(); }
void FijarFormatoFechaSesion(const QString& formato) {
  // A blank format is replaced here at once, while FijarFormatoFechaCorta stores it as given and
  // leaves the default to the moment of use.
  FormatoSesion() = formato.trimmed().isEmpty() ? QStringLiteral("dd/mm/yyyy") : formato.trimmed();
}

QString FormatoFechaCorta() { return FormatoActual(); }
void FijarFormatoFechaCorta(const QString& formato) { FormatoActual() = formato; }
bool SigueFormatoSistema() { return SigueSistema(); }
void FijarSigueFormatoSistema(bool sigue) { SigueSistema() = sigue; }

QString TextoFecha(const QDate& fecha, const QString& formato) {
  if (!fecha.isValid()) return QString();
  const QString f = formato.trimmed().isEmpty() ? QString::fromLatin1(kFormatoFechaDefecto) : formato;
  const QLocale loc = LocaleFechas();
  QString r;
  for (const TPieza& p : Piezas(f)) {
    if (p.Letra.isNull()) {
      r += p.Literal;
    } else if (p.Letra == QLatin1Char('d')) {
      // A run of five or more calls TextoFecha again with the default format, which must therefore
      // hold no such run itself, or the calls would not end.
      if (p.Cuenta == 1) r += QString::number(fecha.day());
      else if (p.Cuenta == 2) r += DosCifras(fecha.day());
      else if (p.Cuenta == 3) r += loc.dayName(fecha.dayOfWeek(), QLocale::ShortFormat);
      else if (p.Cuenta == 4) r += loc.dayName(fecha.dayOfWeek(), QLocale::LongFormat);
      else r += TextoFecha(fecha, QString::fromLatin1(kFormatoFechaDefecto));  // "ddddd": a whole date
    } else if (p.Letra == QLatin1Char('m')) {
      if (p.Cuenta == 1) r += QString::number(fecha.month());
      else if (p.Cuenta == 2) r += DosCifras(fecha.month());
      else if (p.Cuenta == 3) r += loc.monthName(fecha.month(), QLocale::ShortFormat);
      else r += loc.monthName(fecha.month(), QLocale::LongFormat);
    } else {
      if (p.Cuenta <= 2) r += DosCifras(fecha.year() % 100);
      else r += QStringLiteral("%1").arg(fecha.year(), 4, 10, QLatin1Char('0'));
    }
  }
  return r;
}

QChar SeparadorFecha(const QString& formato) {
  // Spaces and quoted words of several characters are passed over: "dd-mm-yyyy" gives '-', and "d
  // 'de' mmmm" falls through to '/'.
  for (const TPieza& p : Piezas(formato))
    if (p.Letra.isNull() && p.Literal.size() == 1 && !p.Literal[0].isSpace()) return p.Literal[0];
  return QLatin1Char('/');
}

QDate LeerTextoFecha(const QString& texto, const QString& formato) {
  const QString t = texto.trimmed();
  if (t.isEmpty()) return QDate();
  const QString f = formato.trimmed().isEmpty() ? QString::fromLatin1(kFormatoFechaDefecto) : formato;
  const QList<TPieza> piezas = Piezas(f);

  // The order of day, month and year, and the width of each in the format.
  QList<QChar> orden;
  QList<int> anchos;
  bool conNombreMes = false;
  for (const TPieza& p : piezas) {
    // A letter counts at its first run, and literals play no part, so the separators typed need
    // not be the format's.
    if (p.Letra.isNull() || orden.contains(p.Letra)) continue;
    orden << p.Letra;
    anchos << (p.Letra == QLatin1Char('y') ? (p.Cuenta <= 2 ? 2 : 4) : 2);
    if (p.Letra == QLatin1Char('m') && p.Cuenta >= 3) conNombreMes = true;
  }
  if (orden.size() != 3) return QDate();

  // The parts of the text: runs of digits or of letters; everything else separates them.
  struct TParte {
    QString Texto;
    bool EsNumero = true;
  };
  QList<TParte> partes;
  for (int i = 0; i < t.size();) {
    if (t[i].isDigit()) {
      int j = i;
      while (j < t.size() && t[j].isDigit()) ++j;
      partes.append({t.mid(i, j - i), true});
      i = j;
    } else if (t[i].isLetter()) {
      int j = i;
      while (j < t.size() && (t[j].isLetter() || t[j] == QLatin1Char('.'))) ++j;
      partes.append({t.mid(i, j - i), false});
      i = j;
    } else {
      ++i;
    }
  }
  // "20240201" for "yyyymmdd": cut by the widths of the format's letters.
  if (partes.size() == 1 && partes[0].EsNumero) {
    // "050224" by "dd/mm/yy": the widths 2+2+2 match the six digits and give 05, 02 and 24. Day
    // and month count two digits even for a single "d" or "m", and any other length is refused.
    int total = 0;
    for (int a : anchos) total += a;
    if (partes[0].Texto.size() != total) return QDate();
    const QString todo = partes[0].Texto;
    partes.clear();
    int pos = 0;
    for (int a : anchos) {
      partes.append({todo.mid(pos, a), true});
      pos += a;
    }
  }
  if (partes.size() < 2 || partes.size() > 3) return QDate();

  QList<QChar> usadas = orden;
  // Two parts mean the year was left out and the current one stands: "5/2" is 5 February by
  // "dd/mm/yyyy" and 2 May by "mm/dd/yyyy".
  if (partes.size() == 2) usadas.removeAll(QLatin1Char('y'));
  int dia = 0, mes = 0, anio = QDate::currentDate().year();
  for (int k = 0; k < partes.size(); ++k) {
    const TParte& p = partes[k];
    const QChar letra = usadas[k];
    int valor = 0;
    if (p.EsNumero) {
      if (p.Texto.size() > 4) return QDate();
      valor = p.Texto.toInt();
    } else {
      // A word is accepted just in the month's place, and when the format itself writes month
      // names; a number there is accepted in either case.
      if (letra != QLatin1Char('m') || !conNombreMes) return QDate();
      valor = MesPorNombre(p.Texto);
      if (valor == 0) return QDate();
    }
    // The year goes by the digits typed, not by its value: "24" passes through AnioVentana, while
    // "0024" stays year 24.
    if (letra == QLatin1Char('d')) dia = valor;
    else if (letra == QLatin1Char('m')) mes = valor;
    else anio = p.Texto.size() <= 2 ? AnioVentana(valor) : valor;
  }
  // QDate checks the length of the month, so 30/02 comes back as a null date.
  const QDate r(anio, mes, dia);
  return r.isValid() ? r : QDate();
}
