#pragma once
// The language step of a form's start: the language of the company (or of the user), the address
// of the translation service in GN_WEBSE, the call, and the specification given to every
// interface-language component of the form. Any failure leaves the designed texts.
#include <QList>
#include <QObject>
#include <QString>

class TClientDataSet;
class TQLngDefi;

// The statements, to the character.
QString SqlIdiomaEmpresa();   // COD_LANG of GN_EMPRE by :PSM_COD_EMPR
QString SqlIdiomaUsuario();   // COD_LANG of GN_USUAR by :PST_COD_USUA
QString SqlServicioIdioma();  // WES_URLU of GN_WEBSE by :PST_TIP_SERV ("EML")

// The name of the form's shared component.
inline constexpr const char* KQLngDefiQuorvex = "QLngDefiQuorvex";

// The form's shared component, created (owned by the form) when it has none.
TQLngDefi* FLng_QLngDefiQuorvex(QObject* forma);
// Every interface-language component of the form (its descendants), the shared one first.
QList<TQLngDefi*> FLng_Componentes(QObject* forma);
// Gives `json` to every interface-language component of the form.
void PLng_AsignarJsonText(QObject* forma, const QString& json);
// Puts the designed texts back on everything the form's components translated, and leaves them
// without a specification until the next one is given. Never throws.
void PLng_RestaurarDisenados(QObject* forma);
// Translates `objetivo` (the form itself or a data module) with the form's shared component and
// then with every other interface-language component of the form. Never throws.
void PLng_Traducir(QObject* forma, QObject* objetivo);

// What the step did (for traces and tests).
struct TLngInicio {
  int Idioma = 0;       // the language read; 0 when none
  QString Url;          // the service address read; empty when none
  bool Llamado = false;  // the service was asked
  bool Asignado = false;  // a specification was given to the form's components
  QString Error;         // why it stopped, when it failed
};

// Runs the step with a scratch client dataset (the designed texts come back first, so a company
// without a language shows them) connected to the application server (its provider
// runs ad-hoc SELECTs; its statement and parameters are put back afterwards). Never throws; the
// service call gives up after the client's timeout (a few seconds).
TLngInicio FLng_InicLanguage(TClientDataSet& pDataSet, int pSmCodEmpr, const QString& pStCodProg, QObject* forma);
TLngInicio FLng_InicLanguage(TClientDataSet& pDataSet, const QString& pStCodUsua, const QString& pStCodProg,
                             QObject* forma);
