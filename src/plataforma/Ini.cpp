/*
 * Keeps an INI file in memory as a list of lines, each holding its text beside the section name,
 * key and value parsed from it. Public reads and edits call Cargar before they search the list,
 * and it parses the file again only when the signature on disk has changed. Edits alter the list
 * and hand it to Guardar, which writes the whole file and records the new signature. The typed
 * reads and writes are conversions over ReadString and Escribir. A file that cannot be read looks
 * empty to readers, while edits throw, so its content is not overwritten.
 */
#include "Ini.h"

#include <sys/stat.h>

#include <limits>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStringDecoder>

#include "Excepciones.h"

namespace {

// Identity of the file's current version: a rewrite by anyone (QSaveFile renames a new file into
// place) changes the inode or the modification time.
QString FirmaArchivo(const QString& ruta) {
  struct stat st {};
  const QByteArray local = QFile::encodeName(ruta);
  // An empty signature means the file could not be found, and Cargar treats it as an empty INI.
  if (::stat(local.constData(), &st) != 0) return {};
  // The nanoseconds and the size help to tell apart two rewrites made within the same second.
  return QStringLiteral("%1/%2/%3/%4")
      .arg(qulonglong(st.st_ino))
      .arg(qlonglong(st.st_mtim.tv_sec))
      .arg(qlonglong(st.st_mtim.tv_nsec))
      .arg(qlonglong(st.st_size));
}

// UTF-8 must be tried first because it rejects malformed bytes, while windows-1252 would accept
// most UTF-8 text and garble it: the bytes C3 A9 are "é" in UTF-8 but "Ã©" in windows-1252.
// Latin-1 comes last because it maps every byte to a character and cannot fail.
QString Decodificar(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString texto = utf8.decode(bytes);
  if (!utf8.hasError()) return texto;
  QStringDecoder ansi("windows-1252");
  if (ansi.isValid()) {
    texto = ansi.decode(bytes);
    if (!ansi.hasError()) return texto;
  }
  return QString::fromLatin1(bytes);
}

// The value as one line: a line break would end it and turn the rest into lines of their own.
QString UnaLinea(const QString& v) {
  QString r;
  r.reserve(v.size());
  // A run of breaks becomes a single blank, so "a\r\nb" gives "a b" with one blank, not two.
  bool enSalto = false;
  for (QChar c : v) {
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      if (!enSalto) r += QLatin1Char(' ');
      enSalto = true;
    } else {
      r += c;
      enSalto = false;
    }
  }
  // Cargar trims values as well, so the value kept in memory equals the one read back later.
  return r.trimmed();
}

bool MismoNombre(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

// An unreadable file does not make construction fail: the error is kept in FErrorLectura and
// thrown by the first edit that still finds it.
TIniFile::TIniFile(QString fileName) : FFileName(std::move(fileName)) { Cargar(); }

// Const readers call this too, which is why the cached lines and their state are mutable. Indexes
// into FLineas are valid only until the next call, since a reload rebuilds the list.
void TIniFile::Cargar() const {
  const QString firma = FirmaArchivo(FFileName);
  // After a failed read the signature alone is not enough to skip the work: each call tries again
  // until the file can be read.
  if (firma == FFirma && FErrorLectura.isEmpty()) return;
  FLineas.clear();
  FErrorLectura.clear();
  FBom = false;
  FFirma = firma;
  if (firma.isEmpty()) return;  // no file yet: everything reads as missing
  QFile f(FFileName);
  if (QFileInfo(FFileName).isDir() || !f.open(QIODevice::ReadOnly)) {
    FErrorLectura = QStringLiteral("No fue posible leer el archivo \"%1\": %2")
                        .arg(QDir::toNativeSeparators(FFileName),
                             QFileInfo(FFileName).isDir() ? QStringLiteral("es una carpeta") : f.errorString());
    FFirma.clear();
    return;
  }
  QByteArray bytes = f.readAll();
  if (bytes.startsWith("\xEF\xBB\xBF")) {
    FBom = true;
    bytes.remove(0, 3);
  }
  QString texto = Decodificar(bytes);
  // One "\r\n" anywhere makes the next rewrite use "\r\n" for all lines, so a file with mixed
  // breaks comes out uniform.
  FFinLinea = texto.contains(QLatin1String("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
  QStringList lineas = texto.split(QLatin1Char('\n'));
  // Text that ends in a break splits into one extra empty piece: "a\nb\n" gives "a", "b" and "".
  // Guardar ends each line with a break, so keeping that piece would add a blank line on every
  // rewrite.
  if (!lineas.isEmpty() && lineas.last().isEmpty()) lineas.removeLast();
  for (QString linea : lineas) {
    if (linea.endsWith(QLatin1Char('\r'))) linea.chop(1);
    TLinea l;
    l.Texto = linea;
    const QString t = linea.trimmed();
    if (t.startsWith(QLatin1Char('['))) {
      const int cierre = int(t.indexOf(QLatin1Char(']')));
      // A line that starts with '[' but has no ']' is kept only as text and is not taken as a key,
      // even if it contains '='. Text after the ']' stays in Texto but is not part of the name.
      if (cierre > 0) {
        l.EsSeccion = true;
        l.Nombre = t.mid(1, cierre - 1).trimmed();
      }
    } else if (!t.isEmpty() && !t.startsWith(QLatin1Char(';')) && !t.startsWith(QLatin1Char('#'))) {
      // The first '=' splits the line, so "a=b=c" is key "a" with value "b=c". A line with nothing
      // before the '=' is kept as plain text.
      const int igual = int(linea.indexOf(QLatin1Char('=')));
      if (igual > 0 && !linea.left(igual).trimmed().isEmpty()) {
        l.EsClave = true;
        l.Nombre = linea.left(igual).trimmed();
        l.Valor = linea.mid(igual + 1).trimmed();
      }
    }
    FLineas << l;
  }
}

// Writes FLineas as it stands, so callers run Cargar first to start from the current version on
// disk. Output is UTF-8 even when the file was read as windows-1252, and a byte order mark is
// written only if the file had one.
void TIniFile::Guardar() {
  const QFileInfo info(FFileName);
  const QString carpeta = info.absolutePath();
  if (!QDir().mkpath(carpeta))
    throw Exception(QStringLiteral("No fue posible guardar el archivo \"%1\": no se pudo crear la carpeta \"%2\".")
                        .arg(QDir::toNativeSeparators(FFileName), QDir::toNativeSeparators(carpeta)));
  QString texto;
  for (const TLinea& l : FLineas) texto += l.Texto + FFinLinea;
  QByteArray bytes = texto.toUtf8();
  if (FBom) bytes.prepend("\xEF\xBB\xBF");
  // QSaveFile writes to a temporary file and commit() renames it into place, so a failed write
  // leaves the previous file intact.
  QSaveFile f(FFileName);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
    // The reason is copied before cancelWriting, which can replace the error text.
    const QString motivo = f.errorString();
    f.cancelWriting();
    throw Exception(QStringLiteral("No fue posible guardar el archivo \"%1\": %2")
                        .arg(QDir::toNativeSeparators(FFileName), motivo));
  }
  // Recording the new signature keeps the next Cargar from parsing again what was just written.
  FFirma = FirmaArchivo(FFileName);
}

// When a section name is repeated, only the first header is found, so keys under the later ones
// are not visible to lookups.
int TIniFile::BuscarSeccion(const QString& section) const {
  const QString s = section.trimmed();
  for (int i = 0; i < FLineas.size(); ++i)
    if (FLineas[i].EsSeccion && MismoNombre(FLineas[i].Nombre, s)) return i;
  return -1;
}

// Expects the index of a real header; callers handle -1 beforehand. The last section ends at the
// size of the list.
int TIniFile::FinSeccion(int encabezado) const {
  int i = encabezado + 1;
  while (i < FLineas.size() && !FLineas[i].EsSeccion) ++i;
  return i;
}

int TIniFile::BuscarClave(int encabezado, const QString& ident) const {
  // Letting -1 through allows BuscarSeccion's result to be passed in directly. Keys placed before
  // the first header belong to no section and are not found.
  if (encabezado < 0) return -1;
  const QString k = ident.trimmed();
  const int fin = FinSeccion(encabezado);
  for (int i = encabezado + 1; i < fin; ++i)
    if (FLineas[i].EsClave && MismoNombre(FLineas[i].Nombre, k)) return i;
  return -1;
}

QString TIniFile::ReadString(const QString& section, const QString& ident, const QString& def) const {
  Cargar();
  const int i = BuscarClave(BuscarSeccion(section), ident);
  // The default stands for a missing key only; a key with nothing after the '=' returns an empty
  // string.
  return i < 0 ? def : FLineas[i].Valor;
}

// The sign is taken off first so that it also works before a hexadecimal prefix: "-$10" gives -16.
// Missing or empty values leave ok false and return the default.
int TIniFile::ReadInteger(const QString& section, const QString& ident, int def) const {
  QString t = ReadString(section, ident).trimmed();
  bool negativo = false;
  if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
    negativo = t.startsWith(QLatin1Char('-'));
    t.remove(0, 1);
  }
  bool ok = false;
  qlonglong v = 0;
  if (t.startsWith(QLatin1Char('$')))
    v = t.mid(1).toLongLong(&ok, 16);
  else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    v = t.mid(2).toLongLong(&ok, 16);
  else if (!t.isEmpty() && t[0].isDigit())
    v = t.toLongLong(&ok, 10);
  if (negativo) v = -v;
  // Parsing in 64 bits lets the range be checked before narrowing: "3000000000" returns the
  // default instead of wrapping round. The sign is applied earlier, so -2147483648 is accepted.
  if (!ok || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return def;
  return int(v);
}

bool TIniFile::ReadBool(const QString& section, const QString& ident, bool def) const {
  const QString t = ReadString(section, ident).trimmed();
  if (MismoNombre(t, QStringLiteral("true"))) return true;
  if (MismoNombre(t, QStringLiteral("false"))) return false;
  // The default travels as 1 or 0, so text that is neither a word nor a number comes back as the
  // caller's default.
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(const QString& section, const QString& ident, double def) const {
  const QString t = ReadString(section, ident).trimmed();
  bool ok = false;
  // The C locale goes first because WriteFloat writes '.', so written numbers read back the same
  // under any user locale.
  double v = QLocale::c().toDouble(t, &ok);
  if (!ok) v = QLocale().toDouble(t, &ok);
  return ok ? v : def;
}

QDate TIniFile::ReadDate(const QString& section, const QString& ident, const QDate& def) const {
  const QString t = ReadString(section, ident).trimmed();
  if (t.isEmpty()) return def;
  // Only the first ten characters are tried as ISO, so "2024-03-05 10:20:30" still yields its
  // date. The ISO form precedes the locale's because it does not depend on user settings.
  QDate d = QDate::fromString(t.left(10), Qt::ISODate);
  if (!d.isValid()) d = QLocale().toDate(t, QLocale::ShortFormat);
  if (!d.isValid()) d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
  return d.isValid() ? d : def;
}

QDateTime TIniFile::ReadDateTime(const QString& section, const QString& ident, const QDateTime& def) const {
  const QString t = ReadString(section, ident).trimmed();
  if (t.isEmpty()) return def;
  // The form WriteDateTime produces is tried first, then the other ISO forms, and those that
  // depend on the locale after them.
  QDateTime d = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!d.isValid()) d = QDateTime::fromString(t, Qt::ISODateWithMs);
  if (!d.isValid()) d = QDateTime::fromString(t, Qt::ISODate);
  if (!d.isValid()) d = QLocale().toDateTime(t, QLocale::ShortFormat);
  if (!d.isValid()) {
    // A date without a time, in a form refused above, counts as midnight. ReadDate is given no
    // default here, so its failure shows as an invalid date and def is returned.
    const QDate solo = ReadDate(section, ident);
    if (solo.isValid()) d = QDateTime(solo, QTime(0, 0));
  }
  return d.isValid() ? d : def;
}

QTime TIniFile::ReadTime(const QString& section, const QString& ident, const QTime& def) const {
  const QString t = ReadString(section, ident).trimmed();
  if (t.isEmpty()) return def;
  QTime h = QTime::fromString(t, QStringLiteral("HH:mm:ss"));
  if (!h.isValid()) h = QTime::fromString(t, QStringLiteral("HH:mm"));
  if (!h.isValid()) h = QLocale().toTime(t, QLocale::ShortFormat);
  return h.isValid() ? h : def;
}

// Names are checked before anything is loaded or changed, and the file is loaded again just before
// the edit, so changes already saved by another writer are kept.
void TIniFile::Escribir(const QString& section, const QString& ident, const QString& value) {
  const QString s = section.trimmed();
  const QString k = ident.trimmed();
  // A ']' would end the header early: section "a]b" would be read back as "a".
  const bool seccionMala = s.isEmpty() || s.contains(QLatin1Char(']')) || s.contains(QLatin1Char('\n')) ||
                           s.contains(QLatin1Char('\r'));
  // Key "a=b" would be read back as "a", and a leading '[', ';' or '#' would turn the line into a
  // header or a comment.
  const bool claveMala = k.isEmpty() || k.contains(QLatin1Char('=')) || k.contains(QLatin1Char('\n')) ||
                         k.contains(QLatin1Char('\r')) || k.startsWith(QLatin1Char('[')) ||
                         k.startsWith(QLatin1Char(';')) || k.startsWith(QLatin1Char('#'));
  if (seccionMala || claveMala)
    throw Exception(QStringLiteral("No es posible escribir la clave \"%1\" de la sección \"%2\" en \"%3\": "
                                   "el nombre no es válido.")
                        .arg(k, s, QDir::toNativeSeparators(FFileName)));
  Cargar();
  // After a failed read FLineas is empty, and saving it would replace the real content with this
  // one key.
  if (!FErrorLectura.isEmpty()) throw Exception(FErrorLectura);
  const QString v = UnaLinea(value);
  int encabezado = BuscarSeccion(s);
  const int clave = BuscarClave(encabezado, k);
  if (clave >= 0) {
    TLinea& l = FLineas[clave];
    // Writing an equal value ends here, which leaves the modification time alone and spares other
    // instances a reload.
    if (l.Valor == v && QFileInfo::exists(FFileName)) return;
    l.Valor = v;
    // The key keeps the spelling found in the file, but blanks around '=' are lost: "Ancho = 5"
    // becomes "Ancho=7".
    l.Texto = l.Nombre + QLatin1Char('=') + v;
  } else {
    TLinea nueva;
    nueva.EsClave = true;
    nueva.Nombre = k;
    nueva.Valor = v;
    nueva.Texto = k + QLatin1Char('=') + v;
    if (encabezado < 0) {
      // A new section is set apart by one blank line, unless the file is empty or already ends in
      // one.
      if (!FLineas.isEmpty() && !FLineas.last().Texto.trimmed().isEmpty()) FLineas << TLinea{};
      TLinea cab;
      cab.EsSeccion = true;
      cab.Nombre = s;
      cab.Texto = QLatin1Char('[') + s + QLatin1Char(']');
      FLineas << cab << nueva;
    } else {
      // After the section's last key, so the blank lines and comments before the next section stay.
      int donde = encabezado + 1;
      // With the header at 0, a key at 1, a blank at 2 and the next header at 3, the new key goes
      // in at 2. A section without keys gets it right under its header.
      const int fin = FinSeccion(encabezado);
      for (int i = encabezado + 1; i < fin; ++i)
        if (FLineas[i].EsClave) donde = i + 1;
      FLineas.insert(donde, nueva);
    }
  }
  Guardar();
}

void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
  Escribir(section, ident, value);
}

void TIniFile::WriteInteger(const QString& section, const QString& ident, int value) {
  Escribir(section, ident, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& ident, bool value) {
  Escribir(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::WriteFloat(const QString& section, const QString& ident, double value) {
  // Uses the fewest digits that still read back as exactly the same double.
  Escribir(section, ident, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

void TIniFile::WriteDate(const QString& section, const QString& ident, const QDate& value) {
  // An invalid date becomes an empty value, which ReadDate later answers with its default.
  Escribir(section, ident, value.toString(Qt::ISODate));
}

void TIniFile::WriteDateTime(const QString& section, const QString& ident, const QDateTime& value) {
  // Milliseconds and the time zone are not stored, so a value read back is precise only to the
  // second.
  Escribir(section, ident, value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

void TIniFile::WriteTime(const QString& section, const QString& ident, const QTime& value) {
  Escribir(section, ident, value.toString(QStringLiteral("HH:mm:ss")));
}

QStringList TIniFile::ReadSection(const QString& section) const {
  Cargar();
  QStringList r;
  const int encabezado = BuscarSeccion(section);
  if (encabezado < 0) return r;
  const int fin = FinSeccion(encabezado);
  // A key is listed only where BuscarClave finds it, so a repeated name appears once, at the
  // occurrence ReadString uses.
  for (int i = encabezado + 1; i < fin; ++i)
    if (FLineas[i].EsClave && BuscarClave(encabezado, FLineas[i].Nombre) == i) r << FLineas[i].Nombre;
  return r;
}

QStringList TIniFile::ReadSections() const {
  Cargar();
  QStringList r;
  // Names that differ only in case count as one section, listed with the spelling of its first
  // header.
  for (const TLinea& l : FLineas)
    if (l.EsSeccion && !r.contains(l.Nombre, Qt::CaseInsensitive)) r << l.Nombre;
  return r;
}

QStringList TIniFile::ReadSectionValues(const QString& section) const {
  Cargar();
  QStringList r;
  const int encabezado = BuscarSeccion(section);
  if (encabezado < 0) return r;
  const int fin = FinSeccion(encabezado);
  // Repeated keys are skipped as in ReadSection, and lines are rebuilt from the trimmed parts:
  // "Ancho = 5" is returned as "Ancho=5".
  for (int i = encabezado + 1; i < fin; ++i)
    if (FLineas[i].EsClave && BuscarClave(encabezado, FLineas[i].Nombre) == i)
      r << FLineas[i].Nombre + QLatin1Char('=') + FLineas[i].Valor;
  return r;
}

bool TIniFile::SectionExists(const QString& section) const {
  Cargar();
  return BuscarSeccion(section) >= 0;
}

bool TIniFile::ValueExists(const QString& section, const QString& ident) const {
  Cargar();
  // A key with an empty value counts as existing.
  return BuscarClave(BuscarSeccion(section), ident) >= 0;
}

void TIniFile::EraseSection(const QString& section) {
  Cargar();
  if (!FErrorLectura.isEmpty()) throw Exception(FErrorLectura);
  bool cambio = false;
  // Repeated sections are removed too; otherwise erasing the first would bring the next one of
  // that name into view. The search restarts each time because removal shifts the indexes.
  for (int encabezado = BuscarSeccion(section); encabezado >= 0; encabezado = BuscarSeccion(section)) {
    FLineas.remove(encabezado, FinSeccion(encabezado) - encabezado);
    cambio = true;
  }
  if (cambio) Guardar();
}

void TIniFile::DeleteKey(const QString& section, const QString& ident) {
  Cargar();
  if (!FErrorLectura.isEmpty()) throw Exception(FErrorLectura);
  const int encabezado = BuscarSeccion(section);
  bool cambio = false;
  // Every duplicate of the key goes, or a later one would take its place. The header's index stays
  // valid because the removed lines lie below it.
  for (int clave = BuscarClave(encabezado, ident); clave >= 0; clave = BuscarClave(encabezado, ident)) {
    FLineas.removeAt(clave);
    cambio = true;
  }
  if (cambio) Guardar();
}

// With no file on disk and no lines in memory, this creates an empty file.
void TIniFile::UpdateFile() {
  Cargar();
  if (!FErrorLectura.isEmpty()) throw Exception(FErrorLectura);
  Guardar();
}
