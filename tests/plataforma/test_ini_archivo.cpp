// INI files: round trips through the disk, what is kept when the file is rewritten, case-insensitive
// names, erasing, encodings, and failures that must not damage anything.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "Excepciones.h"
#include "Ini.h"

namespace {

// toStdString() yields UTF-8, so results compare directly with the accented literals below and
// print readably when a check fails.
std::string U(const QString& s) { return s.toStdString(); }

// GoogleTest builds a new fixture object for each test, so every test works in its own empty
// temporary folder, which QTemporaryDir deletes when the object goes.
class IniPrueba : public ::testing::Test {
 protected:
  QString Ruta(const QString& nombre) const { return FDir.filePath(nombre); }
  // Bytes go out untouched because the file is opened without QIODevice::Text, which the CRLF and
  // encoding tests depend on. A failed ASSERT here leaves only this helper; the calling test
  // carries on.
  void Poner(const QString& nombre, const QByteArray& bytes) const {
    QFile f(Ruta(nombre));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // An unreadable file gives "<missing>" rather than empty bytes, so comparing with "" also proves
  // that the file exists.
  QByteArray Leer(const QString& nombre) const {
    QFile f(Ruta(nombre));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  QTemporaryDir FDir;
};

TEST_F(IniPrueba, FileAndFoldersAreCreatedOnTheFirstWriteOnly) {
  const QString ruta = Ruta(QStringLiteral("Consultas/TFrmPzOrbel/SQL001.qqb"));
  TIniFile ini(ruta);
  EXPECT_EQ(U(ini.ReadString(QStringLiteral("SQL"), QStringLiteral("A.COD_EMPL"), QStringLiteral("def"))), "def");
  EXPECT_FALSE(ini.SectionExists(QStringLiteral("SQL")));
  // There is nothing to remove at this point, and a removal that changes nothing must not count as
  // a write.
  ini.DeleteKey(QStringLiteral("SQL"), QStringLiteral("X"));
  ini.EraseSection(QStringLiteral("SQL"));
  EXPECT_FALSE(QFile::exists(ruta)) << "reading or erasing nothing must not create the file";

  ini.WriteString(QStringLiteral("SQL"), QStringLiteral("A.COD_EMPL"), QStringLiteral("> 5"));
  ini.WriteString(QStringLiteral("SQL"), QStringLiteral("A.NRO_CONT"), QStringLiteral("in ('A','B')"));
  ini.WriteString(QStringLiteral("ORDER"), QStringLiteral("0"), QStringLiteral("A.COD_EMPL - DESC"));
  // The expected text fixes the layout of a new file: LF endings, no spaces around the equals
  // sign, and one blank line before a second section. Both missing folders in the path must have
  // been created by the first write.
  EXPECT_EQ(Leer(QStringLiteral("Consultas/TFrmPzOrbel/SQL001.qqb")),
            "[SQL]\nA.COD_EMPL=> 5\nA.NRO_CONT=in ('A','B')\n\n[ORDER]\n0=A.COD_EMPL - DESC\n");
}

TEST_F(IniPrueba, TypedValuesRoundTripThroughTheDisk) {
  const QString ruta = Ruta(QStringLiteral("tipos.ini"));
  {
    // The writing object is destroyed at the end of this block and a second one does the reading,
    // so the checks can only be met by what reached the disk.
    TIniFile ini(ruta);
    // Only the first equals sign separates key from value, and a semicolon inside a value does not
    // start a comment. Without both rules "José Peña = 3; ok" would come back cut.
    ini.WriteString(QStringLiteral("S"), QStringLiteral("Texto"), QStringLiteral("José Peña = 3; ok"));
    ini.WriteInteger(QStringLiteral("S"), QStringLiteral("Entero"), -42);
    ini.WriteBool(QStringLiteral("S"), QStringLiteral("Si"), true);
    ini.WriteBool(QStringLiteral("S"), QStringLiteral("No"), false);
    ini.WriteFloat(QStringLiteral("S"), QStringLiteral("Real"), 0.1);
    ini.WriteFloat(QStringLiteral("S"), QStringLiteral("Grande"), 1234567.125);
    ini.WriteDate(QStringLiteral("S"), QStringLiteral("Fecha"), QDate(2024, 2, 29));
    ini.WriteDateTime(QStringLiteral("S"), QStringLiteral("Momento"), QDateTime(QDate(2024, 3, 1), QTime(7, 5, 9)));
    ini.WriteTime(QStringLiteral("S"), QStringLiteral("Hora"), QTime(23, 59, 1));
  }
  const TIniFile ini(ruta);
  EXPECT_EQ(U(ini.ReadString(QStringLiteral("S"), QStringLiteral("Texto"))), "José Peña = 3; ok");
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("Entero")), -42);
  EXPECT_TRUE(ini.ReadBool(QStringLiteral("S"), QStringLiteral("Si")));
  // The default is the opposite of the stored value, so a key that was lost or not understood
  // would show up as true.
  EXPECT_FALSE(ini.ReadBool(QStringLiteral("S"), QStringLiteral("No"), true));
  // The comparison is exact, so the stored text needs enough digits to parse back to the same
  // double. 1234567.125 needs ten significant digits; a six-digit format would store 1.23457e+06
  // and fail.
  EXPECT_EQ(ini.ReadFloat(QStringLiteral("S"), QStringLiteral("Real")), 0.1);
  EXPECT_EQ(ini.ReadFloat(QStringLiteral("S"), QStringLiteral("Grande")), 1234567.125);
  EXPECT_EQ(ini.ReadDate(QStringLiteral("S"), QStringLiteral("Fecha")), QDate(2024, 2, 29));
  EXPECT_EQ(ini.ReadDateTime(QStringLiteral("S"), QStringLiteral("Momento")),
            QDateTime(QDate(2024, 3, 1), QTime(7, 5, 9)));
  EXPECT_EQ(ini.ReadTime(QStringLiteral("S"), QStringLiteral("Hora")), QTime(23, 59, 1));
  // Missing keys give the defaults.
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("Falta"), 7), 7);
  EXPECT_EQ(ini.ReadDate(QStringLiteral("S"), QStringLiteral("Falta"), QDate(2000, 1, 1)), QDate(2000, 1, 1));
}

TEST_F(IniPrueba, NumbersAndBooleansAsThePlatformReadsThem) {
  Poner(QStringLiteral("n.ini"),
        "[N]\na=12\nb= -3 \nc=$FF\nd=0x10\ne=abc\nf=\ng=99999999999\nh=12abc\n"
        "t=True\nu=false\nv=2\nw=0\nx=si\ny=1,5\nz=2.5\n");
  // With -1 as the default, the integer table separates parsed from refused values. Blanks around
  // -3 are ignored, and $FF and 0x10 are hexadecimal, giving 255 and 16. Text, an empty value,
  // 99999999999 (above the 32-bit maximum of 2147483647) and 12abc all give the default; a numeric
  // prefix is not enough.
  const TIniFile ini(Ruta(QStringLiteral("n.ini")));
  struct CasoEntero {
    const char* clave;
    int esperado;
  } enteros[] = {{"a", 12}, {"b", -3}, {"c", 255}, {"d", 16}, {"e", -1}, {"f", -1}, {"g", -1}, {"h", -1}};
  for (const auto& c : enteros)
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("n"), QString::fromLatin1(c.clave), -1), c.esperado) << c.clave;
  // The key x=si is asked for with both defaults because an unrecognised word must return
  // whichever default was passed. Numbers count as true unless zero, so v=2 is true and w=0 is
  // false.
  struct CasoBool {
    const char* clave;
    bool def;
    bool esperado;
  } booleanos[] = {{"t", false, true}, {"u", true, false}, {"v", false, true}, {"w", true, false},
                   {"x", true, true},  {"x", false, false}, {"falta", true, true}};
  for (const auto& c : booleanos)
    EXPECT_EQ(ini.ReadBool(QStringLiteral("N"), QString::fromLatin1(c.clave), c.def), c.esperado) << c.clave;
  EXPECT_EQ(ini.ReadFloat(QStringLiteral("N"), QStringLiteral("z")), 2.5);
  EXPECT_EQ(ini.ReadFloat(QStringLiteral("N"), QStringLiteral("e"), -1), -1);
}

TEST_F(IniPrueba, RewritingKeepsCommentsBlankLinesAndUnknownLinesInPlace) {
  Poner(QStringLiteral("textos.ini"),
        "; colores de la grilla\r\n"
        "[GRILLA]\r\n"
        "ColorFilaA=clWindow\r\n"
        "# anotado a mano\r\n"
        "linea sin igual\r\n"
        "ColorFoco = clYellow \r\n"
        "\r\n"
        "[MONTO]\r\n"
        "unidad=PESO\r\n");
  TIniFile ini(Ruta(QStringLiteral("textos.ini")));
  // Section and key match in another case, and the line keeps its original spelling: "ColorFoco =
  // clYellow " becomes "ColorFoco=clAqua". Only the rewritten line loses its spaces.
  ini.WriteString(QStringLiteral("grilla"), QStringLiteral("colorfoco"), QStringLiteral("clAqua"));
  // A new key goes after the last line of its section but before the blank line that separates it
  // from [MONTO]. Placed after that blank, it would still parse but would spoil the layout.
  ini.WriteString(QStringLiteral("GRILLA"), QStringLiteral("ColorFilaB"), QStringLiteral("$00F0F0F0"));
  // An unknown section is appended at the end behind a blank line, with the CRLF endings the file
  // already uses.
  ini.WriteString(QStringLiteral("MONTO2"), QStringLiteral("unidad"), QStringLiteral("DOLAR"));
  EXPECT_EQ(Leer(QStringLiteral("textos.ini")),
            "; colores de la grilla\r\n"
            "[GRILLA]\r\n"
            "ColorFilaA=clWindow\r\n"
            "# anotado a mano\r\n"
            "linea sin igual\r\n"
            "ColorFoco=clAqua\r\n"
            "ColorFilaB=$00F0F0F0\r\n"
            "\r\n"
            "[MONTO]\r\n"
            "unidad=PESO\r\n"
            "\r\n"
            "[MONTO2]\r\n"
            "unidad=DOLAR\r\n");
}

TEST_F(IniPrueba, NamesIgnoreCaseAndTheFirstOccurrenceWins) {
  Poner(QStringLiteral("c.ini"),
        "[Ayudas]\nServidorWeb = http://a = b \nservidorweb=segundo\n[AYUDAS]\nOtra=x\n[Vacia]\n");
  TIniFile ini(Ruta(QStringLiteral("c.ini")));
  // Blanks at both ends of the value are dropped, while the inner " = " stays.
  EXPECT_EQ(U(ini.ReadString(QStringLiteral("AYUDAS"), QStringLiteral("SERVIDORWEB"))), "http://a = b");
  EXPECT_TRUE(ini.ValueExists(QStringLiteral("ayudas"), QStringLiteral("servidorWEB")));
  EXPECT_FALSE(ini.ValueExists(QStringLiteral("ayudas"), QStringLiteral("Otra")));  // in the second copy
  // The repeated key is listed once, in the spelling of its first line, and ReadSections below
  // treats the repeated section the same way.
  EXPECT_EQ(ini.ReadSection(QStringLiteral("ayudas")), QStringList{QStringLiteral("ServidorWeb")});
  EXPECT_EQ(ini.ReadSectionValues(QStringLiteral("AYUDAS")), QStringList{QStringLiteral("ServidorWeb=http://a = b")});
  EXPECT_EQ(ini.ReadSections(), QStringList({QStringLiteral("Ayudas"), QStringLiteral("Vacia")}));
  EXPECT_TRUE(ini.SectionExists(QStringLiteral("VACIA")));
  EXPECT_TRUE(ini.ReadSection(QStringLiteral("Vacia")).isEmpty());

  // Both lines of the repeated key have to go. Removing just the first would bring "segundo" to
  // light and ValueExists would still be true.
  ini.DeleteKey(QStringLiteral("AYUDAS"), QStringLiteral("SERVIDORWEB"));
  EXPECT_FALSE(ini.ValueExists(QStringLiteral("Ayudas"), QStringLiteral("ServidorWeb")));
  ini.EraseSection(QStringLiteral("ayudas"));  // every copy goes, with the lines under it
  EXPECT_EQ(Leer(QStringLiteral("c.ini")), "[Vacia]\n");
  EXPECT_FALSE(ini.SectionExists(QStringLiteral("Ayudas")));
}

TEST_F(IniPrueba, TwoInstancesDoNotUndoEachOthersWrites) {
  TIniFile a(Ruta(QStringLiteral("compartido.ini")));
  TIniFile b(Ruta(QStringLiteral("compartido.ini")));
  a.WriteString(QStringLiteral("SQL"), QStringLiteral("A"), QStringLiteral("1"));
  b.WriteString(QStringLiteral("SQL"), QStringLiteral("B"), QStringLiteral("2"));
  // By now b has added B behind a's back. If a wrote from the contents it knew after its own first
  // write, B=2 would vanish from the file.
  a.WriteString(QStringLiteral("SQL"), QStringLiteral("C"), QStringLiteral("3"));
  EXPECT_EQ(U(b.ReadString(QStringLiteral("SQL"), QStringLiteral("C"))), "3");
  EXPECT_EQ(Leer(QStringLiteral("compartido.ini")), "[SQL]\nA=1\nB=2\nC=3\n");
  QFile::remove(Ruta(QStringLiteral("compartido.ini")));
  EXPECT_FALSE(a.ValueExists(QStringLiteral("SQL"), QStringLiteral("A")));  // deleted by someone else
}

TEST_F(IniPrueba, Latin1FilesAreReadAndRewrittenAsUtf8) {
  Poner(QStringLiteral("viejo.ini"), "[MONTO]\nunidad=A\xD1O\ncentavos=C\xC9NTIMOS \x80\n");
  // The bytes D1 and C9 are not valid UTF-8 where they stand, so the text is read as a single-byte
  // encoding. Byte 80 must become €, which is the Windows-1252 meaning; strict Latin-1 has a
  // control character there.
  TIniFile ini(Ruta(QStringLiteral("viejo.ini")));
  EXPECT_EQ(U(ini.ReadString(QStringLiteral("MONTO"), QStringLiteral("unidad"))), "AÑO");
  EXPECT_EQ(U(ini.ReadString(QStringLiteral("MONTO"), QStringLiteral("centavos"))), "CÉNTIMOS €");
  // Adding one unrelated key converts the whole file: Ñ, one byte before, takes two afterwards.
  ini.WriteString(QStringLiteral("MONTO"), QStringLiteral("terminal"), QStringLiteral("MCTE"));
  EXPECT_EQ(Leer(QStringLiteral("viejo.ini")), "[MONTO]\nunidad=AÑO\ncentavos=CÉNTIMOS €\nterminal=MCTE\n");
  // A UTF-8 file keeps its byte-order mark.
  Poner(QStringLiteral("bom.ini"), "\xEF\xBB\xBF[S]\nk=ñ\n");
  // The mark has to be set aside before parsing, or the first line would not begin with "[" and
  // section S would not be found.
  TIniFile bom(Ruta(QStringLiteral("bom.ini")));
  EXPECT_EQ(U(bom.ReadString(QStringLiteral("S"), QStringLiteral("k"))), "ñ");
  bom.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("ü"));
  EXPECT_EQ(Leer(QStringLiteral("bom.ini")), "\xEF\xBB\xBF[S]\nk=ü\n");
}

TEST_F(IniPrueba, ValuesAndNamesThatWouldBreakTheFile) {
  TIniFile ini(Ruta(QStringLiteral("q.qqb")));
  // Each run of line breaks in a value becomes one space, so "\r\n\r\n" leaves a single blank.
  // Written as it is, the last piece would stand on its own line and be read as a section [X].
  ini.WriteString(QStringLiteral("SQL"), QStringLiteral("A.NOM_EMPL"), QStringLiteral("GARC%\r\n\r\nOR 1=1\n[X]"));
  EXPECT_EQ(U(ini.ReadString(QStringLiteral("SQL"), QStringLiteral("A.NOM_EMPL"))), "GARC% OR 1=1 [X]");
  EXPECT_EQ(ini.ReadSections(), QStringList{QStringLiteral("SQL")});
  const QByteArray antes = Leer(QStringLiteral("q.qqb"));
  // Unlike values, bad names are refused, not altered. An equals sign would move the split, a
  // leading semicolon would make the line a comment, and "[X]" would turn it into a header.
  const char* malas[][2] = {{"SQL", "A=B"}, {"SQL", ""}, {"SQL", "[X]"}, {"SQL", ";x"}, {"S]Q", "k"}, {"", "k"},
                            {"SQL", "a\nb"}};
  for (const auto& m : malas) {
    EXPECT_THROW(ini.WriteString(QString::fromLatin1(m[0]), QString::fromLatin1(m[1]), QStringLiteral("v")), Exception)
        << m[0] << " / " << m[1];
  }
  // The whole file is compared, so a refused write must leave every byte as it was.
  EXPECT_EQ(Leer(QStringLiteral("q.qqb")), antes);
}

TEST_F(IniPrueba, AFailedWriteRaisesAClearErrorAndDamagesNothing) {
  // A plain file sits where the path needs a folder, so creating "archivo/sub" cannot succeed,
  // whoever runs the test.
  Poner(QStringLiteral("archivo"), "no soy carpeta");
  TIniFile ini(Ruta(QStringLiteral("archivo/sub/x.ini")));
  try {
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v"));
    ADD_FAILURE() << "the write should fail";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(QLatin1String("archivo/sub/x.ini"))) << U(e.Message());
    EXPECT_TRUE(e.Message().startsWith(QLatin1String("No fue posible guardar el archivo"))) << U(e.Message());
  }
  EXPECT_EQ(Leer(QStringLiteral("archivo")), "no soy carpeta");

  // A path that is a folder cannot be read: writing must not replace it with a one-key file.
  QDir(FDir.path()).mkdir(QStringLiteral("carpeta.ini"));
  TIniFile carpeta(Ruta(QStringLiteral("carpeta.ini")));
  // Reading stays quiet and gives the default, whereas the write on the same path must throw.
  EXPECT_EQ(U(carpeta.ReadString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("d"))), "d");
  EXPECT_THROW(carpeta.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")), Exception);

  if (::geteuid() != 0) {  // permissions do not stop root
    Poner(QStringLiteral("solo.ini"), "[S]\nk=1\n");
    // Only the folder loses its write permission; the file itself stays writable. A save that
    // overwrote the file in place would therefore succeed and fail the next check.
    QFile::setPermissions(FDir.path(), QFile::ReadOwner | QFile::ExeOwner);
    TIniFile solo(Ruta(QStringLiteral("solo.ini")));
    EXPECT_THROW(solo.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("2")), Exception);
    // Write permission comes back before the fixture ends, since QTemporaryDir could not otherwise
    // delete the files inside.
    QFile::setPermissions(FDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(Leer(QStringLiteral("solo.ini")), "[S]\nk=1\n");
  }
}

TEST_F(IniPrueba, UpdateFileWritesTheFileAsItStands) {
  TIniFile ini(Ruta(QStringLiteral("nuevo/vacio.ini")));
  // Unlike reads and empty removals, an explicit UpdateFile creates the folder and an empty file
  // even with nothing to store.
  ini.UpdateFile();
  EXPECT_EQ(Leer(QStringLiteral("nuevo/vacio.ini")), "");
  Poner(QStringLiteral("u.ini"), "[S]\nk = v\n;fin");
  TIniFile u(Ruta(QStringLiteral("u.ini")));
  // No key was assigned, so "k = v" keeps its spaces; the sole change is the line ending added
  // after ";fin".
  u.UpdateFile();
  EXPECT_EQ(Leer(QStringLiteral("u.ini")), "[S]\nk = v\n;fin\n");
}

}  // namespace
