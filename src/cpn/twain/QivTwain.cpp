/*
 * Lets the user pick a SANE device, opens it and drives scans from a non-modal window whose
 * controls are built from the device's option descriptors. TqivTwain::AcquireByTwain calls
 * TSaneAcquire in this order: LoadLibrary, LoadSourceManager, SelectSource, LoadSource,
 * EnableSource. The Scan button starts a std::thread running ScanThread, which turns each picture
 * into a QImage through FrameToImage and posts it with queued signals, so DeliverPicture and
 * ScanEnded run on the GUI thread. While that thread is joinable the device handle stays open, and
 * closing or unloading only sets flags that ScanEnded carries out after joining.
 */
#include "cpn/twain/QivTwain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHash>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

#include <sane/sane.h>
#include <sane/saneopts.h>

#include "lib/app/AppServices.h"
#include "lib/forms/SkinForm.h"
#include "lib/forms/UserPlaces.h"
#include "lib/lan/QivLan.h"
#include "platform/Seams.h"
#include "platform/BackgroundWork.h"

namespace {
// dict: 2501 2502 2503 2504 2505 2506 2507 2508 2509
constexpr int kSourceCaption = 2501, kSourceSelect = 2502, kCancel = 2503, kScanCaption = 2504, kScan = 2505,
              kClose = 2506, kScanning = 2507, kNoDevice = 2508, kSourceLabel = 2509;

QString Text(int AKey) { return gQivLang.Text(AKey); }
// Casts the opaque handle that TSaneAcquire keeps as void* back to SANE's type.
SANE_Handle H(void* p) { return static_cast<SANE_Handle>(p); }

// The device's text: SANE backends hand out Latin-1 or UTF-8.
QString SaneText(const char* s) {
  if (!s) return QString();
  const QByteArray b(s);
  const QString u = QString::fromUtf8(b);
  // Valid UTF-8 is kept; any byte sequence that decodes to a replacement character is read again
  // as Latin-1, which maps every byte to a character.
  return u.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(b) : u;
}
// The device's titles in the program's language, from the translations
// SANE ships for its backends (a GNU message catalogue). Read here rather
// than through gettext, which follows the system's locale, not the program's.
class TSaneCatalogue {
 public:
  QString Tr(const char* AText) {
    const QString text = SaneText(AText);
    // Only French has a catalogue; every other language gives an empty code, and Load then leaves
    // the table empty, so the device's own text is returned.
    const QString lang = gQivLang.LangCode() == lcFrench ? QStringLiteral("fr") : QString();
    // FLang starts as "?", which never equals "fr" or "", so the first call always loads, and
    // later calls reload only when the program's language changes.
    if (lang != FLang) Load(lang);
    // Lookup uses the raw bytes as the catalogue stores them; when there is no entry, the decoded
    // device text is the fallback.
    return FTexts.value(QByteArray(AText ? AText : ""), text);
  }

 private:
  void Load(const QString& ALang) {
    FLang = ALang;
    FTexts.clear();
    if (ALang.isEmpty()) return;
    QFile f(QStringLiteral("/usr/share/locale/%1/LC_MESSAGES/sane-backends.mo").arg(ALang));
    // A missing file, or one over 16 MiB, leaves the table empty and the texts untranslated.
    if (!f.open(QIODevice::ReadOnly) || f.size() > 16 * 1024 * 1024) return;
    const QByteArray mo = f.readAll();
    auto word = [&mo](qint64 at, bool swap) -> quint32 {
      // Reads outside the file give 0, so a truncated header or table ends up as zero counts or
      // skipped entries rather than out-of-bounds reads.
      if (at < 0 || at + 4 > mo.size()) return 0;
      quint32 v;
      memcpy(&v, mo.constData() + at, 4);
      return swap ? qbswap(v) : v;
    };
    const quint32 magic = word(0, false);
    // The magic word is accepted as read directly or byte-swapped; any other value means the file
    // is not read.
    if (magic != 0x950412de && magic != 0xde120495) return;
    const bool swap = magic == 0xde120495;
    // The header's words at offsets 8, 12 and 16 give the entry count and the file offsets of the
    // originals table and the translations table.
    const quint32 count = word(8, swap), originals = word(12, swap), translations = word(16, swap);
    // Caps the loop so a corrupt count cannot run for billions of iterations.
    if (count > 100000) return;
    for (quint32 i = 0; i < count; ++i) {
      // Each table entry is 8 bytes, a length and then an offset. Entry i sits at table + 8*i, so
      // with originals at 28, entry 2 has its length at 44 and its offset at 48.
      const quint32 ol = word(originals + 8 * qint64(i), swap), oo = word(originals + 8 * qint64(i) + 4, swap);
      const quint32 tl = word(translations + 8 * qint64(i), swap), to = word(translations + 8 * qint64(i) + 4, swap);
      // Entries that would run past the end of the file, or whose original or translation is
      // empty, are left out.
      if (qint64(oo) + ol > mo.size() || qint64(to) + tl > mo.size() || ol == 0 || tl == 0) continue;
      FTexts.insert(mo.mid(oo, ol), QString::fromUtf8(mo.constData() + to, int(tl)));
    }
  }
  QString FLang = QStringLiteral("?");
  QHash<QByteArray, QString> FTexts;
};

QString Tr(const char* AText) {
  // One catalogue for the process, created on first use and kept with its loaded language between
  // calls.
  static TSaneCatalogue catalogue;
  return catalogue.Tr(AText);
}

QString UnitSuffix(SANE_Unit AUnit) {
  switch (AUnit) {
    case SANE_UNIT_PIXEL: return QStringLiteral(" px");
    case SANE_UNIT_BIT: return QStringLiteral(" bit");
    case SANE_UNIT_MM: return QStringLiteral(" mm");
    case SANE_UNIT_DPI: return QStringLiteral(" dpi");
    case SANE_UNIT_PERCENT: return QStringLiteral(" %");
    case SANE_UNIT_MICROSECOND: return QStringLiteral(" µs");
    default: return QString();
  }
}
}  // namespace

QString TSaneDevice::Caption() const {
  // With Vendor "V", Model "M", Type "T" and Name "test:0", the caption is "V M (T) - test:0"; the
  // trimming removes the joining space when vendor or model is empty.
  QString c = (Vendor + QLatin1Char(' ') + Model).trimmed();
  if (!Type.isEmpty()) c += QStringLiteral(" (") + Type + QLatin1Char(')');
  return c + QStringLiteral(" - ") + Name;
}

// ====================================================================== source choice

TfTwainSource::TfTwainSource(const QList<TSaneDevice>& ADevices, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TfTwainSource"));
  KeepUserPlace(this);
  setWindowTitle(Text(kSourceCaption));
  auto* v = new QVBoxLayout(this);
  // With no devices the label says so, and the list stays empty.
  auto* label = new QLabel(ADevices.isEmpty() ? Text(kNoDevice) : Text(kSourceLabel), this);
  label->setWordWrap(true);
  v->addWidget(label);
  lstSources = new QListWidget(this);
  lstSources->setObjectName(QStringLiteral("lstSources"));
  for (const TSaneDevice& d : ADevices) lstSources->addItem(d.Caption());
  // The first row is preselected so that Select works without a click.
  if (!ADevices.isEmpty()) lstSources->setCurrentRow(0);
  lstSources->setMinimumWidth(380);
  v->addWidget(lstSources);
  auto* h = new QHBoxLayout;
  h->addStretch();
  btnSelect = new QPushButton(Text(kSourceSelect), this);
  btnSelect->setObjectName(QStringLiteral("btnSelect"));
  btnSelect->setDefault(true);
  // With no devices Select is disabled, so the dialog can only end through Cancel.
  btnSelect->setEnabled(!ADevices.isEmpty());
  btnCancel = new QPushButton(Text(kCancel), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  h->addWidget(btnSelect);
  h->addWidget(btnCancel);
  v->addLayout(h);
  // SelectSource compares the code passed to done with mrOk, and a double-click counts as Select.
  connect(btnSelect, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(lstSources, &QListWidget::itemDoubleClicked, this, [this] { done(mrOk); });
}

// QListWidget gives -1 when no row is current.
int TfTwainSource::SelectedIndex() const { return lstSources->currentRow(); }

void TfTwainSource::showEvent(QShowEvent* e) {
  PlaceAsShown(this, e);
  QDialog::showEvent(e);
}

// ====================================================================== scan window

TfTwainScan::TfTwainScan(TSaneAcquire* AOwner, QWidget* parent) : QDialog(parent), FOwner(AOwner) {
  setObjectName(QStringLiteral("TfTwainScan"));
  KeepUserPlace(this);
  setWindowTitle(Text(kScanCaption));
  // Non-modal, so the program keeps running while the window is open.
  setModal(false);
  auto* v = new QVBoxLayout(this);
  // FScroll is kept so BuildOptions can widen the window to fit the options.
  auto* scroll = FScroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // There is no horizontal scroll bar; BuildOptions sets a minimum width instead.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  panOptions = new QWidget;
  panOptions->setObjectName(QStringLiteral("panOptions"));
  FForm = new QFormLayout(panOptions);
  scroll->setWidget(panOptions);
  v->addWidget(scroll);
  lblStatus = new QLabel(this);
  // Plain text, so a device status string is never read as markup.
  lblStatus->setTextFormat(Qt::PlainText);
  lblStatus->setObjectName(QStringLiteral("lblStatus"));
  v->addWidget(lblStatus);
  auto* h = new QHBoxLayout;
  h->addStretch();
  btnScan = new QPushButton(Text(kScan), this);
  btnScan->setObjectName(QStringLiteral("btnScan"));
  btnScan->setDefault(true);
  btnClose = new QPushButton(Text(kClose), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  h->addWidget(btnScan);
  h->addWidget(btnClose);
  v->addLayout(h);
  connect(btnScan, &QPushButton::clicked, this, [this] {
    // The window turns busy only when the owner really started a thread; ScanEnded turns it back
    // with SetBusy(false).
    if (FOwner->StartScan()) SetBusy(true);
  });
  // QDialog::close goes through reject and so through the overridden done, which releases the
  // device.
  connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
  // Built once here from the open handle; EnableSource creates this window only when a handle
  // exists.
  BuildOptions();
  resize(520, 460);
}

void TfTwainScan::SetBusy(bool ABusy) {
  btnScan->setEnabled(!ABusy);
  panOptions->setEnabled(!ABusy);
  // Clearing the status when not busy also removes an earlier error text.
  lblStatus->setText(ABusy ? Text(kScanning) : QString());
}

void TfTwainScan::BuildOptions() {
  while (FForm->rowCount() > 0) FForm->removeRow(0);
  // The form stays empty when no device is open.
  SANE_Handle h = H(FOwner->Handle());
  if (!h) return;
  SANE_Int count = 0;
  const SANE_Option_Descriptor* d0 = sane_get_option_descriptor(h, 0);
  // Option 0 holds the number of options, itself included, so the loop below starts at 1.
  if (!d0 || sane_control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD) return;
  // Every change goes through this lambda: a failed status is shown in the status label, and the
  // form is rebuilt whether the change succeeded or not, so the controls show what the device now
  // holds.
  auto set = [this, h](int AOption, void* AValue) {
    SANE_Int info = 0;
    const SANE_Status st = sane_control_option(h, AOption, SANE_ACTION_SET_VALUE, AValue, &info);
    if (st != SANE_STATUS_GOOD) lblStatus->setText(SaneText(sane_strstatus(st)));
    // Options depend on each other (a mode hides the depth...): rebuild
    // after the event that changed one has returned.
    QMetaObject::invokeMethod(this, [this] { BuildOptions(); }, Qt::QueuedConnection);
  };
  for (int i = 1; i < count; ++i) {
    const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
    // Options that are inactive, read-only or marked advanced get no control.
    if (!d || !SANE_OPTION_IS_ACTIVE(d->cap) || !SANE_OPTION_IS_SETTABLE(d->cap) || (d->cap & SANE_CAP_ADVANCED))
      continue;
    if (d->type == SANE_TYPE_GROUP || d->type == SANE_TYPE_BUTTON) continue;
    // Apart from strings, only single-word values are shown. An array option such as a 256-entry
    // table has a size of 1024 bytes and is skipped.
    if (d->type != SANE_TYPE_STRING && d->size != SANE_Int(sizeof(SANE_Word))) continue;
    const QString title = Tr(d->title);
    // The widget's object name is the option's SANE name, or empty.
    const QString name = QString::fromLatin1(d->name ? d->name : "");
    QWidget* w = nullptr;
    if (d->type == SANE_TYPE_BOOL) {
      SANE_Bool b = SANE_FALSE;
      // The read's status is not checked; on failure the box shows unchecked.
      sane_control_option(h, i, SANE_ACTION_GET_VALUE, &b, nullptr);
      auto* c = new QCheckBox(panOptions);
      c->setChecked(b);
      connect(c, &QCheckBox::toggled, this, [set, i](bool on) {
        SANE_Bool v = on ? SANE_TRUE : SANE_FALSE;
        set(i, &v);
      });
      w = c;
    } else if (d->type == SANE_TYPE_STRING) {
      // The buffer is zero-filled and at least 1 byte long, so a failed read gives an empty
      // string.
      QByteArray value(qMax(1, int(d->size)), '\0');
      sane_control_option(h, i, SANE_ACTION_GET_VALUE, value.data(), nullptr);
      const QString current = SaneText(value.constData());
      if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
        auto* c = new QComboBox(panOptions);
        for (const SANE_String_Const* s = d->constraint.string_list; *s; ++s)
          c->addItem(Tr(*s), QByteArray(*s));
        // When the current value is in no entry, findData gives -1 and the first entry is shown.
        c->setCurrentIndex(qMax(0, c->findData(QByteArray(value.constData()))));
        // Reacts only to the user's choice (activated), not to setCurrentIndex above, so building
        // the form sends nothing.
        connect(c, &QComboBox::activated, this, [set, i, c, size = d->size](int idx) {
          QByteArray v = c->itemData(idx).toByteArray();
          // The buffer is padded to the option's size and always null-terminated. With a size of
          // 32 and "Gray", 32 bytes are sent; a longer value grows to its length plus one.
          v.resize(qMax(int(size), v.size() + 1), '\0');
          set(i, v.data());
        });
        w = c;
      } else {
        auto* e = new QLineEdit(current, panOptions);
        // Leaves a byte for the terminator: a size of 32 allows 31 characters.
        e->setMaxLength(qMax(0, int(d->size) - 1));
        // Sent when editing finishes, not on each keystroke, since every set rebuilds the form.
        connect(e, &QLineEdit::editingFinished, this, [set, i, e, size = d->size] {
          QByteArray v = e->text().toUtf8();
          v.resize(qMax(int(size), v.size() + 1), '\0');
          set(i, v.data());
        });
        w = e;
      }
    } else {  // one integer or fixed-point value
      SANE_Word value = 0;
      sane_control_option(h, i, SANE_ACTION_GET_VALUE, &value, nullptr);
      const bool fixed = d->type == SANE_TYPE_FIXED;
      // Fixed-point words go through SANE_UNFIX, so 65536 becomes 1.0; integer words are used as
      // they are.
      auto toDouble = [fixed](SANE_Word v) { return fixed ? SANE_UNFIX(v) : double(v); };
      if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
        auto* c = new QComboBox(panOptions);
        const SANE_Word* list = d->constraint.word_list;
        // list[0] is the entry count, and the values follow in list[1..count]. Value k lands at
        // combo row k-1.
        for (int k = 1; k <= list[0]; ++k) {
          c->addItem(QString::number(toDouble(list[k])) + UnitSuffix(d->unit), list[k]);
          // When no entry matches, the combo keeps row 0, which the first addItem made current.
          if (list[k] == value) c->setCurrentIndex(k - 1);
        }
        connect(c, &QComboBox::activated, this, [set, i, c](int idx) {
          // The raw word is stored as item data, so a fixed value goes back exactly, without
          // conversion through double.
          SANE_Word v = c->itemData(idx).toInt();
          set(i, &v);
        });
        w = c;
      } else {
        // Without a range constraint the spin box accepts plus or minus a billion; fixed values
        // step by 0.1 to match their one decimal.
        double lo = -1e9, hi = 1e9, step = fixed ? 0.1 : 1;
        if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
          lo = toDouble(d->constraint.range->min);
          hi = toDouble(d->constraint.range->max);
          // A quant of 0 means any value is allowed, so the default step stays.
          if (d->constraint.range->quant) step = toDouble(d->constraint.range->quant);
        }
        auto* s = new QDoubleSpinBox(panOptions);
        s->setDecimals(fixed ? 1 : 0);
        s->setRange(lo, hi);
        s->setSingleStep(step);
        s->setValue(toDouble(value));
        // Without keyboard tracking, valueChanged fires only on commit. Otherwise each digit typed
        // would set the option and rebuild the form under the user.
        s->setKeyboardTracking(false);
        s->setSuffix(UnitSuffix(d->unit));
        connect(s, &QDoubleSpinBox::valueChanged, this, [set, i, fixed](double x) {
          // Fixed values go back through SANE_FIX; integers are rounded, so 299.6 becomes 300.
          SANE_Word v = fixed ? SANE_FIX(x) : SANE_Word(qRound(x));
          set(i, &v);
        });
        w = s;
      }
    }
    w->setObjectName(name);
    if (d->desc) w->setToolTip(Tr(d->desc));
    // French typography puts a space before the colon.
    FForm->addRow(title + (gQivLang.LangCode() == lcFrench ? QStringLiteral(" :") : QStringLiteral(":")), w);
  }
  // Every option readable without scrolling sideways.
  if (FScroll) FScroll->setMinimumWidth(panOptions->sizeHint().width() + 24);
}

void TfTwainScan::showEvent(QShowEvent* e) {
  PlaceAsShown(this, e);
  QDialog::showEvent(e);
}

void TfTwainScan::done(int r) {
  QDialog::done(r);
  // The device goes once the window has gone (never inside its own event).
  QMetaObject::invokeMethod(FOwner, [o = FOwner] { o->DisableSource(); }, Qt::QueuedConnection);
}

// ====================================================================== SANE component

TSaneAcquire::TSaneAcquire(QObject* parent) : QObject(parent) {
  // Pictures cross from the scan thread to the GUI thread in order.
  connect(this, &TSaneAcquire::pictureReady, this, &TSaneAcquire::DeliverPicture, Qt::QueuedConnection);
  // ScanEnded runs on the thread this object lives in, after every pictureReady posted before it,
  // because both use the same queue.
  connect(this, &TSaneAcquire::scanFinished, this, &TSaneAcquire::ScanEnded, Qt::QueuedConnection);
}

TSaneAcquire::~TSaneAcquire() {
  // The scan thread works on this object and the device: the one place
  // that waits for it to end.
  FCancel = true;
  // Blocks until the device answers the cancellation.
  if (FThread.joinable()) FThread.join();
  // The thread is joined, so no end of scan will come to carry these out; DisableSource and
  // UnloadLibrary now act at once.
  FDisableAtEnd = FUnloadAtEnd = false;
  DisableSource();
  UnloadLibrary();
}

bool TSaneAcquire::LoadLibrary() {
  if (FLibraryLoaded) return true;
  SANE_Int version = 0;
  // The version SANE reports is not used.
  FLibraryLoaded = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
  return FLibraryLoaded;
}

void TSaneAcquire::UnloadLibrary() {
  if (!FLibraryLoaded) return;
  // With a scan thread still joinable, this only cancels and hides; ScanEnded calls UnloadLibrary
  // again after joining.
  if (FThread.joinable()) {  // SANE goes once the scan thread has ended
    FUnloadAtEnd = true;
    DisableSource();
    return;
  }
  DisableSource();
  sane_exit();
  FLibraryLoaded = false;
  // The device list is dropped with SANE, so AcquireByTwain reads it again after the next load.
  FManagerLoaded = false;
  FDevices.clear();
}

void TSaneAcquire::LoadSourceManager() {
  FDevices.clear();
  const SANE_Device** list = nullptr;
  // SANE_FALSE asks for network devices as well as local ones.
  const SANE_Status st = sane_get_devices(&list, SANE_FALSE);
  // AcquireByTwain catches this and logs the status text.
  if (st != SANE_STATUS_GOOD) throw std::runtime_error(sane_strstatus(st));
  // SANE ends the list with a null entry.
  for (int i = 0; list && list[i]; ++i)
    FDevices << TSaneDevice{SaneText(list[i]->name), SaneText(list[i]->vendor), SaneText(list[i]->model),
                            SaneText(list[i]->type)};
  FManagerLoaded = true;
}

int TSaneAcquire::SelectSource(QWidget* AParent) {
  TfTwainSource dlg(FDevices, AParent);
  // Returns -1 unless the dialog ended with mrOk, and may still return -1 when no row was current.
  if (seams::Ui().ExecModal(&dlg) != mrOk) return -1;
  return dlg.SelectedIndex();
}

bool TSaneAcquire::LoadSource(int AIndex) {
  // Busy like a device scanning for another program: the scan under way
  // goes on, its handle is not closed under it.
  if (FThread.joinable()) return false;
  // Any device and window opened before are closed before the new one is opened.
  DisableSource();
  if (AIndex < 0 || AIndex >= FDevices.size()) return false;
  SANE_Handle h = nullptr;
  const QByteArray name = FDevices.at(AIndex).Name.toUtf8();
  if (sane_open(name.constData(), &h) != SANE_STATUS_GOOD) return false;
  FHandle = h;
  // Picture numbers restart at 0 for each opened device.
  FIndex = 0;
  return true;
}

void TSaneAcquire::EnableSource(QWidget* AParent) {
  if (!FHandle) return;
  FScanWindow = new TfTwainScan(this, AParent);
  // The window is not freed on close; DisableSource frees it with deleteLater after clearing
  // FScanWindow.
  FScanWindow->setAttribute(Qt::WA_DeleteOnClose, false);
  FScanWindow->show();
}

// False once the window is gone, including when its parent freed it and the QPointer went null.
bool TSaneAcquire::Enabled() const { return FHandle && !FScanWindow.isNull(); }

void TSaneAcquire::DisableSource() {
  if (FThread.joinable()) {
    // The scan thread sees the flag between two reads and cancels the
    // device itself (a backend is not called from two threads at once); a
    // device may take seconds to answer, so the rest waits for the scan's
    // end to arrive rather than the window for the device.
    FCancel = true;
    FDisableAtEnd = true;
    // The window only hides here; it is freed later, when ScanEnded calls DisableSource again.
    if (FScanWindow) FScanWindow->hide();
    return;
  }
  if (FScanWindow) {
    TfTwainScan* w = FScanWindow.data();
    // The pointer is cleared before hiding and freeing, so any call coming back in sees no window
    // and does nothing.
    FScanWindow = nullptr;
    w->hide();
    w->deleteLater();
    // Raised only when a window existed, with FIndex, the number of pictures delivered so far.
    if (OnAcquireCancel) OnAcquireCancel(FIndex);
  }
  if (FHandle) {
    sane_close(H(FHandle));
    FHandle = nullptr;
  }
}

bool TSaneAcquire::StartScan() {
  // A second scan cannot start before ScanEnded has joined the first, nor while a deferred disable
  // is waiting.
  if (!FHandle || FThread.joinable() || FDisableAtEnd) return false;
  FCancel = false;
  FScanning = true;
  // The thread uses this object's members, so the destructor joins it before anything is freed.
  FThread = std::thread([this] { ScanThread(); });
  return true;
}

void TSaneAcquire::ScanEnded(const QString& AError) {
  // Posted by the scan thread as its last act: it no longer uses the device.
  if (FThread.joinable()) FThread.join();
  if (FScanWindow) {
    FScanWindow->SetBusy(false);
    if (!AError.isEmpty()) FScanWindow->lblStatus->setText(AError);
  }
  if (!AError.isEmpty() && OnAcquireError) OnAcquireError(AError);
  // Both flags are read and cleared before acting, so StartScan no longer refuses afterwards.
  // Unloading wins, as it also disables the source.
  const bool unload = FUnloadAtEnd, disable = FDisableAtEnd;
  FUnloadAtEnd = FDisableAtEnd = false;
  if (unload)
    UnloadLibrary();
  else if (disable)
    DisableSource();
}

void TSaneAcquire::ScanThread() {
  LowerThisThread();
  // The handle stays valid for the whole thread, because DisableSource does not close it while the
  // thread is joinable.
  SANE_Handle h = H(FHandle);
  // A document feeder gives page after page until it is empty; a flatbed
  // one page a scan.
  bool feeder = false;
  SANE_Int count = 0;
  if (sane_control_option(h, 0, SANE_ACTION_GET_VALUE, &count, nullptr) == SANE_STATUS_GOOD)
    for (int i = 1; i < count; ++i) {
      const SANE_Option_Descriptor* d = sane_get_option_descriptor(h, i);
      // Looks for the scan-source option by its standard name and reads its current value.
      if (!d || !d->name || qstrcmp(d->name, SANE_NAME_SCAN_SOURCE) != 0 || d->type != SANE_TYPE_STRING) continue;
      QByteArray v(qMax(1, int(d->size)), '\0');
      if (sane_control_option(h, i, SANE_ACTION_GET_VALUE, v.data(), nullptr) == SANE_STATUS_GOOD) {
        const QString s = QString::fromLatin1(v.constData()).toLower();
        // The test is case-insensitive, so "ADF Front" or "Automatic Document Feeder" counts as a
        // feeder.
        feeder = s.contains(QLatin1String("feeder")) || s.contains(QLatin1String("adf"));
      }
    }
  QString error;
  // A page ends with a picture or an error. A flatbed stops after one; a feeder goes on until the
  // device reports no documents or a cancel.
  for (int page = 0; !FCancel; ++page) {
    QByteArray frames[3];
    SANE_Parameters p{};
    int format = SANE_FRAME_GRAY;
    SANE_Status st = SANE_STATUS_GOOD;
    // A one-pass scan gives one frame; a three-pass colour scan gives red, green and blue frames,
    // each started with its own sane_start.
    for (;;) {  // the frames of one picture
      st = sane_start(h);
      if (st != SANE_STATUS_GOOD) break;
      st = sane_get_parameters(h, &p);
      if (st != SANE_STATUS_GOOD) break;
      QByteArray data;
      // lines may be zero or negative when the height is unknown, so nothing is reserved then; the
      // reservation is capped at 1 GiB.
      if (p.lines > 0) data.reserve(int(qMin<qint64>(qint64(p.bytes_per_line) * p.lines, 1 << 30)));
      QByteArray buffer(64 * 1024, '\0');
      for (;;) {
        SANE_Int len = 0;
        st = sane_read(h, reinterpret_cast<SANE_Byte*>(buffer.data()), buffer.size(), &len);
        // The end of a frame arrives as SANE_STATUS_EOF, which also leaves this loop.
        if (st != SANE_STATUS_GOOD) break;
        data.append(buffer.constData(), len);
        // Looked at once the device has given data: a backend whose reader
        // thread is cancelled while it is still setting up (SANE's own test
        // device) may leave the allocator broken.
        if (FCancel) {
          st = SANE_STATUS_CANCELLED;
          break;
        }
        // Stops a device that never reaches EOF before the buffer passes 1 GiB.
        if (data.size() > (1 << 30)) {
          st = SANE_STATUS_NO_MEM;
          break;
        }
      }
      // Only EOF counts as a complete frame; any other status, the forced cancel included, ends
      // the picture.
      if (st != SANE_STATUS_EOF) break;
      st = SANE_STATUS_GOOD;
      // Gray and RGB frames go into slot 0, and the separate colour planes into slots 0 to 2.
      const int slot = p.format == SANE_FRAME_RED ? 0 : p.format == SANE_FRAME_GREEN ? 1 : p.format == SANE_FRAME_BLUE ? 2 : 0;
      frames[slot] = data;
      format = p.format;
      if (p.format == SANE_FRAME_GRAY || p.format == SANE_FRAME_RGB) format = p.format;
      if (p.last_frame) break;
    }
    if (st != SANE_STATUS_GOOD) {
      // On the first page any failure is reported; on later pages running out of documents ends
      // quietly. A cancel is never reported, so page 3 ending with no documents gives no error.
      if (page == 0 || (st != SANE_STATUS_NO_DOCS && !FCancel))
        if (st != SANE_STATUS_CANCELLED && !FCancel) error = SaneText(sane_strstatus(st));
      break;
    }
    QByteArray all;
    int lines = p.lines;
    if (format == SANE_FRAME_RED || format == SANE_FRAME_GREEN || format == SANE_FRAME_BLUE) {
      // Three passes: interleave the planes as one RGB frame.
      const int bpp = p.depth == 16 ? 2 : 1;
      // Planes of unequal length are cut to the shortest, so every index below is in range.
      const int n = qMin(frames[0].size(), qMin(frames[1].size(), frames[2].size()));
      all.resize(n * 3);
      // Byte k of each plane goes to position k*3 + c*bpp + b. At 8 bits, R0 G0 B0 land in bytes
      // 0, 1 and 2.
      for (int k = 0; k < n; k += bpp)
        for (int c = 0; c < 3; ++c)
          for (int b = 0; b < bpp; ++b) all[k * 3 + c * bpp + b] = frames[c][k + b];
      format = SANE_FRAME_RGB;
      // A row now holds three planes' worth of bytes.
      p.bytes_per_line *= 3;
    } else {
      all = frames[0];
    }
    // An unknown height is taken from the data: 3000 bytes at 300 per line give 10 lines.
    if (lines <= 0 && p.bytes_per_line > 0) lines = int(all.size() / p.bytes_per_line);
    const QImage img = FrameToImage(format, p.depth, p.pixels_per_line, p.bytes_per_line, lines, all);
    if (img.isNull()) {
      // This text goes through ScanEnded to the window and to OnAcquireError.
      error = QStringLiteral("Unsupported picture layout");
      break;
    }
    emit pictureReady(img);
    if (!feeder) break;
  }
  // Returns the device to idle in every case: after the last page, on error and on cancel.
  sane_cancel(h);
  FScanning = false;
  // Last act of the thread: ScanEnded joins it and carries out any deferred disable or unload.
  emit scanFinished(error);
}

QImage TSaneAcquire::FrameToImage(int AFormat, int ADepth, int APixelsPerLine, int ABytesPerLine, int ALines,
                                  const QByteArray& AData) {
  if (APixelsPerLine <= 0 || ALines <= 0 || ABytesPerLine <= 0) return QImage();
  // Short data shortens the picture: 2500 bytes at 300 per line with 10 lines asked for give 8
  // lines.
  if (qint64(ABytesPerLine) * ALines > AData.size()) ALines = int(AData.size() / ABytesPerLine);
  if (ALines <= 0) return QImage();
  const bool rgb = AFormat == SANE_FRAME_RGB;
  if (!rgb && AFormat != SANE_FRAME_GRAY) return QImage();
  if (ADepth != 1 && ADepth != 8 && ADepth != 16) return QImage();
  const int channels = rgb ? 3 : 1;
  // Each row must hold its pixels: 100 RGB pixels at 16 bits need 600 bytes.
  if (ADepth >= 8 && qint64(APixelsPerLine) * channels * (ADepth / 8) > ABytesPerLine) return QImage();
  // At 1 bit, pixels are packed and rounded up to whole bytes: 10 gray pixels need 2.
  if (ADepth == 1 && (qint64(APixelsPerLine) * channels + 7) / 8 > ABytesPerLine) return QImage();
  // Every supported layout is written out as 3 bytes per pixel.
  QImage img(APixelsPerLine, ALines, QImage::Format_BGR888);
  if (img.isNull()) return QImage();
  const auto* src = reinterpret_cast<const uchar*>(AData.constData());
  for (int y = 0; y < ALines; ++y) {
    const uchar* row = src + qint64(y) * ABytesPerLine;
    uchar* out = img.scanLine(y);
    for (int x = 0; x < APixelsPerLine; ++x) {
      uchar c[3];
      for (int k = 0; k < channels; ++k) {
        const int s = x * channels + k;
        if (ADepth == 8)
          c[k] = row[s];
        else if (ADepth == 16)
          c[k] = row[s * 2 + (QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 1 : 0)];
        else  // 1 bit: a set bit is black
          c[k] = (row[s / 8] & (0x80 >> (s % 8))) ? 0 : 255;
      }
      // Gray pictures repeat their one value in all three channels.
      if (!rgb) c[1] = c[2] = c[0];
      out[x * 3 + 0] = c[2];  // B, G, R
      out[x * 3 + 1] = c[1];
      out[x * 3 + 2] = c[0];
    }
  }
  return img;
}

void TSaneAcquire::DeliverPicture(const QImage& AImage) {
  FPending << AImage;
  // A handler that runs an event loop can bring the next picture in here; it is queued, so the
  // outer loop delivers pictures in order and with consecutive numbers.
  if (FDelivering) return;  // the picture before it is still being placed
  FDelivering = true;
  while (!FPending.isEmpty()) {
    const QImage next = FPending.takeFirst();
    // The number is given at delivery and goes on across scans until LoadSource resets it.
    const int index = FIndex++;
    try {
      if (OnTwainAcquire) OnTwainAcquire(index, next);
    } catch (const std::exception& e) {
      LogAppend(QString::fromUtf8(e.what()));
    }
  }
  FDelivering = false;
}

// ====================================================================== wrapper

TqivTwain::TqivTwain(QObject* AOwner) : QObject(AOwner), FTwain(new TSaneAcquire(this)) {
  FTwain->OnTwainAcquire = [this](int AIndex, const QImage& AImage) {
    // The wrapper passes itself on as the sender.
    if (OnImageAcquired) OnImageAcquired(this, AIndex, AImage);
  };
  FTwain->OnAcquireCancel = [this](int AIndex) {
    if (OnAcquireCancel) OnAcquireCancel(this, AIndex);
  };
}

TqivTwain::~TqivTwain() {
  // Unloading disables the source, which would raise OnAcquireCancel while this object is being
  // destroyed; clearing the handlers first prevents that.
  FTwain->OnAcquireCancel = nullptr;
  FTwain->OnTwainAcquire = nullptr;
  FTwain->UnloadLibrary();
}

short TqivTwain::AcquireByTwain() {
  FSelectionCancelled = false;
  // 2 when SANE cannot be initialised.
  if (!FTwain->LoadLibrary()) return 2;
  try {
    // The device list is read again unless it is loaded and a source is enabled.
    if (!FTwain->SourceManagerLoaded() || !FTwain->Enabled()) FTwain->LoadSourceManager();
    // The parent is used as the dialogs' parent only when it is a widget; otherwise they have
    // none.
    QWidget* owner = qobject_cast<QWidget*>(parent());
    const int index = FTwain->SelectSource(owner);
    if (index < 0) {
      FSelectionCancelled = true;
      return 1;
    }
    // 3 also while an earlier scan thread still uses the device.
    if (!FTwain->LoadSource(index)) return 3;
    FTwain->EnableSource(owner);
    // 3 when no scan window could be shown.
    return FTwain->Enabled() ? 0 : 3;
  } catch (const std::exception& e) {
    LogAppend(QString::fromUtf8(e.what()));
    // The exception from LoadSourceManager gives 1, but without SelectionCancelled.
    return 1;
  }
}
