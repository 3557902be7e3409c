#pragma once
// The application's short date format and the platform's date-format rules, which the date
// controls and the query-by-example dialog share.
//
// Format texts follow the platform's letters, not Qt's, and are case-insensitive: d, dd (day),
// ddd, dddd (day name), m, mm (month), mmm, mmmm (month name), yy, yyyy (year); text in single or
// double quotes is copied as it stands and every other character is a literal ("dd/mm/yyyy",
// "dd/MM/yyyy" and "yyyy-mmm-dd" all work). Day and month names are Spanish whatever the system
// locale; reading also takes the English and the system locale's month names.
#include <QChar>
#include <QDate>
#include <QLocale>
#include <QString>

// The date format used when none is set: day, month and four-digit year.
inline constexpr const char* kFormatoFechaDefecto = "dd/MM/yyyy";

// The application's short date format ("dd/MM/yyyy" until someone sets another).
QString FormatoFechaCorta();
void FijarFormatoFechaCorta(const QString& formato);

// The date format of the session: the one the application server reads date literals with (the
// login answer's). Query by example keeps criteria in this format as typed and writes dates typed
// in any other format in the canonical form (yyyy-mm-dd). "dd/mm/yyyy" until the login sets it.
QString FormatoFechaSesion();
void FijarFormatoFechaSesion(const QString& formato);

// The locale of day and month names.
QLocale LocaleFechas();

// Whether the application still follows the system's format settings; the query-by-example
// dialog turns it off when it imposes its own date format.
bool SigueFormatoSistema();
void FijarSigueFormatoSistema(bool sigue);

// `fecha` written with `formato` (a blank format counts as kFormatoFechaDefecto, so a date never
// turns into an empty text). An invalid date gives an empty text.
QString TextoFecha(const QDate& fecha, const QString& formato);

// Reads a date typed in the order of `formato` (day, month and year as its letters appear),
// the way the platform reads dates: the parts are numbers (or a month name when the format has
// mmm) separated by any non-alphanumeric characters; with two parts the year is the current one;
// a year of one or two digits is put in the century that keeps it within 50 years of today. A
// format without separators ("yyyymmdd") reads a run of digits by the widths of its letters.
// Returns an invalid QDate when the text is not a date.
QDate LeerTextoFecha(const QString& texto, const QString& formato);

// The date separator of a format: its first character that is not a format letter nor a quote;
// '/' when it has none.
QChar SeparadorFecha(const QString& formato);
