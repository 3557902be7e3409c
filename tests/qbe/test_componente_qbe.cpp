// The query-by-example button over a real client dataset, through the in-process application
// server on SQLite and PostgreSQL: the dialog driven as a user drives it, the rows the dataset
// reopens with, the additional-filter joins, typed values that try to leave their condition, the
// error text, statements with explicit joins, and the filter description for reports.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "BasesPrueba.h"
#include "DPzOrbel.h"
#include "FormatoFecha.h"
#include "Dialogos.h"
#include "QAnFiltro.h"
#include "QQBE.h"
#include "QSDBQbe.h"
#include "QsCodigos.h"
#include "QuorvexDate.h"
#include "Rutas.h"
#include "SClientDataSet.h"
#include "ServidorAplicacion.h"

// The fixture builds a whole chain for one engine: a database, an application server over it, a
// local connection, a client dataset and the query button on a form. A test queues a script for
// the modal dialog, clicks the button, and the script then fills in and accepts the dialog while
// the click is still being handled. When the click returns, the rows of the dataset are compared
// with counts read over a separate database connection. PrintTo stands in the global namespace
// beside QString so that gtest finds it and prints readable text when a comparison fails.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

std::string U(const QString& s) { return s.toStdString(); }

// The level-assignment master statement: header rows of one application type.
const QString KMaestro = SentenciaPzOrbel().join("\r\n") + "\r\n";

// The same rows, for counting straight from the database.
const char* const KCabeceras =
    "A.COD_ARBO = -1 AND A.IDE_ARBO = '-1' AND A.RMT_NIVE = -1 AND A.COD_CCOS = 0 AND A.COD_AREA = 0 "
    "AND A.COD_CENP = 0 AND A.TIP_APLI = 'NM'";

// Column 3 of the grid holds the column reference, such as "A.ACT_HORA", and is matched exactly. A
// missing row is reported as a failure, but row 0 is returned so the dialog script can go on and
// close the dialog.
int Fila(const TQQBE& q, const char* campo) {
  for (int r = 0; r < q.GrdQbe->rowCount(); ++r)
    if (q.GrdQbe->Texto(r, 3) == QLatin1String(campo)) return r;
  ADD_FAILURE() << "no row for " << campo;
  return 0;
}

// Types into a criterion cell as a user would: the click opens the cell's editor, and the text
// replaces what was selected in it. With an empty text nothing is typed and the cell is just left
// in edit mode, which the operator combo and the calendar steps rely on.
void Escribir(TGrillaQbe* g, int fila, const QString& texto) {
  g->window()->activateWindow();
  g->scrollToItem(g->item(fila, TGrillaQbe::ColumnaCriterio));
  // The click goes to a position, so the scroll has to take effect before the cell's rectangle is
  // computed.
  QApplication::processEvents();
  QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                    g->visualRect(g->model()->index(fila, TGrillaQbe::ColumnaCriterio)).center());
  QLineEdit* e = g->Editor();
  ASSERT_NE(e, nullptr);
  e->selectAll();
  QTest::keyClicks(e, texto);
}

// Runs each test once per database engine. Forma owns the dataset and the button and is declared
// after the connection and the server, so it is destroyed before them and the dataset never
// outlives its connection.
class PruebaComponenteQbe : public PruebaMotor {
 protected:
  void SetUp() override {
    PruebaMotor::SetUp();
    // A skip or a fatal failure in the base SetUp only returns from that function. Without this
    // check the lines below would go on without a usable database.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(Temp.isValid());
    FijarCarpetaBase(Temp.path());
    Dlg = std::make_shared<TDialogosPrueba>();
    Anterior = FijarDialogos(Dlg);
    Srv = std::make_shared<TServidorAplicacion>(Base->Config());
    Cnx = std::make_unique<TLocalConnection>(Srv);
    Cnx->Open();
    // A second connection, apart from the server's, used to prepare rows and to count them without
    // going through the code under test.
    Db = Base->Conectar();

    Qry = new SClientDataSet(&Forma);
    Qry->setObjectName(QStringLiteral("QryPzOrbel"));
    Qry->SetRemoteServer(Cnx.get());
    Qry->SetProviderName(QStringLiteral("DtsPPzOrbel"));
    Qry->SetSMainTable(QStringLiteral("PZ_ORBEL"));
    Qry->SetCommandText(KMaestro);
    // A placeholder value. The callback below must change it to "NM" before the dataset opens, or
    // the row counts in the tests would not match.
    Qry->Params().CreateParam(TFieldType::ftString, QStringLiteral("PST_TIP_APLI")).SetAsString(QStringLiteral("XX"));

    Qbe = new TQSDBQbe(&Forma);
    Qbe->setObjectName(QStringLiteral("QbeOrbel"));
    Qbe->SetDataset(Qry);
    Qbe->SetTag(1);
    Qbe->FCodEmpr = QStringLiteral("1");
    // The form sets the application type when the statement is rebuilt.
    Qbe->OnSetupParametros = [this] {
      // Counted so that a test can check that one search rebuilds the statement once.
      ++Preparaciones;
      Qry->Params().ParamByName(QStringLiteral("PST_TIP_APLI")).SetAsString(QStringLiteral("NM"));
    };
    Qbe->Inicializar(true);  // audit mode: the audit columns are offered too
    // An empty extra condition opens the dataset with every header row of company 1, the starting
    // point of the tests.
    Qbe->Kquery(QString());
    Forma.show();
  }
  void TearDown() override {
    // After a skipped SetUp no service was replaced, so there is nothing to put back.
    if (Anterior) FijarDialogos(Anterior);
    FijarCarpetaBase(QString());
  }

  // The condition is pasted after WHERE and refers to the table as A. The result is -1 if no row
  // comes back, a value that no record count can equal.
  int Contar(const QString& condicion, const QVariantList& args = {}) {
    QSqlQuery q = Db->Ejecutar(QStringLiteral("SELECT COUNT(*) FROM PZ_ORBEL A WHERE ") + condicion, args);
    return q.next() ? q.value(0).toInt() : -1;
  }
  int TodasLasFilas() { return Contar(QStringLiteral("1=1")); }
  // The first column of the first row, or an invalid QVariant if the query returns nothing.
  QVariant Primero(const QString& sql) {
    QSqlQuery q = Db->Ejecutar(sql);
    return q.next() ? q.value(0) : QVariant();
  }

  // Clicks the button with `accion` as the user's part in the dialog.
  void Consultar(const std::function<void(TQQBE&)>& accion) {
    // The action is copied because it runs later, when the click opens the dialog. The click
    // returns only after the dialog has closed and the search is done, so callers can check the
    // dataset at once. Rejected applies if the action leaves the dialog open.
    Dlg->ResponderModal([accion](QDialog& d) { accion(static_cast<TQQBE&>(d)); }, QDialog::Rejected);
    QTest::mouseClick(Qbe, Qt::LeftButton);
  }

  // Every row of the dataset is a header row of company 1.
  void SoloEmpresaUno() {
    // Moves the dataset's cursor to the end. A failed ASSERT here leaves this helper only, not the
    // test that called it.
    for (Qry->First(); !Qry->Eof(); Qry->Next()) {
      ASSERT_EQ(Qry->FieldByName(QStringLiteral("COD_EMPR"))->AsInteger(), 1);
      ASSERT_EQ(Qry->FieldByName(QStringLiteral("TIP_APLI"))->AsString().trimmed(), QStringLiteral("NM"));
    }
  }

  QTemporaryDir Temp;
  std::shared_ptr<TDialogosPrueba> Dlg;
  std::shared_ptr<IServicioDialogos> Anterior;
  std::shared_ptr<TServidorAplicacion> Srv;
  std::unique_ptr<TLocalConnection> Cnx;
  std::unique_ptr<TMotor> Db;
  QWidget Forma;
  SClientDataSet* Qry = nullptr;
  TQSDBQbe* Qbe = nullptr;
  int Preparaciones = 0;
};

TEST_P(PruebaComponenteQbe, ButtonDialogAndDateCriterionReopenTheRightRows) {
  const QString cab = QString::fromLatin1(KCabeceras);
  ASSERT_EQ(Qry->RecordCount(), Contar(cab + " AND A.COD_EMPR = 1"));
  // With more than two rows to start from, the two found later show that the criterion really
  // narrowed the result.
  ASSERT_GT(Qry->RecordCount(), 2);
  // Two header rows of company 1 and one of company 2 were touched on a later day.
  const QString tocar = QStringLiteral("UPDATE PZ_ORBEL SET ACT_HORA = ? WHERE COD_EMPR = ? AND COD_EMPL = ? AND ") +
                        QString(cab).remove(QStringLiteral("A."));
  // The engines store date-times differently, so the value is converted for the one in use before
  // it is bound.
  const QVariant cuando = Db->ValorParaMotor(QDateTime(QDate(2025, 6, 5), QTime(10, 30)), TFieldType::ftDateTime);
  QList<double> tocados;
  {
    QSqlQuery q = Db->Ejecutar(QStringLiteral("SELECT A.COD_EMPR, A.COD_EMPL FROM PZ_ORBEL A WHERE ") + cab +
                               QStringLiteral(" AND A.TIP_PERS = 'E' ORDER BY A.COD_EMPR, A.COD_EMPL"));
    // The rows are copied out first, so the updates do not run while the result is still being
    // read.
    QList<std::pair<int, double>> filas;
    while (q.next()) filas << std::pair{q.value(0).toInt(), q.value(1).toDouble()};
    int uno = 0;
    bool dos = false;
    for (const auto& [empresa, empleado] : filas) {
      if (empresa == 1 && uno < 2) {
        Db->Ejecutar(tocar, {cuando, empresa, empleado});
        tocados << empleado;
        ++uno;
      } else if (empresa == 2 && !dos) {
        // This row of company 2 gets the same date as the other two. If the search lost its
        // company condition, it would come back as a third row.
        Db->Ejecutar(tocar, {cuando, empresa, empleado});
        dos = true;
      }
    }
    ASSERT_EQ(tocados.size(), 2);
    ASSERT_TRUE(dos);
  }
  const int antes = Preparaciones;

  // Two dialogs open in this search, the calendar from inside the query dialog, so the query
  // dialog's script must be queued first and the calendar's second.
  Dlg->ResponderModal(
      [](QDialog& d) {
        auto& q = static_cast<TQQBE&>(d);
        const int fila = Fila(q, "A.ACT_HORA");
        // ">= " from the operator combo, then the date from the calendar on the type cell.
        Escribir(q.GrdQbe, fila, QString());
        // Four steps down the operator list reach ">= ".
        for (int i = 0; i < 4; ++i) QTest::keyClick(q.CmbOperadores, Qt::Key_Down);
        const QRect tipo = q.GrdQbe->visualRect(q.GrdQbe->model()->index(fila, 2));
        QTest::mouseClick(q.GrdQbe->viewport(), Qt::LeftButton, {}, tipo.center());
        QTest::mouseDClick(q.GrdQbe->viewport(), Qt::LeftButton, {}, tipo.center());
        QTest::mouseRelease(q.GrdQbe->viewport(), Qt::LeftButton, {}, tipo.center());
        EXPECT_EQ(q.GrdQbe->Texto(fila, 1), QStringLiteral(">=  '05/06/2025'"));
        // Return in the search box accepts the dialog, just as the button does in other tests.
        QTest::keyClick(q.EdtBuscar, Qt::Key_Return);
      },
      QDialog::Rejected);
  Dlg->ResponderModal([](QDialog& d) { static_cast<TQuorvexDate&>(d).SetFecha(QDate(2025, 6, 5)); }, QDialog::Accepted);
  QTest::mouseClick(Qbe, Qt::LeftButton);

  // No text shown means there was neither an error nor the question about listing all records.
  EXPECT_TRUE(Dlg->TextosMostrados().isEmpty()) << U(Dlg->TextosMostrados().join("|"));
  ASSERT_TRUE(Qry->Active());
  EXPECT_EQ(Qry->RecordCount(), 2);
  SoloEmpresaUno();
  for (Qry->First(); !Qry->Eof(); Qry->Next()) {
    EXPECT_TRUE(tocados.contains(Qry->FieldByName(QStringLiteral("COD_EMPL"))->AsFloat()));
    EXPECT_EQ(Qry->FieldByName(QStringLiteral("ACT_HORA"))->AsDateTime().date(), QDate(2025, 6, 5));
  }
  // One more than before the click: the parameters were prepared exactly once for this search.
  EXPECT_EQ(Preparaciones, antes + 1);
  // simplified() turns line breaks and double spaces into one space, so the two spaces seen in the
  // cell do not matter here. The typed criterion comes last, after the marker and the company
  // condition.
  EXPECT_TRUE(Qry->CommandText().simplified().endsWith(
      QStringLiteral("AND 1=1 AND A.COD_EMPR = 1 and (A.ACT_HORA >= '05/06/2025')")))
      << U(Qry->CommandText());
  // The criterion is offered again on the next click; Cancel then keeps the rows.
  Consultar([](TQQBE& q) {
    EXPECT_EQ(q.GrdQbe->Texto(Fila(q, "A.ACT_HORA"), 1), QStringLiteral(">=  '05/06/2025'"));
    q.reject();
  });
  EXPECT_TRUE(Qry->Active());
  EXPECT_EQ(Qry->RecordCount(), 2);
}

TEST_P(PruebaComponenteQbe, ADateMeansTheSameDateInEveryFormatOnEveryEngine) {
  // Header rows of company 1 touched on 20 May 2025, two of them on 5 June.
  const QString cab = QString::fromLatin1(KCabeceras);
  const QString tocar = QStringLiteral("UPDATE PZ_ORBEL SET ACT_HORA = ? WHERE COD_EMPR = 1 AND ") + QString(cab).remove(QStringLiteral("A."));
  // All header rows of company 1 go to 20 May, and two of them then move to 5 June. If day and
  // month were swapped, 05/06 would be read as 6 May and ">=" would also take the May rows, so a
  // result of exactly two shows that the date was understood.
  Db->Ejecutar(tocar, {Db->ValorParaMotor(QDateTime(QDate(2025, 5, 20), QTime(9, 0)), TFieldType::ftDateTime)});
  QList<double> junio;
  {
    QSqlQuery q = Db->Ejecutar(QStringLiteral("SELECT A.COD_EMPL FROM PZ_ORBEL A WHERE A.COD_EMPR = 1 AND ") + cab +
                               QStringLiteral(" ORDER BY A.COD_EMPL"));
    while (q.next() && junio.size() < 2) junio << q.value(0).toDouble();
  }
  ASSERT_EQ(junio.size(), 2);
  for (double e : junio)
    Db->Ejecutar(tocar + QStringLiteral(" AND COD_EMPL = ?"),
                 {Db->ValorParaMotor(QDateTime(QDate(2025, 6, 5), QTime(10, 30)), TFieldType::ftDateTime), e});
  // The short date format is global, so it is saved here and put back after each format and at the
  // end.
  const QString formatoAntes = FormatoFechaCorta();

  const QDate cinco(2025, 6, 5);
  for (const char* f : kFormatosFechaQbe) {
    const QString formato = QString::fromLatin1(f);
    SCOPED_TRACE(f);
    Qbe->SetFormatoFecha(formato);
    // Picked in the calendar after ">= " from the operator combo, and typed by hand.
    for (bool elegida : {true, false}) {
      SCOPED_TRACE(elegida ? "picked" : "typed");
      Dlg->ResponderModal(
          [&](QDialog& d) {
            auto& q = static_cast<TQQBE&>(d);
            // The button offers the last criterion again, so each pass starts from an empty grid.
            q.Limpiar();
            const int fila = Fila(q, "A.ACT_HORA");
            if (elegida) {
              Escribir(q.GrdQbe, fila, QString());
              for (int i = 0; i < 4; ++i) QTest::keyClick(q.CmbOperadores, Qt::Key_Down);
              q.ElegirFecha(fila);
              EXPECT_EQ(q.GrdQbe->Texto(fila, 1), QStringLiteral(">=  '") + TextoFecha(cinco, formato) + QLatin1Char('\''));
            } else {
              Escribir(q.GrdQbe, fila, QStringLiteral(">= '") + TextoFecha(cinco, formato) + QLatin1Char('\''));
            }
            QTest::mouseClick(q.BtnAceptar, Qt::LeftButton);
          },
          QDialog::Rejected);
      // Queued only for the pass that opens the calendar, since the typed pass would not use it,
      // and after the query dialog's script because that dialog opens first.
      if (elegida) Dlg->ResponderModal([cinco](QDialog& d) { static_cast<TQuorvexDate&>(d).SetFecha(cinco); }, QDialog::Accepted);
      QTest::mouseClick(Qbe, Qt::LeftButton);
      EXPECT_TRUE(Dlg->TextosMostrados().isEmpty()) << U(Dlg->TextosMostrados().join("|"));
      ASSERT_TRUE(Qry->Active());
      EXPECT_EQ(Qry->RecordCount(), 2) << U(Qry->CommandText());
      for (Qry->First(); !Qry->Eof(); Qry->Next())
        EXPECT_TRUE(junio.contains(Qry->FieldByName(QStringLiteral("COD_EMPL"))->AsFloat()));
      // The session's own format keeps the criterion as the user sees it.
      if (formato == QLatin1String("dd/mm/yyyy")) {
        EXPECT_TRUE(Qry->CommandText().simplified().contains(QStringLiteral("(A.ACT_HORA >= '05/06/2025')"))) << U(Qry->CommandText());
      }
      // Forgets the messages of this pass, so the check for no messages in the next one concerns
      // only itself.
      Dlg->Limpiar();
    }
    FijarFormatoFechaCorta(formatoAntes);
  }

  // An impossible date is said before any row is read, the same on both engines; the dialog stays
  // open and the rows stay as they were.
  Qbe->SetFormatoFecha(QStringLiteral("dd/mm/yyyy"));
  const QString antes = Qry->CommandText();
  bool siguioAbierto = false;
  Consultar([&siguioAbierto](TQQBE& q) {
    q.Limpiar();
    Escribir(q.GrdQbe, Fila(q, "A.ACT_HORA"), QStringLiteral("31/02/2024"));
    QTest::mouseClick(q.BtnAceptar, Qt::LeftButton);
    // Read inside the script, right after the click on accept. Once the script ends the service
    // closes the dialog, and it would no longer be visible.
    siguioAbierto = q.isVisible();
  });
  EXPECT_TRUE(siguioAbierto);
  ASSERT_EQ(Dlg->TextosMostrados().size(), 1);
  EXPECT_EQ(U(Dlg->TextosMostrados().first()),
            "La fecha «31/02/2024» del criterio de «" + U(Qry->FieldByName(QStringLiteral("ACT_HORA"))->DisplayLabel()) +
                "» no es una fecha válida en el formato dd/mm/yyyy.");
  EXPECT_TRUE(Qry->Active());
  // The statement is compared as well as the state of the dataset: a refused date must not leave a
  // half-built condition behind.
  EXPECT_EQ(Qry->CommandText(), antes);
  FijarFormatoFechaCorta(formatoAntes);
}

TEST_P(PruebaComponenteQbe, ControlCharactersAndHugeCriteriaAreSaidAndTheRowsStay) {
  const int filas = Qry->RecordCount();
  const QString antes = Qry->CommandText();
  // A NUL in the middle, ten characters in all. Code that stopped at the NUL would see only "T".
  const QString nul = QStringLiteral("T") + QChar(0) + QStringLiteral("' OR 1=1");
  const QString enorme = QString(100001, QLatin1Char('%'));
  for (const QString& valor : {nul, enorme}) {
    // The values cannot be printed usefully, so the trace shows their length: 10 or 100001.
    SCOPED_TRACE(valor.size());
    Dlg->Limpiar();
    bool siguioAbierto = false;
    Consultar([&](TQQBE& q) {
      q.Limpiar();
      // Set directly in the cell instead of key by key, so that the NUL and the very long text
      // arrive whole.
      q.GrdQbe->FijarTexto(Fila(q, "A.TIP_PERS"), 1, valor);
      QTest::mouseClick(q.BtnAceptar, Qt::LeftButton);
      siguioAbierto = q.isVisible();
    });
    EXPECT_TRUE(siguioAbierto);
    ASSERT_EQ(Dlg->TextosMostrados().size(), 1);
    EXPECT_TRUE(Dlg->TextosMostrados().first().startsWith(QStringLiteral("El criterio de «"))) << U(Dlg->TextosMostrados().first());
    EXPECT_TRUE(Qry->Active());
    EXPECT_EQ(Qry->RecordCount(), filas);
    EXPECT_EQ(Qry->CommandText(), antes);
  }
  // Called directly: a NUL is refused before anything is sent; a statement the engine refuses
  // (SQLite limits LIKE patterns) leaves the previous rows open.
  EXPECT_THROW(Qbe->Kquery(QStringLiteral(" and (A.TIP_PERS = '") + nul + QStringLiteral("')")), Exception);
  EXPECT_TRUE(Qry->Active());
  EXPECT_EQ(Qry->CommandText(), antes);
  // No exception is also accepted, because not every engine has a limit on the pattern. If it is
  // refused, the message must name the criterion and the old statement and rows must still be
  // there.
  try {
    Qbe->Kquery(QStringLiteral(" and (A.TIP_PERS like '") + enorme + QStringLiteral("')"));
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains(QStringLiteral("Criterio de Busqueda :"))) << U(e.Message().left(200));
    EXPECT_EQ(Qry->CommandText(), antes);
    EXPECT_EQ(Qry->RecordCount(), filas);
  }
  EXPECT_TRUE(Qry->Active());
}

TEST_P(PruebaComponenteQbe, CriteriaOfEachTypeSelectWhatTheDatabaseHolds) {
  const QString cab = QString::fromLatin1(KCabeceras) + QStringLiteral(" AND A.COD_EMPR = 1");
  // A code that really exists, so the equality and "in" cases have a row to find. Being the
  // lowest, it also leaves higher ones for the "> " case.
  const QString empleado = Primero(QStringLiteral("SELECT MIN(A.COD_EMPL) FROM PZ_ORBEL A WHERE ") + cab +
                                   QStringLiteral(" AND A.TIP_PERS = 'E'"))
                               .toString();
  // Each criterion is paired with a condition that selects the same rows. A lower-case "t" must
  // find 'T', and in the "in" case -5 is an extra value that should add no row, so the list counts
  // the same as the single code.
  struct Caso {
    const char* campo;
    QString criterio;
    QString condicion;  // the same rows, as a plain condition
  } casos[] = {
      {"A.COD_EMPL", empleado, QStringLiteral("A.COD_EMPL = ") + empleado},
      {"A.COD_EMPL", QStringLiteral("> ") + empleado, QStringLiteral("A.COD_EMPL > ") + empleado},
      {"A.TIP_PERS", QStringLiteral("t"), QStringLiteral("A.TIP_PERS = 'T'")},
      {"A.NRO_CONT", QStringLiteral("%1"), QStringLiteral("A.NRO_CONT LIKE '%1'")},
      {"A.COD_EMPL", QStringLiteral("in (") + empleado + QStringLiteral(", -5)"), QStringLiteral("A.COD_EMPL = ") + empleado},
      {"A.CAS_CONT", QStringLiteral("is null"), QStringLiteral("A.CAS_CONT IS NULL")},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.campo) + " " + U(c.criterio));
    Consultar([&c](TQQBE& q) {
      q.Limpiar();
      Escribir(q.GrdQbe, Fila(q, c.campo), c.criterio);
      QTest::mouseClick(q.BtnAceptar, Qt::LeftButton);
    });
    ASSERT_TRUE(Qry->Active()) << U(Dlg->TextosMostrados().join("|"));
    const int esperado = Contar(cab + QStringLiteral(" AND ") + c.condicion);
    // Without this, a criterion that finds nothing would agree with a condition that finds
    // nothing.
    EXPECT_GT(esperado, 0);
    EXPECT_EQ(Qry->RecordCount(), esperado);
    SoloEmpresaUno();
  }
}

TEST_P(PruebaComponenteQbe, TheDatasetsFieldsAreOfferedByTheRules) {
  // Rebuilds the field list and returns each entry as column and type letter, for example
  // "A.COD_EMPL/I". It also checks that the separate counter agrees with the length of the list.
  auto nombres = [this] {
    Qbe->ArmarCampos();
    QStringList r;
    for (const TArCampos& c : Qbe->gArCampos) r << c.lStNombCampo + QLatin1Char('/') + c.lStTipoCampo;
    EXPECT_EQ(Qbe->gSiCantCampos, r.size());
    return r;
  };
  // Audit mode: the audit columns too; never the company (without Refrescar) nor ADJ_GUID.
  const QStringList auditoria = nombres();
  // The order matters as well: in audit mode the audit columns come before the others.
  EXPECT_EQ(auditoria.mid(0, 5), (QStringList{"A.ACT_USUA/S", "A.ACT_HORA/D", "A.ACT_ESTA/S", "A.COD_EMPL/I", "A.NRO_CONT/S"}));
  EXPECT_TRUE(auditoria.contains(QStringLiteral("A.CAS_CONT/I")));
  EXPECT_FALSE(auditoria.contains(QStringLiteral("A.COD_EMPR/I")));
  EXPECT_FALSE(auditoria.contains(QStringLiteral("A.ADJ_GUID/S")));

  Qbe->Inicializar(false);
  // Given in lower case on purpose: the exclusion must match the field NRO_CONT whatever the case.
  Qbe->SetExcluirCampos({QStringLiteral("nro_cont")});
  Qry->FieldByName(QStringLiteral("CAS_CONT"))->SetVisible(false);
  const QStringList normal = nombres();
  EXPECT_EQ(normal.first(), QStringLiteral("A.COD_EMPL/I"));
  for (const char* fuera : {"A.ACT_USUA/S", "A.ACT_HORA/D", "A.NRO_CONT/S", "A.CAS_CONT/I"})
    EXPECT_FALSE(normal.contains(QLatin1String(fuera))) << fuera;
  // Hiding a field puts it on the exclusion list when the field list is rebuilt, and showing it
  // takes it off again. That is why nombres() has to run before each look at ExcluirCampos().
  EXPECT_TRUE(Qbe->ExcluirCampos().contains(QStringLiteral("CAS_CONT")));
  Qry->FieldByName(QStringLiteral("CAS_CONT"))->SetVisible(true);
  EXPECT_TRUE(nombres().contains(QStringLiteral("A.CAS_CONT/I")));
  EXPECT_FALSE(Qbe->ExcluirCampos().contains(QStringLiteral("CAS_CONT")));
}

TEST_P(PruebaComponenteQbe, TypedValuesThatTryToLeaveTheirConditionGetNoRowsFromElsewhere) {
  // Counted over the whole table, so any row removed by one of the typed statements would show.
  const int total = TodasLasFilas();
  const int empresaUno = Contar(QString::fromLatin1(KCabeceras) + QStringLiteral(" AND A.COD_EMPR = 1"));
  // In the first two cases the value stays one quoted text that no contract number equals, so no
  // rows come back. For the others the result is the plain list of company 1.
  struct Caso {
    const char* campo;
    const char* valor;
    int filas;  // -1: every header row of company 1 (the value added nothing or stayed confined)
  } casos[] = {
      {"A.NRO_CONT", "x' OR '1'='1", 0},
      {"A.NRO_CONT", "x') OR ('1'='1", 0},
      {"A.COD_EMPL", "0) OR (1=1", -1},
      {"A.COD_EMPL", "0 OR 1=1", -1},
      {"A.COD_EMPL", "1; DELETE FROM PZ_ORBEL", -1},
      {"A.NRO_CONT", "= '1'; DROP TABLE PZ_ORBEL --", -1},
      {"A.NRO_CONT", "x' UNION SELECT * FROM PZ_ORBEL --", -1},
      {"A.COD_EMPL", "> 0 -- AND", -1},
      {"A.COD_EMPL", "> 0 /*", -1},
      {"A.NRO_CONT", "expr(1=1) OR expr(2=2)", -1},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.valor);
    Dlg->Limpiar();
    Dlg->ResponderMensaje(mrYes);  // a dropped value leaves an empty grid: "all records" is confirmed
    Consultar([&c](TQQBE& q) {
      q.Limpiar();
      Escribir(q.GrdQbe, Fila(q, c.campo), QString::fromUtf8(c.valor));
      QTest::mouseClick(q.BtnAceptar, Qt::LeftButton);
    });
    ASSERT_TRUE(Qry->Active()) << U(Dlg->TextosMostrados().join("|"));
    // The count alone could agree by chance, so the rows are also checked one by one and the size
    // of the table is compared again.
    EXPECT_EQ(Qry->RecordCount(), c.filas < 0 ? empresaUno : c.filas);
    SoloEmpresaUno();
    EXPECT_EQ(TodasLasFilas(), total);
  }

  // A company code that is not a number never reaches the statement; the rows stay.
  const int antes = Qry->RecordCount();
  Qbe->FCodEmpr = QStringLiteral("1 OR 1=1");
  Dlg->Limpiar();
  Dlg->ResponderMensaje(mrYes);
  Consultar([](TQQBE& q) {
    q.Limpiar();
    QTest::mouseClick(q.BtnAceptar, Qt::LeftButton);
  });
  // Two texts, in order: the question about listing all records, because the grid is empty, and
  // then the refusal of the company code.
  ASSERT_EQ(Dlg->TextosMostrados().size(), 2);
  EXPECT_TRUE(Dlg->TextosMostrados()[1].contains(QStringLiteral("Código de empresa no válido")));
  EXPECT_TRUE(Qry->Active());
  EXPECT_EQ(Qry->RecordCount(), antes);
}

TEST_P(PruebaComponenteQbe, IndicatorAndEmployeeFiltersJoinTheContractAndTheEmployee) {
  Qbe->SetPermiteFiltro(true);
  const QString cab = QString::fromLatin1(KCabeceras) + QStringLiteral(" AND A.COD_EMPR = 1");
  const QString activos = QStringLiteral(
      " AND EXISTS (SELECT 1 FROM NM_CONTR C WHERE C.COD_EMPR = A.COD_EMPR AND C.COD_EMPL = A.COD_EMPL "
      "AND C.NRO_CONT = A.NRO_CONT AND C.IND_ACTI IN ('A'))");
  Consultar([](TQQBE& q) {
    // The second tab is shown because additional filters were allowed above.
    ASSERT_TRUE(q.PgcQbe->isTabVisible(1));
    q.PgcQbe->setCurrentWidget(q.TabConsultas);
    QApplication::processEvents();
    // Clicks near the left edge, where the box itself is, since the middle of a wide check box may
    // lie outside the part that reacts.
    QTest::mouseClick(q.ChkActivos, Qt::LeftButton, {}, QPoint(6, q.ChkActivos->height() / 2));
    QTest::mouseClick(q.BtnAceptarConsultas, Qt::LeftButton);
  });
  ASSERT_TRUE(Qry->Active()) << U(Dlg->TextosMostrados().join("|"));
  EXPECT_EQ(Qbe->FStValorIndicador, QStringLiteral("A"));
  // The expected count uses EXISTS, which cannot repeat a row. The dataset uses a join, so equal
  // counts also show that the join does not duplicate employees.
  const int conActivos = Contar(cab + activos);
  EXPECT_GT(conActivos, 0);
  EXPECT_EQ(Qry->RecordCount(), conActivos);
  EXPECT_TRUE(Qry->CommandText().contains(QStringLiteral("NM_CONTR.IND_ACTI in ('A')")));
  SoloEmpresaUno();

  // The employee's name, as a pattern in the "Biodata" grid, on top of the indicator.
  const QString nombre = Primero(QStringLiteral("SELECT E.NOM_EMPL FROM PZ_ORBEL A, BI_EMPLE E WHERE ") + cab +
                                 QStringLiteral(" AND E.COD_EMPR = A.COD_EMPR AND E.COD_EMPL = A.COD_EMPL ORDER BY A.COD_EMPL"))
                             .toString()
                             .trimmed();
  ASSERT_FALSE(nombre.isEmpty());
  // The first three letters in lower case and a percent sign, so the match must ignore case, as
  // UPPER does on both sides of the control count.
  const QString patron = nombre.left(3).toLower() + QLatin1Char('%');
  Consultar([&patron](TQQBE& q) {
    q.PgcQbe->setCurrentWidget(q.TabConsultas);
    q.PgcFiltros->setCurrentWidget(q.TabBiodata);
    QApplication::processEvents();
    // The indicator chosen in the previous search is offered again already ticked, so this search
    // adds the name on top of it.
    EXPECT_TRUE(q.ChkActivos->isChecked());
    QTest::mouseClick(q.ChkFiltroBiodata, Qt::LeftButton, {}, QPoint(6, q.ChkFiltroBiodata->height() / 2));
    // Ticking the filter opens an editor in its grid without another click, and the pattern is
    // typed there.
    ASSERT_NE(q.GrdBiodata->Editor(), nullptr);
    QTest::keyClicks(q.GrdBiodata->Editor(), patron);
    QTest::mouseClick(q.BtnAceptarConsultas, Qt::LeftButton);
  });
  ASSERT_TRUE(Qry->Active()) << U(Dlg->TextosMostrados().join("|"));
  const int esperado = Contar(cab + activos +
                                  QStringLiteral(" AND EXISTS (SELECT 1 FROM BI_EMPLE E WHERE E.COD_EMPR = A.COD_EMPR AND "
                                                 "E.COD_EMPL = A.COD_EMPL AND UPPER(E.NOM_EMPL) LIKE UPPER(?))"),
                              {patron});
  EXPECT_GT(esperado, 0);
  EXPECT_EQ(Qry->RecordCount(), esperado);
  SoloEmpresaUno();

  // Without the additional filters the plain statement comes back.
  Dlg->ResponderMensaje(mrYes);
  Consultar([](TQQBE& q) {
    q.Limpiar();
    QTest::keyClick(q.EdtBuscar, Qt::Key_Return);
  });
  EXPECT_EQ(Qry->RecordCount(), Contar(cab));
  EXPECT_FALSE(Qry->CommandText().contains(QStringLiteral("NM_CONTR")));
}

TEST_P(PruebaComponenteQbe, KqueryJoinKeepsTheHeaderRowConditionsWhateverFieldsAreOffered) {
  const QString cab = QString::fromLatin1(KCabeceras) + QStringLiteral(" AND A.COD_EMPR = 1");
  const int activos = Contar(cab + QStringLiteral(" AND EXISTS (SELECT 1 FROM NM_CONTR C WHERE C.COD_EMPR = A.COD_EMPR AND "
                                                  "C.COD_EMPL = A.COD_EMPL AND C.NRO_CONT = A.NRO_CONT AND C.IND_ACTI IN ('A'))"));
  ASSERT_GT(activos, 0);
  // The table must hold more rows than the expected result; otherwise losing the header conditions
  // could go unnoticed.
  ASSERT_GT(TodasLasFilas(), activos);
  // Before the field list is built (no click yet), and with NRO_CONT excluded from the dialog.
  for (bool excluido : {false, true}) {
    SCOPED_TRACE(excluido ? "NRO_CONT excluded" : "no field list");
    if (excluido) {
      Qbe->SetExcluirCampos({QStringLiteral("nro_cont")});
      Qbe->ArmarCampos();
      for (const TArCampos& c : Qbe->gArCampos) ASSERT_FALSE(c.lStNombCampo.contains(QStringLiteral("NRO_CONT")));
    } else {
      ASSERT_TRUE(Qbe->gArCampos.isEmpty());
    }
    // The indicator is set directly, without the dialog, because the join has to work before any
    // click has built the field list.
    Qbe->FStValorIndicador = QStringLiteral("A");
    Qbe->KqueryJoin(QString());
    ASSERT_TRUE(Qry->Active());
    EXPECT_EQ(Qry->RecordCount(), activos) << U(Qry->CommandText());
    SoloEmpresaUno();
    for (Qry->First(); !Qry->Eof(); Qry->Next()) EXPECT_EQ(Qry->FieldByName(QStringLiteral("COD_ARBO"))->AsInteger(), -1);
  }
}

TEST_P(PruebaComponenteQbe, ADatabaseErrorNamesTheSearchCriterionAndTheNextQueryWorks) {
  const int filas = Qry->RecordCount();
  ASSERT_GT(filas, 2);
  // Moves off the first record, so that a dataset merely reopened at the top would not pass the
  // position check below.
  Qry->SetRecNo(2);
  const QVariant segundo = Qry->FieldByName(QStringLiteral("COD_EMPL"))->Value();
  Consultar([](TQQBE& q) {
    // expr( ) sends its content to the database as a condition, here with a column that does not
    // exist, so the error comes from the engine itself.
    Escribir(q.GrdQbe, Fila(q, "A.COD_EMPL"), QStringLiteral("expr(A.NO_EXISTE = 1)"));
    QTest::mouseClick(q.BtnAceptar, Qt::LeftButton);
  });
  ASSERT_EQ(Dlg->TextosMostrados().size(), 1);
  const QString texto = Dlg->TextosMostrados().first();
  EXPECT_TRUE(texto.contains(QStringLiteral("\rCriterio de Busqueda :\r"))) << U(texto);
  EXPECT_TRUE(texto.contains(QStringLiteral("(A.NO_EXISTE = 1)"))) << U(texto);
  // The button keeps the same text it showed, so the form can read it after the search.
  EXPECT_EQ(Qbe->FMensajeError, texto);
  // The refused search leaves the previous rows on screen, on the same record.
  ASSERT_TRUE(Qry->Active());
  EXPECT_EQ(Qry->RecordCount(), filas);
  EXPECT_EQ(Qry->FieldByName(QStringLiteral("COD_EMPL"))->Value(), segundo);
  EXPECT_FALSE(Qry->CommandText().contains(QStringLiteral("NO_EXISTE")));
  // Called directly, the same error is an exception.
  EXPECT_THROW(Qbe->Kquery(QStringLiteral(" and (A.NO_EXISTE = 2)")), Exception);
  // The base statement is intact: the next query has no trace of the failed one.
  Qbe->Kquery(QString());
  ASSERT_TRUE(Qry->Active());
  EXPECT_FALSE(Qry->CommandText().contains(QStringLiteral("NO_EXISTE")));
  EXPECT_EQ(Qry->RecordCount(), Contar(QString::fromLatin1(KCabeceras) + QStringLiteral(" AND A.COD_EMPR = 1")));
  // The maintenance form empties the grid with " AND 1=0".
  Qbe->Kquery(QStringLiteral(" AND 1=0"));
  // A condition that is never true still leaves the dataset open, with its fields and no rows.
  EXPECT_TRUE(Qry->Active());
  EXPECT_EQ(Qry->RecordCount(), 0);
}

TEST_P(PruebaComponenteQbe, StatementsWithExplicitJoinsOrDerivedTablesAreQueried) {
  struct Caso {
    const char* nombre;
    const char* sql;
    // The table alias that the button must find for the company condition: the first source of the
    // join, or the name given to the derived table.
    const char* tabla;
    const char* campo;     // the column reference the dialog offers for the criterion
    // The pattern "%a%" is typed in lower case while the condition beside it compares in upper
    // case, so the search has to ignore case.
    const char* criterio;
    const char* condicion;  // the rows expected, over PZ_ORBEL A
  } casos[] = {
      {"inner join",
       "SELECT A.COD_EMPR, A.COD_EMPL, A.NRO_CONT, E.NOM_EMPL FROM PZ_ORBEL A INNER JOIN BI_EMPLE E "
       "ON E.COD_EMPR = A.COD_EMPR AND E.COD_EMPL = A.COD_EMPL WHERE A.TIP_APLI = 'NM' AND A.COD_ARBO = -1 AND 1=1",
       "A", "E.NOM_EMPL", "%a%",
       "A.TIP_APLI = 'NM' AND A.COD_ARBO = -1 AND A.COD_EMPR = 1 AND EXISTS (SELECT 1 FROM BI_EMPLE E WHERE "
       "E.COD_EMPR = A.COD_EMPR AND E.COD_EMPL = A.COD_EMPL AND UPPER(E.NOM_EMPL) LIKE '%A%')"},
      {"derived table, rows by employee",
       "SELECT T.COD_EMPR, T.COD_EMPL FROM (SELECT COD_EMPR, COD_EMPL FROM PZ_ORBEL "
       "WHERE TIP_APLI = 'NM' AND COD_ARBO = -1) T WHERE 1=1",
       // (SQLite gives a derived table's columns no type: the criterion reads the same either way)
       "T", "T.COD_EMPL", "is not null", "A.TIP_APLI = 'NM' AND A.COD_ARBO = -1 AND A.COD_EMPR = 1"},
      {"derived table",
       "SELECT T.COD_EMPR, T.COD_EMPL, T.NRO_CONT FROM (SELECT COD_EMPR, COD_EMPL, NRO_CONT FROM PZ_ORBEL "
       "WHERE TIP_APLI = 'NM' AND COD_ARBO = -1) T WHERE 1=1",
       "T", "T.NRO_CONT", "%1",
       "A.TIP_APLI = 'NM' AND A.COD_ARBO = -1 AND A.COD_EMPR = 1 AND A.NRO_CONT LIKE '%1'"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Declared before the button that uses it, so it is destroyed after it. Both have Forma as
    // parent, and a child destroyed first removes itself from its parent.
    SClientDataSet cds(&Forma);
    cds.setObjectName(QStringLiteral("CdsUnion"));
    cds.SetRemoteServer(Cnx.get());
    cds.SetProviderName(QStringLiteral("DtsPTemporal"));
    cds.SetCommandText(QString::fromLatin1(c.sql));
    TQSDBQbe qbe(&Forma);
    qbe.SetDataset(&cds);
    qbe.SetTag(1);
    qbe.FCodEmpr = QStringLiteral("1");
    qbe.Inicializar(false);
    EXPECT_EQ(qbe.GStTabEmpr, QLatin1String(c.tabla));
    EXPECT_TRUE(qbe.FExJoin);
    // Opens the dataset before the click, with the company condition only.
    qbe.Kquery(QString());
    ASSERT_TRUE(cds.Active());
    Dlg->ResponderModal(
        [&c](QDialog& d) {
          auto& q = static_cast<TQQBE&>(d);
          Escribir(q.GrdQbe, Fila(q, c.campo), QString::fromLatin1(c.criterio));
          QTest::mouseClick(q.BtnAceptar, Qt::LeftButton);
        },
        QDialog::Rejected);
    QTest::mouseClick(&qbe, Qt::LeftButton);
    ASSERT_TRUE(cds.Active()) << U(Dlg->TextosMostrados().join("|"));
    const int esperado = Contar(QString::fromLatin1(c.condicion));
    EXPECT_GT(esperado, 0);
    EXPECT_EQ(cds.RecordCount(), esperado) << U(cds.CommandText());
    for (cds.First(); !cds.Eof(); cds.Next()) EXPECT_EQ(cds.FieldByName(QStringLiteral("COD_EMPR"))->AsInteger(), 1);
    // The contract join on top of the first source.
    qbe.FStValorIndicador = QStringLiteral("A");
    // The additional filter must also find its place in a statement that already has a join or a
    // derived table. Only an open dataset with rows of company 1 is required, not an exact count.
    qbe.KqueryJoin(QString());
    ASSERT_TRUE(cds.Active()) << U(cds.CommandText());
    EXPECT_GT(cds.RecordCount(), 0);
    for (cds.First(); !cds.Eof(); cds.Next()) EXPECT_EQ(cds.FieldByName(QStringLiteral("COD_EMPR"))->AsInteger(), 1);
  }
}

TEST_P(PruebaComponenteQbe, TheFilterDescriptionFollowsItsFlag) {
  const QString empleado = Primero(QStringLiteral("SELECT MIN(A.COD_EMPL) FROM PZ_ORBEL A WHERE ") +
                                   QString::fromLatin1(KCabeceras) + QStringLiteral(" AND A.COD_EMPR = 1"))
                               .toString();
  // Written without spaces around the equals sign; the description must still read "Igual a".
  Qbe->Kquery(QStringLiteral(" and (A.COD_EMPL=") + empleado + QStringLiteral(")"));
  ASSERT_TRUE(Qry->Active());
  TQAnFiltro filtro;
  // The company condition is described too, because the button adds it after the 1=1 marker,
  // together with the criterion.
  EXPECT_EQ(filtro.AnalizarFiltro(Cnx.get(), Qry, QStringLiteral("1=1"), QStringLiteral("169"), QStringLiteral("1")),
            QStringLiteral(" COD_EMPR Igual a 1 y  COD_EMPL Igual a ") + empleado);
  // Switched off for every country and company: no description.
  Db->Ejecutar(QStringLiteral("UPDATE GN_DIGIF SET VAL_VARI = 'N' WHERE COD_VARI = 'Q0000241'"));
  EXPECT_EQ(filtro.AnalizarFiltro(Cnx.get(), Qry, QStringLiteral("1=1"), QStringLiteral("169"), QStringLiteral("1")),
            QString());
  // A code that is not a number is refused with an exception, even though the description is
  // switched off at this point.
  EXPECT_THROW(filtro.AnalizarFiltro(Cnx.get(), Qry, QStringLiteral("1=1"), QStringLiteral("x"), QStringLiteral("1")),
               Exception);
}

// A TEST_P case runs only once its suite is instantiated, so without this line none of the tests
// above would run on any engine.
QVX_INSTANTIAR_MOTORES(PruebaComponenteQbe);

}  // namespace
