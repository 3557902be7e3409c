#pragma once
// The client of the translation web service: three operations over variant arrays with an integer
// result (0 success, 1 failure) and an error text. Failures of the transport, of the answer or of
// the service never throw out of an operation.
#include <QString>
#include <QVariantList>

class TAESMLClientObject {
 public:
  TAESMLClientObject();

  // The service address; empty: the default endpoint (Aesml::KUrlPredeterminada).
  QString FURL;
  // How long a call may take in all, in milliseconds.
  int FEsperaMs;

  // pDataIN = [language id as text, program id]; on success pDataOUT = [specification text].
  int Especificacion(const QVariantList& pDataIN, QVariantList& pDataOUT, QString& pStError);
  int Traducir(const QVariantList& pDataIN, QVariantList& pDataOUT, QString& pStError);
  int Diccionario(const QVariantList& pDataIN, QVariantList& pDataOUT, QString& pStError);

  // The timeout new clients take (default 4000 ms).
  static int EsperaPredeterminadaMs();
  static void FijarEsperaPredeterminadaMs(int ms);
};
