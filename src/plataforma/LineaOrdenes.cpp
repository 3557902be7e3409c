/*
 * Keeps each option as one shared static object, so the instance registered is the one queried
 * later; AgregarAyudaYVersion must run before ProcesarLineaOrdenes.
 */
#include "LineaOrdenes.h"

namespace {
const QCommandLineOption& OpcionAyuda() {
  static const QCommandLineOption o({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Muestra esta ayuda y termina."));
  return o;
}
const QCommandLineOption& OpcionVersion() {
  static const QCommandLineOption o({QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Muestra la versión y termina."));
  return o;
}
}  // namespace

void AgregarAyudaYVersion(QCommandLineParser& p) {
  p.addOption(OpcionAyuda());
  p.addOption(OpcionVersion());
}

void ProcesarLineaOrdenes(QCommandLineParser& p, const QCoreApplication& app) {
  p.process(app);
  // showHelp ends the process, so help wins when both options are given.
  if (p.isSet(OpcionAyuda())) p.showHelp(0);
  if (p.isSet(OpcionVersion())) p.showVersion();
}
