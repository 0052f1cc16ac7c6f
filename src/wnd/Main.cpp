/*
 * Builds and runs the program's main window: the page surface, a caption bar with album, page and
 * theme headers, the tool bars in a cool bar, a status bar with a progress panel, and a wizard
 * panel shown while there is no album, no page or an empty page. Every command is a TqivAction_PV
 * made from the main action table, and menus, tool bars and pop-up menus all share those same
 * actions. Non-header actions run through RunAction, which calls the table's member-function
 * pointer. Enabling is one cycle: MenuInputs gathers state from the window and the DM tables,
 * ComputeMenuStates turns it into states, ApplyMenuStates sets them, and UpdateMenuStates then
 * refreshes the wizard and the headers. The constructor builds the widgets first and then
 * FormCreate sets state, skin and saved view choices; the first non-spontaneous show opens an
 * album, and the destructor stops page building and writes the view choices back.
 */
#include "wnd/Main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolButton>

#include "db/IBErrors.h"
#include "lib/app/AppInstance.h"
#include "lib/app/AppServices.h"
#include "cpn/MovingImage.h"
#include "lib/app/FileUtils.h"
#include "lib/picture/ImageUtils.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "lib/skin/Skins.h"
#include "platform/BackgroundWork.h"
#include "platform/CoolBar.h"
#include "platform/Delphi.h"
#include "platform/IniFile.h"
#include "platform/Seams.h"
#include "platform/WinColor.h"
#include "wnd/HandOver.h"
#include "wnd/PageSteps.h"
#include "wnd/Startup.h"
#include "lib/forms/AskMsg.h"
#include "lib/forms/KnowMsg.h"
#include "lib/forms/SkinForm.h"
#include "lib/forms/WindowEnd.h"
#include "platform/ProgramLocale.h"

// Set in FormCreate; the destructor clears it only while it still points at the window being
// destroyed.
TfMain* fMain = nullptr;

namespace {

// The status bar keeps its one line whatever it is given (a comment of many
// lines, a long description): the first line shows, the whole text on hover.
void ShowOneLine(QLabel* ALabel, const QString& AText) {
  // CRLF and lone CR both become LF, so one indexOf finds the first break whatever the line
  // endings; "a\r\nb" becomes "a\nb", end is 1, and the label shows "a …" with the whole text as
  // tooltip.
  QString text = AText;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  const qsizetype end = text.indexOf(QLatin1Char('\n'));
  // A single line shows as given, and the tooltip is cleared so a tooltip left by an earlier
  // multi-line text does not stay behind.
  if (end < 0) {
    ALabel->setText(text);
    ALabel->setToolTip(QString());
    return;
  }
  ALabel->setText(text.left(end).trimmed() + QStringLiteral(" \u2026"));
  ALabel->setToolTip(QivPlainToolTip(text));
}

// Section of the settings file holding the ToolBar and Explorer choices, and the folder under the
// program folder holding the icon files.
const QString kViewSection = QStringLiteral("VIEW");
const QString kIconsFolder = QStringLiteral("ICONS");

// The tool bars start just below the caption strip, so their height is what is left of the full
// cool bar height once the strip is taken.
constexpr int kCaptionBarHeight = 22;
constexpr int kToolBarTop = 22;
constexpr int kToolBarLeft = 9;
constexpr int kToolBarHeight = PV_COOLBAR_HEIGHT - kToolBarTop;
// The room one button takes on a tool bar, and the button inside it.
constexpr int kToolButtonWidth = 30;
constexpr int kToolButtonSize = 28;
// Padding added once per visible tool bar, on top of its buttons' width.
constexpr int kToolBarExtra = 12;
// The height the cool bar loses when the tool bars are hidden; GetImageRealTop returns it in that
// state.
constexpr int kHiddenToolBarsOffset = PV_COOLBAR_HEIGHT - PV_COOLBAR_HEIGHT_NO_TOOLS;

// The caption picture and the header panel get this fixed width; LayoutClient never resizes them.
constexpr int kHeadersWidth = 2000;
constexpr int kHeadersLeft = 3;
constexpr int kCaptionExtra = 3;
constexpr int kNameExtra = 25;

// Wizard panel geometry; kHiddenTop is the y the hidden shapes are parked at, and the two colours
// tell the wizard modes apart (grey for modes 0 and 2, blue for mode 1).
constexpr int kWizardPanelTop = 256;
constexpr int kWizardPanelWidth = 470;
constexpr int kWizardPanelHeight = 224;
constexpr int kWizardShadowOffset = 8;
constexpr int kWizardTextInset = 16;
constexpr int kWizardButtonWidth = 150;
constexpr int kWizardButtonHeight = 26;
constexpr int kWelcomeTop = 80;
constexpr int kWelcomeMinHeight = 60;
constexpr int kHiddenTop = 2000;
constexpr TColor kWizardGrey = 0xF7F7F4;
constexpr TColor kWizardBlue = 0xEAF8FF;

// Width of the progress panel whenever its position is non-zero.
constexpr int kProgressPanelWidth = 100;
constexpr TColor kProgressColor = 0x800000;  // navy

// A glyph under the mouse: the same picture, lighter.
QImage HotGlyph(const QImage& AGlyph) {
  // A null image comes back untouched, so a missing icon file still yields a null pair entry.
  if (AGlyph.isNull()) return AGlyph;
  // Converted to ARGB32 so each scan line can be read and written as QRgb values.
  QImage hot = AGlyph.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < hot.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(hot.scanLine(y));
    for (int x = 0; x < hot.width(); ++x) {
      const QRgb p = line[x];
      // Each colour channel moves a quarter of the way towards 255 and alpha stays: red 100
      // becomes 100 + 155/4 = 138, while 255 stays 255.
      line[x] = qRgba(qRed(p) + (255 - qRed(p)) / 4, qGreen(p) + (255 - qGreen(p)) / 4, qBlue(p) + (255 - qBlue(p)) / 4,
                      qAlpha(p));
    }
  }
  return hot;
}

QString IconFile(const QString& AName, int ASize) {
  // The icon folder name is appended straight after GetProgramFolder() with no separator added;
  // size 16 and name "go-next" give ICONS/16/go-next.png under that folder.
  return GetProgramFolder() + kIconsFolder + QLatin1Char('/') + QString::number(ASize) + QLatin1Char('/') + AName +
         QStringLiteral(".png");
}

// Holds the 16- and 22-pixel files that exist; an empty name or no file at all gives a null icon,
// so the action shows no picture.
QIcon ActionIcon(const QString& AName) {
  QIcon icon;
  if (AName.isEmpty()) return icon;
  for (int size : {16, 22}) {
    const QString f = IconFile(AName, size);
    if (QFileInfo::exists(f)) icon.addFile(f, QSize(size, size));
  }
  return icon;
}

// A label fixed at the width of its text plus AExtra pixels.
void FitLabel(QLabel* ALabel, int AExtra) {
  // Width is measured from the current text, so it must be called again whenever the text or font
  // changes.
  ALabel->setFixedWidth(ALabel->fontMetrics().horizontalAdvance(ALabel->text()) + AExtra);
}

// The picture above the wizard panel: a few snapshots of an album page.
QImage DrawWelcomePicture() {
  // A transparent 300 by 160 canvas; the cards are drawn in array order, so the last one lies on
  // top.
  QImage pic(300, 160, QImage::Format_ARGB32_Premultiplied);
  pic.fill(Qt::transparent);
  QPainter g(&pic);
  g.setRenderHint(QPainter::Antialiasing);
  // Position and size of each card's unrotated rectangle, its rotation in degrees, and the base
  // colour of its photo.
  const struct {
    int x, y, w, h;
    qreal a;
    QColor c;
  } cards[] = {
      {70, 40, 110, 82, -10, QColor(236, 196, 120)},
      {150, 30, 110, 82, 8, QColor(150, 196, 150)},
      {105, 62, 110, 82, -2, QColor(122, 160, 210)},
  };
  for (const auto& c : cards) {
    g.save();
    // Each card is drawn around its own centre so the rotation turns it in place; save and restore
    // keep one card's transform off the next.
    g.translate(c.x + c.w / 2, c.y + c.h / 2);
    g.rotate(c.a);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(0, 0, 0, 50));
    // A translucent shadow offset 4 right and 5 down from the card.
    g.drawRect(-c.w / 2 + 4, -c.h / 2 + 5, c.w, c.h);
    g.setBrush(Qt::white);
    g.setPen(QPen(QColor(200, 200, 200), 1));
    g.drawRect(-c.w / 2, -c.h / 2, c.w, c.h);
    QLinearGradient photo(0, -c.h / 2, 0, c.h / 2);
    photo.setColorAt(0, c.c.lighter(135));
    photo.setColorAt(1, c.c.darker(115));
    g.setPen(Qt::NoPen);
    g.setBrush(photo);
    // The photo leaves a 6-pixel border at the top and sides and 16 at the bottom; an 82-pixel
    // card gets a 60-pixel-high photo.
    const QRectF inner(-c.w / 2 + 6, -c.h / 2 + 6, c.w - 12, c.h - 22);
    g.drawRect(inner);
    // Hills and a sun, so each card reads as a photograph.
    QPainterPath hills;
    hills.moveTo(inner.bottomLeft());
    hills.lineTo(inner.left() + inner.width() * 0.35, inner.center().y());
    hills.lineTo(inner.left() + inner.width() * 0.6, inner.bottom() - inner.height() * 0.25);
    hills.lineTo(inner.left() + inner.width() * 0.8, inner.center().y() - inner.height() * 0.1);
    hills.lineTo(inner.bottomRight());
    hills.closeSubpath();
    g.setBrush(c.c.darker(150));
    g.drawPath(hills);
    g.setBrush(QColor(255, 244, 200));
    g.drawEllipse(QPointF(inner.right() - 14, inner.top() + 12), 6, 6);
    g.restore();
  }
  return pic;
}

// The order is that of the picture controls' tools: CreateComponents appends each glyph followed
// by its lighter copy, so entry 2k of imgImageTools is tool k and 2k+1 its hot form.
const char* const kToolGlyphs[] = {"zoom-fit-best",         "zoom-original",       "zoom-in",        "zoom-out",
                                   "applications-graphics", "document-properties", "document-print", "mail-send"};
const char* const kPadlockIcon = "emblem-readonly";
const char* const kAlbumIcon = "x-office-address-book";
const char* const kPageIcon = "x-office-document";
const char* const kCategoryIcon = "folder";
const char* const kPreviousIcon = "go-previous";
const char* const kNextIcon = "go-next";

// The headers that DisableMenus and EnableMenus switch; maView is not among them, so the View menu
// stays usable while the others are off.
bool IsTopHeader(TMainAction AId) {
  return AId == maFile || AId == maAlbum || AId == maImage || AId == maPage || AId == maHelp || AId == maTools;
}

}  // namespace

// ------------------------------------------------------------------ clipboard

bool TCopyPict::HoldsExistingPicture() const {
  // True only for a copy mode other than 0, a bare file name with no folder part, and a file that
  // still exists in the images folder.
  return Mode != 0 && IsBareFileName(FileName) && QFileInfo::exists(GetImageFilePath(FileName));
}

// ------------------------------------------------------------------ progress panel

TStatusProgress::TStatusProgress(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("StatusProgress"));
  // Zero width keeps the panel invisible until SetPosition receives a non-zero position.
  setFixedWidth(0);
}

void TStatusProgress::SetPosition(int APosition) {
  // An unchanged position does nothing, so repeated reports of the same value cause no repaint.
  if (APosition == FPosition) return;
  FPosition = APosition;
  // Position 0 hides the panel by giving it zero width; any other value shows it at the fixed
  // width.
  setFixedWidth(APosition != 0 ? kProgressPanelWidth : 0);
  // Painted at the next turn of the event loop, with whatever else changed
  // meanwhile: painting here painted the whole window once more for every
  // picture of a page that came in.
  update();
}

QRect TStatusProgress::BarRect(int APanelWidth, int ABarHeight, int APosition) {
  // A negative position gives a null rectangle, which paintEvent skips.
  if (APosition < 0) return QRect();
  // The bar spans from x 3 to a right edge scaled by the percentage: panel width 100 at 50 gives
  // right = 3 + 97*50/100 = 51, a bar from x 3 to 50 and y 5 to height-4; at 0 the rectangle is
  // invalid and nothing is filled.
  const int right = 3 + (APanelWidth - 3) * APosition / 100;
  return QRect(QPoint(3, 5), QPoint(right - 1, ABarHeight - 3 - 1));
}

void TStatusProgress::paintEvent(QPaintEvent*) {
  // Zero width means the panel is hidden.
  if (width() <= 0) return;
  QPainter g(this);
  g.fillRect(QRect(QPoint(3, 3), QPoint(width() - 1, height() - 2)), wincolor::ToQColor(gSkinStaBar));
  const QRect bar = BarRect(width(), height(), FPosition);
  // Navy, unless the skin's status bar is dark itself.
  const QColor panel = wincolor::ToQColor(gSkinStaBar);
  // ReadableTextOn gives a colour that contrasts with the panel; if that colour is light the panel
  // must be dark, so the bar uses it instead of the fixed navy.
  const QColor fill = ReadableTextOn(panel).lightness() > 128 ? ReadableTextOn(panel) : wincolor::ToQColor(kProgressColor);
  if (bar.isValid()) g.fillRect(bar, fill);
}

// ------------------------------------------------------------------ creation

TfMain::TfMain(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("fMain"));
  // Woken by the user, the window does not wait out other programs' long
  // turns.
  ShortenThisThreadsTurns();
  // The widgets are built first because FormCreate reads and changes them (actions, cool bar,
  // wizard shapes).
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
}

TfMain::~TfMain() {
  // No page is built any more while the window's parts go.
  if (FPageSteps) FPageSteps->Stop();
  // Released only after the page steps have stopped, so no step is left using it.
  FCanvasBuild.reset();
  // The settings written beside the window (the start counters) are on the
  // disc before the window goes: their answer comes to it, and the program
  // ends after it.
  TIniFile::WaitForWritesBeside();
  // FormDestroy guards itself with FFormDestroyed, so its work happens once even if it already
  // ran.
  FormDestroy();
  EndWindowHandlers(this);
  if (fMain == this) fMain = nullptr;
}

// Order matters: menus and tool bars look actions up through Action(), so CreateActions must run
// before them.
void TfMain::CreateComponents() {
  resize(1024, 740);
  ClientArea = new QWidget(this);
  ClientArea->setObjectName(QStringLiteral("ClientArea"));
  // An opaque white client area gives the page surface a white ground where no picture covers it.
  ClientArea->setAutoFillBackground(true);
  QPalette pal = ClientArea->palette();
  pal.setColor(QPalette::Window, Qt::white);
  ClientArea->setPalette(pal);
  setCentralWidget(ClientArea);

  // The page surface first, so everything else lies over it.
  imgBackground = new TqivImage_PV(ClientArea);
  imgBackground->setObjectName(QStringLiteral("imgBackground"));
  imgBackground->SetStretch(true);
  imgBackground->setContextMenuPolicy(Qt::CustomContextMenu);

  CoolBar = new TCoolBar(ClientArea);
  CoolBar->setObjectName(QStringLiteral("CoolBar"));
  imgCaption = new TqivImage_PV(CoolBar);
  imgCaption->setObjectName(QStringLiteral("imgCaption"));
  imgCaption->setGeometry(0, 0, kHeadersWidth, kCaptionBarHeight);
  panHeaders = new TqivPanel_PV(CoolBar);
  panHeaders->setObjectName(QStringLiteral("panHeaders"));
  panHeaders->setGeometry(0, 0, kHeadersWidth, kCaptionBarHeight);
  // Each header label starts 10 pixels wide at x 0; UpdateHeaders later fits its width to its text
  // and places it.
  auto header = [this](TqivLabel_PV*& ALabel, const char* AName, bool ABold) {
    ALabel = new TqivLabel_PV(panHeaders);
    ALabel->setObjectName(QString::fromLatin1(AName));
    ALabel->setTextFormat(Qt::PlainText);
    ALabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ALabel->setGeometry(0, 0, 10, kCaptionBarHeight);
    if (ABold) {
      QFont f = ALabel->font();
      f.setBold(true);
      ALabel->setFont(f);
    }
  };
  header(lblAlbumCaption, "lblAlbumCaption", false);
  // Caption labels take their text from language keys; the bold name labels are filled by
  // UpdateHeaders.
  lblAlbumCaption->CaptionKey()->SetKey(124);
  header(lblHeadAlbumName, "lblHeadAlbumName", true);
  header(lblPageCaption, "lblPageCaption", false);
  lblPageCaption->CaptionKey()->SetKey(126);
  header(lblHeadPageName, "lblHeadPageName", true);
  header(lblThemeCaption, "lblThemeCaption", false);
  lblThemeCaption->CaptionKey()->SetKey(936);
  header(lblHeadThemeName, "lblHeadThemeName", true);

  CreateWizard();

  StatusBar = new TqivStatusBar_PV(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusBar->setSizeGripEnabled(false);
  // The progress panel is added first so it sits at the left, ahead of the text.
  StatusProgress = new TStatusProgress(StatusBar);
  StatusInfo = new QLabel(StatusBar);
  StatusInfo->setTextFormat(Qt::PlainText);
  StatusInfo->setObjectName(QStringLiteral("StatusInfo"));
  StatusInfo->setTextFormat(Qt::PlainText);
  StatusBar->addWidget(StatusProgress);
  // A long line is cut at the window's edge rather than widening it.
  StatusInfo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  StatusInfo->setMinimumWidth(0);
  StatusBar->addWidget(StatusInfo, 1);
  setStatusBar(StatusBar);

  CreateActions();
  CreateMenus();
  CreateToolBars();

  // The tool glyphs of the picture controls, in the order the controls ask for them.
  for (const char* name : kToolGlyphs) {
    // A missing icon file gives a null image, and HotGlyph passes that through, so the normal/hot
    // pairs stay aligned.
    const QImage glyph = IconImage(QString::fromLatin1(name), 16);
    imgImageTools << glyph << HotGlyph(glyph);
  }

  // Single-shot 200 ms timer started by FormShow; timParamsTimer runs the start-up work after the
  // window is up.
  timParams = new QTimer(this);
  timParams->setObjectName(QStringLiteral("timParams"));
  timParams->setInterval(200);
  timParams->setSingleShot(true);
  // Exceptions are turned into a message here so none leaves the Qt slot.
  connect(timParams, &QTimer::timeout, this, [this] {
    try {
      timParamsTimer();
    } catch (const std::exception& e) {
      seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
    }
  });

  // A right-click on the page surface opens the page pop-up menu at the pointer.
  connect(imgBackground, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { PopMenuPage->popup(imgBackground->mapToGlobal(pos)); });
  InstallSurfaceEvents();
}

// All wizard parts start hidden, the shapes parked at kHiddenTop; ShowWizard places and shows
// them.
void TfMain::CreateWizard() {
  imgWelcome = new TqivImage_PV(ClientArea);
  imgWelcome->setObjectName(QStringLiteral("imgWelcome"));
  imgWelcome->SetCenter(true);
  imgWelcome->SetPicture(DrawWelcomePicture());
  imgWelcome->setAttribute(Qt::WA_TranslucentBackground);
  imgWelcome->hide();

  shpWizBck = new TqivShape_PV(ClientArea);
  shpWizBck->setObjectName(QStringLiteral("shpWizBck"));
  shpWizBck->SetShape(stRoundRect);
  shpWizBck->SetPenStyle(Qt::NoPen);
  shpWizBck->SetBrushColor(0xB4B4B4);
  shpWizBck->setGeometry(0, kHiddenTop, kWizardPanelWidth, kWizardPanelHeight);
  shpWizBck->hide();

  shpWizPan = new TqivShape_PV(ClientArea);
  shpWizPan->setObjectName(QStringLiteral("shpWizPan"));
  shpWizPan->SetShape(stRoundRect);
  shpWizPan->SetPenColor(0x9C8C7C);
  shpWizPan->SetBrushColor(kWizardGrey);
  shpWizPan->setGeometry(0, kHiddenTop, kWizardPanelWidth, kWizardPanelHeight);
  shpWizPan->hide();

  lblWizTxt = new TqivLabel_PV(ClientArea);
  lblWizTxt->setObjectName(QStringLiteral("lblWizTxt"));
  lblWizTxt->setTextFormat(Qt::PlainText);
  lblWizTxt->setWordWrap(true);
  lblWizTxt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The text area is the panel less insets: 470 - 32 - 4 = 434 wide and 224 - 16 - 26 - 18 = 164
  // high, leaving room for the button below.
  lblWizTxt->resize(kWizardPanelWidth - 2 * kWizardTextInset - 4,
                    kWizardPanelHeight - kWizardTextInset - kWizardButtonHeight - 18);
  lblWizTxt->hide();

  btnWiz = new TqivButton_PV(ClientArea);
  btnWiz->setObjectName(QStringLiteral("btnWiz"));
  btnWiz->resize(kWizardButtonWidth, kWizardButtonHeight);
  btnWiz->hide();
  // The button's command depends on FWizMod, set by WizardsManager.
  connect(btnWiz, &QPushButton::clicked, this, [this] {
    try {
      btnWizClick();
    } catch (const std::exception& e) {
      seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
    }
  });
}

// One action per row of the main action table, with text and hint from language keys, shortcut,
// icon and check state.
void TfMain::CreateActions() {
  for (const TMainActionDef& d : MainActionTable()) {
    auto* a = new TqivAction_PV(this);
    a->setObjectName(QString::fromLatin1(d.Name));
    a->CaptionKey()->SetKey(d.CaptionKey);
    a->HintKey()->SetKey(d.HintKey);
    if (d.Shortcut) a->setShortcut(QKeySequence(d.Shortcut));
    a->setIcon(ActionIcon(QString::fromLatin1(d.Icon)));
    a->setCheckable(d.Checkable);
    // Each action is stored twice: in its named member through the row's pointer-to-member, and in
    // FActions by id, which ApplyMenuStates, DisableMenus and EnableMenus walk by index.
    this->*(d.Field) = a;
    FActions[size_t(d.Id)] = a;
    // Printing the page waits for the first page with pictures.
    if (d.Id == maPage_Print) a->setEnabled(false);
    // Header rows get no handler; they only carry the menus NewMenu attaches.
    if (d.Header) continue;
    const TMainAction id = d.Id;
    connect(a, &QAction::triggered, this, [this, a, id](bool checked) {
      // A check mark changes only through the command itself.
      if (a->isCheckable()) a->setChecked(!checked);
      RunAction(id);
    });
    // Shortcuts work wherever the focus is in the window.
    addAction(a);
  }
}

// The menu's object name is "mnu" followed by the header's table name with its first three
// characters dropped.
QMenu* TfMain::NewMenu(TMainAction AHeader, std::initializer_list<int> AItems) {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("mnu") + QString::fromLatin1(MainActionDef(AHeader).Name).mid(3));
  for (int item : AItems) {
    // A negative item stands for a separator; any other value is a TMainAction id.
    if (item < 0)
      menu->addSeparator();
    else
      menu->addAction(Action(TMainAction(item)));
  }
  // Attaching the menu to the header action makes that action show as a sub-menu wherever it is
  // added, in the menu bar or in another menu.
  Action(AHeader)->setMenu(menu);
  return menu;
}

void TfMain::CreateMenus() {
  // The separator marker; it cannot clash with an action id because item values below zero are
  // never treated as actions.
  constexpr int sep = -1;
  // Sub-menus of items such as maImage_NewImages and maPage_Back; the same header actions appear
  // below inside the Image and Page menus and in the pop-ups.
  NewMenu(maImage_NewImages, {maImage_New, maImage_AddFolder, maImage_Twain});
  NewMenu(maImage_IncZoom,
          {maImage_Inc10, maImage_Inc25, maImage_Inc40, maImage_Inc50, maImage_Inc60, maImage_Inc75, maImage_Inc90});
  NewMenu(maImage_DecZoom,
          {maImage_Dec10, maImage_Dec25, maImage_Dec40, maImage_Dec50, maImage_Dec60, maImage_Dec75, maImage_Dec90});
  NewMenu(maPage_New, {maPage_Append, maPage_Insert});
  NewMenu(maPage_Back, {maPage_SetBack, maPage_RemoveBack, sep, maPage_SimpleBack, maPage_StretchBack,
                        maPage_MosaicBack, sep, maPage_ModBack, maPage_ExportBack, maPage_ConvertImage});

  NewMenu(maFile, {maFile_Settings, maMaintenance, sep, maFile_Exit});
  NewMenu(maAlbum, {maAlbum_New, maAlbum_ViewList, maAlbum_Properties, maAlbum_PageOrder, maAlbum_ImageList, sep,
                    maAlbum_ExportPvpk, maAlbum_ExportFolder, sep, maAlbum_Remove});
  NewMenu(maPage, {maPage_New, maPage_ViewList, maPage_Previous, maPage_Next, sep, maPage_Properties, maPage_Back,
                   maPage_ReorganizeImages, maPage_MoveTo, sep, maPage_Print, maPage_MailPage, sep, maPage_Remove});
  NewMenu(maImage, {maImage_NewImages,    sep, maImage_Cut,         maImage_Copy,        maImage_Paste,
                    maImage_Remove,       sep, maImage_IncZoom,     maImage_DecZoom,     maImage_RealSize,
                    maImage_RespectRatio, sep, maImage_ModImg,      maImage_ChangeImage, maImage_Properties,
                    maImage_ConvertBack,  sep, maImage_ExportImage, maImage_Print,       maImage_MailImage});
  NewMenu(maTools, {maTool_Browser, maTool_FullScreen, maTool_SlideShow, sep, maTool_ExportWebSite, maTool_ExportAlbum,
                    maTool_ImportAlbum, maTool_ExportImages, sep, maTool_Backup});
  NewMenu(maView, {maView_MaximizeWindow, maView_RestoreWindow, sep, maView_VisibleToolBar, maView_VisibleExplorer});
  NewMenu(maHelp, {maHelp_File, maHelp_Faq, sep, maHelp_WebSite, maHelp_ReportProblem, sep, maHelp_About});

  mnuMainMenu = new QMenuBar(this);
  mnuMainMenu->setObjectName(QStringLiteral("mnuMainMenu"));
  // The order of this list is the order of the menu bar.
  for (TMainAction h : {maFile, maAlbum, maPage, maImage, maTools, maView, maHelp}) mnuMainMenu->addAction(Action(h));
  setMenuBar(mnuMainMenu);

  PopMenuPage = new QMenu(this);
  PopMenuPage->setObjectName(QStringLiteral("PopMenuPage"));
  // Items are cast to int so the separator marker fits in the same list.
  for (int item : {int(maImage_NewImages), int(maImage_Paste), sep, int(maPage_Properties), int(maPage_Back),
                   int(maPage_ReorganizeImages), sep, int(maPage_New), int(maPage_Previous), int(maPage_Next), sep,
                   int(maPage_Print), int(maPage_MailPage)}) {
    if (item < 0)
      PopMenuPage->addSeparator();
    else
      PopMenuPage->addAction(Action(TMainAction(item)));
  }
  PopMenuImage = new QMenu(this);
  PopMenuImage->setObjectName(QStringLiteral("PopMenuImage"));
  for (int item : {int(maImage_Cut), int(maImage_Copy), int(maImage_Paste), int(maImage_Remove), sep,
                   int(maImage_IncZoom), int(maImage_DecZoom), int(maImage_RealSize), int(maImage_RespectRatio), sep,
                   int(maImage_ModImg), int(maImage_ChangeImage), int(maImage_Properties), int(maImage_ConvertBack),
                   sep, int(maImage_ExportImage), int(maImage_Print), int(maImage_MailImage)}) {
    if (item < 0)
      PopMenuImage->addSeparator();
    else
      PopMenuImage->addAction(Action(TMainAction(item)));
  }
  // These two pop-up menus are created empty here.
  popDynLPage = new QMenu(this);
  popDynLPage->setObjectName(QStringLiteral("popDynLPage"));
  popDynLAlb = new QMenu(this);
  popDynLAlb->setObjectName(QStringLiteral("popDynLAlb"));
  ConnectAlbumCommands();
}

void TfMain::CreateToolBars() {
  // Each bar records its actions in FToolBarActions in creation order, so index 0 to 3 matches
  // tooAlbum, tooPage, tooPicture, tooTools, the order FitToolBars uses for its bars array.
  auto bar = [this](TqivToolBar_PV*& ABar, const char* AName, std::initializer_list<TMainAction> AItems) {
    ABar = new TqivToolBar_PV(CoolBar);
    ABar->setObjectName(QString::fromLatin1(AName));
    ABar->setMovable(false);
    ABar->setFloatable(false);
    ABar->setIconSize(QSize(22, 22));
    ABar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    QList<QAction*> actions;
    for (TMainAction id : AItems) {
      ABar->addAction(Action(id));
      actions << Action(id);
      // Every button gets a fixed square size so FitToolBars can count each one as
      // kToolButtonWidth of room.
      if (QWidget* b = ABar->widgetForAction(Action(id))) b->setFixedSize(kToolButtonSize, kToolButtonSize);
    }
    FToolBarActions << actions;
  };
  bar(tooAlbum, "tooAlbum", {maAlbum_New, maAlbum_ViewList, maAlbum_Properties, maAlbum_ImageList});
  bar(tooPage, "tooPage",
      {maPage_Append, maPage_Previous, maPage_Next, maPage_ViewList, maPage_Properties, maPage_Print});
  bar(tooPicture, "tooPicture",
      {maImage_New, maImage_Cut, maImage_Copy, maImage_Paste, maImage_Remove, maImage_ModImg, maImage_Properties});
  bar(tooTools, "tooTools", {maTool_Browser, maTool_FullScreen, maTool_SlideShow, maTool_ExportWebSite, maHelp_File});

  // The overflow button holds the actions FitToolBars cannot place; the style sheet removes the
  // menu arrow indicator, and it stays hidden until something overflows.
  btnToolsMore = new QToolButton(CoolBar);
  btnToolsMore->setObjectName(QStringLiteral("btnToolsMore"));
  btnToolsMore->setArrowType(Qt::RightArrow);
  btnToolsMore->setAutoRaise(true);
  btnToolsMore->setPopupMode(QToolButton::InstantPopup);
  btnToolsMore->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
  btnToolsMore->setMenu(new QMenu(btnToolsMore));
  btnToolsMore->menu()->setObjectName(QStringLiteral("mnuToolsMore"));
  btnToolsMore->hide();
}

void TfMain::FormCreate() {
  // 1. References and state.
  FExplorer = nullptr;
  FBrowser = nullptr;
  FEnabledMenus = true;
  fMain = this;
  FLastBgColor = -1;
  FLastPictPath.clear();
  FLastPictPos.clear();
  FWindowActivated = false;
  FCopyImage = TCopyPict();
  FImportIndex = 1;
  FControlDisabled = false;
  FTwainBusy = false;
  FImportTwainCount = 0;
  // Paired with InstallSettingsHooks(false) in FormDestroy.
  InstallSettingsHooks(true);

  // 2. A later start hands its command line over through the instance guard.
  connect(AppInstanceListener(), &TAppInstanceListener::MessageReceived, this, [this](quint32 msg) {
    try {
      AppMessage(msg);
    } catch (const std::exception& e) {
      seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
    }
  });
  FCurAlbKey = -1;
  FCurPageKey = -1;
  FPasswordValide = true;
  // DM may be absent; the registration is undone in FormDestroy.
  if (DM) DM->SetExplorerHeaders(this);

  // 3. The skin.
  SetCoolBarGlyph(CoolBar);
  SetSkin(this);
  SetBitmapGlyph(imgCaption, 16);
  // The headers lie over the caption-bar picture, in a colour that reads on it.
  panHeaders->setAutoFillBackground(false);
  // The text colour is chosen from the mean colour of the skin's caption picture; an invalid mean
  // leaves the palette as it is.
  if (const QColor captionLook = MeanColor(GetSkinBitmap(16)); captionLook.isValid()) {
    QPalette hp = panHeaders->palette();
    hp.setColor(QPalette::WindowText, ReadableTextOn(captionLook));
    panHeaders->setPalette(hp);
  }
  for (TqivToolBar_PV* b : {tooAlbum, tooPage, tooPicture, tooTools})
    b->setStyleSheet(SkinMenuStyleSheet() + QStringLiteral("QToolBar { spacing: 2px; padding: 0px; margin: 0px; }"));

  // 4.
  FLockView = false;
  FLockedButton = false;
  FAllowSaveCanvas = false;

  // 5. Folders.
  fu_DeleteContentFolder(GetWorkFolder());
  FLastImagePath = QDir::rootPath();
  FLastBackPath = fu_GetMyDocumentsPath();
  // mkpath creates the images folder with any missing parents and does nothing when it exists.
  QDir().mkpath(GetImagesFolder());

  // 6.
  FirstShowEvent = true;

  // 7. What the user chose to see.
  const TIniFile ini(GetSettingsFile());
  actView_VisibleToolBar->setChecked(ini.ReadBool(kViewSection, QStringLiteral("ToolBar"), true));
  actView_VisibleExplorer->setChecked(ini.ReadBool(kViewSection, QStringLiteral("Explorer"), true));
  // SetToolBarVisible sets the cool bar height before SetPageAreas reads it for REAL_TOP, so this
  // order must stay.
  SetToolBarVisible(actView_VisibleToolBar->isChecked());
  SetPageAreas();

  // 8.
  ActiveImage = nullptr;
  ImgList.clear();
  // The wizard shapes go back to their parked position until ShowWizard places them.
  shpWizPan->move(shpWizPan->x(), kHiddenTop);
  shpWizBck->move(shpWizBck->x(), kHiddenTop);
  // With DM present this also runs WizardsManager and UpdateHeaders, so the wizard and header
  // widgets must already exist.
  UpdateMenuStates();
  FScrollingPage = false;

  // 9. Texts of other units in the user's language.
  RSC_STR_FILEUTIL_BYTE = gQivLang.Text(3047);
  RSC_STR_FILEUTIL_B = gQivLang.Text(470);
  RSC_STR_FILEUTIL_KB = gQivLang.Text(471);
  RSC_STR_FILEUTIL_MB = gQivLang.Text(472);
  RSC_STR_FILEUTIL_GB = gQivLang.Text(473);
  RSC_STR_MOVING_1001 = gQivLang.Text(474);
  RSC_STR_MOVING_1002 = gQivLang.Text(475);
  RSC_STR_MOVING_1003 = gQivLang.Text(476);
  RSC_STR_MOVING_1004 = gQivLang.Text(477);
  RSC_STR_MOVING_1005 = gQivLang.Text(478);
  RSC_STR_MOVING_1006 = gQivLang.Text(479);
  RSC_STR_MOVING_1007 = gQivLang.Text(480);
  RSC_STR_MOVING_1008 = gQivLang.Text(481);
  RSC_STR_MOVING_1009 = gQivLang.Text(482);
  RSC_STR_MOVING_1010 = gQivLang.Text(483);
  RSC_STR_MOVING_1011 = gQivLang.Text(484);
  RSC_STR_MOVING_1012 = gQivLang.Text(485);
  RSC_STR_MOVING_1013 = gQivLang.Text(486);
  RSC_STR_MOVING_1014 = gQivLang.Text(487);
  RSC_STR_MOVING_1015 = gQivLang.Text(488);
  RSC_STR_MOVING_1016 = gQivLang.Text(489);
  RSC_STR_MOVING_1017 = gQivLang.Text(490);
  RSC_STR_MOVING_1018 = gQivLang.Text(491);
  RSC_STR_MOVING_1019 = gQivLang.Text(492);
  RSC_STR_MOVING_1020 = gQivLang.Text(493);
  IMAGEUTIL_0001 = gQivLang.Text(494);
  IMAGEUTIL_0002 = gQivLang.Text(495);
  IMAGEUTIL_0003 = gQivLang.Text(496);
}

void TfMain::FormDestroy() {
  // Runs once: the destructor calls it and the guard stops any second run.
  if (FFormDestroyed) return;
  FFormDestroyed = true;
  // Each step has its own try so a failing settings write does not keep the canvas from being
  // cleared; errors are only logged since the window is going.
  try {
    TIniFile ini(GetSettingsFile());
    ini.WriteBool(kViewSection, QStringLiteral("ToolBar"), actView_VisibleToolBar->isChecked());
    ini.WriteBool(kViewSection, QStringLiteral("Explorer"), actView_VisibleExplorer->isChecked());
  } catch (const std::exception& e) {
    LogAppend(QString::fromUtf8(e.what()));
  }
  try {
    ClearCanvas();
    // The copied picture's moving image is owned by the window and freed here.
    delete FCopyImage.MovingImage;
    FCopyImage.MovingImage = nullptr;
  } catch (const std::exception& e) {
    LogAppend(QString::fromUtf8(e.what()));
  }
  ReleaseExplorer();
  InstallSettingsHooks(false);
  if (DM) DM->SetExplorerHeaders(nullptr);
}

// ------------------------------------------------------------------ show and close

void TfMain::FormShow() {
  // Only the first show opens an album; the title, timer start, fetches and maximising below run
  // on every non-spontaneous show.
  if (FirstShowEvent) {
    FirstShowEvent = false;
    TDM& dm = *DM;
    // Falls back to the album list only when albums exist; with none it does nothing and the
    // wizard offers a new album.
    auto albumListFallback = [this, &dm] {
      if (dm.ibAlbum.IsEmpty()) return;
      ShowAlbumList(false);
      ShowTipsReadOnly();
    };
    // A key of -1 means no album was chosen, which leads to creating one.
    const int key = AlbumListOpen();
    if (key == -1) {
      dm.ibAlbum.Append();
      // The new row's key is read before the properties dialog so the row can be found again after
      // the commit and reopen.
      const int newKey = dm.ibAlbumALBUM_KEY->AsInteger();
      if (ShowAlbumProp(true, true)) {
        dm.Commit();
        dm.ibAlbum.Close();
        // After committing, the table is reopened and fully fetched, then the new album is located
        // by its key; not finding it shows an error and falls back to the list.
        dm.ibAlbum.Open();
        dm.ibAlbum.FetchAll();
        if (!dm.ibAlbum.Locate(QStringLiteral("ALBUM_KEY"), newKey)) {
          ShowTips(TYPE_MSG_ERROR, gQivLang.Text(1373), 0x9000055, false);
          albumListFallback();
        }
      } else {
        albumListFallback();
      }
    } else if (dm.ibAlbum.Locate(QStringLiteral("ALBUM_KEY"), key)) {
      dm.ibPage.First();
      dm.ibPicture.First();
      ValidateSecurity();
    } else {
      ShowTips(TYPE_MSG_ERROR, gQivLang.Text(1376), 0x9000056, false);
    }
  }

  const QString title =
      gQivLang.Text(260) + QLatin1Char(' ') + PV_SOFT_VERSION + QStringLiteral(" - ") + gQivLang.Text(257);
  setWindowTitle(title);

  // The start-up work, with this start's own command line, runs first; a
  // hand-over arriving before it waits its turn.
  SetHandOverPending(true);
  // timParamsTimer fires 200 ms later; the pending flag makes a hand-over that arrives meanwhile
  // wait until then.
  timParams->start();

  DM->ibAlbum.FetchAll();
  DM->ibPage.FetchAll();
  DM->ibPicture.FetchAll();
  UpdateMenuStates();
  RefreshXPLook();
  setWindowState(windowState() | Qt::WindowMaximized);
}

bool TfMain::FormCloseQuery() {
  // Animations and detail panels stop before the question so nothing moves behind it.
  DisableAnimations();
  HideDetailPanels();
  // Answering no returns false and closeEvent ignores the close.
  if (!Ask(this, gQivLang.Text(143), gQivLang.Text(142), amYesNo)) return false;
  // A hand-over that waited behind the question stays for the next start.
  FQuitting = true;
  // Saving happens only when the album has a page to save.
  FExplorerBuilt = false;
  if (DM && !DM->ibPage.IsEmpty()) SaveCanvas();
  return true;
}

void TfMain::showEvent(QShowEvent* e) {
  // The first window centred on the screen, so the start-up album chooser,
  // centred on it, opens in the middle of any screen.
  PlaceAsShown(this, e);
  QMainWindow::showEvent(e);
  // Spontaneous shows come from the window system, for example restoring from minimised; only
  // shows requested by the program run FormShow.
  if (e->spontaneous()) return;
  try {
    FormShow();
  } catch (const std::exception& ex) {
    seams::Ui().ShowMessage(QString::fromUtf8(ex.what()));
  }
}

void TfMain::closeEvent(QCloseEvent* e) {
  bool allow = false;
  try {
    allow = FormCloseQuery();
  } catch (const std::exception& ex) {
    seams::Ui().ShowMessage(QString::fromUtf8(ex.what()));
    // A failure in the close question still lets the window close, so an exception cannot keep it
    // open.
    allow = true;
  }
  if (allow)
    e->accept();
  else
    e->ignore();
}

void TfMain::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  LayoutClient();
  // WizardsManager dereferences DM, so it only runs once DM exists.
  if (!DM) return;
  try {
    WizardsManager();
  } catch (const std::exception& ex) {
    seams::Ui().ShowMessage(QString::fromUtf8(ex.what()));
  }
}

bool TfMain::event(QEvent* e) {
  // Activation is handled and then still passed on to QMainWindow.
  if (e->type() == QEvent::WindowActivate) FormActivate();
  if (e->type() == QEvent::StatusTip) {
    try {
      DisplayHint(static_cast<QStatusTipEvent*>(e)->tip());
    } catch (const std::exception& ex) {
      LogAppend(QString::fromUtf8(ex.what()));
    }
    // The tip is consumed so QMainWindow does not also write it to its status bar; an empty tip,
    // sent as the pointer leaves an item, restores the page's line through DisplayHint.
    return true;
  }
  return QMainWindow::event(e);
}

// ------------------------------------------------------------------ layout

void TfMain::LayoutClient() {
  const int w = ClientArea->width();
  // The cool bar keeps its own height (full or without tools) and takes the full width; the page
  // surface fills the rest, never below zero height.
  CoolBar->setGeometry(0, 0, w, CoolBar->height());
  imgBackground->setGeometry(0, CoolBar->height(), w, qMax(0, ClientArea->height() - CoolBar->height()));
  FitToolBars();
}

void TfMain::SetToolBarVisible(bool AVisible) {
  TqivToolBar_PV* bars[] = {tooAlbum, tooPage, tooPicture, tooTools};
  if (!AVisible) {
    CoolBar->resize(CoolBar->width(), PV_COOLBAR_HEIGHT_NO_TOOLS);
    for (TqivToolBar_PV* b : bars) b->setVisible(false);
    // The overflow button is hidden here because FitToolBars returns at once while the cool bar is
    // short.
    btnToolsMore->hide();
  } else {
    CoolBar->resize(CoolBar->width(), PV_COOLBAR_HEIGHT);
    for (TqivToolBar_PV* b : bars) b->setVisible(true);
  }
  LayoutClient();
}

void TfMain::FitToolBars() {
  // Only a cool bar at full height shows tool bars, so there is nothing to fit otherwise.
  if (CoolBar->height() != PV_COOLBAR_HEIGHT) return;
  TqivToolBar_PV* bars[] = {tooAlbum, tooPage, tooPicture, tooTools};
  const int right = CoolBar->width();
  int needed = kToolBarLeft;
  // Room for every button and bar: with 4, 6, 7 and 5 buttons that is 9 + 22*30 + 4*12 = 717, so a
  // narrower cool bar overflows.
  for (const QList<QAction*>& actions : FToolBarActions) needed += int(actions.size()) * kToolButtonWidth + kToolBarExtra;
  const bool overflow = needed > right;
  // Room for the overflow button when some buttons will not fit.
  const int limit = overflow ? right - kToolBarHeight - 2 : right;
  QList<QAction*> hidden;
  int left = kToolBarLeft;
  for (int i = 0; i < 4; ++i) {
    const QList<QAction*>& actions = FToolBarActions[i];
    int fit = int(actions.size());
    // Buttons that fit before limit, bounded to the bar's count; with limit 560 the album bar fits
    // 4 (left 141), the page bar 6 (left 333), the picture bar 7 (left 555), and the tools bar
    // (560-555-12)/30 truncates to 0, so all five tool commands go to the overflow menu.
    if (overflow) fit = qBound(0, (limit - left - kToolBarExtra) / kToolButtonWidth, fit);
    if (!hidden.isEmpty()) fit = 0;  // the order of the commands stays as on a wide screen
    const QList<QAction*> shown = actions.mid(0, fit);
    // Rebuilt only when the shown actions change, so plain resizes do not recreate buttons; new
    // buttons need their fixed size set again.
    if (bars[i]->actions() != shown) {
      bars[i]->clear();
      for (QAction* a : shown) {
        bars[i]->addAction(a);
        if (QWidget* b = bars[i]->widgetForAction(a)) b->setFixedSize(kToolButtonSize, kToolButtonSize);
      }
    }
    hidden << actions.mid(fit);
    const int width = fit > 0 ? fit * kToolButtonWidth + kToolBarExtra : 0;
    bars[i]->setGeometry(left, kToolBarTop, width, kToolBarHeight);
    bars[i]->setVisible(fit > 0);
    left += width;
  }
  QMenu* more = btnToolsMore->menu();
  more->clear();
  for (QAction* a : hidden) more->addAction(a);
  // The overflow button sits right after the last shown bar but never past the cool bar's right
  // edge.
  btnToolsMore->setGeometry(qMin(left, right - kToolBarHeight) , kToolBarTop, kToolBarHeight, kToolBarHeight);
  btnToolsMore->setVisible(!hidden.isEmpty());
}

void TfMain::SetPageAreas() {
  // REAL_TOP follows the current cool bar height, so it must be set again after the tool bars are
  // shown or hidden.
  REAL_TOP = CoolBar->y() + CoolBar->height();
  REAL_LEFT = 0;
  REAL_BOTTOM = 987;
}

// 0 while the tool bars show; otherwise the height they gave up.
int TfMain::GetImageRealTop() const { return CoolBar->height() == PV_COOLBAR_HEIGHT ? 0 : kHiddenToolBarsOffset; }

void TfMain::RefreshXPLook() {
  const QString sheet = SkinMenuStyleSheet();
  mnuMainMenu->setStyleSheet(sheet);
  // findChildren searches recursively, so the pop-ups, sub-menus and the overflow button's menu
  // get the skin style too.
  for (QMenu* m : findChildren<QMenu*>()) m->setStyleSheet(sheet);
}

// ------------------------------------------------------------------ headers and status bar

void TfMain::UpdateHeaders() {
  // The header panel goes back to its full fixed width before the labels are laid out.
  panHeaders->resize(kHeadersWidth, panHeaders->height());
  TqivLabel_PV* all[] = {lblAlbumCaption, lblHeadAlbumName, lblPageCaption,
                         lblHeadPageName, lblThemeCaption,  lblHeadThemeName};
  for (TqivLabel_PV* l : all) l->setAttribute(Qt::WA_TranslucentBackground);
  for (TqivLabel_PV* l : {lblAlbumCaption, lblPageCaption, lblThemeCaption}) FitLabel(l, kCaptionExtra);

  // Without albums or pages the name labels show fallback language texts.
  const bool albums = DM && !DM->ibAlbum.IsEmpty();
  const bool pages = albums && !DM->ibPage.IsEmpty();
  lblHeadAlbumName->setText(albums ? DM->ibAlbumNAME->AsString() : gQivLang.Text(921));
  lblHeadPageName->setText(pages ? DM->ibPageNAME->AsString() : gQivLang.Text(172));
  const QString theme = albums ? DM->ibAlbumALBUMTHEME->AsString() : QString();
  lblHeadThemeName->setText(theme);
  // A blank theme hides both theme labels; they come last in the row, so hiding them leaves no
  // gap.
  const bool showTheme = !delphi::Trim(theme).isEmpty();
  lblThemeCaption->setVisible(showTheme);
  lblHeadThemeName->setVisible(showTheme);
  for (TqivLabel_PV* l : {lblHeadAlbumName, lblHeadPageName, lblHeadThemeName}) FitLabel(l, kNameExtra);

  // Labels are placed left to right from x 3, each one starting where the previous one ends.
  int left = kHeadersLeft;
  for (TqivLabel_PV* l : all) {
    l->move(left, 0);
    left += l->width();
  }
  UpdStatusBar();
}

void TfMain::UpdStatusBar() {
  QString text;
  if (DM && !DM->ibPage.IsEmpty()) {
    const QDate date = DM->ibPagePAGEDATE->AsDate();
    // A date is shown only when valid and its day number is not zero.
    if (date.isValid() && delphi::DateTimeToDouble(date.startOfDay()) != 0)
      text = gQivLang.Text(970) + QLatin1Char(' ') + ShortDateText(date);
    const QString desc = delphi::Trim(DM->ibPageDESCRIPTION->AsString());
    // Date and description are joined with ", "; either one alone shows by itself, and neither
    // gives an empty line.
    if (!desc.isEmpty()) text = text.isEmpty() ? desc : text + QStringLiteral(", ") + desc;
  }
  ShowOneLine(StatusInfo, text);
}

QString TfMain::StatusText() const { return StatusInfo->text(); }

void TfMain::DisplayHint(const QString& AHint) {
  // A blank hint, such as when the pointer leaves a menu item, brings back the page's own line.
  if (!delphi::Trim(AHint).isEmpty())
    ShowOneLine(StatusInfo, AHint);
  else
    UpdStatusBar();
}

// 0 hides the progress panel; other values show the bar at that percentage.
void TfMain::UpdateProgress(int APosition) { StatusProgress->SetPosition(APosition); }

// ------------------------------------------------------------------ wizard

void TfMain::WizardsManager() {
  TDM& dm = *DM;
  const bool albums = !dm.ibAlbum.IsEmpty();
  const bool readOnly = albums && dm.ibAlbumREADONLY->AsBoolean();
  const bool pages = albums && !dm.ibPage.IsEmpty();
  const bool pictures = pages && !dm.ibPicture.IsEmpty();
  const bool background = pages && !delphi::Trim(dm.ibPageBGPICTPATH->AsString()).isEmpty();
  // No wizard for a read-only album, an unvalidated password, or a page that already has pictures
  // or a background.
  if (readOnly || !FPasswordValide || (pages && (pictures || background))) {
    ShowWizard(false);
    return;
  }
  const QString para = QStringLiteral("\n\n");
  QString text;
  TColor color;
  int caption;
  // FWizMod records which case holds for btnWizClick: 0 for no album, 1 for an album without
  // pages, 2 for an empty page.
  if (!albums) {
    text = gQivLang.Text(175) + QLatin1Char(' ') + gQivLang.Text(176) + QLatin1Char(' ') + gQivLang.Text(177) +
           QLatin1Char(' ') + gQivLang.Text(178) + para + gQivLang.Text(179) + para + gQivLang.Text(180) + para +
           gQivLang.Text(181);
    color = kWizardGrey;
    caption = 191;  // dict: 191 192 193
    FWizMod = 0;
  } else if (!pages) {
    text = gQivLang.Text(182) + para + gQivLang.Text(183) + para + gQivLang.Text(184);
    color = kWizardBlue;
    caption = 192;
    FWizMod = 1;
  } else {
    text = gQivLang.Text(185) + para + gQivLang.Text(186) + para + gQivLang.Text(187);
    color = kWizardGrey;
    caption = 193;
    FWizMod = 2;
  }
  lblWizTxt->setText(text);
  shpWizPan->SetBrushColor(color);
  btnWiz->setText(gQivLang.Text(caption));
  ShowWizard(true);
}

void TfMain::ShowWizard(bool ShowFirst) {
  if (ShowFirst) {
    // The panel keeps its place when the window has room for it; a short
    // window (a small screen, a large scale factor) moves it up below the
    // tool bars, the welcome picture giving way first, so that its button
    // stays in reach.
    const int areaTop = CoolBar->y() + CoolBar->height();
    // lowest is the highest top that keeps panel and shadow inside the client area; with 700
    // pixels it is 700 - 224 - 8 - 4 = 464, so the panel stays at 256, while with 400 pixels it is
    // 164 and the panel moves up.
    const int lowest = ClientArea->height() - kWizardPanelHeight - kWizardShadowOffset - 4;
    const int top = qMax(areaTop + 4, qMin(kWizardPanelTop, lowest));
    // Centres the panel with its shadow; a 1000-pixel area gives b = (1000 - 470 + 8)/2 = 269, the
    // panel at x 265 and the shadow at 273, 8 pixels lower.
    const int b = qMax(4, (ClientArea->width() - shpWizPan->width() + kWizardShadowOffset) / 2);
    shpWizPan->move(b - 4, top);
    shpWizBck->move(b + 4, top + kWizardShadowOffset);
    lblWizTxt->move(b + 12, top + kWizardTextInset);
    const int welcomeTop = qMax(kWelcomeTop, areaTop + 4);
    // The picture fills what lies between its top and the panel: with the panel at 256 and the top
    // at 80 it gets 256 - 1 - 80 = 175 pixels.
    const int welcomeHeight = qMax(0, shpWizPan->y() - 1 - welcomeTop);
    const int welcomeWidth = shpWizPan->width();
    imgWelcome->setGeometry(shpWizPan->x() + (shpWizPan->width() - welcomeWidth) / 2, welcomeTop, welcomeWidth,
                            welcomeHeight);
    const int buttonTop = shpWizPan->y() + shpWizPan->height() - 10 - btnWiz->height();
    const int buttonLeft = shpWizPan->x() + shpWizPan->width() - 32 - btnWiz->width();
    // The button sits near the panel's lower right corner, then is clamped inside the client area
    // so it stays reachable.
    btnWiz->move(qMax(4, qMin(buttonLeft, ClientArea->width() - btnWiz->width() - 4)),
                 qMax(areaTop + 4, qMin(buttonTop, ClientArea->height() - btnWiz->height() - 4)));
    // Shown and raised in this order, so the button ends up above the panel and the panel above
    // its shadow.
    for (QWidget* w : std::initializer_list<QWidget*>{shpWizBck, shpWizPan, lblWizTxt, btnWiz}) {
      w->show();
      w->raise();
    }
    // Too little room for a picture worth showing: none.
    imgWelcome->setVisible(!FLockView && welcomeHeight >= kWelcomeMinHeight);
  } else {
    for (QWidget* w : std::initializer_list<QWidget*>{shpWizBck, shpWizPan, lblWizTxt, btnWiz, imgWelcome}) w->hide();
  }
  DrawBackground(ShowFirst);
}

void TfMain::btnWizClick() {
  // Commands go through RunAction, so the usual enabling and lock checks still apply.
  switch (FWizMod) {
    case 0:
      RunAction(maAlbum_New);
      break;
    case 1:
      RunAction(maPage_Append);
      break;
    case 2:
      RunAction(maImage_New);
      break;
    default:
      break;
  }
}

void TfMain::ShowTipsReadOnly() {
  if (!FLockView && DM && !DM->ibAlbum.IsEmpty() && DM->ibAlbumREADONLY->AsBoolean())
    ShowTips(TYPE_MSG_YOUKNOW, gQivLang.Text(229), 11, true);
}

// ------------------------------------------------------------------ commands

bool TfMain::ActionListExecute(TMainAction AId) {
  // Every command starts with the program folder as current directory, so relative paths resolve
  // there.
  QDir::setCurrent(GetProgramFolder());
  if (FControlDisabled) return false;
  // While the menus are off their commands stay off, shortcuts included.
  if (!FEnabledMenus && MainActionDef(AId).Category != mcView) return false;
  return true;
}

void TfMain::RunAction(TMainAction AId) {
  const TMainActionDef& d = MainActionDef(AId);
  TqivAction_PV* a = Action(AId);
  // Headers, unknown ids and disabled actions never run, which also holds for queued shortcuts and
  // the wizard button.
  if (!a || d.Header || !a->isEnabled()) return;
  // A command queued behind a quit signal (keys pressed ahead) never starts:
  // the program ends first.
  if (QuitRequested()) return;
  // A hand-over waits until the command is over (MainStartup.cpp).
  const TCommandScope command(*this);
  try {
    // Returning here skips the detail hiding below; it runs only after a command ran or failed.
    if (!ActionListExecute(AId)) return;
    // Rows without an Execute member do nothing beyond the checks.
    if (d.Execute) (this->*d.Execute)();
  } catch (const EIBError& e) {
    // The catalogue's disc refused a write (a page save on a full disc).
    if (e.SystemError() != 0)
      TWriteFailureReport().Show(e.SystemErrorFile(), e.SystemError());
    else
      seams::Ui().ShowMessage(e.Message());
  } catch (const EFileWriteError& e) {
    TWriteFailureReport().Show(e);
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  }
  // A picture's details belong to the pointer resting on it: a command that
  // took the pointer away (a dialog, a window) leaves none open behind it.
  for (TMovingImage* c : ImgList) c->HideDetailNow();
}

void TfMain::actFile_ExitExecute() {
  // Saves before close(), which still asks through closeEvent; answering no keeps the window with
  // the canvas already saved.
  if (DM && !DM->ibPage.IsEmpty()) SaveCanvas();
  close();
}

void TfMain::QuitWithoutQuestion() {
  // The same steps as a yes in FormCloseQuery without the question; hide() does not send a close
  // event, so closeEvent never asks.
  FQuitting = true;
  DisableAnimations();
  HideDetailPanels();
  FExplorerBuilt = false;
  if (DM && !DM->ibPage.IsEmpty()) SaveCanvas();
  hide();
}

bool TfMain::Quitting() const { return FQuitting || QuitRequested(); }

void TfMain::actView_MaximizeWindowExecute() {
  // Clears minimised so a minimised window comes back maximised.
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
}

void TfMain::actView_RestoreWindowExecute() {
  setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
}

void TfMain::actView_VisibleToolBarExecute() {
  // The page surface changes height with the cool bar, so the canvas is saved first and loaded
  // again at the new size.
  SaveCanvas();
  // The check mark is flipped here because the triggered handler undid Qt's own toggle.
  actView_VisibleToolBar->setChecked(!actView_VisibleToolBar->isChecked());
  SetToolBarVisible(actView_VisibleToolBar->isChecked());
  SetPageAreas();
  FDefaultWidth = imgBackground->width();
  FDefaultHeight = imgBackground->height();
  LoadCanvas();
}

void TfMain::actView_VisibleExplorerExecute() {
  // Creates or releases the explorer to match the new mark.
  actView_VisibleExplorer->setChecked(!actView_VisibleExplorer->isChecked());
  if (actView_VisibleExplorer->isChecked())
    CreateExplorer();
  else
    ReleaseExplorer();
}

// ------------------------------------------------------------------ enabling rules

// Read from the cursor's place, never by moving it: a move would post a page
// row being edited and make the picture table read its rows again.
bool TfMain::IsPageBof() {
  const TIBTable& page = DM->ibPage;
  // An empty table counts as both first and last; a record number of 1 or less is the first page.
  return page.IsEmpty() || page.RecNo() <= 1;
}

bool TfMain::IsPageEof() {
  const TIBTable& page = DM->ibPage;
  return page.IsEmpty() || page.RecNo() >= page.RecordCount();
}

TMenuInputs TfMain::MenuInputs() {
  TMenuInputs in;
  in.LockView = FLockView;
  in.LockedButton = FLockedButton;
  in.AlbLstLck = FAlbLstLck;
  // These fields come from the window alone; without DM the rest stay at their defaults.
  in.Controls = !ImgList.isEmpty();
  // A picture still on its way has nothing to copy, size or edit yet.
  in.Active = ActiveImage != nullptr && !AwaitsPicture(ActiveImage);
  in.ClipboardPicture = FCopyImage.HoldsExistingPicture();
  if (!DM) return in;
  TDM& dm = *DM;
  in.Albums = dm.ibAlbum.Active() && !dm.ibAlbum.IsEmpty();
  in.ReadOnly = in.Albums && dm.ibAlbumREADONLY->AsBoolean();
  in.Pages = in.Albums && dm.ibPage.Active() && !dm.ibPage.IsEmpty();
  in.PageCount = in.Pages ? dm.ibPage.RecordCount() : 0;
  in.Pictures = in.Pages && dm.ibPicture.Active() && !dm.ibPicture.IsEmpty();
  if (in.Pages) {
    in.Background = !delphi::Trim(dm.ibPageBGPICTPATH->AsString()).isEmpty();
    in.BgMode = dm.ibPageBGPICTSTRECH->AsString();
    // The cursor tests move the page cursor; they run only where the rules read them.
    if (!in.AlbLstLck && !in.LockView && !in.LockedButton) {
      in.FirstPage = IsPageBof();
      in.LastPage = IsPageEof();
    }
  }
  return in;
}

void TfMain::ApplyMenuStates(const TMenuStates& AStates) {
  for (int i = 0; i < maCount; ++i) {
    // Only entries that hold a value change an action; empty ones leave it as it is.
    if (AStates.Enabled[size_t(i)]) FActions[size_t(i)]->setEnabled(*AStates.Enabled[size_t(i)]);
    if (AStates.Checked[size_t(i)]) FActions[size_t(i)]->setChecked(*AStates.Checked[size_t(i)]);
  }
}

void TfMain::UpdateMenuStates() {
  // Without DM only the actions are updated, since the wizard and headers read the tables.
  ApplyMenuStates(ComputeMenuStates(MenuInputs()));
  if (!DM) return;
  WizardsManager();
  UpdateHeaders();
}

void TfMain::LockButtons(bool AState) {
  // The commands' new state is drawn at the next turn of the event loop:
  // turning it here let other input run inside the command that locks them.
  FLockedButton = AState;
  // Recomputing the states applies the lock to every command at once.
  UpdateMenuStates();
}

void TfMain::DisableMenus() {
  // Only the top headers are greyed; commands reached by shortcut are stopped by FEnabledMenus in
  // ActionListExecute.
  FEnabledMenus = false;
  for (int i = 0; i < maCount; ++i)
    if (IsTopHeader(TMainAction(i))) FActions[size_t(i)]->setEnabled(false);
}

void TfMain::EnableMenus() {
  FEnabledMenus = true;
  for (int i = 0; i < maCount; ++i)
    if (IsTopHeader(TMainAction(i))) FActions[size_t(i)]->setEnabled(true);
}

// ------------------------------------------------------------------ images

QImage TfMain::IconImage(const QString& AName, int ASize) {
  const QString f = IconFile(AName, ASize);
  // A missing file gives a null image rather than an error.
  return QFileInfo::exists(f) ? QImage(f) : QImage();
}

QImage TfMain::MainImage(int AIndex) {
  // Any index not listed gives a null image.
  switch (AIndex) {
    case 68:
      return IconImage(QString::fromLatin1(kPadlockIcon), 16);
    case 77:
      return IconImage(QString::fromLatin1(kAlbumIcon), 16);
    case 78:
      return IconImage(QString::fromLatin1(kPageIcon), 16);
    case 81:
      return IconImage(QString::fromLatin1(kCategoryIcon), 16);
    case 82:
      return IconImage(QString::fromLatin1(kPreviousIcon), 16);
    case 83:
      return IconImage(QString::fromLatin1(kNextIcon), 16);
    default:
      return QImage();
  }
}

QStringList TfMain::IconNames() {
  // Every icon name the window uses, in order of first appearance, with empty names and duplicates
  // left out.
  QStringList names;
  auto add = [&names](const char* AName) {
    const QString n = QString::fromLatin1(AName);
    if (!n.isEmpty() && !names.contains(n)) names << n;
  };
  for (const TMainActionDef& d : MainActionTable()) add(d.Icon);
  for (const char* n : kToolGlyphs) add(n);
  for (const char* n : {kPadlockIcon, kAlbumIcon, kPageIcon, kCategoryIcon, kPreviousIcon, kNextIcon}) add(n);
  return names;
}
