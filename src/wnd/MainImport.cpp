// Picture import: files chosen in the picture dialog, every picture of a
// folder, scanned pictures and the replacement of a picture. Each file is
// decoded (a large JPEG straight to the size the resolution limit allows),
// written as a new JPEG into the images folder and shown in a new picture
// control; the source file is only read, never moved or changed.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include "cpn/MovingImage.h"
#include "cpn/twain/QivTwain.h"
#include "dm/ImageFiles.h"
#include "dm/PictureTags.h"
#include "lib/app/AppServices.h"
#include "lib/app/FileUtils.h"
#include "lib/forms/AskMsg.h"
#include "lib/forms/KnowMsg.h"
#include "lib/forms/WriteFailure.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "lib/picture/ImageUtils.h"
#include "lib/picture/PictureAheadPool.h"
#include "platform/Delphi.h"
#include "platform/IniFile.h"
#include "platform/Seams.h"
#include "wnd/Main.h"
#include "wnd/PictureImport.h"
#include "wnd/pictures/Explorer.h"
#include "wnd/pictures/IntegrateMode.h"

namespace {
// Scanned pictures that came while one was being placed, placed after it
// (the program has one main window).
QList<QImage>& TwainWaiting() {
  static QList<QImage> waiting;
  return waiting;
}

// dict: 188 189 190 694 716 762 763 766 767 870 872 873 874 875 876 924 925 1405 1406 2800 2801 2802
const QString kConfig = QStringLiteral("Config");
const QString kLoadPictFolder = QStringLiteral("LoadPictFolder");

QString Text(int AKey) { return gQivLang.Text(AKey); }

// A background file of a kind the picture import does not take.
constexpr int kBackgroundKindText = 2820;  // dict: 2820
constexpr int kBackgroundKindKey = 0x9002820;

QString ReadLoadPictFolder() {
  return TIniFile(GetSettingsFile()).ReadString(kConfig, kLoadPictFolder, QString());
}

// Written beside the window: a synced write of the settings, or a wait for
// the one still under way (the start counters a hand-over writes), would
// hold up the picture the user waits for. A read of the folder waits for it.
void WriteLoadPictFolder(const QString& AFolder, QObject* AContext) {
  TIniFile(GetSettingsFile())
      .WriteStringsBeside(kConfig, {{kLoadPictFolder, AFolder}}, AContext, TIniFile::TellRefusedWrite);
}

// The file name without folder and extension, trimmed.
QString GetFileName(const QString& AName) { return delphi::Trim(QFileInfo(AName).completeBaseName()); }

// A JPEG of a list decoded on a worker thread while the picture before it
// is being placed; nothing for another kind of file.
struct TDecoded {
  QString File;
  QImage Picture;
  QSize Original;
};
void DecodeAhead(TBesideResult<TDecoded>& ANext, const QString& AFile, int AMaxResolution) {
  const QString ext = QFileInfo(AFile).suffix().toUpper();
  if (ext != QLatin1String("JPG") && ext != QLatin1String("JPEG")) {
    ANext.Drop();
    return;
  }
  ANext.Start([AFile, AMaxResolution](const std::atomic<bool>&) {
    TDecoded d;
    d.File = AFile;
    try {
      d.Picture = IU_JpegFileDecodeReduced(AFile, AMaxResolution, &d.Original);
    } catch (const std::exception&) {
      // The control decodes it again and reports the error itself.
      d.Picture = QImage();
    }
    return d;
  });
}

struct TWaitCursor {
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

QPoint TfMain::CascadePosition(int AImportIndex) const {
  const int n = qMax(1, AImportIndex);
  return QPoint(REAL_LEFT + 5 + 20 * ((n - 1) / 10) + 20 * ((n - 1) % 10), REAL_TOP + 5 + 20 * ((n - 1) % 10));
}

void TfMain::ClassifyImportError(const QString& AError, int& ATextKey, int& AMsgKey) {
  struct TExplanation {
    jpegcodec::TJpegFailure Kind;
    int TextKey;
    int MsgKey;
  };
  static const TExplanation kExplanations[] = {
      {jpegcodec::TJpegFailure::Damaged, 872, 0x9000031},
      {jpegcodec::TJpegFailure::EndsEarly, 873, 0x9000032},
      {jpegcodec::TJpegFailure::Unsupported, 874, 0x9000033},
      {jpegcodec::TJpegFailure::OutOfMemory, 875, 0x9000034},
      {jpegcodec::TJpegFailure::ReadError, 876, 0x9000035},
      {jpegcodec::TJpegFailure::NotJpeg, 2800, 0x9002800},
      {jpegcodec::TJpegFailure::TooLarge, 2801, 0x9002801},
      {jpegcodec::TJpegFailure::Empty, 2802, 0x9002802},
  };
  // The number right after the first "#": "#380" is 380, never 38.
  static const QRegularExpression kNumber(QStringLiteral("#(\\d+)"));
  const QRegularExpressionMatch m = kNumber.match(AError);
  const jpegcodec::TJpegFailure kind =
      m.hasMatch() ? jpegcodec::FailureKind(m.captured(1).toInt()) : jpegcodec::TJpegFailure::Other;
  for (const TExplanation& e : kExplanations)
    if (e.Kind == kind) {
      ATextKey = e.TextKey;
      AMsgKey = e.MsgKey;
      return;
    }
  ATextKey = 0;  // the error text itself
  AMsgKey = 0x9000036;
}

void TfMain::DoImportError(TMovingImage*, const QString& AError, const QString& AFileName) {
  ShowImportError(AError, AFileName);
}

void ShowImportError(const QString& AError, const QString& AFileName) {
  int textKey = 0, msgKey = 0;
  TfMain::ClassifyImportError(AError, textKey, msgKey);
  LogAppend(AFileName + QStringLiteral(": ") + AError);
  ShowTips(TYPE_MSG_ERROR, delphi::Format(Text(870), {AFileName}) + QStringLiteral("\r\n") + ImportErrorText(AError),
           msgKey, false);
}

QString ImportErrorText(const QString& AError) {
  int textKey = 0, msgKey = 0;
  TfMain::ClassifyImportError(AError, textKey, msgKey);
  return textKey ? Text(textKey) : AError;
}

QString PictureFileDamage(const QString& AFileName) {
  const QString ext = QFileInfo(AFileName).suffix().toUpper();
  try {
    if (ext == QLatin1String("JPG") || ext == QLatin1String("JPEG")) {
      // Every scan is read even for a small decode: a picture that ends
      // early or is damaged is found at thumbnail cost.
      IU_JpegFileDecodeTo(
          AFileName, [](const QSize& ASize) { return IU_FitSize(ASize, QSize(200, 200)); }, nullptr,
          jpegcodec::TJpegDamage::Refuse);
    } else if (ext == QLatin1String("BMP")) {
      LoadPictureFile(AFileName);
    }
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return QString();
}

int TfMain::ImportMaxResolution() const { return ImportMaxResolutionSetting(); }

int ImportMaxResolutionSetting() {
  const int limit = (DM && DM->ibSetting.Active() && !DM->ibSetting.IsEmpty())
                        ? DM->ibSettingMAX_RESOLUTION->AsInteger()
                        : 0;
  return limit > 0 ? limit : IU_DEFAULT_MAX_RESOLUTION;
}

void TfMain::DoImportImage(TMovingImage* ASender, QImage& AImage) { ReduceImportedPicture(ASender, AImage); }

void ReduceImportedPicture(TMovingImage* ASender, QImage& AImage) {
  const int limit = ImportMaxResolutionSetting();
  // The control may have decoded the file already reduced: the decision
  // rests on the size of the file, not on the picture handed here.
  QSize original = ASender ? ASender->ImportOriginalSize() : QSize();
  if (!original.isValid()) original = AImage.size();
  const QSize target = IU_ImportSize(original, limit);
  if (target == original) return;
  if (AImage.size() != target) AImage = IU_BitmapResize(AImage, target.width(), target.height());
  ShowTips(TYPE_MSG_YOUKNOW,
           Text(766) + QStringLiteral("\r\n") + delphi::Format(Text(767), {QString::number(limit)}), 15, true);
}

QString ImportBackgroundPicture(QWidget* AOwner, const QString& AFileName) {
  if (!IsPictureImportFile(AFileName)) {
    ShowTips(TYPE_MSG_ERROR, delphi::Format(Text(kBackgroundKindText), {AFileName}), kBackgroundKindKey, false);
    return QString();
  }
  // An unplaced control runs the import; the file it writes is all that is kept.
  TMovingImage c(AOwner);
  c.hide();
  c.SetImagesDir(PV_IMAGES_FOLDER);
  c.SetPath(GetDatabaseFolder());
  c.OnImportError = [](TMovingImage*, const QString& AError, const QString& AFile) { ShowImportError(AError, AFile); };
  c.OnImportImage = [](TMovingImage* s, QImage& img) { ReduceImportedPicture(s, img); };
  c.SetImportMaxResolution(ImportMaxResolutionSetting());
  bool loaded = false;
  try {
    loaded = c.LoadPicture(AFileName, false);
  } catch (const EFileWriteError& e) {
    TWriteFailureReport().Show(e);
  } catch (const std::exception& e) {
    LogAppend(QString::fromUtf8(e.what()));
    ShowImportError(QString::fromUtf8(e.what()), AFileName);
  }
  return loaded ? c.PictureName() : QString();
}

TMovingImage* TfMain::AddImage(const QString& AFileName, int AImportIndex, bool AUserGUID,
                               TDefaultData* ADefaultData) {
  // A new picture goes on top of the whole page.
  FinishCanvas();
  LostAllFocus(true, true);
  TMovingImage* c = AUserGUID ? NewPictureControl() : new TMovingImage(this);
  c->OnImportError = [this](TMovingImage* s, const QString& e, const QString& f) { DoImportError(s, e, f); };
  c->OnImportImage = [this](TMovingImage* s, QImage& img) { DoImportImage(s, img); };
  if (AUserGUID) ImgList << c;
  const QString dbFolder = GetDatabaseFolder();
  c->SetImagesDir(QStringLiteral("IMAGES"));
  c->SetPath(dbFolder.trimmed().isEmpty() ? QStringLiteral("/") : dbFolder);
  c->SetCurrentDir(ReadLoadPictFolder());
  c->SetInitialDir(FLastImagePath);
  c->hide();
  c->move(CascadePosition(AImportIndex));
  const TDM& dm = *DM;
  if (AUserGUID) {
    const bool readOnly = dm.ibAlbum.Active() && !dm.ibAlbum.IsEmpty() && dm.ibAlbumREADONLY->AsBoolean();
    c->SetCanBeMoved(!readOnly);
    c->SetCanBeEdited(!readOnly);
    c->ActiveControl();
    ActiveImage = c;
  }
  const int percent = dm.ibSettingIMG_SIZE_DEF->AsInteger();
  c->SetMaxHeight(int(delphi::Trunc(percent / 100.0 * imgBackground->height())));
  c->SetMaxWidth(int(delphi::Trunc(percent / 100.0 * imgBackground->width())));
  c->SetImportMaxResolution(ImportMaxResolution());
  if (!FAheadPicture.isNull() && FAheadFile == AFileName)
    c->SetImportPicture(AFileName, FAheadPicture, FAheadOriginal);
  FAheadPicture = QImage();
  FAheadFile.clear();

  bool loaded = false;
  try {
    loaded = c->LoadPicture(AFileName, false);
  } catch (const EFileWriteError& e) {
    FImportWrites.Show(e);
  } catch (const std::exception& e) {
    LogAppend(QString::fromUtf8(e.what()));
    DoImportError(c, QString::fromUtf8(e.what()), AFileName);
  }
  c->SetImportMaxResolution(0);

  // A picture that did not load leaves no tag rows behind.
  if (loaded) {
    // A picture placed on the page has its tags committed with its row, by
    // the page's save below: one commit, where each costs synchronous
    // writes of the catalogue while the user waits.
    c->SetTagKey(LoadImageTags(c->SourceFile(), !AUserGUID));
    if (ADefaultData) ApplyDefaultData(c, AFileName, *ADefaultData);
  }
  c->SetMaxHeight(0);
  c->SetMaxWidth(0);
  if (AUserGUID && ActiveImage) {
    ActiveImage->SetCanUpdateGraphic(true);
    ActiveImage->UpdateGraphic();
  }
  TMovingImage* result = nullptr;
  if (loaded) {
    WriteLoadPictFolder(c->CurrentDir(), this);
    result = c;
    if (AUserGUID && !FLockView) c->show();
  } else {
    if (AUserGUID) {
      ImgList.removeAll(c);
      if (ActiveImage == c) ActiveImage = nullptr;
    }
    delete c;
    if (AUserGUID) UpdateMenuStates();
  }
  if (AUserGUID) {
    DrawBackground(false);
    SaveCanvas();
    UpdateMenuStates();
    if (ActiveImage) {
      ActiveImage->ShowCtls();
      ActiveImage->repaint();
    }
    if (result && !AFileName.isEmpty())
      ShowTips(TYPE_MSG_YOUKNOW,
               Text(188) + QLatin1Char(' ') + Text(189) + QLatin1Char(' ') + Text(190) +
                   QStringLiteral("\r\n\r\n") + Text(694),
               0x1000001, true);
  }
  return result;
}

void TfMain::ApplyDefaultData(TMovingImage* c, const QString& AFileName, const TDefaultData& d) {
  QList<TTagRow> rows;
  if (c->TagKey() != 0) {
    TPictureTags tags(&DM->PictavoDatabase, &DM->PictavoTransaction);
    rows = tags.ReadTags(c->TagKey());
  }
  auto findRow = [&rows](const QString& AType, const QString& ACode) -> const TTagRow* {
    for (const TTagRow& r : rows)
      if (r.Type == AType && r.Code == ACode) return &r;
    return nullptr;
  };
  auto tagType = [](TTagInfoType t) { return t == titIptc ? QStringLiteral("IPTC") : QStringLiteral("EXIF"); };
  auto tagValue = [&](TTagInfoType t, const QString& key) {
    const TTagRow* r = findRow(tagType(t), key);
    return r ? r->Text.toString() : QString();
  };
  auto tagDate = [&](TTagInfoType t, const QString& key) -> double {
    const TTagRow* r = findRow(tagType(t), key);
    if (!r || !r->DateTime.isValid() || r->DateTime.isNull()) return 0;
    return delphi::DateTimeToDouble(QDateTime(r->DateTime.toDate(), QTime(0, 0)));
  };
  auto text = [&](TTagInfoType t, const QString& key, const QString& manual, bool fromName, QString& out) {
    switch (t) {
      case titManual: out = manual; return true;
      case titIptc:
      case titExif: out = tagValue(t, key); return true;
      case titFileName:
        if (!fromName) return false;
        out = GetFileName(AFileName);
        return true;
      default: return false;
    }
  };
  QString v;
  if (text(d.DescriptionType, d.DescriptionKey, d.DescriptionData, true, v)) c->SetInfoDesc(v);
  switch (d.DateType) {
    case titManual: c->SetInfoDate(d.DateData); break;
    case titIptc:
    case titExif: c->SetInfoDate(tagDate(d.DateType, d.DateKey)); break;
    case titFileDate: {
      const QDateTime t = fu_GetModifiedFileTime(AFileName);
      if (t.isValid()) c->SetInfoDate(delphi::DateTimeToDouble(t));
      break;
    }
    default: break;
  }
  if (text(d.ByType, d.ByKey, d.ByData, false, v)) c->SetInfoBy(v);
  if (text(d.CommentType, d.CommentKey, d.CommentData, true, v)) c->SetInfoComment(v);
  if (text(d.PlaceType, d.PlaceKey, d.PlaceData, false, v)) c->SetInfoPlace(v);
  if (!d.Frame.isEmpty()) c->SetInfoFrame(d.Frame);
  c->SetPersoColor(d.PersoColor);
  c->SetDescriptionColor(d.DescColor);
  c->SetTitleCaptionColor(d.TitleColor);
  c->SetValueCaptionColor(d.ValueColor);
  c->SetDetailBgColor(d.DropColor);
  c->SetBorderColor(d.BorderColor);
}

void TfMain::IntegratesImage(const QString& AFileName, TDefaultData* ADefaultData) {
  FImportWrites = TWriteFailureReport();
  if (FImportIndex > 10) FImportIndex = 1;
  AddImage(AFileName, FImportIndex, true, ADefaultData);
  ++FImportIndex;
}

void TfMain::IntegratesInCascade(QStringList& AFileList, TDefaultData* ADefaultData) {
  // Tips wait until every picture is on the page.
  TTipsBatch tips;
  FImportWrites = TWriteFailureReport();
  if (FImportIndex > 10) FImportIndex = 1;
  const int limit = ImportMaxResolution();
  // A cascade stopped early lets the decode under way go without waiting.
  TBesideResult<TDecoded> next(PictureAheadPool());
  if (!AFileList.isEmpty()) DecodeAhead(next, AFileList.first(), limit);
  for (int i = 0; i < AFileList.count() && !FImportWrites.Failed(); ++i) {
    if (i == 9 && !Ask(this, Text(762), Text(763), amYesNo)) {
      AFileList.clear();
      break;
    }
    if (FImportIndex > 10) FImportIndex = 1;
    const QString file = AFileList.at(i);
    if (next.Started()) {
      TDecoded d = next.Take();
      FAheadFile = d.File;
      FAheadPicture = d.Picture;
      FAheadOriginal = d.Original;
    }
    // The next file decodes while this one is placed (not past the question).
    if (i + 1 < AFileList.count() && i + 1 != 9) DecodeAhead(next, AFileList.at(i + 1), limit);
    AddImage(file, FImportIndex, true, ADefaultData);
    ++FImportIndex;
    UpdateProgress(int(100LL * (i + 1) / AFileList.count()));
    // Drawn now, without turning the event loop: the cascade holds the page,
    // and input or a hand-over waits until it is over.
    StatusProgress->repaint();
  }
  UpdateProgress(0);
  WizardsManager();
}

void TfMain::IntegratesList(QStringList& AFileList) {
  TfIntegrateMode wizard(this);
  if (seams::Ui().ExecModal(&wizard) == mrCancel) return;
  TDefaultData data;
  wizard.GetDefaultData(data);
  if (wizard.IntegrationMode() == WIZARD_CASCADE)
    IntegratesInCascade(AFileList, &data);
  else if (wizard.IntegrationMode() == WIZARD_TEMPLATE)
    IntegratesByAssistant(AFileList, &data);
}

void TfMain::UserAddImage() {
  SaveCanvas();
  LockButtons(true);
  DM->LockThumbnail();
  try {
    QStringList files;
    {
      TMovingImage chooser(this);
      chooser.SetCurrentDir(ReadLoadPictFolder());
      files = chooser.GetFilesSelection();
    }
    files.sort();
    if (files.count() == 1) {
      TfIntegrateMode wizard(this);
      wizard.radPosCasc->setChecked(true);
      wizard.DoRadioClick(wizard.radPosCasc);
      wizard.SetIndexMinimum(1);
      wizard.SetIndexMaximum(1);
      wizard.SetPanel(1);
      if (seams::Ui().ExecModal(&wizard) != mrCancel) {
        TDefaultData data;
        wizard.GetDefaultData(data);
        IntegratesImage(files.first(), &data);
      }
    } else if (files.count() > 1) {
      IntegratesList(files);
    }
  } catch (...) {
    DM->UnlockThumbnail();
    QApplication::restoreOverrideCursor();
    if (FExplorer) FExplorer->UpdatePageNode();
    LockButtons(false);
    throw;
  }
  DM->UnlockThumbnail();
  if (FExplorer) FExplorer->UpdatePageNode();
  LockButtons(false);
}

void TfMain::actImage_NewExecute() { UserAddImage(); }

void TfMain::actImage_AddFolderExecute() {
  SaveCanvas();
  DM->LockThumbnail();
  try {
    const QString folder = seams::Ui().GetExistingDirectory(this, Text(924), ReadLoadPictFolder());
    if (!folder.isEmpty()) {
      const bool recursive = fu_IsSubFolderExists(folder) && Ask(this, Text(1406), Text(1405), amYesNo);
      QStringList files;
      {
        TWaitCursor wait;
        fu_SearchFileInDrive(folder, QStringLiteral("*.jpg;*.jpeg;*.bmp"), files, recursive);
      }
      if (files.isEmpty()) {
        ShowTips(TYPE_MSG_WARNING, Text(925), 0x8000025, false);
      } else {
        IntegratesList(files);
        WriteLoadPictFolder(folder, this);
      }
    }
  } catch (...) {
    DM->UnlockThumbnail();
    if (FExplorer) FExplorer->UpdatePageNode();
    throw;
  }
  DM->UnlockThumbnail();
  if (FExplorer) FExplorer->UpdatePageNode();
}

void TfMain::actImage_ChangeImageExecute() {
  if (!ActiveImage) return;
  TMovingImage* c = ActiveImage;
  const int oldKey = c->TagKey();
  const int percent = DM->ibSettingIMG_SIZE_DEF->AsInteger();
  c->SetMaxHeight(int(delphi::Trunc(percent / 100.0 * imgBackground->height())));
  c->SetMaxWidth(int(delphi::Trunc(percent / 100.0 * imgBackground->width())));
  c->OnImportImage = [this](TMovingImage* s, QImage& img) { DoImportImage(s, img); };
  c->OnImportError = [this](TMovingImage* s, const QString& e, const QString& f) { DoImportError(s, e, f); };
  c->SetImportMaxResolution(ImportMaxResolution());
  const QString oldName = c->PictureName();
  bool loaded = false;
  try {
    loaded = c->LoadPicture(QString(), true);
  } catch (const EFileWriteError& e) {
    TWriteFailureReport().Show(e);
  } catch (...) {
    c->SetImportMaxResolution(0);
    c->SetMaxHeight(0);
    c->SetMaxWidth(0);
    throw;
  }
  c->SetImportMaxResolution(0);
  if (loaded) {
    DeleteImageTags(QStringLiteral("EXIF"), oldKey);
    DeleteImageTags(QStringLiteral("IPTC"), oldKey);
    c->SetTagKey(LoadImageTags(c->SourceFile()));
    WriteLoadPictFolder(c->CurrentDir(), this);
    SaveCanvas();
    if (!oldName.isEmpty() && oldName != c->PictureName() && !DeleteImageFile(*DM, oldName))
      LogAppend(QStringLiteral("Cannot delete ") + GetImageFilePath(oldName));
  }
  c->SetMaxHeight(0);
  c->SetMaxWidth(0);
}

// ------------------------------------------------------------------ scanner

TqivTwain* TfMain::Twain() {
  if (!FTwain) {
    FTwain = new TqivTwain(this);
    FTwain->OnImageAcquired = [this](TqivTwain* s, int i, const QImage& img) { DoTwainImageAcquired(s, i, img); };
    FTwain->OnAcquireCancel = [this](TqivTwain* s, int i) { DoAcquireCancel(s, i); };
  }
  return FTwain;
}

int TfMain::AddImageRefusal(QString& AText) const {
  const TDM& dm = *DM;
  const QString next = QStringLiteral("\r\n");
  if (!dm.ibAlbum.Active() || dm.ibAlbum.IsEmpty()) {
    AText = Text(822) + next + Text(823);
    return 0x8000019;
  }
  if (!dm.ibPage.Active() || dm.ibPage.IsEmpty()) {
    AText = Text(824) + next + Text(825);
    return 0x8000020;
  }
  if (dm.ibAlbumREADONLY->AsBoolean()) {
    AText = Text(826);
    return 0x8000021;
  }
  if (FLockView) {
    AText = Text(827);
    return 0x8000022;
  }
  AText.clear();
  return 0;
}

void TfMain::actImage_TwainExecute() {
  SaveCanvas();
  LockButtons(true);
  FImportTwainCount = 0;
  FTwainRefused = false;
  TwainWaiting().clear();
  FImportWrites = TWriteFailureReport();
  int result = 1;
  try {
    result = Twain()->AcquireByTwain();
  } catch (...) {
    LockButtons(false);
    throw;
  }
  LockButtons(false);
  if (result == 0) {
    actImage_Twain->setEnabled(false);
  } else if (!(result == 1 && Twain()->SelectionCancelled())) {
    // Choosing no device is the user's answer, not a failure.
    ShowTips(TYPE_MSG_WARNING, Text(716), 0x8000016, false);
  }
}

void TfMain::DoAcquireCancel(TqivTwain*, int) { actImage_Twain->setEnabled(true); }

QString TfMain::TwainFileName() {
  const QString folder = GetWorkFolder();
  QDir().mkpath(folder);
  auto stamp = [] { return seams::Clock().Now().toString(QStringLiteral("yyyyMMddhhmmzzz")); };
  QString name = fu_FormatPath(folder + QLatin1Char('/')) + stamp() + QStringLiteral(".jpg");
  for (int counter = 0; QFileInfo::exists(name);) {
    ++counter;
    name = fu_FormatPath(folder + QLatin1Char('/')) + stamp() + QString::number(counter) + QStringLiteral(".jpg");
  }
  return name;
}

void TfMain::DoTwainImageAcquired(TqivTwain*, int, const QImage& AImage) {
  // The picture before it is being placed lower on this stack (its import
  // lets messages through): this one waits its turn instead of the stack.
  if (FTwainBusy) {
    TwainWaiting() << AImage;
    return;
  }
  QString refusal;
  if (const int key = AddImageRefusal(refusal)) {
    // The pictures waiting behind this one were scanned for the same page:
    // they go with it rather than land later on whatever page is current.
    TwainWaiting().clear();
    // Told once a scan command: the scanner may go on sending pictures.
    if (!FTwainRefused) {
      FTwainRefused = true;
      ShowTips(TYPE_MSG_WARNING, refusal, key, false);
    }
    return;
  }
  FTwainBusy = true;
  try {
    const QString file = TwainFileName();
    // Handed on to the import as the scanner gave it: no colour halved.
    jpegcodec::EncodeStoredFile(AImage, file);
    ++FImportTwainCount;
    // Slots wrap as the assistant's do, so a long session stays on the page.
    AddImage(file, (FImportTwainCount - 1) % 10 + 1, true, nullptr);
    QFile::remove(file);
    // A later refusal (another page made current meanwhile) is told again.
    FTwainRefused = false;
  } catch (const EFileWriteError& e) {
    FImportWrites.Show(e);
  } catch (const std::exception& e) {
    LogAppend(QString::fromUtf8(e.what()));
    ShowTips(TYPE_MSG_ERROR, QString::fromUtf8(e.what()), 0x9000036, false);
  }
  if (FExplorer) FExplorer->UpdatePageNode();
  actImage_Twain->setEnabled(true);
  FTwainBusy = false;
  if (!TwainWaiting().isEmpty())
    QTimer::singleShot(0, this, [this] {
      if (!FTwainBusy && !TwainWaiting().isEmpty()) DoTwainImageAcquired(nullptr, 0, TwainWaiting().takeFirst());
    });
}
