/*
 * Builds the fixed-size set-up dialogs. TfCustomWindow lays out a white title band, a content
 * panel and a button panel. TfCustomSetting adds OK and Cancel buttons that end the dialog with
 * mrOk or mrCancel. TfSkinSelect takes the install folder from the registry, and ListSkins fills
 * the combo box and two lists that share its indexes, then preselects the configured skin. Its
 * done override writes the chosen skin to the settings file, whichever way the dialog closes.
 * ListSkins must run before the dialog is shown, or nothing can be chosen or recorded.
 */
#include "provisioner/CustomWindow.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include "lib/app/AppServices.h"
#include "lib/app/FileUtils.h"
#include "lib/forms/KnowMsg.h"
#include "lib/skin/Skins.h"
#include "platform/Delphi.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/Seams.h"
#include "provisioner/ProvLanguage.h"

namespace prov {

namespace {

// Draws the 48×48 title picture: a translucent shadow offset by 3 pixels, a white framed card, a
// gradient sky and a green hill polygon.
QImage TitleLogo() {
  QImage img(48, 48, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter g(&img);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(Qt::NoPen);
  g.setBrush(QColor(0, 0, 0, 50));
  g.drawRoundedRect(QRectF(8, 10, 36, 30), 3, 3);
  g.setBrush(Qt::white);
  g.setPen(QPen(QColor(150, 160, 175), 1));
  g.drawRoundedRect(QRectF(5, 7, 36, 30), 3, 3);
  QLinearGradient sky(0, 10, 0, 32);
  sky.setColorAt(0, QColor(110, 160, 215));
  sky.setColorAt(1, QColor(230, 200, 130));
  g.setPen(Qt::NoPen);
  g.setBrush(sky);
  g.drawRect(QRectF(8, 10, 30, 20));
  g.setBrush(QColor(70, 120, 70));
  g.drawPolygon(QPolygonF({QPointF(8, 30), QPointF(18, 19), QPointF(26, 26), QPointF(31, 22), QPointF(38, 30)}));
  return img;
}
}  // namespace

TfCustomWindow::TfCustomWindow(QWidget* parent) : QDialog(parent) {
  // A title and a close button only (closing means "Next" as Enter does).
  setWindowFlags(msgbox::DialogFlags(Qt::Tool) | Qt::WindowStaysOnTopHint);
  // The panels below use absolute positions (0–60, 61–281 and 282–330) that only fit this fixed
  // 440×330 size.
  setFixedSize(440, 330);
  // Like every text here, this is empty when no /ENGLISH or /FRENCH parameter is present.
  setWindowTitle(GetLanguageText(QStringLiteral("Setup - Pictavo"), QStringLiteral("Installation - Pictavo")));

  panTitle = new QWidget(this);
  panTitle->setObjectName(QStringLiteral("panTitle"));
  // Without auto-fill, the white Window colour set on the palette would not be painted behind the
  // band.
  panTitle->setAutoFillBackground(true);
  QPalette tp = panTitle->palette();
  tp.setColor(QPalette::Window, Qt::white);
  panTitle->setPalette(tp);
  panTitle->setGeometry(0, 0, width(), 60);

  lblTitle1 = new QLabel(panTitle);
  lblTitle1->setObjectName(QStringLiteral("lblTitle1"));
  QFont bold = lblTitle1->font();
  bold.setBold(true);
  lblTitle1->setFont(bold);
  lblTitle1->setGeometry(12, 10, 350, 18);
  lblTitle1->setText(GetLanguageText(QStringLiteral("Setting Software"), QStringLiteral("Configuration du logiciel")));

  lblTitle2 = new QLabel(panTitle);
  lblTitle2->setObjectName(QStringLiteral("lblTitle2"));
  lblTitle2->setGeometry(28, 32, 340, 18);
  lblTitle2->setText(GetLanguageText(QStringLiteral("Which Pictavo skin do you want?"),
                                     QStringLiteral("Quelle est l'apparence du logiciel que vous désirez ?")));

  Image1 = new QLabel(panTitle);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setPixmap(QPixmap::fromImage(TitleLogo()));
  // Kept 10 pixels from the band's right edge: 440 - 58 = 382, plus 48 wide, ends at 430.
  Image1->setGeometry(width() - 58, 6, 48, 48);

  panSkins = new QWidget(this);
  panSkins->setObjectName(QStringLiteral("panSkins"));
  panSkins->setGeometry(0, 61, width(), 220);

  panButtons = new QWidget(this);
  panButtons->setObjectName(QStringLiteral("panButtons"));
  panButtons->setGeometry(0, 282, width(), 48);
}

void TfCustomWindow::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Centres the dialog on the primary screen's available area each time it is shown; it stays put
  // when there is no primary screen.
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
}

TfCustomSetting::TfCustomSetting(QWidget* parent) : TfCustomWindow(parent) {
  btnOk = new QPushButton(panButtons);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setText(GetLanguageText(QStringLiteral("OK"), QStringLiteral("OK")));
  btnOk->setDefault(true);
  // OK at 260 and Cancel at 348 are both 80 wide, leaving an 8-pixel gap, and Cancel ends 12
  // pixels from the right edge.
  btnOk->setGeometry(width() - 180, 12, 80, 26);
  // done is virtual, so in TfSkinSelect this click also records the skin.
  connect(btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });

  btnCancel = new QPushButton(panButtons);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setText(GetLanguageText(QStringLiteral("Cancel"), QStringLiteral("Annuler")));
  btnCancel->setGeometry(width() - 92, 12, 80, 26);
  connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

TfSkinSelect::TfSkinSelect(QWidget* parent) : TfCustomSetting(parent) {
  setObjectName(QStringLiteral("fSkinSelect"));
  btnOk->setText(GetLanguageText(QStringLiteral("Next >"), QStringLiteral("Suivant >")));
  // With Cancel hidden, OK takes its place at x = 348.
  btnCancel->hide();
  btnOk->setGeometry(width() - 92, 12, 80, 26);

  TRegistry reg(TRegRoot::LocalMachine);
  // If the key cannot be opened, the folder stays empty and the skins and settings paths are built
  // from an empty prefix.
  if (reg.OpenKeyReadOnly(PV_REGISTRY_KEY)) FPictavoFolder = reg.ReadString(QStringLiteral("InstallPath"));

  // Centres the 190-wide controls: 440 / 2 - 95 = 125.
  const int left = width() / 2 - 190 / 2;
  cboSkin = new QComboBox(panSkins);
  cboSkin->setObjectName(QStringLiteral("cboSkin"));
  cboSkin->setGeometry(left, 16, 190, 24);
  imgThumb = new QLabel(panSkins);
  imgThumb->setObjectName(QStringLiteral("imgThumb"));
  imgThumb->setGeometry(left, 52, 190, 150);
  imgThumb->setAlignment(Qt::AlignCenter);
  imgThumb->setFrameShape(QFrame::Box);
  // activated fires only on a user's choice, not on setCurrentIndex, so ListSkins refreshes the
  // preview itself.
  connect(cboSkin, qOverload<int>(&QComboBox::activated), this, [this](int) { cboSkinChange(); });
}

QString TfSkinSelect::SettingsFile() const {
  return fu_FormatPath(FPictavoFolder + QLatin1Char('/') + PV_SETTINGS_FILE);
}

// Rebuilds the combo box and both lists together so their indexes stay aligned. A skin whose name
// in the current language is empty is left out of all three. With no language parameter every name
// is empty, so nothing is listed and the result is false.
bool TfSkinSelect::ListSkins() {
  cboSkin->clear();
  imgSkins.clear();
  FSkinNames.clear();
  const QString skins = fu_FormatPath(FPictavoFolder + QLatin1Char('/') + PV_SKINS_FOLDER);
  for (const TSkinInfo& skin : ListSkinFolders(skins)) {
    const QString name = GetLanguageText(skin.EnglishName, skin.FrenchName);
    if (name.isEmpty()) continue;
    FSkinNames << skin.FolderName;
    // A skin without its preview is still offered, with an empty preview.
    imgSkins << skin.Thumbnail;
    cboSkin->addItem(name);
  }
  // PV_SKIN_SETUP_DEFAULT is the current skin when the settings file has no Skin entry.
  const QString current =
      TIniFile(SettingsFile()).ReadString(QStringLiteral("Config"), QStringLiteral("Skin"), PV_SKIN_SETUP_DEFAULT);
  // Nothing is selected unless the current skin is listed: closing then
  // leaves the settings file alone.
  cboSkin->setCurrentIndex(-1);
  // The first folder name that matches by SameText is selected.
  for (int i = 0; i < FSkinNames.size(); ++i)
    if (delphi::SameText(FSkinNames[i], current)) {
      cboSkin->setCurrentIndex(i);
      break;
    }
  // Called even when nothing matched, so the preview is cleared to match the empty selection.
  cboSkinChange();
  return !FSkinNames.isEmpty();
}

void TfSkinSelect::cboSkinChange() {
  const int i = cboSkin->currentIndex();
  // Scaled to 188×148 to fit inside the 190×150 label with its one-pixel box frame, keeping the
  // aspect ratio.
  if (i >= 0 && i < imgSkins.size() && !imgSkins[i].isNull())
    imgThumb->setPixmap(QPixmap::fromImage(imgSkins[i].scaled(188, 148, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  else
    imgThumb->clear();
}

void TfSkinSelect::keyPressEvent(QKeyEvent* e) {
  // Enter and Escape both mean "Next".
  if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    done(mrOk);
    return;
  }
  TfCustomSetting::keyPressEvent(e);
}

// The file is written only when the selection differs from the stored value. A write error is
// shown as a message, and the dialog still closes with r.
void TfSkinSelect::done(int r) {
  const int i = cboSkin->currentIndex();
  if (i >= 0 && i < FSkinNames.size()) {
    TIniFile ini(SettingsFile());
    if (ini.ReadString(QStringLiteral("Config"), QStringLiteral("Skin"), QString()) != FSkinNames[i]) {
      try {
        ini.WriteString(QStringLiteral("Config"), QStringLiteral("Skin"), FSkinNames[i]);
      } catch (const std::exception& e) {
        seams::Ui().ShowMessage(QString::fromUtf8(e.what()));
      }
    }
  }
  TfCustomSetting::done(r);
}

void SelectSkin() {
  TfSkinSelect w;
  // The dialog is shown only when ListSkins found at least one skin.
  if (w.ListSkins()) seams::Ui().ExecModal(&w);
}

}  // namespace prov
