// The main window's picture-tag operations. The rows are read and written by
// the data module's tag store, one tag key at a time.
#include "wnd/MainTags.h"

#include "cpn/ImageTagsList.h"
#include "cpn/PictProperties.h"
#include "dm/PictureTags.h"
#include "lib/forms/KnowMsg.h"
#include "lib/lan/QivLan.h"
#include "platform/Seams.h"
#include "wnd/Main.h"

namespace {
constexpr int kNoTagsText = 858;  // dict: 858
constexpr int kNoTagsKey = 0x8000023;
}  // namespace

void InstallPictureWindows() {
  // The properties window's "Advanced" button shows the tags through the main window.
  InstallPictProperties([](int ATagKey, QWidget* ASender) { return fMain && fMain->ShowTags(ATagKey, ASender); });
}

int TfMain::LoadImageTags(const QString& AFileName, bool ACommit) {
  TPictureTags tags(&DM->PictavoDatabase, &DM->PictavoTransaction);
  return tags.LoadImageTags(AFileName, ACommit);
}

void TfMain::DeleteImageTags(const QString& AType, int AKey) {
  TPictureTags tags(&DM->PictavoDatabase, &DM->PictavoTransaction);
  tags.DeleteImageTags(AType, AKey);
}

void TfMain::FlushTagsByKey(int AKey) {
  TPictureTags tags(&DM->PictavoDatabase, &DM->PictavoTransaction);
  tags.FlushTagsByKey(AKey);
}

int TfMain::DupplicateImageTags(int AKey) {
  TPictureTags tags(&DM->PictavoDatabase, &DM->PictavoTransaction);
  return tags.DupplicateImageTags(AKey);
}

bool TfMain::ShowTags(int ATagKey, QWidget* ASender) {
  QList<TTagRow> rows;
  if (ATagKey != 0) {
    TPictureTags tags(&DM->PictavoDatabase, &DM->PictavoTransaction);
    rows = tags.ReadTags(ATagKey);
  }
  if (rows.isEmpty()) {
    ShowTips(TYPE_MSG_SORRY, gQivLang.Text(kNoTagsText), kNoTagsKey, false);
    return false;
  }
  TfImageTagsList viewer(ASender ? ASender : this);
  viewer.LoadTags(rows);
  seams::Ui().ExecModal(&viewer);
  return true;
}
