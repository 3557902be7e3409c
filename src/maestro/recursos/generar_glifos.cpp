// Draws the navigator's glyphs (16 x 16 and their 32 x 32 twins) into this folder:
//   g++ -std=c++20 -fPIC generar_glifos.cpp $(pkg-config --cflags --libs Qt6Gui) -o /tmp/glifos && /tmp/glifos .
// Shapes are drawn on a 16-unit grid and scaled, so both sizes are sharp.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <functional>

namespace {
// Ink is used for neutral shapes, green for the check mark, red for removing and cancelling, blue
// for inserting and refreshing.
const QColor KTinta(0x2b, 0x3f, 0x57), KVerde(0x2e, 0x8b, 0x3a), KRojo(0xc0, 0x39, 0x2b), KAzul(0x1f, 0x6f, 0xb2);

// Fills a triangle inside the box x, y, w, h, with its tip halfway down the right side when
// `derecha` is true and on the left side otherwise. fillPath leaves the painter's pen and brush
// alone.
void Triangulo(QPainter& p, double x, double y, double w, double h, bool derecha) {
  QPainterPath t;
  if (derecha) {
    t.moveTo(x, y);
    t.lineTo(x + w, y + h / 2);
    t.lineTo(x, y + h);
  } else {
    t.moveTo(x + w, y);
    t.lineTo(x, y + h / 2);
    t.lineTo(x + w, y + h);
  }
  t.closeSubpath();
  p.fillPath(t, KTinta);
}

// Draws one open polyline through the points in order. The pen and the empty brush stay set on the
// painter, so a shape drawn afterwards must set its own.
void Trazo(QPainter& p, const QColor& c, double ancho, std::initializer_list<QPointF> puntos) {
  QPen pen(c, ancho, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  QPainterPath path;
  bool primero = true;
  for (const QPointF& q : puntos) {
    if (primero) path.moveTo(q);
    else path.lineTo(q);
    primero = false;
  }
  p.drawPath(path);
}

// The outline goes down the left side, along the lower half of the bottom ellipse, up the right
// side and back over the top. Qt measures arc angles counterclockwise from three o'clock, so 180
// plus 180 passes through the bottom.
void Cilindro(QPainter& p, double x, double y, double w, double h) {
  p.setPen(QPen(KTinta, 1.0));
  p.setBrush(QColor(0xdd, 0xe6, 0xef));
  const double e = h * 0.28;
  QPainterPath c;
  c.moveTo(x, y + e / 2);
  c.lineTo(x, y + h - e / 2);
  c.arcTo(QRectF(x, y + h - e, w, e), 180, 180);
  c.lineTo(x + w, y + e / 2);
  c.arcTo(QRectF(x, y, w, e), 0, 180);
  p.drawPath(c);
  // The full ellipse goes over the body to show the front rim of the lid, which the outline does
  // not contain.
  p.drawEllipse(QRectF(x, y, w, e));
}

// The points are fractions of `s`: with x 2.5, y 3 and s 11 the stroke runs (2.5, 9.05), (6.68,
// 13.12), (13.5, 4.1).
void Cheque(QPainter& p, double x, double y, double s) {
  Trazo(p, KVerde, 2.2, {{x, y + s * 0.55}, {x + s * 0.38, y + s * 0.92}, {x + s, y + s * 0.1}});
}

void Cruz(QPainter& p, double x, double y, double s) {
  // Two calls are needed because Trazo joins all its points into one line.
  Trazo(p, KRojo, 2.2, {{x, y}, {x + s, y + s}});
  Trazo(p, KRojo, 2.2, {{x + s, y}, {x, y + s}});
}

// `Archivo` is the file name without folder, size suffix or extension; `Dibujar` paints in 16-unit
// coordinates and need not know the final size.
struct TGlifo {
  const char* Archivo;
  std::function<void(QPainter&)> Dibujar;
};

const TGlifo KGlifos[] = {
    {"dbn_primero", [](QPainter& p) { p.fillRect(QRectF(3, 3.5, 2, 9), KTinta); Triangulo(p, 5.5, 3.5, 7, 9, false); }},
    {"dbn_anterior", [](QPainter& p) { Triangulo(p, 4.5, 3.5, 7, 9, false); }},
    {"dbn_proximo", [](QPainter& p) { Triangulo(p, 4.5, 3.5, 7, 9, true); }},
    {"dbn_ultimo", [](QPainter& p) { Triangulo(p, 3.5, 3.5, 7, 9, true); p.fillRect(QRectF(11, 3.5, 2, 9), KTinta); }},
    {"dbn_insertar", [](QPainter& p) { p.fillRect(QRectF(7, 2.5, 2, 11), KAzul); p.fillRect(QRectF(2.5, 7, 11, 2), KAzul); }},
    {"dbn_borrar", [](QPainter& p) { p.fillRect(QRectF(2.5, 7, 11, 2), KRojo); }},
    {"dbn_editar",
     [](QPainter& p) {
       // A pencil, tip at the lower left.
       p.setRenderHint(QPainter::Antialiasing);
       QPainterPath cuerpo;
       cuerpo.moveTo(4.2, 13.2);
       cuerpo.lineTo(2.8, 9.8);
       cuerpo.lineTo(10.6, 2.0);
       cuerpo.lineTo(14.0, 5.4);
       cuerpo.lineTo(6.2, 13.2);
       cuerpo.closeSubpath();
       p.setPen(QPen(KTinta, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
       p.setBrush(QColor(0xf2, 0xc1, 0x4e));
       p.drawPath(cuerpo);
       Trazo(p, KTinta, 1.0, {{9.2, 3.4}, {12.6, 6.8}});
       QPainterPath punta;
       punta.moveTo(2.8, 9.8);
       punta.lineTo(2.0, 14.0);
       punta.lineTo(6.2, 13.2);
       punta.closeSubpath();
       p.fillPath(punta, KTinta);
     }},
    {"dbn_aplicar", [](QPainter& p) { Cheque(p, 2.5, 3, 11); }},
    {"dbn_cancelar", [](QPainter& p) { Cruz(p, 4, 4, 8); }},
    {"dbn_refrescar",
     [](QPainter& p) {
       p.setPen(QPen(KAzul, 1.9, Qt::SolidLine, Qt::FlatCap));
       p.setBrush(Qt::NoBrush);
       // drawArc takes sixteenths of a degree. The arc starts at 100 degrees, near (7.1, 3.1), and
       // turns 250 degrees counterclockwise, leaving the upper right open for the arrow head.
       p.drawArc(QRectF(3, 3, 10, 10), 100 * 16, 250 * 16);
       // Arrow head at the arc's start, pointing along the turn.
       QPainterPath f;
       f.moveTo(7.0, 0.8);
       f.lineTo(10.8, 3.1);
       f.lineTo(7.0, 5.4);
       f.closeSubpath();
       p.fillPath(f, KAzul);
     }},
    {"dbn_aplicar_cambios", [](QPainter& p) { Cilindro(p, 1.5, 5, 8, 9.5); Cheque(p, 7, 2, 8); }},
    {"dbn_cancelar_cambios", [](QPainter& p) { Cilindro(p, 1.5, 5, 8, 9.5); Cruz(p, 8.5, 2.5, 6); }},
};
}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QString carpeta = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  for (const TGlifo& g : KGlifos)
    for (int escala : {1, 2}) {
      QImage img(16 * escala, 16 * escala, QImage::Format_ARGB32_Premultiplied);
      img.fill(Qt::transparent);
      QPainter p(&img);
      p.setRenderHint(QPainter::Antialiasing);
      // Must precede the drawing: it maps the 16 units onto 16 or 32 pixels.
      p.scale(escala, escala);
      g.Dibujar(p);
      // The painter has to release the image before it is saved.
      p.end();
      const QString nombre = carpeta + QLatin1Char('/') + QString::fromLatin1(g.Archivo) + (escala == 2 ? QStringLiteral("@2x.png") : QStringLiteral(".png"));
      // The .png ending selects the format. The first failed save ends the run with code 1, and
      // files written before it remain.
      if (!img.save(nombre)) return 1;
    }
  return 0;
}
