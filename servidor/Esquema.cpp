/*
 * Finds tables and columns by name with linear scans that ignore case. Pointers returned lead into
 * the schema's own lists, so they hold while that schema lives; a failed search gives null or -1.
 */
#include "Esquema.h"

const TColumna* TTabla::Columna(const QString& nombre) const {
  const int i = IndiceColumna(nombre);
  return i < 0 ? nullptr : &Columnas[i];
}

int TTabla::IndiceColumna(const QString& nombre) const {
  for (int i = 0; i < Columnas.size(); ++i)
    if (Columnas[i].Nombre.compare(nombre, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

bool TTabla::EsLlave(const QString& columna) const {
  for (const QString& c : Llave)
    if (c.compare(columna, Qt::CaseInsensitive) == 0) return true;
  return false;
}

TEsquema::TEsquema(QList<TTabla> tablas) : FTablas(std::move(tablas)) {}

const TEsquema& TEsquema::Quorvex() {
  // Built on the first call and kept until the program ends, so references to it can be stored.
  static const TEsquema esquema(TablasQuorvex());
  return esquema;
}

const TTabla* TEsquema::Tabla(const QString& nombre) const {
  for (const TTabla& t : FTablas)
    if (t.Nombre.compare(nombre, Qt::CaseInsensitive) == 0) return &t;
  return nullptr;
}

const TColumna* TEsquema::BuscarColumna(const QString& columna, const QStringList& tablas) const {
  // Names in the list that match no table are skipped.
  for (const QString& nt : tablas)
    if (const TTabla* t = Tabla(nt))
      if (const TColumna* c = t->Columna(columna)) return c;
  for (const TTabla& t : FTablas)
    if (const TColumna* c = t.Columna(columna)) return c;
  return nullptr;
}
