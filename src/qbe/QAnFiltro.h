#pragma once
// The readable description of a client dataset's active criteria, for printed reports: the feature
// flag that switches it on is read through the dataset's application server.
#include <QObject>
#include <QString>

class TClientDataSet;
class TCustomRemoteServer;

class TQAnFiltro : public QObject {
  Q_OBJECT
 public:
  explicit TQAnFiltro(QObject* owner = nullptr) : QObject(owner) {}

  // The criteria of `dataset`'s statement after `marca` (the module passes "1=1") in words, with
  // its fields' display names; empty when the flag is off for the country and company, or when
  // the statement has no marker. Raises when the flag cannot be read.
  QString AnalizarFiltro(TCustomRemoteServer* servidor, TClientDataSet* dataset, const QString& marca,
                         const QString& codPais, const QString& codEmpr);
};
