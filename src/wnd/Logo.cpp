/*
 * Builds a frameless splash window. It shows a picture drawn in code, with a slogan, a release
 * label and a legal notice taken from the dictionary, and a thin progress bar along the bottom
 * edge. Showing the window centres it and starts a 50 ms timer that adds 1 to the bar per tick, so
 * 100 ticks take about five seconds. At 25 it calls EnsureFramesList, and at 100 it closes with
 * mrOk. done stops the timer and calls EnsureFramesList again, so the call also happens when the
 * splash ends early.
 */
#include "wnd/Logo.h"

#include <QFontMetrics>

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

#include "lib/app/AppServices.h"
#include "lib/lan/QivLan.h"
#include "lib/picture/Frames.h"
#include "platform/Delphi.h"
#include "platform/Seams.h"

namespace {
// The splash's texts, in the installation's language (the dictionary is open
// by the time the splash shows).
constexpr int kSloganText = 1560;   // "Your photo albums, page by page"
constexpr int kReleaseText = 1561;  // "Release %s"
constexpr int kLegalText = 1562;    // the notice under the picture
}  // namespace

TfLogo::TfLogo(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fLogo"));
  CreateComponents();
}

QImage TfLogo::DrawSplashPicture() {
  QImage pic(480, 300, QImage::Format_RGB32);
  QPainter g(&pic);
  g.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, 300);
  sky.setColorAt(0, QColor(38, 70, 110));
  sky.setColorAt(1, QColor(122, 160, 196));
  // The sky gradient runs top to bottom over the full 480 by 300 picture.
  g.fillRect(pic.rect(), sky);
  // A few overlapping snapshots, as on an album page.
  const struct { int x, y, w, h; qreal a; QColor c; } cards[] = {
      {292, 60, 120, 90, -9, QColor(236, 196, 120)},
      {330, 110, 120, 90, 7, QColor(150, 196, 150)},
      {270, 150, 120, 90, -3, QColor(214, 140, 130)},
  };
  for (const auto& c : cards) {
    g.save();
    // Each card is rotated about its own centre, so the rectangles below are drawn around the
    // origin.
    g.translate(c.x + c.w / 2, c.y + c.h / 2);
    g.rotate(c.a);
    g.setPen(Qt::NoPen);
    g.setBrush(QColor(0, 0, 0, 60));
    // The shadow is the same rectangle shifted 4 right and 5 down, in translucent black.
    g.drawRect(-c.w / 2 + 4, -c.h / 2 + 5, c.w, c.h);
    g.setBrush(Qt::white);
    g.drawRect(-c.w / 2, -c.h / 2, c.w, c.h);
    QLinearGradient photo(0, -c.h / 2, 0, c.h / 2);
    photo.setColorAt(0, c.c.lighter(130));
    photo.setColorAt(1, c.c.darker(120));
    g.setBrush(photo);
    // The photo is inset 6 pixels at the top and sides and 16 at the bottom, leaving a wider lower
    // border like a print.
    g.drawRect(-c.w / 2 + 6, -c.h / 2 + 6, c.w - 12, c.h - 22);
    g.restore();
  }
  QFont title(QStringLiteral("DejaVu Serif"));
  title.setPixelSize(54);
  title.setBold(true);
  g.setFont(title);
  g.setPen(QColor(0, 0, 0, 80));
  // Drawn first, 2 pixels right and down, to serve as the title's shadow.
  g.drawText(QPoint(32, 122), QStringLiteral("Pictavo"));
  g.setPen(QColor(250, 246, 236));
  g.drawText(QPoint(30, 120), QStringLiteral("Pictavo"));
  QFont sub(QStringLiteral("DejaVu Sans"));
  // The slogan stays left of the pictures in every language: a longer
  // text takes a smaller size rather than running under them.
  const QString slogan = gQivLang.Text(kSloganText);
  constexpr int kSloganWidth = 236;
  int size = 15;
  sub.setPixelSize(size);
  while (size > 10 && QFontMetrics(sub).horizontalAdvance(slogan) > kSloganWidth) sub.setPixelSize(--size);
  g.setFont(sub);
  g.setPen(QColor(226, 234, 244));
  g.drawText(QPoint(34, 148), slogan);
  return pic;
}

void TfLogo::CreateComponents() {
  setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
  img = new QLabel(this);
  img->setObjectName(QStringLiteral("img"));
  const QPixmap pm = QPixmap::fromImage(DrawSplashPicture());
  img->setPixmap(pm);
  img->setGeometry(0, 0, pm.width(), pm.height());

  // The release text is a format string that receives the version.
  lblRelease = new QLabel(delphi::Format(gQivLang.Text(kReleaseText), {PV_SOFT_VERSION}), this);
  lblRelease->setObjectName(QStringLiteral("lblRelease"));
  lblRelease->setAttribute(Qt::WA_TranslucentBackground);
  lblRelease->setStyleSheet(QStringLiteral("color: #f0f4fa; background: transparent;"));
  lblRelease->setGeometry(34, 160, 200, 18);

  lblLegal = new QLabel(gQivLang.Text(kLegalText), this);
  lblLegal->setObjectName(QStringLiteral("lblLegal"));
  lblLegal->setStyleSheet(QStringLiteral("color: #dde6f0; background: transparent; font-size: 10px;"));
  lblLegal->setGeometry(34, 262, 420, 16);

  p = new QProgressBar(this);
  p->setObjectName(QStringLiteral("p"));
  p->setTextVisible(false);
  p->setRange(0, 100);
  p->setValue(0);
  // A 6-pixel bar laid along the bottom edge of the picture.
  p->setGeometry(0, pm.height() - 6, pm.width(), 6);
  p->setStyleSheet(QStringLiteral(
      "QProgressBar { border: none; background: #26466e; } QProgressBar::chunk { background: #f0c36a; }"));

  // The window is exactly the size of the picture.
  setFixedSize(pm.size());

  Timer = new QTimer(this);
  Timer->setObjectName(QStringLiteral("Timer"));
  Timer->setInterval(50);
  connect(Timer, &QTimer::timeout, this, &TfLogo::TimerTimer);
}

void TfLogo::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (QScreen* s = QGuiApplication::primaryScreen())
    move(s->availableGeometry().center() - rect().center());
  Timer->start();
}

void TfLogo::done(int r) {
  Timer->stop();
  EnsureFramesList();
  QDialog::done(r);
}

void TfLogo::TimerTimer() {
  p->setValue(p->value() + 1);
  // Called only once the splash has run for about 1.25 seconds.
  if (p->value() == 25) EnsureFramesList();
  // Under /DEBUG the first tick already closes the splash, so done's own EnsureFramesList call is
  // the one that runs.
  if (IsAppParam(QStringLiteral("/DEBUG")) || p->value() >= p->maximum()) {
    done(mrOk);
  }
}
