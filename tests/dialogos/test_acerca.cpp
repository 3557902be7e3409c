// The about box: the texts it is given, the program's own path when it gets no file name, and the
// memory and disk figures checked against the system's own sources.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTest>

#include "Fuentes.h"
#include "GnAcerc.h"
#include "Ventanas.h"

namespace {
// Each test hands its texts to PGn_Acercade, shows the dialog and only then reads the labels. The
// memory and disk labels are text for people, so this helper turns them back into numbers: it
// drops the dots and takes the first word, which makes "16.318.252 KB" 16318252, and text that is
// no number 0. Those figures are compared with a tolerance, because they are read at another
// moment than the reference. The last test changes the font size shared by the module and has to
// put it back.
qint64 Numero(const QString& s) { return QString(s).remove(QLatin1Char('.')).section(QLatin1Char(' '), 0, 0).toLongLong(); }
}  // namespace

TEST(AcercaDe, TextosAlMostrar) {
  TFrmGnAcerc d;
  EXPECT_EQ(d.windowTitle(), "Acerca de QUORVEX HCM");
  // The title shown is what follows the last '-', without the blanks around it. After the file
  // name come date and version of the client, then date and version of the server.
  d.PGn_Acercade(QStringLiteral("QUORVEX HCM - Nómina - Asignación de niveles "), QStringLiteral("c:\\quorvex\\QPzOrbel.dll"),
                 QStringLiteral("23/12/2026 10:15"), QStringLiteral("6.2.0.114"), QStringLiteral("20/12/2026 08:00"),
                 QStringLiteral("6.2.0.110"));
  d.show();
  EXPECT_EQ(d.LblTitulo->text(), QString::fromUtf8("Asignación de niveles"));
  EXPECT_EQ(d.LblNombreArchivo->text(), "c:\\quorvex\\QPzOrbel.dll");
  EXPECT_EQ(d.LblFechaCliente->text(), "23/12/2026 10:15");
  EXPECT_EQ(d.LblVersionCliente->text(), "6.2.0.114");
  EXPECT_EQ(d.LblFechaServidor->text(), "20/12/2026 08:00");
  EXPECT_EQ(d.LblVersionServidor->text(), "6.2.0.110");
  QStringList captions;
  // Captions are the labels without an object name. A value label that lost its name would turn up
  // in this list, and the order of creation counts too.
  for (QLabel* l : d.findChildren<QLabel*>())
    if (l->objectName().isEmpty() && !l->text().isEmpty()) captions << l->text();
  EXPECT_EQ(captions, QStringList({QString::fromUtf8("Título:"), "Nombre del Archivo:", "Fecha Archivo Cliente:",
                                   "Fecha Archivo Servidor:", QString::fromUtf8("Versión Cliente:"),
                                   QString::fromUtf8("Versión Servidor:"), "Memoria:"}));

  // Memory: total in KB with '.' between thousands, and the load; disk: free MB.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{1,3}(\\.\\d{3})* KB$")).match(d.LblMemoria->text()).hasMatch())
      << d.LblMemoria->text().toStdString();
  // This path exists on Linux only; elsewhere the test stops here.
  QFile meminfo(QStringLiteral("/proc/meminfo"));
  ASSERT_TRUE(meminfo.open(QIODevice::ReadOnly));
  const QString mi = QString::fromLatin1(meminfo.readAll());
  const qint64 totalKb = QRegularExpression(QStringLiteral("MemTotal:\\s+(\\d+)")).match(mi).captured(1).toLongLong();
  // One percent either way: a total of 16318252 KB allows a difference of about 163182 KB.
  EXPECT_NEAR(double(Numero(d.LblMemoria->text())), double(totalKb), totalKb * 0.01);
  const QRegularExpressionMatch carga = QRegularExpression(QStringLiteral("^(\\d+) %$")).match(d.LblCargaMemoria->text());
  // Without a match the captured text is empty and would read as 0, so the test stops and prints
  // the label.
  ASSERT_TRUE(carga.hasMatch()) << d.LblCargaMemoria->text().toStdString();
  EXPECT_GE(carga.captured(1).toInt(), 1);
  EXPECT_LE(carga.captured(1).toInt(), 100);
  EXPECT_TRUE(d.LblDisco->text().endsWith(" MB libres")) << d.LblDisco->text().toStdString();
  // Space open to the current user on the volume of the working directory, in whole MB.
  const qint64 libreMb = QStorageInfo(QDir::currentPath()).bytesAvailable() / (1024 * 1024);
  // 64 MB plus one percent leaves room for other programs writing between the two readings: 10000
  // MB free allows 164.
  EXPECT_NEAR(double(Numero(d.LblDisco->text())), double(libreMb), 64 + libreMb * 0.01);

  // "&Cerrar" closes, from the keyboard too.
  EXPECT_TRUE(d.BtnCerrar->hasFocus() || !QApplication::focusWidget());
  // The key is sent straight to the button, so this works without the focus.
  QTest::keyClick(d.BtnCerrar, Qt::Key_Space);
  EXPECT_FALSE(d.isVisible());
}

TEST(AcercaDe, SinNombreDeArchivoElDelPrograma) {
  TFrmGnAcerc d;
  d.PGn_Acercade(QStringLiteral("Sin guion"), {}, {}, {}, {}, {});
  d.show();
  EXPECT_EQ(d.LblTitulo->text(), "Sin guion");
  // An empty file name gives the running program's full path, in lower case.
  EXPECT_EQ(d.LblNombreArchivo->text(), QCoreApplication::applicationFilePath().toLower());
  d.PGn_Acercade(QStringLiteral("A - B -"), {}, {}, {}, {}, {});
  // show() on a visible window sends no show event; hiding it first makes the dialog go through
  // its showing again.
  d.hide();
  d.show();
  EXPECT_EQ(d.LblTitulo->text(), "") << "nothing after the last '-'";
}

TEST(AcercaDe, SinRecortesDe8A12Puntos) {
  // The size is shared by later tests in the same process, so it is kept here and restored at the
  // end.
  const double antes = TamanoFuenteModulo();
  for (double pt : {8.0, 10.0, 12.0}) {
    FijarTamanoFuenteModulo(pt);
    // Built after the size is set, so each round has a dialog made at its own size.
    TFrmGnAcerc d;
    d.PGn_Acercade(QStringLiteral("QUORVEX HCM - Asignación de niveles por tipo de aplicación"),
                   QStringLiteral("/opt/quorvex/lib/libqpzorbel.so"), QStringLiteral("23/12/2026 10:15:00"),
                   QStringLiteral("6.2.0.114"), QStringLiteral("20/12/2026 08:00:00"), QStringLiteral("6.2.0.110"));
    EsperarSinRecortes(d, "GnAcerc");
    // One picture is enough; larger sizes would overwrite the same file.
    if (pt == 8.0) Capturar(d, QStringLiteral("gnacerc"));
  }
  FijarTamanoFuenteModulo(antes);
}
