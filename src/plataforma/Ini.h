#pragma once
// INI files with the platform's semantics: [Section] headers, Key=Value lines, section and key names
// compared without regard to case, the first occurrence winning. Every write goes to disk at once
// (atomically, the file and its folders created on the first write); comments (';' or '#'), blank
// lines and any line this class does not understand are kept in place when the file is rewritten.
// The file is read again whenever another writer changed it, so two instances never undo each
// other's writes. Text is UTF-8; a file that is not valid UTF-8 is read as Windows Latin-1.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

class TIniFile {
 public:
  explicit TIniFile(QString fileName);

  const QString& FileName() const { return FFileName; }

  // Values are the text after the first '=' with the blanks around it trimmed.
  QString ReadString(const QString& section, const QString& ident, const QString& def = {}) const;
  // Decimal, or hexadecimal written "$FF" or "0xFF"; `def` when missing or not a number.
  int ReadInteger(const QString& section, const QString& ident, int def = 0) const;
  // A number (true when not 0), or true/false; `def` otherwise.
  bool ReadBool(const QString& section, const QString& ident, bool def = false) const;
  // '.' as decimal separator, or the locale's; `def` otherwise.
  double ReadFloat(const QString& section, const QString& ident, double def = 0) const;
  // ISO form ("yyyy-MM-dd", as written here), or the locale's short form, or dd/MM/yyyy.
  QDate ReadDate(const QString& section, const QString& ident, const QDate& def = {}) const;
  QDateTime ReadDateTime(const QString& section, const QString& ident, const QDateTime& def = {}) const;
  QTime ReadTime(const QString& section, const QString& ident, const QTime& def = {}) const;

  // Raise an Exception naming the file when it cannot be written. A line break in a value is
  // written as a blank (it would end the line); a name that would break the file is refused.
  void WriteString(const QString& section, const QString& ident, const QString& value);
  void WriteInteger(const QString& section, const QString& ident, int value);
  void WriteBool(const QString& section, const QString& ident, bool value);  // "1" / "0"
  void WriteFloat(const QString& section, const QString& ident, double value);
  void WriteDate(const QString& section, const QString& ident, const QDate& value);
  void WriteDateTime(const QString& section, const QString& ident, const QDateTime& value);
  void WriteTime(const QString& section, const QString& ident, const QTime& value);

  QStringList ReadSection(const QString& section) const;        // its keys, as written, in order
  QStringList ReadSections() const;                             // section names, in order
  QStringList ReadSectionValues(const QString& section) const;  // "Key=Value" lines, in order
  bool SectionExists(const QString& section) const;             // the header is there
  bool ValueExists(const QString& section, const QString& ident) const;

  void EraseSection(const QString& section);  // the header and every line under it
  void DeleteKey(const QString& section, const QString& ident);
  // Writes the file as it stands (creating it when it does not exist yet).
  void UpdateFile();

 private:
  struct TLinea {
    QString Texto;   // the line as read (or as it will be written)
    QString Nombre;  // key name for a key line, section name for a header; empty otherwise
    QString Valor;   // key value
    bool EsClave = false;
    bool EsSeccion = false;
  };

  void Cargar() const;  // reads the file again when it changed on disk
  void Guardar();
  int BuscarSeccion(const QString& section) const;           // index of the header line, or -1
  int FinSeccion(int encabezado) const;                       // index of the next header, or size
  int BuscarClave(int encabezado, const QString& ident) const;  // index of the key line, or -1
  void Escribir(const QString& section, const QString& ident, const QString& value);

  QString FFileName;
  mutable QList<TLinea> FLineas;
  mutable QString FFinLinea = QStringLiteral("\n");
  mutable bool FBom = false;
  mutable QString FFirma;        // modification time and size of the version read
  mutable QString FErrorLectura;  // the file exists but could not be read
};
