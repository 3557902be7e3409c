#pragma once
// The feature flags a program uses, with their values for the current company and its country.
// Read-only: nothing here writes.
#include <QDialog>
#include <QStringList>

class TCustomRemoteServer;
class SClientDataSet;
class SDataSource;
class TQuorvexDBgrid;
class TField;

class TDlgDigiflags : public QDialog {
  Q_OBJECT
 public:
  // `codigos`: the program's flag codes (copied); `conexion`: the form's server connection;
  // `empresa`: the current company.
  TDlgDigiflags(QWidget* owner, const QStringList& codigos, TCustomRemoteServer* conexion, int empresa);

  // The flag statement for `n` codes: the codes are bound as :CODVARI1 ... :CODVARIn.
  static QString SentenciaDigiflags(int n);

  // Runs the two queries (what every show does); raises the server's error.
  void CargarDigiflags();
  int PaisEmpresa() const { return fSmPaiEmpr; }

  SClientDataSet* QryGnDigif;
  SClientDataSet* QryTemporal;
  SDataSource* DtsGnDigif;
  TQuorvexDBgrid* GrdGnDigif;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QStringList fArCodVari;
  TCustomRemoteServer* fDcomConnection;
  int fSmEmpresa;
  int fSmPaiEmpr = 1;
};
