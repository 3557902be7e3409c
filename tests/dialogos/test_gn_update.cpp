// The group-update dialog over the demo database on both engines: the field list of a dataset, the
// grid as the user works it (search, selectable cells, upper case, keyboard), "Si" with nothing to
// apply, and the statements for one table and for a join run for real: exactly the selected rows
// change.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>
#include <map>

#include "BasesPrueba.h"
#include "Campos.h"
#include "Dialogos.h"
#include "Excepciones.h"
#include "Fuentes.h"
#include "GnUpdate.h"
#include "RemoteServer.h"
#include "SClientDataSet.h"
#include "ServidorAplicacion.h"
#include "Ventanas.h"

// Readable failures.
void PrintTo(const TArregloCampos& c, std::ostream* os) {
  *os << "{" << c.Campo.toStdString() << ", " << c.Descripcion.toStdString() << ", " << c.Tipo.toStdString() << ", "
      << c.Valor.toStdString() << "}";
}

namespace {

// Types `valor` into the value cell of the row of `campo`.
void Escribir(TFrmGnUpdate& d, const char* campo, const QString& valor) {
  // The row is found by the text of its field-name cell, so callers don't depend on grid order. An
  // absent field is recorded as a failure below without stopping the caller.
  for (int f = 0; f < d.GrdCampos->rowCount(); ++f)
    if (d.GrdCampos->item(f, TFrmGnUpdate::cCampo)->text() == QLatin1String(campo)) {
      // Setting the item's text writes the cell directly: no editor is opened and the item's
      // editable flag is not consulted. The test that needs an open editor calls editItem itself.
      d.GrdCampos->item(f, TFrmGnUpdate::cValor)->setText(valor);
      return;
    }
  ADD_FAILURE() << "no row " << campo;
}

using TFilas = std::map<QString, QStringList>;  // key -> COD_CARG, COD_AREA, FEC_RETI, ACT_USUA, ACT_ESTA

// Fixture for the tests that need a database. It keeps two routes to the same data: Qry goes
// through the local connection to the application server, as the dialog's dataset would, while Db
// talks straight to the engine. Expected rows are read through Db, so the check does not rest on
// the dataset being tested.
class PruebaGnUpdate : public PruebaMotor {
 protected:
  void SetUp() override {
    PruebaMotor::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so it has to be
    // tested here before Base is used. Anterior is then still null, which is why TearDown checks
    // it before restoring.
    if (IsSkipped() || HasFatalFailure()) return;
    Anterior = FijarDialogos(Guion);
    Db = Base->Conectar();
    Servidor = std::make_shared<TServidorAplicacion>(Base->Config());
    Conexion = std::make_unique<TLocalConnection>(Servidor);
    Conexion->Open();
    Qry = std::make_unique<SClientDataSet>();
    Qry->setObjectName(QStringLiteral("QryContratos"));
    Qry->SetRemoteServer(Conexion.get());
    Qry->SetProviderName(QStringLiteral("DtsPTemporal"));
  }
  void TearDown() override {
    if (Anterior) FijarDialogos(Anterior);
  }

  // Leaving out `principal` clears the main table, so one left by an earlier call cannot stay
  // behind. Parameters are not touched: a statement that has some needs them created before this
  // call, because it ends by opening the dataset.
  void Abrir(const QString& sql, const QString& principal = {}) {
    Qry->Close();
    Qry->SetSMainTable(principal);
    Qry->SetCommandText(sql);
    Qry->Open();
  }
  // Snapshot of all of NM_CONTR, keyed "company/employee/contract", taken before and after an
  // update to compare row by row. SAL_BASI is not in it, so a change to that column must be
  // checked another way.
  TFilas Filas() {
    TFilas r;
    QSqlQuery q = Db->Ejecutar(QStringLiteral(
        "SELECT COD_EMPR, COD_EMPL, NRO_CONT, COD_CARG, COD_AREA, FEC_RETI, ACT_USUA, ACT_ESTA FROM NM_CONTR"));
    while (q.next()) {
      // The employee number is printed without decimals or exponent, so the key does not depend on
      // how the engine returns the number. Claves builds its keys in the same way; change both
      // together or the lookups stop matching.
      const QString k = q.value(0).toString() + "/" + QString::number(q.value(1).toDouble(), 'f', 0) + "/" +
                        q.value(2).toString().trimmed();
      // Trimming removes the padding of fixed-width columns, and the first ten characters of the
      // date drop any time part, so both engines compare equal to "2025-12-31". COD_CARG comes
      // first and ACT_ESTA last; the tests use these positions.
      r[k] = {q.value(3).toString().trimmed(), q.value(4).toString(), q.value(5).toString().left(10),
              q.value(6).toString().trimmed(), q.value(7).toString().trimmed()};
    }
    return r;
  }
  // The statement must select COD_EMPR, COD_EMPL and NRO_CONT first and in that order, because
  // values are read by position. Repeated rows stay repeated in the list.
  QStringList Claves(const QString& sql) {
    QStringList r;
    QSqlQuery q = Db->Ejecutar(sql);
    while (q.next())
      r << q.value(0).toString() + "/" + QString::number(q.value(1).toDouble(), 'f', 0) + "/" + q.value(2).toString().trimmed();
    return r;
  }
  // Binds the three audit parameters that the generated UPDATE carries. "GRUPO" and "M" are what
  // the tests later look for in ACT_USUA and ACT_ESTA. A statement with further parameters cannot
  // be run through here.
  void Ejecutar(const QString& sql) {
    QSqlQuery q = Db->Preparar(sql);
    q.bindValue(QStringLiteral(":PST_COD_USUA"), QStringLiteral("GRUPO"));
    q.bindValue(QStringLiteral(":PDT_ACT_HORA"), Db->ValorParaMotor(QDateTime::currentDateTime(), TFieldType::ftDateTime));
    q.bindValue(QStringLiteral(":PST_ACT_ESTA"), QStringLiteral("M"));
    Db->Exec(q);
  }
  // Runs the dialog as the user: the values typed, then "Si"; returns the statement.
  QString Actualizar(const QList<QPair<const char*, QString>>& valores) {
    // The field list comes from the open dataset, so Abrir must have been called first.
    TLstCampos campos;
    TFrmGnUpdate::PLsGn_GenerarEstructura(*Qry, campos, true);
    TFrmGnUpdate d;
    d.FStDriverDB = Db->NombreMotor();
    // The answer is queued before the dialog is opened; the callback runs while
    // FboGn_EstructurarUpdate has it on screen. The result given here is mrNo, the opposite of the
    // button pressed, so a true return has to come from the click on "Si".
    Guion->ResponderModal(
        [&](QDialog&) {
          for (const auto& [campo, valor] : valores) Escribir(d, campo, valor);
          d.BtnSi->click();
        },
        mrNo);
    QString sql;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. After a failure the caller goes on with whatever `sql` holds.
    EXPECT_TRUE(d.FboGn_EstructurarUpdate(campos, {}, *Qry, sql, QStringLiteral("GRUPO"), true));
    return sql;
  }

  std::shared_ptr<TDialogosPrueba> Guion = std::make_shared<TDialogosPrueba>();
  std::shared_ptr<IServicioDialogos> Anterior;
  std::unique_ptr<TMotor> Db;
  std::shared_ptr<TServidorAplicacion> Servidor;
  std::unique_ptr<TLocalConnection> Conexion;
  // Declared after Conexion and Servidor, so it is destroyed before them: members go in reverse
  // order, and the dataset holds a plain pointer to the connection.
  std::unique_ptr<SClientDataSet> Qry;
};

}  // namespace

TEST_P(PruebaGnUpdate, ListaDeCamposDeLaTablaPrincipal) {
  // The main table is named in lower case on purpose: it must still match the NM_CONTR of the
  // statement.
  Abrir(QStringLiteral("SELECT C.COD_EMPR, C.COD_EMPL, C.NRO_CONT, C.COD_CARG, C.COD_AREA, C.FEC_RETI, C.SAL_BASI,\r\n"
                       "C.ACT_USUA, E.NOM_EMPR, C.COD_CCOS\r\nFROM NM_CONTR C, GN_EMPRE E\r\nWHERE C.COD_EMPR = E.COD_EMPR"),
        QStringLiteral("nm_contr"));
  Qry->FieldByName(QStringLiteral("COD_CARG"))->SetDisplayLabel(QStringLiteral("Cargo"));
  Qry->FieldByName(QStringLiteral("COD_CCOS"))->SetVisible(false);
  TLstCampos campos;
  TFrmGnUpdate::PLsGn_GenerarEstructura(*Qry, campos, false);
  // NOM_EMPR is not a column of NM_CONTR, COD_CCOS is hidden, COD_EMPR and ACT_USUA are never offered;
  // an exact decimal (SAL_BASI) is a number like the others.
  const TLstCampos esperados = {{"COD_EMPL", "COD_EMPL", "N", ""}, {"NRO_CONT", "NRO_CONT", "S", ""},
                                {"COD_CARG", "Cargo", "S", ""},    {"COD_AREA", "COD_AREA", "N", ""},
                                {"FEC_RETI", "FEC_RETI", "D", ""}, {"SAL_BASI", "SAL_BASI", "N", ""}};
  EXPECT_EQ(campos, esperados);
  TFrmGnUpdate::PLsGn_LiberarEstructura(campos);
  EXPECT_TRUE(campos.isEmpty());

  // A calculated field named like a column of the table is no column of the dataset's rows.
  Qry->Close();
  // The fields are created by hand from the definitions, while the dataset is closed, so that a
  // calculated one can be added beside them before it opens again.
  for (const TFieldDef& fd : Qry->FieldDefs().Items()) fd.CreateField(Qry.get(), Qry.get());
  auto* calc = new TStringField(Qry.get());
  calc->SetFieldName(QStringLiteral("COD_TNOM"));
  calc->SetFieldKind(TFieldKind::fkCalculated);
  calc->SetSize(10);
  calc->SetDataSet(Qry.get());
  Qry->Open();
  // Label and visibility were set on the earlier field objects; these are new ones, so both are
  // set again to expect the same list.
  Qry->FieldByName(QStringLiteral("COD_CARG"))->SetDisplayLabel(QStringLiteral("Cargo"));
  Qry->FieldByName(QStringLiteral("COD_CCOS"))->SetVisible(false);
  TFrmGnUpdate::PLsGn_GenerarEstructura(*Qry, campos, false);
  EXPECT_EQ(campos, esperados);

  // The main table from the statement when the dataset names none.
  Qry->Close();
  // Removes the fields created by hand above; they belong to the NM_CONTR statement and not to the
  // one opened next.
  Qry->Fields().Clear();
  Abrir(QStringLiteral("SELECT * FROM GN_EMPRE WHERE COD_EMPR = 1"));
  // The list still holds the six NM_CONTR entries from the previous call. Finding INI_EMPR first
  // shows that the call starts a new list instead of appending.
  TFrmGnUpdate::PLsGn_GenerarEstructura(*Qry, campos, false);
  EXPECT_EQ(campos.first().Campo, "INI_EMPR");
  // A main table that is no plain name never reaches a statement.
  Qry->SetSMainTable(QStringLiteral("GN_EMPRE; DROP TABLE NM_CONTR"));
  EXPECT_THROW(TFrmGnUpdate::PLsGn_GenerarEstructura(*Qry, campos, false), Exception);
  EXPECT_TRUE(Db->TablaExiste(QStringLiteral("NM_CONTR")));
}

TEST_P(PruebaGnUpdate, UnaTablaCambiaSoloLasFilasSeleccionadas) {
  const QString where = QStringLiteral("WHERE C.COD_EMPR = 2 AND C.COD_AREA IS NOT NULL AND C.COD_EMPL < 50000000");
  Abrir(QStringLiteral("SELECT C.* FROM NM_CONTR C ") + where + QStringLiteral(" ORDER BY C.COD_EMPL"));
  // The same condition run straight on the engine gives the rows that the update is expected to
  // touch.
  const QStringList elegidas = Claves(QStringLiteral("SELECT COD_EMPR, COD_EMPL, NRO_CONT FROM NM_CONTR C ") + where);
  ASSERT_GT(elegidas.size(), 0);
  const TFilas antes = Filas();
  // Together with the check above, this makes sure there are rows inside and outside the
  // selection; otherwise one branch of the final loop would test nothing.
  ASSERT_GT(antes.size(), size_t(elegidas.size()));

  // Typed the way a user would: a quote in lower-case text, a day-first date and a decimal comma.
  // The statement must hold 'O''GRANTE', '2025-12-31' and 1500000.50. It must also lose the alias
  // C and the ORDER BY of the query.
  const QString sql = Actualizar({{"COD_CARG", QStringLiteral("o'grante")}, {"COD_AREA", QStringLiteral("77")},
                                  {"FEC_RETI", QStringLiteral("31/12/2025")}, {"SAL_BASI", QStringLiteral("1500000,50")}});
  // In grid order; a name holding a keyword is data like any other.
  EXPECT_EQ(sql.toStdString(),
            QString::fromUtf8("UPDATE NM_CONTR\r\nSET FEC_RETI = '2025-12-31', \r\nCOD_CARG = 'O''GRANTE', \r\n"
                              "COD_AREA = 77, \r\nSAL_BASI = 1500000.50, \r\nACT_USUA = :PST_COD_USUA,\r\nACT_HORA = :PDT_ACT_HORA,\r\n"
                              "ACT_ESTA = :PST_ACT_ESTA\r\n"
                              "WHERE COD_EMPR = 2 AND COD_AREA IS NOT NULL AND COD_EMPL < 50000000")
                .toStdString());
  Ejecutar(sql);

  const TFilas despues = Filas();
  // Fatal, since the loop looks up each key in the earlier snapshot and at() throws for a key that
  // was not there.
  ASSERT_EQ(despues.size(), antes.size());
  for (const auto& [k, v] : despues) {
    SCOPED_TRACE(k.toStdString());
    if (elegidas.contains(k))
      EXPECT_EQ(v, QStringList({QString::fromUtf8("O'GRANTE"), "77", "2025-12-31", "GRUPO", "M"}));
    else
      EXPECT_EQ(v, antes.at(k));
  }
}

TEST_P(PruebaGnUpdate, UnaUnionCambiaSoloLasFilasSeleccionadas) {
  // Company 4 works in dollars: its contracts, and among them those with an area.
  const QString from = QStringLiteral("FROM NM_CONTR C, GN_EMPRE E\r\nWHERE C.COD_EMPR = E.COD_EMPR AND E.COD_MONE = 2\r\n"
                                      "AND C.COD_AREA IS NOT NULL");
  Abrir(QStringLiteral("SELECT C.COD_EMPR, C.COD_EMPL, C.NRO_CONT, C.COD_CARG, E.NOM_EMPR\r\n") + from +
            QStringLiteral("\r\nORDER BY C.COD_EMPL"),
        QStringLiteral("NM_CONTR"));
  const QStringList elegidas = Claves(QStringLiteral("SELECT C.COD_EMPR, C.COD_EMPL, C.NRO_CONT ") + from);
  ASSERT_GT(elegidas.size(), 0);
  const TFilas antes = Filas();

  // COD_CARG is the single value typed, so in the selected rows area and retirement date must keep
  // their old values while the audit columns change.
  const QString sql = Actualizar({{"COD_CARG", QStringLiteral("o'neil")}});
  // The full text is not compared for a join. What matters is that the updated table has its own
  // alias, MNTB, and is tied to the C of the query by the contract number; the rows checked below
  // prove the rest.
  EXPECT_TRUE(sql.startsWith("UPDATE NM_CONTR AS MNTB\r\n")) << sql.toStdString();
  EXPECT_TRUE(sql.contains("MNTB.NRO_CONT = C.NRO_CONT)")) << sql.toStdString();
  Ejecutar(sql);

  const TFilas despues = Filas();
  int cambiadas = 0;
  for (const auto& [k, v] : despues) {
    SCOPED_TRACE(k.toStdString());
    const QStringList& a = antes.at(k);
    if (elegidas.contains(k)) {
      ++cambiadas;
      EXPECT_EQ(v, QStringList({"O'NEIL", a[1], a[2], "GRUPO", "M"}));
    } else {
      EXPECT_EQ(v, a);
    }
  }
  // The loop walks over table rows, so a selected key missing from the table would go unnoticed
  // there. The count catches it.
  EXPECT_EQ(cambiadas, elegidas.size());
}

TEST_P(PruebaGnUpdate, UnValorQueNoCabeSeNombraYNadaSeConstruye) {
  Abrir(QStringLiteral("SELECT * FROM NM_CONTR WHERE COD_EMPR = 3"));
  TLstCampos campos;
  TFrmGnUpdate::PLsGn_GenerarEstructura(*Qry, campos, false);
  // Each against the dataset's own column; the good value typed with it is not applied alone.
  const QList<QPair<const char*, const char*>> malos = {
      {"COD_CARG", "El valor \"ABCDEFGHIJK\" de \"COD_CARG\" tiene 11 caracteres y el campo admite 10."},
      {"COD_CCOS", "El valor \"40000\" de \"COD_CCOS\" no cabe: el campo admite de -32768 a 32767."},
      {"SAL_BASI", "El valor \"12345678901234\" de \"SAL_BASI\" no cabe: el campo admite 13 dígitos enteros y 2 decimales."},
      {"COD_AREA", "El valor \"doce\" de \"COD_AREA\" no es un número."},
  };
  const QMap<QString, QString> valores = {{"COD_CARG", "ABCDEFGHIJK"}, {"COD_CCOS", "40000"}, {"SAL_BASI", "12345678901234"},
                                          {"COD_AREA", "doce"}};
  // One dialog serves all the attempts: a refused "Si" leaves it open, so the loop runs inside a
  // single modal answer.
  TFrmGnUpdate d;
  d.FStDriverDB = Db->NombreMotor();
  Guion->ResponderModal(
      [&](QDialog&) {
        Escribir(d, "TIP_CONT", QStringLiteral("F"));
        for (const auto& [campo, mensaje] : malos) {
          SCOPED_TRACE(campo);
          // Forgets the texts already shown, so the comparison sees the message of this attempt
          // alone.
          Guion->Limpiar();
          Escribir(d, campo, valores.value(QString::fromLatin1(campo)));
          d.BtnSi->click();
          EXPECT_TRUE(d.isVisible());
          EXPECT_EQ(Guion->TextosMostrados(), QStringList({QString::fromUtf8(mensaje)}));
          // The bad value is emptied before the next one is typed; otherwise two cells would be
          // wrong at once and the message could name the earlier one.
          Escribir(d, campo, {});
        }
        // Values exactly at the limits: ten characters where eleven were refused, and thirteen
        // whole digits with two decimals where fourteen whole digits were refused. TIP_CONT still
        // holds the F typed before the loop.
        Escribir(d, "COD_CARG", QStringLiteral("ABCDEFGHIJ"));
        Escribir(d, "SAL_BASI", QStringLiteral("9999999999999.99"));
        d.BtnSi->click();
      },
      mrNo);
  QString sql;
  ASSERT_TRUE(d.FboGn_EstructurarUpdate(campos, {}, *Qry, sql, QStringLiteral("GRUPO"), false));
  EXPECT_TRUE(sql.contains("COD_CARG = 'ABCDEFGHIJ'")) << sql.toStdString();
  EXPECT_TRUE(sql.contains("TIP_CONT = 'F'")) << sql.toStdString();
  EXPECT_TRUE(sql.contains("SAL_BASI = 9999999999999.99")) << sql.toStdString();
  Ejecutar(sql);
  auto cuenta = [&](const QString& sql) {
    QSqlQuery q = Db->Ejecutar(sql);
    return q.next() ? q.value(0).toInt() : -1;
  };
  // The rows holding the amount are a subset of the company's rows, so equal counts mean that
  // every one of them took it, with no rounding of its fifteen digits.
  EXPECT_EQ(cuenta(QStringLiteral("SELECT COUNT(*) FROM NM_CONTR WHERE COD_EMPR = 3 AND SAL_BASI = 9999999999999.99")),
            cuenta(QStringLiteral("SELECT COUNT(*) FROM NM_CONTR WHERE COD_EMPR = 3")));
}

TEST_P(PruebaGnUpdate, ElServidorLigaLosParametrosDeLaConsulta) {
  // The module's own header query: its condition carries :PST_TIP_APLI.
  Qry->Close();
  Qry->Params().Clear();
  // Created before Abrir, because opening the dataset already needs the value.
  Qry->Params().CreateParam(TFieldType::ftString, QStringLiteral("PST_TIP_APLI")).SetValue(QStringLiteral("NM"));
  Abrir(QStringLiteral("SELECT A.* FROM PZ_ORBEL A WHERE A.COD_EMPR = 1 AND A.TIP_APLI = :PST_TIP_APLI"));
  auto cuenta = [&](const char* condicion) {
    QSqlQuery q = Db->Ejecutar(QStringLiteral("SELECT COUNT(*) FROM PZ_ORBEL WHERE ") + QString::fromLatin1(condicion));
    return q.next() ? q.value(0).toInt() : -1;
  };
  const int elegidas = cuenta("COD_EMPR = 1 AND TIP_APLI = 'NM'");
  // Rows outside the condition that already carry this user. It is a baseline taken before the
  // update; the last check expects the same number.
  const int otras = cuenta("NOT (COD_EMPR = 1 AND TIP_APLI = 'NM') AND ACT_USUA = 'GRUPO'");
  ASSERT_GT(elegidas, 0);
  ASSERT_GT(cuenta("NOT (COD_EMPR = 1 AND TIP_APLI = 'NM')"), 0);

  const QString sql = Actualizar({{"TIP_PERS", QStringLiteral("t")}});
  ASSERT_TRUE(sql.contains(":PST_TIP_APLI")) << sql.toStdString();
  // The fixture's Ejecutar binds the three audit parameters alone, so this statement takes the
  // server's route: the array is built from the user, the server's date and the dataset's own
  // parameters, which supply PST_TIP_APLI.
  const QVariantList arreglo =
      FArGn_ParametrosUpdate(sql, QStringLiteral("GRUPO"), Servidor->BuscarFechaServidor(), Qry->Params());
  ASSERT_EQ(arreglo.size(), 5);
  QVariantList r;
  QString e;
  ASSERT_EQ(Servidor->EjecutarSQL(arreglo, r, e), 0) << e.toStdString();
  // On success the call returns 0 and the first result is the number of rows changed, which must
  // equal the rows counted beforehand.
  EXPECT_EQ(r.value(0).toInt(), elegidas);
  EXPECT_EQ(cuenta("COD_EMPR = 1 AND TIP_APLI = 'NM' AND TIP_PERS = 'T' AND ACT_USUA = 'GRUPO' AND ACT_ESTA = 'M'"), elegidas);
  EXPECT_EQ(cuenta("NOT (COD_EMPR = 1 AND TIP_APLI = 'NM') AND ACT_USUA = 'GRUPO'"), otras);
}

QVX_INSTANTIAR_MOTORES(PruebaGnUpdate);

// ---- the dialog alone

namespace {

// Fixture for the dialog without a database or connection. SetUp always installs the script here,
// so TearDown restores without a check.
class PruebaDialogoUpdate : public ::testing::Test {
 protected:
  void SetUp() override { Anterior = FijarDialogos(Guion); }
  void TearDown() override { FijarDialogos(Anterior); }
  std::shared_ptr<TDialogosPrueba> Guion = std::make_shared<TDialogosPrueba>();
  std::shared_ptr<IServicioDialogos> Anterior;
  // The tests address these by position, from 0 to 3. Googletest builds a new fixture for each
  // test, so values the dialog leaves in the list do not reach the next one.
  TLstCampos Campos = {{"COD_CARG", "Cargo del empleado", "S", ""},
                       {"COD_AREA", QString::fromUtf8("Área"), "N", ""},
                       {"FEC_RETI", "Fecha de retiro", "D", ""},
                       {"NOM_CARG", "Nombre del cargo", "S", ""}};
};

}  // namespace

TEST_F(PruebaDialogoUpdate, TextosRejillaYBusqueda) {
  TFrmGnUpdate d;
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Quorvex %1 - Actualización en Grupo.").arg(QDate::currentDate().year()));
  EXPECT_EQ(d.LblPregunta->text(), QString::fromUtf8("Desea Continuar con La Actualización en  Grupo"));
  EXPECT_EQ(d.BtnSi->text(), "Si");
  EXPECT_EQ(d.BtnNo->text(), "No");
  // The blocked name is given in lower case and must still remove FEC_RETI. Three rows remain, and
  // NOM_CARG moves from row 3 to row 2.
  d.Llenar(Campos, {QStringLiteral("fec_reti")}, true);
  ASSERT_EQ(d.GrdCampos->rowCount(), 3) << "a blocked field is not offered";
  QStringList titulos;
  for (int c = 0; c < 4; ++c) titulos << d.GrdCampos->horizontalHeaderItem(c)->text();
  EXPECT_EQ(titulos, QStringList({"DESCRIPCION", "CAMPO", "TIPO", "VALOR"}));
  // Only the description and the value can be selected; only the value edited.
  for (int c = 0; c < 4; ++c) {
    const Qt::ItemFlags f = d.GrdCampos->item(0, c)->flags();
    EXPECT_EQ(bool(f & Qt::ItemIsSelectable), c == TFrmGnUpdate::cDescripcion || c == TFrmGnUpdate::cValor) << c;
    EXPECT_EQ(bool(f & Qt::ItemIsEditable), c == TFrmGnUpdate::cValor) << c;
  }
  // Typing in the search box goes to the first description holding the text, in any case.
  QTest::keyClicks(d.EdtBuscar, QStringLiteral("CARGO"));
  // Rows 0 and 2 both contain "cargo"; the first one wins.
  EXPECT_EQ(d.GrdCampos->currentRow(), 0);
  d.EdtBuscar->setText(QStringLiteral("nombre"));
  EXPECT_EQ(d.GrdCampos->currentRow(), 2);
  EXPECT_EQ(d.GrdCampos->currentColumn(), TFrmGnUpdate::cDescripcion);
  // A search without a match returns false and leaves the current cell where it was.
  EXPECT_FALSE(d.Buscar(QStringLiteral("salario")));
  EXPECT_EQ(d.GrdCampos->currentRow(), 2);
  // For a statement, a field without type letter offers no value to type (it would be left out).
  TFrmGnUpdate s;
  // The added field has an empty type letter and lands on row 4. The last argument says whether
  // the values are for a statement; the same list filled with false makes that cell editable
  // again.
  s.Llenar(Campos + TLstCampos{{"SAL_BASI", "Salario", "", ""}}, {}, false, true);
  EXPECT_FALSE(s.GrdCampos->item(4, TFrmGnUpdate::cValor)->flags() & Qt::ItemIsEditable);
  EXPECT_TRUE(s.GrdCampos->item(3, TFrmGnUpdate::cValor)->flags() & Qt::ItemIsEditable);
  s.Llenar(Campos + TLstCampos{{"SAL_BASI", "Salario", "", ""}}, {}, false, false);
  EXPECT_TRUE(s.GrdCampos->item(4, TFrmGnUpdate::cValor)->flags() & Qt::ItemIsEditable) << "the caller applies pairs itself";

  // Text values are taken in upper case; numbers as typed.
  d.GrdCampos->item(0, TFrmGnUpdate::cValor)->setText(QStringLiteral("jefe"));
  d.GrdCampos->item(1, TFrmGnUpdate::cValor)->setText(QStringLiteral("7"));
  // This dialog was filled with true as third argument, which turns text into upper case. With
  // false, as in later tests, "Analista" stays as typed.
  EXPECT_EQ(d.Campos()[0].Valor, "JEFE");
  EXPECT_EQ(d.Campos()[1].Valor, "7");
}

TEST_F(PruebaDialogoUpdate, DesdeElTeclado) {
  TFrmGnUpdate d;
  d.Llenar(Campos, {}, false);
  d.show();
  // Focus checks hold only in the active window, so it is activated before any key is sent.
  QApplication::setActiveWindow(&d);
  d.EdtBuscar->setFocus();
  QTest::keyClicks(d.EdtBuscar, QStringLiteral("retiro"));
  // Enter in the search box moves on to the value cell of the row found, ready for typing.
  QTest::keyClick(d.EdtBuscar, Qt::Key_Return);
  EXPECT_TRUE(d.isVisible()) << "Enter in the search box closes nothing";
  EXPECT_TRUE(d.GrdCampos->hasFocus());
  EXPECT_EQ(d.GrdCampos->currentRow(), 2);
  EXPECT_EQ(d.GrdCampos->currentColumn(), TFrmGnUpdate::cValor);
  // Typing on the value cell edits it; Enter keeps it.
  QTest::keyClick(d.GrdCampos, Qt::Key_3);
  // The 3 just sent both opens the editor and becomes its first character, so the remaining text
  // starts at "1/12/2025" and the whole reads 31/12/2025.
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, d.GrdCampos);
  QTest::keyClicks(editor, QStringLiteral("1/12/2025"));
  ASSERT_TRUE(qobject_cast<QLineEdit*>(editor)) << editor->metaObject()->className();
  EXPECT_EQ(qobject_cast<QLineEdit*>(editor)->text(), "31/12/2025");
  QTest::keyClick(editor, Qt::Key_Return);
  // Qt's item delegate commits and closes the editor on Enter through queued calls, so the value
  // is in the cell after the event loop has run.
  QApplication::processEvents();
  EXPECT_EQ(d.Campos()[2].Valor, "31/12/2025");
  // Left from the value jumps over type and name to the description; right comes back.
  QTest::keyClick(d.GrdCampos, Qt::Key_Left);
  EXPECT_EQ(d.GrdCampos->currentColumn(), TFrmGnUpdate::cDescripcion);
  QTest::keyClick(d.GrdCampos, Qt::Key_Right);
  EXPECT_EQ(d.GrdCampos->currentColumn(), TFrmGnUpdate::cValor);
  // Tab leaves the grid for "Si", then "No".
  QTest::keyClick(d.GrdCampos, Qt::Key_Tab);
  EXPECT_TRUE(d.BtnSi->hasFocus());
  QTest::keyClick(d.BtnSi, Qt::Key_Tab);
  EXPECT_TRUE(d.BtnNo->hasFocus());
}

TEST_F(PruebaDialogoUpdate, SiSinValoresDiceYSeQueda) {
  TFrmGnUpdate d;
  // A marker value: it shows whether the call wrote to its output.
  QString cambios = QStringLiteral("previo");
  // First "Si" with nothing typed: the message, and the dialog stays; then a value and "Si".
  Guion->ResponderModal(
      [&](QDialog&) {
        d.BtnSi->click();
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(Guion->TextosMostrados(), QStringList({"No Existen Modificaciones Para Actualizar!!!"}));
        d.GrdCampos->item(1, TFrmGnUpdate::cValor)->setText(QStringLiteral("12"));
        d.GrdCampos->item(3, TFrmGnUpdate::cValor)->setText(QStringLiteral("Analista"));
        d.BtnSi->click();
      },
      mrNo);
  // Rows 1 and 3 were filled, so the pairs come out in list order, joined by a comma, and the
  // empty fields are left out.
  EXPECT_TRUE(d.FboGn_EstructurarCambios(Campos, cambios, false));
  EXPECT_EQ(cambios, "COD_AREA=12,NOM_CARG=Analista");
  EXPECT_EQ(Campos[1].Valor, "12") << "the values stay in the list";

  // A value still in the cell's editor when "Si" is pressed counts, even when it is the only one.
  for (TArregloCampos& c : Campos) c.Valor.clear();
  // Forgets the message of the first part, because the check below expects that no text was shown
  // this time.
  Guion->Limpiar();
  Guion->ResponderModal(
      [&](QDialog&) {
        // Opens a real editor and leaves it open. click() does not move the focus, so the text is
        // not committed by leaving the cell: the dialog has to collect it when "Si" is pressed.
        d.GrdCampos->editItem(d.GrdCampos->item(0, TFrmGnUpdate::cValor));
        auto* editor = d.GrdCampos->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->setText(QStringLiteral("Jefe"));
        d.BtnSi->click();
      },
      mrNo);
  EXPECT_TRUE(d.FboGn_EstructurarCambios(Campos, cambios, false));
  EXPECT_EQ(cambios, "COD_CARG=Jefe");
  EXPECT_TRUE(Guion->TextosMostrados().isEmpty()) << Guion->TextosMostrados().join("|").toStdString();

  // "No" builds nothing.
  Guion->ResponderModal([&](QDialog&) { d.BtnNo->click(); }, mrYes);
  cambios = QStringLiteral("previo");
  // The list still holds "Jefe" from the previous run, so there is something to apply, and "No"
  // must still return false and leave the output alone.
  EXPECT_FALSE(d.FboGn_EstructurarCambios(Campos, cambios, false));
  EXPECT_EQ(cambios, "previo");
}

TEST_F(PruebaDialogoUpdate, UnValorRechazadoSeNombraYElDialogoSigue) {
  TFrmGnUpdate d;
  d.FStDriverDB = QStringLiteral("SQLITE");
  // This dataset has no server and is never opened, so the refusal of "doce" rests on the type
  // letter N in the list, not on a column of the dataset.
  SClientDataSet qry;
  qry.SetCommandText(QStringLiteral("SELECT * FROM NM_CONTR"));
  QString sql = QStringLiteral("previo");
  Guion->ResponderModal(
      [&](QDialog&) {
        d.GrdCampos->item(0, TFrmGnUpdate::cValor)->setText(QStringLiteral("drop it"));
        d.GrdCampos->item(1, TFrmGnUpdate::cValor)->setText(QStringLiteral("doce"));
        d.BtnSi->click();
        EXPECT_TRUE(d.isVisible());
        // The message names the field by its description. "drop it" in the text field raises no
        // message: it is plain data.
        EXPECT_EQ(Guion->TextosMostrados(), QStringList({QString::fromUtf8("El valor \"doce\" de \"Área\" no es un número.")}));
        d.BtnNo->click();
      },
      mrYes);
  EXPECT_FALSE(d.FboGn_EstructurarUpdate(Campos, {}, qry, sql, QStringLiteral("ADMIN"), false));
  EXPECT_EQ(sql, "previo");

  // A join whose dataset has no key fields is refused before the dialog opens.
  qry.SetCommandText(QStringLiteral("SELECT C.*, E.NOM_EMPR FROM NM_CONTR C, GN_EMPRE E WHERE C.COD_EMPR = E.COD_EMPR"));
  qry.SetSMainTable(QStringLiteral("NM_CONTR"));
  // No modal answer is queued for this call, because the exception has to come before any dialog
  // is shown.
  EXPECT_THROW(d.FboGn_EstructurarUpdate(Campos, {}, qry, sql, QStringLiteral("ADMIN"), false), Exception);
  EXPECT_EQ(Guion->Pendientes(), 0);
}

TEST_F(PruebaDialogoUpdate, SinRecortesDe8A12Puntos) {
  // The font size is shared by the whole module, so it is put back at the end. The checks in the
  // loop are non-fatal, and a failed one does not skip that step.
  const double antes = TamanoFuenteModulo();
  for (double pt : {8.0, 10.0, 12.0}) {
    FijarTamanoFuenteModulo(pt);
    // A new dialog for each size, built after the size is set, so its layout is computed with that
    // font from the start.
    TFrmGnUpdate d;
    d.Llenar(Campos, {}, false);
    EsperarSinRecortes(d, "GnUpdate");
    const QHeaderView* h = d.GrdCampos->horizontalHeader();
    const QFontMetrics fm(d.GrdCampos->font());
    EXPECT_GE(h->sectionSize(TFrmGnUpdate::cDescripcion), fm.horizontalAdvance(QStringLiteral("Cargo del empleado"))) << pt;
    if (pt == 8.0) Capturar(d, QStringLiteral("gnupdate"));
  }
  FijarTamanoFuenteModulo(antes);
}
