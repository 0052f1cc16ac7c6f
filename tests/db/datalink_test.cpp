// The observer hook of data-aware controls.
#include <gtest/gtest.h>

#include "DbFixture.h"
#include "db/DataSource.h"

namespace {

// Each TDataLink notification is logged as a short word in events, so the test can compare the
// exact order in which the dataset calls the link. UpdateData also writes pendingText into NAME,
// as a control would flush its typed text into the field.
class TRecordingLink : public TDataLink {
 public:
  QStringList events;
  QString pendingText;  // what a control would hold while the user types

 protected:
  void ActiveChanged() override { events << "active"; }
  void DataSetChanged() override { events << "data"; }
  void DataSetScrolled() override { events << "scroll"; }
  void RecordChanged(TField* f) override { events << "field:" + (f ? f->FieldName() : QString("*")); }
  void StateChanged() override { events << "state"; }
  void UpdateData() override {
    events << "update";
    // The write happens only when pendingText is non-empty, so an UpdateData call with nothing
    // typed leaves NAME alone; the test clears pendingText after the Post for that reason.
    if (!pendingText.isEmpty()) DataSet()->FieldByName("NAME")->SetAsString(pendingText);
  }
};

TEST(DataLink, HearsMovesChangesAndStatesAndWritesPendingEditsBeforePost) {
  TDbFixture f(CatalogueScript() + QStringList{"INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (1, 'a')",
                                               "INSERT INTO ALBUM (ALBUM_KEY, NAME) VALUES (2, 'b')"});
  auto album = f.table("ALBUM");
  TDataSource ds(album.get());
  QStringList changes;
  ds.OnStateChange = [&](TDataSource* s) { changes << QString::number(s->State()); };
  TRecordingLink link;
  link.SetDataSource(&ds);
  // Attaching the link may already report events, so the log is cleared here and the first
  // expectation covers only Open and Next.
  link.events.clear();
  album->Open();
  album->Next();
  EXPECT_EQ(link.events, QStringList({"active", "scroll"}));

  link.events.clear();
  EXPECT_TRUE(link.Edit());
  link.pendingText = "typed";
  album->FieldByName("DESCRIPTION")->SetAsString("d");
  album->Post();
  link.pendingText.clear();
  // Edit gives "state" and the DESCRIPTION write gives a field event. Post first asks the link for
  // its pending data ("update"), and that write reports NAME. The state then returns ("state") and
  // the record is shown again ("data").
  EXPECT_EQ(link.events, QStringList({"state", "field:DESCRIPTION", "update", "field:NAME", "state", "data"}));
  EXPECT_EQ(f.sql("SELECT NAME FROM ALBUM WHERE ALBUM_KEY = 2").toString(), "typed");
  // There is one entry per state change, coming from Open, Edit and Post; the middle entry differs
  // because editing is its own state.
  EXPECT_EQ(changes, QStringList({"1", "2", "1"}));

  // Controls disabled: nothing until they are enabled again, then one change.
  link.events.clear();
  album->DisableControls();
  album->First();
  album->Locate("ALBUM_KEY", 2);
  album->EnableControls();
  // While controls are disabled, First and Locate send nothing; EnableControls then sends a single
  // "data" in place of the moves.
  EXPECT_EQ(link.events, QStringList({"data"}));

  link.events.clear();
  album->Close();
  EXPECT_EQ(link.events, QStringList({"active"}));
  link.SetDataSource(nullptr);
  EXPECT_FALSE(link.Active());
}

}  // namespace
