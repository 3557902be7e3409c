// The feature-flag and linked-library windows: what they list, on both engines for the flags.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QRegularExpression>
#include <QScrollBar>

#include "BasesPrueba.h"
#include "Campos.h"
#include "DlgDependInfo.h"
#include "DlgDigiflags.h"
#include "Fuentes.h"
#include "QuorvexDBgrid.h"
#include "RemoteServer.h"
#include "SClientDataSet.h"
#include "ServidorAplicacion.h"

namespace {

class PruebaDigiflags : public PruebaMotor {
 protected:
  void SetUp() override {
    PruebaMotor::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Conexion = std::make_unique<TLocalConnection>(std::make_shared<TServidorAplicacion>(Base->Config()));
    Conexion->Open();
  }
  // (code, value) of every listed row, in the order the grid shows them.
  static QStringList Filas(TDlgDigiflags& d) {
    QStringList r;
    TDataSet* ds = d.QryGnDigif;
    for (ds->First(); !ds->Eof(); ds->Next())
      r << ds->FieldByName("COD_VARI")->AsString().trimmed() + "=" + ds->FieldByName("VAL_VARI")->AsString().trimmed();
    r.sort();
    return r;
  }
  std::unique_ptr<TLocalConnection> Conexion;
};

TEST_P(PruebaDigiflags, ListaLasBanderasDeLaEmpresaYDeTodasLasEmpresas) {
  struct TCaso {
    int Empresa;
    QStringList Codigos;
    int Pais;
    QStringList Esperadas;
  };
  const TCaso casos[] = {
      // Q0000241 exists for every company and again for company 1: listed twice, once per row.
      {1, {"Q0000008", "Q0000241"}, 169, {"Q0000008=S", "Q0000241=S", "Q0000241=S"}},
      {2, {"Q0000008", "Q0000241"}, 169, {"Q0000008=N", "Q0000241=S"}},
      // No GN_EMPRE row: country 1, only the rows for every company and country.
      {999, {"Q0000008", "Q0000241"}, 1, {"Q0000241=S"}},
      // A code is a value, never part of the statement.
      {1, {"X') OR (1=1", "Q0000008"}, 169, {"Q0000008=S"}},
  };
  for (const TCaso& c : casos) {
    TDlgDigiflags d(nullptr, c.Codigos, Conexion.get(), c.Empresa);
    d.CargarDigiflags();
    EXPECT_EQ(d.PaisEmpresa(), c.Pais) << c.Empresa;
    EXPECT_EQ(Filas(d), c.Esperadas) << c.Empresa << " " << c.Codigos.join(',').toStdString();
    // The grid shows the description through the calculated copy, never the memo itself.
    EXPECT_FALSE(d.QryGnDigif->FieldByName("DES_VARI")->Visible());
    if (!d.QryGnDigif->IsEmpty()) {
      EXPECT_EQ(d.QryGnDigif->FieldByName("DtfDesVari")->AsString(), d.QryGnDigif->FieldByName("DES_VARI")->AsString());
    }
  }
}

TEST_P(PruebaDigiflags, AlMostrarseLeeLasBanderasYNoCambiaNada) {
  TDlgDigiflags d(nullptr, {"Q0000241"}, Conexion.get(), 1);
  d.show();
  QApplication::processEvents();
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Digiflags asociados al proceso"));
  EXPECT_EQ(d.QryGnDigif->RecordCount(), 2);
  EXPECT_FALSE(d.QryGnDigif->CanModify());
  ASSERT_NE(d.GrdGnDigif->model(), nullptr);
  const QStringList titulos = {d.GrdGnDigif->model()->headerData(0, Qt::Horizontal).toString(),
                               d.GrdGnDigif->model()->headerData(1, Qt::Horizontal).toString(),
                               d.GrdGnDigif->model()->headerData(2, Qt::Horizontal).toString()};
  EXPECT_EQ(titulos, QStringList({"Código", "Descripción", "Valor"}));
  EXPECT_EQ(d.GrdGnDigif->model()->columnCount(), 3);
  EXPECT_FALSE(d.GrdGnDigif->Options() & dgEditing);
}

QVX_INSTANTIAR_MOTORES(PruebaDigiflags);

TEST(DlgDigiflags, SentenciaConUnTerminoPorCodigo) {
  EXPECT_EQ(TDlgDigiflags::SentenciaDigiflags(2),
            QStringLiteral(" SELECT COD_VARI, DES_VARI, VAL_VARI  FROM GN_DIGIF  WHERE ((EMP_VARI = :EMPVARI) OR "
                           "(EMP_VARI = 0)) AND        ((PAI_VARI = :PAIVARI) OR (PAI_VARI = 0)) AND ((COD_VARI = "
                           ":CODVARI1) OR (COD_VARI = :CODVARI2))"));
}

TEST(DlgDependInfo, ListaSoloLasBibliotecasQueEncuentra) {
  // With none of the libraries there, the list is empty.
  {
    TDlgDependInfo d(nullptr);
    d.SetBibliotecas({"libNoExisteQvx1.so", "libNoExisteQvx2.so"});
    d.MostrarInfoDependencias();
    EXPECT_TRUE(d.cdsMain->IsEmpty());
    EXPECT_TRUE(getLibraryInfo("libNoExisteQvx1.so").Ruta.isEmpty());
  }
  // A real library: its folder exists, the version is the file's, the date is the file's.
  TDlgDependInfo d(nullptr);
  d.SetBibliotecas({"libNoExisteQvx1.so", "libQt6Core.so.6"});
  d.show();
  QApplication::processEvents();
  ASSERT_EQ(d.cdsMain->RecordCount(), 1);
  EXPECT_EQ(d.cdsMain->FieldByName("LIB_NOMB")->AsString(), QStringLiteral("libQt6Core.so.6"));
  const QString carpeta = d.cdsMain->FieldByName("LIB_FILE")->AsString();
  EXPECT_TRUE(QFileInfo(carpeta + "/libQt6Core.so.6").exists()) << carpeta.toStdString();
  EXPECT_TRUE(d.cdsMain->FieldByName("LIB_VERS")->AsString().startsWith(QString::number(QT_VERSION_MAJOR) + "."));
  EXPECT_TRUE(QRegularExpression(R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d:\d{3}$)")
                  .match(d.cdsMain->FieldByName("LIB_FECH")->AsString())
                  .hasMatch())
      << d.cdsMain->FieldByName("LIB_FECH")->AsString().toStdString();
  EXPECT_FALSE(d.cdsMain->CanModify());
  // Shown again, the list is rebuilt, not doubled.
  d.hide();
  d.show();
  QApplication::processEvents();
  EXPECT_EQ(d.cdsMain->RecordCount(), 1);
  EXPECT_EQ(d.windowTitle(), QStringLiteral("Librerías Vinculadas"));
}

TEST(DlgDependInfo, LasColumnasCrecenConLaLetra) {
  // At 12 pt the dialog and its columns grow with the font instead of cutting the titles.
  const double antes = TamanoFuenteModulo();
  int ancho8 = 0;
  for (double pt : {8.0, 12.0}) {
    FijarTamanoFuenteModulo(pt);
    TDlgDependInfo d(nullptr);
    d.show();
    QApplication::processEvents();
    QHeaderView* h = d.GrdDependInfo->horizontalHeader();
    const QFontMetrics fm(h->font());
    for (int c = 0; c < h->count(); ++c)
      EXPECT_GE(h->sectionSize(c), fm.horizontalAdvance(d.GrdDependInfo->model()->headerData(c, Qt::Horizontal).toString()))
          << pt << " " << c;
    if (pt == 8.0) {
      ancho8 = d.width();
    } else {
      EXPECT_GT(d.width(), ancho8);
    }
  }
  FijarTamanoFuenteModulo(antes);
}

}  // namespace
