// Qt's own texts (the edit fields' context menu, the colour dialog) in Spanish once the program
// installs Qt's translation; the host program does it at start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>

#include "TraduccionesQt.h"

namespace {

QStringList Textos(QMenu* m) {
  QStringList r;
  for (QAction* a : m->actions())
    if (!a->isSeparator()) r << a->text().remove(u'&').section(u'\t', 0, 0);
  return r;
}

TEST(TraduccionesQt, ElMenuDeEdicionYElDialogoDeColorEnCastellano) {
  {
    // Without the translation where it is looked for, nothing is installed and it is said so.
    QTemporaryDir vacia;
    qputenv("QVX_TRADUCCIONES_QT", vacia.path().toUtf8());
    EXPECT_FALSE(InstalarTraduccionesQt());
    qunsetenv("QVX_TRADUCCIONES_QT");
  }
  ASSERT_TRUE(InstalarTraduccionesQt()) << "qtbase_es in " << CarpetaTraduccionesQt().toStdString()
                                        << " (Debian qt6-translations-l10n)";
  EXPECT_TRUE(InstalarTraduccionesQt());  // a second call is harmless
  QLineEdit e;
  e.setText("texto");
  std::unique_ptr<QMenu> menu(e.createStandardContextMenu());
  const QStringList textos = Textos(menu.get());
  EXPECT_TRUE(textos.contains("Deshacer")) << textos.join('|').toStdString();
  EXPECT_TRUE(textos.contains("Pegar")) << textos.join('|').toStdString();
  EXPECT_FALSE(textos.contains("Paste"));
  QColorDialog c;
  c.setOption(QColorDialog::DontUseNativeDialog);
  EXPECT_NE(c.windowTitle(), "Select Color");
  EXPECT_FALSE(c.windowTitle().isEmpty());
}

}  // namespace
