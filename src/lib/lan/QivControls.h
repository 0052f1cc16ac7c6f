#pragma once
// Controls that take their captions, hints and list items from the
// dictionary. A window builds its controls with their keys (and the texts a
// control shows while its key is 0), then the translation pass gives every
// control the text of its keys in the current language. Captions and hints
// set by the program afterwards offer their text to the dictionary: a
// non-zero key the dictionary lacks is added with that text; an existing
// text is never changed.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QWidget>
#include <functional>
#include <stdexcept>

#include "platform/WinColor.h"

// A text that should be a number and is not.
class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(const QString& msg) : std::runtime_error(msg.toStdString()) {}
};

// While one of these lives, windows are being built: captions and hints set
// on the controls are only shown, never offered to the dictionary.
class TqivBuilding {
 public:
  TqivBuilding();
  ~TqivBuilding();
  TqivBuilding(const TqivBuilding&) = delete;
  TqivBuilding& operator=(const TqivBuilding&) = delete;
  static bool Active();
};

// Gives every dictionary-aware control under root (root included, in
// creation order) the texts of its keys; a control is translated once.
void QivTranslateComponents(QObject* root);
// Builds a window's controls (create) with write-back off, then translates them.
void QivBuildComponents(QObject* root, const std::function<void()>& create);

// The key of one caption or hint.
class TqivLabelKey {
 public:
  TqivLabelKey(const QString& ctlType, const QString& propName) : CtlType(ctlType), PropName(propName) {}
  int Key() const { return FKey; }
  void SetKey(int value) { FKey = value; }
  QString CtlType;   // control kind written into new dictionary rows
  QString PropName;  // "CAPT" or "HINT"

 private:
  int FKey = 0;
};

// The item keys of a list control: line 0 the control kind, then one
// decimal key per item.
class TqivItemsKey : public QStringList {
 public:
  using QStringList::QStringList;
  TqivItemsKey& operator=(const QStringList& other) {
    QStringList::operator=(other);
    return *this;
  }
};

// What every dictionary-aware control has: its kind and its hint key.
class TqivLanControl {
 public:
  virtual ~TqivLanControl();
  TqivLabelKey* HintKey() { return &FHintKey; }
  QString Hint() const { return CurrentHint(); }
  // Shows the hint and, outside window building, offers it to the dictionary.
  void SetHint(const QString& value);
  // Translation after building; runs once (QivTranslateComponents).
  void Load();
  bool IsLoaded() const { return FLoaded; }
  QString ControlKind() const { return FKind; }

 protected:
  explicit TqivLanControl(const QString& kind);
  virtual void Loaded();
  QObject* Self() const;
  virtual void ApplyHint(const QString& value);
  virtual QString CurrentHint() const;
  // The dictionary's text for a key, read only: the stored text, or
  // "????????" for a key it lacks. False when the dictionary fails.
  bool ReadKey(const TqivLabelKey& key, QString& text);
  void OfferText(const TqivLabelKey& key, const QString& value);
  void LoadHint();

  QString FKind;
  TqivLabelKey FHintKey;

 private:
  bool FLoaded = false;
};

// Members with a caption.
class TqivCaptionLan : public TqivLanControl {
 public:
  TqivLabelKey* CaptionKey() { return &FCaptionKey; }
  QString Caption() const { return CurrentCaption(); }
  // Shows the caption and, outside window building, offers it to the dictionary.
  void SetCaption(const QString& value);

 protected:
  explicit TqivCaptionLan(const QString& kind, bool emptyCaptionOnlyClears = false);
  void Loaded() override;
  virtual void ApplyCaption(const QString& value) = 0;
  virtual QString CurrentCaption() const = 0;

  TqivLabelKey FCaptionKey;

 private:
  bool FEmptyCaptionOnlyClears;
};

// Members with items read from the dictionary.
class TqivListLan : public TqivLanControl {
 public:
  const TqivItemsKey& ItemsKey() const { return FItemsKey; }
  // Replaces the item keys (value: the kind, then one key per item).
  void SetItemsKey(const QStringList& value);
  bool KeyMode() const { return FKeyMode; }
  void SetKeyMode(bool value) { FKeyMode = value; }
  bool ItemsActiveLink() const { return FItemsActiveLink; }
  // Off also turns KeyMode off; on refills the items at once.
  void SetItemsActiveLink(bool value);
  // Refills the items with the dictionary texts of the item keys; throws
  // EConvertError for a key line that is no number.
  void UpdateList();
  // Number of items that come from item keys.
  int KeyedCount() const { return FItemsKey.size() > 0 ? int(FItemsKey.size()) - 1 : 0; }
  // The key of keyed item i (0-based); throws EConvertError.
  int ItemKeyAt(int i) const;

 protected:
  TqivListLan(const QString& kind, const QString& firstLine);
  void Loaded() override;
  virtual void ClearItems() = 0;
  virtual void AddItem(const QString& text) = 0;
  virtual int ItemCount() const = 0;
  virtual QString ItemText(int i) const = 0;
  QStringList DictionaryItems();
  // The item a value selects, by text ignoring case or (KeyMode) by
  // "::key"; later matches win; -1 when none.
  int MatchItem(const QString& value) const;

  TqivItemsKey FItemsKey;
  bool FKeyMode = false;
  bool FItemsActiveLink = false;
};

class TqivButton_Lan : public QPushButton, public TqivCaptionLan {
  Q_OBJECT
 public:
  explicit TqivButton_Lan(QWidget* parent = nullptr, const QString& kind = QStringLiteral("Button"));

 protected:
  void ApplyCaption(const QString& v) override { setText(v); }
  QString CurrentCaption() const override { return text(); }
};

// A button that also shows a glyph (setIcon).
class TqivBitBtn_Lan : public TqivButton_Lan {
  Q_OBJECT
 public:
  explicit TqivBitBtn_Lan(QWidget* parent = nullptr);
};

class TqivRadioButton_Lan : public QRadioButton, public TqivCaptionLan {
  Q_OBJECT
 public:
  explicit TqivRadioButton_Lan(QWidget* parent = nullptr);

 protected:
  void ApplyCaption(const QString& v) override { setText(v); }
  QString CurrentCaption() const override { return text(); }
};

class TqivLabel_Lan : public QLabel, public TqivCaptionLan {
  Q_OBJECT
 public:
  explicit TqivLabel_Lan(QWidget* parent = nullptr);

 protected:
  void ApplyCaption(const QString& v) override { setText(v); }
  QString CurrentCaption() const override { return text(); }
};

class TqivGroupBox_Lan : public QGroupBox, public TqivCaptionLan {
  Q_OBJECT
 public:
  explicit TqivGroupBox_Lan(QWidget* parent = nullptr);

 protected:
  void ApplyCaption(const QString& v) override { setTitle(v); }
  QString CurrentCaption() const override { return title(); }
};

// A page of a page control; its caption is the page's tab text.
class TqivTabSheet_Lan : public QWidget, public TqivCaptionLan {
  Q_OBJECT
 public:
  explicit TqivTabSheet_Lan(QWidget* parent = nullptr);
  // Adds the sheet as the last page of pageControl.
  void SetPageControl(QTabWidget* pageControl);
  QTabWidget* PageControl() const;

 protected:
  void ApplyCaption(const QString& v) override;
  QString CurrentCaption() const override { return FCaption; }

 private:
  QString FCaption;
};

class TqivCheckBox_Lan : public QCheckBox, public TqivCaptionLan {
  Q_OBJECT
 public:
  explicit TqivCheckBox_Lan(QWidget* parent = nullptr);

 protected:
  void ApplyCaption(const QString& v) override { setText(v); }
  QString CurrentCaption() const override { return text(); }
};

// A container with a caption drawn in its middle.
class TqivPanel_Lan : public QFrame, public TqivCaptionLan {
  Q_OBJECT
 public:
  explicit TqivPanel_Lan(QWidget* parent = nullptr);
  Qt::Alignment Alignment() const { return FAlignment; }
  void SetAlignment(Qt::Alignment a);

 protected:
  void ApplyCaption(const QString& v) override;
  QString CurrentCaption() const override { return FCaption; }
  void paintEvent(QPaintEvent* e) override;

 private:
  QString FCaption;
  Qt::Alignment FAlignment = Qt::AlignCenter;
};

// A command; menu items and buttons built from it follow its caption and hint.
class TqivAction_Lan : public QAction, public TqivCaptionLan {
  Q_OBJECT
 public:
  explicit TqivAction_Lan(QObject* parent = nullptr);

 protected:
  void ApplyCaption(const QString& v) override { setText(v); }
  QString CurrentCaption() const override { return text(); }
  void ApplyHint(const QString& v) override;
  QString CurrentHint() const override { return toolTip(); }
};

// The caption and hint keys of a window; its parent must be the window.
class TqivFormCfg_Lan : public QObject, public TqivCaptionLan {
  Q_OBJECT
 public:
  explicit TqivFormCfg_Lan(QWidget* form);
  QWidget* FormOwner() const { return FFormOwner; }

 protected:
  void ApplyCaption(const QString& v) override;
  QString CurrentCaption() const override;
  void ApplyHint(const QString& v) override;
  QString CurrentHint() const override;

 private:
  QWidget* FFormOwner;
};

// A one-line edit. Change() is raised by the user's typing only.
class TqivEdit_Lan : public QLineEdit, public TqivLanControl {
  Q_OBJECT
 public:
  explicit TqivEdit_Lan(QWidget* parent = nullptr, const QString& kind = QStringLiteral("Edit"));
 signals:
  void Change();
  void Enter();
  void Exit();

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  virtual void DoChange() { emit Change(); }
  virtual void DoEnter() { emit Enter(); }
  virtual void DoExit() { emit Exit(); }
};

// A multi-line edit. Change() is raised by the user's edits only: set text
// through SetText/setPlainText/clear of this class.
class TqivMemo_Lan : public QPlainTextEdit, public TqivLanControl {
  Q_OBJECT
 public:
  explicit TqivMemo_Lan(QWidget* parent = nullptr, const QString& kind = QStringLiteral("Memo"));
  QString Text() const { return toPlainText(); }
  void SetText(const QString& value);
  void setPlainText(const QString& value) { SetText(value); }
  void clear() { SetText(QString()); }
  // 0: no limit.
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int value) { FMaxLength = value; }
 signals:
  void Change();
  void Enter();
  void Exit();

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  virtual void DoChange() { emit Change(); }
  virtual void DoEnter() { emit Enter(); }
  virtual void DoExit() { emit Exit(); }
  int FSettingText = 0;

 private:
  void ContentsChanged();
  int FMaxLength = 0;
};

class TqivSpinEdit_Lan : public QSpinBox, public TqivLanControl {
  Q_OBJECT
 public:
  explicit TqivSpinEdit_Lan(QWidget* parent = nullptr);
  int MinValue() const { return minimum(); }
  int MaxValue() const { return maximum(); }
  void SetMinValue(int v) { setMinimum(v); }
  void SetMaxValue(int v) { setMaximum(v); }
  QString Text() const;
  // The text could be a number: not empty, not a lone "-", at most one "-".
  bool IsValidText() const;
  // Brings the value typed back within the limits.
  void Valid();
};

// Shows a picture; stretched to the control, centred or at the top left.
class TqivImage_Lan : public QWidget, public TqivLanControl {
  Q_OBJECT
 public:
  explicit TqivImage_Lan(QWidget* parent = nullptr);
  const QImage& Picture() const { return FPicture; }
  void SetPicture(const QImage& picture);
  bool Stretch() const { return FStretch; }
  void SetStretch(bool v);
  bool Center() const { return FCenter; }
  void SetCenter(bool v);
  bool Proportional() const { return FProportional; }
  void SetProportional(bool v);
  // A background: the picture at its own size from the top left, enlarged
  // with its proportions kept only as far as the control outgrows it, so a
  // window larger than the picture is covered to its edges.
  bool Cover() const { return FCover; }
  void SetCover(bool v);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  QImage FPicture;
  bool FStretch = false, FCenter = false, FProportional = false, FCover = false;
};

enum TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

// A drawn shape; colours are Windows colour values.
class TqivShape_Lan : public QWidget, public TqivLanControl {
  Q_OBJECT
 public:
  explicit TqivShape_Lan(QWidget* parent = nullptr);
  TShapeType Shape() const { return FShape; }
  void SetShape(TShapeType v);
  TColor PenColor() const { return FPenColor; }
  void SetPenColor(TColor v);
  int PenWidth() const { return FPenWidth; }
  void SetPenWidth(int v);
  Qt::PenStyle PenStyle() const { return FPenStyle; }
  void SetPenStyle(Qt::PenStyle v);
  TColor BrushColor() const { return FBrushColor; }
  void SetBrushColor(TColor v);
  Qt::BrushStyle BrushStyle() const { return FBrushStyle; }
  void SetBrushStyle(Qt::BrushStyle v);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  TShapeType FShape = stRectangle;
  TColor FPenColor = wincolor::clBlack;
  int FPenWidth = 1;
  Qt::PenStyle FPenStyle = Qt::SolidLine;
  TColor FBrushColor = wincolor::clWhite;
  Qt::BrushStyle FBrushStyle = Qt::SolidPattern;
};

class TqivGauge_Lan : public QProgressBar, public TqivLanControl {
  Q_OBJECT
 public:
  explicit TqivGauge_Lan(QWidget* parent = nullptr);
};

class TqivPageControl_Lan : public QTabWidget, public TqivLanControl {
  Q_OBJECT
 public:
  explicit TqivPageControl_Lan(QWidget* parent = nullptr);
};

class TqivToolBar_Lan : public QToolBar, public TqivLanControl {
  Q_OBJECT
 public:
  explicit TqivToolBar_Lan(QWidget* parent = nullptr);
};

class TqivStringGrid_Lan : public QTableWidget, public TqivLanControl {
  Q_OBJECT
 public:
  explicit TqivStringGrid_Lan(QWidget* parent = nullptr, const QString& kind = QStringLiteral("StringGrid"));
};

// A grid whose cells its window draws (item delegate).
class TqivDrawGrid_Lan : public TqivStringGrid_Lan {
  Q_OBJECT
 public:
  explicit TqivDrawGrid_Lan(QWidget* parent = nullptr);
};

class TqivStatusBar_Lan : public QStatusBar, public TqivLanControl {
  Q_OBJECT
 public:
  explicit TqivStatusBar_Lan(QWidget* parent = nullptr);
};

// A combo box whose items can come from the dictionary; with KeyMode its
// Text speaks in keys ("::1032"). Change() is raised by the user only.
class TqivComboBox_Lan : public QComboBox, public TqivListLan {
  Q_OBJECT
 public:
  explicit TqivComboBox_Lan(QWidget* parent = nullptr, const QString& kind = QStringLiteral("ComboBox"));
  // Drop-down list style: no edit part.
  void SetDropDownList(bool value);
  QString Text();
  void SetText(const QString& value);
  // What the edit part shows (the current item's text without one).
  QString EditText() const;
 signals:
  void Change();
  void Enter();
  void Exit();

 protected:
  void ClearItems() override { QComboBox::clear(); }
  void AddItem(const QString& t) override { addItem(t); }
  int ItemCount() const override { return count(); }
  QString ItemText(int i) const override { return itemText(i); }
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  virtual void DoChange() { emit Change(); }
  virtual void DoEnter() { emit Enter(); }
  virtual void DoExit() { emit Exit(); }
  void SetEditText(const QString& value);
  int FSettingText = 0;

 private:
  void ConnectEdit();
};

class TqivListBox_Lan : public QListWidget, public TqivListLan {
  Q_OBJECT
 public:
  explicit TqivListBox_Lan(QWidget* parent = nullptr);
  QString Text();
  void SetText(const QString& value);

 protected:
  void ClearItems() override { QListWidget::clear(); }
  void AddItem(const QString& t) override { addItem(t); }
  int ItemCount() const override { return count(); }
  QString ItemText(int i) const override { return item(i)->text(); }
};

// A list of items with check marks.
class TqivCheckListBox_Lan : public QListWidget, public TqivListLan {
  Q_OBJECT
 public:
  explicit TqivCheckListBox_Lan(QWidget* parent = nullptr);
  // The plain items; with ItemsActiveLink the list of the item keys' texts
  // (with KeyMode: "::" + key per item).
  QStringList Items();
  // Assigns into whichever list Items answers.
  void SetItems(const QStringList& value);
  bool Checked(int i) const;
  void SetChecked(int i, bool value);

 protected:
  void ClearItems() override { QListWidget::clear(); }
  void AddItem(const QString& t) override;
  int ItemCount() const override { return count(); }
  QString ItemText(int i) const override { return item(i)->text(); }

 private:
  QStringList mOutIts;
};

// A numeric edit: a key filter for numbers in the locale's format and
// optional limits checked on leaving.
class TqivEditNum_Lan : public TqivEdit_Lan {
  Q_OBJECT
 public:
  explicit TqivEditNum_Lan(QWidget* parent = nullptr);
  bool OnlyPositive() const { return FOnlyPositive; }
  void SetOnlyPositive(bool v) { FOnlyPositive = v; }
  // Throws EConvertError when the text is no number.
  double Value() const;
  void SetValue(double v);
  double MinValue() const { return FMinValue; }
  void SetMinValue(double v);
  double MaxValue() const { return FMaxValue; }
  void SetMaxValue(double v);
  // Whether the key filter lets ch in at the caret of the current text.
  bool AcceptChar(QChar& ch) const;
  // Empty → "0"; out of a non-zero limit → the limit.
  void CheckLimits();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void DoExit() override;

 private:
  bool FOnlyPositive = true;
  double FMinValue = 0, FMaxValue = 0;
};

// Decimal separator of the current locale.
QChar QivDecimalSeparator();
// A number as the edits write it (locale separator, no grouping).
QString QivFloatToText(double v);
// A tool tip that shows AText as it is written, line breaks included. Qt takes
// a tool tip that looks like markup for rich text, so a name such as
// "Holidays <b>x</b>" would lose its tags: such a text is escaped.
QString QivPlainToolTip(const QString& AText);
