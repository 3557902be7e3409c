// The interface-language component over real widgets: the three dictionaries, captions, hints,
// list entries with the selection kept, field labels and the labels bound to them, the control
// list, and the specification read only once.
#include <gtest/gtest.h>

#include "Impresion.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "DBCmbCodigoBox.h"
#include "DataSet.h"
#include "DataSource.h"
#include "QLngDefi.h"
#include "Reporte.h"

namespace {

// Builds a specification with up to three members. Each argument is a comma-joined list of E()
// entries, and an empty one leaves its member out altogether, which is how the absent-member cases
// are made. Json({}, {}, E("COD_EMPL", "Code")) yields an object holding only "campo".
QString Json(const QString& texto, const QString& etiqueta = {}, const QString& campo = {}) {
  QStringList miembros;
  if (!texto.isEmpty()) miembros << QStringLiteral("\"texto\":{\"traducciones\":[%1]}").arg(texto);
  if (!etiqueta.isEmpty()) miembros << QStringLiteral("\"etiqueta\":{\"traducciones\":[%1]}").arg(etiqueta);
  if (!campo.isEmpty()) miembros << QStringLiteral("\"campo\":{\"traducciones\":[%1]}").arg(campo);
  return QLatin1Char('{') + miembros.join(QLatin1Char(',')) + QLatin1Char('}');
}
// One dictionary entry. Nothing is escaped, so a quote or backslash in either text would break the
// JSON. Both markers are filled by a single arg call, so a "%2" inside the original text is not
// taken for the second marker.
QString E(const char* o, const char* t) {
  return QStringLiteral("{\"original\":\"%1\",\"traducido\":\"%2\"}").arg(QString::fromUtf8(o), QString::fromUtf8(t));
}

// Makes a child with an object name, which matters because the translation skips components
// without one. The parent owns it, and it joins the parent's layout when there is one.
template <class T>
T* Nuevo(QWidget* padre, const char* nombre) {
  auto* w = new T(padre);
  w->setObjectName(QString::fromLatin1(nombre));
  if (padre && padre->layout()) padre->layout()->addWidget(w);
  return w;
}

}  // namespace

// A radio group as forms publish it: entries and selection as properties.
class TGrupoOpciones : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QStringList Items READ Items WRITE SetItems)
  Q_PROPERTY(int ItemIndex READ ItemIndex WRITE SetItemIndex)
 public:
  using QWidget::QWidget;
  QStringList Items() const { return FItems; }
  // Like the platform's radio group, replacing the entries clears the selection.
  void SetItems(const QStringList& s) {
    FItems = s;
    // This reset makes the fake demanding: a translator that only writes Items back loses the
    // selection, so it has to read ItemIndex first and set it again afterwards.
    FIndice = -1;
  }
  int ItemIndex() const { return FIndice; }
  void SetItemIndex(int i) { FIndice = i; }

 private:
  QStringList FItems;
  int FIndice = -1;
};

TEST(Diccionarios, SeConstruyenUnaVezDesdeElJson) {
  // A specification and the exact content expected in each dictionary; an empty one must really be
  // empty, not merely lack some key.
  struct TCaso {
    const char* Nombre;
    QString Json;
    QHash<QString, QString> Textos, Etiquetas, Campos;
  };
  // Keys are trimmed and upper-cased, and translations are trimmed: "  Nombre " with " Name  " is
  // stored as NOMBRE -> Name. Upper-casing covers accented letters too, so "Sí" and "SÍ" share one
  // key and the later entry wins.
  const QList<TCaso> casos = {
      {"tres clases, claves recortadas y en mayúsculas, traducción recortada",
       Json(E("  Nombre ", " Name  "), E("lblTipo", "Type"), E("nom_empl", "Employee name")),
       {{"NOMBRE", "Name"}},
       {{"LBLTIPO", "Type"}},
       {{"NOM_EMPL", "Employee name"}}},
      {"la última entrada de una clave reemplaza las anteriores", Json(E("Sí", "Yes") + "," + E("SÍ", "Yes!")),
       {{"SÍ", "Yes!"}}, {}, {}},
      {"miembros ausentes dejan vacío su diccionario", Json({}, {}, E("COD_EMPL", "Code")), {}, {}, {{"COD_EMPL", "Code"}}},
      {"una entrada sin original no cuenta", Json(E("   ", "nada") + "," + E("Otro", "Other")), {{"OTRO", "Other"}}, {}, {}},
      {"un texto que no es JSON deja todo vacío", QStringLiteral("{\"texto\": [ roto"), {}, {}, {}},
      {"un arreglo en vez de objeto deja todo vacío", QStringLiteral("[1,2]"), {}, {}, {}},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(c.Nombre);
    // Each case needs a new component, because a component reads its specification only once.
    QWidget forma;
    TQLngDefi lng(&forma);
    lng.SetJsonText(c.Json);
    lng.Translate(&forma);
    // Broken JSON also counts as built: the dictionaries stay empty and no exception reaches the
    // caller.
    EXPECT_TRUE(lng.Construido());
    // Reduces each entry to its key and translated text, so the comparison ignores whatever else
    // an entry carries.
    const auto comparar = [](const TQLngDiccionario& d, const QHash<QString, QString>& esperado) {
      QHash<QString, QString> real;
      for (auto it = d.begin(); it != d.end(); ++it) real.insert(it.key(), it->TRA_DUCC);
      EXPECT_EQ(real, esperado);
    };
    comparar(lng.Textos(), c.Textos);
    comparar(lng.Etiquetas(), c.Etiquetas);
    comparar(lng.Campos(), c.Campos);
  }
}

TEST(Traduccion, CaptionsYSugerenciasDeCadaClaseDeComponente) {
  QWidget forma;
  new QVBoxLayout(&forma);
  auto* lbl = Nuevo<QLabel>(&forma, "LblNombre");
  // Odd case and outer blanks on purpose: the caption is normalised like the keys, so it matches
  // "NOMBRE DEL EMPLEADO".
  lbl->setText(QStringLiteral("  nOmBre Del Empleado "));
  auto* btn = Nuevo<QPushButton>(&forma, "BtnAceptar");
  // The accelerator mark belongs to the text: the entry has to be written "&ACEPTAR" to match, and
  // its translation brings its own mark.
  btn->setText(QStringLiteral("&Aceptar"));
  btn->setToolTip(QStringLiteral("Guardar los cambios"));
  auto* grp = Nuevo<QGroupBox>(&forma, "GrpDatos");
  grp->setTitle(QStringLiteral("Datos"));
  auto* tabs = Nuevo<QTabWidget>(&forma, "PgcPaginas");
  // Created without a parent because addTab takes it over. Its caption is held by the tab widget,
  // not by the page, so it is checked through tabText.
  auto* pag = new QWidget;
  pag->setObjectName(QStringLiteral("TabDependencia"));
  tabs->addTab(pag, QStringLiteral("Dependencia"));
  auto* menu = new QMenu(&forma);
  menu->setObjectName(QStringLiteral("MnuArchivo"));
  menu->setTitle(QStringLiteral("&Archivo"));
  QAction* salir = menu->addAction(QStringLiteral("Salir"));
  salir->setObjectName(QStringLiteral("MnuSalir"));
  // Texts that are data, not captions, and components without a name stay as they are.
  auto* edt = Nuevo<QLineEdit>(&forma, "EdtNombre");
  // "Datos" does have a translation below, used by the group box, so an unchanged value here shows
  // that the editor's content was skipped rather than just not found.
  edt->setText(QStringLiteral("Datos"));
  auto* anonimo = new QLabel(QStringLiteral("Datos"), &forma);
  // A dialog is a window of its own but still a child of the form, so translating the form has to
  // reach its title as well.
  auto* dlg = new QWidget(&forma, Qt::Dialog);
  dlg->setObjectName(QStringLiteral("DlgOpciones"));
  dlg->setWindowTitle(QStringLiteral("Opciones"));

  TQLngDefi lng(&forma);
  lng.setObjectName(QStringLiteral("QLngDefiQuorvex"));
  lng.SetJsonText(Json(E("NOMBRE DEL EMPLEADO", "Employee name") + "," + E("&ACEPTAR", "&OK") + "," +
                       E("guardar los cambios", "Save the changes") + "," + E("Datos", "Data") + "," +
                       E("Dependencia", "Unit") + "," + E("&Archivo", "&File") + "," + E("salir", "Exit") + "," +
                       E("Opciones", "Options")));
  lng.Translate(&forma);

  EXPECT_EQ(lbl->text(), "Employee name");
  EXPECT_EQ(btn->text(), "&OK");
  EXPECT_EQ(btn->toolTip(), "Save the changes");
  EXPECT_EQ(grp->title(), "Data");
  EXPECT_EQ(tabs->tabText(0), "Unit");
  EXPECT_EQ(menu->title(), "&File");
  EXPECT_EQ(salir->text(), "Exit");
  EXPECT_EQ(dlg->windowTitle(), "Options");
  EXPECT_EQ(edt->text(), "Datos");
  EXPECT_EQ(anonimo->text(), "Datos");
}

TEST(Traduccion, ListasConservanLaEntradaElegida) {
  QWidget forma;
  new QVBoxLayout(&forma);
  auto* cmb = Nuevo<QComboBox>(&forma, "CmbTipo");
  cmb->addItems({"Empleado", "Tercero", "Todos", "Ninguno"});
  // The three lists select different positions (3, 2 and 1), none of them the first, so a
  // selection reset to 0 or -1 would show.
  cmb->setCurrentIndex(3);
  auto* lst = Nuevo<QListWidget>(&forma, "LstTipo");
  lst->addItems({"Empleado", "Tercero", "Todos", "Ninguno"});
  lst->setCurrentRow(2);
  auto* grp = Nuevo<TGrupoOpciones>(&forma, "RdgTipo");
  grp->SetItems({"Empleado", "Tercero", "Todos", "Ninguno"});
  grp->SetItemIndex(1);

  // Label kind: the combo's entry gives the source texts of its first two entries only.
  TQLngDefi porEtiqueta(&forma);
  TQLngGdControlItem* it = porEtiqueta.Controles().Add();
  it->SetControl(cmb);
  it->SetStrings({"Empleado", "Tercero"});
  porEtiqueta.SetJsonText(Json({}, E("EMPLEADO", "Employee") + "," + E("TERCERO", "Third party") + "," +
                                       E("TODOS", "All") + "," + E("NINGUNO", "None")));
  porEtiqueta.Translate(&forma);
  EXPECT_EQ(QStringList({cmb->itemText(0), cmb->itemText(1), cmb->itemText(2), cmb->itemText(3)}),
            QStringList({"Employee", "Third party", "Todos", "Ninguno"}));
  EXPECT_EQ(cmb->currentIndex(), 3);
  EXPECT_EQ(lst->item(0)->text(), "Empleado") << "not registered: the label kind leaves it";

  // Text kind: every entry by its own text, selection kept even where the setter clears it.
  TQLngDefi porTexto(&forma);
  porTexto.SetJsonText(Json(E("empleado", "Employee") + "," + E("Todos", "All")));
  porTexto.Translate(&forma);
  EXPECT_EQ(lst->item(0)->text(), "Employee");
  EXPECT_EQ(lst->item(1)->text(), "Tercero");
  EXPECT_EQ(lst->item(2)->text(), "All");
  EXPECT_EQ(lst->currentRow(), 2);
  EXPECT_EQ(grp->Items(), QStringList({"Employee", "Tercero", "All", "Ninguno"}));
  EXPECT_EQ(grp->ItemIndex(), 1);
  EXPECT_EQ(cmb->itemText(2), "All");
  EXPECT_EQ(cmb->currentIndex(), 3);
}

TEST(Traduccion, CamposPorNombreYEtiquetasDeControlesEnlazados) {
  QWidget forma;
  new QVBoxLayout(&forma);
  // Objects on the stack that have a parent are declared after it: they are destroyed first and
  // detach themselves, whereas a parent dying first would try to delete them.
  TDataSet ds(&forma);
  ds.setObjectName(QStringLiteral("QryEmpleados"));
  ds.FieldDefs().Add(QStringLiteral("COD_EMPL"), TFieldType::ftInteger);
  ds.FieldDefs().Add(QStringLiteral("NOM_EMPL"), TFieldType::ftString, 40);
  ds.FieldDefs().Add(QStringLiteral("TIP_APLI"), TFieldType::ftString, 2);
  ds.CreateDataSet();
  // Only this field gets a display label of its own. Its name has no entry in the field
  // dictionary, so it can be translated only through that label's text.
  ds.FieldByName(QStringLiteral("COD_EMPL"))->SetDisplayLabel(QStringLiteral("Código"));
  TDataSource dts(&forma);
  dts.setObjectName(QStringLiteral("DtsEmpleados"));
  dts.SetDataSet(&ds);

  auto* cmb = Nuevo<TDBCmbCodigoBox>(&forma, "DBCmbNombre");
  cmb->SetDataSource(&dts);
  // Lower case and a trailing blank on purpose: the control's field name has to find NOM_EMPL all
  // the same.
  cmb->SetDataField(QStringLiteral("nom_empl "));
  auto* lbl = Nuevo<QLabel>(&forma, "LblNombre");
  lbl->setText(QStringLiteral("Nombre"));
  // The buddy link ties the label to the bound control. "Nombre" is in no dictionary, so the label
  // can get "Employee name" only by way of the control's field.
  lbl->setBuddy(cmb);
  auto* otro = Nuevo<TDBCmbCodigoBox>(&forma, "DBCmbTipo");
  otro->SetDataSource(&dts);
  otro->SetDataField(QStringLiteral("TIP_APLI"));
  auto* lblOtro = Nuevo<QLabel>(&forma, "LblTipo");
  lblOtro->setText(QStringLiteral("Tipo"));
  lblOtro->setBuddy(otro);

  TQLngDefi lng(&forma);
  lng.SetJsonText(Json(E("código", "Code"), {}, E("nom_empl", "Employee name")));
  lng.Translate(&forma);
  EXPECT_EQ(ds.FieldByName(QStringLiteral("NOM_EMPL"))->DisplayLabel(), "Employee name");
  EXPECT_EQ(lbl->text(), "Employee name");
  EXPECT_EQ(ds.FieldByName(QStringLiteral("COD_EMPL"))->DisplayLabel(), "Code") << "text kind by display label";
  // Without an entry the field keeps its default display label, its own name, and the label bound
  // to its control keeps the designed text.
  EXPECT_EQ(ds.FieldByName(QStringLiteral("TIP_APLI"))->DisplayLabel(), "TIP_APLI");
  EXPECT_EQ(lblOtro->text(), "Tipo");

  // A data module is translated the same way: its data source exposes the dataset.
  QObject modulo;
  // This dataset has no object name, unlike the one on the form, so it is reached through the
  // named data source. The same component is used again, with the dictionaries it built for the
  // form.
  TDataSet ds2(&modulo);
  ds2.FieldDefs().Add(QStringLiteral("NOM_EMPL"), TFieldType::ftString, 40);
  ds2.CreateDataSet();
  TDataSource dts2(&modulo);
  dts2.setObjectName(QStringLiteral("DtsModulo"));
  dts2.SetDataSet(&ds2);
  lng.Translate(&modulo);
  EXPECT_EQ(ds2.FieldByName(QStringLiteral("NOM_EMPL"))->DisplayLabel(), "Employee name");
}

TEST(Traduccion, EtiquetasDeLaListaDeControles) {
  QWidget forma;
  new QVBoxLayout(&forma);
  auto* a = Nuevo<QPushButton>(&forma, "BtnA");
  a->setText(QStringLiteral("Buscar"));
  auto* b = Nuevo<QPushButton>(&forma, "BtnB");
  b->setText(QStringLiteral("Buscar"));
  b->setToolTip(QStringLiteral("Buscar registros"));
  auto* c = Nuevo<QPushButton>(&forma, "BtnC");
  c->setText(QStringLiteral("Buscar"));

  TQLngDefi lng(&forma);
  TQLngGdControlItem* ia = lng.Controles().Add();
  ia->SetControl(a);
  TQLngGdControlItem* ib = lng.Controles().Add();
  // The label name is set before the control, and assigning the control must not replace it: only
  // an empty label name takes over the control's name.
  ib->SetEtiqueta(QStringLiteral("BUSQUEDA"));
  ib->SetControl(b);
  // Inserting at 0 moves the two earlier items along, giving the order ic, ia, ib, while the
  // pointers already held remain usable.
  TQLngGdControlItem* ic = lng.Controles().Insert(0);
  ic->SetControl(c);
  ic->SetActivo(false);
  EXPECT_EQ(ia->Etiqueta(), "BtnA") << "an empty label name takes the control's name";
  EXPECT_EQ(ib->Etiqueta(), "BUSQUEDA");
  EXPECT_EQ(lng.Controles().Count(), 3);
  EXPECT_EQ(lng.Controles().CountActivos(), 2);
  EXPECT_EQ(ic->Index(), 0);
  EXPECT_EQ(ia->DisplayName(), "BtnA");
  EXPECT_EQ(ib->DisplayName(), "BUSQUEDA (BtnB)");
  // A fourth item with neither label nor control is named by its position, counted from zero:
  // index 3 gives "Control 3". It stays in the list, so the translation below also has to pass
  // over an item without a control.
  EXPECT_EQ(lng.Controles().Add()->DisplayName(), "Control 3");

  // The text kind runs first: a label entry of the same control has the last word.
  lng.SetJsonText(Json(E("Buscar", "Search"), E("btna", "Find") + "," + E("Busqueda", "Look up") + "," + E("btnc", "X")));
  lng.Translate(&forma);
  EXPECT_EQ(a->text(), "Find");
  EXPECT_TRUE(a->toolTip().isEmpty()) << "no hint is added where there was none";
  EXPECT_EQ(b->text(), "Look up");
  EXPECT_EQ(b->toolTip(), "Look up");
  EXPECT_EQ(c->text(), "Search") << "an inactive entry is not applied";
}

TEST(Traduccion, ElEspecificadoSeLeeUnaSolaVez) {
  // Three identical forms, one for each translation, so every check starts from the designed
  // caption and not from an earlier result.
  const auto forma = [](QWidget& w) {
    new QVBoxLayout(&w);
    auto* l = Nuevo<QLabel>(&w, "LblTitulo");
    l->setText(QStringLiteral("Título"));
    return l;
  };
  QWidget f1, f2, f3;
  QLabel* l1 = forma(f1);
  QLabel* l2 = forma(f2);
  QLabel* l3 = forma(f3);
  TQLngDefi lng;

  lng.Translate(&f1);  // blank: nothing happens and nothing is built yet
  EXPECT_FALSE(lng.Construido());
  EXPECT_EQ(l1->text(), "Título");

  lng.SetJsonText(Json(E("Título", "Title")));
  lng.Translate(&f2);
  EXPECT_EQ(l2->text(), "Title");

  // By now the dictionaries are built, so this text has no effect: the third form still gets
  // "Title", not "Titre".
  lng.SetJsonText(Json(E("Título", "Titre")));
  lng.Translate(&f3);
  EXPECT_EQ(l3->text(), "Title") << "a later specification is not read again";
}

TEST(Traduccion, ReportesPorElGanchoRegistrado) {
  QWidget forma;
  auto* rpt = new QObject(&forma);
  rpt->setObjectName(QStringLiteral("RptPzOrbel"));
  // The hook stays registered for the program's life: it keeps its state static.
  static QStringList textos;
  textos = {"Listado de empleados", " página "};
  // The hook is offered components of the form and answers whether the component was its own;
  // false leaves it to the normal treatment. Its second argument looks a text up and gives an
  // empty result when there is no entry, in which case the text stays.
  RegistrarTraductorReporte([](QObject* c, const auto& buscar) {
    if (c->objectName() != QLatin1String("RptPzOrbel")) return false;
    for (QString& t : textos)
      if (auto tr = buscar(t)) t = *tr;
    return true;
  });
  TQLngDefi lng(&forma);
  lng.SetJsonText(Json(E("LISTADO DE EMPLEADOS", "Employee list") + "," + E("Página", "Page")));
  lng.Translate(&forma);
  // The lookup normalises the text it is given: " página " finds the entry for "Página" and is
  // replaced whole, blanks included.
  EXPECT_EQ(textos, QStringList({"Employee list", "Page"}));
}

TEST(Traduccion, TextosDeUnReporteDelMotor) {
  QWidget forma;
  TReporte rep;
  TBandaReporte* b = rep.AgregarPagina()->AgregarBanda(TTipoBanda::btTituloReporte, 60);
  TTextoReporte* titulo = b->AgregarTexto(0, 0, 100, 20, QStringLiteral("  Listado de Empleados "));
  TTextoReporte* pagina = b->AgregarTexto(0, 20, 100, 20, QStringLiteral("Página [PAGE#]"));
  TTextoReporte* nombre = b->AgregarTexto(0, 40, 100, 20, QStringLiteral("Nombre"));
  auto* comp = new QObject(&forma);
  comp->setObjectName(QStringLiteral("frxRPzOrbel"));
  // The engine's report is not a child of the form; the translation finds it through this
  // property, which holds a pointer to it.
  comp->setProperty("Reporte", QVariant::fromValue(&rep));
  // A component with some other "Reporte" is no report of the engine and stays as it is.
  auto* otro = new QObject(&forma);
  otro->setObjectName(QStringLiteral("otro"));
  // A string here, with a value that does have a translation: recognising a report by the
  // property's name alone, without checking its type, would go wrong on this object.
  otro->setProperty("Reporte", QStringLiteral("Nombre"));

  TQLngDefi lng(&forma);
  lng.SetJsonText(Json(E("LISTADO DE EMPLEADOS", "Employee list") + "," + E("Página", "Page") + "," +
                       E("NOMBRE", "Name")));
  lng.Translate(&forma);
  EXPECT_EQ(titulo->Texto, "Employee list");
  EXPECT_EQ(pagina->Texto, "Página [PAGE#]") << "a text is matched whole, never in parts";
  EXPECT_EQ(nombre->Texto, "Name");
  EXPECT_EQ(otro->property("Reporte").toString(), "Nombre");
  // The translated report must still prepare, and its three texts still fit on one page.
  rep.Preparar();
  EXPECT_EQ(rep.PaginasPreparadas(), 1);
}

#include "test_qlngdefi.moc"

// The designed texts come back, except where the program wrote a text of its own since; a second
// translation keeps the first designed value.
TEST(Traduccion, LosTextosDisenadosVuelvenSinPisarLoQueElProgramaCambio) {
  QWidget forma;
  new QVBoxLayout(&forma);
  auto* lbl = Nuevo<QLabel>(&forma, "LblNombre");
  lbl->setText(QStringLiteral("Nombre del empleado"));
  lbl->setToolTip(QStringLiteral("Guardar los cambios"));
  auto* estado = Nuevo<QLabel>(&forma, "LblEstado");
  estado->setText(QStringLiteral("Datos"));
  auto* cmb = Nuevo<QComboBox>(&forma, "CmbTipo");
  cmb->addItems({QStringLiteral("Empleado"), QStringLiteral("Tercero")});
  cmb->setCurrentIndex(1);

  TQLngDefi lng(&forma);
  lng.SetJsonText(Json(E("Nombre del empleado", "Employee name") + "," + E("Guardar los cambios", "Save the changes") + "," +
                       E("Datos", "Data") + "," + E("Empleado", "Employee")));
  lng.Translate(&forma);
  // The second pass meets texts that are already translated. Recording those as designed would
  // make the restore bring back "Employee name" instead of the Spanish text.
  lng.Translate(&forma);
  ASSERT_EQ(lbl->text(), "Employee name");
  ASSERT_EQ(cmb->itemText(0), "Employee");
  // Written after the translation had put "Data" here, so the label no longer shows what the
  // translator wrote; the restore must notice that and leave it alone.
  estado->setText(QStringLiteral("3 registros"));

  lng.RestaurarDisenados();
  EXPECT_EQ(lbl->text(), "Nombre del empleado");
  EXPECT_EQ(lbl->toolTip(), "Guardar los cambios");
  EXPECT_EQ(cmb->itemText(0), "Empleado");
  // Putting the entries back must keep the selection, just as translating them does.
  EXPECT_EQ(cmb->currentIndex(), 1);
  EXPECT_EQ(estado->text(), "3 registros");
  // Nothing left to put back.
  lbl->setText(QStringLiteral("Otro"));
  // The first restore used up the remembered texts, so this call must not bring the designed
  // caption back over the new one.
  lng.RestaurarDisenados();
  EXPECT_EQ(lbl->text(), "Otro");
}
