#pragma once
// The platform's colour values: 0x00BBGGRR for a fixed colour, 0xFF0000nn for system colour nn,
// which follows the desktop's palette. Stored settings keep the platform's colour-to-text form
// ("clWhite", "clInfoBk", "$00FBFBFB") so they read back the same way everywhere.
#include <QColor>
#include <QPalette>
#include <QString>
#include <QtGlobal>

using TColor = quint32;

// Fixed colours.
inline constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                        clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                        clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                        clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF,
                        clMoneyGreen = 0xC0DCC0, clSkyBlue = 0xF0CAA6, clCream = 0xF0FBFF, clMedGray = 0xA4A0A0;
// System colours.
inline constexpr TColor clScrollBar = 0xFF000000, clBackground = 0xFF000001, clActiveCaption = 0xFF000002,
                        clInactiveCaption = 0xFF000003, clMenu = 0xFF000004, clWindow = 0xFF000005,
                        clWindowFrame = 0xFF000006, clMenuText = 0xFF000007, clWindowText = 0xFF000008,
                        clCaptionText = 0xFF000009, clActiveBorder = 0xFF00000A, clInactiveBorder = 0xFF00000B,
                        clAppWorkSpace = 0xFF00000C, clHighlight = 0xFF00000D, clHighlightText = 0xFF00000E,
                        clBtnFace = 0xFF00000F, clBtnShadow = 0xFF000010, clGrayText = 0xFF000011,
                        clBtnText = 0xFF000012, clInactiveCaptionText = 0xFF000013, clBtnHighlight = 0xFF000014,
                        cl3DDkShadow = 0xFF000015, cl3DLight = 0xFF000016, clInfoText = 0xFF000017,
                        clInfoBk = 0xFF000018, clHotLight = 0xFF00001A, clGradientActiveCaption = 0xFF00001B,
                        clGradientInactiveCaption = 0xFF00001C, clMenuHighlight = 0xFF00001D, clMenuBar = 0xFF00001E;
// No colour (a control keeps its own), and the control's default.
inline constexpr TColor clNone = 0x1FFFFFFF, clDefault = 0x20000000;

inline constexpr bool EsColorSistema(TColor c) { return (c & 0xFF000000u) == 0xFF000000u; }

// The palette role that stands for a system colour (its group: Disabled for clGrayText, else Active);
// false for a fixed colour or an unknown system index.
bool RolColorSistema(TColor c, QPalette::ColorGroup& grupo, QPalette::ColorRole& rol);

// The colour painted for `c` with `paleta`; an invalid QColor for clNone and clDefault.
QColor ColorQt(TColor c, const QPalette& paleta);
// A fixed colour from a QColor (alpha ignored).
TColor ColorDeQt(const QColor& c);

// "clWhite", "clInfoBk" ... for the named colours, "$00BBGGRR" for the others.
QString ColorToString(TColor c);
// Reads a colour name (any case) or a number (decimal, "$hex" or "0xhex"); false when it is neither.
bool StringToColor(const QString& texto, TColor& color);
