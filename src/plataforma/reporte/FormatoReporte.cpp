// The saved format: our own XML (docs/reportes.md). Every object is written with its children and
// only the properties that differ from their defaults; reading is strict and bounded, so a broken or
// hostile file gives a clear error and never a half-loaded report.
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cmath>

#include "Reporte.h"

namespace {

// Counted in bytes of the raw file, 64 × 1,048,576 = 67,108,864. CargarXml compares it before the
// parser is created, so an oversized file costs no parsing.
constexpr qsizetype KTamanoMaximo = 64ll << 20;  // bytes of a saved report
// Counted over the whole document by TLector::Hijo, whatever the nesting; the root is read by
// CargarXml itself and stays out of the count.
constexpr int KElementosMaximos = 200000;
constexpr qsizetype KTextoMaximo = 1 << 20;      // characters of one attribute
// Base64 spends 4 characters on 3 bytes, so 16,777,216 characters hold a picture of at most
// 12,582,912 bytes.
constexpr qsizetype KImagenMaxima = 16ll << 20;  // characters of one embedded image (base64)

// Shortest gives the fewest digits that still read back as the same double: 0.1 is written as
// "0.1", with no rounding drift from saving and loading repeatedly.
QString Num(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }
// Opaque colours take the short form, #ff0000 for red; with alpha 128 the same red becomes
// #80ff0000, alpha first. TAtributos::ColorA accepts exactly these two lengths.
QString Color(const QColor& c) { return c.name(c.alpha() == 255 ? QColor::HexRgb : QColor::HexArgb); }

// The names of enumerated values in the file, one table per kind for writing and reading.
template <class E>
struct TNombreValor {
  // This text is part of the file format: renaming one makes saved reports that use it unreadable,
  // while reordering the rows changes nothing because both directions search the table.
  const char* Nombre;
  E Valor;
};
constexpr TNombreValor<TAlineacionH> KAlineacionesH[] = {{"Izquierda", TAlineacionH::ahIzquierda},
                                                         {"Centro", TAlineacionH::ahCentro},
                                                         {"Derecha", TAlineacionH::ahDerecha},
                                                         {"Justificado", TAlineacionH::ahJustificado}};
constexpr TNombreValor<TAlineacionV> KAlineacionesV[] = {
    {"Arriba", TAlineacionV::avArriba}, {"Centro", TAlineacionV::avCentro}, {"Abajo", TAlineacionV::avAbajo}};
constexpr TNombreValor<TEstiramiento> KEstiramientos[] = {{"Ninguno", TEstiramiento::esNinguno},
                                                          {"Estirar", TEstiramiento::esEstirar},
                                                          {"MaximoAlto", TEstiramiento::esMaximoAlto}};
// A new band type needs a row here. Without one NombreDe gives an empty Tipo, which Enumerado then
// refuses on loading.
constexpr TNombreValor<TTipoBanda> KTiposBanda[] = {
    {"TituloReporte", TTipoBanda::btTituloReporte}, {"EncabezadoPagina", TTipoBanda::btEncabezadoPagina},
    {"PiePagina", TTipoBanda::btPiePagina},         {"Resumen", TTipoBanda::btResumen},
    {"Encabezado", TTipoBanda::btEncabezado},       {"PieDatos", TTipoBanda::btPieDatos},
    {"EncabezadoGrupo", TTipoBanda::btEncabezadoGrupo}, {"PieGrupo", TTipoBanda::btPieGrupo},
    {"DatosMaestro", TTipoBanda::btDatosMaestro},   {"DatosDetalle", TTipoBanda::btDatosDetalle},
};

template <class E, size_t N>
QString NombreDe(const TNombreValor<E> (&tabla)[N], E v) {
  for (const auto& x : tabla)
    if (x.Valor == v) return QLatin1String(x.Nombre);
  // A value with no row gives an empty string instead of an error, so the gap shows up when the
  // file is read.
  return {};
}

// Writes attributes that differ from a default.
class TEscritor {
 public:
  // Holds the stream by reference and must not outlive it. Its methods add attributes to the
  // element opened last, so they have to run after writeStartElement and before any text or child
  // is written.
  explicit TEscritor(QXmlStreamWriter& w) : W(w) {}
  void Texto(const char* n, const QString& v, const QString& def = {}) {
    // With the usual empty default, an empty text leaves no attribute. Where the default is not
    // empty, as a font family may be, an emptied value is written as "" and so stays distinct from
    // an absent attribute.
    if (v != def) W.writeAttribute(QLatin1String(n), v);
  }
  void Numero(const char* n, double v, double def) {
    // Exact comparison is intended: a value that was not touched equals its default bit for bit,
    // and one that differs even slightly must be saved.
    if (v != def) W.writeAttribute(QLatin1String(n), Num(v));
  }
  void Logico(const char* n, bool v, bool def) {
    if (v != def) W.writeAttribute(QLatin1String(n), v ? QStringLiteral("1") : QStringLiteral("0"));
  }
  void ColorA(const char* n, const QColor& v, const QColor& def) {
    // An invalid QColor means no colour and is written as an empty attribute, which the reader
    // turns back into QColor(). Leaving it out would bring back the default colour instead.
    if (v != def) W.writeAttribute(QLatin1String(n), v.isValid() ? Color(v) : QString());
  }
  QXmlStreamWriter& W;
};

// The defaults here (0 and visible) must stay equal to those in LeerGeometria. An omitted
// attribute carries no value, so a mismatch would silently change objects on the next load.
void EscribirGeometria(TEscritor& e, const TObjetoReporte& o) {
  e.Texto("Nombre", o.Nombre);
  e.Numero("Izquierda", o.Izquierda, 0);
  e.Numero("Arriba", o.Arriba, 0);
  e.Numero("Ancho", o.Ancho, 0);
  e.Numero("Alto", o.Alto, 0);
  e.Logico("Visible", o.Visible, true);
}

// Each case opens its element, writes the attributes and closes it; the element name is what
// LeerObjeto uses to pick the class again. A new class needs a case here and a branch there.
void EscribirObjeto(QXmlStreamWriter& w, const TObjetoReporte& o) {
  TEscritor e(w);
  switch (o.Clase()) {
    case TObjetoReporte::TClase::Texto: {
      const auto& t = static_cast<const TTextoReporte&>(o);
      // A freshly built object supplies the defaults, and LeerObjeto does the same, so both sides
      // follow the constructor. Changing a constructor default also changes how existing files
      // that omit the attribute are read.
      const TTextoReporte d;
      w.writeStartElement(QStringLiteral("Texto"));
      EscribirGeometria(e, t);
      e.Texto("Texto", t.Texto);
      e.Texto("DataSet", t.DataSet);
      e.Texto("Campo", t.Campo);
      e.Texto("Fuente", t.Fuente.Familia, d.Fuente.Familia);
      e.Numero("Tamano", t.Fuente.Tamano, d.Fuente.Tamano);
      e.Logico("Negrita", t.Fuente.Negrita, false);
      e.Logico("Cursiva", t.Fuente.Cursiva, false);
      e.Logico("Subrayado", t.Fuente.Subrayado, false);
      e.ColorA("Color", t.Fuente.Color, d.Fuente.Color);
      // Both value and default are compared as names, so the attribute is left out when the two
      // alignments share a row.
      e.Texto("AlineacionH", NombreDe(KAlineacionesH, t.AlineacionH), NombreDe(KAlineacionesH, d.AlineacionH));
      e.Texto("AlineacionV", NombreDe(KAlineacionesV, t.AlineacionV), NombreDe(KAlineacionesV, d.AlineacionV));
      e.Logico("AjusteLineas", t.AjusteLineas, d.AjusteLineas);
      e.Texto("Estiramiento", NombreDe(KEstiramientos, t.Estiramiento), NombreDe(KEstiramientos, d.Estiramiento));
      e.Logico("MarcoIzquierda", t.Marco.Izquierda, false);
      e.Logico("MarcoArriba", t.Marco.Arriba, false);
      e.Logico("MarcoDerecha", t.Marco.Derecha, false);
      e.Logico("MarcoAbajo", t.Marco.Abajo, false);
      e.Numero("MarcoGrosor", t.Marco.Grosor, d.Marco.Grosor);
      e.ColorA("MarcoColor", t.Marco.Color, d.Marco.Color);
      e.ColorA("Relleno", t.Relleno, d.Relleno);
      e.Numero("MargenX", t.MargenX, d.MargenX);
      e.Numero("MargenY", t.MargenY, d.MargenY);
      w.writeEndElement();
      break;
    }
    case TObjetoReporte::TClase::Imagen: {
      const auto& i = static_cast<const TImagenReporte&>(o);
      w.writeStartElement(QStringLiteral("Imagen"));
      EscribirGeometria(e, i);
      e.Texto("DataSet", i.DataSet);
      e.Texto("Campo", i.Campo);
      e.Logico("Centrar", i.Centrar, true);
      e.Logico("Ajustar", i.Ajustar, true);
      // The picture is the element's text, so it must come after the last attribute. With no data
      // nothing is written, and LeerObjeto then leaves Datos empty.
      if (!i.Datos.isEmpty()) w.writeCharacters(QString::fromLatin1(i.Datos.toBase64()));
      w.writeEndElement();
      break;
    }
    case TObjetoReporte::TClase::Linea: {
      const auto& l = static_cast<const TLineaReporte&>(o);
      w.writeStartElement(QStringLiteral("Linea"));
      EscribirGeometria(e, l);
      e.Numero("Grosor", l.Grosor, 1);
      e.ColorA("Color", l.Color, Qt::black);
      w.writeEndElement();
      break;
    }
    case TObjetoReporte::TClase::Rectangulo: {
      const auto& r = static_cast<const TRectanguloReporte&>(o);
      w.writeStartElement(QStringLiteral("Rectangulo"));
      EscribirGeometria(e, r);
      e.Numero("Grosor", r.Grosor, 1);
      e.ColorA("Color", r.Color, Qt::black);
      e.ColorA("Relleno", r.Relleno, QColor());
      w.writeEndElement();
      break;
    }
  }
}

// ---- reading

class TLector {
 public:
  // Takes the bytes to parse and starts with no elements and no names. One reader serves one
  // document, since the element count and the set of names build up over the whole load.
  explicit TLector(const QByteArray& xml) : X(xml) {}
  QXmlStreamReader X;
  int Elementos = 0;
  QSet<QString> Nombres;

  // Being noreturn lets the callers end without a return value. The position is where the parser
  // stands now, so a bad attribute is reported at its start tag, not at the attribute itself. The
  // message goes in last, so a "%1" coming from the file is not taken for a placeholder.
  [[noreturn]] void Error(const QString& que) const {
    throw EReporte(QStringLiteral("El archivo del reporte no es válido (línea %1, columna %2): %3")
                       .arg(X.lineNumber())
                       .arg(X.columnNumber())
                       .arg(que));
  }

  // The attributes of the current element, each to be taken once; leftovers are errors.
  class TAtributos {
   public:
    // Copies the attributes out of the parser, so they stay usable after it moves on. The expected
    // order is: construct on a start element, take the known attributes, call Fin, and then read
    // the children.
    explicit TAtributos(TLector& l) : L(l) {
      for (const QXmlStreamAttribute& a : l.X.attributes()) {
        if (a.value().size() > (a.name() == QLatin1String("Datos") ? KImagenMaxima : KTextoMaximo))
          l.Error(QStringLiteral("el atributo %1 es demasiado largo").arg(a.name()));
        // The key is the local name without its namespace prefix, so x:Alto and Alto in the same
        // element count as a repetition.
        if (A.contains(a.name().toString())) l.Error(QStringLiteral("atributo %1 repetido").arg(a.name()));
        A.insert(a.name().toString(), a.value().toString());
      }
    }
    bool Hay(const char* n) const { return A.contains(QLatin1String(n)); }
    // Taking a value removes it from the map; that is how Fin can tell what nobody asked for. A
    // second call for the same name would return the default.
    QString Texto(const char* n, const QString& def = {}) {
      auto it = A.find(QLatin1String(n));
      if (it == A.end()) return def;
      QString v = *it;
      A.erase(it);
      return v;
    }
    // Gives the default when the attribute is absent; the default itself is not checked against
    // the range. Both limits are inclusive.
    double Numero(const char* n, double def, double minimo, double maximo) {
      if (!Hay(n)) return def;
      const QString s = Texto(n);
      bool ok = false;
      const double v = s.toDouble(&ok);
      if (!ok || !std::isfinite(v)) L.Error(QStringLiteral("%1 no es un número: «%2»").arg(QLatin1String(n), s.left(40)));
      if (v < minimo || v > maximo)
        L.Error(QStringLiteral("%1 fuera de rango (%2 a %3): %4").arg(QLatin1String(n), Num(minimo), Num(maximo), s));
      return v;
    }
    bool Logico(const char* n, bool def) {
      if (!Hay(n)) return def;
      const QString s = Texto(n);
      if (s == QLatin1String("1")) return true;
      if (s == QLatin1String("0")) return false;
      L.Error(QStringLiteral("%1 debe ser 0 o 1: «%2»").arg(QLatin1String(n), s.left(40)));
    }
    QColor ColorA(const char* n, const QColor& def) {
      if (!Hay(n)) return def;
      const QString s = Texto(n);
      // Present but empty means no colour, which differs from absent, where the default applies.
      // It is the counterpart of TEscritor::ColorA.
      if (s.isEmpty()) return QColor();
      // QColor::fromString also understands names such as "red" and short forms such as #f00; the
      // pattern holds the file to the two forms that Color writes.
      static const QRegularExpression re(QStringLiteral("^#([0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})$"));
      if (!re.match(s).hasMatch()) L.Error(QStringLiteral("%1 no es un color: «%2»").arg(QLatin1String(n), s.left(40)));
      return QColor::fromString(s);
    }
    template <class E, size_t N>
    E Enumerado(const char* n, E def, const TNombreValor<E> (&tabla)[N]) {
      if (!Hay(n)) return def;
      const QString s = Texto(n);
      // The comparison is exact, case included: "centro" is refused although "Centro" is in the
      // table.
      for (const auto& x : tabla)
        if (s == QLatin1String(x.Nombre)) return x.Valor;
      L.Error(QStringLiteral("valor desconocido de %1: «%2»").arg(QLatin1String(n), s.left(40)));
    }
    void Fin() {
      // What is left was not taken by the reader of this element, so a misspelt attribute stops
      // the load instead of being dropped. It has to come after the last take, and names the first
      // leftover in key order.
      if (!A.isEmpty()) L.Error(QStringLiteral("atributo desconocido %1").arg(A.firstKey()));
    }

   private:
    TLector& L;
    QMap<QString, QString> A;
  };

  // Next start element inside the current one; false at its end.
  bool Hijo() {
    for (;;) {
      const auto t = X.readNext();
      switch (t) {
        case QXmlStreamReader::StartElement:
          if (++Elementos > KElementosMaximos) Error(QStringLiteral("demasiados elementos"));
          return true;
        case QXmlStreamReader::EndElement:
          return false;
        case QXmlStreamReader::Characters:
          // The line breaks and indentation that GuardarXml puts between elements arrive here as
          // blank characters and are skipped; any other text is an error.
          if (!X.isWhitespace()) Error(QStringLiteral("texto inesperado"));
          break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
          break;
        case QXmlStreamReader::DTD:
          Error(QStringLiteral("las definiciones de tipo de documento no se admiten"));
        case QXmlStreamReader::EntityReference:
          Error(QStringLiteral("referencia a entidad no admitida"));
        case QXmlStreamReader::Invalid:
          Error(QStringLiteral("XML mal formado: %1").arg(X.errorString()));
        case QXmlStreamReader::EndDocument:
          Error(QStringLiteral("el archivo termina antes de tiempo"));
        default:
          break;
      }
    }
  }
  // Expects the end tag next, apart from blanks and comments, and consumes it, which leaves the
  // parser ready for the parent's next Hijo.
  void SinHijos() {
    if (Hijo()) Error(QStringLiteral("elemento inesperado <%1>").arg(X.name()));
  }
  // Pages, bands and objects share one set of names for the whole report, compared in upper case:
  // a band "Datos1" and a text "DATOS1" clash. The name is kept as written, outer blanks included.
  // Variables and datasets do not pass through here.
  QString Nombre(TAtributos& a, const char* que) {
    const QString n = a.Texto("Nombre");
    if (n.trimmed().isEmpty()) Error(QStringLiteral("%1 sin nombre").arg(QLatin1String(que)));
    if (n.size() > 200) Error(QStringLiteral("nombre demasiado largo"));
    if (Nombres.contains(n.toUpper())) Error(QStringLiteral("nombre repetido «%1»").arg(n));
    Nombres.insert(n.toUpper());
    return n;
  }
};

constexpr double KG = 1e6;  // bound of geometry in pixels

// Negative positions and sizes are accepted for objects, unlike the height of a band, which
// CargarXml requires to be 0 or more.
void LeerGeometria(TLector& l, TLector::TAtributos& a, TObjetoReporte& o) {
  o.Nombre = l.Nombre(a, "objeto");
  o.Izquierda = a.Numero("Izquierda", 0, -KG, KG);
  o.Arriba = a.Numero("Arriba", 0, -KG, KG);
  o.Ancho = a.Numero("Ancho", 0, -KG, KG);
  o.Alto = a.Numero("Alto", 0, -KG, KG);
  o.Visible = a.Logico("Visible", true);
}

// Entered on the object's start tag and left on its end tag, as the Hijo loop over the band needs.
// The object belongs to the unique_ptr until the band takes it, so an error halfway frees it.
std::unique_ptr<TObjetoReporte> LeerObjeto(TLector& l) {
  // A view of the parser's current name, good until the next read. The comparisons and the final
  // error use it before the parser moves.
  const QStringView n = l.X.name();
  TLector::TAtributos a(l);
  if (n == QLatin1String("Texto")) {
    auto t = std::make_unique<TTextoReporte>();
    const TTextoReporte d;
    LeerGeometria(l, a, *t);
    t->Texto = a.Texto("Texto");
    t->DataSet = a.Texto("DataSet");
    t->Campo = a.Texto("Campo");
    t->Fuente.Familia = a.Texto("Fuente", d.Fuente.Familia);
    t->Fuente.Tamano = a.Numero("Tamano", d.Fuente.Tamano, 0.5, 1000);
    t->Fuente.Negrita = a.Logico("Negrita", false);
    t->Fuente.Cursiva = a.Logico("Cursiva", false);
    t->Fuente.Subrayado = a.Logico("Subrayado", false);
    t->Fuente.Color = a.ColorA("Color", d.Fuente.Color);
    t->AlineacionH = a.Enumerado("AlineacionH", d.AlineacionH, KAlineacionesH);
    t->AlineacionV = a.Enumerado("AlineacionV", d.AlineacionV, KAlineacionesV);
    t->AjusteLineas = a.Logico("AjusteLineas", d.AjusteLineas);
    t->Estiramiento = a.Enumerado("Estiramiento", d.Estiramiento, KEstiramientos);
    t->Marco.Izquierda = a.Logico("MarcoIzquierda", false);
    t->Marco.Arriba = a.Logico("MarcoArriba", false);
    t->Marco.Derecha = a.Logico("MarcoDerecha", false);
    t->Marco.Abajo = a.Logico("MarcoAbajo", false);
    t->Marco.Grosor = a.Numero("MarcoGrosor", d.Marco.Grosor, 0, 1000);
    t->Marco.Color = a.ColorA("MarcoColor", d.Marco.Color);
    t->Relleno = a.ColorA("Relleno", d.Relleno);
    t->MargenX = a.Numero("MargenX", d.MargenX, 0, KG);
    t->MargenY = a.Numero("MargenY", d.MargenY, 0, KG);
    a.Fin();
    l.SinHijos();
    return t;
  }
  if (n == QLatin1String("Imagen")) {
    auto i = std::make_unique<TImagenReporte>();
    LeerGeometria(l, a, *i);
    i->DataSet = a.Texto("DataSet");
    i->Campo = a.Texto("Campo");
    i->Centrar = a.Logico("Centrar", true);
    i->Ajustar = a.Logico("Ajustar", true);
    a.Fin();
    QString datos;
    // Hijo cannot be used here because it refuses text. The parser may deliver the text in several
    // pieces, for example around a comment, so they are joined until the end tag and the size is
    // checked after each one.
    for (;;) {
      const auto t = l.X.readNext();
      if (t == QXmlStreamReader::Characters) {
        datos += l.X.text();
        if (datos.size() > KImagenMaxima) l.Error(QStringLiteral("imagen demasiado grande"));
      } else if (t == QXmlStreamReader::EndElement) {
        break;
      } else if (t == QXmlStreamReader::Comment) {
        continue;
      } else if (t == QXmlStreamReader::Invalid) {
        l.Error(QStringLiteral("XML mal formado: %1").arg(l.X.errorString()));
      } else {
        l.Error(QStringLiteral("contenido inesperado en una imagen"));
      }
    }
    // Only the blanks around the data are removed. The strict decoding refuses a line break or any
    // other foreign character inside it, where the lenient one would skip it and give a damaged
    // picture.
    const QByteArray b = datos.trimmed().toLatin1();
    if (!b.isEmpty()) {
      auto r = QByteArray::fromBase64Encoding(b, QByteArray::AbortOnBase64DecodingErrors);
      if (!r) l.Error(QStringLiteral("los datos de la imagen %1 no son base64").arg(i->Nombre));
      i->Datos = *r;
    }
    return i;
  }
  if (n == QLatin1String("Linea")) {
    auto li = std::make_unique<TLineaReporte>();
    LeerGeometria(l, a, *li);
    // These literal defaults repeat those in EscribirObjeto for a line; the two places must change
    // together. The rectangle below has the same tie.
    li->Grosor = a.Numero("Grosor", 1, 0, 1000);
    li->Color = a.ColorA("Color", Qt::black);
    a.Fin();
    l.SinHijos();
    return li;
  }
  if (n == QLatin1String("Rectangulo")) {
    auto r = std::make_unique<TRectanguloReporte>();
    LeerGeometria(l, a, *r);
    r->Grosor = a.Numero("Grosor", 1, 0, 1000);
    r->Color = a.ColorA("Color", Qt::black);
    r->Relleno = a.ColorA("Relleno", QColor());
    a.Fin();
    l.SinHijos();
    return r;
  }
  l.Error(QStringLiteral("elemento desconocido <%1>").arg(n));
}


}  // namespace

// Writes variables, dataset names and then pages, each with its bands and their objects. List
// order is kept, and CargarXml appends in file order, so it comes back the same.
QByteArray TReporte::GuardarXml() const {
  QByteArray out;
  QXmlStreamWriter w(&out);
  w.setAutoFormatting(true);
  w.setAutoFormattingIndent(1);
  w.writeStartDocument();
  w.writeStartElement(QStringLiteral("Reporte"));
  // Written even when nothing else differs from its default, because CargarXml refuses a root
  // without it.
  w.writeAttribute(QStringLiteral("Version"), QString::number(KVersionFormato));
  TEscritor e(w);
  e.Texto("Nombre", Nombre);
  for (const TVariableReporte& v : Variables) {
    w.writeStartElement(QStringLiteral("Variable"));
    e.Texto("Nombre", v.Nombre);
    e.Texto("Categoria", v.Categoria);
    e.Texto("Expresion", v.Expresion);
    w.writeEndElement();
  }
  for (const QString& d : FNombresDataSets) {
    w.writeStartElement(QStringLiteral("DataSet"));
    e.Texto("Nombre", d);
    w.writeEndElement();
  }
  // A page without a report, made just to read its default paper and margins; CargarXml builds the
  // same one, so omitted measures come back equal.
  const TPaginaReporte dp(nullptr);
  for (const auto& p : FPaginas) {
    w.writeStartElement(QStringLiteral("Pagina"));
    e.Texto("Nombre", p->Nombre);
    e.Numero("AnchoPapel", p->AnchoPapel, dp.AnchoPapel);
    e.Numero("AltoPapel", p->AltoPapel, dp.AltoPapel);
    e.Logico("Horizontal", p->Horizontal, false);
    e.Numero("MargenIzquierdo", p->MargenIzquierdo, dp.MargenIzquierdo);
    e.Numero("MargenSuperior", p->MargenSuperior, dp.MargenSuperior);
    e.Numero("MargenDerecho", p->MargenDerecho, dp.MargenDerecho);
    e.Numero("MargenInferior", p->MargenInferior, dp.MargenInferior);
    for (const auto& b : p->Bandas()) {
      w.writeStartElement(QStringLiteral("Banda"));
      e.Texto("Nombre", b->Nombre);
      // Written directly, not through TEscritor, because a band type has no default in the file
      // and the reader demands it.
      w.writeAttribute(QStringLiteral("Tipo"), NombreDe(KTiposBanda, b->Tipo));
      e.Numero("Arriba", b->Arriba, 0);
      e.Numero("Alto", b->Alto, 0);
      e.Logico("Ajustar", b->Ajustar, false);
      e.Logico("Visible", b->Visible, true);
      e.Texto("DataSet", b->DataSet);
      e.Texto("Maestro", b->Maestro);
      e.Texto("Datos", b->Datos);
      e.Texto("Condicion", b->Condicion);
      e.Logico("ReimprimirEnPagina", b->ReimprimirEnPagina, false);
      e.Logico("MantenerJuntos", b->MantenerJuntos, false);
      for (const auto& o : b->Objetos()) EscribirObjeto(w, *o);
      w.writeEndElement();
    }
    w.writeEndElement();
  }
  w.writeEndElement();
  w.writeEndDocument();
  return out;
}

void TReporte::CargarXml(const QByteArray& xml) {
  if (xml.size() > KTamanoMaximo) throw EReporte(QStringLiteral("El archivo del reporte es demasiado grande."));
  if (xml.trimmed().isEmpty()) throw EReporte(QStringLiteral("El archivo del reporte está vacío."));
  TLector l(xml);
  // Everything is read into this separate report. An error at any point throws before the members
  // of this one are touched, so the report that was loaded stays as it was.
  TReporte nuevo;
  // the root
  for (;;) {
    const auto t = l.X.readNext();
    if (t == QXmlStreamReader::StartElement) break;
    // A document type could declare entities that expand into far more text than the file holds,
    // so it is refused before the root is reached.
    if (t == QXmlStreamReader::DTD) l.Error(QStringLiteral("las definiciones de tipo de documento no se admiten"));
    if (t == QXmlStreamReader::Invalid) l.Error(QStringLiteral("XML mal formado: %1").arg(l.X.errorString()));
    if (t == QXmlStreamReader::EndDocument) l.Error(QStringLiteral("no hay ningún reporte"));
  }
  if (l.X.name() != QLatin1String("Reporte"))
    l.Error(QStringLiteral("no es un reporte (el elemento raíz es <%1>)").arg(l.X.name()));
  {
    TLector::TAtributos a(l);
    if (!a.Hay("Version")) l.Error(QStringLiteral("falta la versión del formato"));
    // The upper limit also keeps int(v) below within range. Since 1.5 passes the range test, the
    // next line is what refuses fractions.
    const double v = a.Numero("Version", 0, 1, 1e9);
    if (v != std::floor(v)) l.Error(QStringLiteral("versión del formato inválida"));
    // Checked before Fin so that a newer file with attributes unknown here is reported as newer,
    // not as having an unknown attribute.
    if (v > KVersionFormato)
      throw EReporte(QStringLiteral("El reporte fue guardado con una versión más reciente del formato (%1); "
                                    "esta versión del programa lee hasta la %2.")
                         .arg(int(v))
                         .arg(KVersionFormato));
    nuevo.Nombre = a.Texto("Nombre");
    a.Fin();
  }
  // The three kinds of element may come in any order. Each branch must leave the parser on the end
  // tag of its element before the loop goes on.
  while (l.Hijo()) {
    const QStringView n = l.X.name();
    TLector::TAtributos a(l);
    if (n == QLatin1String("Variable")) {
      TVariableReporte v;
      v.Nombre = a.Texto("Nombre");
      if (v.Nombre.trimmed().isEmpty()) l.Error(QStringLiteral("variable sin nombre"));
      v.Categoria = a.Texto("Categoria");
      v.Expresion = a.Texto("Expresion");
      a.Fin();
      l.SinHijos();
      nuevo.Variables.push_back(v);
    } else if (n == QLatin1String("DataSet")) {
      const QString d = a.Texto("Nombre");
      if (d.trimmed().isEmpty()) l.Error(QStringLiteral("conjunto de datos sin nombre"));
      a.Fin();
      l.SinHijos();
      nuevo.DeclararDataSet(d);
    } else if (n == QLatin1String("Pagina")) {
      // Built for this report and not for the temporary one: the page ends up here, and nuevo is
      // destroyed when the function returns.
      auto p = std::make_unique<TPaginaReporte>(this);
      const TPaginaReporte dp(nullptr);
      p->Nombre = l.Nombre(a, "página");
      p->AnchoPapel = a.Numero("AnchoPapel", dp.AnchoPapel, 1, 10000);
      p->AltoPapel = a.Numero("AltoPapel", dp.AltoPapel, 1, 10000);
      p->Horizontal = a.Logico("Horizontal", false);
      p->MargenIzquierdo = a.Numero("MargenIzquierdo", dp.MargenIzquierdo, 0, 5000);
      p->MargenSuperior = a.Numero("MargenSuperior", dp.MargenSuperior, 0, 5000);
      p->MargenDerecho = a.Numero("MargenDerecho", dp.MargenDerecho, 0, 5000);
      p->MargenInferior = a.Numero("MargenInferior", dp.MargenInferior, 0, 5000);
      a.Fin();
      // Something must remain between the margins: on paper 210 wide, 100 + 100 passes and 105 +
      // 105 is refused. The individual limits above cannot catch this, as each margin may be
      // within range by itself.
      if (p->MargenIzquierdo + p->MargenDerecho >= p->AnchoPapel || p->MargenSuperior + p->MargenInferior >= p->AltoPapel)
        l.Error(QStringLiteral("los márgenes de %1 no dejan espacio en el papel").arg(p->Nombre));
      while (l.Hijo()) {
        if (l.X.name() != QLatin1String("Banda")) l.Error(QStringLiteral("elemento desconocido <%1>").arg(l.X.name()));
        TLector::TAtributos ab(l);
        const QString nombre = l.Nombre(ab, "banda");
        if (!ab.Hay("Tipo")) l.Error(QStringLiteral("la banda %1 no tiene tipo").arg(nombre));
        // The default passed here has no effect, since the line above has already made sure that
        // the attribute is present.
        const TTipoBanda tipo = ab.Enumerado("Tipo", TTipoBanda::btDatosMaestro, KTiposBanda);
        // The page pointer given to the band stays good when p is moved into the list below:
        // moving the unique_ptr does not move the page.
        auto b = std::make_unique<TBandaReporte>(tipo, p.get());
        b->Nombre = nombre;
        b->Arriba = ab.Numero("Arriba", 0, -KG, KG);
        b->Alto = ab.Numero("Alto", 0, 0, KG);
        b->Ajustar = ab.Logico("Ajustar", false);
        b->Visible = ab.Logico("Visible", true);
        b->DataSet = ab.Texto("DataSet");
        b->Maestro = ab.Texto("Maestro");
        b->Datos = ab.Texto("Datos");
        b->Condicion = ab.Texto("Condicion");
        b->ReimprimirEnPagina = ab.Logico("ReimprimirEnPagina", false);
        b->MantenerJuntos = ab.Logico("MantenerJuntos", false);
        ab.Fin();
        while (l.Hijo()) b->AgregarObjeto(LeerObjeto(l));
        p->FBandas.push_back(std::move(b));
      }
      nuevo.FPaginas.push_back(std::move(p));
    } else {
      l.Error(QStringLiteral("elemento desconocido <%1>").arg(n));
    }
  }
  // nothing may follow the root but comments and blanks
  while (!l.X.atEnd()) {
    // Reading on to the end also brings out malformed text after the root, which would go
    // unnoticed if the load stopped at the closing tag.
    const auto t = l.X.readNext();
    if (t == QXmlStreamReader::Invalid) l.Error(QStringLiteral("XML mal formado: %1").arg(l.X.errorString()));
    if (t == QXmlStreamReader::StartElement) l.Error(QStringLiteral("contenido después del reporte"));
  }
  // Runs once all the pages are complete and before anything is taken over, so if a check raises,
  // the current report is still whole.
  for (const auto& p : nuevo.FPaginas) p->ComprobarBandas();
  // all read: take it over. The before-print callbacks are code bound to band names, not part of
  // the file: a band of the same name keeps its callback (a design edited and loaded back).
  QHash<QString, std::function<void(TBandaReporte&)>> guiones;
  // Must run while FPaginas still holds the old bands. Names are put in upper case on both sides,
  // so "Detalle" passes its callback on to "DETALLE".
  for (const auto& p : FPaginas)
    for (const auto& b : p->Bandas())
      if (b->OnBeforePrint) guiones.insert(b->Nombre.toUpper(), b->OnBeforePrint);
  // A band whose name is not in the table gets an empty function, which means no callback.
  // Callbacks of old bands missing from the new design are dropped.
  for (const auto& p : nuevo.FPaginas)
    for (const auto& b : p->Bandas()) b->OnBeforePrint = guiones.value(b->Nombre.toUpper());
  Nombre = nuevo.Nombre;
  Variables = std::move(nuevo.Variables);
  // The old pages are destroyed here with their bands and objects, so pointers to them kept
  // elsewhere are no longer valid after a load.
  FPaginas = std::move(nuevo.FPaginas);
  // Adds the names from the file to those this report already has; nothing here removes the
  // earlier ones.
  for (const QString& d : nuevo.FNombresDataSets) DeclararDataSet(d);
  // Comes last, once the new design is in place: whatever was prepared came from the pages just
  // replaced.
  LiberarPreparado();
}
