/*
 * Sends requests to the translation service and reduces each outcome to an integer and an error
 * text. The operations clear their outputs first, then build the request and make the call inside
 * Proteger, which turns exceptions into result 1. Address and timeout come from the object's
 * fields at call time, while the default timeout is one atomic value shared by the process.
 */
#include "AESMLClientLibrary.h"

#include <atomic>

#include "SQWsAesml.h"

namespace {
std::atomic<int> GEsperaMs{4000};

template <class F>
int Proteger(QString& pStError, F&& llamada) {
  // The call's own result passes through unchanged; an exception leaves its text in pStError and
  // falls to the final return 1.
  try {
    return llamada();
  } catch (const Exception& e) {
    pStError = e.Message();
  } catch (const std::exception& e) {
    pStError = QString::fromUtf8(e.what());
  } catch (...) {
    pStError = QStringLiteral("Error desconocido al llamar el servicio de traducción");
  }
  return 1;
}
}  // namespace

int TAESMLClientObject::EsperaPredeterminadaMs() { return GEsperaMs.load(); }
// Zero or negative values fall back to 4000: 1500 is stored as 1500, -5 as 4000. Existing clients
// keep the value they copied when constructed.
void TAESMLClientObject::FijarEsperaPredeterminadaMs(int ms) { GEsperaMs.store(ms > 0 ? ms : 4000); }

TAESMLClientObject::TAESMLClientObject() : FEsperaMs(EsperaPredeterminadaMs()) {}

int TAESMLClientObject::Especificacion(const QVariantList& pDataIN, QVariantList& pDataOUT, QString& pStError) {
  pDataOUT.clear();
  pStError.clear();
  return Proteger(pStError, [&] {
    GetEspecificactionByLenguage pedido;
    pedido.LangId = pDataIN.value(0).toString();
    pedido.ProgramId = pDataIN.value(1).toString();
    const auto respuesta = GetIQWsAesml(FURL, FEsperaMs)->GetEspecificactionByLenguage(pedido);
    const auto& r = respuesta.GetEspecificactionByLenguageResult;
    // The code is optional too, so both levels are checked before it is dereferenced below; an
    // answer without a code counts as a failure.
    if (!r || !r->ExitCode) {
      pStError = QStringLiteral("El servicio de traducción no devolvió resultado");
      return 1;
    }
    if (*r->ExitCode != 0) {
      pStError = QStringLiteral("El servicio de traducción respondió con el código %1").arg(*r->ExitCode);
      // With code 7 and the text "X" the message ends in "código 7: X"; a blank text adds nothing.
      if (r->Especification && !r->Especification->trimmed().isEmpty()) pStError += QStringLiteral(": ") + r->Especification->trimmed();
      return 1;
    }
    // A missing text becomes an empty string, so a result of 0 comes with exactly one element.
    pDataOUT = {r->Especification.value_or(QString())};
    return 0;
  });
}

int TAESMLClientObject::Traducir(const QVariantList& pDataIN, QVariantList& pDataOUT, QString& pStError) {
  pDataOUT.clear();
  pStError.clear();
  return Proteger(pStError, [&] {
    ::Translate pedido;
    pedido.pDataIN = pDataIN;
    const auto r = GetIQWsAesml(FURL, FEsperaMs)->Translate(pedido);
    pDataOUT = r.pDataOUT.value_or(QVariantList());
    pStError = r.pStError.value_or(QString());
    // An answer without a result counts as failure, though any data and error text it brought are
    // kept.
    return r.TranslateResult.value_or(1);
  });
}

int TAESMLClientObject::Diccionario(const QVariantList& pDataIN, QVariantList& pDataOUT, QString& pStError) {
  pDataOUT.clear();
  pStError.clear();
  return Proteger(pStError, [&] {
    ::Diccionario pedido;
    pedido.pDataIN = pDataIN;
    const auto r = GetIQWsAesml(FURL, FEsperaMs)->Diccionario(pedido);
    pDataOUT = r.pDataOUT.value_or(QVariantList());
    pStError = r.pStError.value_or(QString());
    return r.DiccionarioResult.value_or(1);
  });
}
