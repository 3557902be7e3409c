#include "SentenciaQbe.h"

#include <QHash>
#include <QRegularExpression>

#include "ConstructorQbe.h"
#include "Excepciones.h"
#include "SqlLexico.h"
#include "SqlTablas.h"

namespace {

bool EsSeparador(QChar c) {
  return c == QChar(0) || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char(' ') ||
         c == QLatin1Char('\t');
}

QString Citado(const QString& v) {
  QString r = v;
  r.replace(QLatin1Char('\''), QLatin1String("''"));
  return QLatin1Char('\'') + r + QLatin1Char('\'');
}

// The columns whose additional values are searched as text patterns.
bool EsColumnaTexto(const QString& c) {
  static const QStringList kTexto{
      QStringLiteral("COD_CARG"), QStringLiteral("TIP_CONT"), QStringLiteral("TIP_SALA"), QStringLiteral("FOR_PAGO"),
      QStringLiteral("IDE_ARBO"), QStringLiteral("NOM_EMPL"), QStringLiteral("APE_EMPL"), QStringLiteral("TIP_DOCU"),
      QStringLiteral("COD_INTE"), QStringLiteral("SEX_EMPL"), QStringLiteral("NAC_IONA"), QStringLiteral("EST_CIVI"),
      QStringLiteral("REL_EMPL")};
  return kTexto.contains(c.toUpper());
}

bool HayValor(const TFiltrosAdicionales& f, const TColumnaAdicional* columnas, int n) {
  for (int i = 0; i < n; ++i)
    if (!(f.*(columnas[i].Valor)).trimmed().isEmpty()) return true;
  return false;
}

QString CondicionesDe(const TContextoQbe& ctx, const TFiltrosAdicionales& f, const char* tabla,
                      const TColumnaAdicional* columnas, int n) {
  QString r;
  for (int i = 0; i < n; ++i) {
    QString valor = f.*(columnas[i].Valor);
    const QString etiqueta = QString::fromUtf8(columnas[i].Etiqueta);
    if (const QString e = ErrorValorCriterio(valor, etiqueta); !e.isEmpty()) throw Exception(e);
    const QLatin1String columna(columnas[i].Columna);
    if (!valor.trimmed().isEmpty() && (columna == QLatin1String("FEC_INGR") || columna == QLatin1String("FEC_NACI"))) {
      // Dates mean the same date on every engine, whatever format they were typed in.
      QString error;
      valor = FechasDelCriterio(valor, ctx.FormatoFecha, ctx.FormatoSesion, etiqueta, error);
      if (!error.isEmpty()) throw Exception(error);
    }
    const QString c = CondicionAdicional(QString::fromLatin1(tabla), QString::fromLatin1(columnas[i].Columna), valor);
    if (c.isEmpty() && !valor.trimmed().isEmpty())
      throw Exception(QStringLiteral("Filtro adicional no válido en \"%1\": %2")
                          .arg(QString::fromUtf8(columnas[i].Etiqueta), valor.trimmed()));
    r += c;
  }
  return r;
}

// The criteria open with " where " when the component decided the statement had none; once the
// joins have added a WHERE they must continue it instead.
QString ContinuarWhere(const QString& sentencia, const QString& consulta) {
  static const QRegularExpression reWhere(QStringLiteral("^(\\s*)where\\b"), QRegularExpression::CaseInsensitiveOption);
  if (BuscarPalabraSql(sentencia, QStringLiteral("WHERE")) < 0) return consulta;
  return QString(consulta).replace(reWhere, QStringLiteral("\\1and"));
}

bool EsPalabraReservadaFrom(const TTokenSql& t) {
  static const QStringList kReservadas{
      QStringLiteral("JOIN"),   QStringLiteral("INNER"),     QStringLiteral("LEFT"),   QStringLiteral("RIGHT"),
      QStringLiteral("FULL"),   QStringLiteral("CROSS"),     QStringLiteral("NATURAL"), QStringLiteral("OUTER"),
      QStringLiteral("ON"),     QStringLiteral("USING"),     QStringLiteral("WHERE"),  QStringLiteral("GROUP"),
      QStringLiteral("ORDER"),  QStringLiteral("HAVING"),    QStringLiteral("UNION"),  QStringLiteral("INTERSECT"),
      QStringLiteral("EXCEPT"), QStringLiteral("LIMIT"),     QStringLiteral("OFFSET"), QStringLiteral("FETCH"),
      QStringLiteral("WINDOW"), QStringLiteral("LATERAL"),   QStringLiteral("FOR"),    QStringLiteral("MINUS")};
  return t.Tipo == TTipoTokenSql::Palabra && kReservadas.contains(t.Mayusculas());
}

bool EsNombre(const TTokenSql& t) {
  return t.Tipo == TTipoTokenSql::IdentificadorCitado || (t.Tipo == TTipoTokenSql::Palabra && !EsPalabraReservadaFrom(t));
}

// The explicit JOINs, derived tables and table functions that the plain word scan cannot read.
bool FromComplejo(const QString& desde) {
  if (BuscarPalabraSql(desde, QStringLiteral("JOIN")) >= 0) return true;
  for (const TTokenSql& t : TokenizarSql(desde))
    if (t.EsPuntuacion('(')) return true;
  return false;
}

}  // namespace

TPrimerOrigen PrimerOrigenFrom(const QString& desde) {
  TPrimerOrigen r;
  QList<TTokenSql> t;
  for (const TTokenSql& k : TokenizarSql(desde))
    if (k.EsSignificativo()) t << k;
  int i = 0;
  if (i < t.size() && t[i].EsPalabra("FROM")) ++i;
  // Parentheses around a join: the first source is inside them.
  auto esSubconsulta = [&](int j) {
    return j + 1 < t.size() && (t[j + 1].EsPalabra("SELECT") || t[j + 1].EsPalabra("WITH") || t[j + 1].EsPalabra("VALUES"));
  };
  while (i < t.size() && t[i].EsPuntuacion('(') && !esSubconsulta(i)) ++i;
  if (i >= t.size()) return r;
  // The matching parenthesis of the one at j; -1 when it is not closed.
  auto cierre = [&](int j) {
    int nivel = 0;
    for (int k = j; k < t.size(); ++k) {
      if (t[k].EsPuntuacion('(')) ++nivel;
      if (t[k].EsPuntuacion(')') && --nivel == 0) return k;
    }
    return -1;
  };
  int fin = -1;
  if (t[i].EsPuntuacion('(')) {
    fin = cierre(i);
    if (fin < 0) return r;
  } else if (EsNombre(t[i])) {
    fin = i;
    while (fin + 2 < t.size() && t[fin + 1].EsPuntuacion('.') && EsNombre(t[fin + 2])) fin += 2;
    // A table function: its arguments belong to the source.
    if (fin + 1 < t.size() && t[fin + 1].EsPuntuacion('(')) {
      fin = cierre(fin + 1);
      if (fin < 0) return r;
    }
  } else {
    return r;
  }
  r.Origen = desde.mid(t[i].Inicio, t[fin].Inicio + t[fin].Longitud - t[i].Inicio);
  int a = fin + 1;
  if (a < t.size() && t[a].EsPalabra("AS")) ++a;
  if (a < t.size() && EsNombre(t[a])) r.Alias = t[a].Texto;
  r.Valido = true;
  return r;
}

TAnalisisConsulta AnalizarConsulta(const QString& sql) {
  TAnalisisConsulta a;
  const int iFrom = BuscarPalabraSql(sql, QStringLiteral("FROM"));
  if (iFrom < 0) return a;
  QString desde = sql.mid(iFrom);
  const int iWhere = BuscarPalabraSql(desde, QStringLiteral("WHERE"));
  if (iWhere >= 0) desde = desde.left(iWhere);

  const QString mayus = desde.toUpper();
  a.FBoBiEmple = mayus.contains(QLatin1String("BI_EMPLE"));
  a.FBoNmContr = mayus.contains(QLatin1String("NM_CONTR"));
  a.FExJoin = desde.contains(QLatin1Char(','));

  if (FromComplejo(desde)) {
    // Explicit JOINs and derived tables: the first source of the FROM list is the main one (its
    // alias, or its name), the columns come from the select list as for a comma join, and only
    // the statement's own tables count as naming BI_EMPLE or NM_CONTR.
    const TPrimerOrigen p = PrimerOrigenFrom(desde);
    a.FExJoin = true;
    a.FExAlias = !p.Alias.isEmpty();
    a.GStTabEmpr = a.FExAlias ? p.Alias : (p.Origen.startsWith(QLatin1Char('(')) ? QString() : p.Origen);
    a.FBoBiEmple = a.FBoNmContr = false;
    for (const TTablaSql& t : TablasDeSentencia(sql)) {
      a.FBoBiEmple = a.FBoBiEmple || t.Nombre == QLatin1String("BI_EMPLE");
      a.FBoNmContr = a.FBoNmContr || t.Nombre == QLatin1String("NM_CONTR");
    }
  } else {
    // The word after FROM is the table; a further word before the first comma is its alias.
    QString palabra;
    bool separado = false;
    for (int i = 4; i < desde.size(); ++i) {
      const QChar c = desde[i];
      if (c == QLatin1Char(',')) break;
      if (EsSeparador(c)) {
        separado = !palabra.isEmpty();
        continue;
      }
      if (separado) {
        palabra = c;
        a.FExAlias = true;
        separado = false;
      } else {
        palabra += c;
      }
    }
    a.GStTabEmpr = palabra;
  }

  if (a.FExJoin) {
    // Each item of the select list is known by its last word ("COUNT(*) AS N" is N). Commas
    // inside parentheses belong to the item.
    const QString lista = sql.left(iFrom);
    QString ultima;
    bool sep = false;
    int nivel = 0;
    auto cerrar = [&]() {
      if (!ultima.contains(QLatin1String("DISTINCT"), Qt::CaseInsensitive)) a.FCampos << ultima;
      ultima.clear();
      sep = false;
    };
    for (const QChar c : lista) {
      if (c == QLatin1Char('(')) ++nivel;
      if (c == QLatin1Char(')')) nivel = qMax(0, nivel - 1);
      if (c == QLatin1Char(',') && nivel == 0) {
        cerrar();
        continue;
      }
      if (EsSeparador(c)) {
        sep = !ultima.isEmpty();
        continue;
      }
      if (sep) {
        ultima = c;
        sep = false;
      } else {
        ultima += c;
      }
    }
    if (!ultima.isEmpty()) cerrar();
  }
  return a;
}

QString LetraTipoCampo(TFieldType tipo) {
  switch (tipo) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar: return QStringLiteral("S");
    case TFieldType::ftDate:
    case TFieldType::ftDateTime: return QStringLiteral("D");
    case TFieldType::ftMemo: return QStringLiteral("M");
    default: return QStringLiteral("I");
  }
}

QList<TArCampos> ArmarCampos(const QList<TCampoQbe>& campos, const QList<TArCampos>& anteriores,
                             QStringList& excluirCampos, const TAnalisisConsulta& analisis, bool refrescar,
                             bool auditor) {
  const QString kCasCont = QStringLiteral("CAS_CONT");
  bool casVisible = false;
  for (const TCampoQbe& c : campos)
    casVisible = casVisible || (c.Visible && c.Nombre.trimmed().compare(kCasCont, Qt::CaseInsensitive) == 0);
  if (casVisible) {
    excluirCampos.removeIf([&](const QString& s) { return s.trimmed().compare(kCasCont, Qt::CaseInsensitive) == 0; });
  } else if (!excluirCampos.contains(kCasCont, Qt::CaseInsensitive)) {
    excluirCampos << kCasCont;
  }

  // Criteria remembered by field name, so they survive a change of the select list. The whole
  // name is the key: cutting it could hand one field's criterion to another.
  QHash<QString, QString> recordados;
  for (const TArCampos& a : anteriores) {
    const QString v = a.lStValoCampo.trimmed();
    if (v.isEmpty()) continue;
    const int punto = int(a.lStNombCampo.indexOf(QLatin1Char('.')));
    recordados.insert(a.lStNombCampo.mid(punto + 1).trimmed().toUpper(), v);
  }

  QStringList excluidos;
  for (const QString& s : excluirCampos) excluidos << s.trimmed().toUpper();
  static const QStringList kAuditoria{QStringLiteral("ACT_USUA"), QStringLiteral("ACT_HORA"), QStringLiteral("ACT_ESTA")};

  QList<TArCampos> r;
  for (int i = 0; i < campos.size(); ++i) {
    const TCampoQbe& c = campos[i];
    const QString nombre = c.Nombre.trimmed().toUpper();
    if (c.Calculado || c.Busqueda) continue;
    if (nombre == QLatin1String("COD_EMPR") && !refrescar) continue;
    if (c.Tipo == TFieldType::ftBlob) continue;
    if (!c.Visible || nombre == QLatin1String("ADJ_GUID") || excluidos.contains(nombre)) continue;
    if (!auditor && kAuditoria.contains(nombre)) continue;

    TArCampos a;
    const QString& tabla = analisis.GStTabEmpr;
    const QString calificado = tabla.isEmpty() ? c.Nombre : tabla + QLatin1Char('.') + c.Nombre;
    if (analisis.FExJoin) {
      // The select-list item at the field's position; "A.*" (or a list shorter than the fields)
      // does not name one column, so the main table's qualified name stands in.
      const QString item = i < analisis.FCampos.size() ? analisis.FCampos[i] : QString();
      a.lStNombCampo = item.isEmpty() || item.endsWith(QLatin1Char('*')) ? calificado : item;
    } else if (analisis.FExAlias) {
      a.lStNombCampo = calificado;
    } else {
      a.lStNombCampo = c.Nombre;
    }
    a.lStDescCampo = c.Etiqueta.isEmpty() ? c.Nombre : c.Etiqueta;
    a.lStTipoCampo = LetraTipoCampo(c.Tipo);
    a.lStValoCampo = recordados.value(nombre);
    r << a;
  }
  return r;
}

bool RestringeEmpresa(const QString& codEmpr) {
  const QString c = codEmpr.trimmed();
  if (c.isEmpty() || c == QLatin1String("0")) return false;
  static const QRegularExpression reEntero(QStringLiteral("^-?\\d+$"));
  if (!reEntero.match(c).hasMatch()) throw Exception(QStringLiteral("Código de empresa no válido: %1").arg(c));
  return true;
}

QString CondicionEmpresa(const TContextoQbe& ctx, const QString& columna) {
  if (RestringeEmpresa(ctx.CodEmpr)) return columna + QStringLiteral(" = ") + ctx.CodEmpr.trimmed();
  if (ctx.CodEmpr.trimmed() != QLatin1String("0") || ctx.EmpresasUsuario.isEmpty()) return QString();
  QStringList codigos;
  for (const QString& c : ctx.EmpresasUsuario)
    if (RestringeEmpresa(c)) codigos << c.trimmed();
  // "All companies" of a user with none is no company at all.
  if (codigos.isEmpty()) return QStringLiteral("1 = 0");
  return columna + QStringLiteral(" IN (") + codigos.join(QLatin1Char(',')) + QLatin1Char(')');
}

TSentenciaKquery SentenciaKquery(const TContextoQbe& ctx, const QString& pStConsulta) {
  TSentenciaKquery r;
  r.ParaParametros = ctx.SqlBase.trimmed();
  const QString columna = ctx.Analisis.FExJoin || ctx.Analisis.FExAlias ? ctx.Analisis.GStTabEmpr + QStringLiteral(".COD_EMPR")
                                                                         : QStringLiteral("COD_EMPR");
  if (const QString condicion = CondicionEmpresa(ctx, columna); !condicion.isEmpty()) {
    const QString conector = ctx.Tag == 1 ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ");
    r.ParaParametros += (conector + condicion).toUpper();
  }
  r.Final = r.ParaParametros.trimmed() + pStConsulta;
  return r;
}

QString CondicionAdicional(const QString& tabla, const QString& columna, const QString& valor) {
  const QString v = valor.trimmed();
  if (v.isEmpty()) return QString();
  const QString tc = tabla + QLatin1Char('.') + columna;
  if (EsColumnaTexto(columna))
    return QStringLiteral(" AND (UPPER (") + tc + QStringLiteral(") LIKE UPPER (") + Citado(v) + QStringLiteral("))");
  if (!(v[0] >= QLatin1Char('0') && v[0] <= QLatin1Char('9'))) {
    // The value carries its own operator ("> 5", "IS NULL"): it must stay one closed condition.
    if (ValorPeligroso(v)) return QString();
    const QString c = CondicionConfinada(QLatin1Char('(') + tc + QLatin1Char(' ') + v + QLatin1Char(')'));
    return c.isEmpty() ? QString() : QStringLiteral(" AND ") + c;
  }
  // A value starting with a digit is compared as a literal (a contract date too: unquoted,
  // 01/02/2024 would be a division).
  return QStringLiteral(" AND (") + tc + QLatin1Char('=') + Citado(v) + QLatin1Char(')');
}

QString CondicionIndicador(const QString& letras) {
  QStringList en;
  for (const char* p = kLetrasIndicador; *p; ++p)
    if (letras.contains(QLatin1Char(*p), Qt::CaseInsensitive)) en << QStringLiteral("'%1'").arg(QLatin1Char(*p));
  if (en.isEmpty()) return QString();
  return QStringLiteral(" AND NM_CONTR.IND_ACTI in ") + QLatin1Char('(') + en.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString SentenciaKqueryJoin(const TContextoQbe& ctx, const TFiltrosAdicionales& f, const QStringList& columnas,
                            bool tieneCodEmpr, const QString& pStConsulta) {
  const QString base = MayusculasSql(ctx.SqlBase.trimmed());
  const int iFrom = BuscarPalabraSql(base, QStringLiteral("FROM"));
  if (iFrom < 0) throw Exception(QStringLiteral("No se puede filtrar: la consulta no tiene FROM"));
  const int iWhere = BuscarPalabraSql(base, QStringLiteral("WHERE"), iFrom);
  const int iOrden = BuscarPalabraSql(base, QStringLiteral("ORDER BY"), iFrom);
  const int finFrom = iWhere >= 0 ? iWhere : (iOrden >= 0 ? iOrden : int(base.size()));
  QString from = base.mid(iFrom, finFrom - iFrom).trimmed();
  const QString fromBase = from;
  const QString& main = ctx.Analisis.GStTabEmpr;
  const QString condicionEmpresa = CondicionEmpresa(ctx, main + QStringLiteral(".COD_EMPR"));
  const bool hayEmpresa = !condicionEmpresa.isEmpty();

  bool conNroCont = false;
  for (const QString& c : columnas) conNroCont = conNroCont || c.contains(QLatin1String("NRO_CONT"), Qt::CaseInsensitive);

  QString empresa;
  if (RestringeEmpresa(ctx.CodEmpr))
    empresa = ctx.Tag == 1 ? QStringLiteral(" AND ") + condicionEmpresa
                           : QStringLiteral(" WHERE ") + main + QStringLiteral(".COD_EMPR =") + ctx.CodEmpr.trimmed();
  else if (hayEmpresa)
    empresa = (ctx.Tag == 1 ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ")) + condicionEmpresa;
  else
    empresa = ctx.Tag == 1 ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ");
  empresa = empresa.toUpper();

  QString union_;
  const bool hayContrato = (f.FBoFiltroAdicionalContr && HayValor(f, kColumnasContrato, kFilasContrato)) ||
                           !f.FStValorIndicador.trimmed().isEmpty();
  if (hayContrato) {
    if (!from.contains(QLatin1String("NM_CONTR"))) from += QStringLiteral(", NM_CONTR");
    union_ = (hayEmpresa ? QStringLiteral(" AND ") : QString()) + QLatin1Char(' ') + main +
             QStringLiteral(".COD_EMPR = NM_CONTR.COD_EMPR AND") + QLatin1Char(' ') + main +
             (conNroCont ? QStringLiteral(".COD_EMPL = NM_CONTR.COD_EMPL AND") + QLatin1Char(' ') + main +
                               QStringLiteral(".NRO_CONT = NM_CONTR.NRO_CONT")
                         : QStringLiteral(".COD_EMPL = NM_CONTR.COD_EMPL"));
    // Values of a grid whose switch is off are not filters.
    if (f.FBoFiltroAdicionalContr) union_ += CondicionesDe(ctx, f, "NM_CONTR", kColumnasContrato, kFilasContrato);
    union_ += CondicionIndicador(f.FStValorIndicador);
  }
  if (f.FBoFiltroAdicionalEmple && HayValor(f, kColumnasEmpleado, kFilasEmpleado)) {
    if (!from.contains(QLatin1String("BI_EMPLE"))) from += QStringLiteral(", BI_EMPLE");
    union_ += (hayEmpresa || hayContrato ? QStringLiteral(" AND ") : QString()) + QLatin1Char(' ') +
              (tieneCodEmpr && hayEmpresa ? main + QStringLiteral(".COD_EMPR = BI_EMPLE.COD_EMPR AND") + QLatin1Char(' ')
                                          : QString()) +
              main + QStringLiteral(".COD_EMPL = BI_EMPLE.COD_EMPL");
    union_ += CondicionesDe(ctx, f, "BI_EMPLE", kColumnasEmpleado, kFilasEmpleado);
  }
  // A bare connector with nothing after it would break the statement.
  if (union_.isEmpty() && !hayEmpresa) empresa.clear();

  // The base's own conditions (the header rows of the module's statements) hold in every form
  // of the statement.
  QString condicionesBase;
  if (ctx.Tag == 1 && iWhere >= 0) {
    const int finWhere = iOrden > iWhere ? iOrden : int(base.size());
    condicionesBase = base.mid(iWhere, finWhere - iWhere).trimmed();
    from += QLatin1Char(' ') + condicionesBase;
    condicionesBase = condicionesBase.mid(5).trimmed();  // without WHERE
  }

  const QString cuerpo = from + QLatin1Char(' ') + empresa + QLatin1Char(' ') + union_;
  QString sentencia;
  if (conNroCont) {
    sentencia = QStringLiteral("SELECT ") + main + QStringLiteral(".*") + QLatin1Char(' ') + cuerpo;
  } else {
    // Rows chosen by employee: the base's tables again, with its conditions, restricted to the
    // employees the joins found.
    const QString interna = QStringLiteral("SELECT DISTINCT ") + main + QStringLiteral(".COD_EMPL") + QLatin1Char(' ') + cuerpo;
    // A derived table or a table function is taken whole; a join keeps all its tables, which the
    // base's conditions may name.
    const QString desde = ctx.Analisis.FExJoin
                              ? fromBase
                              : QStringLiteral("FROM ") + PrimerOrigenFrom(from).Origen + QLatin1Char(' ') + main;
    sentencia = QStringLiteral("SELECT ") + main + QStringLiteral(".* ") + desde + QStringLiteral(" WHERE ") +
                (condicionesBase.isEmpty() ? QString() : condicionesBase + QStringLiteral(" AND ")) +
                (hayEmpresa ? condicionEmpresa + QStringLiteral(" AND ") : QString()) + main +
                QStringLiteral(".COD_EMPL IN ") + QStringLiteral("( ") + interna + QLatin1Char(')');
  }
  return sentencia + QLatin1Char(' ') + ContinuarWhere(sentencia, pStConsulta);
}

QString TextoErrorCriterio(const QString& mensaje, const QString& sentencia) {
  return mensaje + QLatin1Char('\r') + QStringLiteral("Criterio de Busqueda :") + QLatin1Char('\r') + sentencia;
}

QString MayusculasSql(const QString& sql) {
  QString r;
  r.reserve(sql.size());
  for (const TTokenSql& t : TokenizarSql(sql)) {
    switch (t.Tipo) {
      case TTipoTokenSql::Cadena:
      case TTipoTokenSql::IdentificadorCitado:
      case TTipoTokenSql::Parametro:
      case TTipoTokenSql::Comentario: r += t.Texto; break;
      default: r += t.Texto.toUpper();
    }
  }
  return r;
}
