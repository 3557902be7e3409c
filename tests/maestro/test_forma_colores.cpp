// The maintenance form's grid starts with the colours saved at an earlier close, and with the
// design colours when none were saved.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "Colores.h"
#include "FormaMaestro.h"
#include "Ini.h"
#include "QuorvexDBgrid.h"
#include "Rutas.h"

namespace {

TEST(FormaMaestroColores, LaGrillaArrancaConLosColoresGuardados) {
  QTemporaryDir temp;
  ASSERT_TRUE(temp.isValid());
  FijarCarpetaBase(temp.path());
  {
    TfrmFormaMaestro f;
    EXPECT_EQ(f.DBGFrm->ColorFoco(), TQuorvexDBgrid::KFormaColorFoco);
    EXPECT_EQ(f.DBGFrm->ColorFilaA(), TQuorvexDBgrid::KFormaColorFilaA);
    f.DBGFrm->SetColorFoco(clRed);
    f.DBGFrm->SetColorFilaA(clYellow);
    QDir().mkpath(QFileInfo(TQuorvexDBgrid::ArchivoColores()).path());
    f.DBGFrm->GuardarColores();
  }
  TfrmFormaMaestro g;
  EXPECT_EQ(g.DBGFrm->ColorFoco(), clRed);
  EXPECT_EQ(g.DBGFrm->ColorFilaA(), clYellow);
  EXPECT_EQ(g.DBGFrm->ColorFilaB(), TQuorvexDBgrid::KFormaColorFilaB);
  FijarCarpetaBase(QString());
}

}  // namespace
