#pragma once
// What every form test sets up around its form: its own base folder and user settings (the engines'
// runs go in parallel) and the scripted dialog service.
#include <QTemporaryDir>
#include <memory>

#include "Dialogos.h"

// Points the base folder and the user's settings into `carpeta`, with QStandardPaths in test mode,
// and puts `guion` in place as the dialog service. Returns the service it replaced.
std::shared_ptr<IServicioDialogos> PrepararEntornoForma(const QTemporaryDir& carpeta, std::shared_ptr<TDialogosPrueba> guion);
// Gives the replaced service back (when there is one) and forgets the base folder.
void RestaurarEntornoForma(const std::shared_ptr<IServicioDialogos>& anterior);
