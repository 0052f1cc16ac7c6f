// The main window's picture-tag operations. The rows are read and written by
// the data module's tag store, one tag key at a time.
#include "dm/PictureTags.h"
#include "lib/forms/KnowMsg.h"
#include "lib/lan/QivLan.h"
#include "platform/Delphi.h"
#include "wnd/Main.h"

namespace {
constexpr int kNoTagsText = 858;           // dict: 858
constexpr int kNoTagsKey = 0x8000023;
constexpr int kTagViewerCaption = 855;     // dict: 855
constexpr int kNotAvailableText = 1500;    // dict: 1500
constexpr int kNotAvailableKey = 0x8000032;

}  // namespace

int TfMain::LoadImageTags(const QString& AFileName) {
  TPictureTags tags(&DM->PictavoDatabase, &DM->PictavoTransaction);
  return tags.LoadImageTags(AFileName);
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
  Q_UNUSED(ASender);
  bool found = false;
  if (ATagKey != 0) {
    TPictureTags tags(&DM->PictavoDatabase, &DM->PictavoTransaction);
    found = !tags.ReadTags(ATagKey).isEmpty();
  }
  if (!found) {
    ShowTips(TYPE_MSG_SORRY, gQivLang.Text(kNoTagsText), kNoTagsKey, false);
    return false;
  }
  // The tag viewer comes with the picture properties.
  ShowTips(TYPE_MSG_SORRY, delphi::Format(gQivLang.Text(kNotAvailableText), {gQivLang.Text(kTagViewerCaption)}),
           kNotAvailableKey, false);
  return true;
}
