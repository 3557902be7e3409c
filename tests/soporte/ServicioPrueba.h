#pragma once
// Engine-parameterised tests against the real service over loopback, as clients that are not
// trusted: with `SinLexico()` the tokenizer's checks are off for the test, so only the database's
// walls refuse what they refuse.
#include <memory>

#include "BasesPrueba.h"
#include "ClienteRemoto.h"
#include "ServicioHttp.h"

class PruebaServicio : public PruebaMotor {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Before the service starts: its options, and whether the tokenizer's checks are off.
  virtual void Ajustar(TOpcionesServicio&) {}
  virtual bool SinLexico() const { return true; }
  bool Pg() const { return GetParam() == TTipoMotor::PostgreSQL; }
  QString Url() const;
  // A client of the service logged in with `sesion` (SesionPrueba's values); a refused login
  // fails the test.
  std::unique_ptr<TClienteRemoto> Entrar(const QVariantList& sesion);
  std::unique_ptr<TClienteRemoto> Entrar(const QString& usuario, const QString& clave);
  std::unique_ptr<TMotor> Db;  // the test's administrative connection
  std::unique_ptr<TServicioHttp> Servicio;

 private:
  bool FLexicoAntes = true;  // a whole run may have the checks off (QVX_SIN_COMPROBACIONES_LEXICAS)
};
