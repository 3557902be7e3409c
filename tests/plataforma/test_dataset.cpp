// The dataset core on in-memory tables: states and events, editing, required fields, calculated and
// lookup fields, navigation, Locate and Lookup, bookmarks, filters, the client index and controls.
#include <gtest/gtest.h>

#include <QStringList>
#include <memory>

#include "DataSet.h"
#include "DataSource.h"
#include "Excepciones.h"

namespace {

// A small table of people, like the level-assignment header rows.
class PruebaDataSet : public ::testing::Test {
 protected:
  // Builds a new table each time it runs, dropping the previous dataset with its handlers and
  // edits; the event order test calls it again for each case. The rows go in as Carlos 30, Ana 10,
  // Beatriz 20, so insertion order differs from both code order and name order, and a sort can be
  // told from no sort.
  void SetUp() override {
    ds = std::make_unique<TDataSet>();
    ds->setObjectName("QryPersonas");
    ds->FieldDefs().Add("TIP_PERS", TFieldType::ftString, 1, true);
    ds->FieldDefs().Add("COD_EMPL", TFieldType::ftFloat, 0, true);
    ds->FieldDefs().Add("NRO_CONT", TFieldType::ftFixedChar, 12);
    ds->FieldDefs().Add("NOM_EMPL", TFieldType::ftString, 25);
    ds->FieldDefs().Add("COD_EMPR", TFieldType::ftSmallint);
    ds->CreateDataSet();
    Agregar("E", 30, "1", "Carlos", 1);
    Agregar("T", 10, "0", "Ana", 1);
    Agregar("E", 20, "2", "Beatriz", 2);
  }

  // AppendRecord takes its values by position, so this list must keep the order of the FieldDefs
  // added in SetUp.
  void Agregar(const QString& tip, double cod, const QString& cont, const QString& nom, int empr) {
    ds->AppendRecord({tip, cod, cont, nom, empr});
  }

  // Every dataset event appends its name.
  void Grabar() {
    // ev returns a handler that outlives the call, so it copies the pointer n instead of referring
    // to the parameter. The names are literals, which stay valid for the whole run.
    auto ev = [this](const char* n) { return [this, n](TDataSet&) { eventos << n; }; };
    ds->BeforeInsert = ev("BeforeInsert");
    ds->AfterInsert = ev("AfterInsert");
    ds->OnNewRecord = ev("OnNewRecord");
    ds->BeforeEdit = ev("BeforeEdit");
    ds->AfterEdit = ev("AfterEdit");
    ds->BeforePost = ev("BeforePost");
    ds->AfterPost = ev("AfterPost");
    ds->BeforeCancel = ev("BeforeCancel");
    ds->AfterCancel = ev("AfterCancel");
    ds->BeforeDelete = ev("BeforeDelete");
    ds->AfterDelete = ev("AfterDelete");
    ds->BeforeScroll = ev("BeforeScroll");
    ds->AfterScroll = ev("AfterScroll");
  }

  // Reads through the dataset's own cursor, so the result follows the active filter and index, and
  // the cursor is left at the end. A caller that needs a position must set it again afterwards.
  QStringList Nombres() {
    QStringList l;
    for (ds->First(); !ds->Eof(); ds->Next()) l << ds->FieldByName("NOM_EMPL")->AsString();
    return l;
  }

  std::unique_ptr<TDataSet> ds;
  QStringList eventos;
};

TEST_F(PruebaDataSet, OrdenDeEventosDeCadaOperacion) {
  struct Caso {
    const char* nombre;
    std::function<void(TDataSet&)> accion;
    QStringList esperado;
  };
  // Scroll events appear where the current record changes: entering an insert, cancelling it
  // (which goes back to a previous record) and deleting. Editing in place and posting raise none
  // here. In an insert they are interleaved, BeforeScroll ahead of OnNewRecord and AfterScroll
  // behind AfterInsert.
  const Caso casos[] = {
      {"insert+post",
       [](TDataSet& d) {
         d.Insert();
         d.FieldByName("TIP_PERS")->SetAsString("E");
         d.FieldByName("COD_EMPL")->SetAsFloat(5);
         d.Post();
       },
       {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll", "BeforePost", "AfterPost"}},
      {"edit+cancel",
       [](TDataSet& d) {
         d.Edit();
         d.FieldByName("NOM_EMPL")->SetAsString("X");
         d.Cancel();
       },
       {"BeforeEdit", "AfterEdit", "BeforeCancel", "AfterCancel"}},
      {"insert+cancel", [](TDataSet& d) { d.Insert(); d.Cancel(); },
       {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll", "BeforeCancel", "BeforeScroll",
        "AfterCancel", "AfterScroll"}},
      {"delete", [](TDataSet& d) { d.Delete(); }, {"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}},
      {"edit+post", [](TDataSet& d) { d.Edit(); d.FieldByName("NOM_EMPL")->SetAsString("Y"); d.Post(); },
       {"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"}},
  };
  for (const Caso& c : casos) {
    // The previous case may have added, changed or deleted rows, so each one starts from a fresh
    // table. Grabar must follow, because the new dataset has no handlers.
    SetUp();
    Grabar();
    ds->First();
    // First can raise scroll events itself; they are dropped so that only the action is compared.
    eventos.clear();
    c.accion(*ds);
    EXPECT_EQ(eventos, c.esperado) << c.nombre;
    EXPECT_EQ(ds->State(), TDataSetState::dsBrowse) << c.nombre;
  }
}

TEST_F(PruebaDataSet, AbortarEnBeforePostDejaElRegistroEnEdicion) {
  ds->First();
  // Leaving BeforePost by an exception stops the post before anything is stored: the state stays
  // dsEdit and the typed value stays in the field, until Cancel brings back the stored "Carlos".
  ds->BeforePost = [](TDataSet&) { throw EAbort(); };
  ds->Edit();
  ds->FieldByName("NOM_EMPL")->SetAsString("Cambiado");
  EXPECT_THROW(ds->Post(), EAbort);
  EXPECT_EQ(ds->State(), TDataSetState::dsEdit);
  EXPECT_EQ(ds->FieldByName("NOM_EMPL")->AsString(), "Cambiado");
  ds->Cancel();
  EXPECT_EQ(ds->FieldByName("NOM_EMPL")->AsString(), "Carlos");
}

TEST_F(PruebaDataSet, CampoRequeridoVacioImpideElPostConSuNombreVisible) {
  ds->FieldByName("COD_EMPL")->SetDisplayLabel("Identificación");
  ds->Append();
  ds->FieldByName("TIP_PERS")->SetAsString("E");
  try {
    // COD_EMPL was never filled, so the required check refuses the post. The message carries the
    // display label set above, not the field name.
    ds->Post();
    FAIL() << "post sin valor requerido";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "El campo 'Identificación' debe tener un valor");
  }
  // The refused record is still being inserted, which lets the next lines go on writing to it
  // without a new Append.
  EXPECT_EQ(ds->State(), TDataSetState::dsInsert);
  // An empty text is no value either.
  ds->FieldByName("COD_EMPL")->SetAsFloat(9);
  ds->FieldByName("TIP_PERS")->SetAsString("");
  // Writing "" leaves the field null, so the post fails again on TIP_PERS although COD_EMPL now
  // has its 9.
  EXPECT_TRUE(ds->FieldByName("TIP_PERS")->IsNull());
  EXPECT_THROW(ds->Post(), EDatabaseError);
}

TEST_F(PruebaDataSet, ErroresDeLaPlataformaConSusTextos) {
  // Returns the message of the exception, or a fixed text when none came, so a call that wrongly
  // succeeds shows up as a plain mismatch of strings.
  auto mensaje = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const Exception& e) {
      return e.Message();
    }
    return QString("(sin error)");
  };
  EXPECT_EQ(mensaje([&] { ds->FieldByName("NO_EXISTE"); }), "QryPersonas: Field 'NO_EXISTE' not found");
  EXPECT_EQ(mensaje([&] { ds->FieldByName("NOM_EMPL")->SetAsString("x"); }), "QryPersonas: Dataset not in edit or insert mode");
  // FindField answers null for an unknown name where FieldByName throws, and both ignore case and
  // give the same field object.
  EXPECT_EQ(ds->FindField("no_existe"), nullptr);
  EXPECT_EQ(ds->FindField("nom_empl"), ds->FieldByName("NOM_EMPL"));
  // From here the checks are about values, so the dataset must be editing; in browse the write is
  // refused for the state, as two lines up.
  ds->Edit();
  EXPECT_EQ(mensaje([&] { ds->FieldByName("COD_EMPR")->SetAsString("abc"); }), "'abc' no es un valor entero válido para el campo 'COD_EMPR'");
  // COD_EMPR is a smallint with a top of 32767, so 40000 is an integer that reads well but does
  // not fit. It must be refused rather than wrapped.
  EXPECT_EQ(mensaje([&] { ds->FieldByName("COD_EMPR")->SetAsInteger(40000); }),
            "40000 no es un valor válido para el campo 'COD_EMPR'. El rango permitido es de -32768 a 32767");
  EXPECT_EQ(mensaje([&] { ds->FieldByName("TIP_PERS")->SetAsString("EE"); }),
            "El valor del campo 'TIP_PERS' es demasiado largo: 2 caracteres, a lo sumo 1");
  ds->FieldByName("NOM_EMPL")->SetReadOnly(true);
  EXPECT_EQ(mensaje([&] { ds->FieldByName("NOM_EMPL")->SetAsString("x"); }), "Field 'NOM_EMPL' cannot be modified");
  // The edit is closed first so that the next Edit starts from browse and is refused by the
  // dataset's own read-only flag, not by the field's.
  ds->Cancel();
  ds->SetReadOnly(true);
  EXPECT_EQ(mensaje([&] { ds->Edit(); }), "QryPersonas: Cannot modify a read-only dataset");
}

TEST_F(PruebaDataSet, OnValidateRechazaYConservaElValorAnterior) {
  TField* nom = ds->FieldByName("NOM_EMPL");
  QStringList visto;
  // The handler already sees the new value through AsString. Throwing from it undoes the write,
  // and OnChange runs only once the value is accepted: "Malo" logs one validate and the field
  // reads "Carlos" again, "Bueno" logs validate and then change.
  nom->OnValidate = [&](TField& f) {
    visto << "validate:" + f.AsString();
    if (f.AsString() == "Malo") throw Exception("Nombre no válido");
  };
  nom->OnChange = [&](TField& f) { visto << "change:" + f.AsString(); };
  ds->First();
  ds->Edit();
  EXPECT_THROW(nom->SetAsString("Malo"), Exception);
  EXPECT_EQ(nom->AsString(), "Carlos");
  nom->SetAsString("Bueno");
  EXPECT_EQ(visto, QStringList({"validate:Malo", "validate:Bueno", "change:Bueno"}));
  EXPECT_TRUE(ds->Modified());
}

TEST_F(PruebaDataSet, TextoDeTipoDePersonaPorParDeTextos) {
  TField* tip = ds->FieldByName("TIP_PERS");
  // Affects the shown text only: DisplayText gives "Empleado" while AsString still gives the
  // stored "E". A code outside the two leaves text as it arrived.
  tip->OnGetText = [](TField& f, QString& text, bool) {
    if (f.AsString() == "E") text = "Empleado";
    else if (f.AsString() == "T") text = "Tercero";
  };
  // SetText hands the typed text to this handler and the field gets only what the handler writes.
  // A text that matches neither branch, such as the empty one below, leaves the stored code alone.
  tip->OnSetText = [](TField& f, const QString& text) {
    if (text == "Empleado") f.SetAsString("E");
    else if (text == "Tercero") f.SetAsString("T");
  };
  ds->First();
  EXPECT_EQ(tip->DisplayText(), "Empleado");
  EXPECT_EQ(tip->AsString(), "E");
  ds->Edit();
  tip->SetText("Tercero");
  EXPECT_EQ(tip->AsString(), "T");
  tip->SetText("");  // an empty text changes nothing
  EXPECT_EQ(tip->AsString(), "T");
  ds->Post();
  // TextAt counts rows from 0 and, with true as its last argument, goes through OnGetText. Row 0
  // was Carlos with "E" and now shows the posted "T".
  EXPECT_EQ(ds->TextAt(0, tip, true), "Tercero");
  EXPECT_EQ(ds->TextAt(1, tip, true), "Tercero");
  EXPECT_EQ(ds->TextAt(2, tip, true), "Empleado");
}

TEST_F(PruebaDataSet, CamposCalculadosYDeBusquedaPorRegistro) {
  // Companies, for a lookup field by COD_EMPR.
  TDataSet empresas;
  empresas.FieldDefs().Add("COD_EMPR", TFieldType::ftSmallint);
  empresas.FieldDefs().Add("NOM_EMPR", TFieldType::ftString, 100);
  empresas.CreateDataSet();
  empresas.AppendRecord({1, "Empresa Uno"});
  empresas.AppendRecord({2, "Empresa Dos"});

  // The automatic fields go away with the close, which makes room for fields that are created by
  // hand and outlast it.
  ds->Close();
  // Persistent fields, as a stored form declares them, plus a calculated and a lookup field.
  for (const TFieldDef& d : ds->FieldDefs().Items()) d.CreateField(ds.get(), ds.get());
  auto* calc = new TStringField(ds.get());
  calc->setObjectName("DtfNmbEmpl");
  calc->SetFieldName("DtfNmbEmpl");
  calc->SetFieldKind(TFieldKind::fkCalculated);
  calc->SetSize(25);
  calc->SetDataSet(ds.get());
  auto* look = new TStringField(ds.get());
  look->SetFieldName("DtfNmbEmpresa");
  look->SetFieldKind(TFieldKind::fkLookup);
  look->SetSize(100);
  // KeyFields names the column in this dataset, LookupKeyFields its match in empresas, and the
  // result field is what gets shown: COD_EMPR 2 finds the second company and yields "Empresa Dos".
  look->SetLookupDataSet(&empresas);
  look->SetKeyFields("COD_EMPR");
  look->SetLookupKeyFields("COD_EMPR");
  look->SetLookupResultField("NOM_EMPR");
  look->SetDataSet(ds.get());
  int calculos = 0;
  // The handler reads the lookup field, so lookups must be resolved before it runs. The
  // dsCalcFields state is what allows the write to a calculated field, which is refused in browse.
  // The counter is tested at the end so that the check in here cannot pass by never running.
  ds->OnCalcFields = [&](TDataSet& d) {
    ++calculos;
    EXPECT_EQ(d.State(), TDataSetState::dsCalcFields);
    d.FieldByName("DtfNmbEmpl")->SetAsString(d.FieldByName("NOM_EMPL")->AsString().toUpper() + " (" +
                                             d.FieldByName("DtfNmbEmpresa")->AsString() + ")");
  };
  // Closing an in-memory table drops its records: it is created again.
  ds->CreateDataSet();
  Agregar("E", 30, "1", "Carlos", 1);
  Agregar("T", 10, "0", "Ana", 1);
  Agregar("E", 20, "2", "Beatriz", 2);
  ds->First();
  EXPECT_FALSE(ds->DefaultFields());
  EXPECT_EQ(calc->AsString(), "CARLOS (Empresa Uno)");
  ds->Next();
  ds->Next();
  EXPECT_EQ(calc->AsString(), "BEATRIZ (Empresa Dos)");
  EXPECT_EQ(look->AsString(), "Empresa Dos");
  // Editing recomputes on every change of a data field, and the posted record keeps it.
  ds->Edit();
  // Only the key changes here, yet the lookup text must follow at once, before any post: 2 becomes
  // 1 and "Empresa Dos" becomes "Empresa Uno".
  ds->FieldByName("COD_EMPR")->SetAsInteger(1);
  EXPECT_EQ(look->AsString(), "Empresa Uno");
  ds->FieldByName("NOM_EMPL")->SetAsString("Bea");
  EXPECT_EQ(calc->AsString(), "BEA (Empresa Uno)");
  ds->Post();
  EXPECT_EQ(calc->AsString(), "BEA (Empresa Uno)");
  // Other rows are computed on demand, without moving the cursor.
  const int antes = ds->RecNo();
  EXPECT_EQ(ds->TextAt(1, calc, true), "ANA (Empresa Uno)");
  EXPECT_EQ(ds->RecNo(), antes);
  // Writing a calculated field outside the calculation is refused in browse.
  EXPECT_THROW(calc->SetAsString("x"), EDatabaseError);
  EXPECT_GT(calculos, 0);
}

TEST_F(PruebaDataSet, NavegacionBofEofYRecNo) {
  ds->First();
  EXPECT_TRUE(ds->Bof());
  EXPECT_FALSE(ds->Eof());
  EXPECT_EQ(ds->RecNo(), 1);
  // From record 1 of 3 only two steps are possible, so MoveBy returns 2, not the 5 asked for.
  // Running past the end sets Eof but keeps the cursor on record 3, which is why Prior then lands
  // on 2.
  EXPECT_EQ(ds->MoveBy(5), 2);
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->RecNo(), 3);
  ds->Prior();
  EXPECT_FALSE(ds->Eof());
  EXPECT_EQ(ds->RecNo(), 2);
  ds->SetRecNo(1);
  EXPECT_EQ(ds->FieldByName("NOM_EMPL")->AsString(), "Carlos");
  EXPECT_EQ(Nombres(), QStringList({"Carlos", "Ana", "Beatriz"}));
  EXPECT_EQ(ds->RecordCount(), 3);
  // A loop that deletes visits every record once.
  ds->First();
  // After Delete the cursor is already on the following record, so Next is called only when
  // nothing was deleted; calling both would skip one. Carlos goes, Ana is stepped over, Beatriz
  // goes, and deleting that last row must still let the loop end.
  while (!ds->Eof()) {
    if (ds->FieldByName("TIP_PERS")->AsString() == "E") ds->Delete();
    else ds->Next();
  }
  EXPECT_EQ(Nombres(), QStringList({"Ana"}));
  ds->Delete();
  EXPECT_TRUE(ds->IsEmpty());
  EXPECT_TRUE(ds->Bof() && ds->Eof());
  EXPECT_THROW(ds->Delete(), EDatabaseError);
  // Edit on an empty dataset starts an insert.
  ds->Edit();
  EXPECT_EQ(ds->State(), TDataSetState::dsInsert);
}

TEST_F(PruebaDataSet, InsertVaAntesDelActualYAppendAlFinal) {
  ds->First();
  ds->Next();  // Ana
  ds->Insert();
  ds->FieldByName("TIP_PERS")->SetAsString("E");
  ds->FieldByName("COD_EMPL")->SetAsFloat(1);
  ds->FieldByName("NOM_EMPL")->SetAsString("Nuevo");
  // Rows count from 0 here, while RecNo counts from 1. The unposted record already takes row 1,
  // where Ana was, and pushes her to row 2.
  EXPECT_EQ(ds->DisplayCurrentRow(), 1);
  EXPECT_EQ(ds->TextAt(1, ds->FieldByName("NOM_EMPL"), true), "Nuevo");
  EXPECT_EQ(ds->TextAt(2, ds->FieldByName("NOM_EMPL"), true), "Ana");
  ds->Post();
  EXPECT_EQ(ds->FieldByName("NOM_EMPL")->AsString(), "Nuevo");
  EXPECT_EQ(Nombres(), QStringList({"Carlos", "Nuevo", "Ana", "Beatriz"}));
  ds->Append();
  ds->FieldByName("TIP_PERS")->SetAsString("T");
  ds->FieldByName("COD_EMPL")->SetAsFloat(2);
  ds->FieldByName("NOM_EMPL")->SetAsString("Último");
  ds->Post();
  EXPECT_EQ(Nombres().last(), "Último");
  // Scrolling away from an unmodified insert drops it; from a modified one posts it.
  ds->First();
  ds->Insert();
  ds->Next();
  // The three rows of SetUp plus "Nuevo" and "Último"; the insert left without changes adds
  // nothing.
  EXPECT_EQ(ds->RecordCount(), 5);
}

TEST_F(PruebaDataSet, LocateConOpciones) {
  struct Caso {
    const char* campos;
    QVariant valores;
    TLocateOptions opciones;
    bool encontrado;
    const char* nombre;
  };
  // A number column compares by value, so the text "20" finds 20, while "x" is simply not found
  // and raises nothing. With several fields the list gives one value for each, and all must match
  // in the same row: "T" and 2 both occur, but never together. Blanks after the semicolon are
  // accepted, and trailing blanks do not count in the fixed-length NRO_CONT.
  const Caso casos[] = {
      {"NOM_EMPL", "Ana", 0, true, "Ana"},
      {"NOM_EMPL", "ana", 0, false, ""},
      {"NOM_EMPL", "ana", loCaseInsensitive, true, "Ana"},
      {"NOM_EMPL", "Bea", 0, false, ""},
      {"NOM_EMPL", "Bea", loPartialKey, true, "Beatriz"},
      {"NOM_EMPL", "bea", loPartialKey | loCaseInsensitive, true, "Beatriz"},
      {"COD_EMPL", "20", 0, true, "Beatriz"},
      {"COD_EMPL", 20, 0, true, "Beatriz"},
      {"COD_EMPL", "x", 0, false, ""},
      {"TIP_PERS;COD_EMPR", QVariantList{"E", 1}, 0, true, "Carlos"},
      {"TIP_PERS; COD_EMPR", QVariantList{"T", 2}, 0, false, ""},
      {"NRO_CONT", "2   ", 0, true, "Beatriz"},
  };
  for (const Caso& c : casos) {
    // Every case starts on record 1, which is what the check after a failed search relies on.
    ds->First();
    EXPECT_EQ(ds->Locate(c.campos, c.valores, c.opciones), c.encontrado) << c.campos << " " << c.valores.toString().toStdString();
    if (c.encontrado) EXPECT_EQ(ds->FieldByName("NOM_EMPL")->AsString(), c.nombre) << c.campos;
    else EXPECT_EQ(ds->RecNo(), 1) << "a failed Locate does not move " << c.campos << " " << c.valores.toString().toStdString();
  }
  ds->First();
  // The shape of the result depends on the fields asked for: one gives a plain value, several give
  // a list in the order named, and no match gives an invalid QVariant. Unlike Locate, none of
  // these calls moves the cursor.
  EXPECT_EQ(ds->Lookup("COD_EMPL", 10, "NOM_EMPL").toString(), "Ana");
  EXPECT_EQ(ds->Lookup("COD_EMPL", 10, "NOM_EMPL;COD_EMPR").toList(), QVariantList({"Ana", 1}));
  EXPECT_FALSE(ds->Lookup("COD_EMPL", 99, "NOM_EMPL").isValid());
  EXPECT_EQ(ds->RecNo(), 1);
}

TEST_F(PruebaDataSet, MarcadoresSobrevivenInsercionesBorradosYOrden) {
  ds->First();
  ds->Next();
  // Taken while Ana is the second record. The insert before Carlos and the sort by name both shift
  // positions, so the bookmark has to stand for the record and not for its number.
  const TBookmark ana = ds->GetBookmark();
  ds->Last();
  const TBookmark beatriz = ds->GetBookmark();
  ds->First();
  ds->Insert();
  ds->FieldByName("TIP_PERS")->SetAsString("E");
  ds->FieldByName("COD_EMPL")->SetAsFloat(1);
  ds->Post();
  ds->SetIndexFieldNames("NOM_EMPL");
  ds->GotoBookmark(ana);
  EXPECT_EQ(ds->FieldByName("NOM_EMPL")->AsString(), "Ana");
  // The comparison follows the order in force, now by name, where Ana comes before Beatriz.
  EXPECT_LT(ds->CompareBookmarks(ana, beatriz), 0);
  ds->GotoBookmark(beatriz);
  ds->Delete();
  EXPECT_FALSE(ds->BookmarkValid(beatriz));
  try {
    ds->GotoBookmark(beatriz);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "QryPersonas: Record not found");
  }
}

TEST_F(PruebaDataSet, IndiceDelClienteOrdenaYMantieneElOrden) {
  // Fields are compared from left to right: "E" 20 Beatriz, "E" 30 Carlos, then "T" 10 Ana, whose
  // lower code does not matter because the type decides first.
  ds->SetIndexFieldNames("TIP_PERS; COD_EMPL;NRO_CONT");
  EXPECT_EQ(Nombres(), QStringList({"Beatriz", "Carlos", "Ana"}));
  ds->First();
  ds->Insert();
  ds->FieldByName("TIP_PERS")->SetAsString("E");
  ds->FieldByName("COD_EMPL")->SetAsFloat(25);
  ds->FieldByName("NOM_EMPL")->SetAsString("Diana");
  // The insert was opened before the first row, but the post places the record by its key: "E" 25
  // falls between 20 and 30.
  ds->Post();
  EXPECT_EQ(ds->FieldByName("NOM_EMPL")->AsString(), "Diana") << "the cursor follows the posted record";
  EXPECT_EQ(Nombres(), QStringList({"Beatriz", "Diana", "Carlos", "Ana"}));
  ds->Locate("NOM_EMPL", "Ana");
  ds->Edit();
  ds->FieldByName("TIP_PERS")->SetAsString("E");
  ds->FieldByName("COD_EMPL")->SetAsFloat(1);
  // Changing key fields moves the row on post. Ana goes from "T" 10, the last, to "E" 1, the
  // first, and the cursor goes with her.
  ds->Post();
  EXPECT_EQ(ds->RecNo(), 1);
  EXPECT_EQ(Nombres(), QStringList({"Ana", "Beatriz", "Diana", "Carlos"}));
  EXPECT_THROW(ds->SetIndexFieldNames("NO_EXISTE"), EDatabaseError);
  // A rejected index leaves the former one in place, with its text exactly as it was given, blank
  // included.
  EXPECT_EQ(ds->IndexFieldNames(), "TIP_PERS; COD_EMPL;NRO_CONT");
}

TEST_F(PruebaDataSet, FiltroConOnFilterRecord) {
  // During this call the dataset is in dsFilter and its fields read the record under test, not the
  // current one, so the handler can use FieldByName as usual.
  ds->OnFilterRecord = [](TDataSet& d, bool& accept) {
    EXPECT_EQ(d.State(), TDataSetState::dsFilter);
    accept = d.FieldByName("TIP_PERS")->AsString() == "E";
  };
  ds->SetFiltered(true);
  EXPECT_EQ(ds->RecordCount(), 2);
  EXPECT_EQ(Nombres(), QStringList({"Carlos", "Beatriz"}));
  // Ana is of type "T", so the filter hides her from Locate as well as from the walk.
  EXPECT_FALSE(ds->Locate("NOM_EMPL", "Ana"));
  // A record edited out of the filter leaves the view.
  ds->First();
  ds->Edit();
  ds->FieldByName("TIP_PERS")->SetAsString("T");
  ds->Post();
  EXPECT_EQ(Nombres(), QStringList({"Beatriz"}));
  ds->SetFiltered(false);
  // The filter only hides rows: the edited Carlos and Ana are both back once it is off.
  EXPECT_EQ(ds->RecordCount(), 3);
}

// Counts what a control would be told.
class TEnlacePrueba : public TDataLink {
 public:
  int cambios = 0, activos = 0, edicion = 0;

 protected:
  void ActiveChanged() override { ++activos; }
  void RecordChanged(TField*) override { ++cambios; }
  void EditingChanged() override { ++edicion; }
};

TEST_F(PruebaDataSet, DisableControlsAnidadoAvisaAlUltimoEnable) {
  TDataSource src;
  src.SetDataSet(ds.get());
  TEnlacePrueba link;
  link.SetDataSource(&src);
  EXPECT_TRUE(link.Active());
  // Connecting the link may already have counted some notices, so the count restarts here.
  link.cambios = 0;
  ds->DisableControls();
  ds->DisableControls();
  for (ds->First(); !ds->Eof(); ds->Next()) {
  }
  // Disabling nests, so the first of two enables still leaves the controls off. The second sends
  // one single notice for the whole walk over three records.
  ds->EnableControls();
  EXPECT_EQ(link.cambios, 0);
  EXPECT_TRUE(ds->ControlsDisabled());
  ds->EnableControls();
  EXPECT_EQ(link.cambios, 1);
  EXPECT_FALSE(ds->ControlsDisabled());
  // A walk restores the position and the controls even when it fails.
  ds->First();
  ds->Next();
  try {
    // The restoring is done by the destructor, which runs as the exception leaves the block. That
    // is why the cursor, moved to 3 by Last, is back on 2 and the controls are on again.
    TDataSetWalk w(*ds);
    ds->Last();
    throw Exception("fallo");
  } catch (const Exception&) {
  }
  EXPECT_EQ(ds->RecNo(), 2);
  EXPECT_FALSE(ds->ControlsDisabled());
  // Closing tells the control even with controls disabled.
  ds->DisableControls();
  ds->Close();
  EXPECT_FALSE(link.Active());
  ds->EnableControls();
}

TEST_F(PruebaDataSet, EnlaceDeCampoEscribeAlPostYSigueAlCampo) {
  TDataSource src;
  src.SetDataSet(ds.get());
  TFieldDataLink link;
  QString mostrado, pendiente;
  // The link may have no field, for instance before SetFieldName, so the handler has to accept a
  // null one and show an empty text.
  link.OnDataChange = [&] { mostrado = link.Field() ? link.Field()->DisplayText() : QString(); };
  link.OnUpdateData = [&] { link.Field()->SetAsString(pendiente); };
  link.SetDataSource(&src);
  link.SetFieldName("NOM_EMPL");
  ds->First();
  EXPECT_EQ(mostrado, "Carlos");
  ds->Next();
  EXPECT_EQ(mostrado, "Ana");
  // The control types: it asks for edit, marks itself modified; the post collects the value.
  EXPECT_TRUE(link.Edit());
  pendiente = "Anita";
  // Marks the link as holding text that the field does not have yet. Post then runs OnUpdateData,
  // which writes pendiente before the record is stored, so pendiente must be set by that time.
  link.Modified();
  ds->Post();
  EXPECT_EQ(ds->FieldByName("NOM_EMPL")->AsString(), "Anita");
  EXPECT_EQ(mostrado, "Anita");
  // AutoEdit off: a control cannot start editing.
  src.SetAutoEdit(false);
  EXPECT_FALSE(link.Edit());
  EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
  // Data source events.
  QStringList ev;
  src.OnStateChange = [&](TDataSource& s) { ev << (s.State() == TDataSetState::dsEdit ? "edit" : "other"); };
  // A null field means that the whole record changed; a field is passed when only that one did, as
  // with COD_EMPR below.
  src.OnDataChange = [&](TDataSource&, TField* f) { ev << (f ? f->FieldName() : "record"); };
  // AutoEdit is still off, but it only holds back the link: a direct Edit on the dataset goes
  // through.
  ds->Edit();
  ds->FieldByName("COD_EMPR")->SetAsInteger(3);
  EXPECT_TRUE(ev.contains("edit"));
  EXPECT_TRUE(ev.contains("COD_EMPR"));
  ds->Cancel();
}

TEST_F(PruebaDataSet, CamposPersistentesYPorDefectoAlAbrir) {
  EXPECT_TRUE(ds->DefaultFields());
  EXPECT_EQ(ds->FieldCount(), 5);
  EXPECT_EQ(ds->FieldByName("COD_EMPR")->ClassName(), "TSmallintField");
  // A field made on opening is named after its dataset and its column joined together, here
  // QryPersonas and NRO_CONT.
  EXPECT_EQ(ds->FieldByName("NRO_CONT")->objectName(), "QryPersonasNRO_CONT");
  ds->Close();
  EXPECT_EQ(ds->FieldCount(), 0) << "default fields go with the data";
  auto* nom = new TStringField(ds.get());
  nom->SetFieldName("NOM_EMPL");
  nom->SetSize(25);
  nom->SetDataSet(ds.get());
  auto* mal = new TIntegerField(ds.get());
  mal->SetFieldName("FALTANTE");
  mal->SetDataSet(ds.get());
  // The structure is cut to the one column that nom needs, so FALTANTE is the only field without a
  // match and the one the message must name.
  ds->FieldDefs().Clear();
  ds->FieldDefs().Add("NOM_EMPL", TFieldType::ftString, 25);
  try {
    ds->CreateDataSet();
    FAIL() << "a persistent field without its column";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "QryPersonas: Field 'FALTANTE' not found");
  }
  EXPECT_FALSE(ds->Active());
  // Deleting the field also takes it off the dataset, so the next CreateDataSet succeeds and just
  // one field is counted.
  delete mal;
  // Without field definitions the structure comes from the persistent fields.
  ds->FieldDefs().Clear();
  ds->CreateDataSet();
  EXPECT_EQ(ds->FieldCount(), 1);
  EXPECT_EQ(ds->FieldDefs().Count(), 1);
  ds->AppendRecord({"solo"});
  EXPECT_EQ(nom->AsString(), "solo");
  ds->EmptyDataSet();
  EXPECT_TRUE(ds->IsEmpty());
}

}  // namespace
