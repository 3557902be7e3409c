#pragma once
// The calendar window: a small borderless, rounded form with a month calendar, "&Aceptar" and a
// close button "X". `GetDate` shows it modally through the dialog service and returns the chosen
// date as text, or "Unknown" when the user closed it without choosing.
#include <QColor>
#include <QDate>
#include <QDialog>
#include <QRegion>
#include <QString>

class QCalendarWidget;
class QPushButton;

// What GetDate returns when the calendar is cancelled.
inline constexpr const char* kFechaDesconocida = "Unknown";

class TQuorvexDate : public QDialog {
  Q_OBJECT
 public:
  // The window's size at the module's font (it grows with a larger one).
  static constexpr int kAncho = 220;
  static constexpr int kAlto = 228;
  static constexpr int kLadoCerrar = 17;
  static constexpr int kAltoTitulo = 24;
  static constexpr int kEsquinaMostrada = 17;  // corner size of the window region once shown
  static QColor ColorTitulo() { return QColor(47, 124, 187); }
  static QColor ColorDiasAjenos() { return QColor(192, 192, 192); }  // silver

  explicit TQuorvexDate(QWidget* parent = nullptr);

  // Shows the calendar modally, starting at `texto` read with the application's short date format
  // (today when it is not a date). Returns the chosen date in that format on OK, "Unknown" on cancel.
  // `longitudMaxima` is accepted for the callers' sake and never cuts the date: a shortened date
  // would be a different (or no) date.
  QString GetDate(const QString& texto, int longitudMaxima);

  // The date shown as chosen (the one GetDate reports on OK).
  QDate FechaSeleccionada() const;
  void SetFecha(const QDate& fecha);

  QCalendarWidget* Calendario() const { return FCalendario; }
  QPushButton* BtnAceptar() const { return FBtnAceptar; }
  QPushButton* BtnCerrar() const { return FBtnCerrar; }

  // The rounded-rectangle region of a window of `ancho` x `alto` whose corners are ellipses of
  // `esquinaAncho` x `esquinaAlto`.
  static QRegion RegionRedondeada(int ancho, int alto, int esquinaAncho, int esquinaAlto);

 protected:
  void showEvent(QShowEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

 private:
  void AplicarColores();
  void AjustarTamanos();
  QFont FuenteTitulo() const;

  QWidget* FTitulo = nullptr;
  QCalendarWidget* FCalendario = nullptr;
  QPushButton* FBtnAceptar = nullptr;
  QPushButton* FBtnCerrar = nullptr;
};
