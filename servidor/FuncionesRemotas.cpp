/*
 * Keeps a table of functions callable by name and runs one per request. The constructor fills it
 * with built-ins, and further ones can be added the same way. A call looks up its first element,
 * passes the rest as arguments, and packs message and results into one answer list, with the
 * returned status telling success from failure.
 */
#include "FuncionesRemotas.h"

#include "BuzonSesion.h"
#include "Excepciones.h"
#include "ServidorAplicacion.h"

TFuncionesRemotas::TFuncionesRemotas() {
  // Built-ins: enough for the module and for peers to check the round trip.
  Registrar(QStringLiteral("Eco"), [](TServidorAplicacion&, const QVariantList& a, QVariantList& r, QString&) {
    r = a;
    return 0;
  });
  Registrar(QStringLiteral("FechaServidor"), [](TServidorAplicacion& s, const QVariantList&, QVariantList& r, QString&) {
    r << s.BuscarFechaServidor();
    return 0;
  });
  Registrar(QStringLiteral("ClaveBuzonSesion"), [](TServidorAplicacion& s, const QVariantList&, QVariantList& r, QString&) {
    r << ClaveBuzonDeLaSesion(s);
    return 0;
  });
  // Captures this, so the registry must stay at its address while the entry can be called.
  Registrar(QStringLiteral("ListaFunciones"), [this](TServidorAplicacion&, const QVariantList&, QVariantList& r, QString&) {
    for (const QString& n : Nombres()) r << n;
    return 0;
  });
}

void TFuncionesRemotas::Registrar(const QString& nombre, TFuncionRemota funcion) {
  // A name already present in any casing is replaced: "eco" would displace "Eco".
  FFunciones.insert(nombre.toUpper(), std::move(funcion));
}

bool TFuncionesRemotas::Existe(const QString& nombre) const { return FFunciones.contains(nombre.toUpper()); }

QStringList TFuncionesRemotas::Nombres() const {
  // QHash has no fixed key order; sorting makes the list repeatable.
  QStringList r = FFunciones.keys();
  r.sort();
  return r;
}

int TFuncionesRemotas::Llamar(TServidorAplicacion& servidor, const QVariantList& llamada, QVariantList& respuesta) const {
  respuesta.clear();
  if (llamada.isEmpty() || llamada.first().toString().trimmed().isEmpty()) {
    respuesta << QStringLiteral("Falta el nombre de la función remota");
    return 1;
  }
  const QString nombre = llamada.first().toString().trimmed();
  const auto it = FFunciones.constFind(nombre.toUpper());
  if (it == FFunciones.constEnd()) {
    respuesta << QStringLiteral("La función remota \"%1\" no existe en el servidor").arg(nombre);
    return 1;
  }
  // Collected apart so the message can go first: ["eco", 5, 7] runs ECO with [5, 7] and answers
  // ["", 5, 7].
  QVariantList resultados;
  QString mensaje;
  int estado = 1;
  try {
    estado = (*it)(servidor, llamada.mid(1), resultados, mensaje);
  } catch (const Exception& e) {
    estado = 1;
    mensaje = e.Message();
  } catch (const std::exception& e) {
    estado = 1;
    mensaje = QString::fromUtf8(e.what());
  }
  if (estado != 0 && mensaje.isEmpty()) mensaje = QStringLiteral("La función remota \"%1\" falló").arg(nombre);
  // Success discards any message set; on failure, results gathered before it still follow the
  // message.
  respuesta << (estado == 0 ? QString() : mensaje);
  respuesta += resultados;
  return estado;
}
