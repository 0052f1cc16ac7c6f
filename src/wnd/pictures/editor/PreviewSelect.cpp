/*
 * Offers a picture's variants as clickable tiles and returns the one the user picks. ShowResults
 * lays out the tiles through PrepareButtons, shrinks the picture to tile size, gets AImageCount
 * variants from BalancingResults and puts each on its tile. A click records the tile's index and
 * closes the dialog with mrOk. SelectedResult then recomputes the choice on the full picture
 * through IU_FilterRepeated. Cancel and Escape close with mrCancel, and SelectedResult then
 * returns a null image.
 */
#include "wnd/pictures/editor/PreviewSelect.h"

#include <QToolButton>

#include "lib/lan/PvCpn.h"
#include "platform/Seams.h"

TfPreviewSelect::TfPreviewSelect(QWidget* parent) : TfSkinForm(parent) {
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
}

void TfPreviewSelect::CreateComponents() {
  setObjectName(QStringLiteral("fPreviewSelect"));
  FormCfg = new TqivFormCfg_PV(this);
  FormCfg->setObjectName(QStringLiteral("FormCfg"));
  FormCfg->CaptionKey()->SetKey(792);
  setWindowTitle(QStringLiteral("Image Selecting"));
  lblPrompt = new TqivLabel_PV(this);
  lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
  lblPrompt->CaptionKey()->SetKey(794);
  lblPrompt->setText(QStringLiteral("Please click on the image which represents best the desired result:"));
  lblPrompt->setWordWrap(true);
  lblPrompt->setGeometry(6, 4, 500, 34);
  panSelecter = new QWidget(this);
  panSelecter->setObjectName(QStringLiteral("panSelecter"));
  panSelecter->setGeometry(0, 40, 500, 300);
  btnCancel = new TqivButton_PV(this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->CaptionKey()->SetKey(793);
  btnCancel->setText(QStringLiteral("&Cancel"));
  btnCancel->resize(90, 26);
  connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

void TfPreviewSelect::PrepareButtons(int AImageCount, int AImageWidth, int AImageHeight) {
  // Old tiles are deleted first, so a repeated call replaces the grid instead of adding to it.
  FLayout = PrepareButtonsLayout(AImageCount, AImageWidth, AImageHeight);
  const int w = FLayout.TileWidth, h = FLayout.TileHeight;
  qDeleteAll(FButtonList);
  FButtonList.clear();
  for (int i = 0; i < AImageCount; ++i) {
    auto* tile = new QToolButton(panSelecter);
    tile->setObjectName(QStringLiteral("tile%1").arg(i));
    const int column = i % FLayout.Columns, row = i / FLayout.Columns;
    // Tile i goes in column i % Columns and row i / Columns. Each button is 2 pixels larger than
    // its icon, and the rows start 7 pixels down the panel.
    tile->setGeometry((w + MARGING_BORDER) * column + MARGING_BORDER, row * (h + MARGING_BORDER) + 7, w + 2, h + 2);
    tile->setIconSize(QSize(w, h));
    tile->setAutoRaise(true);
    tile->setProperty("Tag", i);
    connect(tile, &QToolButton::clicked, this, [this, i] { TileClick(i); });
    tile->show();
    FButtonList.append(tile);
  }
  // Ceiling division: 5 images in 3 columns take 2 rows.
  const int rows = (AImageCount + FLayout.Columns - 1) / FLayout.Columns;
  const int panelHeight = rows * (h + MARGING_BORDER) + 7 + MARGING_BORDER;
  // The form is never narrower than 260, however small the tiles are.
  const int width = qMax(FLayout.FormWidth, 260);
  lblPrompt->setGeometry(6, 4, width - 12, 34);
  panSelecter->setGeometry(0, 40, width, panelHeight);
  btnCancel->move((width - btnCancel->width()) / 2, 40 + panelHeight + 8);
  // The height adds the 40-pixel prompt area, the tile panel, an 8-pixel gap, the button and a
  // 10-pixel bottom margin.
  setFixedSize(width, 40 + panelHeight + 8 + btnCancel->height() + 10);
}

void TfPreviewSelect::SetImage(const QImage& ABitmap, int AIndex) {
  // An index without a tile is ignored.
  if (AIndex < 0 || AIndex >= FButtonList.size()) return;
  const QSize size(FLayout.TileWidth, FLayout.TileHeight);
  const QImage tile =
      ABitmap.size() == size ? ABitmap : ABitmap.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  FButtonList[AIndex]->setIcon(QIcon(QPixmap::fromImage(tile)));
}

void TfPreviewSelect::ShowResults(const QImage& APicture, int AFilterID, int AImageCount) {
  PrepareButtons(AImageCount, APicture.width(), APicture.height());
  // The tiles are still laid out for a null picture, but they stay without images.
  if (APicture.isNull()) return;
  const QImage reduced = APicture.scaled(FLayout.TileWidth, FLayout.TileHeight, Qt::IgnoreAspectRatio,
                                         Qt::SmoothTransformation);
  const QList<QImage> results = BalancingResults(reduced, AFilterID, AImageCount);
  // When BalancingResults gives fewer images than tiles, the remaining tiles stay empty.
  for (int k = 0; k < results.size(); ++k) SetImage(results[k], k);
}

QImage TfPreviewSelect::SelectedResult(const QImage& APicture, int AFilterID) const {
  if (FSelectedImage < 0 || FSelectedImage >= FButtonList.size()) return QImage();
  // The full-size result comes from IU_FilterRepeated, with the chosen tile's index plus one
  // passed as its last argument.
  return IU_FilterRepeated(APicture, AFilterID, FSelectedImage + 1);
}

void TfPreviewSelect::TileClick(int AIndex) {
  FSelectedImage = AIndex;
  done(mrOk);
}

void TfPreviewSelect::DoEscapePress() { done(mrCancel); }
