#include "Colores.h"

#include <array>
#include <limits>
#include <utility>

namespace {

struct TNombreColor {
  TColor Color;
  const char* Nombre;
};

constexpr std::array<TNombreColor, 50> KNombres{{
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
    {clHotLight, "clHotLight"},
    {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"},
    {clMenuHighlight, "clMenuHighlight"},
    {clMenuBar, "clMenuBar"},
}};

// System colour index -> palette role. Where the desktop has no colour of that meaning, the role
// that looks alike: scroll-bar track and button faces are the button colour, the inactive caption
// the light bevel colour.
constexpr std::array<QPalette::ColorRole, 31> KRoles{{
    QPalette::Button,           // 0 scroll bar
    QPalette::Dark,             // 1 desktop background
    QPalette::Highlight,        // 2 active caption
    QPalette::Midlight,         // 3 inactive caption
    QPalette::Window,           // 4 menu
    QPalette::Base,             // 5 window
    QPalette::Shadow,           // 6 window frame
    QPalette::WindowText,       // 7 menu text
    QPalette::Text,             // 8 window text
    QPalette::HighlightedText,  // 9 caption text
    QPalette::Window,           // 10 active border
    QPalette::Window,           // 11 inactive border
    QPalette::Dark,             // 12 application workspace
    QPalette::Highlight,        // 13 highlight
    QPalette::HighlightedText,  // 14 highlight text
    QPalette::Button,           // 15 button face
    QPalette::Dark,             // 16 button shadow
    QPalette::Text,             // 17 grey text (disabled group)
    QPalette::ButtonText,       // 18 button text
    QPalette::Text,             // 19 inactive caption text
    QPalette::Light,            // 20 button highlight
    QPalette::Shadow,           // 21 3D dark shadow
    QPalette::Midlight,         // 22 3D light
    QPalette::ToolTipText,      // 23 info text
    QPalette::ToolTipBase,      // 24 info background
    QPalette::NoRole,           // 25 unused
    QPalette::Link,             // 26 hot light
    QPalette::Highlight,        // 27 gradient active caption
    QPalette::Midlight,         // 28 gradient inactive caption
    QPalette::Highlight,        // 29 menu highlight
    QPalette::Window,           // 30 menu bar
}};

}  // namespace

bool RolColorSistema(TColor c, QPalette::ColorGroup& grupo, QPalette::ColorRole& rol) {
  if (!EsColorSistema(c)) return false;
  const quint32 i = c & 0x00FFFFFFu;
  if (i >= KRoles.size() || KRoles[i] == QPalette::NoRole) return false;
  grupo = c == clGrayText ? QPalette::Disabled : QPalette::Active;
  rol = KRoles[i];
  return true;
}

QColor ColorQt(TColor c, const QPalette& paleta) {
  if (c == clNone || c == clDefault) return QColor();
  QPalette::ColorGroup grupo;
  QPalette::ColorRole rol;
  if (RolColorSistema(c, grupo, rol)) return paleta.color(grupo, rol);
  if (EsColorSistema(c)) return QColor();
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

TColor ColorDeQt(const QColor& c) {
  const QColor r = c.toRgb();
  return TColor(r.red()) | (TColor(r.green()) << 8) | (TColor(r.blue()) << 16);
}

QString ColorToString(TColor c) {
  for (const TNombreColor& n : KNombres)
    if (n.Color == c) return QString::fromLatin1(n.Nombre);
  return QStringLiteral("$%1").arg(c, 8, 16, QLatin1Char('0')).toUpper();
}

bool StringToColor(const QString& texto, TColor& color) {
  const QString t = texto.trimmed();
  if (t.isEmpty()) return false;
  for (const TNombreColor& n : KNombres)
    if (t.compare(QLatin1String(n.Nombre), Qt::CaseInsensitive) == 0) {
      color = n.Color;
      return true;
    }
  bool ok = false;
  qint64 v = 0;
  if (t.startsWith(QLatin1Char('$'))) v = t.mid(1).toLongLong(&ok, 16);
  else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) v = t.mid(2).toLongLong(&ok, 16);
  else v = t.toLongLong(&ok, 10);
  // Negative numbers are how a signed writer stores the system colours.
  if (!ok || v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<quint32>::max()) return false;
  color = TColor(quint32(qint64(v) & 0xFFFFFFFF));
  return true;
}
