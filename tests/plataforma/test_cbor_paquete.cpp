// The CBOR form of the service's documents: every value and structure comes back as it went, equal to
// what the JSON form gives; the bytes follow the documented mapping; malformed input is refused
// saying where.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>
#include <cmath>
#include <functional>
#include <limits>

#include "CborPaquete.h"
#include "Excepciones.h"
#include "JsonPaquete.h"
#include "PaquetesPrueba.h"

namespace {

const TCodificacion kAmbas[] = {TCodificacion::Json, TCodificacion::Cbor};
const char* Nombre(TCodificacion c) { return c == TCodificacion::Cbor ? "CBOR" : "JSON"; }

// A document {"result": ...} written by `escribir` and read back with the member reader.
template <class E, class L>
auto IdaYVuelta(TCodificacion c, E escribir, L leer) {
  TEscritorJson w(c);
  w.InicioObjeto().Clave("result");
  escribir(w);
  w.FinObjeto();
  const TLectorJson o = LeerDocumento(w.Tomar(), c);
  auto r = leer(o);
  o.Terminar();
  return r;
}

QVariant ValorIdaYVuelta(TCodificacion c, const QVariant& v) {
  return IdaYVuelta(c, [&](TEscritorJson& w) { w.Valor(v); }, [](const TLectorJson& o) { return o.Variante("result"); });
}

// Includes the zero byte and the bytes above 127, which a path that treats them as text would cut
// or re-encode.
QByteArray TodosLosBytes() {
  QByteArray b;
  for (int i = 0; i < 256; ++i) b.append(char(i));
  return b;
}

QString TextoLargo() {
  QString s;
  // The non-ASCII characters take two, three and four bytes in UTF-8, and the emoji is a surrogate
  // pair in QString, so a length counted in the wrong unit comes out wrong. The running number
  // makes each repetition different, so a lost or doubled chunk shows.
  for (int i = 0; i < 5000; ++i) s += QString::fromUtf8("Añoranza € — 😀 ") + QString::number(i);
  return s;
}

// fromHex skips characters that are not hex digits, so the tests can group bytes with blanks.
QByteArray Hex(const char* h) { return QByteArray::fromHex(h); }

// The shared packet of every type, with a row of limits: the longest texts, every byte, the ends of
// the integer and date ranges, NaN and an infinity.
TDataPacket PaqueteDeTodosLosTiposYLimites() {
  TDataPacket p = PaqueteDeTodosLosTipos();
  // The row goes between the typical one and the null one, and its fourteen values follow the
  // column order. The ftSmallint column gets the 32-bit minimum and the ftUnknown one the 64-bit
  // maximum, so neither encoding may narrow a value to 16 bits or pass it through a double.
  p.Rows.insert(1, QVariantList{TextoLargo(), QString(""), std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                                QVariant::fromValue<qlonglong>(std::numeric_limits<qint64>::min()),
                                std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity(),
                                QDateTime(QDate(1, 1, 1), QTime(0, 0)), QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 999)),
                                QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)), false, QString(), TodosLosBytes(),
                                QVariant::fromValue<qlonglong>(std::numeric_limits<qint64>::max())});
  return p;
}

void EsperarMismoPaquete(const TDataPacket& a, const TDataPacket& b, const char* c) {
  ASSERT_EQ(a.Fields, b.Fields) << c;
  EXPECT_EQ(a.Eof, b.Eof) << c;
  // The row loop indexes both packets with the count of the first, so a difference in size has to
  // stop the helper here. ASSERT returns from the helper alone; the calling test goes on.
  ASSERT_EQ(a.Rows.size(), b.Rows.size()) << c;
  for (qsizetype i = 0; i < a.Rows.size(); ++i) EXPECT_TRUE(MismoValor(a.Rows[i], b.Rows[i])) << c << " row " << i;
}

TDelta DeltaDePrueba() {
  TDelta d;
  d.TableName = "PZ_ORBEL";
  d.UpdateMode = TUpdateMode::upWhereChanged;
  d.Fields = {Campo("COD_EMPR", TFieldType::ftSmallint), Campo("NOM_EMPR", TFieldType::ftString),
              Campo("ACT_HORA", TFieldType::ftDateTime), Campo("ARC_NOTA", TFieldType::ftBlob)};
  d.Fields[0].ProviderFlags = pfInKey | pfInWhere;
  // Old values, new values and flags all run in column order. New cells 0 and 2 are null and
  // unchanged, while 1 and 3 are marked as changed, to an empty text and to no bytes. An encoding
  // that turned empty into null would lose the meaning of the last two.
  d.Rows.append({TUpdateKind::ukModify, 7, {1, QString("Viejo"), kMomento, TodosLosBytes()},
                 {QVariant(), QString(""), QVariant(), QByteArray()}, {false, true, false, true}});
  // An insert has no old values and a delete no new ones, and those empty lists must come back
  // empty. The identifiers -3 and 9000000000 cover a negative one and one that does not fit in 32
  // bits.
  d.Rows.append({TUpdateKind::ukInsert, -3, {}, {2, QString::fromUtf8("Ñandú"), QVariant(), QVariant()}, {}});
  d.Rows.append({TUpdateKind::ukDelete, 9000000000LL, {3, QString("12"), kMomento.addDays(-1), QVariant()}, {}, {}});
  // A value of another type than its field's travels as it is.
  d.Rows.append({TUpdateKind::ukModify, 8, {QString("1"), 5, QDate(2026, 1, 1), QString("x")}, {}, {}});
  return d;
}

void EsperarMismoDelta(const TDelta& a, const TDelta& b, const char* c) {
  EXPECT_EQ(a.TableName, b.TableName) << c;
  EXPECT_EQ(a.UpdateMode, b.UpdateMode) << c;
  EXPECT_EQ(a.Fields, b.Fields) << c;
  ASSERT_EQ(a.Rows.size(), b.Rows.size()) << c;
  for (qsizetype i = 0; i < a.Rows.size(); ++i) {
    EXPECT_EQ(a.Rows[i].Kind, b.Rows[i].Kind) << c << i;
    EXPECT_EQ(a.Rows[i].RecId, b.Rows[i].RecId) << c << i;
    EXPECT_TRUE(MismoValor(a.Rows[i].OldValues, b.Rows[i].OldValues)) << c << i;
    EXPECT_TRUE(MismoValor(a.Rows[i].NewValues, b.Rows[i].NewValues)) << c << i;
    EXPECT_EQ(a.Rows[i].Changed, b.Rows[i].Changed) << c << i;
  }
}

TApplyResult ResultadoDePrueba() {
  TApplyResult r;
  r.ErrorCount = 2;
  r.Applied = true;
  // The first error carries current values, among them a null and a 64-bit 5 that must not come
  // back as an int; the second has neither text nor values, with HasCurValues false.
  r.Errors.append({0, 7, TUpdateKind::ukModify, QString::fromUtf8("El registro fue modificado por otro usuario."), 1, true,
                   {1, QString("Otro"), kMomento, QVariant(), QVariant::fromValue<qlonglong>(5), 2.0}});
  r.Errors.append({2, 9000000000LL, TUpdateKind::ukDelete, "", 2, false, {}});
  return r;
}

}  // namespace

TEST(CborPaquete, ValoresEtiquetadosVuelvenIgualesEnAmbasCodificaciones) {
  struct CasoValor {
    const char* nombre;
    QVariant valor;
  };
  // Several cases sit on an edge: 2^62 + 1 is odd and beyond the 53 bits of a double, so a detour
  // through one loses the final 1; a 64-bit 5 must stay qlonglong, and 5.0 must not turn into an
  // integer. An invalid date or time is still a valid QVariant with its own type, distinct from
  // null. In the control-character text, \x01f is a single character, 0x1F, since a hex escape
  // takes all the hex digits after it.
  const CasoValor casos[] = {
      {"null", QVariant()},
      {"true", true},
      {"false", false},
      {"int cero", 0},
      {"int negativo", -5},
      {"int máximo", std::numeric_limits<int>::max()},
      {"int mínimo", std::numeric_limits<int>::min()},
      {"int64 pequeño", QVariant::fromValue<qlonglong>(5)},
      {"int64 negativo pequeño", QVariant::fromValue<qlonglong>(-1)},
      {"int64 justo fuera de 32 bits", QVariant::fromValue<qlonglong>(qlonglong(std::numeric_limits<int>::max()) + 1)},
      {"int64 más allá de double", QVariant::fromValue<qlonglong>((1LL << 62) + 1)},
      {"int64 máximo", QVariant::fromValue<qlonglong>(std::numeric_limits<qint64>::max())},
      {"int64 mínimo", QVariant::fromValue<qlonglong>(std::numeric_limits<qint64>::min())},
      {"double con decimales", 1.5},
      {"double entero", 5.0},
      {"double cero negativo", -0.0},
      {"double grande", 1e300},
      {"double subnormal", std::numeric_limits<double>::denorm_min()},
      {"double 0.1+0.2", 0.1 + 0.2},
      {"NaN", std::numeric_limits<double>::quiet_NaN()},
      {"infinito", std::numeric_limits<double>::infinity()},
      {"menos infinito", -std::numeric_limits<double>::infinity()},
      {"texto vacío", QString("")},
      {"texto con comillas y control", QString("a\"b\\c\nd\te\x01f")},
      {"texto no ASCII largo", TextoLargo()},
      {"fecha-hora", kMomento},
      {"fecha-hora antes de 1970", QDateTime(QDate(1899, 12, 30), QTime(23, 59, 59, 999))},
      {"fecha-hora año 1", QDateTime(QDate(1, 1, 1), QTime(0, 0))},
      {"fecha-hora año 9999", QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999))},
      {"fecha-hora inválida", QDateTime()},
      {"fecha", QDate(2026, 2, 28)},
      {"fecha antes de 1970", QDate(1, 1, 1)},
      {"fecha inválida", QDate()},
      {"hora", QTime(23, 59, 58, 7)},
      {"hora medianoche", QTime(0, 0)},
      {"hora inválida", QTime()},
      {"bytes de todos los valores", TodosLosBytes()},
      {"bytes vacíos", QByteArray()},
      {"lista anidada", QVariantList{1, QVariantList{"a", QVariant(), QVariantList{}}, kMomento, QByteArray("x")}},
      {"lista vacía", QVariantList{}},
  };
  for (const auto& c : casos) {
    const QVariant json = ValorIdaYVuelta(TCodificacion::Json, c.valor);
    const QVariant cbor = ValorIdaYVuelta(TCodificacion::Cbor, c.valor);
    // The two checks separate the suspects: if the first passes and the second fails, it is the
    // JSON form that altered the value.
    EXPECT_TRUE(MismoValor(c.valor, cbor)) << c.nombre;
    EXPECT_TRUE(MismoValor(json, cbor)) << c.nombre;
  }
}

TEST(CborPaquete, ListaDeTextosYTiposSinFormaSeTratanComoEnJson) {
  const QVariant v = ValorIdaYVuelta(TCodificacion::Cbor, QStringList{"QPzOrbel", "", QString::fromUtf8("ñ")});
  ASSERT_EQ(v.typeId(), QMetaType::QVariantList);
  EXPECT_EQ(v.toStringList(), (QStringList{"QPzOrbel", "", QString::fromUtf8("ñ")}));
  // These must be refused on writing: a map, a year after 9999, a date before year 1, and an
  // unsigned 2^63, one more than a signed 64-bit integer can hold.
  for (const QVariant& malo : {QVariant(QVariantMap{{"a", 1}}), QVariant(QDateTime(QDate(10000, 1, 1), QTime(0, 0))),
                               QVariant(QDate(-1, 12, 31)), QVariant::fromValue<qulonglong>(1ULL << 63)})
    EXPECT_THROW(ValorACbor(malo), EAppServerError) << malo.typeName();
}

// The bytes another peer must produce and accept (docs/protocol.md, "CBOR").
TEST(CborPaquete, LosBytesSiguenLaCorrespondenciaDocumentada) {
  struct Caso {
    const char* nombre;
    QVariant valor;
    const char* hex;
  };
  // CBOR stores a negative n as -1 - n, so -500 carries 499, 0x01f3, after the head 39. Tags
  // 40100, 40101 and 40102 are 9ca4, 9ca5 and 9ca6 after d9. A 64-bit 5 needs its tag because a
  // bare 05 stands for an int, while 2^40 cannot be an int and goes bare. One and a half seconds
  // after the start of 1970 is 1500 ms, 0x05dc, and the last millisecond before it is -1, written
  // 20.
  const Caso casos[] = {
      {"null", QVariant(), "f6"},
      {"int", 5, "05"},
      {"int negativo", -500, "3901f3"},
      {"int64 fuera de 32 bits: entero sin etiqueta", QVariant::fromValue<qlonglong>(1LL << 40), "1b0000010000000000"},
      {"int64 dentro de 32 bits: etiqueta 40102", QVariant::fromValue<qlonglong>(5), "d99ca605"},
      {"double entero sigue siendo double", 5.0, "fb4014000000000000"},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), "fb7ff8000000000000"},
      {"texto", QString::fromUtf8("ñ"), "62c3b1"},
      {"bytes", QByteArray("\x00\xff", 2), "4200ff"},
      {"fecha-hora: etiqueta 40100, ms del reloj", QDateTime(QDate(1970, 1, 1), QTime(0, 0, 1, 500)), "d99ca41905dc"},
      {"fecha-hora antes de 1970", QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 999)), "d99ca420"},
      {"fecha-hora inválida", QDateTime(), "d99ca4f6"},
      {"fecha: etiqueta 100, días", QDate(1970, 1, 2), "d86401"},
      {"hora: etiqueta 40101, ms del día", QTime(0, 0, 1, 2), "d99ca51903ea"},
      {"lista", QVariantList{1, QString("a")}, "820161" "61"},
  };
  for (const auto& c : casos) EXPECT_EQ(ValorACbor(c.valor).toHex(), QByteArray(c.hex)) << c.nombre;

  // Cells are bare in their field's form; another type goes under tag 40103.
  TDataPacket p;
  p.Fields = {Campo("A", TFieldType::ftDateTime), Campo("B", TFieldType::ftInteger), Campo("C", TFieldType::ftBlob)};
  p.Rows.append(QVariantList{QDateTime(QDate(1970, 1, 1), QTime(0, 0, 1, 500)), QString("7"), QVariant()});
  const QByteArray b = PaqueteACbor(p);
  // The row reads 83 for three cells; 1905dc, the 1500 ms, untagged because the column is
  // ftDateTime; d99ca7 6137, tag 40103 around the text 7 that sits in an integer column; and f6
  // for the null blob.
  EXPECT_TRUE(b.contains(Hex("83" "1905dc" "d99ca7" "6137" "f6"))) << b.toHex().constData();

  // The example of docs/protocol.md.
  TDataPacket ej;
  ej.Fields = {Campo("A", TFieldType::ftSmallint), Campo("B", TFieldType::ftString), Campo("C", TFieldType::ftDateTime),
               Campo("D", TFieldType::ftBlob), Campo("E", TFieldType::ftFloat)};
  ej.Rows.append(QVariantList{4, QString("QUITO"), kMomento, QByteArray("\x89PNG"), QVariant()});
  // Here 85 opens five cells, 65 a text of five bytes, 1b an eight-byte integer and 44 four raw
  // bytes. The date-time is bare in its column, whereas the same moment encoded on its own in the
  // next check needs tag 40100, as no column says what it is.
  EXPECT_TRUE(PaqueteACbor(ej).contains(Hex("85 04 65515549544f 1b000001a29d3bcf59 4489504e47 f6")));
  EXPECT_EQ(ValorACbor(kMomento).toHex(), "d99ca41b000001a29d3bcf59");
  EXPECT_EQ(ValorACbor(QDate(2026, 12, 22)).toHex(), "d864195149");
}

TEST(CborPaquete, PaqueteDeltaYResultadoVuelvenIgualesEnAmbasCodificaciones) {
  const TDataPacket p = PaqueteDeTodosLosTiposYLimites();
  const TDelta d = DeltaDePrueba();
  const TApplyResult r = ResultadoDePrueba();
  for (TCodificacion c : kAmbas) {
    EsperarMismoPaquete(p, IdaYVuelta(c, [&](TEscritorJson& w) { EscribirPaquete(w, p); },
                                      [](const TLectorJson& o) { return o.Paquete("result"); }),
                        Nombre(c));
    EsperarMismoDelta(d, IdaYVuelta(c, [&](TEscritorJson& w) { EscribirDelta(w, d); },
                                    [](const TLectorJson& o) { return o.Delta("result"); }),
                      Nombre(c));
    const TApplyResult v = IdaYVuelta(c, [&](TEscritorJson& w) { EscribirResultado(w, r); },
                                      [](const TLectorJson& o) { return o.Resultado("result"); });
    EXPECT_EQ(v.ErrorCount, r.ErrorCount) << Nombre(c);
    EXPECT_EQ(v.Applied, r.Applied) << Nombre(c);
    ASSERT_EQ(v.Errors.size(), r.Errors.size()) << Nombre(c);
    for (qsizetype i = 0; i < r.Errors.size(); ++i) {
      EXPECT_EQ(v.Errors[i].RowIndex, r.Errors[i].RowIndex);
      EXPECT_EQ(v.Errors[i].RecId, r.Errors[i].RecId);
      EXPECT_EQ(v.Errors[i].Kind, r.Errors[i].Kind);
      EXPECT_EQ(v.Errors[i].Message, r.Errors[i].Message);
      EXPECT_EQ(v.Errors[i].ErrorCode, r.Errors[i].ErrorCode);
      EXPECT_EQ(v.Errors[i].HasCurValues, r.Errors[i].HasCurValues);
      EXPECT_TRUE(MismoValor(v.Errors[i].CurValues, r.Errors[i].CurValues)) << Nombre(c) << i;
    }
    // One parameter is null and another holds a text under ftSmallint: the declared type and the
    // value's own type travel separately, and neither may correct the other.
    const TPacketParams params{{"PSM_COD_EMPR", TFieldType::ftSmallint, 1},
                               {"PFT_FECH", TFieldType::ftDateTime, kMomento},
                               {"PST_NADA", TFieldType::ftString, QVariant()},
                               {"PSM_COMO_TEXTO", TFieldType::ftSmallint, QString("1")}};
    const TPacketParams vp = IdaYVuelta(c, [&](TEscritorJson& w) { EscribirParams(w, params); },
                                        [](const TLectorJson& o) { return o.Params("result"); });
    ASSERT_EQ(vp.size(), params.size());
    for (qsizetype i = 0; i < vp.size(); ++i) {
      EXPECT_EQ(vp[i].Name, params[i].Name);
      EXPECT_EQ(vp[i].DataType, params[i].DataType);
      EXPECT_TRUE(MismoValor(vp[i].Value, params[i].Value)) << Nombre(c) << i;
    }
  }
  // A packet with a blob of every byte is smaller in CBOR than in JSON (no base64, no quoting).
  EXPECT_LT(PaqueteACbor(p).size(), PaqueteATexto(p).size());
}

// The member reader answers the same in both encodings: members in any order, defaults, nested
// objects, members read twice.
TEST(CborPaquete, LectorDeMiembrosIgualEnAmbasCodificaciones) {
  for (TCodificacion c : kAmbas) {
    TEscritorJson w(c);
    w.InicioObjeto();
    w.Clave("answer").Valores({1, QString("a")});
    w.Clave("error").InicioObjeto().Clave("class").Texto("EDatabaseError").Clave("message").Texto(QString::fromUtf8("falló ñ")).FinObjeto();
    w.Clave("result").Entero(-7);
    w.Clave("names").InicioLista().Texto("Dts1").Texto("").FinLista();
    w.Clave("big").Entero(1LL << 40);
    w.Clave("ok").Logico(true);
    w.Clave("nuevo").InicioObjeto().Clave("x").InicioLista().Entero(1).FinLista().FinObjeto();  // unknown to the reader
    w.FinObjeto();
    const TLectorJson o = LeerDocumento(w.Tomar(), c);
    EXPECT_EQ(o.Codificacion(), c);
    // The member result is asked for first although answer and error precede it, so the reader
    // must still be able to serve those two in the later calls.
    EXPECT_EQ(o.Entero32("result"), -7) << Nombre(c);  // after members it passed on the way
    EXPECT_TRUE(MismoValor(QVariant(o.Valores("answer")), QVariant(QVariantList{1, QString("a")}))) << Nombre(c);
    EXPECT_EQ(o.Entero32("result"), -7) << Nombre(c);  // read again
    EXPECT_EQ(o.Textos("names"), (QStringList{"Dts1", ""})) << Nombre(c);
    EXPECT_EQ(o.Entero("big"), 1LL << 40);
    EXPECT_TRUE(o.Logico("ok"));
    // Given a default, an absent member is no error. Variante answers with an invalid value even
    // without one, whereas Texto without a default throws, as the table below shows.
    EXPECT_FALSE(o.Logico("ausente", false));
    EXPECT_EQ(o.Texto("ausente", "omisión"), "omisión");
    EXPECT_FALSE(o.Tiene("ausente"));
    EXPECT_FALSE(o.Variante("ausente").isValid());
    const TLectorJson e = o.Objeto("error");
    EXPECT_EQ(e.Texto("message"), QString::fromUtf8("falló ñ")) << Nombre(c);
    EXPECT_EQ(e.Texto("class"), "EDatabaseError");
    // The member nuevo was never asked for; being well formed, it must not make the closing check
    // fail.
    EXPECT_NO_THROW(o.Terminar());
    // Required members that are absent or of another type name the place.
    for (const auto& [leer, mensaje] : std::vector<std::pair<std::function<void()>, const char*>>{
             {[&] { o.Texto("ausente"); }, "«ausente»: falta este miembro"},
             {[&] { o.Texto("result"); }, "«result»: se esperaba un texto"},
             {[&] { o.Entero32("big"); }, "«big»: el número 1099511627776 no cabe en un entero de 32 bits"},
             {[&] { e.Entero("class"); }, "«error.class»: se esperaba un número entero"},
         }) {
      // The nested reader e has to report the path from the root, error.class, and not just its
      // own member. The member big is 2^40, which Entero read above but Entero32 must refuse
      // instead of truncating.
      try {
        leer();
        ADD_FAILURE() << Nombre(c) << " " << mensaje << ": accepted";
      } catch (const EAppServerError& x) {
        EXPECT_TRUE(x.Message().contains(QString::fromUtf8(mensaje))) << Nombre(c) << ": " << x.what();
        EXPECT_TRUE(x.Message().startsWith(QString::fromLatin1(Nombre(c)) + " no válido")) << x.what();
      }
    }
  }
}

TEST(CborPaquete, EntradaMalFormadaSeRechazaDiciendoDonde) {
  using Lector = std::function<void(const QByteArray&)>;
  const Lector paquete = [](const QByteArray& b) { PaqueteDesdeCbor(b); };
  const Lector delta = [](const QByteArray& b) { DeltaDesdeCbor(b); };
  const Lector valor = [](const QByteArray& b) { ValorDesdeCbor(b); };
  const Lector resultado = [](const QByteArray& b) { ResultadoDesdeCbor(b); };
  // This reader asks for a and nothing else, so the request itself has no need to look at b; by
  // the closing call at the latest, a fault there must be reported.
  const Lector documento = [](const QByteArray& b) {
    const TLectorJson o = LeerDocumento(b, TCodificacion::Cbor);
    o.Entero("a");
    o.Terminar();
  };
  // {"fields":[COD ftInteger, FEC ftDateTime, BIN ftBlob], "rows": <filas>}: only the rows vary.
  TDataPacket base;
  base.Fields = {Campo("COD", TFieldType::ftInteger), Campo("FEC", TFieldType::ftDateTime), Campo("BIN", TFieldType::ftBlob)};
  // The writer is emptied with its object still open, right after the key rows, so the raw hex
  // becomes that member's value. Each string must therefore be one complete CBOR item; otherwise
  // the case would fail because of a broken envelope and not for the reason it names.
  auto conFilas = [&](const char* hexFilas) {
    TEscritorJson w(TCodificacion::Cbor);
    w.InicioObjeto().Clave("fields");
    EscribirCampos(w, base.Fields);
    w.Clave("rows");
    return w.Tomar() + Hex(hexFilas) + Hex("ff");  // the indefinite map's end
  };
  struct Caso {
    const char* nombre;
    QByteArray datos;
    Lector lector;
    const char* mensaje;
  };
  // In the first case 82 opens two rows; the first row is good and the second starts with 6132,
  // the text 2, hence rows[1][0]. 1ab2d05e00 is 3000000000, above 2147483647, and 05265c00 is
  // 86400000 ms, one past the last of a day. 9affffffff announces 4294967295 elements and brings
  // one, so it must be refused for its count and not for running out of data. The hundred thousand
  // 81 bytes each open a list inside the previous one, which recursion without a limit would
  // answer by exhausting the stack.
  const Caso casos[] = {
      {"texto en columna entera", conFilas("82 83 01 f6 f6 83 6132 f6 f6"), paquete, "rows[1][0] (COD, ftInteger)"},
      {"real en columna entera", conFilas("81 83 f93e00 f6 f6"), paquete, "se esperaba un número entero"},
      {"entero fuera de 32 bits", conFilas("81 83 1a b2d05e00 f6 f6"), paquete, "no cabe en un entero de 32 bits"},
      {"fecha como texto", conFilas("81 83 01 6a323032362d31322d3232 f6"), paquete, "rows[0][1] (FEC, ftDateTime)"},
      {"fecha fuera de los años 1 a 9999", conFilas("81 83 01 1b 7fffffffffffffff f6"), paquete, "años 1 a 9999"},
      {"blob como texto", conFilas("81 83 01 f6 6141"), paquete, "rows[0][2] (BIN, ftBlob)»: se esperaban bytes"},
      {"fila que no es lista", conFilas("81 a0"), paquete, "rows[0]»: se esperaba una lista de valores"},
      {"filas que no son lista", conFilas("a0"), paquete, "«rows»: se esperaba una lista"},
      {"sin campos", Hex("a1 64726f7773 80"), paquete, "«fields»: falta este miembro"},
      {"miembro repetido", Hex("a2 63656f66 f5 63656f66 f4"), paquete, "«eof»: miembro repetido"},
      {"clave que no es texto", Hex("a1 01 02"), paquete, "la clave de un miembro debe ser un texto"},
      {"mapa sin valor final", Hex("bf 63656f66 ff"), paquete, "«eof»: fin de lista o mapa donde no corresponde"},
      {"no es un mapa", Hex("8102"), paquete, "se esperaba un objeto"},
      {"vacío", QByteArray(), paquete, "los datos terminan antes de tiempo"},
      {"cortado dentro de un texto", Hex("a1 64 6669"), paquete, "los datos terminan antes de tiempo"},
      {"bytes tras el documento", Hex("01 00"), valor, "sobran 1 bytes tras el documento"},
      {"UTF-8 roto", Hex("62 c328"), valor, "texto UTF-8 no válido"},
      {"etiqueta desconocida", Hex("c1 1a 5f000000"), valor, "etiqueta desconocida 1"},
      {"fecha con texto dentro", Hex("d99ca4 6a323032362d31322d3232"), valor, "milisegundos como entero"},
      {"hora fuera del día", Hex("d99ca5 1a 05265c00"), valor, "hora fuera del día"},
      {"entero de 64 bits sin signo demasiado grande", Hex("1b ffffffffffffffff"), valor, "no cabe en un entero de 64 bits"},
      {"negativo demasiado grande", Hex("3b ffffffffffffffff"), valor, "no cabe en un entero de 64 bits"},
      {"un mapa como valor", Hex("81 a0"), valor, "«[0]»: se esperaba un valor, no un objeto"},
      {"undefined", Hex("f7"), valor, "valor simple no admitido"},
      {"fin de lista suelto", Hex("ff"), valor, "fin de lista o mapa donde no corresponde"},
      {"lista que declara más de lo que trae", Hex("9a ffffffff 01"), valor, "un dato declara una longitud imposible"},
      {"anidamiento sin fin", QByteArray(100000, char(0x81)), valor, "demasiados niveles anidados"},
      {"clase de cambio desconocida", Hex("a2 666669656c6473 80 64726f7773 81 a1 646b696e64 68756b557073657274"), delta,
       "rows[0].kind»: clase de cambio desconocida"},
      {"changed no lógico", Hex("a2 666669656c6473 80 64726f7773 81 a2 646b696e64 68756b4d6f64696679 676368616e676564 81 01"),
       delta, "rows[0].changed[0]»: se esperaba true o false"},
      {"errores mal formados", Hex("a1 666572726f7273 81 a1 657265634964 6137"), resultado, "errors[0].recId"},
      {"miembro malo que nadie pide", Hex("a2 6161 01 6162 62c328"), documento, "«b»: texto UTF-8 no válido"},
      {"miembro repetido que nadie pide", Hex("a3 6161 01 6162 02 6162 03"), documento, "«b»: miembro repetido"},
      {"bytes tras el documento leído a medias", Hex("a2 6161 01 6162 02 00"), documento, "sobran 1 bytes"},
  };
  for (const auto& c : casos) {
    try {
      // An exception of another type escapes the handler and fails the test, so malformed input
      // has to surface as EAppServerError.
      c.lector(c.datos);
      ADD_FAILURE() << c.nombre << ": accepted";
    } catch (const EAppServerError& e) {
      EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.mensaje))) << c.nombre << ": " << e.what();
      EXPECT_TRUE(e.Message().startsWith("CBOR no válido")) << c.nombre << ": " << e.what();
    }
  }
}

// What a peer may write differently from us is still read: text in chunks, lists of unknown length,
// shorter floats, integers in float fields, members in another order (rows before fields).
TEST(CborPaquete, FormasValidasDeOtroEscritorSeLeen) {
  TEscritorJson campos(TCodificacion::Cbor);
  EscribirCampos(campos, {Campo("A", TFieldType::ftFloat), Campo("B", TFieldType::ftString), Campo("C", TFieldType::ftFloat)});
  // {_ "rows": [_ [_ 1.5 (half), (_ "a", "b"), 3 ]], "fields": [...] }
  const QByteArray b = Hex("bf 64726f7773 9f 9f f93e00 7f 6161 6162 ff 03 ff ff 66 6669656c6473") + campos.Tomar() + Hex("ff");
  const TDataPacket p = PaqueteDesdeCbor(b);
  ASSERT_EQ(p.Rows.size(), 1);
  // The strict comparison matters for the third cell: the integer 03 in an ftFloat column must
  // arrive as the double 3.0, not as an int.
  EXPECT_TRUE(MismoValor(QVariant(p.Rows[0]), QVariant(QVariantList{1.5, QString("ab"), 3.0})));
  // The document has no eof member, and its absence must read as true.
  EXPECT_TRUE(p.Eof);
}

// A cut anywhere in a document is refused, never read as something shorter.
TEST(CborPaquete, CualquierCorteDelDocumentoSeRechaza) {
  const TDataPacket p = PaqueteDeTodosLosTipos();
  const QByteArray b = PaqueteACbor(p);
  // The cut runs from an empty input to one byte short of the whole. The outer map is unfinished
  // in each of these prefixes, so a reader that stops once it has what it needs would be caught
  // here.
  for (qsizetype n = 0; n < b.size(); ++n) {
    try {
      PaqueteDesdeCbor(b.left(n));
      ADD_FAILURE() << "a cut at " << n << " of " << b.size() << " was accepted";
    } catch (const EAppServerError& e) {
      EXPECT_TRUE(e.Message().startsWith("CBOR no válido")) << e.what();
    }
  }
  // The uncut document must still be read in full, or the refusals above would prove nothing.
  EsperarMismoPaquete(p, PaqueteDesdeCbor(b), "entero");
}
