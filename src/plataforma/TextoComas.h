#pragma once
// Comma text of a string list, as the platform writes it: items joined by ',', an item that holds a
// blank, a comma or a double quote is enclosed in double quotes (inner quotes doubled).
#include <QString>
#include <QStringList>

QString TextoComas(const QStringList& items);
QStringList ListaTextoComas(const QString& texto);
