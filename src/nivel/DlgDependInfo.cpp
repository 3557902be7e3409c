/*
 * Lists shared libraries in a read-only grid with the folder, version and date of the file the
 * loader really picks. Each show of the dialog runs MostrarInfoDependencias, which empties the
 * in-memory dataset and passes the names in FBibliotecas one by one to getLibraryInfo. That
 * function loads the library, asks the loader for its path, reads the file's data and releases it.
 * A library that cannot be loaded comes back with empty texts and gets no row.
 */
#include "DlgDependInfo.h"

#include <dlfcn.h>
#include <link.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "BibliotecasHost.h"
#include "ClientDataSet.h"
#include "Campos.h"
#include "Fuentes.h"
#include "QuorvexDBgrid.h"
#include "SClientDataSet.h"

#ifndef QVX_VERSION_PROYECTO
// Fallback for builds that define no project version; it is then what the version column shows for
// files without a numeric suffix.
#define QVX_VERSION_PROYECTO "0"
#endif

namespace {

// The version a shared object carries in its real file name ("libQt6Core.so.6.4.2" -> "6.4.2");
// our own libraries are not versioned that way and carry the build's version.
QString VersionDeArchivo(const QString& ruta) {
  static const QRegularExpression KVersion(QStringLiteral("\\.so\\.(\\d+(?:\\.\\d+)*)$"));
  // Symbolic links are resolved before matching: "libQt6Core.so.6" taken literally would give only
  // "6", while its target gives the full number.
  const QRegularExpressionMatch m = KVersion.match(QFileInfo(ruta).canonicalFilePath());
  return m.hasMatch() ? m.captured(1) : QStringLiteral(QVX_VERSION_PROYECTO);
}

}  // namespace

TDependInfo getLibraryInfo(const QString& nombre) {
  TDependInfo info;
  if (nombre.isEmpty()) return info;
  // The suite's libraries sit in the host's library folder; anything else is found where the
  // system's loader looks for it.
  QString buscar = nombre;
  // A name with a slash is used as a path exactly as given. A bare name missing from the host's
  // folder stays bare, which makes dlopen search the system's usual places.
  if (!nombre.contains(QLatin1Char('/'))) {
    const QString enCarpeta = QDir(TBibliotecasHost::Global().Carpeta()).filePath(nombre);
    if (QFileInfo::exists(enCarpeta)) buscar = enCarpeta;
  }
  void* h = dlopen(QFile::encodeName(buscar).constData(), RTLD_LAZY | RTLD_LOCAL);
  if (!h) return info;
  try {
    link_map* lm = nullptr;
    // The link map holds the path that was really loaded, which a bare name does not tell. It
    // belongs to the handle, so everything is read from it before dlclose.
    if (dlinfo(h, RTLD_DI_LINKMAP, &lm) == 0 && lm && lm->l_name && *lm->l_name) {
      const QFileInfo archivo(QFile::decodeName(lm->l_name));
      info.FileName = nombre;
      info.Ruta = QDir::toNativeSeparators(archivo.absolutePath());
      info.Version = VersionDeArchivo(archivo.absoluteFilePath());
      const QDateTime fecha = archivo.lastModified();
      if (fecha.isValid()) info.Fecha = fecha.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss:zzz"));
    }
  } catch (...) {
    // What cannot be read stays empty.
  }
  dlclose(h);
  return info;
}

TDlgDependInfo::TDlgDependInfo(QWidget* owner) : QDialog(owner), FBibliotecas(BibliotecasSuite()) {
  setObjectName(QStringLiteral("DlgDependInfo"));
  setWindowTitle(QStringLiteral("Librerías Vinculadas"));
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(true);
  AplicarFuenteModulo(this);

  cdsMain = new TClientDataSet(this);
  cdsMain->setObjectName(QStringLiteral("cdsMain"));
  struct TColumna {
    const char* Nombre;
    int Tamano;
    const char* Etiqueta;
    int Ancho;  // pixels at 8 pt
  };
  static const TColumna KColumnas[] = {
      {"LIB_NOMB", 255, "Nombre", 140}, {"LIB_FILE", 1024, "Ruta", 205},
      {"LIB_VERS", 80, "Versión", 78},  {"LIB_FECH", 80, "Fecha", 147}};
  for (const TColumna& c : KColumnas) {
    // Pixels become digits after taking off 8 for the margin, at 6 per digit: 140 gives 22, 205
    // gives 32, 78 gives 11 and 147 gives 23.
    CrearCampo(cdsMain, TFieldType::ftString, QString::fromLatin1(c.Nombre), c.Tamano, QString::fromUtf8(c.Etiqueta))
        ->SetDisplayWidth((c.Ancho - 8) / 6);
  }
  cdsMain->CreateDataSet();

  dsMain = new SDataSource(this);
  dsMain->setObjectName(QStringLiteral("dsMain"));
  dsMain->SetDataSet(cdsMain);
  dsMain->SetAutoEdit(false);

  GrdDependInfo = new TQuorvexDBgrid(this);
  GrdDependInfo->setObjectName(QStringLiteral("GrdDependInfo"));
  GrdDependInfo->SetOptions(dgTitles | dgIndicator | dgColLines | dgRowLines);
  GrdDependInfo->SetDataSource(dsMain);
  auto* capa = new QVBoxLayout(this);
  capa->setContentsMargins(0, 0, 0, 0);
  capa->addWidget(GrdDependInfo);

  // The design size is for 8 pt: at 10 pt the factor is 1.25 and the dialog opens at 766 by 200.
  const double escala = TamanoFuenteModulo() / 8.0;
  resize(int(613 * escala), int(160 * escala));
  setMinimumSize(613, 160);
}

QStringList TDlgDependInfo::BibliotecasSuite() {
  // The module, the host's libraries it calls, and the toolkit's core, widget and printing parts.
  return {QStringLiteral("libQPzOrbel.so"),     QStringLiteral("libQOrError.so"),     QStringLiteral("libQOrParams.so"),
          QStringLiteral("libQOrGnFunci.so"),   QStringLiteral("libQt6Core.so.6"),    QStringLiteral("libQt6Widgets.so.6"),
          QStringLiteral("libQt6PrintSupport.so.6")};
}

void TDlgDependInfo::MostrarInfoDependencias() {
  // The dataset is read-only between fills, so the lock is lifted before emptying it and set again
  // after the last Post.
  cdsMain->SetReadOnly(false);
  cdsMain->EmptyDataSet();
  for (const QString& nombre : FBibliotecas) {
    const TDependInfo info = getLibraryInfo(nombre);
    // Ruta is filled only when the load and the path query both succeed, so it serves as the
    // success test.
    if (info.Ruta.isEmpty()) continue;
    cdsMain->Append();
    cdsMain->FieldByName(QStringLiteral("LIB_NOMB"))->SetAsString(info.FileName);
    cdsMain->FieldByName(QStringLiteral("LIB_FILE"))->SetAsString(info.Ruta);
    cdsMain->FieldByName(QStringLiteral("LIB_VERS"))->SetAsString(info.Version);
    cdsMain->FieldByName(QStringLiteral("LIB_FECH"))->SetAsString(info.Fecha);
    cdsMain->Post();
  }
  cdsMain->First();
  cdsMain->SetReadOnly(true);
}

void TDlgDependInfo::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (QWidget* o = parentWidget()) move(o->window()->frameGeometry().center() - rect().center());
  MostrarInfoDependencias();
}
