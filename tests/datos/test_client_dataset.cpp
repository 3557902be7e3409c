// The client dataset without a server: the change log and its delta, reverting changes, and the
// XML file format (with its change-log rows and escaping).
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "ClientDataSet.h"

namespace {

// Exercises a client dataset that has no server: the log of changes, the delta built from it,
// undoing changes, and saving to and loading from XML. SetUp loads three records outside the log,
// so each test on this fixture starts with no changes and with the cursor on the first record.
// Editar and Nombres both move that cursor, and many checks read whichever record is current, so
// the order of calls within a test matters.
class PruebaCambios : public ::testing::Test {
 protected:
  void SetUp() override {
    cds.setObjectName("CdsPrueba");
    TFieldDef llave;
    llave.Name = "COD_EMPL";
    llave.DataType = TFieldType::ftFloat;
    llave.Required = true;
    // The delta test expects exactly these flags back for the key field.
    llave.ProviderFlags = pfInUpdate | pfInWhere | pfInKey;
    cds.FieldDefs().Add(llave);
    // The order of the definitions matters: the delta checks reach values by position, with the
    // key at 0, the name at 1, the time at 2 and ADJ_GUID at 3.
    cds.FieldDefs().Add("NOM_EMPL", TFieldType::ftString, 40);
    cds.FieldDefs().Add("ACT_HORA", TFieldType::ftDateTime);
    cds.FieldDefs().Add("ADJ_GUID", TFieldType::ftString, 36);
    cds.CreateDataSet();
    // With logging off the three records count as loaded data. Left on, each append would be a
    // logged insert and the expected counts would be wrong.
    cds.SetLogChanges(false);
    cds.AppendRecord({1.0, "Ana", QDateTime(QDate(2024, 1, 31), QTime(8, 30)), QVariant()});
    cds.AppendRecord({2.0, "Beatriz", QVariant(), QVariant()});
    cds.AppendRecord({3.0, "Carlos", QVariant(), QVariant()});
    cds.SetLogChanges(true);
    cds.First();
  }

  // Leaves the edited record current after the post, which callers rely on when they read
  // UpdateStatus or OldValue next. If the key is not found, the assertion leaves only this helper
  // and the calling test goes on.
  void Editar(double cod, const QString& campo, const QVariant& v) {
    ASSERT_TRUE(cds.Locate("COD_EMPL", cod));
    cds.Edit();
    cds.FieldByName(campo)->SetValue(v);
    cds.Post();
  }

  // Walks to the end of the data, so a caller has to locate a record again before it edits or
  // reads one.
  QStringList Nombres() {
    QStringList l;
    for (cds.First(); !cds.Eof(); cds.Next()) l << cds.FieldByName("NOM_EMPL")->AsString();
    return l;
  }

  TClientDataSet cds;
};

// The count runs 0, 1 for Beatriz edited, 2 for Diana added, 3 for Carlos deleted, 4 for record 5
// added, 3 when that one is deleted, and 2 when Beatriz gets her name back. What remains is
// Diana's insert and Carlos's deletion.
TEST_F(PruebaCambios, CadaPostYBorradoEntraAlRegistroDeCambios) {
  EXPECT_EQ(cds.ChangeCount(), 0);
  // Posting an edit that changed nothing logs nothing.
  cds.Edit();
  // SetUp left the cursor on Ana, so this writes the value the record already has.
  cds.FieldByName("NOM_EMPL")->SetAsString("Ana");
  cds.Post();
  EXPECT_EQ(cds.ChangeCount(), 0);
  Editar(2, "NOM_EMPL", "Bea");
  EXPECT_EQ(cds.UpdateStatus(), TUpdateStatus::usModified);
  EXPECT_EQ(cds.FieldByName("NOM_EMPL")->OldValue().toString(), "Beatriz");
  Editar(2, "NOM_EMPL", "Bea2");  // the same record again: still one change
  EXPECT_EQ(cds.ChangeCount(), 1);
  cds.Append();
  cds.FieldByName("COD_EMPL")->SetAsFloat(4);
  cds.FieldByName("NOM_EMPL")->SetAsString("Diana");
  cds.Post();
  EXPECT_EQ(cds.UpdateStatus(), TUpdateStatus::usInserted);
  // An inserted record has no loaded version, so its old value is an invalid QVariant.
  EXPECT_FALSE(cds.FieldByName("NOM_EMPL")->OldValue().isValid());
  ASSERT_TRUE(cds.Locate("COD_EMPL", 3));
  cds.Delete();
  EXPECT_EQ(cds.ChangeCount(), 3);
  // An inserted record deleted again cancels out.
  cds.Append();
  cds.FieldByName("COD_EMPL")->SetAsFloat(5);
  cds.Post();
  EXPECT_EQ(cds.ChangeCount(), 4);
  cds.Delete();
  EXPECT_EQ(cds.ChangeCount(), 3);
  // Edited back to what was loaded: no change left.
  Editar(2, "NOM_EMPL", "Beatriz");
  EXPECT_EQ(cds.ChangeCount(), 2);
}

TEST_F(PruebaCambios, ElDeltaLlevaValoresViejosNuevosYCampoCambiadoEnOrden) {
  // The definition has other flags than this. The change is made on the field after the dataset
  // was created, and the delta must carry the field's flags.
  cds.FieldByName("ADJ_GUID")->SetProviderFlags(pfHidden);
  // The third record is changed before the first, so the rows below can only match if the delta
  // follows the order of the changes and not that of the records.
  ASSERT_TRUE(cds.Locate("COD_EMPL", 3));
  cds.Delete();
  Editar(1, "NOM_EMPL", "Ana María");
  cds.Append();
  cds.FieldByName("COD_EMPL")->SetAsFloat(9);
  cds.FieldByName("NOM_EMPL")->SetAsString("Nueva");
  cds.Post();

  const TDelta d = cds.Delta();
  EXPECT_EQ(d.TableName, "");
  ASSERT_EQ(d.Fields.size(), 4);
  EXPECT_EQ(d.Fields[0].ProviderFlags, pfInUpdate | pfInWhere | pfInKey);
  EXPECT_EQ(d.Fields[3].ProviderFlags, pfHidden) << "the form's field decides";
  ASSERT_EQ(d.Rows.size(), 3);
  EXPECT_EQ(d.Rows[0].Kind, TUpdateKind::ukDelete);
  EXPECT_EQ(d.Rows[0].OldValues[1].toString(), "Carlos");
  EXPECT_EQ(d.Rows[1].Kind, TUpdateKind::ukModify);
  EXPECT_EQ(d.Rows[1].OldValues[1].toString(), "Ana");
  EXPECT_EQ(d.Rows[1].NewValues[1].toString(), "Ana María");
  // One flag per field, in field order: only the name, at position 1, was changed.
  EXPECT_EQ(d.Rows[1].Changed, QList<bool>({false, true, false, false}));
  // Old values are filled in for unchanged fields too, not just for the one that was edited.
  EXPECT_EQ(d.Rows[1].OldValues[2], QVariant(QDateTime(QDate(2024, 1, 31), QTime(8, 30))));
  EXPECT_EQ(d.Rows[2].Kind, TUpdateKind::ukInsert);
  EXPECT_EQ(d.Rows[2].NewValues[0].toDouble(), 9.0);
  // Each row names its record, so errors find it again.
  QSet<qint64> ids;
  // A repeated RecId would collapse in the set and leave fewer than three.
  for (const TDeltaRow& r : d.Rows) ids << r.RecId;
  EXPECT_EQ(ids.size(), 3);
}

TEST_F(PruebaCambios, RevertirYCancelarDevuelvenLoCargado) {
  Editar(1, "NOM_EMPL", "X");
  ASSERT_TRUE(cds.Locate("COD_EMPL", 2));
  cds.Delete();
  cds.Append();
  cds.FieldByName("COD_EMPL")->SetAsFloat(7);
  cds.Post();
  // The append left the cursor on record 7, and RevertRecord acts on the current record only.
  ASSERT_TRUE(cds.Locate("COD_EMPL", 1));
  cds.RevertRecord();
  EXPECT_EQ(cds.FieldByName("NOM_EMPL")->AsString(), "Ana");
  // Three changes less the reverted edit leave the deletion and the insert.
  EXPECT_EQ(cds.ChangeCount(), 2);
  cds.CancelUpdates();
  EXPECT_EQ(cds.ChangeCount(), 0);
  EXPECT_EQ(Nombres(), QStringList({"Ana", "Beatriz", "Carlos"})) << "the deleted record is back in its place";
  Editar(3, "NOM_EMPL", "C");
  // Merging keeps the edited data and empties the log, so "C" becomes the old value that later
  // edits are compared with.
  cds.MergeChangeLog();
  EXPECT_EQ(cds.ChangeCount(), 0);
  EXPECT_EQ(cds.FieldByName("NOM_EMPL")->OldValue().toString(), "C");
}

TEST_F(PruebaCambios, SinServidorNoHayAplicacion) {
  Editar(1, "NOM_EMPL", "X");
  try {
    cds.ApplyUpdates(-1);
    // Reached only when nothing was thrown.
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "CdsPrueba: Missing data provider or data packet");
  }
  // The failed call leaves the pending edit in the log.
  EXPECT_EQ(cds.ChangeCount(), 1);
  TLocalConnection cnx;
  cnx.setObjectName("DCOMCnction");
  // The dataset is active since SetUp, so it is closed first to make Open go to the connection,
  // which was never opened. The error then carries the connection's name and not the dataset's.
  cds.Close();
  cds.SetProviderName("DtsPTemporal");
  cds.SetRemoteServer(&cnx);
  try {
    cds.Open();
    FAIL();
  } catch (const EAppServerError& e) {
    EXPECT_EQ(e.Message(), "DCOMCnction: No hay conexión con el servidor de aplicaciones");
  }
  EXPECT_FALSE(cds.Active());
}

TEST_F(PruebaCambios, ArchivoXmlConRegistroDeCambiosYEscapes) {
  QTemporaryDir dir;
  const QString ruta = dir.filePath("datos.xml");
  Editar(1, "NOM_EMPL", "Ana & \"Luz\" <Pérez>\nsegunda línea");
  ASSERT_TRUE(cds.Locate("COD_EMPL", 2));
  cds.Delete();
  cds.Append();
  // A ten-digit key shows that the number is written in full. Six significant digits would give
  // 1.03246e+09, and the search for this key after loading would fail.
  cds.FieldByName("COD_EMPL")->SetAsFloat(1032456789);
  cds.FieldByName("NOM_EMPL")->SetAsString("Ñandú 'tilde'");
  // The 7 milliseconds check the padding: seconds and milliseconds are written together as 51007.
  cds.FieldByName("ACT_HORA")->SetAsDateTime(QDateTime(QDate(2026, 12, 22), QTime(16, 58, 51, 7)));
  cds.Post();
  cds.SaveToFile(ruta);

  QFile f(ruta);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString xml = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(xml.contains("<DATAPACKET Version=\"2.0\">"));
  EXPECT_TRUE(xml.contains("<FIELD attrname=\"COD_EMPL\" fieldtype=\"r8\" required=\"true\">"));
  EXPECT_TRUE(xml.contains("<FIELD attrname=\"NOM_EMPL\" fieldtype=\"string\" WIDTH=\"40\"/>"));
  EXPECT_TRUE(xml.contains("RowState=\"4\""));
  EXPECT_TRUE(xml.contains("RowState=\"2\""));
  EXPECT_TRUE(xml.contains("ACT_HORA=\"20261222T16:58:51007\""));
  EXPECT_TRUE(xml.contains("&amp;")) << "escaped";
  // A raw angle bracket inside an attribute value would make the file malformed.
  EXPECT_FALSE(xml.contains("<Pérez>"));

  TClientDataSet otro;
  otro.LoadFromFile(ruta);
  EXPECT_EQ(otro.FieldDefs(), cds.FieldDefs());
  EXPECT_EQ(otro.ChangeCount(), 3);
  // Three loaded records, less the deleted one, plus the inserted one. The deleted record is in
  // the log but is not visible.
  EXPECT_EQ(otro.RecordCount(), 3);
  ASSERT_TRUE(otro.Locate("COD_EMPL", 1));
  EXPECT_EQ(otro.FieldByName("NOM_EMPL")->AsString(), "Ana & \"Luz\" <Pérez>\nsegunda línea");
  EXPECT_EQ(otro.FieldByName("NOM_EMPL")->OldValue().toString(), "Ana");
  EXPECT_EQ(otro.UpdateStatus(), TUpdateStatus::usModified);
  ASSERT_TRUE(otro.Locate("COD_EMPL", 1032456789));
  EXPECT_EQ(otro.UpdateStatus(), TUpdateStatus::usInserted);
  EXPECT_EQ(otro.FieldByName("ACT_HORA")->AsDateTime(), QDateTime(QDate(2026, 12, 22), QTime(16, 58, 51, 7)));
  EXPECT_TRUE(otro.FieldByName("ADJ_GUID")->IsNull());
  EXPECT_FALSE(otro.Locate("COD_EMPL", 2));
  // The same delta as the original.
  const TDelta a = cds.Delta(), b = otro.Delta();
  // Stops the test on a mismatch, because the loop indexes both lists by the size of the first.
  ASSERT_EQ(a.Rows.size(), b.Rows.size());
  for (int i = 0; i < a.Rows.size(); ++i) {
    EXPECT_EQ(a.Rows[i].Kind, b.Rows[i].Kind);
    EXPECT_EQ(a.Rows[i].OldValues, b.Rows[i].OldValues);
    EXPECT_EQ(a.Rows[i].NewValues, b.Rows[i].NewValues);
  }
  otro.CancelUpdates();
  // Cancelling removes the inserted record and brings back the deleted one, so the count is again
  // three.
  EXPECT_EQ(otro.RecordCount(), 3);
}

// Column names become attribute names in the file, where parentheses, asterisks and spaces are not
// allowed. RowState is also the attribute that holds a row's state, and _x0020_ looks like an
// escaped space, so it would come back as a space unless it is escaped itself.
TEST(ClientDataSetXml, NombresDeColumnaQueNoSonNombresXml) {
  QTemporaryDir dir;
  TClientDataSet cds;
  cds.FieldDefs().Add("COUNT(*)", TFieldType::ftInteger);
  cds.FieldDefs().Add("NOMBRE COMPLETO", TFieldType::ftString, 30);
  cds.FieldDefs().Add("RowState", TFieldType::ftString, 5);
  cds.FieldDefs().Add("_x0020_", TFieldType::ftString, 5);
  cds.CreateDataSet();
  cds.AppendRecord({7, "Ana Pérez", "fila", "raro"});
  cds.SaveToFile(dir.filePath("n.xml"));
  TClientDataSet otro;
  otro.LoadFromFile(dir.filePath("n.xml"));
  EXPECT_EQ(otro.FieldNames(), QStringList({"COUNT(*)", "NOMBRE COMPLETO", "RowState", "_x0020_"}));
  EXPECT_EQ(otro.FieldByName("COUNT(*)")->AsInteger(), 7);
  EXPECT_EQ(otro.FieldByName("NOMBRE COMPLETO")->AsString(), "Ana Pérez");
  EXPECT_EQ(otro.FieldByName("RowState")->AsString(), "fila");
  EXPECT_EQ(otro.FieldByName("_x0020_")->AsString(), "raro");
  EXPECT_EQ(otro.ChangeCount(), 1) << "the appended record is still a change";
}

TEST_F(PruebaCambios, XmlQueNoSePuedeLeerOEscribirSeInforma) {
  QTemporaryDir dir;
  const QString ruta = dir.filePath("malo.xml");
  QFile f(ruta);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The XML is well formed, but "doce" cannot be read as the integer that the field's i4 type
  // calls for, so the load fails on the value and not on the syntax.
  f.write("<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"N\" fieldtype=\"i4\"/></FIELDS></METADATA>"
          "<ROWDATA><ROW N=\"doce\"/></ROWDATA></DATAPACKET>");
  // Closing flushes the text to disk before LoadFromFile opens the same path.
  f.close();
  try {
    cds.LoadFromFile(ruta);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_TRUE(e.Message().contains("'doce' is not a value of field 'N'")) << e.Message().toStdString();
  }
  EXPECT_TRUE(cds.Active()) << "a failed load leaves the data as it was";
  EXPECT_EQ(cds.RecordCount(), 3);
  // Characters XML cannot hold are refused instead of writing a file that cannot be read back.
  Editar(1, "NOM_EMPL", QString("a") + QChar(0x01) + "b");
  EXPECT_THROW(cds.SaveToFile(dir.filePath("x.xml")), EDatabaseError);
  // The refused save must not leave a partial file behind.
  EXPECT_FALSE(QFile::exists(dir.filePath("x.xml")));
  EXPECT_THROW(cds.SaveToFile(dir.filePath("no/existe/x.xml")), EDatabaseError);
}

}  // namespace
