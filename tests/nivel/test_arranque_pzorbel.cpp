// The start-up as a host runs it: the load export with the host's own user-type string and filter,
// the rights and the company taken from the server's login answer, the first company change seeing
// the main form, the host's start filter, and the tree picker run as a real modal window.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QTabWidget>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "BasesPrueba.h"
#include "Campos.h"
#include "Claves.h"
#include "DBCmbCodigoBox.h"
#include "DBLookupCombo.h"
#include "DGnArbol.h"
#include "DatosDemo.h"
#include "Dialogos.h"
#include "EntornoForma.h"
#include "FrmPzOrbel.h"
#include "Motor.h"
#include "ObjetosModulo.h"
#include "QOrModulo.h"
#include "QSDBQbe.h"
#include "QsCodigos.h"
#include "RegistroLocal.h"
#include "ServicioTraduccion.h"
#include "SesionModulo.h"
#include "TextoHost.h"
#include "UArbol.h"

namespace {

// What the host program passes when its settings name no user type.
const QString KTipoHost = QStringLiteral("1CNNNNNNNNN");

class PruebaArranquePzOrbel : public PruebaMotor {
 protected:
  void SetUp() override {
    PruebaMotor::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(Temp.isValid());
    Anterior = PrepararEntornoForma(Temp, Guion);
    RegistrarServidorLocal(Base->Config());
    Db = Base->Conectar();
  }
  void TearDown() override {
    QOrUnLoadDll();
    RestaurarEntornoForma(Anterior);
  }
  // Loads the module through the wide export, as the host program does.
  TFrmPzOrbel* Cargar(const QString& usuario, const QString& clave, const QString& tipo, const QString& filtro) {
    auto w = [](const QString& s) { return reinterpret_cast<const QOrChar*>(s.utf16()); };
    const QString protocolo = QStringLiteral("LOCAL"), vacio, version = QStringLiteral("2.0.1;01/12/2026");
    void* h = QOrLoadDllW(0, w(protocolo), w(vacio), w(vacio), w(usuario), w(clave), w(tipo), w(filtro), w(version));
    if (!h) {
      QOrString m = nullptr;
      QOrLastError(&m);
      ADD_FAILURE() << usuario.toStdString() << ": " << DeQOrString(m).toStdString();
      QOrReleaseString(m);
      return nullptr;
    }
    return qobject_cast<TFrmPzOrbel*>(static_cast<QWidget*>(h));
  }
  QVariant Valor(const QString& sql, const QVariantList& args = {}) {
    QSqlQuery q = Db->Ejecutar(sql, args);
    return q.next() ? q.value(0) : QVariant();
  }
  // A user of company 12 (two digits) who may work in 12 and 1, without the modify right.
  void CrearUsuarioDoce() {
    Db->Ejecutar("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, PAI_EMPR, COD_MONE, COD_LANG, EMP_DEFA, COD_DIFL) "
                 "VALUES (12, 'DOCE', 'EMPRESA DOCE S.A.', 169, 1, 0, 'N', 12)");
    Db->Ejecutar("INSERT INTO PE_CONFI (COD_EMPR, ASO_NIVE) VALUES (12, 'D')");
    Db->Ejecutar("INSERT INTO GN_USUAR (COD_USUA, NOM_USUA, TIP_USUA, DER_USUA, COD_EMPR, IND_BLOQ) "
                 "VALUES ('DOCE', 'USUARIO EMPRESA DOCE', 'C', 'NSSSSNNNN', 12, 'N')");
    Db->Ejecutar("INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR) VALUES ('DOCE', 12)");
    Db->Ejecutar("INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR) VALUES ('DOCE', 1)");
    Db->Ejecutar("INSERT INTO GN_CLAVE (COD_USUA, HAS_CLAV) VALUES ('DOCE', ?)", {HashClave("Doce#2024")});
  }

  QTemporaryDir Temp;
  std::shared_ptr<TDialogosPrueba> Guion = std::make_shared<TDialogosPrueba>();
  std::shared_ptr<IServicioDialogos> Anterior;
  std::unique_ptr<TMotor> Db;
};

// The letter, the company and the flags are the server's: the host's string cannot narrow or widen
// them, and a two-digit company does not shift the flags.
TEST_P(PruebaArranquePzOrbel, LosDerechosYLaEmpresaVienenDeLaRespuestaDelServidor) {
  CrearUsuarioDoce();
  struct TCaso {
    const char* Usuario;
    const char* Clave;
    const char* TipoHost;
    const char* Empresa;
    bool Editar, Insertar, Borrar, Consultar, Auditor;
    bool ActGrupoRegistro, BorGrupoGeneral;
  } const casos[] = {
      {"ADMIN", "Admin#2024", "1CNNNNNNNNN", "1", true, true, true, true, false, true, true},
      {"CONSULTA", "Consulta#2024", "1CSSSSSSSSS", "1", false, false, false, true, false, false, false},
      {"DIGITA", "Digita#2024", "1CNNNNNNNNN", "1", true, true, true, true, false, true, true},
      {"DIGITA", "Digita#2024", "1ASSSSSSSSS", "1", true, true, true, true, false, true, true},
      {"AUDITOR", "Auditor#2024", "1CSSSSSSSSS", "1", false, false, false, true, true, false, false},
      {"ANDINAS", "Andinas#2024", "1CNNNNNNNNN", "2", true, true, true, true, false, false, false},
      {"DOCE", "Doce#2024", "1CNNNNNNNNN", "12", false, true, true, true, false, false, false},
      // Fewer than nine flags on the server: nothing is restricted, whatever the host passed.
      {"PARCIAL", "Parcial#2024", "1CNNNNNNNNN", "1", true, true, true, true, false, true, true},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(std::string(c.Usuario) + " " + c.TipoHost);
    TFrmPzOrbel* forma = Cargar(c.Usuario, c.Clave, c.TipoHost, "NM");
    ASSERT_NE(forma, nullptr);
    EXPECT_EQ(forma->cmbEmpresa->CodigoActual().trimmed(), c.Empresa);
    EXPECT_EQ(TagAplicacion(), QString(c.Empresa).toInt());
    EXPECT_EQ(forma->EmpresaUsuario(), c.Empresa);
    const TButtonSet v = forma->QNvgdrFrm->VisibleButtons();
    EXPECT_EQ(v.Contiene(nbEdit), c.Editar);
    EXPECT_EQ(v.Contiene(nbInsert), c.Insertar);
    EXPECT_EQ(v.Contiene(nbDelete), c.Borrar);
    EXPECT_EQ(v.Contiene(nbNext), c.Consultar);
    EXPECT_EQ(forma->Auditor(), c.Auditor);
    EXPECT_EQ(forma->LogRegistro2->isVisible(), c.ActGrupoRegistro);
    EXPECT_EQ(forma->LogGeneral1->isVisible(), c.BorGrupoGeneral);
    // DIGITA's group flags are "S N N S": the general-log update and the record-log delete stay hidden.
    if (QString(c.Usuario) == "DIGITA") {
      EXPECT_FALSE(forma->LogGeneral2->isVisible());
      EXPECT_FALSE(forma->LogRegistro1->isVisible());
    }
    if (c.Auditor) {
      for (const char* n : {"ACT_USUA", "ACT_HORA", "ACT_ESTA"}) EXPECT_TRUE(forma->Dtm()->QryPzOrbel->FieldByName(n)->Visible()) << n;
    }
    QOrUnLoadDll();
  }
}

// The first company change runs with the form reachable: the assignment rows' statement carries the
// mode, the feature flag is read with the company's country, the company names look up the form's
// list and a new header row takes the screen's application type.
TEST_P(PruebaArranquePzOrbel, ElPrimerCambioDeEmpresaVeLaFormaPrincipal) {
  for (const char* tipo : {"NM", "SO"}) {
    SCOPED_TRACE(tipo);
    TFrmPzOrbel* forma = Cargar("ADMIN", "Admin#2024", KTipoHost, tipo);
    ASSERT_NE(forma, nullptr);
    TDtmPzOrbel* dtm = forma->Dtm();
    ASSERT_EQ(dtm, ObjetoModulo(TObjetoModulo::DtmPzOrbel));
    EXPECT_EQ(dtm->gStDigifFGN, "S");  // company 1, country 169
    // The report's filter line: nothing for the form's emptied query, the user's criteria after one.
    QVariant filtro;
    ASSERT_TRUE(dtm->VariableReporte("gStFiltQBE", filtro));
    EXPECT_EQ(filtro.toString().toStdString(), "");
    forma->DBQbe1->Kquery(" AND (A.COD_EMPL > 0)");
    ASSERT_TRUE(dtm->VariableReporte("gStFiltQBE", filtro));
    EXPECT_TRUE(filtro.toString().contains("Mayor a 0")) << filtro.toString().toStdString();
    forma->DBQbe1->Kquery(QString());
    TDataSet* cab = dtm->QryPzOrbel;
    SClientDataSet* det = dtm->QryDetPzOrbel;
    ASSERT_FALSE(cab->IsEmpty());
    EXPECT_EQ(cab->FieldByName("DtfNmbEmpresa")->AsString().trimmed(), QString::fromUtf8("QUORVEX DEMOSTRACIÓN S.A.S."));
    if (QString(tipo) == "NM") {
      // Mode "D": the person's own header row is never one of his assignments.
      EXPECT_TRUE(det->CommandText().contains("COD_ARBO <> -1")) << det->CommandText().toStdString();
      int filas = 0;
      for (cab->First(); !cab->Eof() && filas < 5; cab->Next(), ++filas)
        for (det->First(); !det->Eof(); det->Next()) ASSERT_NE(det->FieldByName("RMT_NIVE")->AsInteger(), -1);
    }
    cab->Append();
    EXPECT_EQ(cab->FieldByName("TIP_APLI")->AsString().trimmed(), tipo);
    cab->Cancel();
    QOrUnLoadDll();
  }
}

// The host's start filter opens the rows it names, through the same parameters as every query.
TEST_P(PruebaArranquePzOrbel, ElFiltroDelAnfitrionAbreLasFilasQueNombra) {
  const qlonglong empleado =
      Valor("SELECT MIN(COD_EMPL) FROM PZ_ORBEL WHERE COD_EMPR = 1 AND TIP_APLI = 'NM' AND RMT_NIVE = -1 AND COD_ARBO = -1")
          .toLongLong();
  ASSERT_GT(empleado, 0);
  const int cabecerasEmpresa =
      Valor("SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPR = 1 AND TIP_APLI = 'NM' AND COD_ARBO = -1 AND IDE_ARBO = '-1' AND "
            "RMT_NIVE = -1 AND COD_CCOS = 0 AND COD_AREA = 0 AND COD_CENP = 0")
          .toInt();
  ASSERT_GT(cabecerasEmpresa, 1);
  struct TCaso {
    QString Filtro;
    int Filas;  // -1: at least one, every one of the employee
  } const casos[] = {
      {QStringLiteral("NM \"AND A.COD_EMPL = %1\"").arg(empleado), -1},
      {QStringLiteral("NM \"AND COD_EMPL = %1\"").arg(empleado), -1},
      {QStringLiteral("NM \"AND COD_EMPR = 1\""), cabecerasEmpresa},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Filtro.toStdString());
    TFrmPzOrbel* forma = Cargar("ADMIN", "Admin#2024", KTipoHost, c.Filtro);
    ASSERT_NE(forma, nullptr);
    TDataSet* cab = forma->Dtm()->QryPzOrbel;
    ASSERT_TRUE(cab->Active());
    EXPECT_EQ(cab->State(), TDataSetState::dsBrowse);  // no blank record appended
    if (c.Filas < 0) {
      ASSERT_GE(cab->RecordCount(), 1);
      for (cab->First(); !cab->Eof(); cab->Next()) EXPECT_EQ(cab->FieldByName("COD_EMPL")->AsLargeInt(), empleado);
    } else {
      EXPECT_EQ(cab->RecordCount(), c.Filas);
    }
    EXPECT_TRUE(Guion->TextosMostrados().isEmpty()) << Guion->TextosMostrados().join('|').toStdString();
    QOrUnLoadDll();
  }
}

// A filter that begins with a blank has an empty first token: the type stays empty while program,
// caption and parameter table are those of payroll.
TEST_P(PruebaArranquePzOrbel, UnPrimerTokenVacioDejaElTipoVacio) {
  TFrmPzOrbel* forma = Cargar("ADMIN", "Admin#2024", KTipoHost, " SO");
  ASSERT_NE(forma, nullptr);
  EXPECT_EQ(forma->TipoAplicacion(), "");
  EXPECT_EQ(forma->CodigoPrograma(), "QPzOrbel");
  EXPECT_TRUE(forma->windowTitle().contains(QString::fromUtf8("Nómina")));
  EXPECT_EQ(forma->gStNomTabl, "PE_CONFI");
}

// A node picked in the real tree window on a new row without an origin company: the levels come
// from the company of the chosen tree (and the row takes it as its origin).
TEST_P(PruebaArranquePzOrbel, ElArbolCalculaLosNivelesConLaEmpresaDeSuArbol) {
  const int nodo = Valor("SELECT MAX(RMT_ANIV) FROM GN_NIVEL WHERE COD_EMPR = 1 AND NUM_NIVE = 5").toInt();
  ASSERT_GT(nodo, 0);
  // The expected codes: the node and its ancestors, walked in the database.
  QList<int> esperados(7, 0);
  for (int n = nodo; n > 0;) {
    QSqlQuery q = Db->Ejecutar("SELECT NUM_NIVE, COD_NIVE, RMT_ANTE FROM GN_NIVEL WHERE COD_EMPR = 1 AND RMT_ANIV = ?", {n});
    ASSERT_TRUE(q.next());
    esperados[q.value(0).toInt() - 1] = q.value(1).toInt();
    n = q.value(2).toInt();
  }
  ASSERT_NE(esperados[4], 0);

  TFrmPzOrbel* forma = Cargar("ADMIN", "Admin#2024", KTipoHost, "NM");
  ASSERT_NE(forma, nullptr);
  forma->DBQbe1->Kquery(QString());
  TDataSet* det = forma->Dtm()->QryDetPzOrbel;
  ASSERT_FALSE(forma->Dtm()->QryPzOrbel->IsEmpty());
  det->Append();
  ASSERT_TRUE(det->FieldByName("EMP_ORIG")->IsNull());
  bool respondido = false;
  // The window runs its own modal loop; a timer answers it as a user would.
  forma->EjecutarArbol = [&](QDialog& d) {
    QTimer::singleShot(0, &d, [&] {
      auto& a = static_cast<TFrmGnArbol&>(d);
      a.CmbArbol->setCurrentIndex(0);
      a.CmbArbolClick();
      a.CargarArbolCompleto();
      for (int i = 0; i < a.Modelo->Cantidad(); ++i)
        if (a.Modelo->Nodo(i).RmtAniv == nodo) a.VstArbol->setCurrentIndex(a.Modelo->IndiceDe(i));
      respondido = a.NodoEnfocado() >= 0;
      QTest::mouseClick(a.BtnAceptar, Qt::LeftButton);
      if (d.isVisible()) d.reject();
    });
    return d.exec();
  };
  forma->BtnArbolClick();
  ASSERT_TRUE(respondido);
  EXPECT_EQ(det->FieldByName("RMT_NIVE")->AsInteger(), nodo);
  EXPECT_EQ(det->FieldByName("EMP_ORIG")->AsInteger(), 1);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(det->FieldByName(QStringLiteral("COD_NIV%1").arg(i + 1))->AsInteger(), esperados[i]) << i + 1;
  det->Cancel();
}

// A user without companies continues without data: nothing to search, list, add, change or delete.
TEST_P(PruebaArranquePzOrbel, SinEmpresasNoHayDatosNiBorrado) {
  TFrmPzOrbel* forma = Cargar("SINEMPR", "Sinempr#2024", "1CSSSSSSSSS", "NM");
  ASSERT_NE(forma, nullptr);
  EXPECT_EQ(Guion->TextosMostrados(),
            QStringList{"El Usuario \"SINEMPR\" no tiene permisos para la(s) empresa(s) del sistema."});
  EXPECT_FALSE(forma->DBQbe1->isEnabled());
  EXPECT_FALSE(forma->QBE1->isEnabled());
  const TButtonSet v = forma->QNvgdrFrm->VisibleButtons();
  for (TNavigateBtn b : {nbFirst, nbNext, nbInsert, nbDelete, nbEdit, nbPost}) EXPECT_FALSE(v.Contiene(b)) << int(b);
  TDataSet* cab = forma->Dtm()->QryPzOrbel;
  EXPECT_TRUE(!cab->Active() || cab->IsEmpty());
  EXPECT_TRUE(cab->ReadOnly());
  EXPECT_FALSE(forma->spbReporte->isEnabled());
}

// Company "0" lists the user's own companies only, with the names of each row's company.
TEST_P(PruebaArranquePzOrbel, LaEmpresaCeroSonLasEmpresasDelUsuario) {
  Db->Ejecutar("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, PAI_EMPR, COD_MONE, COD_LANG, EMP_DEFA, COD_DIFL) "
               "VALUES (0, 'TODAS', 'TODAS LAS EMPRESAS', 169, 1, 0, 'N', 0)");
  Db->Ejecutar("INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR) VALUES ('CONSULTA', 0)");
  ASSERT_GT(Valor("SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPR IN (3, 4) AND TIP_APLI = 'NM' AND RMT_NIVE = -1").toInt(), 0);
  const int propias =
      Valor("SELECT COUNT(*) FROM PZ_ORBEL WHERE COD_EMPR IN (1, 2) AND TIP_APLI = 'NM' AND COD_ARBO = -1 AND IDE_ARBO = '-1' "
            "AND RMT_NIVE = -1 AND COD_CCOS = 0 AND COD_AREA = 0 AND COD_CENP = 0")
          .toInt();
  TFrmPzOrbel* forma = Cargar("CONSULTA", "Consulta#2024", KTipoHost, "NM");
  ASSERT_NE(forma, nullptr);
  ASSERT_TRUE(forma->cmbEmpresa->SeleccionarCodigo("0"));
  QApplication::processEvents();
  ASSERT_EQ(TagAplicacion(), 0);
  forma->DBQbe1->Kquery(QString());
  TDataSet* cab = forma->Dtm()->QryPzOrbel;
  EXPECT_EQ(cab->RecordCount(), propias);
  int conNombre = 0;
  for (cab->First(); !cab->Eof(); cab->Next()) {
    const int empresa = cab->FieldByName("COD_EMPR")->AsInteger();
    ASSERT_TRUE(empresa == 1 || empresa == 2) << empresa;
    if (!cab->FieldByName("DtfNmbEmpl")->AsString().isEmpty()) ++conNombre;
  }
  EXPECT_EQ(conNombre, cab->RecordCount());
}

// Back in a company without a language, the designed texts return: the form's, its tabs' and
// lists', and the data module's field labels with the labels bound to them.
TEST_P(PruebaArranquePzOrbel, VolverAUnaEmpresaSinIdiomaDevuelveLosTextosDisenados) {
  TServicioTraduccion traductor(QStringLiteral(QVX_FIXTURES "/idioma"));
  traductor.Iniciar();
  Db->Ejecutar("UPDATE GN_WEBSE SET WES_URLU = ? WHERE TIP_SERV = 'EML'", {traductor.Url()});
  TFrmPzOrbel* forma = Cargar("ADMIN", "Admin#2024", KTipoHost, "NM");
  ASSERT_NE(forma, nullptr);
  TField* codEmpl = forma->Dtm()->QryPzOrbel->FieldByName("COD_EMPL");
  auto textos = [&] {
    return QStringList{forma->MnuParametros->title(), forma->PgcNiveles->tabText(0), forma->DBCmbCodTIP_PERS->itemText(0),
                       codEmpl->DisplayLabel(), forma->LblCodEmpl->text()};
  };
  const QStringList disenados = textos();
  ASSERT_EQ(disenados.value(0), QString::fromUtf8("&Parámetros"));
  const QStringList ingles{"&Parameters", "Unit", "Employee", "Employee code", "Employee code"};
  for (const char* empresa : {"4", "1", "4", "1"}) {
    SCOPED_TRACE(empresa);
    ASSERT_TRUE(forma->cmbEmpresa->SeleccionarCodigo(empresa));
    QApplication::processEvents();
    EXPECT_EQ(textos().join('|').toStdString(), (QString(empresa) == "4" ? ingles : disenados).join('|').toStdString());
  }
  EXPECT_EQ(traductor.Llamadas(), 2);
}

QVX_INSTANTIAR_MOTORES(PruebaArranquePzOrbel);

}  // namespace
