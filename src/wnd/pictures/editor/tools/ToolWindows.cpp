/*
 * Builds the editor's slider tool windows. The base dialog makes the frame, the OK and Cancel
 * buttons, the single-shot preview timer and the slider, spin and label rows. Each subclass lays
 * out its rows and gives its values as an effect. Moving a slider copies its value to the edit and
 * restarts the timer; typing valid text restarts it too. When the timer fires, the edit values go
 * back to the sliders and a partial preview is started from the picture as it was at opening, then
 * handed to the editor's view. OK commits the whole preview and Cancel or closing shows the
 * document again. Enter and Escape are caught from every child through an event filter.
 */
#include "wnd/pictures/editor/tools/ToolWindows.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QSlider>

#include "lib/app/AppServices.h"
#include "lib/forms/SkinForm.h"
#include "lib/forms/UserPlaces.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "lib/skin/Skins.h"
#include "platform/IniFile.h"
#include "platform/Seams.h"
#include "platform/WinColor.h"
#include "wnd/pictures/editor/EditImage.h"
#include "lib/forms/WindowEnd.h"

namespace {

// Texts of the status line.
// dict: 266 267 263 264 265 335 336 337 1465 1470
constexpr int kBaseTop = 8;
// A row puts the name label and edit at its top, the slider 24 pixels down and the low and high
// labels 46 pixels down.
constexpr int kRowHeight = 72;
constexpr int kButtonsHeight = 52;  // line, buttons and margins under the sliders
constexpr int kButtonsBottom = 10;  // margin under the buttons, as wide as the one above them
// The settings file section where the calibrate tool keeps its foreground colour between uses.
const QString kCalibrateSection = QStringLiteral("TOOLCALIBRATE");

QString Value(const QString& AText, int AValue) {
  // For example, a label text with value 40 gives that text followed by " = 40".
  return AText + QStringLiteral(" = ") + QString::number(AValue);
}

bool IsEnter(int AKey) { return AKey == Qt::Key_Return || AKey == Qt::Key_Enter; }

}  // namespace

// ------------------------------------------------------------ base

TfToolImgEdit::TfToolImgEdit(TfEditImage* AEditor)
    : QDialog(AEditor, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint |
                           Qt::WindowTitleHint),
      FEditor(AEditor) {
  KeepUserPlace(this);
  // The picture and zone at opening. Every preview starts from these, so results never pile up on
  // each other.
  FBackImage = FEditor->Document().Picture();
  FSelRec = FEditor->Document().Zone();
  // The previews are made in memory the document recycles, so that a
  // preview touches no fresh memory (which costs more than the effect on
  // the part of a camera's picture a window shows).
  FPreview = std::make_shared<TPartialResult>(
      [editor = FEditor](int AWidth, int AHeight) { return editor->Document().TakePicture(AWidth, AHeight); });
  // Being single-shot with a delay, the timer lets a preview start only once the values rest.
  timTimer = new QTimer(this);
  timTimer->setObjectName(QStringLiteral("timTimer"));
  timTimer->setSingleShot(true);
  timTimer->setInterval(PREVIEW_DELAY_MS);
  // An exception from a preview, such as std::bad_alloc from Start, is shown as a message instead
  // of leaving the timer's slot.
  connect(timTimer, &QTimer::timeout, this, [this] {
    try {
      timTimerTimer();
    } catch (const std::exception& e) {
      seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
    }
  });
}

TfToolImgEdit::~TfToolImgEdit() { EndWindowHandlers(this); }

void TfToolImgEdit::BuildBase(int AClientWidth, int AToolHeight) {
  FClientWidth = AClientWidth;
  // The contrast tool, for example, gets 8 + 144 + 52 = 204 pixels.
  const int height = kBaseTop + AToolHeight + kButtonsHeight;
  setFixedSize(AClientWidth, height);
  FormCfg = new TqivFormCfg_PV(this);
  FormCfg->setObjectName(QStringLiteral("FormCfg"));
  panBack = new TqivPanel_PV(this);
  panBack->setObjectName(QStringLiteral("panBack"));
  panBack->setGeometry(0, 0, AClientWidth, height);
  panBack->setAutoFillBackground(true);
  imgBck = new TqivImage_PV(panBack);
  imgBck->setObjectName(QStringLiteral("imgBck"));
  imgBck->SetStretch(true);
  // Continuing that example, the buttons sit at 168, the line at 158, and the background picture
  // fills the area above the line.
  const int buttonsTop = height - kButtonsBottom - 26;
  const int lineTop = buttonsTop - 10;
  imgBck->setGeometry(0, 0, AClientWidth, lineTop);
  shpLine = new QFrame(panBack);
  shpLine->setObjectName(QStringLiteral("shpLine"));
  shpLine->setFrameShape(QFrame::HLine);
  shpLine->setFrameShadow(QFrame::Sunken);
  shpLine->setGeometry(0, lineTop, AClientWidth, 2);
  const int buttonWidth = 100;
  btnOK = new TqivButton_PV(panBack);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->CaptionKey()->SetKey(631);
  btnOK->setText(QStringLiteral("&OK"));
  // OK ends 1 pixel left of the centre and Cancel starts 1 pixel right of it: at width 380, OK
  // spans 89..188 and Cancel starts at 191.
  btnOK->setGeometry(AClientWidth / 2 - 1 - buttonWidth, buttonsTop, buttonWidth, 26);
  btnCancel = new TqivButton_PV(panBack);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->CaptionKey()->SetKey(630);
  btnCancel->setText(QStringLiteral("&Cancel"));
  btnCancel->setGeometry(AClientWidth / 2 + 1, buttonsTop, buttonWidth, 26);
  // Enter is handled by keyPressEvent, not by a focused button as default.
  btnOK->setAutoDefault(false);
  btnCancel->setAutoDefault(false);
  // OK stays disabled until a preview has started, through SetModified.
  btnOK->setEnabled(false);
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

void TfToolImgEdit::SkinBase() {
  try {
    SetBitmapGlyph(imgBck, 1);
  } catch (const std::exception&) {
    // A skin without its picture leaves the plain tool colour.
  }
  QPalette pal = panBack->palette();
  pal.setColor(QPalette::Window, wincolor::ToQColor(gToolEdit));
  panBack->setPalette(pal);
  SetSkin(this);
  // Lowered so the stretched background lies behind the other children.
  imgBck->lower();
  // Only the children that exist now get the filter, which is why each constructor calls SkinBase
  // after building.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

QSlider* TfToolImgEdit::MakeSlider(QWidget* AParent, const char* AName, int AMin, int AMax, int ALeft, int ATop,
                                   int AWidth) {
  auto* s = new QSlider(Qt::Horizontal, AParent);
  s->setObjectName(QString::fromLatin1(AName));
  s->setRange(AMin, AMax);
  s->setValue(0);
  s->setTickPosition(QSlider::NoTicks);
  s->setTickInterval(40);
  s->setPageStep(40);
  s->setGeometry(ALeft, ATop, AWidth, 22);
  // Every value change, including setValue calls not under a signal blocker, goes through
  // SliderMoved.
  connect(s, &QSlider::valueChanged, this, [this] { SliderMoved(); });
  return s;
}

TqivLabel_PV* TfToolImgEdit::MakeLabel(QWidget* AParent, const char* AName, int AKey, const char* AText, int ALeft,
                                       int ATop, int AWidth, Qt::Alignment AAlign) {
  auto* l = new TqivLabel_PV(AParent);
  l->setObjectName(QString::fromLatin1(AName));
  l->CaptionKey()->SetKey(AKey);
  l->setText(QString::fromUtf8(AText));
  l->setAlignment(AAlign);
  l->setGeometry(ALeft, ATop, AWidth, 18);
  return l;
}

TqivSpinEdit_PV* TfToolImgEdit::MakeSpin(QWidget* AParent, const char* AName, int AMin, int AMax, int ALeft,
                                         int ATop) {
  auto* e = new TqivSpinEdit_PV(AParent);
  e->setObjectName(QString::fromLatin1(AName));
  e->SetMinValue(AMin);
  e->SetMaxValue(AMax);
  e->setValue(0);
  e->setGeometry(ALeft, ATop, 70, 22);
  // Text that is not yet valid stops the timer, so no preview is made from half-typed input.
  connect(e, &QSpinBox::textChanged, this, [this, e] {
    if (e->IsValidText())
      RestartTimer();
    else
      StopTimer();
  });
  return e;
}

TfToolImgEdit::TSliderRow TfToolImgEdit::MakeRow(const char* ATrack, const char* AEdit, int AMin, int AMax,
                                                 int ANameKey, const char* AName, int ALowKey, const char* ALow,
                                                 int AHighKey, const char* AHigh, int ATop) {
  TSliderRow r;
  const int w = FClientWidth;
  // The first three letters of the track name are dropped, so "trkRed" gives the labels "lblRed",
  // "lblRedLow" and "lblRedHigh".
  const QByteArray base = QByteArray(ATrack).mid(3);
  MakeLabel(panBack, ("lbl" + base).constData(), ANameKey, AName, 12, ATop + 2, w - 110);
  // The edit is 70 wide with a 12-pixel right margin. The slider spans the width less 20, and the
  // low and high labels share the two halves.
  r.Edit = MakeSpin(panBack, AEdit, AMin, AMax, w - 12 - 70, ATop);
  r.Track = MakeSlider(panBack, ATrack, AMin, AMax, 10, ATop + 24, w - 20);
  MakeLabel(panBack, ("lbl" + base + "Low").constData(), ALowKey, ALow, 12, ATop + 46, w / 2 - 14);
  MakeLabel(panBack, ("lbl" + base + "High").constData(), AHighKey, AHigh, w / 2, ATop + 46, w / 2 - 12,
            Qt::AlignRight | Qt::AlignVCenter);
  return r;
}

void TfToolImgEdit::SetModified(bool v) {
  FModified = v;
  btnOK->setEnabled(v);
}

void TfToolImgEdit::RestartTimer() {
  timTimer->stop();
  // Stopping before starting restarts the countdown, so a run of changes yields one preview after
  // the last.
  timTimer->start();
}

void TfToolImgEdit::SliderMoved() {
  SlidersToEdits();
  UpdateStatus();
  RestartTimer();
}

void TfToolImgEdit::timTimerTimer() {
  timTimer->stop();
  // The sliders are set under signal blockers, so this does not call SliderMoved and restart the
  // timer.
  EditsToSliders();
  UpdateStatus();
  // The preview always starts from the picture as it was when the tool
  // opened: results never accumulate. Only what the window shows is worked
  // out now, the rest as it comes into sight and all of it on OK. The view
  // lets the last preview go first, so that its memory serves this one.
  FEditor->ReleaseView();
  bool started = false;
  try {
    started = FPreview->Start(FBackImage, FSelRec, Effect());
  } catch (...) {
    // The view is refreshed so it is not left released, and the exception goes on to the timer's
    // handler.
    FEditor->RefreshView();
    throw;
  }
  // Start kept the previous result, so that result is shown again if there is one. The modified
  // state is left as it was.
  if (!started) {
    // No result for these values: the view goes on showing what it showed.
    if (FPreview->IsNull())
      FEditor->RefreshView();
    else
      FEditor->ShowPreview(FPreview);
    return;
  }
  FEditor->ShowPreview(FPreview);
  SetModified(true);
}

void TfToolImgEdit::btnOKClick() {
  // OK, Cancel, Enter, Escape and closing can each arrive; only the first of them acts.
  if (FDone) return;
  FDone = true;
  // What the user saw is what is kept: a change not yet previewed is dropped.
  timTimer->stop();
  FEditor->ReleaseView();
  // The rest of the preview is worked out before Clear. The image keeps its memory through its own
  // hold after the preview lets it go. With no preview, the opening picture is committed
  // unchanged.
  const QImage result = FPreview->IsNull() ? FBackImage : FPreview->Whole();
  FPreview->Clear();
  FEditor->CommitToolResult(result, FBackImage);
  done(1);
}

void TfToolImgEdit::btnCancelClick() {
  if (FDone) return;
  FDone = true;
  timTimer->stop();
  // The view shows the document picture again instead of the preview.
  FEditor->RefreshView();
  FPreview->Clear();
  FEditor->UpdateMenuStates();
  FEditor->UpdateStatusBar(QString());
  done(2);
}

void TfToolImgEdit::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  UpdateStatus();
  // Where the user left the tool last time, else beside the picture it
  // changes, not over it.
  if (e->spontaneous() || !RestoreUserPlace(this)) FEditor->PlaceToolWindow(this);
}

void TfToolImgEdit::closeEvent(QCloseEvent* e) {
  // Closing by the frame is Cancel: the view must not keep showing a
  // preview that was never applied.
  btnCancelClick();
  QDialog::closeEvent(e);
}

void TfToolImgEdit::keyPressEvent(QKeyEvent* e) {
  if (IsEnter(e->key())) {
    // The qualified call runs the base version only, so TfToolCalibrate's saving of the foreground
    // is skipped on Enter.
    TfToolImgEdit::btnOKClick();  // the OK button's own additions are its click's only
    return;
  }
  if (e->key() == Qt::Key_Escape) {
    btnCancelClick();
    return;
  }
  QDialog::keyPressEvent(e);
}

bool TfToolImgEdit::eventFilter(QObject* watched, QEvent* e) {
  // Key preview: Enter and Escape belong to the window whatever has the focus.
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (IsEnter(k->key()) || k->key() == Qt::Key_Escape) {
      // The spin box's typed text is taken into its value before the key acts. Returning true
      // keeps the key from the focused widget.
      if (auto* spin = qobject_cast<QAbstractSpinBox*>(watched)) spin->interpretText();
      keyPressEvent(k);
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

// ------------------------------------------------------------ brightness and contrast

TfToolContrast::TfToolContrast(TfEditImage* AEditor) : TfToolImgEdit(AEditor) {
  setObjectName(QStringLiteral("fToolContrast"));
  QivBuildComponents(this, [this] {
    // Two rows: brightness and then contrast, 72 pixels apart.
    BuildBase(380, 2 * kRowHeight);
    FormCfg->CaptionKey()->SetKey(686);
    setWindowTitle(QStringLiteral("Brightness/Contrast"));
    const TSliderRow b = MakeRow("trkBrightness", "edBrightness", -255, 255, 640, "Brightness", 636, "Darker", 638,
                                 "Brighter", kBaseTop);
    const TSliderRow c = MakeRow("trkContrast", "edContrast", -255, 255, 641, "Contrast", 637, "Greyer", 639,
                                 "Sharper", kBaseTop + kRowHeight);
    trkBrightness = b.Track;
    edBrightness = b.Edit;
    trkContrast = c.Track;
    edContrast = c.Edit;
  });
  SkinBase();
}

// The order follows TContrastParams: brightness first, then contrast.
TContrastParams TfToolContrast::Params() const { return {trkBrightness->value(), trkContrast->value()}; }

void TfToolContrast::UpdateStatus() {
  FEditor->UpdateStatusBar(Value(gQivLang.Text(266), trkBrightness->value()) + QStringLiteral(", ") +
                           Value(gQivLang.Text(267), trkContrast->value()));
}

void TfToolContrast::EditsToSliders() {
  // Sliders are blocked so setting them does not call SliderMoved.
  const QSignalBlocker b1(trkBrightness), b2(trkContrast);
  edBrightness->Valid();
  edContrast->Valid();
  trkBrightness->setValue(edBrightness->value());
  trkContrast->setValue(edContrast->value());
}

void TfToolContrast::SlidersToEdits() {
  // Edits are blocked so their textChanged does not restart or stop the timer.
  const QSignalBlocker b1(edBrightness), b2(edContrast);
  edBrightness->setValue(trkBrightness->value());
  edContrast->setValue(trkContrast->value());
}

TToolEffect TfToolContrast::Effect() const { return ContrastPartEffect(Params()); }

// ------------------------------------------------------------ red, green, blue

TfToolRGB::TfToolRGB(TfEditImage* AEditor) : TfToolImgEdit(AEditor) {
  setObjectName(QStringLiteral("fToolRGB"));
  QivBuildComponents(this, [this] {
    BuildBase(380, 3 * kRowHeight);
    FormCfg->CaptionKey()->SetKey(688);
    setWindowTitle(QStringLiteral("Red/Green/Blue"));
    const TSliderRow r =
        MakeRow("trkRed", "edRed", -255, 255, 653, "Red", 656, "Cyan", 653, "Red", kBaseTop);
    const TSliderRow g = MakeRow("trkGreen", "edGreen", -255, 255, 652, "Green", 655, "Magenta", 652, "Green",
                                 kBaseTop + kRowHeight);
    const TSliderRow b = MakeRow("trkBlue", "edBlue", -255, 255, 651, "Blue", 654, "Yellow", 651, "Blue",
                                 kBaseTop + 2 * kRowHeight);
    trkRed = r.Track;
    edRed = r.Edit;
    trkGreen = g.Track;
    edGreen = g.Edit;
    trkBlue = b.Track;
    edBlue = b.Edit;
  });
  SkinBase();
}

// The order follows TRGBParams.
TRGBParams TfToolRGB::Params() const { return {trkRed->value(), trkGreen->value(), trkBlue->value()}; }

void TfToolRGB::UpdateStatus() {
  FEditor->UpdateStatusBar(Value(gQivLang.Text(263), trkRed->value()) + QStringLiteral(", ") +
                           Value(gQivLang.Text(264), trkGreen->value()) + QStringLiteral(", ") +
                           Value(gQivLang.Text(265), trkBlue->value()));
}

void TfToolRGB::EditsToSliders() {
  const QSignalBlocker b1(trkRed), b2(trkGreen), b3(trkBlue);
  for (TqivSpinEdit_PV* e : {edRed, edGreen, edBlue}) e->Valid();
  trkRed->setValue(edRed->value());
  trkGreen->setValue(edGreen->value());
  trkBlue->setValue(edBlue->value());
}

void TfToolRGB::SlidersToEdits() {
  const QSignalBlocker b1(edRed), b2(edGreen), b3(edBlue);
  edRed->setValue(trkRed->value());
  edGreen->setValue(trkGreen->value());
  edBlue->setValue(trkBlue->value());
}

TToolEffect TfToolRGB::Effect() const { return RGBPartEffect(Params()); }

// ------------------------------------------------------------ hue, saturation, lightness

TfToolHueSatur::TfToolHueSatur(TfEditImage* AEditor) : TfToolImgEdit(AEditor) {
  setObjectName(QStringLiteral("fToolHueSatur"));
  QivBuildComponents(this, [this] {
    BuildBase(380, 3 * kRowHeight);
    FormCfg->CaptionKey()->SetKey(687);
    setWindowTitle(QStringLiteral("Hue/Saturation/Lightness"));
    const TSliderRow h =
        MakeRow("trkHue", "edHue", -200, 200, 648, "Hue", 642, "Towards red", 650, "Towards blue", kBaseTop);
    const TSliderRow s = MakeRow("trkSaturation", "edSaturation", -200, 200, 647, "Saturation", 643, "Duller", 649,
                                 "More vivid", kBaseTop + kRowHeight);
    const TSliderRow l = MakeRow("trkLightness", "edLightness", -200, 200, 646, "Lightness", 644, "Darker", 645,
                                 "Lighter", kBaseTop + 2 * kRowHeight);
    trkHue = h.Track;
    edHue = h.Edit;
    trkSaturation = s.Track;
    edSaturation = s.Edit;
    trkLightness = l.Track;
    edLightness = l.Edit;
  });
  SkinBase();
}

THueSaturParams TfToolHueSatur::Params() const {
  return {trkHue->value(), trkSaturation->value(), trkLightness->value()};
}

void TfToolHueSatur::UpdateStatus() {
  FEditor->UpdateStatusBar(Value(gQivLang.Text(335), trkHue->value()) + QStringLiteral(", ") +
                           Value(gQivLang.Text(336), trkSaturation->value()) + QStringLiteral(", ") +
                           Value(gQivLang.Text(337), trkLightness->value()));
}

void TfToolHueSatur::EditsToSliders() {
  const QSignalBlocker b1(trkHue), b2(trkSaturation), b3(trkLightness);
  for (TqivSpinEdit_PV* e : {edHue, edSaturation, edLightness}) e->Valid();
  trkHue->setValue(edHue->value());
  trkSaturation->setValue(edSaturation->value());
  trkLightness->setValue(edLightness->value());
}

void TfToolHueSatur::SlidersToEdits() {
  const QSignalBlocker b1(edHue), b2(edSaturation), b3(edLightness);
  edHue->setValue(trkHue->value());
  edSaturation->setValue(trkSaturation->value());
  edLightness->setValue(trkLightness->value());
}

TToolEffect TfToolHueSatur::Effect() const { return HueSaturPartEffect(Params()); }

// ------------------------------------------------------------ angle

TfToolCalibrate::TfToolCalibrate(TfEditImage* AEditor) : TfToolImgEdit(AEditor) {
  setObjectName(QStringLiteral("fToolCalibrate"));
  QivBuildComponents(this, [this] {
    const int w = 380;
    // One slider row plus 34 pixels for the foreground line: 8 + 106 + 52 = 166 pixels in all.
    BuildBase(w, kRowHeight + 34);
    FormCfg->CaptionKey()->SetKey(1466);
    setWindowTitle(QStringLiteral("Angle adjustment"));
    MakeLabel(panBack, "lblAngle", 1465, "Angle", 12, kBaseTop + 2, w - 110);
    edAngle = new TqivEditNum_PV(panBack);
    edAngle->setObjectName(QStringLiteral("edAngle"));
    // The edit takes degrees, -3 to 3, while the slider holds hundredths, -300 to 300.
    edAngle->SetMinValue(-3);
    edAngle->SetMaxValue(3);
    edAngle->setText(QStringLiteral("0"));
    edAngle->setGeometry(w - 12 - 70, kBaseTop, 70, 22);
    // textEdited fires only on typing, not on the setText calls from SlidersToEdits.
    connect(edAngle, &QLineEdit::textEdited, this, [this] { RestartTimer(); });
    trkAngle = MakeSlider(panBack, "trkAngle", -300, 300, 10, kBaseTop + 24, w - 20);
    MakeLabel(panBack, "lblAngleLow", 0, "-3°", 12, kBaseTop + 46, w / 2 - 14);
    MakeLabel(panBack, "lblAngleHigh", 0, "+3°", w / 2, kBaseTop + 46, w / 2 - 12, Qt::AlignRight | Qt::AlignVCenter);
    const int top = kBaseTop + kRowHeight + 4;
    lblForeground = MakeLabel(panBack, "lblForeground", 1469, "Foreground :", 12, top + 3, 200);
    panColor = new TqivShape_PV(panBack);
    panColor->setObjectName(QStringLiteral("panColor"));
    // The white shown at first is replaced by the stored foreground when the window is shown.
    panColor->SetBrushColor(0xFFFFFF);
    panColor->setGeometry(w - 12 - 70, top, 40, 24);
    btnSelect = new TqivButton_PV(panBack);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnSelect->setText(QStringLiteral("..."));
    btnSelect->setAutoDefault(false);
    btnSelect->setGeometry(w - 12 - 26, top, 26, 24);
    connect(btnSelect, &QPushButton::clicked, this, [this] { btnSelectClick(); });
  });
  SkinBase();
}

void TfToolCalibrate::SetForeground(TColor c) {
  FForeground = c;
  panColor->SetBrushColor(c);
}

TCalibrateParams TfToolCalibrate::Params() const { return {trkAngle->value(), FForeground}; }

void TfToolCalibrate::showEvent(QShowEvent* e) {
  TfToolImgEdit::showEvent(e);
  const TIniFile ini(GetSettingsFile());
  // The colour is read again on each show, with 0 when the settings file holds none.
  SetForeground(TColor(ini.ReadInteger(kCalibrateSection, QStringLiteral("FOREGROUND"), 0)));
}

void TfToolCalibrate::btnSelectClick() {
  QColor color = wincolor::ToQColor(FForeground);
  // A cancelled chooser leaves the colour and the preview as they were.
  if (!seams::Ui().ChooseColor(this, color)) return;
  SetForeground(wincolor::FromQColor(color));
  RestartTimer();
}

void TfToolCalibrate::btnOKClick() {
  // The check comes before the base call, which sets FDone, so a second OK writes nothing again.
  if (FDone) return;
  TfToolImgEdit::btnOKClick();
  try {
    TIniFile ini(GetSettingsFile());
    // The colour is saved only after the result is committed. A failure to write is shown as a
    // message without undoing the commit.
    ini.WriteInteger(kCalibrateSection, QStringLiteral("FOREGROUND"), int(FForeground));
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  }
}

void TfToolCalibrate::UpdateStatus() {
  // The slider's hundredths are passed in degrees: 150 becomes 1.5.
  FEditor->UpdateStatusBar(gQivLang.Text(1465) + QStringLiteral(" = ") + QivFloatToText(trkAngle->value() / 100.0) +
                           QLatin1Char(' ') + gQivLang.Text(1470));
}

void TfToolCalibrate::EditsToSliders() {
  const QSignalBlocker block(trkAngle);
  try {
    // Degrees from the edit become hundredths for the slider: 1.239 gives 123.
    trkAngle->setValue(AngleToHundredths(edAngle->Value()));
  } catch (const EConvertError&) {
    // A text being typed ("-") is no angle yet: the slider keeps its value.
  }
}

void TfToolCalibrate::SlidersToEdits() {
  const QSignalBlocker block(edAngle);
  // Hundredths go back to degrees for the edit, so -25 becomes -0.25.
  edAngle->setText(QivFloatToText(trkAngle->value() / 100.0));
}

TToolEffect TfToolCalibrate::Effect() const { return CalibratePartEffect(Params()); }
