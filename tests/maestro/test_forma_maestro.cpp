// The maintenance form through a small subclass over the demo's work centres (NM_CENTP): start-up
// and login for each demo user on both engines and through the remote service, the rights, the
// company change, the record-state hooks, the failures of the start and the close.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "BasesPrueba.h"
#include "EntornoForma.h"
#include "BibliotecasHost.h"
#include "Campos.h"
#include "DBControles.h"
#include "DatosDemo.h"
#include "Dialogos.h"
#include "FormaMaestro.h"
#include "Fuentes.h"
#include "Ini.h"
#include "ModeloDataSet.h"
#include "QDatasetLog.h"
#include "QPField.h"
#include "QSDBQbe.h"
#include "QsCodigos.h"
#include "QuorvexDBgrid.h"
#include "RegistroClases.h"
#include "Rutas.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "ServicioHttp.h"
#include "ServicioTraduccion.h"
#include "ServidorAplicacion.h"
#include "ServidorDelegado.h"
#include "SesionModulo.h"

namespace {

const QString KSql = QStringLiteral(
    "SELECT COD_EMPR, COD_CENP, NOM_CENP, ACT_USUA, ACT_HORA, ACT_ESTA FROM NM_CENTP WHERE COD_CENP > 0 AND 1=1");

// The module's form as a subclass makes it: a main dataset, a record view with its own navigator.
class TFrmPrueba : public TfrmFormaMaestro {
 public:
  SClientDataSet* QryNmCentp;
  SDataSource* DtsNmCentp;
  TQNavegador* NavDetalle;
  TDBEdit* DBENomCenp;
  QPushButton* BtnSoloClic;
  TQPField* PickerNombre;
  QStringList Eventos;  // the subclass's own handlers, in the order they ran

  TFrmPrueba() {
    QryNmCentp = new SClientDataSet(this);
    QryNmCentp->setObjectName("QryNmCentp");
    QryNmCentp->SetRemoteServer(DCOMCnction);
    QryNmCentp->SetProviderName("DtsPTemporal");
    QryNmCentp->SetSMainTable("NM_CENTP");
    QryNmCentp->SetCommandText(KSql);
    // Persistent fields, as a module's data module makes them: the form knows the structure
    // before the first open (the host's initial filter is matched against these names).
    struct {
      const char* Nombre;
      TFieldType Tipo;
      int Tamano;
      bool Llave;
    } const campos[] = {{"COD_EMPR", TFieldType::ftSmallint, 0, true},   {"COD_CENP", TFieldType::ftInteger, 0, true},
                        {"NOM_CENP", TFieldType::ftString, 40, false},   {"ACT_USUA", TFieldType::ftFixedChar, 8, false},
                        {"ACT_HORA", TFieldType::ftDateTime, 0, false}, {"ACT_ESTA", TFieldType::ftFixedChar, 1, false}};
    for (const auto& c : campos) {
      TField* f = CreateFieldForType(c.Tipo, QryNmCentp);
      f->SetFieldName(QString::fromLatin1(c.Nombre));
      if (c.Tamano > 0) f->SetSize(c.Tamano);
      f->SetProviderFlags(c.Llave ? (pfInUpdate | pfInWhere | pfInKey) : (pfInUpdate | pfInWhere));
      f->SetVisible(!QByteArray(c.Nombre).startsWith("ACT_"));  // the audit columns: for auditors
      f->SetDataSet(QryNmCentp);
    }
    QryNmCentp->AfterOpen = [this](TDataSet&) { Eventos << "AfterOpen"; };
    QryNmCentp->BeforeInsert = [this](TDataSet&) { Eventos << "BeforeInsert"; };
    QryNmCentp->BeforeEdit = [this](TDataSet&) { Eventos << "BeforeEdit"; };
    QryNmCentp->BeforeDelete = [this](TDataSet&) { Eventos << "BeforeDelete"; };
    QryNmCentp->BeforePost = [this](TDataSet&) { Eventos << "BeforePost"; };
    QryNmCentp->OnNewRecord = [](TDataSet& d) {
      if (TField* f = d.FindField("COD_EMPR")) f->SetValue(TagAplicacion());
    };
    dtsFrm->SetDataSet(QryNmCentp);
    DBQbe1->SetDataset(QryNmCentp);
    DBQbe1->SetTag(1);
    SetTituloForma("Centros de Trabajo");
    // The record view: an edit and a navigator of its own over a second data source.
    DtsNmCentp = new SDataSource(this);
    DtsNmCentp->SetDataSet(QryNmCentp);
    auto* l = new QVBoxLayout(RecordView());
    auto* marco = new QWidget(RecordView());
    auto* lm = new QVBoxLayout(marco);
    NavDetalle = new TQNavegador(marco);
    NavDetalle->setObjectName("NavDetalle");
    NavDetalle->SetDataSource(DtsNmCentp);
    DBENomCenp = new TDBEdit(marco);
    DBENomCenp->setObjectName("DBENomCenp");
    DBENomCenp->SetDataSource(dtsFrm);
    DBENomCenp->SetDataField("NOM_CENP");
    BtnSoloClic = new QPushButton(QStringLiteral("Detalle"), marco);
    BtnSoloClic->setObjectName("BtnSoloClic");
    BtnSoloClic->setFocusPolicy(Qt::ClickFocus);  // no tab stop
    lm->addWidget(NavDetalle);
    lm->addWidget(DBENomCenp);
    lm->addWidget(BtnSoloClic);
    PickerNombre = new TQPField(marco);  // a list picker as the module's form has them
    PickerNombre->setObjectName("QPFieldNomCenp");
    lm->addWidget(PickerNombre);
    l->addWidget(marco);
  }
  int CambiosEmpresa = 0;
  void cmbEmpresaChange() override {
    TfrmFormaMaestro::cmbEmpresaChange();
    ++CambiosEmpresa;
  }
};

// The real server, counting and fixing what the tests look at.
class TServidorPrueba : public TServidorDelegado {
 public:
  using TServidorDelegado::TServidorDelegado;
  QDateTime Reloj;  // fixed server clock when valid
  int RespuestaLogin = -1;  // forced ProgramLogin result when >= 0 (answer kept)
  QList<QVariantList> Empresas;
  QStringList Salidas;
  QDateTime BuscarFechaServidor() override { return Reloj.isValid() ? Reloj : Real->BuscarFechaServidor(); }
  int ProgramLogin(const QVariantList& p, QVariantList& a, QString& m) override {
    const int r = Real->ProgramLogin(p, a, m);
    return RespuestaLogin >= 0 && r == 0 ? RespuestaLogin : r;
  }
  void AsignaEmpresa(const QVariantList& c) override {
    Empresas << c;
    Real->AsignaEmpresa(c);
  }
  void ActualizarSalidas(const QString& p) override {
    Salidas << p;
    Real->ActualizarSalidas(p);
  }
};

TUsuarioDemo Usuario(const QString& codigo) {
  for (const TUsuarioDemo& u : UsuariosDemo())
    if (u.Codigo == codigo) return u;
  return {codigo, "x", "C", {}};
}

class PruebaFormaMaestro : public PruebaMotor {
 protected:
  void SetUp() override {
    PruebaMotor::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(Temp.isValid());
    Anterior = PrepararEntornoForma(Temp, Guion);
    // The local server component for this test's database, through the class registry.
    const TConfigMotor config = Base->Config();
    TRegistroClases::Global().Registrar({QUuid::fromString(QLatin1String(KServidorGuidNet)), KServidorNombreNet,
                                         [this, config](const QString&) -> IAppServerPtr {
                                           Servidor = std::make_shared<TServidorPrueba>(
                                               std::make_shared<TServidorAplicacion>(config, OpcionesEscrituraAmplia()));
                                           Servidor->Reloj = Reloj;
                                           Servidor->RespuestaLogin = RespuestaLogin;
                                           return Servidor;
                                         }});
    Db = Base->Conectar();
  }
  void TearDown() override {
    Forma.reset();
    RestaurarEntornoForma(Anterior);
    FijarTagAplicacion(0);
  }
  void Sesion(const QString& usuario, const QString& tipo = QString(), const QString& filtro = QString(),
              const QString& protocolo = "LOCAL", const QString& servidor = QString()) {
    const TUsuarioDemo u = Usuario(usuario);
    const QString t = tipo.isEmpty() ? QStringLiteral("1") + u.Tipo + "SSSSSSSSS" : tipo;
    LlenarSesion({protocolo, "clave-host", servidor, u.Codigo, u.Clave, t, filtro, "2.0.1;01/12/2026"});
    ::Sesion().CodigoPrograma = "QPzOrbel";
  }
  // Creates the form and runs its start-up; the start-up's exception text, or empty.
  QString Iniciar() {
    Forma = std::make_unique<TFrmPrueba>();
    try {
      Forma->FormCreate();
    } catch (const Exception& e) {
      return e.Message();
    }
    return QString();
  }
  // The start-up leaves the query empty (" AND 1=0"): the user's first search reads the rows.
  void Consultar() {
    Forma->DBQbe1->Kquery(QString());
    ASSERT_FALSE(Forma->QryNmCentp->IsEmpty());
  }
  TButtonSet Visibles() const { return Forma->QNvgdrFrm->VisibleButtons(); }
  int Filas(const QString& sql) {
    QSqlQuery q = Db->Ejecutar(sql);
    return q.next() ? q.value(0).toInt() : -1;
  }

  QTemporaryDir Temp;
  std::shared_ptr<TDialogosPrueba> Guion = std::make_shared<TDialogosPrueba>();
  std::shared_ptr<IServicioDialogos> Anterior;
  std::shared_ptr<TServidorPrueba> Servidor;
  QDateTime Reloj;
  int RespuestaLogin = -1;
  std::unique_ptr<TMotor> Db;
  std::unique_ptr<TFrmPrueba> Forma;
};

// The menu as text: "-" for separators, submenus in brackets, hidden entries left out.
QString TextoMenu(const QList<QAction*>& acciones) {
  QStringList r;
  for (QAction* a : acciones) {
    if (!a->isVisible()) continue;
    if (a->isSeparator())
      r << "-";
    else if (a->menu())
      r << a->text() + "[" + TextoMenu(a->menu()->actions()) + "]";
    else
      r << a->text();
  }
  return r.join("|");
}

TEST_P(PruebaFormaMaestro, VentanaConSusComponentesEnOrden) {
  Forma = std::make_unique<TFrmPrueba>();
  Forma->resize(866, 554);
  Forma->show();
  QApplication::processEvents();
  // The toolbar, left to right, with the hints; found by name as the features that come later do.
  const QList<QPair<const char*, QString>> barra = {
      {"SpdBttnCorreo", "Correo Electrónico"}, {"SpeedButton2", "Copiar Registro"},
      {"SpeedButton4", "Pegar Registro"},      {"spbReporte", "Imprimir Reporte"},
      {"spbPreview", "Presentación Preliminar"}, {"QNvgdrFrm", ""},
      {"DBQbe1", "Query By Example"},          {"SpeedButton1", "Forma / Tabla"},
      {"SpdBttnGraph", "Cubo / Gráficas"},     {"NotasQuorvex", ""},
      {"SpdBttnReportes", "Reportes Dinámicos"}, {"SpBAyuda", "Combinación con Word"},
      {"SpExportaExcel", "Exportar Excel"},    {"spAccessExport", "Exportar MS Access"}};
  int x = -1;
  for (const auto& [nombre, hint] : barra) {
    QWidget* w = Forma->findChild<QWidget*>(QLatin1String(nombre));
    ASSERT_NE(w, nullptr) << nombre;
    const int wx = w->mapTo(Forma.get(), QPoint(0, 0)).x();
    EXPECT_GT(wx, x) << nombre;
    x = wx;
    if (!hint.isEmpty()) { EXPECT_EQ(w->toolTip(), hint) << nombre; }
    if (QLatin1String(nombre) != QLatin1String("QNvgdrFrm")) { EXPECT_EQ(w->size(), QSize(28, 28)) << nombre; }
  }
  EXPECT_EQ(Forma->SpFiltroFecha->toolTip(), "Seleccionar X Fecha Auditoria");
  EXPECT_EQ(Forma->SpFiltroFecha->size(), QSize(25, 25));
  EXPECT_EQ(Forma->ImgQuorvex->toolTip(), "Acerca de Quorvex");
  EXPECT_EQ(Forma->PnlQuorvex->width(), 185);
  EXPECT_GE(Forma->GridPanel1->height(), 65);
  // Top to bottom: toolbar, data, audit panel, status bar.
  auto y = [&](QWidget* w) { return w->mapTo(Forma.get(), QPoint(0, 0)).y(); };
  EXPECT_LT(y(Forma->GridPanel1), y(Forma->PnlGrdFrm));
  EXPECT_LT(y(Forma->PnlGrdFrm), y(Forma->pnlAuditor));
  EXPECT_LT(y(Forma->pnlAuditor), y(Forma->PnlStatus));
  EXPECT_EQ(Forma->dbrgAuditor->Items(), (QStringList{"Adicionó", "Modificó", "Temporal"}));
  EXPECT_EQ(Forma->dbrgAuditor->Values(), (QStringList{"A", "M", "T"}));
  for (QWidget* w : {static_cast<QWidget*>(Forma->DBEUsuario), static_cast<QWidget*>(Forma->DBEFecha),
                     static_cast<QWidget*>(Forma->dbrgAuditor)})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  for (const char* n : {"dtsFrm", "DCOMCnction", "CdsGnEmpre", "DtsGnEmpre", "CdsTemporal", "CdsGnUempr",
                        "CdsTmpExpExcel", "QDtstLgFrm", "MMnFrm", "PpFiltro", "QLngDefiQuorvex"})
    EXPECT_NE(Forma->findChild<QObject*>(QLatin1String(n)), nullptr) << n;
  EXPECT_EQ(Forma->CdsGnEmpre->ProviderName(), "DtsGnEmpre");
  EXPECT_EQ(Forma->CdsGnEmpre->FieldNames(), (QStringList{"COD_EMPR", "INI_EMPR", "NOM_EMPR", "BMP_REPO", "NIT_EMPR", "PAI_EMPR"}));
  EXPECT_EQ(Forma->CdsGnUempr->CommandText().trimmed(), "select * from gn_uempr where cod_usua = :P_COD_USUA");
  // The main menu in the order of the suite.
  EXPECT_EQ(TextoMenu(Forma->MMnFrm->actions()),
            "&Archivo[Presentacion Preliminar|Preparar Página ...|Imprimir ...|Generar Reportes]|"
            "&Edición[Copiar Registro|Pegar Registro|-|QBE|Tabla|-|Borrado en Grupo[Log Registro|Log General]|"
            "Actualizacion en Grupo[Log Registro|Log General]]|"
            "E&xportar[Texto|XML]|Herramientas[]|&Parámetros[Digi&Flags|Librerías Vinculadas]|"
            "?[Ayuda|-|Calculadora|-|Acerca de Quorvex]|");
  EXPECT_EQ(Forma->MnuAyuda->menuAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F1));
  EXPECT_FALSE(Forma->SpbCortar->isVisible());
  // What later features bring is there and off; the form's own commands are on.
  for (QObject* o : QList<QObject*>{Forma->SpdBttnCorreo, Forma->SpeedButton2, Forma->SpeedButton4, Forma->spbReporte,
                                    Forma->spbPreview, Forma->SpdBttnGraph, Forma->NotasQuorvex, Forma->SpdBttnReportes,
                                    Forma->SpBAyuda, Forma->SpExportaExcel, Forma->spAccessExport, Forma->SpFiltroFecha,
                                    Forma->TBtnFiltro, Forma->PresentacionPreliminar1, Forma->Imprimir1,
                                    Forma->PrepararPagina1, Forma->GenerarReportes1, Forma->spCopiar, Forma->SpbPegar,
                                    Forma->Texto1, Forma->MnuIExportXML, Forma->LogRegistro1, Forma->LogGeneral2,
                                    Forma->Ayuda1, Forma->zzz1, Forma->AcercadeQuorvex1})
    EXPECT_FALSE(o->property("enabled").toBool()) << o->objectName().toStdString();
  for (QObject* o : QList<QObject*>{Forma->SpeedButton1, Forma->DBQbe1, Forma->QBE1, Forma->Tabla1, Forma->cmbEmpresa})
    EXPECT_TRUE(o->property("enabled").toBool()) << o->objectName().toStdString();
}

TEST_P(PruebaFormaMaestro, CadaUsuarioDemoArrancaConSusDerechos) {
  const TButtonSet todos = TButtonSet::Todos();
  const TButtonSet sinEdicion = todos - TButtonSet{nbInsert, nbEdit, nbDelete, nbPost, nbCancel};
  struct {
    const char* Usuario;
    TButtonSet Navegador;
    bool SoloLectura;
    bool Qbe;
    bool BorradoGrupo, ActGrupo;
    bool ColumnasAuditoria;
  } casos[] = {
      {"ADMIN", todos, false, true, true, true, false},
      // Consult and print only: no edit buttons, read-only, QBE kept.
      {"CONSULTA", sinEdicion, true, true, false, false, false},
      // "D": edits; group update by record, group delete general.
      {"DIGITA", todos, false, true, true, true, false},
      {"AUDITOR", sinEdicion, true, true, false, false, true},
      // Fewer than nine flags: nothing restricted.
      {"PARCIAL", todos, false, true, true, true, false},
  };
  // In process and through the remote service.
  TOpcionesServicio op;
  op.Motor = Base->Config();
  TServicioHttp servicio(op);
  servicio.Iniciar();
  for (const QString& protocolo : {QStringLiteral("LOCAL"), QStringLiteral("DCOM")})
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Usuario);
    SCOPED_TRACE(protocolo.toStdString());
    const bool local = protocolo == "LOCAL";
    Servidor.reset();
    Sesion(c.Usuario, {}, {}, protocolo, local ? QString() : QStringLiteral("127.0.0.1:%1").arg(servicio.Puerto()));
    ASSERT_EQ(Iniciar(), "");
    ASSERT_EQ(Servidor != nullptr, local);
    EXPECT_EQ(Visibles(), c.Navegador);
    EXPECT_EQ(Forma->BtnNavigator, c.Navegador);
    EXPECT_EQ(Forma->QryNmCentp->ReadOnly(), c.SoloLectura);
    EXPECT_EQ(Forma->DBQbe1->isEnabled(), c.Qbe);
    EXPECT_EQ(Forma->BorradoenGrupo1->menuAction()->isVisible(), c.BorradoGrupo);
    EXPECT_EQ(Forma->ActualizacionenGrupo1->menuAction()->isVisible(), c.ActGrupo);
    // The record view's navigator follows the same rights.
    EXPECT_EQ(Forma->NavDetalle->VisibleButtons(), c.Navegador);
    EXPECT_TRUE(Forma->ListaLogs()->Contains(Forma->QryNmCentp));
    const TField* hora = Forma->QryNmCentp->FindField("act_hora");
    ASSERT_NE(hora, nullptr);
    if (c.ColumnasAuditoria) {
      EXPECT_GE(Forma->DBGFrm->Modelo()->ColumnOf(hora), 0);
    }
    // Open and empty until the user searches.
    EXPECT_TRUE(Forma->QryNmCentp->Active());
    EXPECT_TRUE(Forma->QryNmCentp->IsEmpty());
    // The record view's list picker is dressed and talks to the form's server.
    EXPECT_EQ(Forma->PickerNombre->size(), QSize(28, 28));
    EXPECT_EQ(Forma->PickerNombre->Servidor(), Forma->DCOMCnction);
    EXPECT_TRUE(Forma->QryNmCentp->CommandText().trimmed().endsWith("AND COD_EMPR = 1 AND 1=0")) << Forma->QryNmCentp->CommandText().toStdString();
    EXPECT_EQ(Forma->pnlPrograma->text(), "QPzOrbel");
    EXPECT_TRUE(Forma->pnlUsuario->text().endsWith(":" + QString(c.Usuario)));
    EXPECT_EQ(Forma->InfoBde->text().left(13), "    Motor :" + Forma->MotorBD().left(2));
    EXPECT_TRUE(Forma->InfoBde->text().endsWith("     Protocolo: " + protocolo));
    EXPECT_EQ(Forma->cmbEmpresa->CodigoActual(), "1");
    EXPECT_EQ(TagAplicacion(), 1);
    EXPECT_EQ(Forma->pnlEmpresa->text(), "QVXDEMO");
    EXPECT_EQ(Forma->CambiosEmpresa, 1);
    EXPECT_TRUE(Forma->MnuIGnDigif->isEnabled());
    EXPECT_EQ(Forma->CodigosDigiflags(), (QStringList{"Q0000008", "Q0000241"}));
    EXPECT_EQ(Forma->SimboloMoneda(), "$");
    if (local) {
      ASSERT_FALSE(Servidor->Empresas.isEmpty());
      EXPECT_EQ(Servidor->Empresas.last(), QVariantList{1});
    }
    EXPECT_TRUE(Guion->TextosMostrados().isEmpty()) << Guion->TextosMostrados().join("|").toStdString();
    Forma.reset();  // its connection goes before the service does
  }
}

TEST_P(PruebaFormaMaestro, UnAuditorNoEditaNiTecleando) {
  Sesion("AUDITOR");
  ASSERT_EQ(Iniciar(), "");
  Consultar();
  TClientDataSet* ds = Forma->QryNmCentp;
  EXPECT_FALSE(Forma->dtsFrm->AutoEdit());
  EXPECT_TRUE(Forma->Auditor());
  // Typing in the record view's edit does not start an edit.
  Forma->DBENomCenp->setFocus();
  QTest::keyClicks(Forma->DBENomCenp, "xyz");
  EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
  // Nor do the dataset's own commands.
  EXPECT_THROW(ds->Edit(), Exception);
  EXPECT_THROW(ds->Insert(), Exception);
  EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
  // Every audit column is shown in the grid.
  for (const char* c : {"act_usua", "act_hora", "act_esta"})
    EXPECT_GE(Forma->DBGFrm->Modelo()->ColumnOf(ds->FindField(c)), 0) << c;
}

TEST_P(PruebaFormaMaestro, ConsultaNQuitaElMovimientoYElQbe) {
  // Consult N: no move buttons, QBE off, modify forced to N (typing does not edit). The login
  // answer's string (the user's rights in GN_USUAR) replaces the session's.
  Db->Ejecutar("UPDATE GN_USUAR SET DER_USUA = 'SSSNSSSSS' WHERE COD_USUA = 'ADMIN'");
  Sesion("ADMIN");
  ASSERT_EQ(Iniciar(), "");
  const TButtonSet v = Visibles();
  for (TNavigateBtn b : {nbFirst, nbPrior, nbNext, nbLast, nbEdit}) EXPECT_FALSE(v.Contiene(b)) << int(b);
  for (TNavigateBtn b : {nbInsert, nbDelete, nbPost, nbCancel}) EXPECT_TRUE(v.Contiene(b)) << int(b);
  EXPECT_FALSE(Forma->DBQbe1->isEnabled());
  EXPECT_FALSE(Forma->QBE1->isEnabled());
  EXPECT_EQ(Forma->Derechos().Texto(drModificar), "N");
  EXPECT_EQ(Forma->Derechos().Texto(drImprimir), "N");
  EXPECT_FALSE(Forma->dtsFrm->AutoEdit());
  // A print feature that comes later cannot be switched on past the right.
  Forma->ActivarFuncion(TFuncionForma::Reportes);
  EXPECT_FALSE(Forma->spbReporte->isEnabled());
  Forma->ActivarFuncion(TFuncionForma::ExportarTexto);
  EXPECT_TRUE(Forma->Texto1->isEnabled());
}

TEST_P(PruebaFormaMaestro, FallasDelArranqueDejanAlHostYNoEscriben) {
  const int logs = Filas("SELECT COUNT(*) FROM GN_LOGBO");
  const int centros = Filas("SELECT COUNT(*) FROM NM_CENTP");
  struct {
    const char* Usuario;
    QString Tipo;
    QString Clave;
    QString Esperado;
  } casos[] = {
      {"ADMIN", "1XSSSSSSSSS", {}, "Tipo de Usuario Invalido"},
      {"ADMIN", {}, "equivocada", "Error al iniciar sesión: Usuario o contraseña no válidos"},
      {"NADIE", {}, {}, "Error al iniciar sesión: Usuario o contraseña no válidos"},
      {"BLOQUEO", {}, {}, "Quorvex\rUsuario bloqueado por el administrador del sistema. Comuníquese con Talento Humano."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.Usuario);
    Sesion(c.Usuario, c.Tipo);
    if (!c.Clave.isEmpty()) ::Sesion().Password = c.Clave;
    EXPECT_EQ(Iniciar(), c.Esperado);
    EXPECT_FALSE(Forma->Iniciado());
    EXPECT_FALSE(Forma->QryNmCentp->Active());
  }
  // No user at all.
  Sesion("ADMIN");
  ::Sesion().CodigoUsuario.clear();
  EXPECT_EQ(Iniciar(), "Error al iniciar sesión: Usuario o contraseña no válidos");
  // A server that is not there.
  Sesion("ADMIN", {}, {}, "DCOM", "127.0.0.1:1");
  const QString caido = Iniciar();
  EXPECT_TRUE(caido.startsWith("No se pudo comunicar con el servidor de aplicaciones")) << caido.toStdString();
  // A user without companies: told so, the form stays up without data.
  Sesion("SINEMPR");
  EXPECT_EQ(Iniciar(), "");
  EXPECT_EQ(Guion->TextosMostrados(),
            QStringList{"El Usuario \"SINEMPR\" no tiene permisos para la(s) empresa(s) del sistema."});
  EXPECT_FALSE(Forma->QryNmCentp->Active());
  EXPECT_EQ(Forma->cmbEmpresa->count(), 0);
  EXPECT_EQ(Filas("SELECT COUNT(*) FROM GN_LOGBO"), logs);
  EXPECT_EQ(Filas("SELECT COUNT(*) FROM NM_CENTP"), centros);
}

TEST_P(PruebaFormaMaestro, UnArranqueFallidoSePuedeRepetir) {
  Sesion("ADMIN");
  ::Sesion().Password = "equivocada";
  EXPECT_NE(Iniciar(), "");
  ::Sesion().Password = Usuario("ADMIN").Clave;
  Forma->FormCreate();
  ASSERT_TRUE(Forma->Iniciado());
  // The hooks were installed once: each handler of the subclass runs once, after the form's.
  Forma->Eventos.clear();
  Forma->DBQbe1->Kquery(QString());
  EXPECT_EQ(Forma->Eventos, QStringList{"AfterOpen"});
  Forma->QryNmCentp->Edit();
  Forma->QryNmCentp->Cancel();
  EXPECT_EQ(Forma->Eventos, (QStringList{"AfterOpen", "BeforeEdit"}));
  // A second call does nothing.
  Forma->FormCreate();
  EXPECT_TRUE(Guion->TextosMostrados().isEmpty());
}

TEST_P(PruebaFormaMaestro, ElTraspasoDelMenuSeLeeUnaVez) {
  RespuestaLogin = 2;  // the server wants the host's confirmation
  Sesion("ADMIN");
  QSettings ajustes(QStringLiteral("Quorvex"), QStringLiteral("Quorvex"));
  ajustes.remove("CoSymUndoAsq");
  ajustes.sync();
  EXPECT_EQ(Iniciar(), "No ha ejecutado el programa a través del Menú QUORVEX HCM o el tiempo de sesión ha sido superado.");
  ajustes.setValue("CoSymUndoAsq/CusVerK", "token-del-menu");
  ajustes.sync();
  EXPECT_EQ(Iniciar(), "");
  ajustes.sync();
  EXPECT_EQ(ajustes.value("CoSymUndoAsq/CusVerK").toString(), "");
  // Used once: a second start needs a new hand-over.
  EXPECT_NE(Iniciar(), "");
  ajustes.remove("CoSymUndoAsq");
}

TEST_P(PruebaFormaMaestro, CambioDeEmpresaYTodasLasEmpresas) {
  Sesion("ADMIN");
  ASSERT_EQ(Iniciar(), "");
  Forma->cmbEmpresa->AgregarItem("TODAS LAS EMPRESAS", "0");
  const int todas = Forma->cmbEmpresa->count() - 1;
  Forma->cmbEmpresa->setCurrentIndex(todas);
  EXPECT_EQ(TagAplicacion(), 0);
  EXPECT_FALSE(Visibles().Contiene(nbInsert));
  EXPECT_EQ(Servidor->Empresas.last(), QVariantList{0});
  EXPECT_TRUE(Forma->QryNmCentp->Active());
  EXPECT_TRUE(Forma->QryNmCentp->IsEmpty());  // re-run empty
  // Company 4: Insert back, dollars, another colour for the status panels.
  Forma->cmbEmpresa->SeleccionarCodigo("4");
  EXPECT_EQ(TagAplicacion(), 4);
  EXPECT_TRUE(Visibles().Contiene(nbInsert));
  EXPECT_EQ(Forma->SimboloMoneda(), "US$");
  EXPECT_EQ(FormatSettings().CurrencyString, "US$");
  EXPECT_EQ(Forma->pnlEmpresa->text(), "QUITO");
  EXPECT_NE(Forma->PD->palette().color(QPalette::Window), Forma->palette().color(QPalette::Button));
  Forma->cmbEmpresa->SeleccionarCodigo("1");
  EXPECT_EQ(Forma->PD->palette().color(QPalette::Window), Forma->palette().color(QPalette::Button));
  EXPECT_EQ(Forma->CambiosEmpresa, 4);

  // A record being edited is not lost to a company change: asked, and "Cancelar" stays in the company.
  Forma->DBQbe1->Kquery(QString());
  Forma->QryNmCentp->Edit();
  Forma->QryNmCentp->FieldByName("NOM_CENP")->SetAsString("SIN GUARDAR");
  const int cambios = Forma->CambiosEmpresa;
  Guion->Limpiar();
  Guion->ResponderMensaje(mrCancel);
  Forma->cmbEmpresa->SeleccionarCodigo("4");
  ASSERT_EQ(Guion->TextosMostrados().size(), 1);
  EXPECT_TRUE(Guion->TextosMostrados()[0].startsWith(KGuardarCambiosPendientes));
  EXPECT_EQ(Forma->cmbEmpresa->CodigoActual(), "1");
  EXPECT_EQ(Forma->CambiosEmpresa, cambios);
  EXPECT_EQ(Forma->QryNmCentp->State(), TDataSetState::dsEdit);
  EXPECT_EQ(Forma->QryNmCentp->FieldByName("NOM_CENP")->AsString(), "SIN GUARDAR");
  Forma->QryNmCentp->Cancel();
  Forma->cmbEmpresa->SeleccionarCodigo("4");
  EXPECT_EQ(TagAplicacion(), 4);

  // A user without the insert right: "0" and back never brings Insert.
  Db->Ejecutar("UPDATE GN_USUAR SET DER_USUA = 'SNSSSSSSS' WHERE COD_USUA = 'ADMIN'");
  ASSERT_EQ(Iniciar(), "");
  EXPECT_FALSE(Visibles().Contiene(nbInsert));
  Forma->cmbEmpresa->AgregarItem("TODAS LAS EMPRESAS", "0");
  Forma->cmbEmpresa->setCurrentIndex(Forma->cmbEmpresa->count() - 1);
  Forma->cmbEmpresa->SeleccionarCodigo("2");
  EXPECT_FALSE(Visibles().Contiene(nbInsert));
}

TEST_P(PruebaFormaMaestro, GanchosDeRegistroYHoraDelServidor) {
  Reloj = QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6));
  Sesion("ADMIN");
  ASSERT_EQ(Iniciar(), "");
  Consultar();
  TClientDataSet* ds = Forma->QryNmCentp;
  Forma->Eventos.clear();
  // Post: ACT_HORA from the server's clock, then the subclass's own BeforePost.
  ds->First();
  const int cenp = ds->FieldByName("COD_CENP")->AsInteger();
  ds->Edit();
  ds->FieldByName("NOM_CENP")->SetAsString("CENTRO EDITADO");
  ds->Post();
  EXPECT_EQ(Forma->Eventos, (QStringList{"BeforeEdit", "BeforePost"}));
  {
    // Scoped: an open read would lock the SQLite file against the server's delete below.
    QSqlQuery q = Db->Ejecutar("SELECT NOM_CENP, ACT_HORA FROM NM_CENTP WHERE COD_EMPR = 1 AND COD_CENP = ?", {cenp});
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString().trimmed(), "CENTRO EDITADO");
    // The server stamps the row with its own clock whatever the form sent.
    EXPECT_NE(q.value(1).toDateTime(), Reloj);
  }
  EXPECT_EQ(ds->FieldByName("ACT_HORA")->AsDateTime(), Reloj);
  // Delete: the question; No keeps the row and the subclass never hears of it.
  Forma->Eventos.clear();
  const int antes = ds->RecordCount();
  Guion->ResponderMensaje(mrNo);
  EXPECT_THROW(ds->Delete(), EAbort);
  EXPECT_EQ(ds->RecordCount(), antes);
  EXPECT_TRUE(Forma->Eventos.isEmpty());
  Guion->ResponderMensaje(mrYes);
  ds->Delete();
  EXPECT_EQ(ds->RecordCount(), antes - 1);
  EXPECT_EQ(Forma->Eventos, QStringList{"BeforeDelete"});
  EXPECT_EQ(Guion->Registro().last().Texto, "Eliminar Registro ?");
  EXPECT_EQ(Guion->Registro().last().Botones, mbYesNo);
  EXPECT_EQ(Filas(QStringLiteral("SELECT COUNT(*) FROM NM_CENTP WHERE COD_EMPR = 1 AND COD_CENP = %1").arg(cenp)), 0);
  // The delete went through the change log.
  EXPECT_GE(Filas("SELECT COUNT(*) FROM GN_LOGBO WHERE LOG_TIPO = 'D'"), 1);

  // Without the rights the operations stop silently, before the subclass's handlers.
  Db->Ejecutar("UPDATE GN_USUAR SET DER_USUA = 'NNNSSSSSS' WHERE COD_USUA = 'ADMIN'");
  ASSERT_EQ(Iniciar(), "");
  Forma->Eventos.clear();
  Guion->Limpiar();
  for (auto op : {std::function<void()>([&] { Forma->QryNmCentp->Insert(); }), std::function<void()>([&] { Forma->QryNmCentp->Delete(); })})
    EXPECT_ANY_THROW(op());
  EXPECT_TRUE(Forma->Eventos.isEmpty());
  EXPECT_TRUE(Guion->Registro().isEmpty());
}

TEST_P(PruebaFormaMaestro, ConsultaVaciaYConteoEnElServidor) {
  Sesion("ADMIN");
  ASSERT_EQ(Iniciar(), "");
  // An empty result: Edit disabled and no auto-edit.
  Forma->DBQbe1->Kquery(" AND 1=0");
  EXPECT_FALSE(Forma->QNvgdrFrm->Boton(nbEdit)->isEnabled());
  EXPECT_FALSE(Forma->dtsFrm->AutoEdit());
  EXPECT_EQ(Forma->Panel4->text(), "0");
  Forma->DBQbe1->Kquery("");
  EXPECT_TRUE(Forma->dtsFrm->AutoEdit());
  // 50 010 rows: the dataset holds a packet of 50 000, the panel the server's count.
  QList<QVariantList> filas;
  for (int i = 0; i < 50010; ++i)
    filas << QVariantList{1, 100000 + i, QStringLiteral("CENTRO %1").arg(i), "CARGA", QDateTime(QDate(2026, 1, 1), QTime(0, 0)), "A"};
  Db->InsertarLote("NM_CENTP", {"COD_EMPR", "COD_CENP", "NOM_CENP", "ACT_USUA", "ACT_HORA", "ACT_ESTA"}, filas);
  const int total = Filas("SELECT COUNT(*) FROM NM_CENTP WHERE COD_EMPR = 1 AND COD_CENP > 0");
  Forma->DBQbe1->Kquery("");
  Forma->DBQbe1->Kquery("");  // the second open reads packets of 50 000
  EXPECT_EQ(Forma->QryNmCentp->PacketRecords(), 50000);
  EXPECT_EQ(Forma->QryNmCentp->RecordCount(), 50000);
  EXPECT_EQ(Forma->Panel4->text(), QString::number(total));
  EXPECT_EQ(Forma->CantidadRegistros(), total);
}

TEST_P(PruebaFormaMaestro, FiltroInicialDelHost) {
  // A filter that finds nothing: the named fields of a new record get its values.
  Sesion("ADMIN", {}, "NM \"AND COD_CENP = 987654 AND UPPER(NOM_CENP) = UPPER('CENTRO NUEVO')\"");
  ASSERT_EQ(::Sesion().FiltroHost, "AND COD_CENP = 987654 AND UPPER(NOM_CENP) = UPPER('CENTRO NUEVO')");
  ASSERT_EQ(Iniciar(), "");
  TClientDataSet* ds = Forma->QryNmCentp;
  EXPECT_TRUE(ds->CommandText().contains("AND COD_EMPR = 1  AND COD_CENP = 987654 AND UPPER(NOM_CENP)"))
      << ds->CommandText().toStdString();
  EXPECT_EQ(ds->State(), TDataSetState::dsInsert);
  EXPECT_EQ(ds->FieldByName("COD_CENP")->AsInteger(), 987654);
  EXPECT_EQ(ds->FieldByName("NOM_CENP")->AsString(), "CENTRONUEVO");  // blanks go, as the host's values have none
  EXPECT_FALSE(Forma->FiltroInicial());
  ds->Cancel();
  // A filter that names an existing row opens on it.
  Sesion("ADMIN", {}, QStringLiteral("NM \"AND COD_CENP = %1\"").arg(Filas("SELECT MIN(COD_CENP) FROM NM_CENTP WHERE COD_EMPR = 1")));
  ASSERT_EQ(Iniciar(), "");
  EXPECT_EQ(Forma->QryNmCentp->RecordCount(), 1);
  // A filter naming no field of the dataset is no initial filter.
  Sesion("ADMIN", {}, "NM \"AND XYZ = 1\"");
  ASSERT_EQ(Iniciar(), "");
  EXPECT_FALSE(Forma->QryNmCentp->CommandText().contains("XYZ"));
  EXPECT_TRUE(Forma->QryNmCentp->IsEmpty());  // the plain start: empty until the user searches
  Consultar();
}

TEST_P(PruebaFormaMaestro, TeclasDeLaGrillaSinDerechoDeInsertar) {
  Db->Ejecutar("UPDATE GN_USUAR SET DER_USUA = 'SNSSSSSSS' WHERE COD_USUA = 'ADMIN'");
  Sesion("ADMIN");
  ASSERT_EQ(Iniciar(), "");
  Consultar();
  TClientDataSet* ds = Forma->QryNmCentp;
  ds->Last();
  int key = Qt::Key_Down;
  Forma->DBGFrmKeyDown(key, Qt::NoModifier);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(ds->RecNo(), ds->RecordCount());
  ds->First();
  key = Qt::Key_Down;
  Forma->DBGFrmKeyDown(key, Qt::NoModifier);
  EXPECT_EQ(key, Qt::Key_Down);
  EXPECT_EQ(ds->RecNo(), 1);
  // Upper case for a column whose field has tag 1.
  ds->FieldByName("NOM_CENP")->SetTag(1);
  Forma->DBGFrm->setCurrentIndex(Forma->DBGFrm->model()->index(0, Forma->DBGFrm->Modelo()->ColumnOf(ds->FieldByName("NOM_CENP"))));
  QChar c = 'q';
  Forma->DBGFrmKeyPress(c);
  EXPECT_EQ(c, QChar('Q'));
  c = QChar(0xF1);  // ñ is not a to z
  Forma->DBGFrmKeyPress(c);
  EXPECT_EQ(c, QChar(0xF1));
}

TEST_P(PruebaFormaMaestro, VistasAyudasYCierre) {
  Sesion("ADMIN");
  ASSERT_EQ(Iniciar(), "");
  Forma->show();
  QApplication::processEvents();
  // "Forma / Tabla" and a double click switch views.
  EXPECT_FALSE(Forma->ScBFrm->isVisible());
  QTest::mouseClick(Forma->SpeedButton1, Qt::LeftButton);
  EXPECT_TRUE(Forma->ScBFrm->isVisible());
  Forma->DBGFrmDblClick();
  EXPECT_FALSE(Forma->ScBFrm->isVisible());
  // Hints in the status bar.
  QEvent entrar(QEvent::Enter);
  QApplication::sendEvent(Forma->SpeedButton1, &entrar);
  EXPECT_EQ(Forma->PD->text(), "Forma / Tabla");
  QEvent salir(QEvent::Leave);
  QApplication::sendEvent(Forma->SpeedButton1, &salir);
  EXPECT_EQ(Forma->PD->text(), TfrmFormaMaestro::TextoAyudaDefecto());
  // A pending edit stops the print commands.
  bool impreso = false;
  Forma->AsignarClickReporte(Forma->spbPreview, [&] { impreso = true; });
  Forma->QryNmCentp->Edit();
  try {
    Forma->EventoClickReportes(Forma->spbPreview);
    ADD_FAILURE();
  } catch (const QuorvexException& e) {
    EXPECT_EQ(e.Message(), KHayCambiosPendientes);
  }
  Forma->QryNmCentp->Cancel();
  Forma->EventoClickReportes(Forma->spbPreview);
  EXPECT_TRUE(impreso);
  // Close: the colours question writes textos.ini on Yes; the server hears the program leave.
  Forma->DBGFrm->SetColorFoco(0x00FF00);
  Forma->DBGFrm->SetColoresCambiados(true);
  Guion->ResponderMensaje(mrYes);
  Forma->close();
  EXPECT_TRUE(Guion->TextosMostrados().contains("Desea Guardar La Nueva Configuración de Colores de La Grilla"));
  const TIniFile ini(TQuorvexDBgrid::ArchivoColores());
  EXPECT_TRUE(ini.ValueExists("GRILLA", "ColorFoco"));
  EXPECT_EQ(Servidor->Salidas, QStringList{"QPzOrbel"});
}

TEST_P(PruebaFormaMaestro, TabRecorreLosControlesYUnaVentanaModalApagaLaForma) {
  Sesion("ADMIN");
  ASSERT_EQ(Iniciar(), "");
  Consultar();
  Forma->show();
  Forma->SpeedButton1Click();  // the record view
  QApplication::processEvents();
  // Tab reaches a control that is no tab stop; Shift+Tab goes back.
  Forma->DBENomCenp->setFocus();
  QTest::keyClick(Forma->DBENomCenp, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), Forma->BtnSoloClic);
  QTest::keyClick(Forma->BtnSoloClic, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), Forma->DBENomCenp);
  // From the last control of the form Tab stays in the form.
  for (int i = 0; i < 80; ++i) {
    QWidget* f = QApplication::focusWidget();
    ASSERT_TRUE(f && (f == Forma.get() || Forma->isAncestorOf(f)));
    QTest::keyClick(f, Qt::Key_Tab);
  }
  // Ctrl+F1 opens "?"; Escape closes it and the focus comes back.
  Forma->DBENomCenp->setFocus();
  QTest::keyClick(Forma->DBENomCenp, Qt::Key_F1, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_TRUE(Forma->MnuAyuda->isVisible());
  QTest::keyClick(Forma->MnuAyuda, Qt::Key_Escape);
  QTest::keyClick(Forma->MMnFrm, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(Forma->MnuAyuda->isVisible());
  // Alt+letter opens the first menu.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);
  QApplication::processEvents();
  EXPECT_TRUE(Forma->MnuArchivo->isVisible());
  QTest::keyClick(Forma->MnuArchivo, Qt::Key_Escape);
  QTest::keyClick(Forma->MMnFrm, Qt::Key_Escape);
  QApplication::processEvents();
  // A modal window: the form's contents and grid go off, the window itself stays usable.
  QDialog dialogo(Forma.get());
  auto* boton = new QPushButton(QStringLiteral("Aceptar"), &dialogo);
  dialogo.open();
  QApplication::processEvents();
  EXPECT_FALSE(Forma->DBGFrm->isEnabled());
  EXPECT_FALSE(Forma->QNvgdrFrm->isEnabled());
  EXPECT_TRUE(dialogo.isEnabled());
  EXPECT_TRUE(boton->isEnabled());
  {
    // A second modal window on top, closed first: the form stays off until the last one closes.
    QDialog otro(&dialogo);
    otro.open();
    QApplication::processEvents();
    otro.hide();
    EXPECT_FALSE(Forma->DBGFrm->isEnabled());
  }
  dialogo.hide();
  QApplication::processEvents();
  EXPECT_TRUE(Forma->DBGFrm->isEnabled());
  EXPECT_TRUE(Forma->QNvgdrFrm->isEnabled());
  EXPECT_FALSE(Forma->DBEUsuario->isEnabled());  // disabled by design, and so it stays
}

TEST_P(PruebaFormaMaestro, LasExcepcionesVanALaVentanaDeErroresDelHost) {
  Sesion("ADMIN");
  ASSERT_EQ(Iniciar(), "");
  QTemporaryDir vacia;
  // Without the host's error library the message still reaches the user, with the library's text.
  TBibliotecasHost::Global().FijarCarpeta(vacia.path());
  Forma->Proteger([] { throw EDatabaseError(QStringLiteral("Violación de llave")); });
  Forma->Proteger([] { throw EAbort(); });  // silent
  ASSERT_EQ(Guion->TextosMostrados().size(), 1);
  EXPECT_EQ(Guion->TextosMostrados()[0], "Violación de llave\r\rNo se ha sido posible cargar la librería de Errores: QOrError.dll.");
  // An error of a control's own event goes the same way (the application's handler), not to a
  // message box of its own: the navigator's, as a click runs it.
  const auto antes = Forma->QNvgdrFrm->BeforeAction;
  Forma->QNvgdrFrm->BeforeAction = [](TNavigateBtn) { throw Exception(QStringLiteral("Desde el navegador")); };
  Forma->QNvgdrFrm->BtnClick(nbRefresh);
  Forma->QNvgdrFrm->BeforeAction = antes;
  ASSERT_EQ(Guion->TextosMostrados().size(), 2);
  EXPECT_EQ(Guion->TextosMostrados()[1], "Desde el navegador\r\rNo se ha sido posible cargar la librería de Errores: QOrError.dll.");
  // With it, its window shows the form's title and the kind of the error.
  TBibliotecasHost::Global().FijarCarpeta(QStringLiteral(QVX_CARPETA_LIB));
  struct {
    std::function<void()> Lanzar;
    QString Tipo;
  } const casos[] = {
      {[] { throw EDatabaseError(QStringLiteral("Violación de llave")); }, "(D)"},
      {[] { throw Exception(QStringLiteral("Otra cosa")); }, "(X)"},
      {[] { throw std::runtime_error("estándar"); }, "(X)"},
      {[] { throw 5; }, "(G)"},
  };
  for (const auto& c : casos) {
    QString titulo, tipo;
    QTimer::singleShot(0, [&] {
      QWidget* w = QApplication::activeModalWidget();
      if (!w) return;
      titulo = w->windowTitle();
      if (auto* l = w->findChild<QLabel*>("LblTipo")) tipo = l->text();
      if (auto* b = w->findChild<QPushButton*>("BtnAceptar")) b->click();
    });
    Forma->Proteger(c.Lanzar);
    EXPECT_EQ(titulo, "Centros de Trabajo");
    EXPECT_TRUE(tipo.endsWith(c.Tipo)) << tipo.toStdString();
  }
  EXPECT_EQ(Guion->TextosMostrados().size(), 2) << "the host's window showed them, not a message box";
  TBibliotecasHost::Global().FijarCarpeta(QString());
}

TEST_P(PruebaFormaMaestro, MenuDeParametrosYVentanaDeTareas) {
  QStringList recibidos;
  int dependencias = 0;
  TfrmFormaMaestro::FijarDialogosParametros([&](TfrmFormaMaestro&, const QStringList& c) { recibidos = c; },
                                            [&](TfrmFormaMaestro&) { ++dependencias; });
  Sesion("ADMIN");
  ASSERT_EQ(Iniciar(), "");
  EXPECT_EQ(Forma->MnuParametros->menuAction()->objectName(), "MnuParametrosAccion");
  // "&Parámetros" sits just before "?".
  const QList<QAction*> arriba = Forma->MMnFrm->actions();
  const int p = arriba.indexOf(Forma->MnuParametros->menuAction());
  ASSERT_GE(p, 0);
  EXPECT_EQ(arriba.value(p + 1), Forma->MnuAyuda->menuAction());
  Forma->MnuIGnDigif->trigger();
  EXPECT_EQ(recibidos, (QStringList{"Q0000008", "Q0000241"}));
  Forma->MnuParametrosDependInfo->trigger();
  EXPECT_EQ(dependencias, 1);
  // The host's task-manager window comes back; without one nothing happens.
  QWidget tareas;
  tareas.showMinimized();
  Forma->VentanaTareas = &tareas;
  Forma->MostrarAdmonTareas();
  EXPECT_FALSE(tareas.isMinimized());
  Forma->VentanaTareas = nullptr;
  Forma->MostrarAdmonTareas();
  TfrmFormaMaestro::FijarDialogosParametros(nullptr, nullptr);
}

TEST_P(PruebaFormaMaestro, SinRecorteDeOchoADocePuntos) {
  const double antes = TamanoFuenteModulo();
  for (double pt : {8.0, 12.0}) {
    SCOPED_TRACE(pt);
    FijarTamanoFuenteModulo(pt);
    Sesion("ADMIN");
    ASSERT_EQ(Iniciar(), "");
    Forma->resize(866, 554);
    Forma->show();
    QApplication::processEvents();
    for (QWidget* w : {static_cast<QWidget*>(Forma->cmbEmpresa), static_cast<QWidget*>(Forma->pnlUsuario),
                       static_cast<QWidget*>(Forma->Panel4), static_cast<QWidget*>(Forma->DBEFecha),
                       static_cast<QWidget*>(Forma->dbrgAuditor), static_cast<QWidget*>(Forma->QNvgdrFrm)}) {
      EXPECT_GE(w->height(), w->minimumSizeHint().height()) << w->objectName().toStdString();
      EXPECT_GE(w->width(), w->minimumSizeHint().width()) << w->objectName().toStdString();
      const QRect r(w->mapTo(Forma.get(), QPoint(0, 0)), w->size());
      EXPECT_TRUE(Forma->rect().contains(r)) << w->objectName().toStdString();
    }
    // The toolbar buttons keep their 28 x 28.
    EXPECT_EQ(Forma->SpeedButton1->size(), QSize(28, 28));
    // The host's window shrinks: at most its height - 18 and width - 2, the status bar still in.
    Forma->CambiarTamano(480, 800);
    EXPECT_EQ(Forma->maximumHeight(), 462);
    EXPECT_EQ(Forma->maximumWidth(), 798);
    Forma->CambiarAltura(500);
    EXPECT_EQ(Forma->maximumHeight(), 482);
    Forma->resize(798, 482);
    QApplication::processEvents();
    EXPECT_TRUE(Forma->rect().contains(QRect(Forma->PnlStatus->mapTo(Forma.get(), QPoint(0, 0)), Forma->PnlStatus->size())));
    EXPECT_GE(Forma->PnlStatus->height(), Forma->PnlStatus->minimumSizeHint().height());
    // The record view: a vertical bar only when its controls do not fit.
    Forma->SpeedButton1Click();
    QApplication::processEvents();
    QWidget* vista = Forma->ScBFrm->widget();
    const bool cabe = vista->minimumSizeHint().height() <= Forma->ScBFrm->viewport()->height();
    EXPECT_EQ(Forma->ScBFrm->verticalScrollBar()->isVisible(), !cabe) << pt;
    Forma->resize(798, 300);
    QApplication::processEvents();
    ASSERT_GT(vista->minimumSizeHint().height(), Forma->ScBFrm->viewport()->height()) << pt;
    EXPECT_TRUE(Forma->ScBFrm->verticalScrollBar()->isVisible()) << pt;
    Forma.reset();
  }
  FijarTamanoFuenteModulo(antes);
}

// A narrow host window still holds the whole form (at 8 and 12 pt), and the toolbar does not move
// when the user's rights hide navigator buttons.
TEST_P(PruebaFormaMaestro, VentanaAngostaYBarraQueNoSeCorre) {
  const double antes = TamanoFuenteModulo();
  // The narrowest host window that must hold it at each size (800 x 600 at 12 pt).
  for (const auto& [pt, angosto] : {std::pair{8.0, 640}, {12.0, 800}}) {
    SCOPED_TRACE(pt);
    FijarTamanoFuenteModulo(pt);
    Sesion("ADMIN");
    ASSERT_EQ(Iniciar(), "");
    Forma->resize(866, 554);
    Forma->show();
    QApplication::processEvents();
    EXPECT_LE(Forma->minimumSizeHint().width(), angosto);
    EXPECT_LE(Forma->minimumWidth(), angosto);
    const QPoint qbe = Forma->DBQbe1->pos(), forma = Forma->SpeedButton1->pos();
    Forma->QNvgdrFrm->SetVisibleButtons({nbFirst, nbPrior, nbNext, nbLast});
    QApplication::processEvents();
    EXPECT_EQ(Forma->DBQbe1->pos(), qbe);
    EXPECT_EQ(Forma->SpeedButton1->pos(), forma);
    Forma->resize(angosto, 554);
    QApplication::processEvents();
    EXPECT_EQ(Forma->width(), angosto);
    for (QWidget* w : {static_cast<QWidget*>(Forma->PnlStatus), static_cast<QWidget*>(Forma->DBGFrm),
                       static_cast<QWidget*>(Forma->cmbEmpresa), static_cast<QWidget*>(Forma->pnlAuditor)}) {
      const QRect r(w->mapTo(Forma.get(), QPoint(0, 0)), w->size());
      EXPECT_TRUE(Forma->rect().contains(r)) << w->objectName().toStdString();
    }
    Forma.reset();
  }
  FijarTamanoFuenteModulo(antes);
}

TEST_P(PruebaFormaMaestro, ServicioRemoto) {
  TOpcionesServicio op;
  op.Motor = Base->Config();
  op.Servidor = OpcionesEscrituraAmplia();
  TServicioHttp servicio(op);
  servicio.Iniciar();
  Sesion("DIGITA", {}, {}, "DCOM", QStringLiteral("127.0.0.1:%1").arg(servicio.Puerto()));
  ASSERT_EQ(Iniciar(), "");
  EXPECT_TRUE(Forma->InfoBde->text().endsWith("     Protocolo: DCOM"));
  EXPECT_EQ(Forma->cmbEmpresa->Codigos(), (QStringList{"1", "3"}));
  Consultar();
  // "D": edits with the server's time stamp.
  TClientDataSet* ds = Forma->QryNmCentp;
  ds->First();
  const int cenp = ds->FieldByName("COD_CENP")->AsInteger();
  ds->Edit();
  ds->FieldByName("NOM_CENP")->SetAsString("REMOTO");
  ds->Post();
  EXPECT_EQ(Filas(QStringLiteral("SELECT COUNT(*) FROM NM_CENTP WHERE COD_EMPR = 1 AND COD_CENP = %1 AND NOM_CENP = 'REMOTO'").arg(cenp)), 1);
  Forma->cmbEmpresa->SeleccionarCodigo("3");
  EXPECT_EQ(Forma->pnlEmpresa->text(), "PACIFICO");
  Forma->close();
  Forma.reset();  // before the service stops: it waits for open connections
}

TEST_P(PruebaFormaMaestro, LaEmpresaConIdiomaTraduceLaFormaPorElServicio) {
  TServicioTraduccion traductor(QStringLiteral(QVX_FIXTURES "/idioma"));
  traductor.Iniciar();
  Db->Ejecutar(QStringLiteral("UPDATE GN_WEBSE SET WES_URLU = ? WHERE TIP_SERV = 'EML'"), {traductor.Url()});
  Sesion("ADMIN");
  ASSERT_EQ(Iniciar(), "");
  // Company 1 has no language: Spanish texts and no call.
  EXPECT_EQ(Forma->MnuParametros->title(), "&Parámetros");
  EXPECT_EQ(traductor.Llamadas(), 0);
  // Company 4 is in English: the specification comes over SOAP and the form is translated.
  Forma->cmbEmpresa->SeleccionarCodigo("4");
  EXPECT_EQ(traductor.Llamadas(), 1);
  EXPECT_EQ(Forma->MnuParametros->title(), "&Parameters");
  EXPECT_EQ(Forma->ComponentesIdioma().value(0), Forma->QLngDefiQuorvex());
  // A service that is gone leaves the texts as they are and the company change goes on.
  traductor.Detener();
  Forma->cmbEmpresa->SeleccionarCodigo("1");
  Forma->cmbEmpresa->SeleccionarCodigo("4");
  EXPECT_EQ(TagAplicacion(), 4);
  EXPECT_EQ(Forma->pnlEmpresa->text(), "QUITO");
  EXPECT_TRUE(Guion->TextosMostrados().isEmpty()) << Guion->TextosMostrados().join("|").toStdString();
}

TEST_P(PruebaFormaMaestro, Capturas) {
  const QString carpeta = qEnvironmentVariable("QVX_CAPTURAS");
  if (carpeta.isEmpty()) GTEST_SKIP() << "QVX_CAPTURAS names the folder for the screenshots";
  const double antes = TamanoFuenteModulo();
  struct {
    const char* Usuario;
    double Puntos;
    bool VistaRegistro;
  } const casos[] = {{"ADMIN", 8, false}, {"DIGITA", 8, false}, {"AUDITOR", 8, false}, {"ADMIN", 12, true}};
  for (const auto& c : casos) {
    FijarTamanoFuenteModulo(c.Puntos);
    Sesion(c.Usuario);
    ASSERT_EQ(Iniciar(), "");
    Consultar();
    Forma->resize(866, 554);
    Forma->show();
    if (c.VistaRegistro) Forma->SpeedButton1Click();
    QApplication::processEvents();
    Forma->grab().save(QDir(carpeta).filePath(
        QStringLiteral("forma_%1_%2pt_%3.png").arg(c.Usuario).arg(c.Puntos).arg(NombreMotorPrueba({GetParam(), 0}).c_str())));
    Forma.reset();
  }
  FijarTamanoFuenteModulo(antes);
}

QVX_INSTANTIAR_MOTORES(PruebaFormaMaestro);

}  // namespace
