// Example of the module's data path end to end: the level-assignment master statement opened in a
// grid through the module's connection (the in-process server, and the remote service), a cell
// edited in the grid and applied at once, then another user's edit of the same row and the
// update-error dialog that follows, on both engines.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <memory>

#include "BasesPrueba.h"
#include "DPzOrbel.h"
#include "DatosDemo.h"
#include "Dialogos.h"
#include "ModeloDataSet.h"
#include "RegistroLocal.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "ServicioHttp.h"
#include "ServidorAplicacion.h"

namespace {

// The level-assignment master statement: header rows of one application type.
const QString KMaestro = SentenciaPzOrbel().join("\r\n") + "\r\n";

// The header row the example works on: company 1's payroll row of the two-contract employee.
const char* const KDonde =
    "COD_EMPR = 1 AND COD_EMPL = 79456123 AND NRO_CONT = '100001' AND TIP_APLI = 'NM' AND COD_ARBO = -1 "
    "AND RMT_NIVE = -1 AND COD_CCOS = 0 AND COD_AREA = 0 AND COD_CENP = 0";

void Ingresar(IAppServer& s, const QString& protocolo) {
  const TUsuarioDemo u = UsuariosDemo().first();
  QVariantList r;
  QString m;
  ASSERT_EQ(s.ProgramLogin({QString(), u.Codigo, u.Clave, u.Tipo, 1, "QPzOrbel", "127.0.0.1", protocolo}, r, m), 0)
      << m.toStdString();
}

// The master dataset as the data module sets it up, with the audit columns filled before each post.
void PrepararMaestro(SClientDataSet& q, TCustomRemoteServer& servidor, const QString& usuario) {
  q.setObjectName("QryPzOrbel");
  q.SetRemoteServer(&servidor);
  q.SetProviderName("DtsPPzOrbel");
  q.SetSMainTable("PZ_ORBEL");
  q.SetCommandText(KMaestro);
  q.Params().CreateParam(TFieldType::ftString, "PST_TIP_APLI").SetAsString("NM");
  q.BeforePost = [&q, usuario](TDataSet& d) {
    d.FieldByName("ACT_USUA")->SetAsString(usuario);
    d.FieldByName("ACT_HORA")->SetAsDateTime(q.AppServer()->BuscarFechaServidor());
    d.FieldByName("ACT_ESTA")->SetAsString(d.State() == TDataSetState::dsInsert ? "A" : "M");
  };
  q.Open();
}

bool IrAFila(TDataSet& q) {
  return q.Locate("COD_EMPR;COD_EMPL;NRO_CONT", QVariantList{1, 79456123.0, QStringLiteral("100001")});
}

// What the update-error dialog showed.
struct TVisto {
  QString Titulo, Tipo, Error;
  QString Modificado, Conflicto, Original;  // the CAS_CONT line
  int Veces = 0;
};

class PruebaEjemploOrbel : public PruebaMotor {
 protected:
  void SetUp() override {
    PruebaMotor::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Servicio = std::make_shared<TDialogosPrueba>();
    Anterior = FijarDialogos(Servicio);
    Db = Base->Conectar();
  }
  void TearDown() override {
    if (Servicio) FijarDialogos(Anterior);
  }

  QVariant EnLaBase(const QString& columna) {
    QSqlQuery q = Db->Ejecutar("SELECT " + columna + " FROM PZ_ORBEL WHERE " + KDonde);
    if (!q.next()) return QStringLiteral("<no row>");
    return q.value(0);
  }

  // Another user, with a server of their own, puts `casCont` into the row.
  void OtroUsuario(int casCont) {
    TLocalConnection otra(std::make_shared<TServidorAplicacion>(Base->Config()));
    otra.Open();
    SClientDataSet q;
    PrepararMaestro(q, otra, "OTRO");
    ASSERT_TRUE(IrAFila(q));
    q.Edit();
    q.FieldByName("CAS_CONT")->SetAsInteger(casCont);
    q.Post();
    ASSERT_EQ(q.ChangeCount(), 0) << "the other user's edit was applied";
  }

  // Types `texto` into the grid's cell through its editor and ends the editing with Return.
  static void Teclear(QTableView& v, const QModelIndex& celda, const QString& texto) {
    v.setFocus();
    v.setCurrentIndex(celda);
    QTest::keyClick(&v, Qt::Key_F2);
    auto* e = qobject_cast<QLineEdit*>(v.indexWidget(celda));
    ASSERT_NE(e, nullptr) << "no editor on the cell";
    e->selectAll();
    QTest::keyClicks(e, texto);
    QTest::keyClick(e, Qt::Key_Return);
    QCoreApplication::processEvents();  // the editor's commit is queued
  }

  // Leaves the row as a user does, with the arrow keys: that posts the edit.
  static void SalirDeLaFila(QTableView& v) {
    const int fila = v.currentIndex().row();
    QTest::keyClick(&v, fila + 1 < v.model()->rowCount() ? Qt::Key_Down : Qt::Key_Up);
    QCoreApplication::processEvents();
  }

  // Scripts the update-error dialog: records what it shows and leaves it with `radio` and OK.
  void ResponderDialogo(TVisto& visto, const char* radio) {
    Servicio->ResponderModal(
        [&visto, radio](QDialog& d) {
          ++visto.Veces;
          visto.Titulo = d.windowTitle();
          visto.Tipo = d.findChild<QLabel*>("LblTipo")->text();
          visto.Error = d.findChild<QPlainTextEdit*>("MemError")->toPlainText();
          auto* g = d.findChild<QTableWidget*>("GrdDatos");
          for (int i = 0; i < g->rowCount(); ++i)
            if (g->item(i, 0)->text() == "CAS_CONT") {
              visto.Modificado = g->item(i, 1)->text();
              visto.Conflicto = g->item(i, 2)->text();
              visto.Original = g->item(i, 3)->text();
            }
          QAbstractButton* rb = d.findChild<QAbstractButton*>(radio);
          QTest::mouseClick(rb, Qt::LeftButton, {}, QPoint(6, rb->height() / 2));
          QTest::mouseClick(d.findChild<QAbstractButton*>("BtnAceptar"), Qt::LeftButton);
        },
        QDialog::Rejected);
  }

  void Ejemplo(SDCOMConnection& cnx) {
    SClientDataSet qry;
    PrepararMaestro(qry, cnx, "ADMIN");
    TDataSource dts;
    dts.SetDataSet(&qry);
    TModeloDataSet modelo(&dts);
    QTableView vista;
    modelo.Enlazar(&vista);
    vista.resize(1000, 400);
    vista.show();
    ASSERT_GT(modelo.rowCount(), 1);
    ASSERT_EQ(modelo.columnCount(), 24);

    ASSERT_TRUE(IrAFila(qry));
    const int fila = qry.DisplayCurrentRow();
    const QModelIndex celda = modelo.index(fila, modelo.ColumnOf(qry.FieldByName("CAS_CONT")));
    EXPECT_EQ(vista.currentIndex().row(), fila) << "the grid follows the cursor";
    const QModelIndex otraCelda = modelo.index(fila + 1 < modelo.rowCount() ? fila + 1 : fila - 1, celda.column());
    const QString otroValor = otraCelda.data().toString();
    const QModelIndex otroEmpleado = modelo.index(otraCelda.row(), modelo.ColumnOf(qry.FieldByName("COD_EMPL")));
    const QString otroCodigo = otroEmpleado.data().toString();

    // Edit in the grid; leaving the row posts and the post goes to the server at once.
    Teclear(vista, celda, "41");
    EXPECT_EQ(qry.State(), TDataSetState::dsEdit);
    SalirDeLaFila(vista);
    EXPECT_EQ(qry.ChangeCount(), 0);
    EXPECT_EQ(EnLaBase("CAS_CONT").toInt(), 41);
    EXPECT_EQ(EnLaBase("ACT_ESTA").toString(), "M");
    EXPECT_EQ(EnLaBase("ACT_USUA").toString().trimmed(), "ADMIN");
    EXPECT_TRUE(Servicio->Registro().isEmpty()) << "no dialog without a conflict";

    // Another user changes the same row; our next edit of it is refused and the dialog shows why.
    OtroUsuario(77);
    EXPECT_EQ(EnLaBase("CAS_CONT").toInt(), 77);
    TVisto cancelado;
    ResponderDialogo(cancelado, "RbCancel");
    Teclear(vista, celda, "55");
    SalirDeLaFila(vista);
    EXPECT_EQ(cancelado.Veces, 1);
    EXPECT_EQ(cancelado.Titulo, "Error de actualización");
    EXPECT_EQ(cancelado.Tipo, "Modificado");
    EXPECT_FALSE(cancelado.Error.isEmpty());
    EXPECT_EQ(cancelado.Modificado, "55");
    EXPECT_EQ(cancelado.Conflicto, "77") << "the other user's value, as the server holds it";
    EXPECT_EQ(cancelado.Original, "41");
    EXPECT_EQ(EnLaBase("CAS_CONT").toInt(), 77) << "the other user's value stands";
    EXPECT_EQ(qry.ChangeCount(), 0);
    EXPECT_EQ(celda.data().toString(), "41") << "cancelled: back to what this user had read";
    EXPECT_EQ(otraCelda.data().toString(), otroValor) << "the row moved to is untouched";

    // Refused again; this time the server's record is taken.
    TVisto refrescado;
    ResponderDialogo(refrescado, "RbRefresh");
    Teclear(vista, celda, "56");
    SalirDeLaFila(vista);
    EXPECT_EQ(refrescado.Veces, 1);
    EXPECT_EQ(refrescado.Modificado, "56");
    EXPECT_EQ(refrescado.Conflicto, "77");
    EXPECT_EQ(refrescado.Original, "41");
    EXPECT_EQ(EnLaBase("CAS_CONT").toInt(), 77);
    // The refused record is left in edit for the user; the move that posted it must not carry that
    // edit onto the row the grid was going to (typing there would overwrite it with this record).
    EXPECT_EQ(otraCelda.data().toString(), otroValor) << "the row moved to is untouched";
    EXPECT_EQ(otroEmpleado.data().toString(), otroCodigo) << "the row moved to shows its own record";
    if (qry.State() != TDataSetState::dsBrowse) qry.Cancel();
    EXPECT_EQ(qry.ChangeCount(), 0);
    EXPECT_EQ(celda.data().toString(), "77") << "refreshed: the server's value";

    // With the server's record in hand the next edit goes through.
    Teclear(vista, celda, "58");
    SalirDeLaFila(vista);
    EXPECT_EQ(EnLaBase("CAS_CONT").toInt(), 58);
    EXPECT_EQ(Servicio->Registro().size(), 2) << "no dialog for an edit that applied";
  }

  std::shared_ptr<TDialogosPrueba> Servicio;
  std::shared_ptr<IServicioDialogos> Anterior;
  std::unique_ptr<TMotor> Db;
};

TEST_P(PruebaEjemploOrbel, EnLaGrillaPorElServidorLocal) {
  RegistrarServidorLocal(Base->Config());
  SDCOMConnection cnx;
  cnx.setObjectName("DCOMCnction");
  const TIdentidadConexion id{"LOCAL", "estacion", {}};
  ConfigurarConexion(cnx, id);
  AbrirConexion(cnx, id);
  ASSERT_TRUE(cnx.Connected());
  Ingresar(*cnx.AppServer(), id.Protocolo);
  Ejemplo(cnx);
}

TEST_P(PruebaEjemploOrbel, EnLaGrillaPorElServicioRemoto) {
  TOpcionesServicio op;
  op.Puerto = 0;
  op.Motor = Base->Config();
  TServicioHttp servicio(op);
  servicio.Iniciar();
  SDCOMConnection cnx;
  cnx.setObjectName("DCOMCnction");
  const TIdentidadConexion id{"DCOM", QStringLiteral("127.0.0.1:%1").arg(servicio.Puerto()), {}};
  ConfigurarConexion(cnx, id);
  AbrirConexion(cnx, id);
  ASSERT_TRUE(cnx.Connected());
  Ingresar(*cnx.AppServer(), id.Protocolo);
  Ejemplo(cnx);
  cnx.Close();
}

QVX_INSTANTIAR_MOTORES(PruebaEjemploOrbel);

}  // namespace
