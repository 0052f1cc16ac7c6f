#pragma once
// The balancing chooser: six graded results of a balancing filter shown as
// tiles; a click on a tile answers OK with that result, Cancel answers none.
#include <QImage>
#include <QList>

#include "lib/forms/SkinForm.h"
#include "wnd/pictures/editor/tools/ToolOperations.h"

class QToolButton;
class TqivButton_PV;
class TqivFormCfg_PV;
class TqivLabel_PV;

class TfPreviewSelect : public TfSkinForm {
  Q_OBJECT
 public:
  explicit TfPreviewSelect(QWidget* parent = nullptr);

  void PrepareButtons(int AImageCount, int AImageWidth, int AImageHeight);
  // The tile shows the picture reduced to the tile.
  void SetImage(const QImage& ABitmap, int AIndex);
  // The tiles of the filter AFilterID applied 1 .. AImageCount times to
  // APicture. They are worked out on the picture reduced to a tile: the
  // chooser opens at once whatever the picture's size, and only the result
  // chosen is worked out at full size (SelectedResult).
  void ShowResults(const QImage& APicture, int AFilterID, int AImageCount);
  // The clicked tile's result at APicture's full size; none before a click.
  QImage SelectedResult(const QImage& APicture, int AFilterID) const;
  int SelectedIndex() const { return FSelectedImage; }
  const QList<QToolButton*>& Buttons() const { return FButtonList; }
  const TTileLayout& Layout() const { return FLayout; }
  // What a click on tile AIndex does.
  void TileClick(int AIndex);

  TqivFormCfg_PV* FormCfg = nullptr;
  TqivLabel_PV* lblPrompt = nullptr;
  QWidget* panSelecter = nullptr;
  TqivButton_PV* btnCancel = nullptr;

 protected:
  void DoEscapePress() override;

 private:
  void CreateComponents();
  QList<QToolButton*> FButtonList;
  int FSelectedImage = -1;
  TTileLayout FLayout;
};
