#pragma once
// What the desktop's launcher answered about a web address handed to it by
// the real TUiSeam::OpenDocument: it may tell only seconds later whether a
// browser took the address. Every address it started is reported once, now
// or later.
#include <QObject>
#include <QString>

class TDesktopLaunches : public QObject {
  Q_OBJECT
 signals:
  void Finished(const QString& url, bool opened);
};

namespace seams {
TDesktopLaunches& Launches();
}  // namespace seams
