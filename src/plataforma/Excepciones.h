#pragma once
// The platform's exception classes. `Exception` is the general class every error derives from;
// `EAbort` is the silent cancel that no dialog shows; `EDatabaseError` reports data-layer failures.
#include <QString>
#include <exception>
#include <string>

class Exception : public std::exception {
 public:
  explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toStdString()) {}
  ~Exception() override = default;
  const QString& Message() const { return FMessage; }
  const char* what() const noexcept override { return FUtf8.c_str(); }
  virtual QString ClassName() const { return QStringLiteral("Exception"); }

 private:
  QString FMessage;
  std::string FUtf8;
};

class EAbort : public Exception {
 public:
  EAbort() : Exception(QStringLiteral("Operation aborted")) {}
  QString ClassName() const override { return QStringLiteral("EAbort"); }
};

class EDatabaseError : public Exception {
 public:
  using Exception::Exception;
  QString ClassName() const override { return QStringLiteral("EDatabaseError"); }
};

// Raised by an application server (local or remote) when a call fails as a whole.
class EAppServerError : public Exception {
 public:
  using Exception::Exception;
  QString ClassName() const override { return QStringLiteral("EAppServerError"); }
};
