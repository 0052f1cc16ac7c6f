#pragma once
// The cool bar of the class library: a strip across a window that holds tool
// bars and other bars, with an optional background bitmap tiled behind them.
#include <QFrame>
#include <QImage>
#include <QPixmap>

class TCoolBar : public QFrame {
  Q_OBJECT
 public:
  explicit TCoolBar(QWidget* parent = nullptr);

  // A null image clears the background bitmap.
  QImage Bitmap() const { return FBitmap; }
  void SetBitmap(const QImage& ABitmap);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QImage FBitmap;
  QPixmap FTile;
};
