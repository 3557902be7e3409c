// The wait and progress windows on real widgets with a clock the test moves: texts and time
// formats, the bar's colours over a process, the stop flag, "&Salir" only at the end, the details
// switch, painting while the caller works, and no cut text from 8 to 12 points.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "Fuentes.h"
#include "GnEspera.h"
#include "InfoP50.h"
#include "RelojDialogos.h"
#include "Ventanas.h"

namespace {

class PruebaReloj : public ::testing::Test {
 protected:
  void SetUp() override {
    FijarRelojDialogos([this] { return Ahora; });
  }
  void TearDown() override { FijarRelojDialogos({}); }
  qint64 Ahora = 1000000;
};

// Counts the paint events a widget receives.
struct TContadorPintura : QObject {
  int Veces = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++Veces;
    return false;
  }
};

}  // namespace

TEST(FormatosDeTiempo, HorasDuracionesYMiles) {
  struct TCaso {
    qint64 Ms;
    const char* Horas;
    const char* Item;
  };
  const QList<TCaso> casos = {
      {0, "0h:00m:00s", "00m:00s:00ms"},
      {5, "0h:00m:00s", "00m:00s:05ms"},
      {65250, "0h:01m:05s", "01m:05s:250ms"},
      {3599999, "0h:59m:59s", "59m:59s:999ms"},
      {93784000, "26h:03m:04s", "1563m:04s:00ms"},
      {-20, "0h:00m:00s", "00m:00s:00ms"},
  };
  for (const TCaso& c : casos) {
    EXPECT_EQ(TextoHorasDialogo(c.Ms).toStdString(), c.Horas) << c.Ms;
    EXPECT_EQ(TextoDuracionItem(c.Ms).toStdString(), c.Item) << c.Ms;
  }
  EXPECT_EQ(MilesConPuntos(0), "0");
  EXPECT_EQ(MilesConPuntos(999), "999");
  EXPECT_EQ(MilesConPuntos(1000), "1.000");
  EXPECT_EQ(MilesConPuntos(16318252), "16.318.252");
  EXPECT_EQ(MilesConPuntos(-1234567), "-1.234.567");
}

TEST_F(PruebaReloj, EsperaNoModalConTiempoYPintura) {
  TFrmEspera w;
  EXPECT_EQ(w.windowTitle(), "Procesando");
  EXPECT_FALSE(w.windowFlags() & Qt::WindowCloseButtonHint);
  w.SetMensaje(QStringLiteral("Exportando MS Access, espere por favor."));
  w.Mostrar();
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.isModal());
  EXPECT_EQ(w.PrbEspera->maximum(), 0) << "a bar with no end keeps moving";
  EXPECT_EQ(w.LblTiempo->text(), "0h:00m:00s");

  // The caller's loop: work, then pump. The window repaints and its time follows the clock.
  TContadorPintura pintura;
  w.LblTiempo->installEventFilter(&pintura);
  for (int i = 1; i <= 5; ++i) {
    QTest::qSleep(KIntervaloBombeoMs + 10);  // the caller's work
    Ahora += 1000;
    w.Bombear();
  }
  EXPECT_EQ(w.LblTiempo->text(), "0h:00m:05s");
  EXPECT_GE(pintura.Veces, 1);
  Ahora += 3600 * 1000 + 61 * 1000;
  QTest::qSleep(KIntervaloBombeoMs + 10);
  w.Bombear();
  EXPECT_EQ(w.LblTiempo->text(), "1h:01m:06s");

  // The once-a-second timer refreshes it too when the caller's loop waits in the event loop.
  Ahora += 2000;
  QTest::qWait(1200);
  EXPECT_EQ(w.LblTiempo->text(), "1h:01m:08s");

  // Neither the user's close nor Escape takes it away; the caller does.
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_TRUE(w.isVisible());
  w.hide();
  EXPECT_FALSE(w.isVisible());
}

TEST_F(PruebaReloj, ProgresoDeDiezItems) {
  TFrmInfoP50 w;
  EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Información del Proceso"));
  EXPECT_EQ(w.GrbEstadisticas->title(), QString::fromUtf8(" Estadísticas "));
  w.Inicializar(10, true);
  EXPECT_TRUE(w.isVisible());
  EXPECT_FALSE(w.isModal());
  EXPECT_EQ(w.LblContador->text(), "0 de 10");
  EXPECT_EQ(w.LblUltimoTiempo->text(), "00m:00s:00ms");
  EXPECT_EQ(w.LblTiempoTranscurrido->text(), "0h:00m:00s");
  EXPECT_EQ(w.ColorBarra(), QColor(0, 255, 0)) << "pure green at the start";
  EXPECT_EQ(w.PrbProceso->maximum(), 10);
  EXPECT_FALSE(w.BtnSalir->isEnabled());
  EXPECT_TRUE(w.BtnDetener->isEnabled());

  QList<QColor> colores;
  for (int i = 1; i <= 10; ++i) {
    ASSERT_TRUE(w.ContinuarProceso());
    w.NombreItemActual(QStringLiteral("Contrato %1").arg(i));
    EXPECT_EQ(w.LblContador->text(), QStringLiteral("%1 de 10").arg(i));
    w.MensajeDelProceso(QStringLiteral("Actualizando"));
    if (i == 3) w.UltimoError(QStringLiteral("sin nivel"));
    Ahora += 1250;
    w.ItemActualTerminado();
    EXPECT_FALSE(w.BtnSalir->isEnabled()) << "\"&Salir\" only once finished";
    colores << w.ColorBarra();
  }
  EXPECT_EQ(colores[0], QColor(51, 255, 0));
  EXPECT_EQ(colores[4], QColor(255, 255, 0)) << "full red at item 5";
  EXPECT_EQ(colores[5], QColor(255, 204, 0));
  EXPECT_EQ(colores[9], QColor(255, 0, 0)) << "green 0 at the end";
  EXPECT_EQ(w.PrbProceso->palette().color(QPalette::Highlight), colores[9]);
  EXPECT_EQ(w.LblUltimoTiempo->text(), "00m:01s:250ms");
  EXPECT_EQ(w.LblTiempoTranscurrido->text(), "0h:00m:12s") << "from the start of the first item";
  EXPECT_EQ(w.NumeroDeErroresProducidos(), 1);
  EXPECT_EQ(w.LblErrores->text(), "1");
  EXPECT_EQ(w.LblUltimoError->text(), "Contrato 3: sin nivel");
  w.UltimoError({});
  EXPECT_TRUE(w.LblUltimoError->text().isEmpty());
  EXPECT_EQ(w.NumeroDeErroresProducidos(), 1);

  w.Finalizar();
  EXPECT_EQ(w.LblMensaje->text(), "PROCESO TERMINADO");
  EXPECT_TRUE(w.BtnSalir->isEnabled());
  EXPECT_FALSE(w.BtnDetener->isEnabled());
  EXPECT_EQ(w.ColorBarra(), QColor(0, 0, 255));
  w.BtnSalir->click();
  EXPECT_FALSE(w.isVisible());
}

TEST_F(PruebaReloj, BarrasDeOtrosTamanos) {
  // One item has no half: it turns red at once; 7 items: red after 3, green gone by the end;
  // 1001 items: the small step still reaches both ends.
  for (int n : {1, 2, 7, 1001}) {
    SCOPED_TRACE(n);
    TFrmInfoP50 w;
    w.Inicializar(n, true);
    int rojoCompleto = -1;
    for (int i = 1; i <= n; ++i) {
      w.NombreItemActual(QStringLiteral("x"));
      w.ItemActualTerminado();
      if (rojoCompleto < 0 && w.ColorBarra().red() == 255) rojoCompleto = i;
    }
    EXPECT_EQ(rojoCompleto, qMax(1, n / 2));
    EXPECT_EQ(w.ColorBarra(), QColor(255, 0, 0));
  }
  // With positions given by the caller, and an empty process.
  TFrmInfoP50 w;
  w.Inicializar(0, true);
  w.Finalizar();
  EXPECT_EQ(w.ColorBarra(), QColor(0, 0, 255));
  w.Inicializar(4, true);
  EXPECT_EQ(w.ColorBarra(), QColor(0, 255, 0)) << "a new process starts green again";
  EXPECT_FALSE(w.BtnSalir->isEnabled());
  w.EmpleadoActual(79456123.0, QStringLiteral("PÉREZ ANA"), 3);
  EXPECT_EQ(w.LblItemActual->text(), QString::fromUtf8("79456123   PÉREZ ANA"));
  EXPECT_EQ(w.LblContador->text(), "3 de 4");
  w.EmpleadoActualTerminado(3);
  EXPECT_EQ(w.PrbProceso->value(), 3);
  w.EmpleadoActual(1790012345001.0, QStringLiteral("QUITO"));
  EXPECT_EQ(w.LblItemActual->text(), "1790012345001   QUITO");
  EXPECT_EQ(w.LblContador->text(), "4 de 4");
  // Without pResetAll the errors stay.
  w.UltimoError(QStringLiteral("e"));
  w.Inicializar(2, false);
  EXPECT_EQ(w.NumeroDeErroresProducidos(), 1);
  EXPECT_EQ(w.LblContador->text(), "0 de 2");
}

TEST_F(PruebaReloj, DetenerDejaLaBanderaYElMensaje) {
  TFrmInfoP50 w;
  w.Inicializar(100, true);
  int hechos = 0;
  // The caller's loop: the click arrives while it works (through the window's own event pumping).
  QTimer::singleShot(0, w.BtnDetener, &QPushButton::click);
  for (int i = 1; i <= 100 && w.ContinuarProceso(); ++i) {
    w.NombreItemActual(QStringLiteral("item"));
    QTest::qSleep(5);  // the item's work
    ++hechos;
    w.ItemActualTerminado();
  }
  EXPECT_LT(hechos, 100);
  EXPECT_FALSE(w.ContinuarProceso());
  EXPECT_EQ(w.LblMensaje->text(), "DETENIENDO EL PROCESO...");
  w.MensajeDelProceso(QStringLiteral("otro"));
  EXPECT_EQ(w.LblMensaje->text(), "DETENIENDO EL PROCESO...") << "the stop message stays";
  // Not closable before the end, neither by Escape nor by the window's close.
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_TRUE(w.isVisible());
  w.Finalizar();
  w.Inicializar(5, true);
  EXPECT_TRUE(w.ContinuarProceso()) << "a new process may run again";
}

TEST_F(PruebaReloj, VerDetallesCambiaLaAltura) {
  TFrmInfoP50 w;
  w.Inicializar(3, true);
  QApplication::processEvents();
  const int alto = w.height();
  const int paneles = w.PnlDetalles->height() + w.GrbEstadisticas->height();
  EXPECT_TRUE(w.VerDetalles());
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  QTest::keyClick(&w, Qt::Key_V, Qt::AltModifier);
  QTest::qWait(250);  // a mnemonic clicks the button after its pressed look
  EXPECT_FALSE(w.VerDetalles());
  EXPECT_FALSE(w.PnlDetalles->isVisible());
  EXPECT_FALSE(w.GrbEstadisticas->isVisible());
  EXPECT_LE(w.height(), alto - paneles);
  w.BtnVerDetalles->click();
  QApplication::processEvents();
  EXPECT_TRUE(w.PnlDetalles->isVisible());
  EXPECT_GE(w.height(), alto);
  EsperarSinRecortes(w, "InfoP50 otra vez con detalles");
}

TEST_F(PruebaReloj, SinRecortesDe8A12Puntos) {
  const double antes = TamanoFuenteModulo();
  for (double pt : {8.0, 10.0, 12.0}) {
    FijarTamanoFuenteModulo(pt);
    TFrmEspera e;
    e.SetMensaje(QStringLiteral("Exportando MS Access, espere por favor."));
    e.Mostrar();
    EsperarSinRecortes(e, "Espera");
    TFrmInfoP50 p;
    p.Inicializar(120, true);
    p.NombreItemActual(QStringLiteral("79456123   PÉREZ GÓMEZ ANA MARÍA DEL SOCORRO DE LOS ÁNGELES VILLAVICENCIO"));
    p.MensajeDelProceso(QStringLiteral("Generando el archivo de asignaciones por dependencia"));
    p.UltimoError(QStringLiteral("El contrato no tiene nivel asignado en el árbol de centros de costo"));
    Ahora += 83456;
    p.ItemActualTerminado();
    EsperarSinRecortes(p, "InfoP50");
    if (pt == 8.0) {
      Capturar(e, QStringLiteral("espera"));
      Capturar(p, QStringLiteral("infop50"));
    }
  }
  FijarTamanoFuenteModulo(antes);
}
