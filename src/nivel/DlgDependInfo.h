#pragma once
// The suite's runtime libraries found on this workstation, with folder, version and date.
#include <QDialog>
#include <QStringList>

class TClientDataSet;
class SDataSource;
class TQuorvexDBgrid;

struct TDependInfo {
  QString FileName;
  QString Ruta;     // folder of the loaded file
  QString Version;
  QString Fecha;    // last modification, "dd/mm/yyyy hh:nn:ss:zzz"
};

// Finds and loads the library by name as the system's loader does (the host's library folder first
// for the suite's own libraries), reads its folder, version and date, and releases it again. All
// texts are empty when it cannot be loaded.
TDependInfo getLibraryInfo(const QString& nombre);

class TDlgDependInfo : public QDialog {
  Q_OBJECT
 public:
  explicit TDlgDependInfo(QWidget* owner);

  // The suite's seven runtime libraries, in the order they are listed.
  static QStringList BibliotecasSuite();
  // Tests put other names in place.
  void SetBibliotecas(const QStringList& nombres) { FBibliotecas = nombres; }

  void MostrarInfoDependencias();

  TClientDataSet* cdsMain;
  SDataSource* dsMain;
  TQuorvexDBgrid* GrdDependInfo;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QStringList FBibliotecas;
};
