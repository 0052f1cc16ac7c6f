/*
 * Runs the picture search window. A left panel offers either a simplified search (one text and two
 * optional dates) or a detailed one (description, place, by, category, comment and dates), and
 * cboSearchMode picks which. Pressing Search reads the controls into FCriteria and starts the
 * inherited list building. CriteriaFilter and BindCriteria turn FCriteria into a SQL condition and
 * its parameters, and IsCriteriaImage checks the current row (FRow) with imagelist::MatchPicture.
 * While a search runs, FSearching is set, the controls are disabled and a busy cursor is pushed;
 * SearchEnded undoes all three. The view, search-mode and sort combos are kept in the settings
 * file between sessions.
 */
#include "wnd/pictures/Browser.h"

#include <QApplication>
#include <QDateEdit>
#include <QKeyEvent>
#include <QScrollArea>

#include "platform/ProgramLocale.h"
#include "db/IBSQL.h"
#include "dm/DataMod.h"
#include "lib/app/AppServices.h"
#include "lib/forms/KnowMsg.h"
#include "lib/lan/QivLan.h"
#include "lib/skin/Skins.h"
#include "platform/Delphi.h"
#include "platform/IniFile.h"
#include "platform/WinColor.h"

// Section of the settings file that holds the combo indices; each key is the combo's objectName.
const QString PV_BROWSER_SECTION = QStringLiteral("BROWSER");

namespace {
// dict: 948 536 1030 1031 1032 1033 1034 1035 1036 1043 537 544 546 1023 1045 545 543 541 534 535 918 917 548 708
// dict: 1046 1047 1048 1049 1054 1055
constexpr int kNothingFound = 708, kNothingFoundKey = 0x8000015;
// dict: 3250
constexpr int kHint = 548, kStopped = 3250;
// Width of the left options panel. Children use kPanelWidth - 16 (177) as their width, which
// leaves an 8-pixel margin on each side.
constexpr int kPanelWidth = 193;

// Takes the edit's date at midnight as a Delphi date-time double and truncates it to the whole day
// number, so the time of day never takes part in a date comparison.
double DayOf(const QDateEdit* AEdit) { return delphi::Trunc(delphi::DateTimeToDouble(QDateTime(AEdit->date(), QTime(0, 0)))); }

// Each date edit starts on today and starts disabled; its paired check box enables it through
// chkSimpDateClick or chkDetailDateClick.
QDateEdit* NewDateEdit(QWidget* AParent, const char* AName) {
  auto* d = new QDateEdit(AParent);
  d->setObjectName(QString::fromLatin1(AName));
  d->setCalendarPopup(true);
  d->setLocale(ProgramLocale());
  d->setDisplayFormat(ShortDateFormat());
  d->setDate(QDate::currentDate());
  d->setEnabled(false);
  return d;
}
}  // namespace

// Builds the controls first, because every later step here uses them.
TfBrowser::TfBrowser(QWidget* parent) : TfImageList(parent) {
  setObjectName(QStringLiteral("fBrowser"));
  QivBuildComponents(this, [this] { CreateSearchComponents(); });
  FIsClosing = false;
  SetBitmapGlyph(imgBck2, 1);
  Shape3->SetBrushColor(gHintPanel);
  FLeftMarging = 4;
  lblParrot->setText(gQivLang.Text(kHint));
  QStringList themes;
  DM->LoadThemesList(themes, false);
  cboDetailCategory->addItems(themes);
  // Index -1 leaves the category combo with empty text, so a detailed search starts without a
  // category criterion.
  cboDetailCategory->setCurrentIndex(-1);
  FLblMode = lblViewMode->geometry();
  FCboMode = cboViewMode->geometry();
  cboSearchMode->setCurrentIndex(0);
  SetSkin(this);
  // Places the simplified panel (index 0 set just above) and prepares the list for the still-empty
  // criteria.
  cboSearchModeClick();
}

TfBrowser::~TfBrowser() {
  FIsClosing = true;
  // A search cut short by a quit ends here: its cursor and buttons too.
  AbandonBuilding();
}

// Creates the search controls inside panOptions. Positions inside panSimplified, panDetailed and
// panBottom are relative to those panels; the panels' own vertical places are set by
// cboSearchModeClick, and the view and sort rows are placed by resizeEvent.
void TfBrowser::CreateSearchComponents() {
  auto* form = new TqivFormCfg_PV(this);
  form->CaptionKey()->SetKey(948);
  setWindowTitle(QStringLiteral("Search Engine"));
  resize(1000, 680);
  panOptions->setProperty("pvLeftPanel", true);
  panOptions->resize(kPanelWidth, 600);
  panOptions->setAutoFillBackground(true);
  // Stretched to 1200 pixels high and lowered below every other panOptions child, so it fills the
  // panel's background; its glyph is set in the constructor.
  imgBck2 = new TqivImage_PV(panOptions);
  imgBck2->setObjectName(QStringLiteral("imgBck2"));
  imgBck2->SetStretch(true);
  imgBck2->setGeometry(0, 0, kPanelWidth, 1200);
  imgBck2->lower();

  // Each helper sets a language key, an English default text and a fixed height: 16 for labels, 22
  // for edits, 20 for check boxes.
  auto label = [](QWidget* parent, const char* name, int key, const char* text, int x, int y, int w) {
    auto* l = new TqivLabel_PV(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->CaptionKey()->SetKey(key);
    l->setText(QString::fromUtf8(text));
    l->setGeometry(x, y, w, 16);
    return l;
  };
  auto edit = [](QWidget* parent, const char* name, int x, int y, int w) {
    auto* e = new TqivEdit_PV(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(x, y, w, 22);
    return e;
  };
  auto check = [](QWidget* parent, const char* name, int key, const char* text, int x, int y, int w) {
    auto* c = new TqivCheckBox_PV(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->CaptionKey()->SetKey(key);
    c->setText(QString::fromUtf8(text));
    c->setGeometry(x, y, w, 20);
    return c;
  };
  const int W = kPanelWidth - 16;

  lblTitle = label(panOptions, "lblTitle", 536, "Search for...", 8, 8, W);
  QFont bold = lblTitle->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 2);
  lblTitle->setFont(bold);
  lblTitle->resize(W, 22);
  lblMode = label(panOptions, "lblMode", 1030, "Mode :", 8, 38, 60);
  cboSearchMode = new TqivComboBox_PV(panOptions);
  cboSearchMode->setObjectName(QStringLiteral("cboSearchMode"));
  cboSearchMode->SetDropDownList(true);
  cboSearchMode->addItems({QStringLiteral("Simplified"), QStringLiteral("Detailed")});
  cboSearchMode->SetItemsKey({QStringLiteral("ComboBox"), QStringLiteral("1031"), QStringLiteral("1032")});
  cboSearchMode->SetItemsActiveLink(true);
  // Starts at x 70 and is W - 62 = 115 wide, so its right edge is 185, the same 8-pixel margin the
  // full-width controls keep.
  cboSearchMode->setGeometry(70, 35, W - 62, 22);

  panSimplified = new TqivPanel_PV(panOptions);
  panSimplified->setObjectName(QStringLiteral("panSimplified"));
  panSimplified->setFrameShape(QFrame::NoFrame);
  panSimplified->resize(kPanelWidth, 220);
  lblSimpText = label(panSimplified, "lblSimpText", 1033, "Text :", 8, 4, W);
  edSimpText = edit(panSimplified, "edSimpText", 8, 22, W);
  lblSimpDate = label(panSimplified, "lblSimpDate", 1034, "Date :", 8, 52, W);
  chkSimpDateFrom = check(panSimplified, "chkSimpDateFrom", 1035, "Start :", 8, 72, 70);
  edSimpDateFrom = NewDateEdit(panSimplified, "edSimpDateFrom");
  // x 80 plus width W - 72 = 105 also ends at 185, aligned with the combo above.
  edSimpDateFrom->setGeometry(80, 71, W - 72, 22);
  chkSimpDateTo = check(panSimplified, "chkSimpDateTo", 1036, "End :", 8, 98, 70);
  edSimpDateTo = NewDateEdit(panSimplified, "edSimpDateTo");
  edSimpDateTo->setGeometry(80, 97, W - 72, 22);
  lblSimpNote = label(panSimplified, "lblSimpNote", 1043,
                      "The text is searched in every field of the pictures, pages and albums.", 8, 128, W);
  lblSimpNote->setWordWrap(true);
  lblSimpNote->resize(W, 86);
  lblSimpNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  panDetailed = new TqivPanel_PV(panOptions);
  panDetailed->setObjectName(QStringLiteral("panDetailed"));
  panDetailed->setFrameShape(QFrame::NoFrame);
  panDetailed->resize(kPanelWidth, 300);
  lblDetailDesc = label(panDetailed, "lblDetailDesc", 537, "Description:", 8, 4, W);
  edDetailDesc = edit(panDetailed, "edDetailDesc", 8, 22, W);
  lblDetailPlace = label(panDetailed, "lblDetailPlace", 544, "Place:", 8, 50, W);
  edDetailPlace = edit(panDetailed, "edDetailPlace", 8, 68, W);
  lblDetailBy = label(panDetailed, "lblDetailBy", 546, "By:", 8, 96, W);
  edDetailBy = edit(panDetailed, "edDetailBy", 8, 114, W);
  lblDetailCategory = label(panDetailed, "lblDetailCategory", 1023, "Category :", 8, 142, W);
  cboDetailCategory = new TqivComboBox_PV(panDetailed);
  cboDetailCategory->setObjectName(QStringLiteral("cboDetailCategory"));
  cboDetailCategory->setGeometry(8, 160, W, 22);
  lblComment = label(panDetailed, "lblComment", 1045, "Comment :", 8, 188, W);
  edComment = edit(panDetailed, "edComment", 8, 206, W);
  lblDetailDate = label(panDetailed, "lblDetailDate", 545, "Date:", 8, 234, W);
  chkDetailDateFrom = check(panDetailed, "chkDetailDateFrom", 543, "Start :", 8, 254, 70);
  edDetailDateFrom = NewDateEdit(panDetailed, "edDetailDateFrom");
  edDetailDateFrom->setGeometry(80, 253, W - 72, 22);
  chkDetailDateTo = check(panDetailed, "chkDetailDateTo", 541, "End :", 8, 280, 70);
  edDetailDateTo = NewDateEdit(panDetailed, "edDetailDateTo");
  edDetailDateTo->setGeometry(80, 279, W - 72, 22);

  panBottom = new TqivPanel_PV(panOptions);
  panBottom->setObjectName(QStringLiteral("panBottom"));
  panBottom->setFrameShape(QFrame::NoFrame);
  panBottom->resize(kPanelWidth, 170);
  btnSearch = new TqivButton_PV(panBottom);
  btnSearch->setObjectName(QStringLiteral("btnSearch"));
  btnSearch->CaptionKey()->SetKey(534);
  btnSearch->setText(QStringLiteral("&Search"));
  // Each button is (177 - 6) / 2 = 85 wide. Search spans 8 to 93, and Stop starts at 8 + 85 + 6 =
  // 99, leaving a 6-pixel gap.
  btnSearch->setGeometry(8, 6, (W - 6) / 2, 26);
  btnStop = new TqivButton_PV(panBottom);
  btnStop->setObjectName(QStringLiteral("btnStop"));
  btnStop->CaptionKey()->SetKey(535);
  btnStop->setText(QStringLiteral("&Stop"));
  btnStop->setGeometry(8 + (W - 6) / 2 + 6, 6, (W - 6) / 2, 26);
  // Stop is enabled only by btnSearchClick and disabled again by SearchEnded.
  btnStop->setEnabled(false);
  panNote = new TqivPanel_PV(panBottom);
  panNote->setObjectName(QStringLiteral("panNote"));
  panNote->setFrameShape(QFrame::NoFrame);
  panNote->setGeometry(8, 42, W, 120);
  Shape3 = new TqivShape_PV(panNote);
  Shape3->setObjectName(QStringLiteral("Shape3"));
  Shape3->setGeometry(0, 0, W, 120);
  lblNoteTitle = label(panNote, "lblNoteTitle", 917, "Note :", 6, 4, W - 12);
  QFont nb = lblNoteTitle->font();
  nb.setBold(true);
  lblNoteTitle->setFont(nb);
  lblNote = label(panNote, "lblNote", 918, "Albums protected by a pass code are not searched.", 6, 22, W - 12);
  lblNote->setWordWrap(true);
  lblNote->resize(W - 12, 94);
  lblNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  // The view and sort choices stay at the foot of the search panel.
  for (QWidget* w : std::initializer_list<QWidget*>{lblViewMode, cboViewMode, lblSort, cboSort}) w->setParent(panOptions);
  // Only x and size count here; resizeEvent sets the y of these four controls from the panel
  // height.
  lblViewMode->setGeometry(8, 0, 60, 16);
  cboViewMode->setGeometry(70, 0, W - 62, 22);
  lblSort->setGeometry(8, 0, 60, 16);
  cboSort->setGeometry(70, 0, W - 62, 22);

  connect(btnSearch, &QPushButton::clicked, this, [this] { Guarded([this] { btnSearchClick(); }); });
  connect(btnStop, &QPushButton::clicked, this, [this] { btnStopClick(); });
  connect(cboSearchMode, qOverload<int>(&QComboBox::activated), this,
          [this](int) { Guarded([this] { cboSearchModeClick(); }); });
  // Every edit of a criterion runs PrepareSearchAhead, so the list side is prepared with the
  // current controls before Search is pressed.
  for (QLineEdit* e : {static_cast<QLineEdit*>(edSimpText), static_cast<QLineEdit*>(edDetailDesc),
                       static_cast<QLineEdit*>(edDetailPlace), static_cast<QLineEdit*>(edDetailBy),
                       static_cast<QLineEdit*>(edComment)})
    connect(e, &QLineEdit::textChanged, this, [this] { Guarded([this] { PrepareSearchAhead(); }); });
  connect(cboDetailCategory, &QComboBox::currentTextChanged, this, [this] { Guarded([this] { PrepareSearchAhead(); }); });
  for (QCheckBox* c : {static_cast<QCheckBox*>(chkSimpDateFrom), static_cast<QCheckBox*>(chkSimpDateTo)})
    connect(c, &QCheckBox::toggled, this, [this] { chkSimpDateClick(); });
  for (QCheckBox* c : {static_cast<QCheckBox*>(chkDetailDateFrom), static_cast<QCheckBox*>(chkDetailDateTo)})
    connect(c, &QCheckBox::toggled, this, [this] { chkDetailDateClick(); });
}

// Keeps the view and sort rows anchored to the bottom of panOptions. For a panel 600 high, the
// sort label goes to y 570 and its combo to 567, and the view label to 540 and its combo to 537.
// Each 22-pixel combo sits 3 pixels above its 16-pixel label.
void TfBrowser::resizeEvent(QResizeEvent* e) {
  TfImageList::resizeEvent(e);
  // Returns early until CreateSearchComponents has created panBottom.
  if (!panBottom) return;
  const int h = panOptions->height();
  const int W = kPanelWidth - 16;
  lblSort->move(8, h - 30);
  cboSort->move(70, h - 33);
  lblViewMode->move(8, h - 60);
  cboViewMode->move(70, h - 63);
  Q_UNUSED(W);
}

void TfBrowser::cboSearchModeClick() {
  // lblTitle spans y 8 with height 22, and Qt's bottom() is top + height - 1 = 29, so top = 29 + 1
  // + 5 + 30 = 65.
  const int top = lblTitle->geometry().bottom() + 1 + 5 + 30;
  // Any index other than 1, including -1, counts as simplified; ReadCriteria uses the same test.
  const bool simplified = cboSearchMode->currentIndex() != 1;
  QFrame* shown = simplified ? static_cast<QFrame*>(panSimplified) : static_cast<QFrame*>(panDetailed);
  (simplified ? static_cast<QFrame*>(panDetailed) : static_cast<QFrame*>(panSimplified))->hide();
  shown->move(0, top);
  shown->show();
  // Simplified: the 220-high panel ends at 284, so panBottom goes to 286. Detailed: the 300-high
  // panel ends at 364, so panBottom goes to 366.
  panBottom->move(0, shown->geometry().bottom() + 2);
  // Focus moves only once Activated() reports true, so the calls from the constructor and from
  // FormShow leave focus alone.
  if (Activated()) (simplified ? static_cast<QWidget*>(edSimpText) : static_cast<QWidget*>(edDetailDesc))->setFocus();
  // Re-syncs both panels' date edits with their boxes, then prepares the list for the mode now
  // shown.
  chkSimpDateClick();
  chkDetailDateClick();
  PrepareSearchAhead();
}

void TfBrowser::chkSimpDateClick() {
  edSimpDateFrom->setEnabled(chkSimpDateFrom->isChecked());
  edSimpDateTo->setEnabled(chkSimpDateTo->isChecked());
}

void TfBrowser::chkDetailDateClick() {
  edDetailDateFrom->setEnabled(chkDetailDateFrom->isChecked());
  edDetailDateTo->setEnabled(chkDetailDateTo->isChecked());
}

void TfBrowser::DisableControls() {
  TfImageList::DisableControls();
  cboViewMode->setEnabled(false);
  cboSort->setEnabled(false);
  cboSearchMode->setEnabled(false);
}

void TfBrowser::EnableControls() {
  TfImageList::EnableControls();
  cboViewMode->setEnabled(true);
  cboSort->setEnabled(true);
  cboSearchMode->setEnabled(true);
}

void TfBrowser::cboViewModeClick() {
  DisableControls();
  TfImageList::cboViewModeClick();
}

// Builds a fresh criteria value, so the fields of the mode not in use keep their defaults. Both
// dates are stored even when their box is unchecked; CheckedFrom and CheckedTo say whether each
// one counts.
void TfBrowser::ReadCriteria() {
  imagelist::TSearchCriteria c;
  c.Detailed = cboSearchMode->currentIndex() == 1;
  if (!c.Detailed) {
    c.Desc = imagelist::Criterion(edSimpText->text());
    c.CheckedFrom = chkSimpDateFrom->isChecked();
    c.CheckedTo = chkSimpDateTo->isChecked();
    c.DateFrom = DayOf(edSimpDateFrom);
    c.DateTo = DayOf(edSimpDateTo);
  } else {
    c.Desc = imagelist::Criterion(edDetailDesc->text());
    c.Place = imagelist::Criterion(edDetailPlace->text());
    c.By = imagelist::Criterion(edDetailBy->text());
    c.Category = imagelist::Criterion(cboDetailCategory->currentText());
    c.Comment = imagelist::Criterion(edComment->text());
    c.CheckedFrom = chkDetailDateFrom->isChecked();
    c.CheckedTo = chkDetailDateTo->isChecked();
    c.DateFrom = DayOf(edDetailDateFrom);
    c.DateTo = DayOf(edDetailDateTo);
  }
  FCriteria = c;
}

void TfBrowser::PrepareSearchAhead() {
  // The criteria of the last search stay its own until the next one.
  const imagelist::TSearchCriteria last = FCriteria;
  // FCriteria briefly holds the controls' values for PrepareListAhead and is restored on both the
  // normal path and the exception path; the exception is then rethrown.
  try {
    ReadCriteria();
    PrepareListAhead();
  } catch (...) {
    FCriteria = last;
    throw;
  }
  FCriteria = last;
}

void TfBrowser::btnSearchClick() {
  // A press while a list is building or a search is running does nothing.
  if (Building() || FSearching) return;
  FCurrentOrder = -1;
  DisableControls();
  btnSearch->setEnabled(false);
  btnStop->setEnabled(true);
  FCanceled = false;
  ClearCustom();
  QApplication::setOverrideCursor(Qt::BusyCursor);
  FSearching = true;
  // Number of buttons per line, at least 1. For example, width 1000 with FButtonWidth 150 and
  // FButtonSpace 10 gives 1000 / 160 = 6.
  FItemsByLines = qMax(1, width() / (FButtonWidth + FButtonSpace));
  lblParrot->setText(gQivLang.Text(kHint));
  // The search goes on beside the window, which answers meanwhile (Stop,
  // Escape, closing); its end comes back to DoListBuilt.
  try {
    ReadCriteria();
    StartList();
  } catch (...) {
    SearchEnded();
    throw;
  }
}

// Ends the busy state begun in btnSearchClick. It pops one override cursor, so it runs once per
// search: DoListBuilt calls it only while FSearching is set.
void TfBrowser::SearchEnded() {
  FSearching = false;
  btnSearch->setEnabled(true);
  btnStop->setEnabled(false);
  EnableControls();
  QApplication::restoreOverrideCursor();
}

void TfBrowser::DoListBuilt() {
  TfImageList::DoListBuilt();
  // Lists built outside a search, such as after a view change, leave the buttons and the cursor
  // alone.
  if (!FSearching) return;
  SearchEnded();
  // Nothing is reported when something was found or the window is closing.
  if (FoundCount() > 0 || FClosing) return;
  // Stopped before anything was found: nothing says that nothing matches.
  if (FCanceled)
    lblParrot->setText(gQivLang.Text(kStopped));
  else
    ShowTips(TYPE_MSG_SORRY, gQivLang.Text(kNothingFound), kNothingFoundKey, false);
}

// Only raises the cancel flag. The running build ends later through DoListBuilt, which then
// restores the controls.
void TfBrowser::btnStopClick() { SetCanceled(true); }

// The database narrows the rows with a case-insensitive containment test
// (CONTAINING), which every row matching the window's own test passes; the
// criteria travel as parameters and the window's test has the last word.
QString TfBrowser::CriteriaFilter() const {
  // Each non-empty criterion adds one group, and the groups are joined with AND. For example, a
  // detailed search with place "beach" and comment "snow" gives "(I.PLACE CONTAINING :CritPlace)
  // AND ((COALESCE...) CONTAINING :CritComment)". With no criteria the result is an empty string.
  const imagelist::TSearchCriteria& c = FCriteria;
  QStringList parts;
  if (!c.Detailed) {
    if (!c.Desc.isEmpty())
      parts << QStringLiteral(
          "I.DESCRIPTION CONTAINING :CritDesc OR A.ALBUMTHEME CONTAINING :CritDesc OR I.PLACE CONTAINING :CritDesc "
          "OR I.\"BY\" CONTAINING :CritDesc OR P.NAME CONTAINING :CritDesc OR P.DESCRIPTION CONTAINING :CritDesc "
          "OR A.NAME CONTAINING :CritDesc OR A.DESCRIPTION CONTAINING :CritDesc OR I.\"COMMENT\" CONTAINING :CritDesc");
  } else {
    if (!c.Category.isEmpty()) parts << QStringLiteral("A.ALBUMTHEME CONTAINING :CritCategory");
    if (!c.Desc.isEmpty())
      parts << QStringLiteral(
          "I.DESCRIPTION CONTAINING :CritDesc OR P.NAME CONTAINING :CritDesc OR A.NAME CONTAINING :CritDesc");
    if (!c.Place.isEmpty()) parts << QStringLiteral("I.PLACE CONTAINING :CritPlace");
    if (!c.By.isEmpty()) parts << QStringLiteral("I.\"BY\" CONTAINING :CritBy");
    // COALESCE turns each NULL column into '', because concatenating with NULL would make the
    // whole text NULL and the test would fail for rows that have only some of these fields.
    if (!c.Comment.isEmpty())
      parts << QStringLiteral(
          "(COALESCE(I.\"COMMENT\", '') || ' ' || COALESCE(P.DESCRIPTION, '') || ' ' || "
          "COALESCE(A.DESCRIPTION, '')) CONTAINING :CritComment");
  }
  // The parentheses keep each group's ORs together; without them AND, which binds tighter than OR,
  // would mix the groups.
  for (QString& p : parts) p = QLatin1Char('(') + p + QLatin1Char(')');
  return parts.join(QStringLiteral(" AND "));
}

// Binds a parameter under the same conditions that made CriteriaFilter emit it: the text is
// non-empty and the mode uses it. So every bound name appears in the condition.
void TfBrowser::BindCriteria(TIBSQL& AQuery) const {
  const imagelist::TSearchCriteria& c = FCriteria;
  auto bind = [&AQuery](const char* AName, const QString& AValue, bool AUsed) {
    if (AUsed && !AValue.isEmpty()) AQuery.ParamByName(QString::fromLatin1(AName)).SetAsString(AValue);
  };
  bind("CritDesc", c.Desc, true);
  bind("CritCategory", c.Category, c.Detailed);
  bind("CritPlace", c.Place, c.Detailed);
  bind("CritBy", c.By, c.Detailed);
  bind("CritComment", c.Comment, c.Detailed);
}

// Copies the current row into a TSearchRow for imagelist::MatchPicture. The hint is cleared first,
// so a rejected row carries no hint left from the previous one. On a match, the language keys of
// the fields that matched are turned into words and joined into the row's additional hint.
bool TfBrowser::IsCriteriaImage() {
  imagelist::TSearchRow row;
  row.Desc = FRow.Desc;
  row.Place = FRow.Place;
  row.By = FRow.By;
  row.Comment = FRow.Comment;
  row.Theme = FRow.Theme;
  row.AlbumName = FRow.AlbumName;
  row.AlbumDesc = FRow.AlbumDesc;
  row.PageName = FRow.PageName;
  row.PageDesc = FRow.PageDesc;
  row.Date = FRow.Date;
  row.ShowDate = FRow.ShowDate;
  SetAdditionnalHint(QString());
  QList<int> foundIn;
  if (!imagelist::MatchPicture(FCriteria, row, &foundIn)) return false;
  QStringList words;
  for (int key : foundIn) words << gQivLang.Text(key);
  SetAdditionnalHint(imagelist::FoundInHint(words, gQivLang.Text(imagelist::kFoundInIntro),
                                            gQivLang.Text(imagelist::kFoundInAnd)));
  return true;
}

// Enter starts a search when Search is enabled, or stops the running one otherwise.
void TfBrowser::DoEnterPress() {
  TfImageList::DoEnterPress();
  if (btnSearch->isEnabled())
    btnSearch->click();
  else if (btnStop->isEnabled())
    btnStop->click();
}

void TfBrowser::DoEscapePress() {
  TfImageList::DoEscapePress();
  // Escape stops a running build; in every other case it closes the window.
  if (btnStop->isEnabled() && Building())
    btnStop->click();
  else
    close();
}

// The saved combo choices are applied after the inherited show handler has run.
void TfBrowser::FormShow() {
  TfImageList::FormShow();
  LoadIniDefaults();
}

void TfBrowser::FormActivate() {
  TfImageList::FormActivate();
  // Runs again now that the window is active, so focus lands in the first text box of the shown
  // panel.
  cboSearchModeClick();
}

void TfBrowser::FormClose() {
  TfImageList::FormClose();
  SaveIniDefaults();
}

// A stored index outside 0 to count - 1 falls back to 0; for example, 5 for the two search modes
// gives 0. The view mode is applied through the inherited handler, which skips this class's
// DisableControls. The search mode is then laid out. The sort index is set last, and no handler is
// called for it.
void TfBrowser::LoadIniDefaults() {
  const TIniFile ini(GetSettingsFile());
  auto read = [&ini](QComboBox* c) {
    const int v = ini.ReadInteger(PV_BROWSER_SECTION, c->objectName(), 0);
    c->setCurrentIndex(v >= 0 && v < c->count() ? v : 0);
  };
  read(cboViewMode);
  TfImageList::cboViewModeClick();
  read(cboSearchMode);
  cboSearchModeClick();
  read(cboSort);
}

// Writes each combo's current index under its objectName. An index of -1 is written as is, and
// LoadIniDefaults turns it back into 0.
void TfBrowser::SaveIniDefaults() {
  TIniFile ini(GetSettingsFile());
  for (QComboBox* c : {static_cast<QComboBox*>(cboViewMode), static_cast<QComboBox*>(cboSearchMode),
                       static_cast<QComboBox*>(cboSort)})
    ini.WriteInteger(PV_BROWSER_SECTION, c->objectName(), c->currentIndex());
}
