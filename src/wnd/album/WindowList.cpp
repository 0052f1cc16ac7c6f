/*
 * Implements a record chooser and three variants of it. TfWindowList shows the rows of tTable in a
 * TDBCtrlGrid_Tesk, whose panels each subclass paints through OnPaintPanel, and closes with mrOpen
 * or mrCancel, leaving the chosen row as tTable's current record. TfAlbumList lists ALBUM rows
 * filtered by the theme chosen in cboCategory, and TfPageList lists PAGE rows; each counts a
 * panel's pages or pictures with Query while painting it. TfAlbumListOpenApp adds a choice between
 * creating an album and opening one, and keeps that choice in FActionMode. Construction order
 * matters: each subclass sets the table and painting before FormCreate opens the table, and
 * TfAlbumList can defer FormCreate so TfAlbumListOpenApp adds its controls first.
 */
#include "wnd/album/WindowList.h"

#include <QCloseEvent>
#include <QPainter>
#include <exception>

#include "dm/DataMod.h"
#include "lib/grid/DBCtrlGrid_Tesk.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/CountText.h"
#include "lib/lan/QivLan.h"
#include "lib/picture/ImageUtils.h"
#include "lib/skin/Skins.h"
#include "platform/Delphi.h"
#include "platform/ProgramLocale.h"
#include "platform/Seams.h"
#include "wnd/Main.h"

namespace {
constexpr int kLogoPicture = 6;
// The base grid holds 10 panels of 30 pixels, 300 pixels in all, and detail text uses an 11-pixel
// font.
constexpr int kWidth = 460;
constexpr int kPanelHeight = 30;
constexpr int kDetailPixels = 11;

TqivButton_PV* NewButton(QWidget* parent, const char* name, int key, const QRect& r) {
  return NewCaptioned<TqivButton_PV>(parent, name, key, r);
}

// Runs f and shows the text of any std::exception it throws as a message, so no exception leaves a
// Qt slot or grid callback.
template <class F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
  }
}

// Builds the grid font for one text state from a copy of the grid's font, at the fixed detail
// size, with bold, underline and italic set as asked.
TCtrlGridFont PanelFont(const QFont& base, TColor color, bool bold, bool underline = false, bool italic = false) {
  TCtrlGridFont f;
  f.Font = base;
  f.Font.setPixelSize(kDetailPixels);
  f.Font.setBold(bold);
  f.Font.setUnderline(underline);
  f.Font.setItalic(italic);
  f.Color = color;
  return f;
}

// A text object carries one font for each state the grid draws: Font, HotFont and ActiveFont.
TCtrlGridObject* TextObject(const QFont& base, const QString& text, int objectID, const TCtrlGridFont& font,
                            const TCtrlGridFont& hot, const TCtrlGridFont& active) {
  auto* o = new TCtrlGridObject;
  o->ObjectType = otText;
  o->Text = text;
  o->ObjectID = objectID;
  o->Font = font;
  o->HotFont = hot;
  o->ActiveFont = active;
  (void)base;
  return o;
}

// A name that opens the row: navy bold, underlined on the selected panel,
// red under the mouse.
TCtrlGridObject* NameObject(const QFont& base, const QString& text) {
  return TextObject(base, text, 1, PanelFont(base, wincolor::clNavy, true),
                    PanelFont(base, wincolor::clNavy, true, true), PanelFont(base, wincolor::clRed, true, true));
}

// Grey text that looks the same in all three states.
TCtrlGridObject* GreyObject(const QFont& base, const QString& text, int objectID, bool italic = false) {
  const TCtrlGridFont f = PanelFont(base, wincolor::clGray, false, false, italic);
  return TextObject(base, text, objectID, f, f, f);
}

// A picture whose background (and transparent parts) take the grid's colour.
TCtrlGridObject* PictureObject(const QImage& picture, TColor background) {
  // The picture is painted over a plain fill of the background colour first, so any alpha is
  // flattened onto that colour before IU_ChangeBackground. A null picture gives a bitmap object
  // with no bitmap.
  auto* o = new TCtrlGridObject;
  o->ObjectType = otBitmap;
  if (picture.isNull()) return o;
  QImage flat(picture.size(), QImage::Format_RGB32);
  flat.fill(wincolor::ToQColor(background));
  QPainter p(&flat);
  p.drawImage(0, 0, picture);
  p.end();
  o->Bitmap = IU_ChangeBackground(flat, background);
  return o;
}

// A description on one line: each line break becomes one blank, so that the
// words on either side stay apart.
QString OneLine(QString text) {
  // The pair is replaced first so that "a\r\nb" becomes "a b", not "a  b" with two blanks.
  text.replace(QLatin1String("\r\n"), QLatin1String(" "));
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text;
}

// Runs the one-parameter count query for key and returns its TOTAL. Closing it before and after
// lets the same query serve every painted panel, one run per panel.
int CountRows(TIBQuery& q, int key) {
  q.Close();
  q.Params()[0].SetAsInteger(key);
  q.Open();
  const int total = q.FieldByName(QStringLiteral("TOTAL"))->AsInteger();
  q.Close();
  return total;
}
}  // namespace

// ================================================================== TfWindowList

TfWindowList::TfWindowList(QWidget* parent) : TfSkinForm(parent) {
  // No FormCreate here: each subclass sets the table name and index first and then calls it,
  // because FormCreate opens the table.
  setObjectName(QStringLiteral("fWindowList"));
  tTable.Name = QStringLiteral("tTable");
  tTable.SetDatabase(&DM->PictavoDatabase);
  dsTable.SetDataSet(&tTable);
  QivBuildComponents(this, [this] { CreateComponents(); });
}

TfWindowList::~TfWindowList() {
  // The grid lets go of the table before the table goes.
  if (CtrlGrid) CtrlGrid->SetDataSource(nullptr);
  // Errors from closing the table are swallowed so the destructor never throws.
  try {
    tTable.Close();
  } catch (const std::exception&) {
  }
}

void TfWindowList::CreateComponents() {
  resize(kWidth, 464);
  imgPictavo = new TqivImage_PV(this);
  imgPictavo->setObjectName(QStringLiteral("imgPictavo"));
  imgPictavo->setGeometry(8, 8, 200, 56);
  lblHead = new TqivLabel_PV(this);
  lblHead->setObjectName(QStringLiteral("lblHead"));
  lblHead->setGeometry(10, 70, kWidth - 20, 20);
  lblHead->setTextFormat(Qt::PlainText);
  QFont bold = lblHead->font();
  bold.setBold(true);
  lblHead->setFont(bold);

  CtrlGrid = new TDBCtrlGrid_Tesk(this);
  CtrlGrid->setObjectName(QStringLiteral("CtrlGrid"));
  // Ten panels of kPanelHeight fill 300 pixels from y 100. FormShow sizes the window from the
  // grid's bottom.
  CtrlGrid->setGeometry(10, 100, kWidth - 20, 10 * kPanelHeight);
  CtrlGrid->SetPanelHeight(kPanelHeight);
  CtrlGrid->SetRowCount(10);
  CtrlGrid->SetDefaultObjectID(1);
  // A click on any object of a panel acts as the Open button.
  CtrlGrid->OnObjectClick = [this](TDBCtrlGrid_Tesk*, int id) { Guarded([this, id] { CtrlGridObjectClick(id); }); };
  CtrlGrid->OnMouseWheel = [this](int delta) {
    // handled stays false when MouseWheel throws, so the grid is then told the wheel was not
    // handled.
    bool handled = false;
    Guarded([&] { handled = MouseWheel(delta); });
    return handled;
  };

  lblNotFound = new TqivLabel_PV(this);
  lblNotFound->setObjectName(QStringLiteral("lblNotFound"));
  lblNotFound->setTextFormat(Qt::PlainText);
  lblNotFound->setAlignment(Qt::AlignCenter);
  lblNotFound->setWordWrap(true);
  lblNotFound->hide();

  btnOpen = NewButton(this, "btnOpen", 521, QRect(kWidth - 196, 405, 90, 27));
  btnCancel = NewButton(this, "btnCancel", 522, QRect(kWidth - 100, 405, 90, 27));
  btnOpen->setDefault(true);
  connect(btnOpen, &QPushButton::clicked, this, [this] { Guarded([this] { btnOpenClick(); }); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

void TfWindowList::FormCreate() {
  if (IsFormCreated()) return;
  TfSkinForm::FormCreate();
  // FCanClose stays false until a button sets it just before done, and closeEvent leaves the
  // decision to FormCloseQuery. FAllowCancel starts true. When it is false, the Cancel button is
  // hidden and Escape and reject leave the window open.
  FCanClose = false;
  FAllowCancel = true;
  SetBitmapGlyph(imgPictavo, kLogoPicture);
  // The grid is loaded before it gets its data source, and the table opens last.
  CtrlGrid->Loaded();
  CtrlGrid->SetDataSource(&dsTable);
  // Open from the start, so that the caller's filter and the chosen row
  // hold whether or not the window has been shown yet.
  tTable.Open();
}

void TfWindowList::showEvent(QShowEvent* e) {
  TfSkinForm::showEvent(e);
  Guarded([this] { FormShow(); });
}

void TfWindowList::FormShow() {
  btnCancel->setVisible(FAllowCancel);
  // The window is 64 pixels taller than the grid's bottom, and the buttons sit 59 pixels above the
  // window's bottom. The base grid at y 100, 300 high, gives height 464 and buttons at 405; the
  // album grid at y 128 gives 492 and 433.
  resize(width(), CtrlGrid->y() + CtrlGrid->height() + 64);
  btnOpen->move(btnOpen->x(), height() - 59);
  btnCancel->move(btnCancel->x(), height() - 59);
  if (!tTable.Active()) tTable.Open();
  tTable.FetchAll();
  UpdateNotFound();
}

void TfWindowList::UpdateNotFound() {
  // The label covers the grid. It shows only over a visible, open table that is empty after
  // filtering, and only when it has text.
  lblNotFound->setGeometry(CtrlGrid->geometry());
  lblNotFound->setVisible(CtrlGrid->isVisible() && tTable.Active() && tTable.IsEmpty() &&
                          !lblNotFound->text().isEmpty());
  lblNotFound->raise();
}

void TfWindowList::btnOpenClick() {
  // FCanClose is set before done so the close that done triggers is let through.
  FCanClose = true;
  done(mrOpen);
}

void TfWindowList::btnCancelClick() {
  FCanClose = true;
  done(mrCancel);
}

void TfWindowList::CtrlGridObjectClick(int) { btnOpen->click(); }

bool TfWindowList::MouseWheel(int ADelta) {
  // Each wheel event moves one record: a negative delta goes to the next record, a positive one to
  // the prior. It always reports handled, even on an empty or closed table.
  if (!tTable.Active() || tTable.IsEmpty()) return true;
  if (ADelta < 0)
    tTable.Next();
  else if (ADelta > 0)
    tTable.Prior();
  return true;
}

void TfWindowList::DoEnterPress() {
  TfSkinForm::DoEnterPress();
  Guarded([this] { btnOpenClick(); });
}

void TfWindowList::DoEscapePress() {
  TfSkinForm::DoEscapePress();
  if (FAllowCancel) btnCancelClick();
}

void TfWindowList::reject() {
  // Closing through reject cancels only when cancelling is allowed. Otherwise the window stays
  // open.
  if (FAllowCancel) btnCancelClick();
}

void TfWindowList::closeEvent(QCloseEvent* e) {
  if (!FormCloseQuery()) {
    e->ignore();
    return;
  }
  TfSkinForm::closeEvent(e);
}

// ================================================================== TfAlbumList

TfAlbumList::TfAlbumList(QWidget* parent, bool AFormCreate) : TfWindowList(parent) {
  setObjectName(QStringLiteral("fAlbumList"));
  tTable.SetTableName(QStringLiteral("ALBUM"));
  tTable.SetIndexName(QStringLiteral("IDX_NAME_ALBUM"));
  // Each row is accepted or rejected by tTableFilterRecord, which reads cboCategory's current
  // item.
  tTable.OnFilterRecord = [this](TIBCustomDataSet* ds, bool& accept) { tTableFilterRecord(ds, accept); };
  tTable.SetFiltered(true);
  Query.Name = QStringLiteral("Query");
  Query.SetDatabase(&DM->PictavoDatabase);
  // Query counts the pages of one album, keyed by its ALBUM_KEY.
  Query.SetSQL(QStringLiteral("SELECT COUNT(*) AS Total FROM \"PAGE\" WHERE \"PAGE\".PageAlbum_Key = ?"));
  QivBuildComponents(this, [this] { CreateAlbumComponents(); });
  CtrlGrid->OnPaintPanel = [this](TDBCtrlGrid_Tesk*, int index) { CtrlGridPaintPanel(index); };
  // Passing false defers FormCreate to a subclass that still has controls to add.
  if (AFormCreate) FormCreate();
}

void TfAlbumList::CreateAlbumComponents() {
  lblFilterCategory = new TqivLabel_PV(this);
  lblFilterCategory->setObjectName(QStringLiteral("lblFilterCategory"));
  lblFilterCategory->CaptionKey()->SetKey(523);
  lblFilterCategory->setGeometry(10, 101, 180, 18);
  cboCategory = new TqivComboBox_PV(this);
  cboCategory->setObjectName(QStringLiteral("cboCategory"));
  cboCategory->SetDropDownList(true);
  cboCategory->setGeometry(200, 98, kWidth - 210, 22);
  lblFilterCategory->setBuddy(cboCategory);
  // The grid moves down to make room for the category row above it.
  CtrlGrid->move(10, 128);
  connect(cboCategory, qOverload<int>(&QComboBox::activated), this,
          [this] { Guarded([this] { cboCategoryChange(); }); });
}

void TfAlbumList::FormCreate() {
  if (IsFormCreated()) return;
  TfWindowList::FormCreate();
  // imgCadenas is the extra picture painted for albums whose PASSWORD is set.
  imgCadenas = TfMain::MainImage(68);
  // Filled at once so that the filter holds before the window is shown.
  cboCategory->clear();
  // Item 0 accepts every album and item 1 only albums without a theme, as tTableFilterRecord reads
  // them. The data module's themes follow from index 2 and are matched by their text.
  cboCategory->addItem(gQivLang.Text(416));
  cboCategory->addItem(gQivLang.Text(417));
  QStringList themes;
  DM->LoadThemesList(themes, false);
  cboCategory->addItems(themes);
  cboCategory->setCurrentIndex(0);
}

void TfAlbumList::FormShow() {
  TfWindowList::FormShow();
  CtrlGrid->SetPanelActiveColor(gActCtrlGrdPan);
  // The table is refreshed on every show, then fetched and put on its first row.
  tTable.Refresh();
  tTable.FetchAll();
  tTable.First();
  UpdateNotFound();
  if (CtrlGrid->isEnabled() && CtrlGrid->isVisible()) CtrlGrid->setFocus();
}

void TfAlbumList::cboCategoryChange() {
  // The filter runs again over the rows.
  tTable.SetFiltered(false);
  tTable.SetFiltered(true);
  tTable.First();
  UpdateNotFound();
}

void TfAlbumList::tTableFilterRecord(TIBCustomDataSet* DataSet, bool& Accept) {
  // For item 1, a theme of blanks counts as empty. From index 2 the theme must equal the item's
  // text, ignoring case, so item "Travel" accepts "travel" but not " Travel".
  const int item = cboCategory ? cboCategory->currentIndex() : 0;
  if (item <= 0) {
    Accept = true;
    return;
  }
  const QString theme = DataSet->FieldByName(QStringLiteral("ALBUMTHEME"))->AsString();
  if (item == 1)
    Accept = delphi::Trim(theme).isEmpty();
  else
    Accept = delphi::SameText(theme, cboCategory->itemText(item));
}

void TfAlbumList::CtrlGridPaintPanel(int) {
  const int key = tTable.FieldByName(QStringLiteral("ALBUM_KEY"))->AsInteger();
  // A row whose key reads 0 gets an empty panel.
  if (key == 0) return;
  const TColor back = CtrlGrid->Color();
  const QFont base = CtrlGrid->font();
  int col = CtrlGrid->InsertColumn();
  CtrlGrid->InsertLine();
  CtrlGrid->AddObject(col, 1, PictureObject(TfMain::MainImage(77), back));
  if (!tTable.FieldByName(QStringLiteral("PASSWORD"))->AsString().isEmpty()) {
    col = CtrlGrid->InsertColumn();
    CtrlGrid->InsertLine();
    CtrlGrid->AddObject(col, 1, PictureObject(imgCadenas, back));
  }
  col = CtrlGrid->InsertColumn();
  CtrlGrid->InsertLine();
  CtrlGrid->InsertLine();
  CtrlGrid->AddObject(col, 1, NameObject(base, delphi::Trim(tTable.FieldByName(QStringLiteral("NAME"))->AsString())));
  const QString theme = tTable.FieldByName(QStringLiteral("ALBUMTHEME"))->AsString();
  if (!theme.isEmpty()) {
    const TCtrlGridFont black = PanelFont(base, wincolor::clBlack, true);
    CtrlGrid->AddObject(col, 1,
                        TextObject(base, QStringLiteral(", ") + theme, UNDEFINED_OBJECT_ID,
                                   PanelFont(base, wincolor::clGray, true), black, black));
  }
  TField* modified = tTable.FieldByName(QStringLiteral("LASTMODIF"));
  QString details = modified->IsNull() ? gQivLang.Text(418)
                                       : gQivLang.Text(415) + QLatin1Char(' ') + ShortDateText(modified->AsDate());
  // The count query runs once for every painted panel.
  const int pages = CountRows(Query, key);
  // dict: 3000 3001
  if (pages > 0) details += QStringLiteral(", ") + CountText(pages, 3000, 3001);
  CtrlGrid->AddObject(col, 2, GreyObject(base, details, UNDEFINED_OBJECT_ID));
  const QString description = delphi::Trim(tTable.FieldByName(QStringLiteral("DESCRIPTION"))->AsString());
  if (!description.isEmpty())
    CtrlGrid->AddObject(col, 2, GreyObject(base, QStringLiteral(", ") + OneLine(description), 1, true));
}

// ================================================================== TfPageList

TfPageList::TfPageList(QWidget* parent) : TfWindowList(parent) {
  setObjectName(QStringLiteral("fPageList"));
  tTable.SetTableName(QStringLiteral("PAGE"));
  tTable.SetIndexName(QStringLiteral("IDX_ORDER_PAGE"));
  Query.Name = QStringLiteral("Query");
  Query.SetDatabase(&DM->PictavoDatabase);
  Query.SetSQL(QStringLiteral("SELECT COUNT(*) AS Total FROM Picture WHERE PictPage_Key = ?"));
  CtrlGrid->OnPaintPanel = [this](TDBCtrlGrid_Tesk*, int index) { CtrlGridPaintPanel(index); };
  FormCreate();
}

void TfPageList::FormCreate() {
  if (IsFormCreated()) return;
  TfWindowList::FormCreate();
}

void TfPageList::FormShow() {
  TfWindowList::FormShow();
  CtrlGrid->SetPanelActiveColor(gActCtrlGrdPan);
  tTable.FetchAll();
  tTable.First();
  UpdateNotFound();
  CtrlGrid->setFocus();
}

void TfPageList::CtrlGridPaintPanel(int) {
  const TColor back = CtrlGrid->Color();
  const QFont base = CtrlGrid->font();
  int col = CtrlGrid->InsertColumn();
  CtrlGrid->InsertLine();
  CtrlGrid->AddObject(col, 1, PictureObject(TfMain::MainImage(78), back));
  col = CtrlGrid->InsertColumn();
  CtrlGrid->InsertLine();
  CtrlGrid->InsertLine();
  CtrlGrid->AddObject(col, 1, NameObject(base, delphi::Trim(tTable.FieldByName(QStringLiteral("NAME"))->AsString())));
  const QString description = delphi::Trim(tTable.FieldByName(QStringLiteral("DESCRIPTION"))->AsString());
  // A page with a description shows it in place of the date and picture count, so the count query
  // runs only for pages without one.
  if (!description.isEmpty()) {
    CtrlGrid->AddObject(col, 2, GreyObject(base, OneLine(description), 1));
    return;
  }
  TField* date = tTable.FieldByName(QStringLiteral("PAGEDATE"));
  QString details = date->IsNull() ? gQivLang.Text(412) : gQivLang.Text(409) + QLatin1Char(' ') + ShortDateText(date->AsDate());
  const int pictures = CountRows(Query, tTable.FieldByName(QStringLiteral("PAGE_KEY"))->AsInteger());
  // dict: 3002 3003
  if (pictures > 0) details += QStringLiteral(", ") + CountText(pictures, 3002, 3003);
  CtrlGrid->AddObject(col, 2, GreyObject(base, details, UNDEFINED_OBJECT_ID));
}

// ================================================================== TfAlbumListOpenApp

TfAlbumListOpenApp::TfAlbumListOpenApp(QWidget* parent) : TfAlbumList(parent, false) {
  setObjectName(QStringLiteral("fAlbumListOpenApp"));
  QivBuildComponents(this, [this] { CreateOpenAppComponents(); });
  FormCreate();
}

void TfAlbumListOpenApp::CreateOpenAppComponents() {
  // Each shape is lowered, and then the skin's background picture is lowered below it.
  auto shape = [this](const char* name, const QRect& r) {
    auto* s = new TqivShape_PV(this);
    s->setObjectName(QLatin1String(name));
    s->setGeometry(r);
    // Over the skin's background picture, under every control.
    s->lower();
    imgBck->lower();
    return s;
  };
  shpAlbumCreate = shape("shpAlbumCreate", QRect(8, 96, kWidth - 16, 72));
  shpAlbumList = shape("shpAlbumList", QRect(8, 174, kWidth - 16, 246));
  // The border is one pixel larger than the grid on every side: the grid at (34, 232) is 404 x
  // 180, and the border at (33, 231) is 406 x 182.
  shpListBorder = shape("shpListBorder", QRect(33, 231, kWidth - 56 + 2, 6 * kPanelHeight + 2));
  shpListBorder->SetBrushStyle(Qt::NoBrush);
  shpListBorder->SetPenColor(wincolor::clGray);
  radCreateAlbum = new TqivRadioButton_PV(this);
  radCreateAlbum->setObjectName(QStringLiteral("radCreateAlbum"));
  radCreateAlbum->CaptionKey()->SetKey(1366);
  radCreateAlbum->setGeometry(16, 102, kWidth - 40, 20);
  lblCreateAlbum = new TqivLabel_PV(this);
  lblCreateAlbum->setObjectName(QStringLiteral("lblCreateAlbum"));
  lblCreateAlbum->CaptionKey()->SetKey(1368);
  lblCreateAlbum->setGeometry(34, 124, kWidth - 50, 40);
  lblCreateAlbum->setWordWrap(true);
  lblCreateAlbum->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  radOpenAlbum = new TqivRadioButton_PV(this);
  radOpenAlbum->setObjectName(QStringLiteral("radOpenAlbum"));
  radOpenAlbum->CaptionKey()->SetKey(1367);
  radOpenAlbum->setGeometry(16, 180, kWidth - 40, 20);
  lblFilterCategory->setGeometry(34, 207, 170, 18);
  cboCategory->setGeometry(210, 204, kWidth - 22 - 210, 22);
  CtrlGrid->setGeometry(34, 232, kWidth - 56, 6 * kPanelHeight);
  CtrlGrid->SetRowCount(6);
  // The base's button was translated with its own key already.
  btnOpen->CaptionKey()->SetKey(1377);
  btnOpen->setText(gQivLang.Text(1377));
  connect(radCreateAlbum, &QRadioButton::clicked, this, [this] { radOptionClick(); });
  connect(radOpenAlbum, &QRadioButton::clicked, this, [this] { radOptionClick(); });
}

void TfAlbumListOpenApp::FormCreate() {
  if (IsFormCreated()) return;
  TfAlbumList::FormCreate();
  // Opening is offered only when the catalogue has albums, and it is then the default choice.
  // Otherwise creating is chosen.
  const bool albums = !DM->ibAlbum.IsEmpty();
  radOpenAlbum->setEnabled(albums);
  radOpenAlbum->setChecked(albums);
  radCreateAlbum->setChecked(!albums);
  SetControlStates();
  for (TqivShape_PV* s : {shpAlbumCreate, shpAlbumList}) {
    s->SetBrushColor(gSkinBtnCol);
    s->SetPenColor(gSkinBtnCol);
  }
}

void TfAlbumListOpenApp::SetControlStates() {
  // Everything is disabled and hidden first, then enabled for the checked option. In create mode
  // the grid is hidden only when there are no albums; otherwise it stays visible but disabled.
  lblCreateAlbum->setEnabled(false);
  lblFilterCategory->setEnabled(false);
  cboCategory->setEnabled(false);
  CtrlGrid->setEnabled(false);
  for (TqivShape_PV* s : {shpAlbumCreate, shpAlbumList, shpListBorder}) s->hide();
  if (radCreateAlbum->isChecked()) {
    shpAlbumCreate->show();
    lblCreateAlbum->setEnabled(true);
    if (DM->ibAlbum.IsEmpty()) CtrlGrid->hide();
  }
  if (radOpenAlbum->isChecked()) {
    shpAlbumList->show();
    shpListBorder->show();
    lblFilterCategory->setEnabled(true);
    cboCategory->setEnabled(true);
    CtrlGrid->setEnabled(true);
    CtrlGrid->show();
  }
  UpdateNotFound();
}

void TfAlbumListOpenApp::FormShow() {
  TfAlbumList::FormShow();
  // These positions replace the ones the base FormShow computed from the grid.
  btnOpen->move(btnOpen->x(), 432);
  resize(width(), 491);
  UpdateNotFound();
}

bool TfAlbumListOpenApp::MouseWheel(int ADelta) {
  // A disabled grid ignores the wheel but still reports it handled.
  if (!CtrlGrid->isEnabled()) return true;
  return TfAlbumList::MouseWheel(ADelta);
}

void TfAlbumListOpenApp::btnOpenClick() {
  // The result is open only when that option is checked and the filtered table has rows. Otherwise
  // it is create.
  FActionMode = radOpenAlbum->isChecked() && tTable.Active() && tTable.RecordCount() > 0 ? oamOpen : oamCreate;
  TfAlbumList::btnOpenClick();
}
