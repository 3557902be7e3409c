/*
 * Shows the feature flags of a program with their values for one company, in a read-only grid.
 * Each show runs CargarDigiflags, which first reads the company's country and then selects the
 * flags by company, country and code. The statement's text depends on the number of codes, so
 * SentenciaDigiflags and the parameter loop must number the codes alike. Both queries use the
 * connection handed to the constructor.
 */
#include "DlgDigiflags.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "Campos.h"
#include "Dialogos.h"
#include "Excepciones.h"
#include "Fuentes.h"
#include "QuorvexDBgrid.h"
#include "SClientDataSet.h"

namespace {

// Widths are the window's pixels at the module's 8 pt; the grid counts them in digits so that
// they grow with the font.
constexpr int KPixelesPorDigito = 6;

}  // namespace

TDlgDigiflags::TDlgDigiflags(QWidget* owner, const QStringList& codigos, TCustomRemoteServer* conexion, int empresa)
    : QDialog(owner), fArCodVari(codigos), fDcomConnection(conexion), fSmEmpresa(empresa) {
  setObjectName(QStringLiteral("DlgDigiflags"));
  setWindowTitle(QStringLiteral("Digiflags asociados al proceso"));
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(true);
  AplicarFuenteModulo(this);

  QryTemporal = new SClientDataSet(this);
  QryTemporal->setObjectName(QStringLiteral("QryTemporal"));
  QryTemporal->SetReadOnly(true);

  QryGnDigif = new SClientDataSet(this);
  QryGnDigif->setObjectName(QStringLiteral("QryGnDigif"));
  QryGnDigif->SetReadOnly(true);
  // Integer division turns the design pixels into digits: 68 gives 11 here, and below 404 gives 67
  // and 88 gives 14.
  CrearCampo(QryGnDigif, TFieldType::ftFixedChar, QStringLiteral("COD_VARI"), 8, QStringLiteral("Código"))
      ->SetDisplayWidth(68 / KPixelesPorDigito);
  CrearCampo(QryGnDigif, TFieldType::ftMemo, QStringLiteral("DES_VARI"), 0, QStringLiteral("Descripción"))->SetVisible(false);
  // The description arrives as a memo, which stays hidden; this calculated text field carries its
  // content into the grid, filled row by row in OnCalcFields.
  TField* des = CrearCampo(QryGnDigif, TFieldType::ftString, QStringLiteral("DtfDesVari"), 4000, QStringLiteral("Descripción"),
                      TFieldKind::fkCalculated);
  des->setObjectName(QStringLiteral("DtfDesVari"));
  des->SetDisplayWidth(404 / KPixelesPorDigito);
  CrearCampo(QryGnDigif, TFieldType::ftFixedChar, QStringLiteral("VAL_VARI"), 20, QStringLiteral("Valor"))
      ->SetDisplayWidth(88 / KPixelesPorDigito);
  QryGnDigif->OnCalcFields = [](TDataSet& ds) {
    ds.FieldByName(QStringLiteral("DtfDesVari"))->SetAsString(ds.FieldByName(QStringLiteral("DES_VARI"))->AsString());
  };

  DtsGnDigif = new SDataSource(this);
  DtsGnDigif->setObjectName(QStringLiteral("DtsGnDigif"));
  DtsGnDigif->SetDataSet(QryGnDigif);
  DtsGnDigif->SetAutoEdit(false);

  GrdGnDigif = new TQuorvexDBgrid(this);
  GrdGnDigif->setObjectName(QStringLiteral("GrdGnDigif"));
  GrdGnDigif->SetOptions(dgTitles | dgIndicator | dgColLines | dgRowLines);
  GrdGnDigif->SetDataSource(DtsGnDigif);
  auto* capa = new QVBoxLayout(this);
  capa->setContentsMargins(0, 0, 0, 0);
  capa->addWidget(GrdGnDigif);

  const double escala = TamanoFuenteModulo() / 8.0;
  resize(int(632 * escala), int(192 * escala));
}

// For n = 2 the text ends in "AND ((COD_VARI = :CODVARI1) OR (COD_VARI = :CODVARI2))". The outer
// parentheses matter: AND binds tighter than OR, so without them the second code would escape the
// company and country conditions. With n = 0 the group would be empty, so callers must pass at
// least 1.
QString TDlgDigiflags::SentenciaDigiflags(int n) {
  QString sql = QStringLiteral(
      " SELECT COD_VARI, DES_VARI, VAL_VARI  FROM GN_DIGIF  WHERE ((EMP_VARI = :EMPVARI) OR (EMP_VARI = 0)) AND        "
      "((PAI_VARI = :PAIVARI) OR (PAI_VARI = 0))");
  QStringList terminos;
  for (int i = 1; i <= n; ++i) terminos << QStringLiteral("(COD_VARI = :CODVARI%1)").arg(i);
  return sql + QStringLiteral(" AND (") + terminos.join(QStringLiteral(" OR ")) + QStringLiteral(")");
}

void TDlgDigiflags::CargarDigiflags() {
  // An empty list would make the statement invalid; the form never opens the dialog without codes.
  if (fArCodVari.isEmpty()) {
    QryGnDigif->Close();
    return;
  }
  QryTemporal->Close();
  QryTemporal->SetRemoteServer(fDcomConnection);
  QryTemporal->SetProviderName(QStringLiteral("DtsPTemporal"));
  QryTemporal->SetFiltered(false);
  QryTemporal->SetCommandText(QStringLiteral("SELECT * FROM GN_EMPRE WHERE COD_EMPR = :CODEMPR"));
  QryTemporal->Params().Clear();
  QryTemporal->Params().CreateParam(TFieldType::ftInteger, QStringLiteral("CODEMPR")).SetValue(fSmEmpresa);
  QryTemporal->Open();
  // Country 1 applies when the company has no row or its PAI_EMPR is null. The value is reset on
  // every load so that none is left from an earlier one.
  fSmPaiEmpr = 1;
  if (!QryTemporal->IsEmpty()) {
    const QVariant pais = QryTemporal->FieldByName(QStringLiteral("PAI_EMPR"))->Value();
    if (pais.isValid() && !pais.isNull()) fSmPaiEmpr = pais.toInt();
  }
  QryTemporal->Close();

  QryGnDigif->Close();
  QryGnDigif->SetRemoteServer(fDcomConnection);
  QryGnDigif->SetProviderName(QStringLiteral("DtsPTemporal"));
  QryGnDigif->SetFiltered(false);
  QryGnDigif->SetCommandText(SentenciaDigiflags(int(fArCodVari.size())));
  TParams& p = QryGnDigif->Params();
  // The parameters are rebuilt on each load because their number follows the code list. The list
  // counts from 0 and the names from 1: fArCodVari[0] is bound to CODVARI1.
  p.Clear();
  p.CreateParam(TFieldType::ftInteger, QStringLiteral("EMPVARI")).SetValue(fSmEmpresa);
  p.CreateParam(TFieldType::ftInteger, QStringLiteral("PAIVARI")).SetValue(fSmPaiEmpr);
  for (int i = 0; i < fArCodVari.size(); ++i)
    p.CreateParam(TFieldType::ftString, QStringLiteral("CODVARI%1").arg(i + 1)).SetValue(fArCodVari[i]);
  QryGnDigif->Open();
}

void TDlgDigiflags::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
    move(s->availableGeometry().center() - rect().center());
  // Errors are handled here because an exception must not leave a Qt event handler. EAbort ends
  // the load silently; other exceptions of this family show their message, and the dialog stays
  // open.
  try {
    CargarDigiflags();
  } catch (const EAbort&) {
  } catch (const Exception& x) {
    MessageDlg(x.Message(), mtError, mbOK);
  }
}
