// The host-library loader: name mapping, load on first use and kept, a missing library with the
// caller's message, a missing function that does nothing.
#include <gtest/gtest.h>

#include <QLibraryInfo>
#include <QTemporaryDir>

#include "BibliotecasHost.h"
#include "Excepciones.h"
#include "FuncionesHost.h"

namespace {

TEST(BibliotecasHost, NombresDeArchivo) {
  const struct {
    QString Nombre, Archivo;
  } casos[] = {
      {"QOrError.dll", "libQOrError.so"},
      {"QOrParams.DLL", "libQOrParams.so"},
      {"qorsrlocal.dll", "libqorsrlocal.so"},
      {"QOrNota", "libQOrNota.so"},
      // Never a path: a name cannot reach outside the library folder.
      {"../x.dll", ""},
      {"c:\\Quorvex\\QOrError.dll", ""},
      {"/tmp/libx.so", ""},
      {"", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(TBibliotecasHost::NombreArchivo(c.Nombre), c.Archivo) << c.Nombre.toStdString();
}

class BibliotecasHostCarpeta : public ::testing::Test {
 protected:
  void TearDown() override { TBibliotecasHost::Global().FijarCarpeta(QString()); }
};

TEST_F(BibliotecasHostCarpeta, CargaPorNombreYLaGuarda) {
  // Qt's own library stands for a host library: "Qt6Core.dll" -> libQt6Core.so.
  TBibliotecasHost& b = TBibliotecasHost::Global();
  b.FijarCarpeta(QLibraryInfo::path(QLibraryInfo::LibrariesPath));
  QLibrary* l = b.Cargar("Qt6Core.dll");
  ASSERT_NE(l, nullptr) << b.ErrorCarga("Qt6Core.dll").toStdString();
  EXPECT_EQ(b.Cargar("Qt6Core.dll"), l);  // kept
  EXPECT_NE(b.Funcion("Qt6Core.dll", "qVersion"), nullptr);
  EXPECT_EQ(b.Funcion("Qt6Core.dll", "NoExisteEstaFuncion"), nullptr);
  EXPECT_EQ(b.FuncionRequerida("Qt6Core.dll", "NoExisteEstaFuncion", "falta"), nullptr);
}

TEST_F(BibliotecasHostCarpeta, BibliotecaFaltanteDaElMensajeDelLlamador) {
  QTemporaryDir vacia;
  TBibliotecasHost::Global().FijarCarpeta(vacia.path());
  EXPECT_EQ(TBibliotecasHost::Global().Cargar("QOrError.dll"), nullptr);
  EXPECT_FALSE(TBibliotecasHost::Global().ErrorCarga("QOrError.dll").isEmpty());
  const QString m = "No se ha sido posible cargar la librería de Errores: QOrError.dll.";
  try {
    PGnMostrarErrorHost(nullptr, "Titulo", "X", nullptr, m);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), m);
  }
  // Without a message the wrappers just say it is not there.
  EXPECT_FALSE(GetParamsHost().has_value());
  EXPECT_FALSE(SetParamsHost("x"));
  EXPECT_EQ(ConsumirTraspasoSesion(), "");
  EXPECT_THROW(DesempaquetarClaveHost("`abc", "sin funciones"), Exception);
}

}  // namespace
