#pragma once
// Provisioner's set-up windows: a base window with a title band, a content
// panel and a button panel, its OK/Cancel variant and the skin chooser.
#include <QDialog>
#include <QImage>
#include <QList>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace prov {

class TfCustomWindow : public QDialog {
  Q_OBJECT
 public:
  explicit TfCustomWindow(QWidget* parent = nullptr);

  QWidget* panTitle = nullptr;
  QLabel* lblTitle1 = nullptr;
  QLabel* lblTitle2 = nullptr;
  QLabel* Image1 = nullptr;
  QWidget* panSkins = nullptr;
  QWidget* panButtons = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
};

class TfCustomSetting : public TfCustomWindow {
  Q_OBJECT
 public:
  explicit TfCustomSetting(QWidget* parent = nullptr);

  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;
};

class TfSkinSelect : public TfCustomSetting {
  Q_OBJECT
 public:
  explicit TfSkinSelect(QWidget* parent = nullptr);

  QString PictavoFolder() const { return FPictavoFolder; }
  void SetPictavoFolder(const QString& AFolder) { FPictavoFolder = AFolder; }

  bool ListSkins();

  QComboBox* cboSkin = nullptr;
  QLabel* imgThumb = nullptr;
  QList<QImage> imgSkins;  // previews, index for index with cboSkin
  QStringList FSkinNames;  // folder names, index for index with cboSkin

  // Closing, by whichever button, records the selected skin.
  void done(int r) override;

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void cboSkinChange();
  QString SettingsFile() const;
  QString FPictavoFolder;
};

// Lets the user choose the main program's skin when at least one is installed.
void SelectSkin();

}  // namespace prov
