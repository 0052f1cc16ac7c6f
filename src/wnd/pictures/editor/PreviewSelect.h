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
  // The tile takes a copy of the picture.
  void SetImage(const QImage& ABitmap, int AIndex);
  // The clicked tile's full-size picture; none before a click.
  QImage SelectedImage() const;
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
  QList<QImage> FImages;
  int FSelectedImage = -1;
  TTileLayout FLayout;
};
