// The calendar window: its look, and GetDate driven through the scripted dialog service.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest/QTest>

#include "Dialogos.h"
#include "FormatoFecha.h"
#include "Fuentes.h"
#include "Recortes.h"
#include "QuorvexDate.h"

namespace {

std::string U(const QString& s) { return s.toStdString(); }

// Both the dialog service and the short date format are process-wide, so the fixture remembers
// what it found and puts it back. Otherwise a later test in the same program would run on this
// one's script and format.
class Calendario : public ::testing::Test {
 protected:
  void SetUp() override {
    FServicio = std::make_shared<TDialogosPrueba>();
    FAnterior = FijarDialogos(FServicio);
    FFormatoAnterior = FormatoFechaCorta();
    FijarFormatoFechaCorta(QStringLiteral("dd/MM/yyyy"));
  }
  // The test window is already gone at this point: each test keeps its TQuorvexDate as a local,
  // destroyed before TearDown runs.
  void TearDown() override {
    FijarDialogos(FAnterior);
    FijarFormatoFechaCorta(FFormatoAnterior);
  }

  // The day grid has no public accessor in QCalendarWidget, so it is looked up by the object name
  // Qt gives it internally. The result is null if no such child exists, which is why callers that
  // read cells check it first.
  static QTableView* Vista(TQuorvexDate& dlg) {
    return dlg.Calendario()->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
  }

  std::shared_ptr<TDialogosPrueba> FServicio;
  std::shared_ptr<IServicioDialogos> FAnterior;
  QString FFormatoAnterior;
};

TEST_F(Calendario, WindowIsABorderlessRoundedFormWithItsCaptionsAndButtons) {
  TQuorvexDate dlg;
  EXPECT_EQ(U(dlg.windowTitle()), "Quorvex Calendario");
  EXPECT_TRUE(dlg.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(dlg.size(), QSize(220, 228));
  EXPECT_EQ(U(dlg.BtnAceptar()->text()), "&Aceptar");
  EXPECT_EQ(U(dlg.BtnCerrar()->text()), "X");
  EXPECT_EQ(dlg.BtnCerrar()->size(), QSize(17, 17));

  // Corners cut by the window region: one tenth of the size at creation, 17 x 17 once shown.
  // Pixels cut from a corner grow with the square of the radius: 11 at creation, 8.5 when shown.
  auto cortados = [](const QRegion& r) {
    // Counts the pixels of the top left 12 x 12 square that lie outside the region, as a measure
    // of how much the rounding removes.
    int n = 0;
    for (int x = 0; x < 12; ++x)
      for (int y = 0; y < 12; ++y) n += r.contains(QPoint(x, y)) ? 0 : 1;
    return n;
  };
  const QRegion creada = dlg.mask();
  // The corner pixel is cut, while the centre and a point near the middle of the top edge remain.
  // That tells rounded corners apart from a mask that trims a whole edge.
  EXPECT_FALSE(creada.contains(QPoint(0, 0)));
  EXPECT_TRUE(creada.contains(QPoint(110, 114)));
  EXPECT_TRUE(creada.contains(QPoint(110, 1)));
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  // The close button in the top right corner.
  const QPoint cerrar = dlg.BtnCerrar()->mapTo(&dlg, QPoint(0, 0));
  // The button is 17 wide in a 220 wide window, so its left edge may lie at 195 at the lowest,
  // which leaves at most 8 pixels of margin on the right.
  EXPECT_GE(cerrar.x(), 220 - 17 - 8);
  EXPECT_LE(cerrar.x() + 17, 220);
  EXPECT_LE(cerrar.y(), 8);
  const QRegion mostrada = dlg.mask();
  EXPECT_FALSE(mostrada.contains(QPoint(0, 0)));
  // (219, 227) is the last pixel of a 220 x 228 window, the corner opposite to (0, 0).
  EXPECT_FALSE(mostrada.contains(QPoint(219, 227)));
  EXPECT_TRUE(mostrada.contains(QPoint(5, 5)));
  EXPECT_TRUE(mostrada.contains(QPoint(214, 222)));
  EXPECT_GT(cortados(mostrada), 10);
  // The ratio of the two radii squared is (11 / 8.5)² = 1.67. Asking for 1.3 leaves room for pixel
  // rounding and still fails if the mask is not rebuilt when the window is shown.
  EXPECT_GT(cortados(creada), cortados(mostrada) * 1.3);
}

TEST_F(Calendario, MonthCalendarHasTheSuitesColoursAndBoldFont) {
  TQuorvexDate dlg;
  dlg.SetFecha(QDate(2024, 2, 14));
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  QCalendarWidget* cal = dlg.Calendario();
  const QPalette p = cal->palette();
  EXPECT_EQ(p.color(QPalette::Window), dlg.palette().color(QPalette::Window));
  EXPECT_EQ(p.color(QPalette::Base), QColor(Qt::white));
  EXPECT_EQ(p.color(QPalette::Text), dlg.palette().color(QPalette::WindowText));
  EXPECT_TRUE(cal->font().bold());

  // Trailing days (the first week shows days of January) are silver; days of the month are not,
  // and weekends are not red.
  QTableView* vista = Vista(dlg);
  ASSERT_NE(vista, nullptr);
  QAbstractItemModel* m = vista->model();
  // Counting both kinds of cell keeps the loop from passing without having checked anything. With
  // Monday first, January 29, 30 and 31 give 3 foreign days, and rows 1 to 4 hold 28 - 3 = 25 days
  // of February.
  int ajenos = 0, propios = 0;
  // Row 0 of the model holds the day names, so the weeks start at row 1.
  for (int fila = 1; fila < m->rowCount(); ++fila) {
    for (int col = 0; col < m->columnCount(); ++col) {
      const QModelIndex i = m->index(fila, col);
      const int dia = m->data(i, Qt::DisplayRole).toInt();
      const QColor color = m->data(i, Qt::ForegroundRole).value<QBrush>().color();
      // Only a day of the previous month can have a number above 20 in the first week. Rows 5 and
      // 6 run into March and are left out of the colour check.
      const bool deEnero = fila == 1 && dia > 20;
      if (deEnero) {
        ++ajenos;
        EXPECT_EQ(color, QColor(192, 192, 192)) << dia;
      } else if (fila <= 4) {
        ++propios;
        EXPECT_EQ(color, dlg.palette().color(QPalette::WindowText)) << dia;
      }
    }
  }
  EXPECT_GT(ajenos, 0);
  EXPECT_GT(propios, 20);

  // On screen: the month title in RGB(47, 124, 187) with white text, the days on white.
  const QImage img = dlg.grab().toImage();
  QWidget* barra = cal->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"));
  ASSERT_NE(barra, nullptr);
  const QPoint enBarra = barra->mapTo(&dlg, QPoint(3, barra->height() / 2));
  const qreal r = img.devicePixelRatio();
  // The grab is in device pixels while the mapped points are in logical ones, so each point is
  // multiplied by the pixel ratio. On a scaled screen the unscaled point would hit another spot.
  EXPECT_EQ(img.pixelColor(enBarra * r), QColor(47, 124, 187));
  // Row 3, column 3 is Thursday the 15th, next to the selected 14th, whose highlight would not be
  // white. One pixel in from the cell's corner keeps clear of the digits.
  const QRect celda = vista->visualRect(m->index(3, 3));
  const QPoint enCelda = vista->viewport()->mapTo(&dlg, celda.topLeft() + QPoint(1, 1));
  EXPECT_EQ(img.pixelColor(enCelda * r), QColor(Qt::white));

  // Pictures are written only when this variable names a folder; a normal run leaves no files
  // behind.
  const QString carpeta = qEnvironmentVariable("QVX_CAPTURAS");
  if (!carpeta.isEmpty()) {
    // As a screen shows it: what the window region cuts away is transparent.
    QImage recortada(img.size(), QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it must be cleared before the clipped drawing, which
    // never touches the cut corners.
    recortada.fill(Qt::transparent);
    QPainter pintor(&recortada);
    pintor.setClipRegion(dlg.mask());
    pintor.drawImage(0, 0, img);
    pintor.end();
    recortada.save(QDir(carpeta).filePath(QStringLiteral("calendario.png")));
  }
}

// What the user does in the shown calendar.
enum class TAccion { Aceptar, DobleClicSiguiente, Cerrar, Escape, Enter };

// Each case queues one scripted action, then calls GetDate, which runs that action on its own
// modal window. The returned text and the date the calendar opened on are both compared, so a
// wrong reading of the start text shows even when the window is cancelled.
TEST_F(Calendario, GetDateReturnsTheChosenDateOrUnknown) {
  const QString hoy = TextoFecha(QDate::currentDate(), QStringLiteral("dd/MM/yyyy"));
  // A start text that is no date in the case's format, such as 31/02/2024, opens the calendar on
  // today, and accepting then returns today. Leaving by the close button or Escape returns
  // "Unknown" whatever the start was.
  struct Caso {
    const char* nombre;
    const char* formato;
    QString inicio;
    TAccion accion;
    QString esperado;
    QDate mostrada;  // the date the calendar opened on
  } casos[] = {
      {"accept", "dd/MM/yyyy", QStringLiteral("14/02/2024"), TAccion::Aceptar, QStringLiteral("14/02/2024"), QDate(2024, 2, 14)},
      {"double-click", "dd/MM/yyyy", QStringLiteral("14/02/2024"), TAccion::DobleClicSiguiente, QStringLiteral("15/02/2024"), QDate(2024, 2, 14)},
      {"enter", "dd/MM/yyyy", QStringLiteral("29/02/2024"), TAccion::Enter, QStringLiteral("29/02/2024"), QDate(2024, 2, 29)},
      {"close", "dd/MM/yyyy", QStringLiteral("14/02/2024"), TAccion::Cerrar, QStringLiteral("Unknown"), QDate(2024, 2, 14)},
      {"escape", "dd/MM/yyyy", QStringLiteral("14/02/2024"), TAccion::Escape, QStringLiteral("Unknown"), QDate(2024, 2, 14)},
      {"not a date", "dd/MM/yyyy", QStringLiteral("Unknown"), TAccion::Aceptar, hoy, QDate::currentDate()},
      {"empty", "dd/MM/yyyy", QString(), TAccion::Aceptar, hoy, QDate::currentDate()},
      {"impossible date", "dd/MM/yyyy", QStringLiteral("31/02/2024"), TAccion::Aceptar, hoy, QDate::currentDate()},
      {"iso format", "yyyy-mm-dd", QStringLiteral("2024-02-14"), TAccion::DobleClicSiguiente, QStringLiteral("2024-02-15"), QDate(2024, 2, 14)},
      {"month first", "mm/dd/yyyy", QStringLiteral("02/14/2024"), TAccion::Aceptar, QStringLiteral("02/14/2024"), QDate(2024, 2, 14)},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // The formats come in both spellings of the month: "mm/dd/yyyy" must read 02/14/2024 as
    // February 14, not take mm for minutes as a Qt time format would.
    FijarFormatoFechaCorta(QString::fromLatin1(c.formato));
    // Stays an invalid date unless the scripted action runs, so the comparison below also proves
    // that the window was really opened.
    QDate abierta;
    // If the action does nothing, the scripted fallback is the opposite answer, so the test fails.
    const bool cancela = c.accion == TAccion::Cerrar || c.accion == TAccion::Escape;
    // The answer has to be queued before GetDate is called, because that call does not return
    // until the window has closed.
    FServicio->ResponderModal(
        [&](QDialog& d) {
          auto& dlg = static_cast<TQuorvexDate&>(d);
          abierta = dlg.FechaSeleccionada();
          QTableView* vista = Vista(dlg);
          switch (c.accion) {
            case TAccion::Aceptar: QTest::mouseClick(dlg.BtnAceptar(), Qt::LeftButton); break;
            case TAccion::Cerrar: QTest::mouseClick(dlg.BtnCerrar(), Qt::LeftButton); break;
            case TAccion::Escape: QTest::keyClick(&dlg, Qt::Key_Escape); break;
            case TAccion::Enter: QTest::keyClick(vista, Qt::Key_Return); break;
            case TAccion::DobleClicSiguiente: {
              // A real double-click: press and release, then the double-click event.
              const QModelIndex dia = vista->currentIndex().sibling(vista->currentIndex().row(),
                                                                     vista->currentIndex().column() + 1);
              const QPoint pos = vista->visualRect(dia).center();
              QTest::mouseClick(vista->viewport(), Qt::LeftButton, {}, pos);
              QTest::mouseDClick(vista->viewport(), Qt::LeftButton, {}, pos);
              break;
            }
          }
        },
        cancela ? QDialog::Accepted : QDialog::Rejected);
    TQuorvexDate dlg;
    EXPECT_EQ(U(dlg.GetDate(c.inicio, 10)), U(c.esperado));
    EXPECT_EQ(abierta, c.mostrada);
    // Stops the test here if nothing was recorded, since last() on an empty list is not allowed.
    ASSERT_FALSE(FServicio->Registro().isEmpty());
    EXPECT_EQ(U(FServicio->Registro().last().Titulo), "Quorvex Calendario");
    EXPECT_FALSE(FServicio->Registro().last().SeQuedoAbierto);
  }
  // A leftover answer would mean that some GetDate call never opened its window.
  EXPECT_EQ(FServicio->Pendientes(), 0);
}

TEST_F(Calendario, ABlankApplicationFormatStillGivesADate) {
  FijarFormatoFechaCorta(QString());
  // Rejected is the fallback, so the date can come back only if the click on the accept button
  // closes the window.
  FServicio->ResponderModal([](QDialog& d) { QTest::mouseClick(static_cast<TQuorvexDate&>(d).BtnAceptar(), Qt::LeftButton); },
                            QDialog::Rejected);
  TQuorvexDate dlg;
  EXPECT_EQ(U(dlg.GetDate(QStringLiteral("05/03/2023"), 10)), "05/03/2023");
}

// The calendar at the module's font sizes under an English system locale: nothing cut, every day
// of June 2025 (Sunday the 1st to Monday the 30th, in the sixth week) clickable, Spanish names.
TEST_F(Calendario, GrowsWithTheFontAndKeepsEveryDayClickableWithSpanishNames) {
  // The module's font size and the default locale are process-wide, so both are kept here to be
  // put back after the loop.
  const double antes = TamanoFuenteModulo();
  const QLocale localeAntes;
  // With an English default, Spanish names can only come from the calendar itself. The United
  // States week also starts on Sunday, so the Monday first column is tested as well.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  for (double puntos : {8.0, 10.0, 12.0}) {
    SCOPED_TRACE(puntos);
    FijarTamanoFuenteModulo(puntos);
    TQuorvexDate dlg;
    dlg.SetFecha(QDate(2025, 6, 15));
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(dlg.font().pointSizeF(), puntos);
    // 8 points is the size at which the window has its base measures; at 10 and 12 points it may
    // only be larger.
    if (puntos == 8.0) {
      EXPECT_EQ(dlg.size(), QSize(220, 228));
    }
    EXPECT_GE(dlg.width(), 220);
    EXPECT_GE(dlg.height(), 228);
    // The list is joined into one text so that a failure prints its entries instead of just a
    // count.
    EXPECT_EQ(U(HijosRecortados(&dlg).join('\n')), "");
    EXPECT_GE(dlg.BtnCerrar()->width(), 17);

    QTableView* vista = Vista(dlg);
    ASSERT_NE(vista, nullptr);
    QAbstractItemModel* m = vista->model();
    // Spanish names, Monday first.
    EXPECT_EQ(U(m->data(m->index(0, 0), Qt::DisplayRole).toString()), U(QLocale(QLocale::Spanish).dayName(1, QLocale::ShortFormat)));
    EXPECT_EQ(U(m->data(m->index(0, 6), Qt::DisplayRole).toString()), U(QLocale(QLocale::Spanish).dayName(7, QLocale::ShortFormat)));
    QToolButton* mes = dlg.Calendario()->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(mes, nullptr);
    EXPECT_EQ(U(mes->text()), "junio");
    // The longest month name fits too.
    dlg.Calendario()->setCurrentPage(2025, 9);
    // Lets the pending layout and paint events run, so that the button's text and size are those
    // of the new page. Changing the page does not change the selected date.
    QApplication::processEvents();
    EXPECT_EQ(U(mes->text()), "septiembre");
    EXPECT_EQ(U(HijosRecortados(&dlg).join('\n')), "");
    dlg.Calendario()->setCurrentPage(2025, 6);
    QApplication::processEvents();

    // Every day's cell lies wholly inside the visible view, and a click chooses it.
    const QRect visible = vista->viewport()->rect();
    for (int fila = 1; fila < m->rowCount(); ++fila)
      for (int col = 0; col < m->columnCount(); ++col) {
        const QRect celda = vista->visualRect(m->index(fila, col));
        EXPECT_TRUE(visible.contains(celda)) << fila << "," << col;
        // A cell narrower than two digits would still be clickable but would show a shortened
        // number.
        EXPECT_GE(celda.width(), vista->fontMetrics().horizontalAdvance(QStringLiteral("30")));
      }
    // These days sit at the edges of the grid: the 1st in the last column of the first week, the
    // 29th in the last column of the fifth, and the 30th alone in the sixth, where a short view
    // would cut it off.
    for (const QDate dia : {QDate(2025, 6, 1), QDate(2025, 6, 29), QDate(2025, 6, 30)}) {
      SCOPED_TRACE(U(dia.toString(Qt::ISODate)));
      QModelIndex celda;
      for (int fila = 1; fila < m->rowCount() && !celda.isValid(); ++fila)
        for (int col = 0; col < m->columnCount(); ++col) {
          const QModelIndex i = m->index(fila, col);
          // The number alone is ambiguous, as this page also shows May 29 and 30 and July 1. Days
          // of other months are silver, so the colour picks out the June cell.
          const bool delMes = m->data(i, Qt::ForegroundRole).value<QBrush>().color() != QColor(192, 192, 192);
          if (delMes && m->data(i, Qt::DisplayRole).toInt() == dia.day()) celda = i;
        }
      ASSERT_TRUE(celda.isValid());
      QTest::mouseClick(vista->viewport(), Qt::LeftButton, {}, vista->visualRect(celda).center());
      EXPECT_EQ(dlg.FechaSeleccionada(), dia);
    }
    GuardarCaptura(&dlg, QStringLiteral("calendario_%1pt").arg(puntos));
  }
  FijarTamanoFuenteModulo(antes);
  QLocale::setDefault(localeAntes);
}

}  // namespace
