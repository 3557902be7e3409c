#pragma once
// The about box: the application's title, file, client and server versions and file dates, the
// machine's physical memory with its load, and the free space of the current drive.
#include <QDialog>

class QLabel;
class QPushButton;

// Physical memory in KB and the share in use (0-100); false when the system does not say.
bool LeerMemoriaFisica(qint64& totalKb, int& cargaPorCiento);
// Free space, in MB, of the file system holding `carpeta` (the current folder when empty); -1 when
// it cannot be read.
qint64 EspacioLibreMb(const QString& carpeta = {});

class TFrmGnAcerc : public QDialog {
  Q_OBJECT
 public:
  explicit TFrmGnAcerc(QWidget* parent = nullptr);

  void PGn_Acercade(const QString& pApplicationName, const QString& pFileName, const QString& pFechaCliente,
                    const QString& pVersionCliente, const QString& pFechaServidor, const QString& pVersionServidor);

  QLabel* LblTitulo;
  QLabel* LblNombreArchivo;
  QLabel* LblFechaCliente;
  QLabel* LblFechaServidor;
  QLabel* LblVersionCliente;
  QLabel* LblVersionServidor;
  QLabel* LblMemoria;
  QLabel* LblCargaMemoria;
  QLabel* LblDisco;
  QPushButton* BtnCerrar;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  QString FApplicationName, FFileName, FFechaCliente, FVersionCliente, FFechaServidor, FVersionServidor;
};
