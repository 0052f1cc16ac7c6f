#pragma once
// The dataset shared by tables and queries: every row is fetched into memory
// when the dataset opens, and a cursor keeps the current row. Moving,
// filtering, locating, bookmarks and editing work on the rows in memory;
// writes go to the database at once (parameterised statements of the
// table object). Events are std::function members named as the callers know
// them (AfterScroll, BeforePost...); a handler may throw EAbort to refuse the
// operation. Data sources and data links (DataSource.h) observe the dataset.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "db/DataSource.h"
#include "db/Fields.h"
#include "db/IBDatabase.h"
#include "db/IBErrors.h"
#include "db/IBInternal.h"

class TFilterExpr;

enum TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = int;

// A row's identity: its key values (or its place in a keyless result), so a
// bookmark survives a refresh.
struct TBookmark {
  int row = -1;
  quint64 generation = 0;
  QByteArray key;
  bool IsNull() const { return row < 0; }
};

using TDataSetNotifyEvent = std::function<void(TIBCustomDataSet* DataSet)>;
using TFilterRecordEvent = std::function<void(TIBCustomDataSet* DataSet, bool& Accept)>;

class TIBCustomDataSet : public TIBBase {
 public:
  TIBCustomDataSet();
  ~TIBCustomDataSet() override;

  QString Name;  // the object's name (error texts, field object names)
  // Another connection closes the dataset first.
  void SetDatabase(TIBDatabase* db) override;

  // ---- life
  void Open();
  void Close();
  bool Active() const { return FState != dsInactive; }
  void SetActive(bool on) { on ? Open() : Close(); }
  // Rows are all fetched when the dataset opens; kept so callers read as designed.
  void FetchAll() { CheckActive(); }
  // Reads the rows again and stays on the current row (by key), or at its
  // place when that row is gone.
  void Refresh();
  TDataSetState State() const { return FState; }
  bool Modified() const { return FModified; }
  void CheckActive() const;

  // ---- cursor
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int distance);
  bool Bof() const { return FBof; }
  bool Eof() const { return FEof; }
  bool IsEmpty() const { return FView.empty(); }
  int RecordCount() const { return int(FView.size()); }
  int RecNo() const { return FCur + 1; }  // 1-based, 0 when empty
  void SetRecNo(int n);
  // keyFields: column names separated by ";"; keyValues: one value, or a
  // QVariantList of one value a column. Searches from the first row; a found
  // row becomes current, otherwise the cursor stays.
  bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options = 0);
  TBookmark GetBookmark() const;
  void GotoBookmark(const TBookmark& b);  // raises when the row is gone
  bool BookmarkValid(const TBookmark& b) const;

  // ---- editing
  void Edit();    // on an empty dataset: Insert
  void Insert();  // a new row before the current one
  void Append();  // a new row at the end
  void Post();    // writes; the row stays where it is
  void Cancel();
  void Delete();  // then the next row is current, or the new last one
  virtual bool CanModify() const { return false; }
  // Posts a modified edit, cancels an unmodified one.
  void CheckBrowseMode();

  // ---- fields
  int FieldCount() const { return int(FFields.size()); }
  TField* Fields(int i) const;
  // First field of that name, case ignored; raises when there is none.
  TField* FieldByName(const QString& name) const;
  TField* FindField(const QString& name) const;
  void GetFieldNames(QStringList& list) const;
  // Declares a field object; it binds to its column whenever the dataset
  // opens (raising when the column is missing or of another type) and lives
  // as long as the dataset.
  template <class T>
  T* CreateField(const QString& fieldName) {
    auto f = std::make_unique<T>(fieldName);
    T* p = f.get();
    adoptDeclared(std::move(f));
    return p;
  }

  // ---- filter: an expression over the columns ("PAGEALBUM_KEY = '3'",
  // "(ALBUM_KEY = 5)", "A = 1 AND B <> 'x'") and/or OnFilterRecord, while
  // Filtered is on. Evaluated on the rows in memory, never sent as SQL.
  QString Filter() const { return FFilterText; }
  void SetFilter(const QString& text);
  bool Filtered() const { return FFiltered; }
  void SetFiltered(bool on);
  TFilterRecordEvent OnFilterRecord;

  // ---- controls
  void DisableControls() { ++FDisableCount; }
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount > 0; }

  // ---- events
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh;

 protected:
  friend class TField;
  friend class TDataSource;
  // Subclasses: prepare and describe the select, return its statement with
  // parameters set; the base fetches the rows.
  virtual ibint::TStatement& PrepareSelect() = 0;
  // Column indices that identify a row (empty: rows are told apart by place).
  virtual std::vector<int> KeyColumns() const { return {}; }
  // Columns fetched but not shown as fields (RDB$DB_KEY).
  virtual int HiddenColumns() const { return 0; }
  virtual bool ColumnReadOnly(int col) const { return true; }
  // Fills a new row (through the fields) before AfterInsert.
  virtual void InitNewRecord() {}
  virtual void InternalInsert(ibint::TRecord& rec) {}
  virtual void InternalUpdate(const ibint::TRecord& old, ibint::TRecord& rec, const std::vector<int>& changed) {}
  virtual void InternalDelete(const ibint::TRecord& rec) {}
  // After a post: read the row again when the subclass wants it.
  virtual void AfterWrite(ibint::TRecord& rec) {}
  virtual void FreeStatements() {}
  void DatabaseDisconnecting() override;
  void TransactionEnding() override;
  void TransactionRolledBackRetaining() override;

  // Reads the rows anew (keeping the open state); goes to the first row
  // (atFirst) or stays on the current one.
  void Requery(bool atFirst);
  const std::vector<ibint::TColumn>& Columns() const { return FColumns; }
  const ibint::TRecord* CurrentRecord() const;
  ibint::TRecord* EditRecord() { return FState == dsEdit || FState == dsInsert ? &FEditRec : nullptr; }
  QByteArray RowKey(const ibint::TRecord& r) const;
  void DataEvent(TDataSource::TEvent e, TField* f = nullptr);
  void Fire(const TDataSetNotifyEvent& ev) {
    if (ev) ev(this);
  }
  void fetchRows(ibint::TStatement& st);
  std::vector<TDataSource*> FSources;

 private:
  void adoptDeclared(std::unique_ptr<TField> f);
  // Field access: the row fields read, and the edit buffer they write.
  const ibint::TRecord* fieldRecord() const;
  ibint::TRecord& fieldWriteBegin(const TField* f);
  void fieldWriteEnd(TField* f);
  void bindFields();
  void unbindFields();
  void rebuildView(int keepRow);
  bool acceptRow(int row);
  int viewPosOfRow(int row) const;
  int currentRow() const { return FCur >= 0 && FCur < int(FView.size()) ? FView[size_t(FCur)] : -1; }
  void checkCanModify() const;
  void checkEditing() const;
  void beginInsertAppend(bool append);
  void cancelEditBuffer();
  QByteArray readBlob(ISC_QUAD id);
  std::vector<TField*> parseFieldList(const QString& names) const;

  TDataSetState FState = dsInactive;
  std::vector<ibint::TColumn> FColumns;
  std::vector<ibint::TRecord> FRows;  // every fetched row; an empty record is a deleted one
  std::vector<int> FView;             // rows visible in order (filter applied)
  int FCur = -1;
  bool FBof = true, FEof = true;
  quint64 FGeneration = 0;
  ibint::TRecord FEditRec;
  int FEditRow = -1;          // row being edited or inserted
  int FRowBeforeInsert = -1;  // current row before an insert
  bool FModified = false;
  const ibint::TRecord* FProbe = nullptr;  // row read by fields while filtering
  std::vector<std::unique_ptr<TField>> FOwnedFields;
  std::vector<TField*> FFields;  // bound, in column order
  QString FFilterText;
  bool FFiltered = false;
  std::unique_ptr<TFilterExpr> FFilterExpr;
  std::vector<TField*> FFilterFields;
  int FDisableCount = 0;
  bool FPendingActive = false, FPendingChange = false;
};
