#pragma once
// A small translation service: GetEspecificactionByLenguage answers the file
// <folder>/<LangId>/<ProgramId>.json; Translate and Diccionario give back their input array;
// TranslateByAPI is not offered. For tests it counts the specification requests and can be told
// to answer garbage, a SOAP fault, or nothing at all.
#include <QString>
#include <memory>

class TServicioTraduccion {
 public:
  enum class TModo { Normal, Basura, Falla, Mudo };

  explicit TServicioTraduccion(QString carpeta);
  ~TServicioTraduccion();  // stops
  TServicioTraduccion(const TServicioTraduccion&) = delete;
  TServicioTraduccion& operator=(const TServicioTraduccion&) = delete;

  // Listens on `anfitrion`:`puerto` (0: a free port); returns the port. Throws std::runtime_error.
  int Iniciar(const QString& anfitrion = QStringLiteral("127.0.0.1"), int puerto = 0);
  void Detener();
  // The SOAP endpoint, "http://<host>:<port>/SQWsAesml.svc/soap".
  QString Url() const;
  // Requests of GetEspecificactionByLenguage received (in any mode).
  int Llamadas() const;
  void FijarModo(TModo modo);

 private:
  struct TDatos;
  std::unique_ptr<TDatos> F;
};
