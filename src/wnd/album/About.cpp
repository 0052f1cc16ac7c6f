/*
 * Builds the about box and fills it from the installation files. The constructor has
 * CreateComponents make the widgets, then FormCreate sets the translated title, loads the about
 * picture and the licence from the program folder, and writes the release and system lines. A
 * picture that loads fixes the window's size; without one the design size does.
 */
#include "wnd/album/About.h"

#include <QFile>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTextEdit>
#include <stdexcept>

#include "lib/app/AppServices.h"
#include "lib/app/SysInfo.h"
#include "lib/forms/SkinForm.h"
#include "lib/forms/UserPlaces.h"
#include "lib/lan/PvCpn.h"
#include "lib/lan/QivLan.h"
#include "platform/Delphi.h"
#include "platform/TextCodec.h"

const QString PV_ABOUT_PICTURE = QStringLiteral("about.jpg");
const QString PV_LICENCE_FILE = QStringLiteral("licence.txt");

namespace {
// The layout's coordinates assume this size, and the window keeps it when the about picture is
// missing or unreadable.
constexpr int kDesignWidth = 520;
constexpr int kDesignHeight = 380;

void WhiteText(QLabel* l) {
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, Qt::white);
  l->setPalette(p);
}
}  // namespace

TfAbout::TfAbout(QWidget* parent) : QDialog(parent) {
  KeepUserPlace(this);
  // The widgets must exist before FormCreate, which writes into each of them.
  QivBuildComponents(this, [this] { CreateComponents(); });
  FormCreate();
}

void TfAbout::CreateComponents() {
  setWindowTitle(QStringLiteral("About Pictavo..."));
  resize(kDesignWidth, kDesignHeight);
  img = new TqivImage_PV(this);
  img->setObjectName(QStringLiteral("img"));
  img->setGeometry(0, 0, kDesignWidth, kDesignHeight);

  lblRelease = new TqivLabel_PV(this);
  lblRelease->setObjectName(QStringLiteral("lblRelease"));
  lblRelease->setGeometry(24, 84, 472, 20);
  QFont bold = lblRelease->font();
  bold.setBold(true);
  lblRelease->setFont(bold);
  WhiteText(lblRelease);

  lblRights = new TqivLabel_PV(this);
  lblRights->setObjectName(QStringLiteral("lblRights"));
  lblRights->setGeometry(24, 104, 472, 18);
  lblRights->CaptionKey()->SetKey(276);
  WhiteText(lblRights);

  lblSystem = new QLabel(this);
  lblSystem->setObjectName(QStringLiteral("lblSystem"));
  lblSystem->setGeometry(24, 122, 472, 18);
  WhiteText(lblSystem);

  rchLicence = new QTextEdit(this);
  rchLicence->setObjectName(QStringLiteral("rchLicence"));
  rchLicence->setGeometry(24, 154, 472, 172);
  rchLicence->setReadOnly(true);
  rchLicence->setFrameShape(QFrame::NoFrame);

  btnClose = new TqivBitBtn_PV(this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setGeometry(406, 340, 90, 27);
  btnClose->CaptionKey()->SetKey(277);
  btnClose->setDefault(true);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

void TfAbout::FormCreate() {
  // The window's title in the user's language: the menu's text without its
  // accelerator.
  QString title = gQivLang.Text(12);
  // Accelerator marks go, e.g. "&About" becomes "About"; an empty or missing text keeps the
  // English title from CreateComponents.
  title.remove(QLatin1Char('&'));
  if (!title.isEmpty() && title != QIV_MISSING_TEXT) setWindowTitle(title);

  const QImage picture(GetProgramFolder() + PV_ABOUT_PICTURE);
  if (!picture.isNull()) {
    img->SetPicture(picture);
    // The image spans the whole picture and the window is fixed to it, so the labels keep their
    // design coordinates over it.
    img->setGeometry(0, 0, picture.width(), picture.height());
    setFixedSize(picture.size());
  } else {
    setFixedSize(kDesignWidth, kDesignHeight);
  }
  lblRelease->setText(ReleaseText());
  lblSystem->setText(SystemText());

  QFile f(GetProgramFolder() + PV_LICENCE_FILE);
  // A missing licence throws out of the constructor before any event filter is installed.
  if (!f.open(QIODevice::ReadOnly))
    throw std::runtime_error(
        QStringLiteral("Cannot open file \"%1\". %2").arg(f.fileName(), f.errorString()).toStdString());
  rchLicence->setPlainText(LicenceText(textcodec::Decode(f.readAll()), gQivLang.LangCode() == lcFrench));

  // Only the picture and the first two lines are watched, so clicks in the system line or the
  // licence text do not close the box.
  for (QWidget* w : {static_cast<QWidget*>(img), static_cast<QWidget*>(lblRelease),
                     static_cast<QWidget*>(lblRights)})
    w->installEventFilter(this);
}

QString TfAbout::LicenceText(const QString& AText, bool AFrenchFirst) {
  // The agreement is written in English, then in French, parted by a line of dashes.
  static const QRegularExpression separator(QStringLiteral("\\n-{10,}\\s*\\n"));
  const QRegularExpressionMatch m = separator.match(AText);
  // Without a separator, or for any language but French, the text comes back as read; otherwise
  // "EN\n----------\nFR" gives "FR\n\n----------\n\nEN", each part trimmed.
  if (!AFrenchFirst || !m.hasMatch()) return AText;
  return AText.mid(m.capturedEnd()).trimmed() + QStringLiteral("\n\n") + m.captured(0).trimmed() +
         QStringLiteral("\n\n") + AText.left(m.capturedStart()).trimmed();
}

QString TfAbout::ReleaseText() {
  return delphi::Format(gQivLang.Text(262) + QStringLiteral(", ") + gQivLang.Text(257), {PV_SOFT_VERSION});
}

QString TfAbout::SystemText() {
  // An empty value is left out, so no separator dangles; both empty give an empty line.
  QStringList parts;
  const QString os = GetOSType();
  if (!os.isEmpty()) parts << os;
  const QString memory = GetTotalMemory();
  if (!memory.isEmpty()) parts << memory;
  return parts.join(QStringLiteral(" - "));
}

bool TfAbout::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease) {
    accept();
    return true;
  }
  return QDialog::eventFilter(watched, e);
}

void TfAbout::showEvent(QShowEvent* e) {
  PlaceAsShown(this, e);
  QDialog::showEvent(e);
}

void TfAbout::keyPressEvent(QKeyEvent* e) {
  // Escape accepts instead of the dialog's usual reject, so every way of closing gives the same
  // result.
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
    accept();
    return;
  }
  QDialog::keyPressEvent(e);
}
