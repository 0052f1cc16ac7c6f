/*
 * A modal picture editor window wrapped around a TEditDocument, which holds the picture, the undo
 * stacks, the zone and the zoom. The constructor builds the actions, menus, tool bar, scrollable
 * view, three-panel status bar and a floating palette that reuses the same actions. Most picture
 * commands run through Command, which shows the working state, calls the document, then redraws
 * the view and refreshes the menus and status. The event filter sends mouse events on the view to
 * a hand drag, the marker zone or the magnifier, according to the checked selection mode.
 * PalettePlace and ToolWindowPlace compute screen positions for the palette and the tool windows.
 * EditPicture opens the editor on a file and, after a save, renews the picture's thumbnail.
 */
#include "wnd/pictures/editor/EditImage.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/forms/AskMsg.h"
#include "lib/forms/KnowMsg.h"
#include "lib/jpeg/JpegCodec.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "lib/lan/Typography.h"
#include "lib/skin/Skins.h"
#include "platform/Delphi.h"
#include "platform/IniFile.h"
#include "platform/Seams.h"
#include "wnd/album/About.h"
#include "wnd/pictures/editor/EditorGlyphs.h"
#include "wnd/pictures/editor/PreviewSelect.h"
#include "wnd/pictures/editor/tools/ToolOperations.h"
#include "wnd/pictures/editor/tools/ToolWindows.h"

// The editor that is open. FormCreate sets it, and the destructor clears it only while it still
// names this window, so an editor built later keeps its own pointer.
TfEditImage* fEditImage = nullptr;

namespace {

// Texts the editor looks up.
// dict: 1098 237 238 239 240 241 242 243 244 245 246 247 331 332 1472 26 122 226 227 228
constexpr int kRatioLabel = 1098;
constexpr int kReady = 237;
constexpr int kWorking = 238;
constexpr int kSaveTitle = 239;
constexpr int kSaveQuestion = 240;
constexpr int kCropNoZone = 241;
constexpr int kRedEyesNoZone = 1472;
constexpr int kAngleWithZone1 = 331;
constexpr int kAngleWithZone2 = 332;
constexpr int kEditorCaption = 26;
// Passed to ShowTips with the missing-file message in EditPicture.
constexpr int kMissingFileKey = 0x9000014;

// Caption and hint keys of the actions below, for the dictionary check.
// dict: 434 528 430 431 432 433 429 529 425 426 427 428 926 927 1061 1063 1062 689 690 691 692 1066 1068 1067
// dict: 1069 1070 1073 1074 1076 1078 1081 1082 1091 1092 1093 1094 1095 1096 1097 1071 1072 1075 1077 1079
// dict: 1080 1083 1084 1085 1086 1087 1088 1089 1090 1064 1120 1065 1119 435 436 437 454 455 450 451 452 453
// dict: 1117 1118 462 463 440 441 442 443 459 444 445 446 447 449 448 768 769 466 467 460 461 464 465 1471
// dict: 419 420 421 422 423 424 456 457 788 790 789 791 468 469 770 774 771 775 772 776 773 777 778 779 781
// dict: 780 438 439 782 783 784 785 786 787 1060
constexpr int kZoomSteps[7] = {10, 25, 40, 50, 60, 75, 90};
// Entry i of each of these four tables belongs to kZoomSteps[i]. The same step drives one increase
// action and one reduce action, each with its own caption and hint key.
constexpr int kZoomIncCaption[7] = {1070, 1073, 1074, 1076, 1078, 1081, 1082};
constexpr int kZoomIncHint[7] = {1091, 1092, 1093, 1094, 1095, 1096, 1097};
constexpr int kZoomDecCaption[7] = {1071, 1072, 1075, 1077, 1079, 1080, 1083};
constexpr int kZoomDecHint[7] = {1084, 1085, 1086, 1087, 1088, 1089, 1090};

// The settings section holding the two view toggles: FormCreate reads them and the destructor
// writes them back.
const QString kEditorSection = QStringLiteral("EDITOR");

// Removes accelerator ampersands and a trailing ellipsis, then trims. For example, "&About..."
// gives "About". Used for the window title and to skip hints that only repeat the caption.
QString Plain(const QString& ACaption) {
  QString s = ACaption;
  s.remove(QLatin1Char('&'));
  if (s.endsWith(QStringLiteral("..."))) s.chop(3);
  return s.trimmed();
}

// A menu heading action whose menu follows it.
QMenu* AttachMenu(QWidget* AParent, QAction* AHeading) {
  // The menu is parented to AParent, so the window deletes it. Any menu, menu bar or tool bar that
  // shows the heading action then opens this same menu.
  auto* menu = new QMenu(AParent);
  AHeading->setMenu(menu);
  return menu;
}

}  // namespace

// The components come first: FormCreate reads texts and settings into actions and panels that must
// already exist.
TfEditImage::TfEditImage(QWidget* parent) : TfSkinForm(parent) {
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
}

// Writes the two view toggles. The catch below keeps the destructor from throwing.
TfEditImage::~TfEditImage() {
  try {
    TIniFile ini(GetSettingsFile());
    ini.WriteBool(kEditorSection, QStringLiteral("actShowFloatingBar"), actShowFloatingBar->isChecked());
    ini.WriteBool(kEditorSection, QStringLiteral("actShowToolBar"), actShowToolBar->isChecked());
  } catch (const std::exception&) {
    // The view toggles are a convenience; a settings file that cannot be
    // written must not stop the window from closing.
  }
  // Deleted here, before the base destructor deletes the remaining children, and nulled so that
  // any later check of the pointer sees it gone.
  delete FEditFloatingBar;
  FEditFloatingBar = nullptr;
  if (fEditImage == this) fEditImage = nullptr;
}

// Each action is added to the window so that its shortcut works anywhere in it (WindowShortcut).
// The object name also selects the action's icon in CreateActions, so names must match the glyph
// names.
TqivAction_PV* TfEditImage::MakeAction(const char* AName, int ACaptionKey, int AHintKey, const char* ACaption,
                                       const QKeySequence& AShortcut) {
  auto* a = new TqivAction_PV(this);
  a->setObjectName(QString::fromLatin1(AName));
  a->CaptionKey()->SetKey(ACaptionKey);
  a->HintKey()->SetKey(AHintKey);
  a->setText(QString::fromUtf8(ACaption));
  // An empty key sequence leaves the action without a shortcut.
  if (!AShortcut.isEmpty()) {
    a->setShortcut(AShortcut);
    a->setShortcutContext(Qt::WindowShortcut);
  }
  addAction(a);
  // Hovering shows the hint in status panel 1, but only when there is a hint and it says more than
  // the caption stripped by Plain.
  connect(a, &QAction::hovered, this, [this, a] {
    if (StatusPanel[1] && !a->toolTip().isEmpty() && a->toolTip() != Plain(a->text()))
      StatusPanel[1]->setText(a->toolTip());
  });
  return a;
}

// Turns a std::exception from ABody into a message box. Other exception types pass through.
template <class F>
void TfEditImage::Guard(F ABody) {
  try {
    ABody();
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  }
}

// FCanClose also marks that no command is running, so a second command triggered during a long one
// returns here. On an exception, the catch restores the cursor before the message shows. The
// second EnableButtons below then does nothing, because FCanClose is true again. The view, menus
// and status are refreshed whether or not the body failed.
template <class F>
void TfEditImage::Command(F ABody) {
  if (!FCanClose) return;  // a command is already running
  DisableButtons();
  try {
    ABody();
  } catch (const std::exception& e) {
    EnableButtons();
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  }
  EnableButtons();
  RefreshView();
  UpdateMenuStates();
  UpdateStatusDynamicData(BAD_MOUSE_POSITION, BAD_MOUSE_POSITION, QString());
}

// Every action is made here before CreateMenus and the tool bars use them. Actions are looked up
// by object name for their icons, so the names are part of the contract.
void TfEditImage::CreateActions() {
  actFile = MakeAction("actFile", 434, 528, "&File");
  actSave = MakeAction("actSave", 430, 431, "&Save", QKeySequence(Qt::CTRL | Qt::Key_S));
  actClose = MakeAction("actClose", 432, 433, "&Close");
  actEdit = MakeAction("actEdit", 429, 529, "&Edit");
  actUndo = MakeAction("actUndo", 425, 426, "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z));
  actRedo = MakeAction("actRedo", 427, 428, "&Redo", QKeySequence(Qt::CTRL | Qt::Key_R));
  actRestoreOriginal = MakeAction("actRestoreOriginal", 926, 927, "Restore &original");
  actView = MakeAction("actView", 1061, 0, "&View");
  actShowToolBar = MakeAction("actShowToolBar", 1063, 0, "Show tools bar");
  actShowFloatingBar = MakeAction("actShowFloatingBar", 1062, 0, "Show floating bar");
  actShowToolBar->setCheckable(true);
  actShowFloatingBar->setCheckable(true);
  actZoomBig = MakeAction("actZoomBig", 689, 691, "Zoom +");
  actZoomSmall = MakeAction("actZoomSmall", 690, 692, "Zoom -");
  actZoom_Inc = MakeAction("actZoom_Inc", 1066, 1067, "&Increase");
  actZoom_Dec = MakeAction("actZoom_Dec", 1068, 1069, "&Reduce");
  // Builds names such as "actZoom_Inc25" and "actZoom_Dec25", both with the text "25 %".
  for (int i = 0; i < 7; ++i) {
    const QByteArray inc = "actZoom_Inc" + QByteArray::number(kZoomSteps[i]);
    const QByteArray dec = "actZoom_Dec" + QByteArray::number(kZoomSteps[i]);
    const QByteArray text = QByteArray::number(kZoomSteps[i]) + " %";
    actZoom_IncSteps[i] = MakeAction(inc.constData(), kZoomIncCaption[i], kZoomIncHint[i], text.constData());
    actZoom_DecSteps[i] = MakeAction(dec.constData(), kZoomDecCaption[i], kZoomDecHint[i], text.constData());
  }
  actRealSize = MakeAction("actRealSize", 1064, 1065, "Real size");
  actRealSize2 = MakeAction("actRealSize2", 1120, 1119, "Real size");
  actHelp = MakeAction("actHelp", 435, 0, "&Help");
  actAbout = MakeAction("actAbout", 436, 437, "&About...");
  actTools = MakeAction("actTools", 122, 123, "&Tools");

  actSelection = MakeAction("actSelection", 454, 455, "Selection");
  actNormalSelection = MakeAction("actNormalSelection", 450, 451, "Normal");
  actBoundaries = MakeAction("actBoundaries", 452, 453, "Marker");
  actMagnifier = MakeAction("actMagnifier", 1117, 1118, "Magnifier");
  for (QAction* a : {actNormalSelection, actBoundaries, actMagnifier}) a->setCheckable(true);
  actNormalSelection->setChecked(true);
  actInversion = MakeAction("actInversion", 462, 463, "Inversion");
  actFlip = MakeAction("actFlip", 440, 441, "Vertical", QKeySequence(Qt::Key_F5));
  actMirror = MakeAction("actMirror", 442, 443, "Horizontal", QKeySequence(Qt::Key_F6));
  actRotate = MakeAction("actRotate", 459, 0, "Rotate");
  actRotate90 = MakeAction("actRotate90", 444, 445, "90", QKeySequence(Qt::Key_F10));
  actRotate180 = MakeAction("actRotate180", 446, 447, "180", QKeySequence(Qt::Key_F11));
  actRotate270 = MakeAction("actRotate270", 449, 448, "270", QKeySequence(Qt::Key_F12));
  actOrientation = MakeAction("actOrientation", 768, 769, "Direction");
  actAngle = MakeAction("actAngle", 466, 467, "Calibration", QKeySequence(Qt::CTRL | Qt::Key_A));
  actCrop = MakeAction("actCrop", 460, 461, "Crop", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
  actColors = MakeAction("actColors", 464, 465, "Colours");
  actRemoveRedEyes = MakeAction("actRemoveRedEyes", 1471, 0, "Red eyes");
  actRGB = MakeAction("actRGB", 419, 420, "Red/Green/Blue");
  actBrightnessContrast = MakeAction("actBrightnessContrast", 421, 422, "Brightness/Contrast");
  actHueSaturation = MakeAction("actHueSaturation", 423, 424, "Hue/Saturation/Lightness");
  actGreyscale = MakeAction("actGreyscale", 456, 457, "Greyscale", QKeySequence(Qt::CTRL | Qt::Key_G));
  actFleshBalancing = MakeAction("actFleshBalancing", 788, 790, "Flesh balancing");
  actLandscapeBalancing = MakeAction("actLandscapeBalancing", 789, 791, "Landscape balancing");
  actFilters = MakeAction("actFilters", 468, 469, "Filters");
  actSoften = MakeAction("actSoften", 770, 774, "Soften");
  actSoftenMore = MakeAction("actSoftenMore", 771, 775, "Soften more");
  actSharpen = MakeAction("actSharpen", 772, 776, "Sharpen");
  actSharpenMore = MakeAction("actSharpenMore", 773, 777, "Sharpen more");
  actIntaglio = MakeAction("actIntaglio", 778, 779, "Intaglio");
  actRelief = MakeAction("actRelief", 781, 780, "Reliefs");
  actAntialias = MakeAction("actAntialias", 438, 439, "Antialias");
  actWax = MakeAction("actWax", 782, 783, "Wax");
  actGlass = MakeAction("actGlass", 784, 785, "Glass");
  actFog = MakeAction("actFog", 786, 787, "Fog");

  // Actions with no matching glyph keep no icon.
  for (TqivAction_PV* a : findChildren<TqivAction_PV*>()) {
    const QIcon glyph = EditorIcon(a->objectName());
    if (!glyph.isNull()) a->setIcon(glyph);
  }

  // ---- bodies
  connect(actSave, &QAction::triggered, this, [this] { Guard([this] { SavePicture(); }); });
  // Closing goes through closeEvent, which asks about unsaved changes.
  connect(actClose, &QAction::triggered, this, &QWidget::close);
  connect(actUndo, &QAction::triggered, this, [this] { DoUndo(); });
  connect(actRedo, &QAction::triggered, this, [this] { DoRedo(); });
  connect(actRestoreOriginal, &QAction::triggered, this, [this] { RestoreOriginal(); });
  connect(actShowToolBar, &QAction::toggled, this, [this] { ApplyViewToggles(); });
  connect(actShowFloatingBar, &QAction::toggled, this, [this] { ApplyViewToggles(); });
  // A step of 10 hundredths, that is 0.1x of the scale per click.
  connect(actZoomBig, &QAction::triggered, this, [this] { Zoom(10); });
  connect(actZoomSmall, &QAction::triggered, this, [this] { Zoom(-10); });
  for (int i = 0; i < 7; ++i) {
    const int step = kZoomSteps[i];
    connect(actZoom_IncSteps[i], &QAction::triggered, this, [this, step] { Zoom(step); });
    connect(actZoom_DecSteps[i], &QAction::triggered, this, [this, step] { Zoom(-step); });
  }
  connect(actRealSize, &QAction::triggered, this, [this] { RealSize(); });
  connect(actRealSize2, &QAction::triggered, this, [this] { RealSize(); });
  connect(actAbout, &QAction::triggered, this, [this] {
    Guard([this] {
      TfAbout about(this);
      seams::Ui().ExecModal(&about);
    });
  });
  connect(actNormalSelection, &QAction::triggered, this, [this] { SetSelectionMode(smNormal); });
  connect(actBoundaries, &QAction::triggered, this, [this] { SetSelectionMode(smBoundaries); });
  connect(actMagnifier, &QAction::triggered, this, [this] { SetSelectionMode(smMagnifier); });
  // The view lets go of the working picture first. The document's move then finds the buffer
  // unshared and flips it in place, instead of copying into a pool buffer.
  connect(actFlip, &QAction::triggered, this, [this] {
    Command([this] {
      ReleaseView();
      FDoc.Flip();
    });
  });
  connect(actMirror, &QAction::triggered, this, [this] {
    Command([this] {
      ReleaseView();
      FDoc.Mirror();
    });
  });
  // Rotate releases the view and resizes it, because a quarter turn swaps the sides.
  connect(actRotate90, &QAction::triggered, this, [this] { Rotate(90); });
  connect(actRotate180, &QAction::triggered, this, [this] { Rotate(180); });
  connect(actRotate270, &QAction::triggered, this, [this] { Rotate(270); });
  connect(actGreyscale, &QAction::triggered, this, [this] { Command([this] { FDoc.GreyScale(); }); });
  connect(actCrop, &QAction::triggered, this, [this] { Crop(); });
  connect(actRemoveRedEyes, &QAction::triggered, this, [this] { RemoveRedEyes(); });
  // Tool kinds: 0 brightness and contrast, 1 RGB, 2 hue and saturation, 3 the angle tool. OpenTool
  // refuses kind 3 while a zone exists.
  connect(actBrightnessContrast, &QAction::triggered, this, [this] { OpenTool(0); });
  connect(actRGB, &QAction::triggered, this, [this] { OpenTool(1); });
  connect(actHueSaturation, &QAction::triggered, this, [this] { OpenTool(2); });
  connect(actAngle, &QAction::triggered, this, [this] { OpenTool(3); });
  // Each filter action paired with the filter id that RunFilter passes on to DoFilter.
  const std::pair<QAction*, int> filters[] = {
      {actSoften, FILTER_SOFTEN},         {actSoftenMore, FILTER_SOFTEN_MORE},
      {actSharpen, FILTER_SHARPEN},       {actSharpenMore, FILTER_SHARPEN_MORE},
      {actIntaglio, FILTER_INTAGLIO},     {actRelief, FILTER_RELIEF},
      {actAntialias, FILTER_ANTI_ALIAS},  {actWax, FILTER_WAX},
      {actGlass, FILTER_GLAZE_ENGRAVED},  {actFog, FILTER_FOG},
      {actFleshBalancing, FILTER_BALANCE_FLESH}, {actLandscapeBalancing, FILTER_BALANCE_LANDSCAPE}};
  for (const auto& [a, id] : filters) {
    // A lambda cannot capture a structured binding before C++20, so the id is copied into a plain
    // local first.
    const int filter = id;
    connect(a, &QAction::triggered, this, [this, filter] { RunFilter(filter); });
  }
}

// Each sub-menu is attached once to its heading action. The heading can then sit in the menu bar,
// the context menu and the tool bar, and all of them open the same QMenu.
void TfEditImage::CreateMenus() {
  // The sub-menus hang from their heading actions, shared by the menu bar,
  // the context menu and the tool bar's drop-down buttons.
  QMenu* selection = AttachMenu(this, actSelection);
  // The three selection modes are checkable, and SetSelectionMode keeps exactly one of them
  // checked.
  selection->addActions({actNormalSelection, actBoundaries, actMagnifier});
  QMenu* inc = AttachMenu(this, actZoom_Inc);
  for (QAction* a : actZoom_IncSteps) inc->addAction(a);
  QMenu* dec = AttachMenu(this, actZoom_Dec);
  for (QAction* a : actZoom_DecSteps) dec->addAction(a);
  QMenu* colors = AttachMenu(this, actColors);
  colors->addAction(actRemoveRedEyes);
  colors->addSeparator();
  colors->addActions({actRGB, actBrightnessContrast, actHueSaturation});
  colors->addSeparator();
  colors->addAction(actGreyscale);
  colors->addSeparator();
  colors->addActions({actFleshBalancing, actLandscapeBalancing});
  QMenu* filters = AttachMenu(this, actFilters);
  filters->addActions({actSoften, actSoftenMore, actSharpen, actSharpenMore});
  filters->addSeparator();
  filters->addActions({actIntaglio, actRelief});
  filters->addSeparator();
  filters->addActions({actAntialias, actWax, actGlass, actFog});
  QMenu* inversion = AttachMenu(this, actInversion);
  inversion->addActions({actFlip, actMirror});
  QMenu* rotate = AttachMenu(this, actRotate);
  rotate->addActions({actRotate90, actRotate180, actRotate270});
  QMenu* orientation = AttachMenu(this, actOrientation);
  // Flip, mirror and the turns appear in both Inversion/Rotate and Orientation. An action may sit
  // in several menus, and its state is shared.
  orientation->addActions({actFlip, actMirror});
  orientation->addSeparator();
  orientation->addActions({actRotate90, actRotate180, actRotate270});
  orientation->addSeparator();
  orientation->addAction(actAngle);

  QMenu* file = AttachMenu(this, actFile);
  file->addActions({actSave, actClose});
  QMenu* edit = AttachMenu(this, actEdit);
  edit->addActions({actUndo, actRedo, actRestoreOriginal});
  edit->addSeparator();
  edit->addAction(actSelection);
  edit->addSeparator();
  edit->addActions({actZoom_Inc, actZoom_Dec, actRealSize});
  QMenu* tools = AttachMenu(this, actTools);
  tools->addActions({actColors, actFilters, actInversion, actRotate, actAngle, actCrop});
  QMenu* view = AttachMenu(this, actView);
  view->addActions({actShowToolBar, actShowFloatingBar});
  QMenu* help = AttachMenu(this, actHelp);
  help->addAction(actAbout);
  // The top-level headings, each carrying the sub-menu attached above.
  mnuMain->addActions({actFile, actEdit, actTools, actView, actHelp});

  // The context menu. The event filter opens it on the view outside marker mode.
  popMainMenu = new QMenu(this);
  popMainMenu->setObjectName(QStringLiteral("popMainMenu"));
  popMainMenu->addActions({actUndo, actRedo, actRestoreOriginal});
  popMainMenu->addSeparator();
  popMainMenu->addAction(actSelection);
  popMainMenu->addSeparator();
  popMainMenu->addActions({actZoom_Dec, actZoom_Inc, actRealSize});
  popMainMenu->addSeparator();
  popMainMenu->addActions({actColors, actFilters, actInversion, actRotate, actAngle, actCrop});

  // Every QMenu child, the context menu and the attached sub-menus included, refreshes the enabled
  // states just before it opens.
  for (QMenu* m : findChildren<QMenu*>())
    connect(m, &QMenu::aboutToShow, this, [this] { UpdateMenuStates(); });
}

// The order matters: actions before menus, and the menu bar set on the layout before CreateMenus
// fills it.
void TfEditImage::CreateComponents() {
  setObjectName(QStringLiteral("fEditImage"));
  FormCfg = new TqivFormCfg_PV(this);
  FormCfg->setObjectName(QStringLiteral("FormCfg"));
  setWindowTitle(QStringLiteral("Image Editor"));
  setSizeGripEnabled(true);
  // An initial size only. PlaceOnScreen sizes the window to the picture on the first show.
  resize(800, 600);

  CreateActions();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  mnuMain = new QMenuBar(this);
  mnuMain->setObjectName(QStringLiteral("mnuMain"));
  layout->setMenuBar(mnuMain);
  CreateMenus();

  tooTools = new TqivToolBar_PV(this);
  tooTools->setObjectName(QStringLiteral("tooTools"));
  tooTools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  tooTools->addAction(actClose);
  tooTools->addSeparator();
  tooTools->addActions({actSelection, actZoomBig, actZoomSmall, actRealSize2});
  tooTools->addSeparator();
  tooTools->addActions({actColors, actFilters, actOrientation, actCrop});
  // Clicking these buttons opens their sub-menu at once, as they have no command of their own.
  for (QAction* a : {actSelection, actColors, actFilters, actOrientation})
    if (auto* b = qobject_cast<QToolButton*>(tooTools->widgetForAction(a))) b->setPopupMode(QToolButton::InstantPopup);
  layout->addWidget(tooTools);

  auto* grid = new QGridLayout;
  grid->setSpacing(0);
  panView = new QWidget(this);
  panView->setObjectName(QStringLiteral("panView"));
  panView->setAutoFillBackground(true);
  panView->setMinimumSize(100, 100);
  ImageView = new TqivImage_PV(panView);
  ImageView->setObjectName(QStringLiteral("ImageView"));
  ImageView->SetStretch(true);
  ImageView->setMouseTracking(true);
  ImageView->setCursor(Qt::OpenHandCursor);
  // The window filters both widgets: mouse and context events on the view, wheel events on either,
  // and resizes of the panel.
  ImageView->installEventFilter(this);
  panView->installEventFilter(this);
  ScrollHor = new QScrollBar(Qt::Horizontal, this);
  ScrollHor->setObjectName(QStringLiteral("ScrollHor"));
  ScrollVer = new QScrollBar(Qt::Vertical, this);
  ScrollVer->setObjectName(QStringLiteral("ScrollVer"));
  // The range stays empty until SetScrollBars applies ScrollRule. Moving a bar goes through
  // ScrollChanged back into SetScrollBars, which blocks the bar's signals while it sets it.
  for (QScrollBar* bar : {ScrollHor, ScrollVer}) {
    bar->setSingleStep(5);
    bar->setPageStep(10);
    bar->setRange(0, 0);
    connect(bar, &QScrollBar::valueChanged, this, [this] { ScrollChanged(); });
  }
  grid->addWidget(panView, 0, 0);
  grid->addWidget(ScrollVer, 0, 1);
  grid->addWidget(ScrollHor, 1, 0);
  layout->addLayout(grid, 1);

  StatusBar = new TqivStatusBar_PV(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  StatusBar->setSizeGripEnabled(false);
  // Panel 0 holds the picture and zone information, panel 1 the ready, working and hint messages,
  // and panel 2 the zoom text.
  for (int i = 0; i < 3; ++i) {
    StatusPanel[i] = new QLabel(StatusBar);
    StatusPanel[i]->setTextFormat(Qt::PlainText);
    StatusPanel[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
  }
  StatusPanel[0]->setMinimumWidth(330);
  StatusPanel[2]->setMinimumWidth(90);
  StatusBar->addWidget(StatusPanel[0]);
  StatusBar->addWidget(StatusPanel[1], 1);
  StatusBar->addPermanentWidget(StatusPanel[2]);
  layout->addWidget(StatusBar);
}

// A second call returns at once.
void TfEditImage::FormCreate() {
  if (IsFormCreated()) return;
  TfSkinForm::FormCreate();
  setWindowTitle(Plain(gQivLang.Text(kEditorCaption)));
  FRatioLabel = gQivLang.Text(kRatioLabel);
  // In TEditStatusTexts order: Image, Width, Height, Position, Selection, Size.
  FStatusTexts = {gQivLang.Text(245), gQivLang.Text(246), gQivLang.Text(247),
                  gQivLang.Text(244), gQivLang.Text(242), gQivLang.Text(243)};
  fEditImage = this;
  StatusPanel[1]->setText(gQivLang.Text(kReady));
  QPalette pal = panView->palette();
  pal.setColor(QPalette::Window, wincolor::ToQColor(gSkinView));
  panView->setPalette(pal);
  FEditFloatingBar = new TfFloatingToolBar(this);
  const TIniFile ini(GetSettingsFile());
  {
    // Blocked so that neither toggled signal calls ApplyViewToggles while only one value is set.
    // It runs once below with both values in place.
    const QSignalBlocker b1(actShowFloatingBar), b2(actShowToolBar);
    actShowFloatingBar->setChecked(ini.ReadBool(kEditorSection, QStringLiteral("actShowFloatingBar"), true));
    actShowToolBar->setChecked(ini.ReadBool(kEditorSection, QStringLiteral("actShowToolBar"), true));
  }
  ApplyViewToggles();
  UpdateMenuStates();
  StatusPanel[2]->setText(FDoc.ZoomText(FRatioLabel));
}

// The palette is shown only while the editor itself is visible. Before it first appears it is
// placed, so it does not flash at a default position.
void TfEditImage::ApplyViewToggles() {
  tooTools->setVisible(actShowToolBar->isChecked());
  if (!FEditFloatingBar) return;
  const bool shown = actShowFloatingBar->isChecked() && isVisible();
  if (shown && !FEditFloatingBar->isVisible()) PlacePalette();
  FEditFloatingBar->setVisible(shown);
}

// On a decode failure the wait cursor is restored and the exception goes on to the caller, where
// EditPicture shows it.
void TfEditImage::LoadImage() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    FDoc.Load(FImagePath);
  } catch (...) {
    QApplication::restoreOverrideCursor();
    throw;
  }
  // Position 0 centres the picture on both axes under ScrollRule.
  ScrollHor->setValue(0);
  ScrollVer->setValue(0);
  RefreshView();
  SetScaledView();
  UpdateMenuStates();
  UpdateStatusDynamicData(BAD_MOUSE_POSITION, BAD_MOUSE_POSITION, QString());
  StatusPanel[2]->setText(FDoc.ZoomText(FRatioLabel));
  QApplication::restoreOverrideCursor();
}

namespace {
// Room for the window manager's frame, which is not known before the window
// is on screen, and the gap between the editor and its palette.
constexpr int kFrame = 8, kTitle = 32, kGap = 6;
// A tool window keeps this far from the screen's edges, where it would look
// like a window that lost its place.
constexpr int kScreenMargin = 16;
}  // namespace

// Tries the right of the editor, then the left, with the top clamped to the screen. For example,
// with a 1920-wide area, the editor's right edge at 1500 and a 200-wide palette, the right side
// gives x 1507, and 1707 fits within 1920.
QPoint PalettePlace(const QRect& AArea, const QRect& AEditor, const QSize& APalette, const QRect& AView,
                    const QRect& APicture) {
  // Beside the editor, level with its top and kept on the screen.
  const int top = std::max(AArea.top(), std::min(AEditor.top(), AArea.bottom() + 1 - APalette.height()));
  // kGap pixels clear of the editor's frame.
  const int right = AEditor.right() + 1 + kGap;
  if (right + APalette.width() <= AArea.right() + 1) return {right, top};
  const int left = AEditor.left() - kGap - APalette.width();
  if (left >= AArea.left()) return {left, top};
  // No room beside it (a maximised editor, a small screen): over a corner of
  // the view that the picture leaves free.
  constexpr int kInset = 4;
  // Corners are tried top-left, top-right, bottom-left, bottom-right. The first one lying wholly
  // inside the inset view and off the visible picture wins. If none qualifies, the palette goes to
  // the top-left, even over the picture.
  const QRect inner = AView.adjusted(kInset, kInset, -kInset, -kInset);
  const QPoint corners[4] = {inner.topLeft(), QPoint(inner.right() + 1 - APalette.width(), inner.top()),
                             QPoint(inner.left(), inner.bottom() + 1 - APalette.height()),
                             QPoint(inner.right() + 1 - APalette.width(), inner.bottom() + 1 - APalette.height())};
  for (const QPoint& c : corners) {
    const QRect r(c, APalette);
    if (inner.contains(r) && !r.intersects(APicture)) return c;
  }
  return inner.topLeft();
}

// Each candidate place is scored by how many picture pixels it hides, plus a large penalty for
// overlapping the palette. The first place with the lowest score wins, so the list order sets
// preference on ties.
QPoint ToolWindowPlace(const QRect& AArea, const QRect& AEditor, const QRect& APalette, const QRect& APicture,
                       const QSize& ATool) {
  const QRect area = AArea.adjusted(kScreenMargin, kScreenMargin, -kScreenMargin, -kScreenMargin);
  // Clamps a place into the area inset by kScreenMargin. For example, with a 1920-wide screen
  // (usable 16..1903) and a 400-wide tool asked at x 1700, the tool lands at min(1700, 1904 - 400)
  // = 1504.
  const auto onScreen = [&](int ALeft, int ATop) {
    return QPoint(std::max(area.left(), std::min(ALeft, area.right() + 1 - ATool.width())),
                  std::max(area.top(), std::min(ATop, area.bottom() + 1 - ATool.height())));
  };
  // Without a visible palette, the place "under the palette" falls back to the editor's top and
  // repeats the first candidate on that side.
  const int underPalette = APalette.isEmpty() ? AEditor.top() : APalette.bottom() + 1 + kGap;
  const int besidePictureTop = APicture.center().y() - ATool.height() / 2;
  const int besidePictureLeft = APicture.center().x() - ATool.width() / 2;
  // In order of preference; the first place that hides least of the picture
  // wins. Beside the editor only where the screen has the room.
  QList<QPoint> places;
  const int right = AEditor.right() + 1 + kGap, left = AEditor.left() - kGap - ATool.width();
  // The sides of the editor are offered only where the whole tool fits unclamped.
  if (right + ATool.width() <= area.right() + 1)
    places << onScreen(right, AEditor.top()) << onScreen(right, underPalette);
  if (left >= area.left()) places << onScreen(left, AEditor.top()) << onScreen(left, underPalette);
  places << onScreen(APicture.right() + 1 + kGap, besidePictureTop)
         << onScreen(APicture.left() - kGap - ATool.width(), besidePictureTop)
         << onScreen(besidePictureLeft, APicture.bottom() + 1 + kGap)
         << onScreen(besidePictureLeft, APicture.top() - kGap - ATool.height())
         << onScreen(area.right() + 1 - ATool.width(), area.top())
         << onScreen(area.right() + 1 - ATool.width(), area.bottom() + 1 - ATool.height())
         << onScreen(area.left(), area.bottom() + 1 - ATool.height()) << onScreen(area.left(), area.top());
  const auto hidden = [&](const QPoint& AAt) {
    const QRect tool(AAt, ATool);
    const QRect covered = tool.intersected(APicture);
    const qint64 picture = covered.isEmpty() ? 0 : qint64(covered.width()) * covered.height();
    // Covering the palette weighs more than any part of the picture.
    const qint64 palette = tool.intersects(APalette) ? qint64(1) << 40 : 0;
    return picture + palette;
  };
  // The list is never empty: the eight places around the picture and at the screen's corners are
  // always added.
  QPoint best = places[0];
  qint64 bestHidden = hidden(best);
  for (const QPoint& at : places) {
    const qint64 h = hidden(at);
    // A strict comparison, so the earliest candidate keeps a tie.
    if (h < bestHidden) {
      best = at;
      bestHidden = h;
    }
  }
  return best;
}

// Only the part of the picture inside the visible panel counts as hidden, and the palette counts
// only while shown.
void TfEditImage::PlaceToolWindow(QWidget* ATool) const {
  const QScreen* s = screen();
  if (!ATool || !s) return;
  // Before it is on screen a tool's frame is taken as the editor's.
  const QMargins frame = WindowFrameMargins(ATool, this);
  const bool palette = FEditFloatingBar && FEditFloatingBar->isVisible();
  const QRect view(panView->mapToGlobal(QPoint(0, 0)), panView->size());
  // The view may be larger than the panel when scrolled or zoomed, so it is clipped to what is
  // seen.
  const QRect picture = QRect(ImageView->mapToGlobal(QPoint(0, 0)), ImageView->size()).intersected(view);
  MoveFrameTo(ATool,
              ToolWindowPlace(s->availableGeometry(), frameGeometry(),
                              palette ? FEditFloatingBar->frameGeometry() : QRect(), picture,
                              ATool->size().grownBy(frame)),
              frame);
}

// Sizes the window to the scaled picture plus its chrome, no larger than the room left beside two
// palette widths, and no smaller than 640x480 unless the screen is smaller. For example, on a
// 1920x1040 area with a 150-wide palette, the palette room is 150 + 16 + 6 = 172, and the room is
// 1560 x 1000.
void TfEditImage::PlaceOnScreen() {
  // The owner's screen when there is one, else the primary screen.
  const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
  const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // Window managers commonly centre a dialog whatever place it asks for, so
  // the editor leaves the palette's room on both sides: the palette then
  // fits beside it wherever it lands.
  const bool palette = FEditFloatingBar && actShowFloatingBar->isChecked();
  const int paletteRoom = palette ? FEditFloatingBar->width() + 2 * kFrame + kGap : 0;
  // Activated first, so the panel's size reflects the layout when the chrome is measured from it.
  if (layout()) layout()->activate();
  // The window around the view: menu, tool bar, scroll bars, status bar.
  const QSize chrome(width() - panView->width(), height() - panView->height());
  const QSize wanted(std::max(tooTools->sizeHint().width(), ImageView->width() + chrome.width() + 2),
                     ImageView->height() + chrome.height() + 2);
  const QSize room(area.width() - 2 * paletteRoom - 2 * kFrame, area.height() - kTitle - kFrame);
  // Each side is the wanted size capped by the room, then raised to 640 or 480, or to the room
  // itself when the room is smaller than that.
  const QSize size(std::max(std::min(wanted.width(), room.width()), std::min(640, room.width())),
                   std::max(std::min(wanted.height(), room.height()), std::min(480, room.height())));
  // The resize applies to the window's client size. kFrame and kTitle stand in for the decoration
  // in the centring below.
  resize(size);
  // Centred, as the window manager would place it anyway.
  move(area.left() + std::max(0, (area.width() - size.width() - 2 * kFrame) / 2),
       area.top() + std::max(0, (area.height() - size.height() - kTitle - kFrame) / 2));
}

// The pending flag is cleared first, so a move arriving after this call can schedule another
// placement.
void TfEditImage::PlacePalette() {
  FPalettePending = false;
  if (!FEditFloatingBar || !actShowFloatingBar->isChecked() || !isVisible()) return;
  const QScreen* s = screen();
  if (!s) return;
  // The editor's real frame once the window manager has placed it; the
  // palette's frame is taken as the editor's until it is on screen itself.
  const QRect editor = frameGeometry();
  QSize palette = FEditFloatingBar->frameGeometry().size();
  // An unmapped palette has no real frame yet, so its size is grown by the editor's frame
  // thickness.
  if (!FEditFloatingBar->testAttribute(Qt::WA_Mapped))
    palette = FEditFloatingBar->size() + (editor.size() - geometry().size());
  const QRect view(panView->mapToGlobal(QPoint(0, 0)), panView->size());
  const QRect picture = QRect(ImageView->mapToGlobal(QPoint(0, 0)), ImageView->size()).intersected(view);
  // Placed against the editor's current frame, avoiding the visible part of the picture when it
  // has to go over the view.
  FEditFloatingBar->move(PalettePlace(s->availableGeometry(), editor, palette, view, picture));
}

// Queued, so the placement runs after the pending move and resize events and sees the final
// geometry.
void TfEditImage::SchedulePalettePlacement() {
  // Once for a burst of moves and resizes, after the window manager's own.
  if (FPalettePending || !isVisible()) return;
  FPalettePending = true;
  QMetaObject::invokeMethod(this, [this] { PlacePalette(); }, Qt::QueuedConnection);
}

void TfEditImage::showEvent(QShowEvent* e) {
  // Sized and centred only on the first show. Later shows keep wherever the user left the window.
  if (!FPlaced) {
    FPlaced = true;
    PlaceOnScreen();
  }
  TfSkinForm::showEvent(e);
  // Placed before it appears, then once more after the window manager has moved the editor.
  if (FEditFloatingBar && actShowFloatingBar->isChecked()) {
    PlacePalette();
    FEditFloatingBar->show();
    SchedulePalettePlacement();
  }
  StatusPanel[2]->setText(FDoc.ZoomText(FRatioLabel));
  // The panel has its real size only now, so the ranges and offsets are worked out again.
  SetScrollBars();
}

void TfEditImage::moveEvent(QMoveEvent* e) {
  // Every move, the palette follows the editor, once per burst of moves.
  TfSkinForm::moveEvent(e);
  SchedulePalettePlacement();
}

void TfEditImage::resizeEvent(QResizeEvent* e) {
  // A resize changes the panel size that ScrollRule works from.
  TfSkinForm::resizeEvent(e);
  SetScrollBars();
  SchedulePalettePlacement();
}

// ------------------------------------------------------------ view

const QImage& TfEditImage::ViewPicture() const { return ImageView->Picture(); }

// The current text of one of the three status panels, 0 to 2.
QString TfEditImage::StatusText(int APanel) const { return StatusPanel[APanel]->text(); }

// Drawn on the picture, not the view, so the line width comes from PenWidth, wider when reduced.
// NotDestination inverts the pixels under the pen, so the frame shows on any colour. Right and
// Bottom are exclusive, hence the -1 corner.
void TfEditImage::DrawSelectionOn(QImage& APicture) const {
  if (!FDoc.HasZone() || APicture.isNull()) return;
  const TRect z = NormalizedZone(FDoc.Zone());
  QPainter p(&APicture);
  p.setCompositionMode(QPainter::RasterOp_NotDestination);
  QPen pen(Qt::black, FDoc.PenWidth(), Qt::DashDotDotLine);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRect(QPoint(z.Left, z.Top), QPoint(z.Right - 1, z.Bottom - 1)));
}

// A full-width and full-height cross through the moving corner, inverted like the zone frame.
void TfEditImage::DrawCoordinates(QImage& APicture, const QPoint& ACorner) const {
  QPainter p(&APicture);
  p.setCompositionMode(QPainter::RasterOp_NotDestination);
  p.setPen(QPen(Qt::black, FDoc.PenWidth(), Qt::SolidLine));
  p.drawLine(ACorner.x(), 0, ACorner.x(), APicture.height() - 1);
  p.drawLine(0, ACorner.y(), APicture.width() - 1, ACorner.y());
}

// Any preview is dropped. FViewImage starts as a copy sharing the working picture's pixels.
// Drawing the zone writes to it, which gives it its own pixels and leaves the document's picture
// untouched.
void TfEditImage::ShowPicture(const QImage& APicture) {
  FPreview.reset();
  FViewImage = Picture32(APicture);
  DrawSelectionOn(FViewImage);
  // The last magnifier rectangle does not belong to the new picture.
  FPriorRect = Rect(-1, -1, -1, -1);
  ImageView->SetPicture(FViewImage);
  FitView(FViewImage.size());
}

// The view is resized only when the size changes, so the scroll positions stay put while a preview
// keeps the same size.
void TfEditImage::FitView(const QSize& APicture) {
  // A preview may differ in size from the working picture (the angle tool's
  // turned picture is larger): the view follows what it shows.
  const QSize viewSize(int(qint64(APicture.width()) * FDoc.ScaleHundredths() / 100),
                       int(qint64(APicture.height()) * FDoc.ScaleHundredths() / 100));
  if (ImageView->size() != viewSize) {
    ImageView->resize(viewSize);
    SetScrollBars();
  }
}

// A missing or null preview falls back to the working picture through RefreshView.
void TfEditImage::ShowPreview(std::shared_ptr<TPartialResult> APreview) {
  FPreview = std::move(APreview);
  if (!FPreview || FPreview->IsNull()) {
    RefreshView();
    return;
  }
  FitView(FPreview->Size());
  ShowPreviewPart(true);
}

// Returns the picture pixels behind the visible part of the view, widened by kMargin and clipped
// to the picture. For example, at scale 150, view columns 100..299 give down(100) = 66 and up(300)
// = 200, so columns 50 through 216 after the margin.
QRect TfEditImage::PictureInSight(const QSize& APicture) const {
  // A margin round what is in sight: a small scroll or resize then finds its
  // pixels ready. Kept narrow, as the margin costs on every preview and the
  // view cannot be scrolled while a tool is open.
  constexpr int kMargin = 16;
  // The view's rectangle in its own coordinates, cut by the panel seen from the view's position.
  // The view's position is negative when scrolled.
  const QRect seen = QRect(-ImageView->pos(), panView->size()).intersected(ImageView->rect());
  if (seen.isEmpty()) return QRect();
  // View pixels to picture pixels, rounded outwards: a scaled view may draw
  // a pixel from either side of a border.
  const qint64 scale = FDoc.ScaleHundredths();
  const auto down = [scale](int v) { return int(qint64(v) * 100 / scale); };
  // Rounds up: 300 view pixels at scale 150 give exactly 200, and 301 give 201.
  const auto up = [scale](int v) { return int((qint64(v) * 100 + scale - 1) / scale); };
  return QRect(QPoint(down(seen.left()) - kMargin, down(seen.top()) - kMargin),
               QPoint(up(seen.right() + 1) + kMargin, up(seen.bottom() + 1) + kMargin))
      .intersected(QRect(QPoint(0, 0), APicture));
}

// When the preview does not yet cover what is in sight, it is made to cover it and shown whatever
// AShow says. Otherwise it is redrawn only when AShow asks for it. Scrolling passes false, so an
// unchanged covered preview is not redrawn.
void TfEditImage::ShowPreviewPart(bool AShow) {
  if (!FPreview) return;
  const QRect sight = PictureInSight(FPreview->Size());
  if (!FPreview->Covers(sight)) {
    // The view lets go of the result while its memory is written.
    FViewImage = QImage();
    ImageView->SetPicture(QImage());
    FPreview->Cover(sight);
    AShow = true;
  }
  if (!AShow) return;
  // A fresh copy of the preview, with the zone drawn on it like the working picture.
  FViewImage = FPreview->Picture();
  DrawSelectionOn(FViewImage);
  FPriorRect = Rect(-1, -1, -1, -1);
  ImageView->SetPicture(FViewImage);
}

// Both the window's copy and the view's copy are dropped, so the document's working picture is the
// buffer's only holder while a move or an undo runs.
void TfEditImage::ReleaseView() {
  FViewImage = QImage();
  ImageView->SetPicture(QImage());
}

// The view takes the working picture's size times the zoom, and the scroll bars follow it.
void TfEditImage::SetScaledView() {
  ImageView->resize(FDoc.ViewWidth(), FDoc.ViewHeight());
  SetScrollBars();
}

// Does nothing during a hand drag, which places the view itself, and before the bars exist. For
// example, with a 600 panel and a 1000 view, ScrollRule gives the range -200..200 with a page of
// 20. At position 0 the offset is 300 + 0 - 500 = -200, which centres the view.
void TfEditImage::SetScrollBars() {
  if (FIsUpdatingMove || !ScrollHor) return;
  const TScrollAxis h = ScrollRule(panView->width(), ImageView->width(), ScrollHor->value());
  const TScrollAxis v = ScrollRule(panView->height(), ImageView->height(), ScrollVer->value());
  const auto apply = [](QScrollBar* bar, const TScrollAxis& a) {
    // Blocked so that setting the value does not come back through ScrollChanged.
    const QSignalBlocker block(bar);
    bar->setEnabled(a.Enabled);
    bar->setRange(a.Minimum, a.Maximum);
    bar->setPageStep(a.LargeChange);
    bar->setValue(a.Position);
  };
  apply(ScrollHor, h);
  apply(ScrollVer, v);
  ImageView->move(h.Offset, v.Offset);
  // A scroll may bring unprocessed preview pixels into sight.
  ShowPreviewPart(false);
}

void TfEditImage::ScrollChanged() { SetScrollBars(); }

// Positive steps zoom in, negative ones out. The document refuses zooming in from 800 and out
// below 20. For example, zooming out by 25 from 20 stops at 10, and a later zoom out does nothing.
void TfEditImage::Zoom(int AStepHundredths) {
  const bool done = AStepHundredths > 0 ? FDoc.ZoomIn(AStepHundredths) : FDoc.ZoomOut(-AStepHundredths);
  // A refused step leaves the view and the zoom text as they were.
  if (!done) return;
  RefreshView();
  SetScaledView();
  StatusPanel[2]->setText(FDoc.ZoomText(FRatioLabel));
}

// Always back to 100, whatever the current scale.
void TfEditImage::RealSize() {
  FDoc.RealSize();
  RefreshView();
  SetScaledView();
  StatusPanel[2]->setText(FDoc.ZoomText(FRatioLabel));
}

// ------------------------------------------------------------ state

void TfEditImage::UpdateMenuStates() {
  // Undo and redo follow the stack counts, and restore follows whether the picture was edited
  // since it was loaded. The four actions below are always enabled.
  actUndo->setEnabled(FDoc.UndoCount() > 0);
  actRedo->setEnabled(FDoc.RedoCount() > 0);
  actRestoreOriginal->setEnabled(FDoc.ImageEdited());
  actAntialias->setEnabled(true);
  actGreyscale->setEnabled(true);
  actRotate->setEnabled(true);
  actInversion->setEnabled(true);
}

// The detail replaces the whole of panel 0 until a call with an empty text.
void TfEditImage::UpdateStatusBar(const QString& pText) {
  FDetail = pText;
  UpdateStatusDynamicData(BAD_MOUSE_POSITION, BAD_MOUSE_POSITION, pText);
}

void TfEditImage::UpdateStatusDynamicData(int pX, int pY, const QString& pText) {
  // The coordinates are passed as view pixels, as received. BAD_MOUSE_POSITION leaves out the
  // pointer part.
  StatusPanel[0]->setText(FDoc.StatusInfo(pX, pY, pText, FStatusTexts));
}

// Clears the document's zone only. The caller redraws.
void TfEditImage::ResetSelection() { FDoc.ResetSelection(); }

// FCanClose false makes Command ignore other commands and CloseQuery refuse to close until
// EnableButtons.
void TfEditImage::DisableButtons() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  StatusPanel[1]->setText(gQivLang.Text(kWorking));
  // Painted at once: the work that follows keeps the event loop until it ends.
  StatusPanel[1]->repaint();
  FCanClose = false;
}

// Returns when already enabled, so each wait cursor set by DisableButtons is restored once, even
// when called twice.
void TfEditImage::EnableButtons() {
  if (FCanClose) return;
  FCanClose = true;
  StatusPanel[1]->setText(gQivLang.Text(kReady));
  QApplication::restoreOverrideCursor();
}

// The document pushes the picture and clears redo, and the menus show the new counts.
void TfEditImage::UpdateUndoRedo(const QImage* pUndo) {
  FDoc.UpdateUndoRedo(pUndo);
  UpdateMenuStates();
}

// Nothing happens on an empty stack, so the view is not released for nothing.
void TfEditImage::DoUndo() {
  if (FDoc.UndoCount() > 0) StepHistory([this] { FDoc.DoUndo(); });
}

void TfEditImage::DoRedo() {
  if (FDoc.RedoCount() > 0) StepHistory([this] { FDoc.DoRedo(); });
}

// The view lets go of the picture first, so an undone or redone move can work in place. A failure
// is shown, and the view is still rebuilt from whatever picture the document holds.
void TfEditImage::StepHistory(const std::function<void()>& AStep) {
  ReleaseView();
  try {
    AStep();
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  }
  RefreshView();
  SetScaledView();
  UpdateMenuStates();
  UpdateStatusDynamicData(BAD_MOUSE_POSITION, BAD_MOUSE_POSITION, QString());
}

// The zoom is kept, but the view is resized, because the restored picture may differ in size from
// the edited one after a crop or a turn.
void TfEditImage::RestoreOriginal() {
  FDoc.RestoreOriginal();
  RefreshView();
  SetScaledView();
  UpdateMenuStates();
}

// The tool's result becomes the working picture, with ABefore as its undo step. The leftover tool
// detail in the status bar is cleared.
void TfEditImage::CommitToolResult(const QImage& AResult, const QImage& ABefore) {
  FDoc.CommitResult(AResult, ABefore);
  FDetail.clear();
  RefreshView();
  UpdateMenuStates();
  UpdateStatusDynamicData(BAD_MOUSE_POSITION, BAD_MOUSE_POSITION, QString());
}

// The menus are refreshed after a save, which empties both stacks when it succeeds.
bool TfEditImage::SavePicture() {
  QString error;
  const bool saved = FDoc.Save(error);
  UpdateMenuStates();
  // The picture, its undo steps and its "to be saved" mark stay as they were.
  if (!saved) seams::Ui().ShowMessage(error);
  return saved;
}

// ------------------------------------------------------------ commands

void TfEditImage::Rotate(int AAngle) {
  // The view lets go first, so a quarter turn takes a pool buffer while the old one can return.
  Command([this, AAngle] {
    ReleaseView();
    FDoc.Rotate(AAngle);
  });
  // After the command, because a 90 or 270 turn swaps the view's width and height.
  SetScaledView();
}

void TfEditImage::Crop() {
  if (!FDoc.HasZone()) {
    // Crop needs a zone, so the user is told instead.
    ShowTips(TYPE_MSG_SORRY, gQivLang.Text(kCropNoZone), 0x1000005, false);
    return;
  }
  // The document's crop also resets the zone and the zoom to 100.
  Command([this] { FDoc.Crop(); });
  {
    // Blocked so that the two resets do not each run SetScrollBars. SetScaledView below applies
    // both at once.
    const QSignalBlocker b1(ScrollHor), b2(ScrollVer);
    ScrollHor->setValue(0);
    ScrollVer->setValue(0);
  }
  SetScaledView();
  // Crop sets the zoom to 100, so the zoom text changes.
  StatusPanel[2]->setText(FDoc.ZoomText(FRatioLabel));
}

void TfEditImage::RemoveRedEyes() {
  if (!FDoc.HasZone()) {
    ShowTips(TYPE_MSG_SORRY, gQivLang.Text(kRedEyesNoZone), 26, false);
    return;
  }
  // Red-eye removal works inside the zone only.
  Command([this] { FDoc.RemoveRedEyes(); });
}

// The filter goes through the zone rule. A null result, such as a balancing choice the user
// cancelled, changes neither the picture nor the undo stack.
void TfEditImage::RunFilter(int AFilterID) {
  Command([this, AFilterID] {
    const QImage result =
        ApplyZoneRule(FDoc.Picture(), FDoc.Zone(), [&](const QImage& p) { return DoFilter(p, AFilterID, false); });
    if (!result.isNull()) FDoc.ApplyResult(result);
  });
}

// The plain filters compute at once. The two balancing filters first show IMAGE_COUNT candidate
// results, and the result comes from the user's choice.
QImage TfEditImage::DoFilter(const QImage& ABitmap, int AFilterID, bool AGrayScale) {
  if (AFilterID != FILTER_BALANCE_FLESH && AFilterID != FILTER_BALANCE_LANDSCAPE)
    return IU_Filter(ABitmap, AFilterID, AGrayScale);
  TfPreviewSelect chooser(this);
  chooser.ShowResults(ABitmap, AFilterID, IMAGE_COUNT);
  StatusPanel[1]->setText(gQivLang.Text(kReady));
  // The chooser waits for the user: no hourglass meanwhile.
  QApplication::restoreOverrideCursor();
  const int answer = seams::Ui().ExecModal(&chooser);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Any answer other than OK gives a null picture, which the caller ignores.
  if (answer != mrOk) return QImage();
  return chooser.SelectedResult(ABitmap, AFilterID);
}

void TfEditImage::OpenTool(int AToolKind) {
  // The angle tool works on the whole picture only, so with a zone the user is told to remove it.
  if (AToolKind == 3 && FDoc.HasZone()) {
    ShowTips(TYPE_MSG_SORRY, gQivLang.Text(kAngleWithZone1) + QStringLiteral("\n\n") + gQivLang.Text(kAngleWithZone2),
             0x1000006, false);
    return;
  }
  Guard([this, AToolKind] {
    std::unique_ptr<TfToolImgEdit> tool;
    switch (AToolKind) {
      case 0: tool = std::make_unique<TfToolContrast>(this); break;
      case 1: tool = std::make_unique<TfToolRGB>(this); break;
      case 2: tool = std::make_unique<TfToolHueSatur>(this); break;
      // Kind 3, and any other value, opens the angle tool.
      default: tool = std::make_unique<TfToolCalibrate>(this); break;
    }
    seams::Ui().ExecModal(tool.get());
  });
  // After the modal tool closes, whether or not it committed anything, the view and status are
  // rebuilt from the document.
  FDetail.clear();
  RefreshView();
  UpdateMenuStates();
  UpdateStatusDynamicData(BAD_MOUSE_POSITION, BAD_MOUSE_POSITION, QString());
}

// ------------------------------------------------------------ pointer

TSelectionMode TfEditImage::SelectionMode() const {
  // Boundaries is checked before magnifier. Normal is the answer when neither is.
  if (actBoundaries->isChecked()) return smBoundaries;
  if (actMagnifier->isChecked()) return smMagnifier;
  return smNormal;
}

// Any mode change drops the marker zone and any drag in progress.
void TfEditImage::SetSelectionMode(TSelectionMode AMode) {
  FDoc.MarkerCancel();
  RefreshView();
  actNormalSelection->setChecked(AMode == smNormal);
  actBoundaries->setChecked(AMode == smBoundaries);
  actMagnifier->setChecked(AMode == smMagnifier);
  switch (AMode) {
    case smBoundaries: ImageView->setCursor(Qt::CrossCursor); break;
    // Blank, because the magnifier lens itself shows where the pointer is.
    case smMagnifier: ImageView->setCursor(Qt::BlankCursor); break;
    default: ImageView->setCursor(Qt::OpenHandCursor); break;
  }
  UpdateMenuStates();
  UpdateStatusDynamicData(BAD_MOUSE_POSITION, BAD_MOUSE_POSITION, QString());
}

void TfEditImage::ViewMouseDown(Qt::MouseButton AButton, int X, int Y) {
  switch (SelectionMode()) {
    // Where the hand drag started, in view pixels.
    case smNormal: FHandPoint = QPoint(X, Y); break;
    case smBoundaries:
      if (AButton == Qt::LeftButton) {
        FDoc.MarkerPress(X, Y);
        RefreshView();
      } else if (AButton == Qt::RightButton) {
        FDoc.MarkerCancel();
        RefreshView();
        UpdateMenuStates();
      }
      break;
    // Any click leaves magnifier mode.
    case smMagnifier: SetSelectionMode(smNormal); break;
  }
}

void TfEditImage::ViewMouseMove(Qt::MouseButtons AButtons, int X, int Y) {
  const TSelectionMode mode = SelectionMode();
  // Outside marker mode a left-button move drags the view. FIsUpdatingMove keeps a nested move, or
  // SetScrollBars, from acting while the view is moved.
  if (mode != smBoundaries && (AButtons & Qt::LeftButton) && !FIsUpdatingMove) {
    FIsUpdatingMove = true;
    // Moves only while the view is wider than the panel, and only after a press (FHandPoint is -1
    // after release).
    if (FHandPoint.x() > 0 && panView->width() < ImageView->width() && X != FHandPoint.x()) {
      // For example, with a 600 panel, a 1000 view at x -200, a press at 300 and the pointer now
      // at 250, the new x is qBound(-400, -250, 0) = -250.
      const int left = qBound(panView->width() - ImageView->width(), X + ImageView->x() - FHandPoint.x(), 0);
      ImageView->move(left, ImageView->y());
      const QSignalBlocker block(ScrollHor);
      // The bar value matching that offset under ScrollRule. In the example, 500 - 250 - 300 =
      // -50, and 300 + (-50) - 500 gives back -250.
      ScrollHor->setValue(ImageView->width() / 2 + left - panView->width() / 2);
    }
    if (FHandPoint.y() > 0 && panView->height() < ImageView->height() && Y != FHandPoint.y()) {
      const int top = qBound(panView->height() - ImageView->height(), Y + ImageView->y() - FHandPoint.y(), 0);
      ImageView->move(ImageView->x(), top);
      const QSignalBlocker block(ScrollVer);
      ScrollVer->setValue(ImageView->height() / 2 + top - panView->height() / 2);
    }
    FIsUpdatingMove = false;
    // The drag may bring unprocessed preview pixels into sight.
    ShowPreviewPart(false);
  }
  if (mode == smBoundaries) {
    const QPoint corner = FDoc.MarkerMove(X, Y);
    // Each move redraws from the working picture, so the cross and frame of the previous move
    // vanish.
    FViewImage = FDoc.Picture();
    DrawCoordinates(FViewImage, corner);
    DrawSelectionOn(FViewImage);
    ImageView->SetPicture(FViewImage);
  } else if (mode == smMagnifier) {
    // The lens is drawn over the view copy. The rectangle it returns is kept and handed back on
    // the next move.
    FPriorRect = ShowMagnifier(FViewImage, ImageView->size(), FDoc.Picture(), X, Y, MAGNIFIER_RADIUS, MAGNIFIER_ZOOM,
                               FPriorRect, true, 0, true);
    ImageView->SetPicture(FViewImage);
  }
  UpdateStatusDynamicData(X, Y, QString());
}

void TfEditImage::ViewMouseUp(Qt::MouseButton, int X, int Y) {
  // -1 marks that no hand drag is under way.
  FHandPoint = QPoint(-1, -1);
  if (SelectionMode() == smBoundaries) {
    FDoc.MarkerRelease(X, Y);
    RefreshView();
  }
  UpdateMenuStates();
  UpdateStatusDynamicData(X, Y, QString());
}

void TfEditImage::ViewMouseLeave() {
  // Leaving redraws the plain view, which removes the cross or the lens.
  RefreshView();
}

bool TfEditImage::eventFilter(QObject* watched, QEvent* e) {
  if (watched == ImageView) {
    switch (e->type()) {
      case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        // Mouse events return false, so the view still receives them after the editor has acted on
        // them.
        ViewMouseDown(m->button(), m->position().toPoint().x(), m->position().toPoint().y());
        return false;
      }
      case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        ViewMouseMove(m->buttons(), m->position().toPoint().x(), m->position().toPoint().y());
        return false;
      }
      case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        ViewMouseUp(m->button(), m->position().toPoint().x(), m->position().toPoint().y());
        return false;
      }
      case QEvent::Leave: ViewMouseLeave(); return false;
      case QEvent::ContextMenu:
        // The event is consumed in every mode, so the view never gets its own context menu.
        if (SelectionMode() != smBoundaries) popMainMenu->popup(static_cast<QContextMenuEvent*>(e)->globalPos());
        return true;
      default: break;
    }
  }
  if ((watched == ImageView || watched == panView) && e->type() == QEvent::Wheel) {
    // One step of 10 hundredths per wheel event, whatever the size of the delta. Wheel events are
    // consumed so that the panel does not scroll.
    Zoom(static_cast<QWheelEvent*>(e)->angleDelta().y() < 0 ? -10 : 10);
    return true;
  }
  // The panel's new size changes the scroll ranges and the centring.
  if (watched == panView && e->type() == QEvent::Resize) SetScrollBars();
  return TfSkinForm::eventFilter(watched, e);
}

// ------------------------------------------------------------ closing

bool TfEditImage::CloseQuery() {
  // Refused while a command runs. With no unsaved change, the window closes without a question.
  if (!FCanClose) return false;
  if (!FDoc.MustSave()) return true;
  switch (AskYesNoCancel(this, gQivLang.Text(kSaveTitle), gQivLang.Text(kSaveQuestion))) {
    case aaYes: return SavePicture();  // a save that failed keeps the window open
    case aaNo: return true;
    case aaCancel: break;
  }
  return false;  // the user goes on editing: nothing is lost
}

void TfEditImage::DoEscapePress() { close(); }

// FClosingAsked is set while the base handler runs, so a reject reached from it does not ask a
// second time.
void TfEditImage::closeEvent(QCloseEvent* e) {
  if (!FClosingAsked) {
    bool allowed = false;
    Guard([&] { allowed = CloseQuery(); });
    if (!allowed) {
      e->ignore();
      return;
    }
  }
  FClosingAsked = true;
  if (FEditFloatingBar) FEditFloatingBar->hide();
  TfSkinForm::closeEvent(e);
  FClosingAsked = false;
}

// The dialog's reject path, through Escape or otherwise, asks the same question unless a close is
// already going through.
void TfEditImage::reject() {
  if (!FClosingAsked) {
    bool allowed = false;
    Guard([&] { allowed = CloseQuery(); });
    if (!allowed) return;
  }
  if (FEditFloatingBar) FEditFloatingBar->hide();
  TfSkinForm::reject();
}

// ------------------------------------------------------------ floating palette

TfFloatingToolBar::TfFloatingToolBar(TfEditImage* AEditor)
    : QWidget(AEditor, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      FEditor(AEditor) {
  // A tool window kept above the editor. Its bars hold the editor's own actions, so their enabled
  // and checked states always match the editor's menus.
  setObjectName(QStringLiteral("fFloatingToolBar"));
  TqivFormCfg_PV* cfg = nullptr;
  QivBuildComponents(this, [&] {
    cfg = new TqivFormCfg_PV(this);
    cfg->setObjectName(QStringLiteral("FormCfg"));
    cfg->CaptionKey()->SetKey(1060);
    setWindowTitle(QStringLiteral("Tools"));
    // Icon-only bars of 16-pixel icons, each holding a group of the editor's actions.
    const auto bar = [this](const char* AName, const QList<QAction*>& AActions) {
      auto* b = new TqivToolBar_PV(this);
      b->setObjectName(QString::fromLatin1(AName));
      b->setIconSize(QSize(16, 16));
      b->setToolButtonStyle(Qt::ToolButtonIconOnly);
      b->addActions(AActions);
      return b;
    };
    auto* e = FEditor;
    tooUndo = bar("tooUndo", {e->actUndo, e->actRedo});
    tooSelection = bar("tooSelection", {e->actNormalSelection, e->actBoundaries, e->actMagnifier, e->actRealSize2,
                                        e->actZoomBig, e->actZoomSmall});
    tooColors = bar("tooColors", {e->actCrop, e->actRemoveRedEyes, e->actRGB, e->actBrightnessContrast,
                                  e->actHueSaturation, e->actGreyscale, e->actFleshBalancing,
                                  e->actLandscapeBalancing});
    tooOrientation = bar("tooOrientation", {e->actFlip, e->actMirror, e->actRotate90, e->actRotate180,
                                            e->actRotate270, e->actAngle});
  });
  // Bars stacked at the left edge, a separator line between them.
  int top = 2;
  // The first pass finds the widest bar, and every bar and separator is then given that width.
  int width = 0;
  for (TqivToolBar_PV* b : {tooUndo, tooSelection, tooColors, tooOrientation}) {
    b->setOrientation(Qt::Horizontal);
    b->adjustSize();
    width = qMax(width, b->sizeHint().width());
  }
  for (TqivToolBar_PV* b : {tooUndo, tooSelection, tooColors, tooOrientation}) {
    if (b != tooUndo) {
      auto* line = new QFrame(this);
      line->setFrameShape(QFrame::HLine);
      line->setFrameShadow(QFrame::Sunken);
      // Each separator is 4 pixels high, and the next bar starts 5 pixels below its top.
      line->setGeometry(0, top, width, 4);
      top += 5;
    }
    b->setGeometry(0, top, width, b->sizeHint().height());
    top += b->sizeHint().height();
  }
  // A fixed size with a 5-pixel margin right and below. PalettePlace and ToolWindowPlace depend on
  // this size.
  setFixedSize(width + 5, top + 5);
}

// Closing the palette unchecks the toggle, so ApplyViewToggles keeps it hidden and the destructor
// saves it as off.
void TfFloatingToolBar::closeEvent(QCloseEvent* e) {
  e->accept();
  FEditor->actShowFloatingBar->setChecked(false);
}

// ------------------------------------------------------------ entry point

bool EditPicture(const QString& AFileName, int APictKey, bool* ARespectRatio) {
  // Only a bare file name is looked up in the images folder. A name with any other form gives an
  // empty path and the missing-file message.
  if (ARespectRatio) *ARespectRatio = false;
  const QString path = IsBareFileName(AFileName) ? GetImageFilePath(AFileName) : QString();
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    ShowTips(TYPE_MSG_ERROR,
             Typeset(gQivLang.Text(226) + QStringLiteral(" :")) + QStringLiteral("\n\n") + gQivLang.Text(227) + QLatin1Char(' ') +
                 GetImagesFolder().toUpper() + QLatin1Char('\n') + gQivLang.Text(228) + QLatin1Char(' ') +
                 AFileName.toUpper(),
             kMissingFileKey, false);
    return false;
  }
  // The editor lives on the stack for the modal run, and its destructor saves the view toggles. A
  // load or run failure is shown, and the result is then false.
  bool saved = false;
  try {
    TfEditImage editor(QApplication::activeWindow());
    editor.SetImagePath(path);
    editor.LoadImage();
    seams::Ui().ExecModal(&editor);
    // True once any save succeeded during the session, even if the picture was edited again
    // afterwards.
    saved = editor.Modified();
    if (ARespectRatio) *ARespectRatio = editor.RespectRatio();
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  }
  // A page background (key -1) has a thumbnail of its own kind, kept by its page.
  // The picture is saved whatever becomes of its thumbnail: a row left as
  // it was no longer matches the file's time, and the cache makes it anew
  // at its next read.
  if (saved && DM && APictKey > 0) {
    // The old thumbnail row is removed before a new 200x200 one is made. A failure is only logged,
    // so the caller still learns that the picture was saved.
    try {
      DM->DeleteThumb(APictKey, QStringLiteral("P"));
      DM->SetThumbnail(APictKey, QStringLiteral("P"), path, 200, 200);
    } catch (const std::exception& e) {
      LogAppend(QStringLiteral("Thumbnail %1 not made again: %2").arg(APictKey).arg(QString::fromUtf8(e.what())));
    }
  }
  // The RespectRatio out-value was already set when the editor ran, and stays false when it
  // failed.
  return saved;
}
