/*
 * Brings a database's schema up to date through numbered steps and checks its version against the
 * program's. The version of a database is the highest number recorded in GN_VESQU, and the newest
 * one known here is that of the last step in the list. ActualizarEsquema applies and records the
 * steps above the recorded version, while the two checks throw when the database is ahead of the
 * program or behind it.
 */
#include "VersionEsquema.h"

#include <QDateTime>
#include <QSqlQuery>

#include "ClaveBuzon.h"
#include "Excepciones.h"
#include "Motor.h"

namespace {

// The schema's tables by their own name, past the client views of a server's session.
QString TablaPropia(TMotor& m, const QString& tabla) {
  return (m.Tipo() == TTipoMotor::SQLite ? QStringLiteral("main.") : QStringLiteral("public.")) + tabla;
}

// Mailbox passwords packed before they carried their user are packed again for the user of their
// row, so that a value copied to another row no longer opens for that user.
void EmpacarClavesBuzonConSuUsuario(TMotor& m) {
  const QString usuarios = TablaPropia(m, QStringLiteral("GN_USUAR"));
  // The rows are gathered first and the query ends with its block, so the updates below do not run
  // while the same table is still being read.
  QList<QPair<QString, QString>> antiguas;
  {
    QSqlQuery q = m.Ejecutar(QStringLiteral("SELECT COD_USUA, PAS_MBOX FROM %1 WHERE PAS_MBOX LIKE '`QVB1:%'").arg(usuarios));
    while (q.next()) antiguas << qMakePair(q.value(0).toString().trimmed(), q.value(1).toString());
  }
  for (const auto& [usuario, guardada] : antiguas) {
    QString error;
    // The stored value is a backtick followed by the packed text, so mid(1) drops the backtick
    // before unpacking. The user passed is empty because these values were packed without one.
    const std::optional<QString> clara = DesempacarClaveBuzon(guardada.mid(1), QString(), &error);
    // A single value that cannot be unpacked stops the whole step: the exception leaves before
    // ActualizarEsquema records the version, so the step does not count as applied.
    if (!clara)
      throw EDatabaseError(QStringLiteral("No se pudo empacar de nuevo la clave del buzón del usuario %1: %2. La actualización "
                                          "necesita la clave de la instalación con que se empacó (%3).")
                               .arg(usuario, error, OrigenClaveBuzon()));
    m.Ejecutar(QStringLiteral("UPDATE %1 SET PAS_MBOX = ? WHERE COD_USUA = ?").arg(usuarios),
               {QStringLiteral("`") + EmpacarClaveBuzon(*clara, usuario), usuario});
  }
}

}  // namespace

const QList<TPasoEsquema>& PasosEsquema() {
  // Keep the versions ascending when adding a step: UltimaVersionEsquema takes the last entry as
  // the newest, and ActualizarEsquema runs them in list order.
  static const QList<TPasoEsquema> pasos = {
      {1, QStringLiteral("Claves de buzón empacadas con su usuario"), EmpacarClavesBuzonConSuUsuario},
  };
  return pasos;
}

int UltimaVersionEsquema() { return PasosEsquema().isEmpty() ? 0 : PasosEsquema().last().Version; }

int VersionEsquema(TMotor& m) {
  if (!m.TablaExiste(QStringLiteral("GN_VESQU"))) return 0;
  QSqlQuery q = m.Ejecutar(QStringLiteral("SELECT MAX(NRO_VERS) FROM %1").arg(TablaPropia(m, QStringLiteral("GN_VESQU"))));
  // MAX over an empty table still returns one row, holding NULL, which toInt turns into 0, the
  // same answer as for a missing table.
  return q.next() ? q.value(0).toInt() : 0;
}

void RechazarVersionPosterior(TMotor& m) {
  const int v = VersionEsquema(m);
  if (v > UltimaVersionEsquema())
    throw EDatabaseError(QStringLiteral("La base %1 tiene el esquema en la versión %2, más nueva que la %3 de este programa: "
                                        "use una versión del programa que la conozca. La base no se modificó.")
                             .arg(m.Config().NombreBase())
                             .arg(v)
                             .arg(UltimaVersionEsquema()));
}

int ActualizarEsquema(TMotor& m, const QList<TPasoEsquema>& pasos) {
  // Read once, before the loop. With version 0 recorded and step 1 in the list, the step runs and
  // the result is 1; a second call finds version 1, skips it and returns 0.
  const int actual = VersionEsquema(m);
  int hechos = 0;
  for (const TPasoEsquema& p : pasos) {
    if (p.Version <= actual) continue;
    p.Aplicar(m);
    // Recorded only after the step has returned, so one that throws leaves no row claiming it was
    // done.
    m.Ejecutar(QStringLiteral("INSERT INTO %1 (NRO_VERS, DES_VERS, FEC_APLI) VALUES (?, ?, ?)").arg(TablaPropia(m, QStringLiteral("GN_VESQU"))),
               {p.Version, p.Descripcion, m.ValorParaMotor(QDateTime::currentDateTime(), TFieldType::ftDateTime)});
    ++hechos;
  }
  return hechos;
}

void ExigirVersionEsquema(TMotor& m) {
  const int v = VersionEsquema(m);
  if (v < UltimaVersionEsquema())
    throw EDatabaseError(QStringLiteral("La base %1 tiene el esquema en la versión %2 y este servidor necesita la %3: "
                                        "actualícela con «quorvex-servidor --preparar-pg» (docs/servidor.md).")
                             .arg(m.Config().Base)
                             .arg(v)
                             .arg(UltimaVersionEsquema()));
}
