// End to end through the module's exports, as a host runs it: load with a demo user, the screen and
// its objects made in order, a header row and an assignment row per mode through the real list
// dialog and tree picker rules, read back from the database, then the unload.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QToolButton>
#include <QPointer>
#include <QSettings>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "BasesPrueba.h"
#include "EntornoForma.h"
#include "Campos.h"
#include "DLLUFORM.h"
#include "DatosDemo.h"
#include "Dialogos.h"
#include "FrmPzOrbel.h"
#include "Motor.h"
#include "ObjetosModulo.h"
#include "QOrModulo.h"
#include "QPField.h"
#include "QQBE.h"
#include "QSDBQbe.h"
#include "QsCodigos.h"
#include "RegistroLocal.h"
#include "Rutas.h"
#include "SesionModulo.h"
#include "UArbol.h"

namespace {

// The cast relies on QOrChar being a 16-bit unit like char16_t. The u"" literals have static
// storage, so the pointers stay valid for as long as the module keeps them.
const QOrChar* W(const char16_t* s) { return reinterpret_cast<const QOrChar*>(s); }

// Runs the module with a scripted dialog service (Guion), while Db reads the same database over
// its own connection, so the checks see only what the form really saved.
class PruebaCargaPzOrbel : public PruebaMotor {
 protected:
  void SetUp() override {
    PruebaMotor::SetUp();
    // A skip or a fatal failure in the base SetUp only returns from that function, so it is
    // checked here before Base is used.
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(Temp.isValid());
    Anterior = PrepararEntornoForma(Temp, Guion);
    RegistrarServidorLocal(Base->Config());
    Db = Base->Conectar();
  }
  // GoogleTest calls this even when SetUp stopped early or an ASSERT left the test halfway. After
  // a full run it is the second unload, so QOrUnLoadDll has to accept being called with nothing
  // loaded.
  void TearDown() override {
    QOrUnLoadDll();
    RestaurarEntornoForma(Anterior);
  }
  // First column of the first row, or an invalid QVariant when the query returns no rows.
  QVariant Valor(const QString& sql, const QVariantList& args = {}) {
    QSqlQuery q = Db->Ejecutar(sql, args);
    return q.next() ? q.value(0) : QVariant();
  }
  // The next list run picks the row whose first column is `clave` and accepts it.
  void ElegirEnLista(const QVariant& clave) {
    // The answer is stored now and run when the dialog opens, hence the capture by value. The cast
    // inside is unchecked: the dialog that takes this answer must be a TCaptura.
    Guion->ResponderModal(
        [clave](QDialog& d) {
          auto& c = static_cast<TCaptura&>(d);
          bool hallada = false;
          // Leaving the loop before Next() keeps the cursor on the matching row, which is the one
          // the accept button takes.
          for (c.CdsTmp->First(); !c.CdsTmp->Eof(); c.CdsTmp->Next())
            if (c.CdsTmp->Fields()[0]->AsString().trimmed() == clave.toString()) {
              hallada = true;
              break;
            }
          // This ASSERT leaves only the lambda: on a miss the accept button is not pressed, but
          // the calling test goes on.
          ASSERT_TRUE(hallada) << clave.toString().toStdString();
          QTest::mouseClick(c.BtnAceptar, Qt::LeftButton);
        },
        QDialog::Rejected);
  }

  QTemporaryDir Temp;
  std::shared_ptr<TDialogosPrueba> Guion = std::make_shared<TDialogosPrueba>();
  std::shared_ptr<IServicioDialogos> Anterior;
  std::unique_ptr<TMotor> Db;
};

// One load serves all four modes. Each pass picks a company, saves a header row and then an
// assignment row, and counts the result in the database before the next pass starts.
TEST_P(PruebaCargaPzOrbel, CargarTrabajarYDescargar) {
  void* h = QOrLoadDllW(0, W(u"LOCAL"), W(u""), W(u""), W(u"ADMIN"), W(u"Admin#2024"), W(u"1CSSSSSSSSS"), W(u""),
                        W(u"2.0.1;01/12/2026"));
  ASSERT_NE(h, nullptr);
  // A void pointer must go back to QWidget first; qobject_cast then checks the real class. The
  // QPointer turns null when the form is destroyed, which the end of the test relies on.
  QPointer<TFrmPzOrbel> forma = qobject_cast<TFrmPzOrbel*>(static_cast<QWidget*>(h));
  ASSERT_FALSE(forma.isNull());
  EXPECT_EQ(forma->Dtm(), ObjetoModulo(TObjetoModulo::DtmPzOrbel));
  ASSERT_NE(ObjetoModulo(TObjetoModulo::Captura), nullptr);
  QPointer<QObject> dtm = ObjetoModulo(TObjetoModulo::DtmPzOrbel);
  TDataSet* cab = forma->Dtm()->QryPzOrbel;
  TDataSet* det = forma->Dtm()->QryDetPzOrbel;

  // The company decides the association mode, and so the tab that must be in front.
  struct TModo {
    int Empresa;
    const char* Pestana;
  } const modos[] = {{1, "Dependencia"}, {2, "Centro de Costo / Área de Riesgo"}, {3, "Centro de Trabajo"}, {4, "Centro de Costo"}};
  for (const TModo& m : modos) {
    SCOPED_TRACE(m.Empresa);
    ASSERT_TRUE(forma->cmbEmpresa->SeleccionarCodigo(QString::number(m.Empresa)));
    QApplication::processEvents();
    ASSERT_EQ(forma->PgcNiveles->tabText(forma->PgcNiveles->currentIndex()), QString::fromUtf8(m.Pestana));
    // A person with an active contract in the company and no header row yet.
    QSqlQuery q = Db->Ejecutar(
        "SELECT C.COD_EMPL, C.NRO_CONT FROM NM_CONTR C WHERE C.COD_EMPR = ? AND C.IND_ACTI = 'A' AND NOT EXISTS (SELECT 1 "
        "FROM PZ_ORBEL P WHERE P.COD_EMPR = C.COD_EMPR AND P.COD_EMPL = C.COD_EMPL) ORDER BY C.COD_EMPL, C.NRO_CONT",
        {m.Empresa});
    ASSERT_TRUE(q.next());
    const QString empleado = QString::number(q.value(0).toLongLong());
    // Ends the read before the form writes, so that Db does not stay on an old snapshot when it
    // later counts the saved row.
    q.finish();
    forma->DBQbe1->Kquery(QString());
    // The record must be in insert state before the picker runs, because the picker writes
    // COD_EMPL into it.
    cab->Append();
    // The person picker asks for criteria first (query by example), then lists the contracts.
    ElegirEnLista(empleado);
    // Both answers have to be registered before the click below, which does not return until the
    // picker is done.
    Guion->ResponderModal(
        [&](QDialog& d) {
          auto& qbe = static_cast<TQQBE&>(d);
          // Matching the end of the text also accepts a qualified name, such as "C.COD_EMPL". Only
          // the first matching row gets the criterion.
          for (int r = 0; r < qbe.GrdQbe->rowCount(); ++r)
            if (qbe.GrdQbe->Texto(r, 3).toUpper().endsWith("COD_EMPL")) {
              qbe.GrdQbe->FijarTexto(r, TGrillaQbe::ColumnaCriterio, "= " + empleado);
              break;
            }
          QTest::mouseClick(qbe.BtnAceptar, Qt::LeftButton);
        },
        QDialog::Rejected);
    QTest::mouseClick(forma->QPFieldCodEmpl, Qt::LeftButton);
    ASSERT_EQ(cab->FieldByName("COD_EMPL")->AsString(), empleado) << Guion->TextosMostrados().join('|').toStdString();
    cab->Post();

    det->Append();
    ElegirEnLista(m.Empresa);
    forma->QPFEmprOrigClick();
    ASSERT_EQ(det->FieldByName("EMP_ORIG")->AsInteger(), m.Empresa);
    QString columna;
    if (m.Empresa == 1) {
      QSqlQuery n = Db->Ejecutar("SELECT COD_ARBO, IDE_ARBO, RMT_ANIV FROM GN_NIVEL WHERE COD_EMPR = 1 AND NUM_NIVE = 2");
      ASSERT_TRUE(n.next());
      const int arbo = n.value(0).toInt(), nodo = n.value(2).toInt();
      const QString ide = n.value(1).toString().trimmed();
      n.finish();
      // Stands in for running the tree dialog and leaves in it the values a user's choice would.
      // It captures locals of this block by reference, so it may only be called while the block is
      // alive, as just below.
      forma->EjecutarArbol = [&](QDialog& d) {
        auto& a = static_cast<TFrmGnArbol&>(d);
        a.gInRmtNive = nodo, a.gInCodArbo = arbo, a.gStIdeArbo = ide;
        return int(QDialog::Accepted);
      };
      forma->BtnArbolClick();
      // The chosen node is at level 2, so level 2 gets a code and level 3 stays at 0.
      EXPECT_NE(det->FieldByName("COD_NIV2")->AsInteger(), 0);
      EXPECT_EQ(det->FieldByName("COD_NIV3")->AsInteger(), 0);
      columna = "RMT_NIVE";
    } else if (m.Empresa == 3) {
      QSqlQuery n = Db->Ejecutar("SELECT COD_CENP FROM NM_CENTP WHERE COD_EMPR = 3 AND COD_CENP > 0 ORDER BY COD_CENP");
      ASSERT_TRUE(n.next());
      ElegirEnLista(n.value(0));
      n.finish();
      forma->QPFCenpClick();
      columna = "COD_CENP";
    } else {
      QSqlQuery n = Db->Ejecutar("SELECT COD_CCOS FROM GN_CCOST WHERE COD_EMPR = ? AND COD_CCOS > 0 ORDER BY COD_CCOS", {m.Empresa});
      ASSERT_TRUE(n.next());
      ElegirEnLista(n.value(0));
      n.finish();
      forma->QPfCcosClick();
      columna = "COD_CCOS";
      // Company 2 is the only one here whose assignment takes an area besides the cost centre.
      if (m.Empresa == 2) {
        QSqlQuery a = Db->Ejecutar("SELECT COD_AREA FROM SO_AREAS WHERE COD_EMPR = 2 ORDER BY COD_AREA");
        ASSERT_TRUE(a.next());
        ElegirEnLista(a.value(0));
        a.finish();
        forma->QPFAreasClick();
      }
    }
    // Read before Post, so the database is compared with what was picked and not with what the
    // dataset holds afterwards.
    const QVariant valor = det->FieldByName(columna)->Value();
    det->Post();
    // The column name is placed in the text because names cannot be bound; the values are bound.
    // The header row holds the "none" value in that column, so exactly one row must match.
    EXPECT_EQ(Valor(QStringLiteral("SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPR = ? AND COD_EMPL = ? AND %1 = ?").arg(columna),
                    {m.Empresa, empleado.toLongLong(), valor})
                  .toInt(),
              1)
        << columna.toStdString();
    EXPECT_TRUE(Guion->TextosMostrados().isEmpty()) << Guion->TextosMostrados().join('|').toStdString();
    // An answer left over here would be taken by a dialog of the next mode.
    EXPECT_EQ(Guion->Pendientes(), 0);
  }
  QOrUnLoadDll();
  EXPECT_TRUE(forma.isNull());
  EXPECT_TRUE(dtm.isNull());
}

QVX_INSTANTIAR_MOTORES(PruebaCargaPzOrbel);

}  // namespace
