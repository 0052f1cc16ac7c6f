#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <functional>
#include <stdexcept>

#include "lib/app/AppServices.h"
#include "lib/lan/PvCpn.h"
#include "lib/skin/Skins.h"
#include "platform/IniFile.h"
#include "support/TestEnv.h"
#include "lib/forms/SkinForm.h"
#include "lib/forms/UserPlaces.h"

namespace {

// A skin folder in the test's program folder, chosen as the current skin.
class SkinFormTest : public ::testing::Test {
 protected:
  TTestEnv env;

  void SetUp() override {
    ClearSkinCaches();
    ASSERT_TRUE(QDir().mkpath(skinDir()));
    WriteTextFile(skinDir() + PV_SKIN_SETTINGS_FILE, "[SKIN]\r\nGroupBox=255\r\n");
    LoadSkinColor();
  }
  void TearDown() override {
    ClearSkinCaches();
    ForgetUserPlaces();
  }

  QString skinDir() const { return GetSkinFolder() + QLatin1Char('/') + PV_SKIN_CLASSICAL + QLatin1Char('/'); }
  void writePicture(int id, int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    ASSERT_TRUE(img.save(skinDir() + SkinBitmapFileName(id), "BMP"));
  }
};

// Every kind of control the options pass meets, named as windows name them.
class TOptionsForm : public TfSkinForm {
 public:
  explicit TOptionsForm(QWidget* parent = nullptr) : TfSkinForm(parent) {
    QivBuildComponents(this, [this] { CreateComponents(); });
    FormCreate();
  }
  TqivPanel_PV* panOptions = nullptr;
  TqivCheckBox_PV* chkWriteAlbum = nullptr;
  QCheckBox* chkPlain = nullptr;
  TqivCheckBox_PV* chkDisabled = nullptr;
  TqivEdit_PV* edtFolder = nullptr;
  QLineEdit* edtPlain = nullptr;
  TqivEditNum_PV* edtWidth = nullptr;
  TqivEdit_PV* edtPassword = nullptr;
  TqivDBCheckBox_PV* chkDbShared = nullptr;
  TqivDBEdit_PV* edtDbName = nullptr;
  QSpinBox* speCount = nullptr;
  QComboBox* cboKind = nullptr;
  QPlainTextEdit* memNotes = nullptr;
  QLineEdit* unnamed = nullptr;

 private:
  template <class T>
  T* make(QWidget* parent, const char* name) {
    T* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
  }
  void CreateComponents() {
    panOptions = make<TqivPanel_PV>(this, "panOptions");
    chkWriteAlbum = make<TqivCheckBox_PV>(panOptions, "chkWriteAlbum");
    chkPlain = make<QCheckBox>(this, "chkPlain");
    chkDisabled = make<TqivCheckBox_PV>(panOptions, "chkDisabled");
    edtFolder = make<TqivEdit_PV>(panOptions, "edtFolder");
    edtPlain = make<QLineEdit>(this, "edtPlain");
    edtWidth = make<TqivEditNum_PV>(this, "edtWidth");
    edtPassword = make<TqivEdit_PV>(this, "edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    chkDbShared = make<TqivDBCheckBox_PV>(this, "chkDbShared");
    edtDbName = make<TqivDBEdit_PV>(this, "edtDbName");
    speCount = make<QSpinBox>(this, "speCount");
    cboKind = make<QComboBox>(this, "cboKind");
    cboKind->setEditable(true);
    memNotes = make<QPlainTextEdit>(this, "memNotes");
    unnamed = new QLineEdit(this);
  }
};

void fill(TOptionsForm& f, bool checked, const QString& text) {
  f.chkWriteAlbum->setChecked(checked);
  f.chkPlain->setChecked(checked);
  f.chkDisabled->setChecked(checked);
  f.edtFolder->setText(text + "/folder");
  f.edtPlain->setText(text + " plain");
  f.edtWidth->setText("640");
  f.edtPassword->setText("secret");
  f.chkDbShared->setChecked(checked);
  f.edtDbName->setText(text + " db");
  f.speCount->setValue(7);
  f.cboKind->setEditText("kind");
  f.memNotes->setPlainText("notes");
  f.unnamed->setText("nobody");
}

TEST_F(SkinFormTest, DefaultsRoundTripOverTheWindowsOwnOptions) {
  {
    TOptionsForm f;
    fill(f, true, "A");
    f.SaveDefaults("EXPORTIMAGE");
  }
  const TIniFile ini(GetSettingsFile());
  // Only plain check boxes and plain edits, by name; the marker comes last.
  EXPECT_EQ(ini.ReadSection("EXPORTIMAGE"),
            QStringList({"chkWriteAlbum", "chkDisabled", "edtFolder", "chkPlain", "edtPlain", "edtWidth",
                         "EXPORTIMAGE_defined"}));
  EXPECT_TRUE(ini.ReadBool("EXPORTIMAGE", "chkWriteAlbum", false));
  EXPECT_EQ(ini.ReadString("EXPORTIMAGE", "edtFolder", ""), "A/folder");
  EXPECT_FALSE(ReadTextFile(GetSettingsFile()).contains("secret"));

  TOptionsForm g;
  fill(g, false, "B");
  g.LoadDefaults("EXPORTIMAGE");
  EXPECT_TRUE(g.chkWriteAlbum->isChecked());
  EXPECT_TRUE(g.chkPlain->isChecked());
  EXPECT_EQ(g.edtFolder->text(), "A/folder");
  EXPECT_EQ(g.edtPlain->text(), "A plain");
  EXPECT_EQ(g.edtWidth->text(), "640");
  // Not the window's remembered options: left as they were.
  EXPECT_EQ(g.edtPassword->text(), "secret");
  EXPECT_FALSE(g.chkDbShared->isChecked());
  EXPECT_EQ(g.edtDbName->text(), "B db");
  EXPECT_EQ(g.speCount->value(), 7);
  EXPECT_EQ(g.cboKind->currentText(), "kind");
  EXPECT_EQ(g.unnamed->text(), "nobody");
}

TEST_F(SkinFormTest, DisabledOptionKeepsItsStoredValue) {
  TOptionsForm f;
  fill(f, true, "A");
  f.SaveDefaults("WEBGEN");
  f.chkDisabled->setEnabled(false);
  f.chkDisabled->setChecked(false);
  f.chkWriteAlbum->setChecked(false);
  // Disabled only through its panel: the box itself is still enabled.
  f.panOptions->setEnabled(false);
  f.edtFolder->setText("C");
  f.SaveDefaults("WEBGEN");
  const TIniFile ini(GetSettingsFile());
  EXPECT_TRUE(ini.ReadBool("WEBGEN", "chkDisabled", false));
  EXPECT_FALSE(ini.ReadBool("WEBGEN", "chkWriteAlbum", true));
  EXPECT_EQ(ini.ReadString("WEBGEN", "edtFolder", ""), "C");

  // A disabled box still takes the stored value back.
  f.LoadDefaults("WEBGEN");
  EXPECT_TRUE(f.chkDisabled->isChecked());
}

TEST_F(SkinFormTest, NothingIsLoadedWithoutTheMarker) {
  TIniFile ini(GetSettingsFile());
  ini.WriteBool("MAILGEN", "chkWriteAlbum", true);
  ini.WriteString("MAILGEN", "edtFolder", "stored");
  TOptionsForm f;
  fill(f, false, "mine");
  f.LoadDefaults("MAILGEN");
  EXPECT_FALSE(f.chkWriteAlbum->isChecked());
  EXPECT_EQ(f.edtFolder->text(), "mine/folder");

  // With the marker, a value the section lacks reads as its default.
  ini.WriteBool("MAILGEN", "MAILGEN_defined", true);
  f.LoadDefaults("MAILGEN");
  EXPECT_TRUE(f.chkWriteAlbum->isChecked());
  EXPECT_EQ(f.edtFolder->text(), "stored");
  EXPECT_FALSE(f.chkPlain->isChecked());
  EXPECT_EQ(f.edtPlain->text(), "");
}

TEST_F(SkinFormTest, SettingsFileFailureReachesTheCaller) {
  // A folder where the settings file should be cannot be written.
  ASSERT_TRUE(QDir().mkpath(GetSettingsFile()));
  TOptionsForm f;
  EXPECT_THROW(f.SaveDefaults("EXPORTIMAGE"), std::runtime_error);
}

// Counts what reaches the two handlers; Escape is refused while AllowCancel
// is off, as derived windows do.
class TKeyForm : public TfSkinFormHBand {
 public:
  TKeyForm() {
    QivBuildComponents(this, [this] {
      edtName = new TqivEdit_PV(this);
      edtName->setObjectName("edtName");
      memNotes = new QPlainTextEdit(this);
      memNotes->setObjectName("memNotes");
      btnOther = new QPushButton("Other", this);
      btnOther->setObjectName("btnOther");
      connect(btnOther, &QPushButton::clicked, this, [this] { ++otherClicks; });
      btnSave = new QPushButton("Save", this);
      btnSave->setObjectName("btnSave");
      connect(btnSave, &QPushButton::clicked, this, [this] { ++saveClicks; });
    });
    FormCreate();
  }
  void DoEnterPress() override {
    TfSkinFormHBand::DoEnterPress();
    ++enter;
    if (throwOnEnter) throw std::runtime_error("enter failed");
    if (onEnter) onEnter();
  }
  void DoEscapePress() override {
    TfSkinFormHBand::DoEscapePress();
    if (!AllowCancel()) return;
    ++escape;
    done(mrCancel);
  }
  TqivEdit_PV* edtName = nullptr;
  QPlainTextEdit* memNotes = nullptr;
  QPushButton* btnOther = nullptr;
  QPushButton* btnSave = nullptr;
  int enter = 0, escape = 0, saveClicks = 0, otherClicks = 0;
  bool throwOnEnter = false;
  std::function<void()> onEnter;
};

TEST_F(SkinFormTest, EnterAndEscapeReachTheDerivedWindowOnce) {
  TKeyForm f;
  f.show();
  f.edtName->setFocus();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  EXPECT_TRUE(f.AllowCancel());

  QTest::keyClick(f.edtName, Qt::Key_Return);  // the edit passes it on to the window
  QTest::keyClick(f.memNotes, Qt::Key_Enter);  // the memo keeps it, but the window saw it first
  QTest::keyClick(&f, Qt::Key_Return);
  QTest::keyClick(f.edtName, Qt::Key_A);
  EXPECT_EQ(f.enter, 3);
  EXPECT_EQ(f.memNotes->toPlainText(), "\n");
  EXPECT_EQ(f.edtName->text(), "a");
  EXPECT_EQ(f.saveClicks + f.otherClicks, 0);
  EXPECT_TRUE(f.isVisible());

  // Escape is only the window's handler: refused, nothing closes.
  f.SetAllowCancel(false);
  QTest::keyClick(f.edtName, Qt::Key_Escape);
  EXPECT_EQ(f.escape, 0);
  EXPECT_TRUE(f.isVisible());
  f.SetAllowCancel(true);
  QTest::keyClick(f.edtName, Qt::Key_Escape);
  EXPECT_EQ(f.escape, 1);
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(f.result(), mrCancel);
}

// A handler that runs the event loop for a while (a search, a progress
// window) gets the key's release meanwhile, as the window system sends it
// while the key is held for an instant; the press, on its way up from the
// edit to the window once the handler returns, is still the same press.
TEST_F(SkinFormTest, AHandlerRunningTheEventLoopSeesItsKeyOnce) {
  TKeyForm f;
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  QApplication::setActiveWindow(&f);
  f.edtName->setFocus();
  int loops = 0;
  f.onEnter = [&] {
    ++loops;
    QEventLoop loop;
    QTimer::singleShot(30, &loop, &QEventLoop::quit);
    loop.exec();
  };
  for (int round = 0; round < 2; ++round) {
    // The release is queued behind the press, as it comes from the window system.
    QCoreApplication::postEvent(f.edtName, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(f.edtName, &press);
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(f.enter, 2) << "each press reaches the window once";
  EXPECT_EQ(loops, 2);
}

TEST_F(SkinFormTest, EnterTakenByAButtonIsNotPreviewed) {
  TKeyForm f;
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  // The focused button is clicked, once.
  f.btnOther->setFocus();
  QTest::keyClick(f.btnOther, Qt::Key_Return);
  EXPECT_EQ(f.otherClicks, 1);
  // The default button takes Enter from an edit.
  f.btnSave->setDefault(true);
  f.edtName->setFocus();
  QTest::keyClick(f.edtName, Qt::Key_Return);
  EXPECT_EQ(f.saveClicks, 1);
  EXPECT_EQ(f.enter, 0);
  // A disabled default button leaves Enter to the window.
  f.btnSave->setEnabled(false);
  QTest::keyClick(f.edtName, Qt::Key_Return);
  EXPECT_EQ(f.saveClicks, 1);
  EXPECT_EQ(f.enter, 1);
}

TEST_F(SkinFormTest, FocusPassingOverAButtonDoesNotMakeItTheDefault) {
  TKeyForm f;
  f.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
  QApplication::setActiveWindow(&f);
  f.btnOther->setFocus();
  f.edtName->setFocus();
  QTest::keyClick(f.edtName, Qt::Key_Return);
  EXPECT_EQ(f.otherClicks, 0);
  EXPECT_EQ(f.enter, 1);
}

TEST_F(SkinFormTest, HandlerFailureIsReportedNotThrownIntoTheEventLoop) {
  TKeyForm f;
  f.throwOnEnter = true;
  f.show();
  QTest::keyClick(&f, Qt::Key_Return);
  EXPECT_EQ(env.ui.messages, QStringList({"enter failed"}));
}

TEST_F(SkinFormTest, KeysOfAnotherWindowAreNotPreviewed) {
  TKeyForm f;
  QDialog other(&f);
  QLineEdit* edit = new QLineEdit(&other);
  f.show();
  other.show();
  QTest::keyClick(edit, Qt::Key_Return);
  QTest::keyClick(&other, Qt::Key_Escape);
  EXPECT_EQ(f.enter + f.escape, 0);
}

TEST_F(SkinFormTest, CloseButtonAnswersCancel) {
  TKeyForm f;
  f.show();
  f.close();
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(f.result(), mrCancel);
}

// A window whose handlers react to the focus leaving its number box, the
// way the print dialog checks its margins: a member handler, a function with
// the window as context and one with the box itself as context.
struct THandlerLog {
  int whileAlive = 0;
  int afterDestructionBegan = 0;
};

class TExitForm : public TfSkinForm {
 public:
  TExitForm(THandlerLog& ALog) : FLog(ALog) {
    edtMargin = new TqivEditNum_PV(this);
    edtMargin->setObjectName(QStringLiteral("edtMargin"));
    edtMargin->SetMaxValue(2);
    edtOther = new QLineEdit(this);
    edtOther->move(0, 40);
    connect(edtMargin, &TqivEdit_Lan::Exit, this, &TExitForm::MarginExit);
    connect(edtMargin, &TqivEdit_Lan::Exit, this, [this] { MarginExit(); });
    connect(edtMargin, &TqivEdit_Lan::Exit, [this] { MarginExit(); });
    FormCreate();
  }
  ~TExitForm() override { FGone = true; }
  TqivEditNum_PV* edtMargin = nullptr;
  QLineEdit* edtOther = nullptr;

 private:
  void MarginExit() {
    // Past the derived destructor only the log, which outlives the window, is touched.
    if (FGone)
      ++FLog.afterDestructionBegan;
    else
      ++FLog.whileAlive;
  }
  THandlerLog& FLog;
  bool FGone = false;
};

TEST_F(SkinFormTest, NoHandlerRunsOnceTheWindowsDestructionHasBegun) {
  THandlerLog log;
  auto* f = new TExitForm(log);
  f->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f));
  QApplication::setActiveWindow(f);
  ASSERT_TRUE(QTest::qWaitForWindowActive(f));
  // The fixture shows the fault: leaving the box runs all three handlers.
  f->edtMargin->setFocus();
  f->edtOther->setFocus();
  ASSERT_EQ(log.whileAlive, 3);

  // The window goes with the focus in the box holding a value past its limit.
  f->edtMargin->setFocus();
  ASSERT_TRUE(f->edtMargin->hasFocus());
  f->edtMargin->setText(QStringLiteral("9"));
  delete f;
  EXPECT_EQ(log.afterDestructionBegan, 0);
  EXPECT_EQ(log.whileAlive, 3);
  EXPECT_TRUE(env.ui.messages.isEmpty());
}

TEST_F(SkinFormTest, BackgroundAndSkinColours) {
  writePicture(1, 40, 30, Qt::green);
  TKeyForm f;
  ASSERT_FALSE(f.imgBck->Picture().isNull());
  EXPECT_EQ(f.imgBck->Picture().size(), QSize(40, 30));
  EXPECT_EQ(f.imgBck->Picture().pixelColor(0, 0), QColor(Qt::green));
  EXPECT_EQ(f.panHBand->palette().color(QPalette::Window), QColor(Qt::red));  // the skin's GroupBox colour
  f.resize(500, 350);
  f.show();
  EXPECT_EQ(f.imgBck->geometry(), QRect(0, 0, 500, 350));
}

TEST_F(SkinFormTest, UnreadableBackgroundFailsTheWindowsCreation) {
  WriteTextFile(skinDir() + SkinBitmapFileName(1), "not a picture");
  EXPECT_THROW(TKeyForm(), std::runtime_error);
}

class TVBandForm : public TfSkinFormVBand {
 public:
  TVBandForm() { FormCreate(); }
};

TEST_F(SkinFormTest, VerticalBandSitsOnTheBottomEdge) {
  writePicture(3, 58, 120, Qt::blue);
  writePicture(12, 58, 400, Qt::yellow);
  TVBandForm f;
  EXPECT_TRUE(f.AllowCancel());
  EXPECT_EQ(f.size(), QSize(417, 298));

  f.SetBandBitmap(5);  // missing picture: the band stays as designed
  EXPECT_TRUE(f.imgBookmark->Picture().isNull());
  EXPECT_EQ(f.panHBand->geometry(), QRect(0, 0, 60, 298));

  f.SetBandBitmap(3);
  EXPECT_EQ(f.imgBookmark->geometry(), QRect(1, 298 - 120, 58, 120));
  EXPECT_EQ(f.shpBookmark->geometry(), QRect(0, 0, 60, 298));
  EXPECT_EQ(f.shpBookmark->BrushStyle(), Qt::NoBrush);

  // Taller than the window: cut at the top, the bottom stays in view.
  f.SetBandBitmap(12);
  EXPECT_EQ(f.imgBookmark->geometry(), QRect(1, 298 - 400, 58, 400));

  f.resize(417, 450);
  f.show();
  EXPECT_EQ(f.panHBand->height(), 450);
  EXPECT_EQ(f.imgBookmark->geometry(), QRect(1, 50, 58, 400));
  EXPECT_EQ(f.shpBookmark->geometry(), QRect(0, 0, 60, 450));
}

TEST_F(SkinFormTest, HorizontalBandFollowsItsPicture) {
  writePicture(4, 300, 48, Qt::blue);
  TKeyForm f;
  EXPECT_EQ(f.panHBand->height(), 60);
  f.SetBandBitmap(4);
  EXPECT_EQ(f.imgBookmark->geometry(), QRect(0, 0, 300, 48));
  EXPECT_EQ(f.panHBand->geometry(), QRect(0, 0, 417, 48));
  EXPECT_EQ(f.Shape2->geometry(), QRect(0, 48, 417, 1));
  f.resize(600, 300);
  f.show();
  EXPECT_EQ(f.panHBand->geometry(), QRect(0, 0, 600, 48));
  EXPECT_EQ(f.Shape2->geometry(), QRect(0, 48, 600, 1));
}

TEST_F(SkinFormTest, HorizontalBandCarriesTheWindowsHeading) {
  // A dark band and a light one: the heading reads on either.
  QImage dark(800, 60, QImage::Format_RGB32);
  dark.fill(QColor(0x1a, 0x24, 0x40));
  ASSERT_TRUE(dark.save(skinDir() + SkinBitmapFileName(15), "BMP"));
  writePicture(5, 800, 60, QColor(0xf0, 0xec, 0xe0));
  TKeyForm f;
  f.setWindowTitle("Backups management");
  f.SetBandBitmap(15);
  f.show();
  const QLabel* heading = f.lblBandHeading;
  EXPECT_EQ(heading->text(), "Backups management");
  EXPECT_TRUE(heading->isVisible());
  EXPECT_EQ(heading->parentWidget(), f.panHBand);
  // Right of the band picture's emblem, inside the band, over the picture.
  EXPECT_GE(heading->x(), 60);
  EXPECT_TRUE(f.panHBand->rect().contains(heading->geometry()));
  EXPECT_LE(heading->geometry().right(), f.width() - 1);
  EXPECT_GT(heading->palette().color(QPalette::WindowText).lightness(), 160);
  f.SetBandBitmap(5);
  EXPECT_LT(heading->palette().color(QPalette::WindowText).lightness(), 90);

  // The caption changes (a dictionary pass, a window that names its task):
  // the heading follows; one too long for the band is made smaller, then cut,
  // the whole of it in the tooltip.
  f.setWindowTitle("Options");
  EXPECT_EQ(heading->text(), "Options");
  const int fullSize = heading->font().pointSize();
  const QString longer = "Maintenance technique automatisée de la base de données";
  f.setWindowTitle(longer);
  EXPECT_LE(QFontMetrics(heading->font()).horizontalAdvance(heading->text()), heading->width());
  EXPECT_LE(heading->font().pointSize(), fullSize);
  if (heading->text() != longer) {
    EXPECT_EQ(heading->toolTip(), longer);
  }
  f.setWindowTitle(longer + " " + longer);
  EXPECT_NE(heading->text(), longer + " " + longer);
  EXPECT_LE(QFontMetrics(heading->font()).horizontalAdvance(heading->text()), heading->width());
  EXPECT_EQ(heading->toolTip(), longer + " " + longer);
  // Wider, the window gives the heading the room.
  f.resize(1200, 300);
  EXPECT_EQ(heading->text(), longer + " " + longer);
}

// A plain skinned window of the base's design size.
class TPlainForm : public TfSkinForm {
 public:
  explicit TPlainForm(QWidget* parent = nullptr) : TfSkinForm(parent) { FormCreate(); }
};

// Takes its size from its contents as it is shown.
class TFittingForm : public TPlainForm {
 public:
  using TPlainForm::TPlainForm;

 protected:
  void showEvent(QShowEvent* e) override {
    TPlainForm::showEvent(e);
    resize(320, 240);
  }
};

QPoint CentreOffset(const QWidget& AWindow, const QRect& AOn) {
  return AWindow.frameGeometry().center() - AOn.center();
}

TEST_F(SkinFormTest, WindowsOpenCentredOnTheWindowTheyBelongTo) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // An owner away from the screen's middle, so that centring on it and on
  // the screen differ.
  QWidget owner;
  owner.setGeometry(area.left() + area.width() / 2, area.top() + area.height() / 2 - 40, area.width() / 2 - 20,
                    area.height() / 2 + 20);
  owner.show();
  QApplication::setActiveWindow(&owner);
  {
    TPlainForm f(&owner);
    f.resize(200, 150);
    f.show();
    EXPECT_LE(CentreOffset(f, owner.frameGeometry()).manhattanLength(), 1) << "its owner";
  }
  {
    // Owned by a window that is not on screen (a progress window not shown
    // yet): centred on the nearest owner that is.
    QWidget hidden(&owner, Qt::Window);
    hidden.setGeometry(area.left(), area.top(), 50, 50);
    TPlainForm f(&hidden);
    f.resize(200, 150);
    f.show();
    EXPECT_LE(CentreOffset(f, owner.frameGeometry()).manhattanLength(), 1) << "behind a hidden owner";
  }
  {
    // Without an owner (a message owned by the application): the active window.
    TPlainForm f;
    f.resize(200, 150);
    f.show();
    EXPECT_LE(CentreOffset(f, owner.frameGeometry()).manhattanLength(), 1) << "the active window";
  }
  {
    // A tool palette of the owner, near the screen's corner, brings a
    // message: owned by the palette (the active window) or by nobody while
    // the palette is active, it opens over the window the palette serves.
    QWidget palette(&owner, Qt::Tool);
    palette.setGeometry(area.right() - 180, area.top(), 170, 150);
    palette.show();
    QApplication::setActiveWindow(&palette);
    for (const bool owned : {true, false}) {
      TPlainForm f(owned ? &palette : nullptr);
      f.resize(200, 150);
      f.show();
      EXPECT_LE(CentreOffset(f, owner.frameGeometry()).manhattanLength(), 1) << (owned ? "owned" : "not owned");
    }
    palette.hide();
    QApplication::setActiveWindow(&owner);
  }
  {
    // Larger than the room the owner leaves: kept on the screen.
    TPlainForm f(&owner);
    f.resize(area.width() - 100, area.height() - 100);
    f.show();
    EXPECT_TRUE(area.contains(f.frameGeometry()));
    EXPECT_EQ(f.frameGeometry().bottomRight(), area.bottomRight());
  }
  owner.hide();
  {
    // Nothing on screen: the first window takes the screen's middle.
    TPlainForm f;
    f.resize(200, 150);
    f.show();
    EXPECT_LE(CentreOffset(f, area).manhattanLength(), 1) << "the screen";
  }
}

TEST_F(SkinFormTest, AWindowKeepsThePlaceItWasGivenOrMovedTo) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget owner;
  owner.setGeometry(area.left() + 100, area.top() + 80, 400, 300);
  owner.show();
  // Placed by its own code before it shows.
  TPlainForm placed(&owner);
  placed.resize(200, 150);
  placed.move(area.topLeft() + QPoint(5, 7));
  placed.show();
  EXPECT_EQ(placed.pos(), area.topLeft() + QPoint(5, 7));

  // Shown, moved by the user, hidden and shown again: where the user left it.
  TPlainForm again(&owner);
  again.resize(200, 150);
  again.show();
  EXPECT_LE(CentreOffset(again, owner.frameGeometry()).manhattanLength(), 1);
  again.move(area.topLeft() + QPoint(30, 20));
  again.hide();
  owner.move(area.topLeft() + QPoint(150, 120));
  again.show();
  EXPECT_EQ(again.pos(), area.topLeft() + QPoint(30, 20));
  again.hide();
  again.resize(260, 180);
  again.show();
  EXPECT_EQ(again.pos(), area.topLeft() + QPoint(30, 20)) << "a size change while hidden does not move it";

  // A window that fits itself to its contents as it opens stays centred.
  TFittingForm fitting(&owner);
  fitting.resize(200, 150);
  fitting.show();
  EXPECT_EQ(fitting.size(), QSize(320, 240));
  EXPECT_LE(CentreOffset(fitting, owner.frameGeometry()).manhattanLength(), 1);
}

// Dialogs are made for each use: a new window of the kind the user moved
// opens where the user left the last one, however that one was closed, and
// as long as the program runs; a window nobody moved opens at its default
// place, over its owner wherever that is now.
TEST_F(SkinFormTest, ANewWindowOpensWhereTheUserLeftTheLastOfItsKind) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget owner;
  owner.setGeometry(area.left() + 100, area.top() + 80, 500, 400);
  owner.show();
  const auto open = [&](TfSkinForm& f, const char* kind) {
    f.setObjectName(kind);
    f.resize(200, 150);
    f.open();  // modal, as the program's dialogs
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&f));
  };
  struct Case {
    const char* how;
    std::function<void(TfSkinForm&)> close;
  };
  const Case cases[] = {{"OK", [](TfSkinForm& f) { f.done(mrOk); }},
                        {"Cancel", [](TfSkinForm& f) { f.reject(); }},
                        {"the close button", [](TfSkinForm& f) { f.close(); }}};
  int n = 0;
  for (const Case& c : cases) {
    const QPoint userPlace = area.topLeft() + QPoint(40 + 30 * n, 300 - 20 * n);
    ++n;
    {
      TPlainForm f(&owner);
      open(f, "fMoved");
      f.move(userPlace);  // dragged by the user
      c.close(f);
    }
    TPlainForm again(&owner);
    open(again, "fMoved");
    EXPECT_EQ(again.frameGeometry().topLeft(), userPlace) << c.how;
    // Shown and closed without a move: the place stays the user's.
    again.reject();
    TPlainForm third(&owner);
    open(third, "fMoved");
    EXPECT_EQ(third.frameGeometry().topLeft(), userPlace) << c.how;
    third.reject();
  }
  // Another kind of window keeps its own default place.
  {
    TPlainForm other(&owner);
    open(other, "fOther");
    EXPECT_LE(CentreOffset(other, owner.frameGeometry()).manhattanLength(), 1);
    // Shown and closed where the program put it: nothing to remember, the
    // next one follows its owner.
    other.reject();
  }
  owner.move(area.topLeft() + QPoint(200, 150));
  TPlainForm other(&owner);
  open(other, "fOther");
  EXPECT_LE(CentreOffset(other, owner.frameGeometry()).manhattanLength(), 1);
  other.reject();
  // A remembered place a larger window would leave the screen from: kept on it.
  TPlainForm larger(&owner);
  larger.setObjectName("fMoved");
  larger.resize(area.width() - 10, 150);
  larger.show();
  EXPECT_TRUE(area.contains(larger.frameGeometry()));
}

}  // namespace

// The skin's background is drawn for a 1024 x 768 screen: a window larger
// than that (a maximised preview on 1920 x 1080) is skinned to its edges,
// while a window the picture covers shows it at its own size.
TEST_F(SkinFormTest, BackgroundCoversWindowsLargerThanItsPicture) {
  QImage picture(1024, 768, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  for (int y = 0; y < 768; ++y)
    for (int x = 512; x < 1024; ++x) picture.setPixel(x, y, qRgb(0, 160, 0));
  ASSERT_TRUE(picture.save(skinDir() + SkinBitmapFileName(1), "BMP"));
  const QColor blue(Qt::blue), green(0, 160, 0);
  const struct {
    QSize size;
    QPoint at;
    QColor expected;
  } cases[] = {
      {{1920, 1080}, {1100, 20}, green},   // past x = 1024 on the top edge
      {{1920, 1080}, {1900, 1060}, green}, // the far corner
      {{1920, 1080}, {20, 1060}, blue},    // past y = 768
      {{1366, 768}, {1360, 400}, green},
      {{800, 600}, {600, 300}, green},     // no enlarging: x = 600 is the picture's own
      {{417, 298}, {400, 290}, blue},      // a small dialog shows the top left as it is
  };
  for (const auto& c : cases) {
    TPlainForm f;
    f.setSizeGripEnabled(true);
    f.resize(c.size.width(), c.size.height());
    const QImage shot = f.imgBck->grab().toImage();
    ASSERT_EQ(shot.size(), c.size);
    EXPECT_EQ(shot.pixelColor(c.at), c.expected)
        << c.size.width() << "x" << c.size.height() << " at " << c.at.x() << "," << c.at.y();
  }
}
