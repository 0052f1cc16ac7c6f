#pragma once
// The scanner component: one call lets the user choose a scanner or camera,
// opens it and shows its own scan window (built from the device's options),
// which stays open while the program goes on; every picture the device
// transfers arrives on the GUI thread, one at a time, through
// OnImageAcquired. Devices are reached through SANE.
#include <QDialog>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QComboBox;
class QFormLayout;
class QLabel;
class QScrollArea;
class QListWidget;
class QPushButton;
class QWidget;
class TqivTwain;
class TSaneAcquire;

// One device of the choice.
struct TSaneDevice {
  QString Name;    // the device's SANE name ("test:0")
  QString Vendor;  // as the backend gives them
  QString Model;
  QString Type;
  QString Caption() const;
};

// The source choice: the devices found, the user picks one.
class TfTwainSource : public QDialog {
  Q_OBJECT
 public:
  TfTwainSource(const QList<TSaneDevice>& ADevices, QWidget* parent = nullptr);
  QListWidget* lstSources = nullptr;
  QPushButton *btnSelect = nullptr, *btnCancel = nullptr;
  // The row chosen; -1 when none.
  int SelectedIndex() const;

 protected:
  void showEvent(QShowEvent* e) override;
};

// The device's own scan window: one control per option the device lets the
// user set, Scan and Close. Non-modal.
class TfTwainScan : public QDialog {
  Q_OBJECT
 public:
  TfTwainScan(TSaneAcquire* AOwner, QWidget* parent = nullptr);
  QWidget* panOptions = nullptr;
  QLabel* lblStatus = nullptr;
  QPushButton *btnScan = nullptr, *btnClose = nullptr;
  // Rebuilds the option controls from the device's current descriptors.
  void BuildOptions();
  void SetBusy(bool ABusy);
  // However the window is closed (Close, its title bar, Escape), the device
  // goes with it.
  void done(int r) override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  TSaneAcquire* FOwner;
  QFormLayout* FForm = nullptr;
  QScrollArea* FScroll = nullptr;
};

// The acquisition component over SANE (the device's handle, the scan thread).
class TSaneAcquire : public QObject {
  Q_OBJECT
 public:
  explicit TSaneAcquire(QObject* parent = nullptr);
  ~TSaneAcquire() override;

  // True when SANE could be initialised.
  bool LoadLibrary();
  void UnloadLibrary();
  bool SourceManagerLoaded() const { return FManagerLoaded; }
  // Reads the device list.
  void LoadSourceManager();
  const QList<TSaneDevice>& Sources() const { return FDevices; }
  // The choice window (through the modal seam); the chosen index, -1 none.
  int SelectSource(QWidget* AParent);
  // Opens the device; false when it cannot be opened, or while the scan
  // thread still works with the device opened before.
  bool LoadSource(int AIndex);
  // Shows the device's scan window, not modal.
  void EnableSource(QWidget* AParent);
  bool Enabled() const;
  // Closes the scan window and the device. A scan under way is cancelled
  // and the window hidden at once; the device is closed, the window freed
  // and OnAcquireCancel raised once the scan thread has ended.
  void DisableSource();
  TfTwainScan* ScanWindow() const { return FScanWindow.data(); }
  // Starts a scan of every page the device gives (a document feeder gives
  // several) on the scan thread; false when one is already running or its
  // end has not arrived yet.
  bool StartScan();
  bool Scanning() const { return FScanning; }
  void* Handle() const { return FHandle; }

  // Raised on the GUI thread for each transferred picture, numbered from 0
  // for the whole time the device stays enabled.
  std::function<void(int AIndex, const QImage& AImage)> OnTwainAcquire;
  std::function<void(int AIndex)> OnAcquireCancel;
  // Raised on the GUI thread when a scan fails (the device's status text).
  std::function<void(const QString& AError)> OnAcquireError;

  // Converts one SANE frame (or the three of a three-pass colour scan) into
  // a 24-bit picture; null when the layout is not understood.
  static QImage FrameToImage(int AFormat, int ADepth, int APixelsPerLine, int ABytesPerLine, int ALines,
                             const QByteArray& AData);

 signals:
  void pictureReady(const QImage& AImage);
  void scanFinished(const QString& AError);

 private:
  void ScanThread();
  void DeliverPicture(const QImage& AImage);
  void ScanEnded(const QString& AError);

  bool FLibraryLoaded = false;
  bool FManagerLoaded = false;
  QList<TSaneDevice> FDevices;
  void* FHandle = nullptr;
  // Its parent window may free it first.
  QPointer<TfTwainScan> FScanWindow;
  std::thread FThread;
  std::atomic<bool> FScanning{false};
  std::atomic<bool> FCancel{false};
  // What was asked while the scan thread was still ending, done at its end.
  bool FDisableAtEnd = false;
  bool FUnloadAtEnd = false;
  int FIndex = 0;
  QList<QImage> FPending;  // pictures waiting while one is being delivered
  bool FDelivering = false;
};

class TqivTwain : public QObject {
  Q_OBJECT
 public:
  explicit TqivTwain(QObject* AOwner = nullptr);
  ~TqivTwain() override;

  // 0 source enabled (the scan window is open), 1 failure or no source
  // chosen, 2 SANE not available, 3 source not enabled.
  short AcquireByTwain();
  // After a result of 1: the user closed the choice without choosing.
  bool SelectionCancelled() const { return FSelectionCancelled; }
  bool Enabled() const { return FTwain->Enabled(); }
  TSaneAcquire* Acquire() const { return FTwain; }

  std::function<void(TqivTwain* Sender, int AIndex, const QImage& AImage)> OnImageAcquired;
  std::function<void(TqivTwain* Sender, int AIndex)> OnAcquireCancel;

 private:
  TSaneAcquire* FTwain;
  bool FSelectionCancelled = false;
};
