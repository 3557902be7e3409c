/*
 * Reads the machine's memory and disk figures from Linux system calls and shows them in a dialog
 * next to the application's file and version data. PGn_Acercade only stores the texts, so it has
 * to be called before the dialog is shown. The labels are filled in showEvent, which takes new
 * memory and disk readings each time. A failed reading appears as a text and does not stop the
 * dialog.
 */
#include "GnAcerc.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>

#include "Fuentes.h"
#include "RelojDialogos.h"

bool LeerMemoriaFisica(qint64& totalKb, int& cargaPorCiento) {
  struct sysinfo si {};
  if (sysinfo(&si) != 0 || si.totalram == 0) return false;
  // The kernel gives memory in units of mem_unit bytes: 2097152 units of 4096 bytes are 8388608
  // KB. A unit of 0 is taken as 1.
  const double unidad = si.mem_unit ? si.mem_unit : 1;
  totalKb = qint64(double(si.totalram) * unidad / 1024);
  // In use = what is not available; the kernel's estimate counts reclaimable caches as available.
  qint64 disponibleKb = qint64(double(si.freeram + si.bufferram) * unidad / 1024);
  QFile f(QStringLiteral("/proc/meminfo"));
  if (f.open(QIODevice::ReadOnly)) {
    static const QRegularExpression KLinea(QStringLiteral("^MemAvailable:\\s+(\\d+)\\s*kB"),
                                           QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = KLinea.match(QString::fromLatin1(f.readAll()));
    if (m.hasMatch()) disponibleKb = m.captured(1).toLongLong();
  }
  // The two figures can come from different sources; the bound keeps the load between 0 and 100.
  disponibleKb = qBound<qint64>(0, disponibleKb, totalKb);
  // With 8000000 KB in total and 6000000 available, the load is 25.
  cargaPorCiento = int(qRound64(100.0 * double(totalKb - disponibleKb) / double(totalKb)));
  return true;
}

qint64 EspacioLibreMb(const QString& carpeta) {
  const QByteArray ruta = QFile::encodeName(carpeta.isEmpty() ? QDir::currentPath() : carpeta);
  struct statvfs s {};
  if (statvfs(ruta.constData(), &s) != 0) return -1;
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 262144 blocks of
  // 4096 bytes give 1024 MB. Part of a megabyte is dropped.
  return qint64(double(s.f_bavail) * double(s.f_frsize) / (1024.0 * 1024.0));
}

TFrmGnAcerc::TFrmGnAcerc(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FrmGnAcerc"));
  setWindowTitle(QStringLiteral("Acerca de QUORVEX HCM"));
  AplicarFuenteModulo(this);

  auto* forma = new QFormLayout;
  forma->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
  // Adds one row with a caption and an empty value label. The label's text can be selected with
  // the mouse, so a user can copy it.
  auto fila = [&](const char* texto, const char* nombre) {
    auto* v = new QLabel(this);
    v->setObjectName(QString::fromLatin1(nombre));
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    forma->addRow(QString::fromUtf8(texto), v);
    return v;
  };
  LblTitulo = fila("Título:", "LblTitulo");
  LblNombreArchivo = fila("Nombre del Archivo:", "LblNombreArchivo");
  LblFechaCliente = fila("Fecha Archivo Cliente:", "LblFechaCliente");
  LblFechaServidor = fila("Fecha Archivo Servidor:", "LblFechaServidor");
  LblVersionCliente = fila("Versión Cliente:", "LblVersionCliente");
  LblVersionServidor = fila("Versión Servidor:", "LblVersionServidor");
  LblMemoria = fila("Memoria:", "LblMemoria");
  // The empty caption places this value under the memory total as a continuation of that row.
  LblCargaMemoria = fila("", "LblCargaMemoria");
  LblDisco = fila("", "LblDisco");

  BtnCerrar = new QPushButton(QStringLiteral("&Cerrar"), this);
  BtnCerrar->setObjectName(QStringLiteral("BtnCerrar"));
  BtnCerrar->setDefault(true);
  connect(BtnCerrar, &QPushButton::clicked, this, &QDialog::accept);
  auto* botones = new QHBoxLayout;
  botones->addStretch(1);
  botones->addWidget(BtnCerrar);

  auto* capa = new QVBoxLayout(this);
  capa->addLayout(forma);
  capa->addLayout(botones);
  capa->setSizeConstraint(QLayout::SetMinimumSize);
}

void TFrmGnAcerc::PGn_Acercade(const QString& pApplicationName, const QString& pFileName,
                               const QString& pFechaCliente, const QString& pVersionCliente,
                               const QString& pFechaServidor, const QString& pVersionServidor) {
  FApplicationName = pApplicationName;
  FFileName = pFileName;
  FFechaCliente = pFechaCliente;
  FVersionCliente = pVersionCliente;
  FFechaServidor = pFechaServidor;
  FVersionServidor = pVersionServidor;
}

void TFrmGnAcerc::showEvent(QShowEvent* e) {
  const qsizetype guion = FApplicationName.lastIndexOf(QLatin1Char('-'));
  // Keeps what follows the last hyphen: "Suite - Module" gives "Module". Without a hyphen the
  // index is -1, so the text is taken from position 0, whole.
  LblTitulo->setText(FApplicationName.mid(guion + 1).trimmed());
  // With no file name given, the path of the running program is shown in lower case.
  LblNombreArchivo->setText(FFileName.isEmpty() ? QCoreApplication::applicationFilePath().toLower() : FFileName);
  LblFechaCliente->setText(FFechaCliente);
  LblFechaServidor->setText(FFechaServidor);
  LblVersionCliente->setText(FVersionCliente);
  LblVersionServidor->setText(FVersionServidor);
  qint64 totalKb = 0;
  int carga = 0;
  if (LeerMemoriaFisica(totalKb, carga)) {
    LblMemoria->setText(MilesConPuntos(totalKb) + QStringLiteral(" KB"));
    LblCargaMemoria->setText(QStringLiteral("%1 %").arg(carga));
  } else {
    LblMemoria->setText(QStringLiteral("No disponible"));
    LblCargaMemoria->clear();
  }
  const qint64 libre = EspacioLibreMb();
  // Only a negative value means a failed reading; a full disk gives 0 and is shown as such.
  LblDisco->setText(libre < 0 ? QStringLiteral("No disponible") : MilesConPuntos(libre) + QStringLiteral(" MB libres"));
  BtnCerrar->setFocus();
  QDialog::showEvent(e);
}
