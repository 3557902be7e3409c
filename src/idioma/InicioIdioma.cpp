/*
 * Finds the language number of a company or a user in the database, asks the translation service
 * for that language's specification, and hands the text to the interface-language components of a
 * form. Both public entry points differ only in the statement and key they pass to one shared
 * routine, which reads twice through the caller's dataset and then makes the call. The
 * specification is only stored at this stage; a later PLng_Traducir applies it to a form or data
 * module.
 */
#include "InicioIdioma.h"

#include "AESMLClientLibrary.h"
#include "ClientDataSet.h"
#include "QLngDefi.h"

// Only the column side is put in upper case by these statements, so the value bound to the
// parameter must already be in upper case to match.
QString SqlIdiomaEmpresa() { return QStringLiteral("SELECT COD_LANG\r\nFROM GN_EMPRE\r\nWHERE UPPER(COD_EMPR) = :PSM_COD_EMPR"); }
QString SqlIdiomaUsuario() { return QStringLiteral("SELECT COD_LANG\r\nFROM GN_USUAR\r\nWHERE UPPER(COD_USUA) = :PST_COD_USUA"); }
QString SqlServicioIdioma() { return QStringLiteral("SELECT WES_URLU\r\nFROM GN_WEBSE\r\nWHERE UPPER(TIP_SERV) = :PST_TIP_SERV"); }

TQLngDefi* FLng_QLngDefiQuorvex(QObject* forma) {
  if (!forma) return nullptr;
  const QString nombre = QString::fromLatin1(KQLngDefiQuorvex);
  for (TQLngDefi* d : forma->findChildren<TQLngDefi*>())
    if (d->objectName() == nombre) return d;
  auto* d = new TQLngDefi(forma);
  // The name is what the search above looks for; without it each call would add another component.
  d->setObjectName(nombre);
  return d;
}

// For a form that exists the list is never empty, because asking for the shared component creates
// it. A null form gives an empty list, so the loops of the callers do nothing.
QList<TQLngDefi*> FLng_Componentes(QObject* forma) {
  QList<TQLngDefi*> r;
  if (!forma) return r;
  r << FLng_QLngDefiQuorvex(forma);
  for (TQLngDefi* d : forma->findChildren<TQLngDefi*>())
    if (d != r.first()) r << d;
  return r;
}

void PLng_AsignarJsonText(QObject* forma, const QString& json) {
  for (TQLngDefi* d : FLng_Componentes(forma)) d->SetJsonText(json);
}

void PLng_RestaurarDisenados(QObject* forma) {
  for (TQLngDefi* d : FLng_Componentes(forma)) {
    d->RestaurarDisenados();
    d->SetJsonText(QString());
  }
}

void PLng_Traducir(QObject* forma, QObject* objetivo) {
  if (!objetivo) return;
  // A later component looks up texts as the earlier ones left them.
  for (TQLngDefi* d : FLng_Componentes(forma)) d->Translate(objetivo);
}

namespace {

// Runs one statement with one parameter on the scratch dataset and gives the first column of each
// row; the dataset's statement and parameters are put back afterwards.
QVariantList Leer(TClientDataSet& ds, const QString& sql, TFieldType tipo, const QString& param, const QVariant& valor) {
  // Puts the dataset back on every way out, also when Open throws. The copies are taken before the
  // parameters are cleared below, and errors are swallowed because an exception leaving a
  // destructor ends the process.
  struct TRestaurar {
    TClientDataSet& Ds;
    QString Texto;
    TParams Params;
    ~TRestaurar() {
      try {
        Ds.Close();
        Ds.SetCommandText(Texto);
        Ds.SetParams(Params);
      } catch (...) {
      }
    }
  } restaurar{ds, ds.CommandText(), ds.Params()};
  ds.Close();
  ds.SetCommandText(sql);
  ds.Params().Clear();
  ds.Params().CreateParam(tipo, param).SetValue(valor);
  ds.Open();
  QVariantList r;
  if (ds.FieldCount() > 0)
    for (ds.First(); !ds.Eof(); ds.Next()) r << ds.Fields()[0]->Value();
  return r;
}

// Null, blank or non-numeric values give 0, which Inicio takes as no language. Whole numbers are
// tried first, then decimals with the fraction dropped: "3" and "3.0" both give 3.
int Entero(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return 0;
  const QString s = v.toString().trimmed();
  bool ok = false;
  const int n = s.toInt(&ok);
  if (ok) return n;
  const double d = s.toDouble(&ok);
  return ok ? int(d) : 0;
}

TLngInicio Inicio(TClientDataSet& ds, const QString& sqlIdioma, TFieldType tipo, const QString& param,
                  const QVariant& clave, const QString& programa, QObject* forma) {
  TLngInicio r;
  PLng_RestaurarDisenados(forma);
  try {
    const QVariantList idioma = Leer(ds, sqlIdioma, tipo, param, clave);
    r.Idioma = idioma.isEmpty() ? 0 : Entero(idioma.first());
    // The first address that is not blank wins. This is read even when no language was found, so
    // the result still reports the address.
    for (const QVariant& u : Leer(ds, SqlServicioIdioma(), TFieldType::ftString, QStringLiteral("PST_TIP_SERV"),
                                  QStringLiteral("EML")))
      if (!u.toString().trimmed().isEmpty()) {
        r.Url = u.toString().trimmed();
        break;
      }
    if (r.Idioma <= 0 || r.Url.isEmpty()) return r;

    TAESMLClientObject cliente;
    cliente.FURL = r.Url;
    QVariantList salida;
    // Set before the call, so a service that fails shows Llamado true and Asignado false.
    r.Llamado = true;
    if (cliente.Especificacion({QString::number(r.Idioma), programa}, salida, r.Error) != 0) return r;
    if (salida.isEmpty()) return r;
    PLng_AsignarJsonText(forma, salida.first().toString());
    r.Asignado = true;
  } catch (const Exception& e) {
    r.Error = e.Message();
  } catch (const std::exception& e) {
    r.Error = QString::fromUtf8(e.what());
  } catch (...) {
    r.Error = QStringLiteral("Error desconocido");
  }
  return r;
}

}  // namespace

TLngInicio FLng_InicLanguage(TClientDataSet& pDataSet, int pSmCodEmpr, const QString& pStCodProg, QObject* forma) {
  // The statement compares UPPER(COD_EMPR), a text, with the parameter: the code goes as text,
  // or no engine that keeps types apart (SQLite, PostgreSQL) would ever find the company.
  return Inicio(pDataSet, SqlIdiomaEmpresa(), TFieldType::ftString, QStringLiteral("PSM_COD_EMPR"),
                QString::number(pSmCodEmpr), pStCodProg, forma);
}

TLngInicio FLng_InicLanguage(TClientDataSet& pDataSet, const QString& pStCodUsua, const QString& pStCodProg,
                             QObject* forma) {
  // Trimmed and raised to match UPPER(COD_USUA): " jperez " is looked up as "JPEREZ".
  return Inicio(pDataSet, SqlIdiomaUsuario(), TFieldType::ftString, QStringLiteral("PST_COD_USUA"),
                pStCodUsua.trimmed().toUpper(), pStCodProg, forma);
}
