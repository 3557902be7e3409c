#pragma once
// The registry of named remote functions that the operation Generic dispatches to.
#include <QHash>
#include <QString>
#include <QVariantList>
#include <functional>

class TServidorAplicacion;

// Returns 0 on success; on failure 1 with `mensaje` set. Exceptions are turned into status 1.
using TFuncionRemota =
    std::function<int(TServidorAplicacion& servidor, const QVariantList& argumentos, QVariantList& resultados, QString& mensaje)>;

class TFuncionesRemotas {
 public:
  TFuncionesRemotas();  // with the built-in functions
  void Registrar(const QString& nombre, TFuncionRemota funcion);
  bool Existe(const QString& nombre) const;
  QStringList Nombres() const;
  // call = [name, arguments...]; answer = [message, results...].
  int Llamar(TServidorAplicacion& servidor, const QVariantList& llamada, QVariantList& respuesta) const;

 private:
  QHash<QString, TFuncionRemota> FFunciones;  // by upper-cased name
};
