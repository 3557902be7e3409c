#pragma once
// The command lines of the project's programs: help and version options in Spanish (Qt's own are
// in English), handled as Qt's would be.
#include <QCommandLineParser>
#include <QCoreApplication>

// Adds -h/--help and -v/--version; then ProcesarLineaOrdenes parses and, for either, prints and
// exits with 0 as Qt's own options do.
void AgregarAyudaYVersion(QCommandLineParser& p);
void ProcesarLineaOrdenes(QCommandLineParser& p, const QCoreApplication& app);
