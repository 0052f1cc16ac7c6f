#pragma once
// The program-wide message box for tips, apologies, warnings and errors.
// Every message carries a key: keys from 0x8000000 up are always shown and
// written to the application log; lower keys are not logged and the user can
// silence them for good (settings file, section Tips, value named by the
// decimal key). A tip is handled at most once a run, and only while the
// album's tips setting is "T" or empty.
#include <QDialog>
#include <QStringList>
#include <functional>

class QFrame;
class QLabel;
class QPlainTextEdit;
class TqivBitBtn_PV;
class TqivCheckBox_PV;
class TqivLabel_PV;

constexpr short TYPE_MSG_YOUKNOW = 1;
constexpr short TYPE_MSG_SORRY = 2;
constexpr short TYPE_MSG_WARNING = 3;
constexpr short TYPE_MSG_ERROR = 4;

// Keys from here up are logged and cannot be silenced.
constexpr int MSG_LOGGED_KEY = 0x8000000;
// Section of the settings file that holds the silenced messages.
extern const QString PV_TIPS_SECTION;  // "Tips"

// Decimal keys of the tips already handled in this run.
extern QStringList gHistoryTips;

// The data module hands over how to read the album's tips setting
// (SETTING.SHOW_TIPS); without a reader tips show as for an empty setting.
void SetShowTipsReader(std::function<QString()> reader);

// The key in upper-case hexadecimal digits, at least 7 of them.
QString FormatHex(int pHex);

// Shows pMsg as a message of kind pType with key pTipKey; pAllowCheck offers
// the silencing check box (silenceable messages only). Returns once the box
// is closed, or at once when the message is skipped. A tip raised while a
// batch runs (TTipsBatch) waits for the batch's end.
void ShowTips(short pType, const QString& pMsg, int pTipKey, bool pAllowCheck);

// Marks a batch of work (an import, a package, the progress window's work):
// a tip raised meanwhile is kept, once a key, and shown from the event loop
// after the outermost batch ends, once no hourglass is up, so that no
// did-you-know box stops the work half done or opens over its progress
// window. Other messages still show at once: they tell about the work itself.
class TTipsBatch {
 public:
  TTipsBatch();
  ~TTipsBatch();
  TTipsBatch(const TTipsBatch&) = delete;
  TTipsBatch& operator=(const TTipsBatch&) = delete;
  static bool Running();
};

class TfKnowMsg : public QDialog {
  Q_OBJECT
 public:
  explicit TfKnowMsg(QWidget* parent = nullptr);

  // Shows the box modally unless the message has been silenced.
  void ShowMsg(int pMsgID);
  // Fits the window to the message; runs when the box is shown.
  void FormShow();

  QFrame* Panel1 = nullptr;
  TqivLabel_PV* lblHeader = nullptr;
  QFrame* Panel_Separator = nullptr;
  QFrame* Panel_Image = nullptr;
  QLabel* imgInfo = nullptr;
  QLabel* imgWarn = nullptr;
  QLabel* imgStop = nullptr;
  QLabel* imgExcl = nullptr;
  QLabel* lblWarning = nullptr;
  QPlainTextEdit* memMemo = nullptr;
  TqivBitBtn_PV* btnClose = nullptr;
  QFrame* panBottom = nullptr;
  TqivCheckBox_PV* chkNotShow = nullptr;
  QString FMsgID;

 protected:
  bool eventFilter(QObject* obj, QEvent* ev) override;
  void resizeEvent(QResizeEvent* ev) override;
  void showEvent(QShowEvent* ev) override;

 private:
  void CreateComponents();
  void FormCreate();
  void LayoutComponents();
  void chkNotShowMouseUp();
  bool FInRelease = false;
};

// Pieces shared by the message windows.
namespace msgbox {
enum class TPicture { Info, Warning, Stop, Exclamation, Question };
// The picture of a message kind, drawn over the band (transparent around it).
QPixmap Picture(TPicture kind);
// The dark band down the left side of the message windows, drawn over its
// whole height whatever the window's size.
QFrame* NewBand(QWidget* parent);
// Window flags of a dialog: a title and a close button, never a minimise or
// maximise button (a window without a close button would let the window
// manager offer every button).
Qt::WindowFlags DialogFlags(Qt::WindowType type = Qt::Dialog);
// Lines a text takes when wrapped at width pixels in font.
int WrappedLineCount(const QString& text, const QFont& font, int width);
// The height that fits a message of lineCount lines: (lines + 6) text
// heights plus the fixed parts, at least 160 pixels.
int FittedHeight(int lineCount, int textHeight, int fixedParts);
// Windows line breaks of a message as plain line breaks; a web address is
// kept on one line (a break after "https://" or a "/" leaves an address the
// user cannot read off the screen).
QString DisplayText(const QString& text);
// The width of the widest web address of a text in font: the message is
// never narrower than that.
int WidestAddress(const QString& text, const QFont& font);
// A panel filled with one colour.
void SetBackground(QWidget* w, const QColor& c);
// What every message window starts with: a fixed tool dialog of its
// designed size holding a white panel "Panel1", which is returned.
QFrame* SetUpMessageWindow(QDialog* AWindow, int AWidth, int AHeight);
}  // namespace msgbox
