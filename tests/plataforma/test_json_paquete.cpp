// The JSON codec of values, packets, deltas and apply results.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>
#include <cmath>
#include <functional>
#include <limits>

#include "Excepciones.h"
#include "JsonPaquete.h"
#include "PaquetesPrueba.h"

namespace {

// Writes a value and reads it back. The brackets are needed because LeerJson refuses a text whose
// top level is a bare value: 5 travels as "[5]" and comes out as element 0.
QVariant IdaYVuelta(const QVariant& v) { return ValorDesdeJson(LeerJson("[" + ValorATexto(v) + "]").toArray().at(0)); }

struct CasoValor {
  const char* nombre;
  QVariant valor;
};

}  // namespace

TEST(JsonPaquete, ValoresEtiquetadosVuelvenConSuTipoYValor) {
  // Several values sit where a codec tends to lose something. (1LL << 62) + 1 needs more than the
  // 53 bits of a double, which would drop the final 1; 5.0 must not come back as the integer 5; 7
  // milliseconds have to be written as 007. The byte array gives its length, 6, because it starts
  // with a zero byte, and its literal is split because "\xffabc" would be read as one long
  // hexadecimal escape.
  const CasoValor casos[] = {
      {"null", QVariant()},
      {"true", true},
      {"false", false},
      {"int cero", 0},
      {"int negativo", -5},
      {"int máximo", std::numeric_limits<int>::max()},
      {"int mínimo", std::numeric_limits<int>::min()},
      {"int64 pequeño", QVariant::fromValue<qlonglong>(5)},
      {"int64 más allá de double", QVariant::fromValue<qlonglong>((1LL << 62) + 1)},
      {"int64 mínimo", QVariant::fromValue<qlonglong>(std::numeric_limits<qint64>::min())},
      {"double con decimales", 1.5},
      {"double entero", 5.0},
      {"double grande", 1e20},
      {"double pequeño", 1e-7},
      {"double 0.1+0.2", 0.1 + 0.2},
      {"NaN", std::numeric_limits<double>::quiet_NaN()},
      {"infinito", std::numeric_limits<double>::infinity()},
      {"menos infinito", -std::numeric_limits<double>::infinity()},
      {"texto vacío", QString("")},
      {"texto con comillas y control", QString("a\"b\\c\nd\te\x01f")},
      {"texto no ASCII", QString::fromUtf8("Añoranza €  — 😀")},
      {"fecha-hora", kMomento},
      {"fecha-hora sin ms", QDateTime(QDate(1999, 1, 31), QTime(0, 0))},
      {"fecha-hora inválida", QDateTime()},
      {"fecha", QDate(2026, 2, 28)},
      {"hora", QTime(23, 59, 58, 7)},
      {"bytes con ceros", QByteArray("\0\x01\xff" "abc", 6)},
      {"bytes vacíos", QByteArray()},
      {"lista anidada", QVariantList{1, QVariantList{"a", QVariant(), QVariantList{}}, kMomento, QByteArray("x")}},
      {"lista vacía", QVariantList{}},
  };
  // MismoValor does the comparison because NaN is not equal to itself, so a plain == could not
  // confirm that case.
  for (const auto& c : casos) EXPECT_TRUE(MismoValor(c.valor, IdaYVuelta(c.valor))) << c.nombre;
}

TEST(JsonPaquete, NuloYTextoVacioSeDistinguen) {
  EXPECT_EQ(ValorATexto(QVariant()), "null");
  EXPECT_EQ(ValorATexto(QString("")), "\"\"");
  const QVariant nulo = IdaYVuelta(QVariant()), vacio = IdaYVuelta(QString(""));
  EXPECT_FALSE(nulo.isValid());
  // The type is checked first, since toString() on an invalid QVariant is empty too and would let
  // a null pass for an empty text.
  ASSERT_EQ(vacio.typeId(), QMetaType::QString);
  EXPECT_TRUE(vacio.toString().isEmpty());
}

TEST(JsonPaquete, FechaHoraViajaComoHoraLocalSinDesplazamiento) {
  EXPECT_EQ(ValorATexto(kMomento), R"({"$dt":"2026-12-22T10:11:12.345"})");
  // A value in another zone keeps its wall clock and arrives as local time.
  const QDateTime utc(QDate(2026, 6, 1), QTime(8, 30), Qt::UTC);
  // 08:30 UTC returns as 08:30 local time. The date and the clock reading are kept, not the
  // instant, so outside UTC the two values name different moments.
  const QDateTime vuelta = IdaYVuelta(utc).toDateTime();
  EXPECT_EQ(vuelta.timeSpec(), Qt::LocalTime);
  EXPECT_EQ(vuelta.date(), QDate(2026, 6, 1));
  EXPECT_EQ(vuelta.time(), QTime(8, 30));
}

TEST(JsonPaquete, ListaDeTextosLlegaComoLista) {
  const QVariant v = IdaYVuelta(QStringList{"QPzOrbel", "", "ñ"});
  // The text form has only one kind of list, so QStringList is not restored as such;
  // toStringList() recovers the texts, the empty one included.
  ASSERT_EQ(v.typeId(), QMetaType::QVariantList);
  EXPECT_EQ(v.toStringList(), (QStringList{"QPzOrbel", "", "ñ"}));
}

TEST(JsonPaquete, TipoNoTransportableSeRechazaAlEscribir) {
  // A map has no written form, and is refused when writing so that the other side never receives
  // it.
  EXPECT_THROW(ValorATexto(QVariantMap{{"a", 1}}), EAppServerError);
  // The written date has a four-digit year, and 10000 needs five.
  EXPECT_THROW(ValorATexto(QDateTime(QDate(10000, 1, 1), QTime(0, 0))), EAppServerError);
}

namespace {

// An ASSERT here leaves only this function, not the test that called it. The row counts are
// compared before the loop because b.Rows is indexed with the positions of a.Rows.
void EsperarMismoPaquete(const TDataPacket& a, const TDataPacket& b) {
  ASSERT_EQ(a.Fields, b.Fields);
  EXPECT_EQ(a.Eof, b.Eof);
  ASSERT_EQ(a.Rows.size(), b.Rows.size());
  for (qsizetype i = 0; i < a.Rows.size(); ++i)
    EXPECT_TRUE(MismoValor(a.Rows[i], b.Rows[i])) << "row " << i;
}

}  // namespace

TEST(JsonPaquete, PaqueteVuelveIgualConCamposFilasYEof) {
  const TDataPacket p = PaqueteDeTodosLosTipos();
  EsperarMismoPaquete(p, PaqueteDesdeJson(LeerJson(PaqueteATexto(p))));
}

TEST(JsonPaquete, CeldasDelTipoDelCampoSeEscribenCompactas) {
  // Compares pieces of the text itself, since a round trip alone would also pass with every cell
  // tagged.
  const QByteArray t = PaqueteATexto(PaqueteDeTodosLosTipos());
  // The row carries bare values: no tags for values of the field's own type.
  EXPECT_TRUE(t.contains(R"(["Empresa \"Uno\"","A",1,1234,1152921504606846976,0.25,1500,"2026-01-02T00:00:00.000")"))
      << t.constData();
  // The date is the only cell in this piece that carries a tag; the date-time, the truth value,
  // the texts and the base64 bytes go bare.
  EXPECT_TRUE(t.contains(R"("2026-12-22T10:11:12.345",true,"línea 1\r\nlínea 2","iVBORwA=",{"$d":"2026-03-04"}])"))
      << t.constData();
  // In a row of nulls the two empty texts still appear as "", so null and empty stay distinct in
  // the compact form too.
  EXPECT_TRUE(t.contains(R"(["",null,null,null,null,null,null,null,null,null,null,null,"",null])")) << t.constData();
}

TEST(JsonPaquete, CeldaDeOtroTipoQueElCampoNoSeConvierte) {
  TDataPacket p;
  p.Fields = {Campo("A", TFieldType::ftInteger), Campo("B", TFieldType::ftDateTime), Campo("C", TFieldType::ftLargeint),
              Campo("D", TFieldType::ftString), Campo("E", TFieldType::ftFloat), Campo("F", TFieldType::ftDate)};
  // Text in an integer column, text in a date column, an int in a 64-bit column, a number in a text
  // column, an integral int in a float column, a QDate in a date column, and one cell beyond the fields.
  p.Rows.append(QVariantList{QString("12"), QString("2026-12-22"), 7, 3.5, 2, QDate(2026, 1, 1), QTime(1, 2)});
  // The reader interprets a bare cell by its field's type: a bare "2" in an integer column is an
  // error, as the malformed cases below show. A cell of another type therefore has to be marked in
  // the text to survive the trip.
  const TDataPacket v = PaqueteDesdeJson(LeerJson(PaqueteATexto(p)));
  EsperarMismoPaquete(p, v);
}

TEST(JsonPaquete, ParametrosVuelvenConNombreTipoYValor) {
  // The last parameter holds the text "1" under a small integer type. Digits in a text are
  // accepted there and stay a text, while "2x" is refused in the malformed cases below. PST_NOM
  // and PST_NADA keep an empty text and a null apart.
  const TPacketParams params{{"PSM_COD_EMPR", TFieldType::ftSmallint, 1},
                             {"PST_NOM", TFieldType::ftString, QString("")},
                             {"PFT_FECH", TFieldType::ftDateTime, kMomento},
                             {"PST_NADA", TFieldType::ftString, QVariant()},
                             {"PSM_COMO_TEXTO", TFieldType::ftSmallint, QString("1")}};
  TEscritorJson w;
  EscribirParams(w, params);
  const TPacketParams v = ParamsDesdeJson(LeerJson(w.Tomar()));
  // Must hold before the loop, which indexes both lists with the same position.
  ASSERT_EQ(v.size(), params.size());
  for (qsizetype i = 0; i < v.size(); ++i) {
    EXPECT_EQ(v[i].Name, params[i].Name);
    EXPECT_EQ(v[i].DataType, params[i].DataType);
    EXPECT_TRUE(MismoValor(v[i].Value, params[i].Value)) << params[i].Name.toStdString();
  }
}

TEST(JsonPaquete, DeltaYResultadoVuelvenIguales) {
  TDelta d;
  d.TableName = "PZ_ORBEL";
  d.UpdateMode = TUpdateMode::upWhereChanged;
  d.Fields = {Campo("COD_EMPR", TFieldType::ftSmallint), Campo("NOM_EMPR", TFieldType::ftString),
              Campo("ACT_HORA", TFieldType::ftDateTime)};
  d.Fields[0].ProviderFlags = pfInKey | pfInWhere;
  // Row members go in the order kind, record id, old values, new values, changed. Only NOM_EMPR is
  // marked as changed here, to an empty text; the nulls among the new values belong to unchanged
  // columns, and it is the changed list that tells the difference.
  d.Rows.append({TUpdateKind::ukModify, 7, {1, QString("Viejo"), kMomento}, {QVariant(), QString(""), QVariant()}, {false, true, false}});
  // An insertion has no old values and a deletion no new ones, so empty lists must come back
  // empty. The negative id has to keep its sign.
  d.Rows.append({TUpdateKind::ukInsert, -3, {}, {2, QString("Nueva"), QVariant()}, {}});
  // 9000000000 does not fit in 32 bits, so the record id has to travel as a 64-bit integer.
  d.Rows.append({TUpdateKind::ukDelete, 9000000000LL, {3, QVariant(), kMomento.addDays(-1)}, {}, {}});
  const TDelta v = DeltaDesdeJson(LeerJson(DeltaATexto(d)));
  EXPECT_EQ(v.TableName, d.TableName);
  EXPECT_EQ(v.UpdateMode, d.UpdateMode);
  EXPECT_EQ(v.Fields, d.Fields);
  ASSERT_EQ(v.Rows.size(), d.Rows.size());
  for (qsizetype i = 0; i < d.Rows.size(); ++i) {
    EXPECT_EQ(v.Rows[i].Kind, d.Rows[i].Kind);
    EXPECT_EQ(v.Rows[i].RecId, d.Rows[i].RecId);
    EXPECT_TRUE(MismoValor(v.Rows[i].OldValues, d.Rows[i].OldValues)) << i;
    EXPECT_TRUE(MismoValor(v.Rows[i].NewValues, d.Rows[i].NewValues)) << i;
    EXPECT_EQ(v.Rows[i].Changed, d.Rows[i].Changed);
  }

  TApplyResult r;
  r.ErrorCount = 2;
  r.Applied = true;
  // Members go in the order row index, record id, kind, message, error code, whether there are
  // current values, and those values. Index and id match the delta above: row 0 is record 7 and
  // row 2 is record 9000000000.
  r.Errors.append({0, 7, TUpdateKind::ukModify, "El registro fue modificado por otro usuario.", 1, true,
                   {1, QString("Otro"), kMomento}});
  // The opposite case: an empty message and no current values, with the flag false.
  r.Errors.append({2, 9000000000LL, TUpdateKind::ukDelete, "", 2, false, {}});
  const TApplyResult w = ResultadoDesdeJson(LeerJson(ResultadoATexto(r)));
  EXPECT_EQ(w.ErrorCount, 2);
  EXPECT_TRUE(w.Applied);
  ASSERT_EQ(w.Errors.size(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(w.Errors[i].RowIndex, r.Errors[i].RowIndex);
    EXPECT_EQ(w.Errors[i].RecId, r.Errors[i].RecId);
    EXPECT_EQ(w.Errors[i].Kind, r.Errors[i].Kind);
    EXPECT_EQ(w.Errors[i].Message, r.Errors[i].Message);
    EXPECT_EQ(w.Errors[i].ErrorCode, r.Errors[i].ErrorCode);
    EXPECT_EQ(w.Errors[i].HasCurValues, r.Errors[i].HasCurValues);
    EXPECT_TRUE(MismoValor(w.Errors[i].CurValues, r.Errors[i].CurValues));
  }
}

TEST(JsonPaquete, EntradaMalFormadaSeRechazaDiciendoDonde) {
  using Lector = std::function<void(const QJsonValue&)>;
  // Each lambda drops the result of its reader, so that functions returning different types share
  // one signature in the table.
  const Lector paquete = [](const QJsonValue& j) { PaqueteDesdeJson(j); };
  const Lector delta = [](const QJsonValue& j) { DeltaDesdeJson(j); };
  // Takes element 0 because the value cases are written inside an array, as LeerJson requires.
  const Lector valor = [](const QJsonValue& j) { ValorDesdeJson(j.toArray().at(0)); };
  const Lector params = [](const QJsonValue& j) { ParamsDesdeJson(j); };
  const Lector resultado = [](const QJsonValue& j) { ResultadoDesdeJson(j); };
  const char* campos = R"("fields":[{"name":"COD","type":"ftInteger"},{"name":"FEC","type":"ftDateTime"},{"name":"BIN","type":"ftBlob"}])";
  // Puts the rows behind the same three fields, COD, FEC and BIN, so a case only has to spell out
  // the rows that are wrong.
  auto conFilas = [&](const char* filas) { return QByteArray("{") + campos + ",\"rows\":" + filas + "}"; };
  struct Caso {
    const char* nombre;
    // A byte array and not a C string, because one case contains a raw zero byte, where a C string
    // would end.
    QByteArray texto;
    Lector lector;
    // Many of these are the path to the fault, counted from 0: rows[1][0] is the first cell of the
    // second row. In a nested list the path starts at the value being read, so [1][1] is the
    // second element of the list that stands second.
    const char* mensaje;  // part of the expected message
  };
  const Caso casos[] = {
      {"texto en columna entera", conFilas(R"([[1,null,null],["2",null,null]])"), paquete, "rows[1][0] (COD, ftInteger)"},
      {"decimal en columna entera", conFilas(R"([[1.5,null,null]])"), paquete, "se esperaba un número entero"},
      {"entero fuera de rango", conFilas(R"([[3000000000,null,null]])"), paquete, "no cabe en un entero de 32 bits"},
      {"mes 13", conFilas(R"([[1,"2026-13-01T00:00:00.000",null]])"), paquete, "rows[0][1]"},
      {"zona horaria", conFilas(R"([[1,"2026-12-22T10:00:00Z",null]])"), paquete, "«aaaa-mm-ddThh:mm:ss.zzz»"},
      {"base64 roto", conFilas(R"([[1,null,"@@@"]])"), paquete, "base64"},
      {"base64 cortado en una celda", conFilas(R"([[1,null,"QUJDRA"]])"), paquete, "rows[0][2]"},
      {"base64 de un solo carácter", R"([{"$b64":"A"}])", valor, "$b64"},
      {"base64 con bits de relleno", R"([{"$b64":"AB=="}])", valor, "$b64"},
      {"base64 sin relleno", R"([{"$b64":"AB"}])", valor, "$b64"},
      {"NUL crudo en un texto", QByteArray("[\"a", 3) + '\0' + QByteArray("b\"]"), valor, "carácter de control"},
      {"tabulador crudo en un texto", "[\"a\tb\"]", valor, "carácter de control"},
      {"sustituto alto suelto", R"(["\ud800"])", valor, "sustituto"},
      {"sustituto bajo suelto", R"(["x\udc00y"])", valor, "sustituto"},
      {"sustituto alto sin su pareja", R"(["\ud800\u0041"])", valor, "sustituto"},
      {"UTF-8 no válido", QByteArray("[\"\xC3\x28\"]"), valor, "UTF-8"},
      {"miembro repetido", R"({"fields":[],"fields":[]})", paquete, "«fields» está repetido"},
      {"miembro repetido con escape", R"({"fields":[],"\u0066ields":[]})", paquete, "«fields» está repetido"},
      {"entero pequeño con letras", R"([{"name":"P","type":"ftSmallint","value":"2x"}])", params, "[0].value"},
      {"entero con decimales", R"([{"name":"P","type":"ftInteger","value":3.7}])", params, "no es un número entero"},
      {"entero lógico", R"([{"name":"P","type":"ftInteger","value":true}])", params, "no es un número entero"},
      {"entero enorme", R"([{"name":"P","type":"ftInteger","value":1e308}])", params, "no es un número entero"},
      {"entero pequeño fuera de rango", R"([{"name":"P","type":"ftSmallint","value":40000}])", params, "-32768 y 32767"},
      {"número que no es número", R"([{"name":"P","type":"ftFloat","value":"1,5"}])", params, "no es un número"},
      {"fila que no es lista", conFilas(R"([{"COD":1}])"), paquete, "rows[0]"},
      {"filas que no son lista", conFilas(R"({})"), paquete, "«rows»: se esperaba una lista"},
      {"sin campos", R"({"rows":[]})", paquete, "«fields»: falta este miembro"},
      {"tipo de campo desconocido", R"({"fields":[{"name":"X","type":"ftVarBytes"}]})", paquete, "fields[0].type"},
      {"campo sin nombre", R"({"fields":[{"type":"ftString"}]})", paquete, "fields[0].name"},
      {"tamaño no entero", R"({"fields":[{"name":"X","type":"ftString","size":"80"}]})", paquete, "fields[0].size"},
      {"paquete que no es objeto", "[1,2]", paquete, "se esperaba un objeto"},
      {"etiqueta desconocida", R"([{"$fecha":"2026-12-22"}])", valor, "etiqueta desconocida «$fecha»"},
      {"objeto de dos miembros", R"([{"$d":"2026-12-22","$t":"10:00"}])", valor, "un solo miembro"},
      {"fecha imposible", R"([{"$d":"2026-02-30"}])", valor, "aaaa-mm-dd"},
      {"hora imposible", R"([{"$t":"24:00:00"}])", valor, "hh:mm:ss.zzz"},
      {"i64 no numérico", R"([{"$i64":"12a"}])", valor, "$i64"},
      {"error dentro de lista anidada", R"([[1,[2,{"$b64":"%"}]]])", valor, "[1][1]"},
      {"clase de cambio desconocida", R"({"fields":[],"rows":[{"kind":"ukUpsert"}]})", delta, "rows[0].kind"},
      {"modo desconocido", R"({"fields":[],"updateMode":"upAll"})", delta, "updateMode"},
      {"changed no lógico", R"({"fields":[],"rows":[{"kind":"ukModify","changed":[1]}]})", delta, "rows[0].changed[0]"},
      {"valor viejo mal tipado", R"({"fields":[{"name":"A","type":"ftBoolean"}],"rows":[{"kind":"ukDelete","old":["S"]}]})",
       delta, "rows[0].old[0] (A, ftBoolean)"},
      {"parámetro sin nombre", R"([{"type":"ftString","value":"x"}])", params, "[0].name"},
      {"resultado con errores mal formados", R"({"errors":[{"kind":"ukModify","recId":"7"}]})", resultado,
       "errors[0].recId"},
  };
  for (const auto& c : casos) {
    try {
      // Parsing and reading are both inside the try: a text may be refused by either, and the case
      // passes as long as the message matches.
      c.lector(LeerJson(c.texto));
      // A recorded failure does not stop the loop, so one run reports every case that was wrongly
      // accepted. An exception of another type is not caught here and ends the test as failed.
      ADD_FAILURE() << c.nombre << ": accepted";
    } catch (const EAppServerError& e) {
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.mensaje))) << c.nombre << ": " << e.what();
    }
  }
}

TEST(JsonPaquete, TextoQueNoEsJsonSeRechaza) {
  // Nothing at all, an object cut short, a broken keyword, a bare text, which is JSON but neither
  // an object nor an array, and a complete object followed by more text.
  for (const QByteArray& t : {QByteArray(""), QByteArray("{\"a\":"), QByteArray("nul"), QByteArray("\"solo texto\""),
                              QByteArray("{\"a\":1} basura")}) {
    try {
      LeerJson(t);
      ADD_FAILURE() << "accepted: " << t.constData();
    } catch (const EAppServerError& e) {
      // All of them must share the same opening words, whatever detail follows.
      EXPECT_TRUE(e.Message().startsWith("JSON no válido")) << e.what();
    }
  }
}
