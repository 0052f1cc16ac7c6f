#pragma once
// A table object: every row of one table (or, with a master, the rows whose
// first ordering columns equal the master's key), in the order of a column
// list or an index, the primary key when neither is set. Inserts, updates
// and deletes are parameterised statements on the primary key, on
// RDB$DB_KEY for a table without one; an update that finds its row gone
// raises instead of losing the change.
#include <QHash>
#include <memory>

#include "db/IBCustomDataSet.h"

class TIBTable : public TIBCustomDataSet {
 public:
  TIBTable();
  ~TIBTable() override;

  const QString& TableName() const { return FTableName; }
  void SetTableName(const QString& name);  // raises while open
  // Column names separated by ";"; clears IndexName. Changing the ordering
  // of an open table reads it again and goes to the first row.
  const QString& IndexFieldNames() const { return FIndexFieldNames; }
  void SetIndexFieldNames(const QString& names);
  // The ordering of an index of the database; clears IndexFieldNames.
  const QString& IndexName() const { return FIndexName; }
  void SetIndexName(const QString& name);
  // Master-detail: the detail holds the rows whose first ordering columns
  // equal the master's MasterFields (";"-separated), reads again when the
  // master's key changes, and fills those columns on insert.
  TDataSource* MasterSource() const { return FMasterSource; }
  void SetMasterSource(TDataSource* ds);
  const QString& MasterFields() const { return FMasterFields; }
  void SetMasterFields(const QString& names);
  // A range without a master: the table holds the rows whose first ordering
  // columns equal AValues (bound parameters, so the database reads those rows
  // through its index) and fills those columns on insert. An open table reads
  // again and goes to its first row. An empty list (CancelRange): every row.
  // A master, when set, takes precedence.
  void SetRange(const QVariantList& AValues);
  void CancelRange() { SetRange({}); }
  const QVariantList& Range() const { return FRange; }

  bool ReadOnly = false;
  // Reads a posted row back from the database (values set by triggers).
  bool ForcedRefresh = false;

  bool CanModify() const override { return !ReadOnly; }
  // Deletes every row of the table (all of them, master or not).
  void EmptyTable();
  bool Exists();

 protected:
  ibint::TStatement& PrepareSelect() override;
  std::vector<int> KeyColumns() const override { return FKeyCols; }
  int HiddenColumns() const override { return FHasDbKey ? 1 : 0; }
  bool ColumnReadOnly(int col) const override;
  void InitNewRecord() override;
  void InternalInsert(ibint::TRecord& rec) override;
  void InternalUpdate(const ibint::TRecord& old, ibint::TRecord& rec, const std::vector<int>& changed) override;
  void InternalDelete(const ibint::TRecord& rec) override;
  void AfterWrite(ibint::TRecord& rec) override;
  void FreeStatements() override;

 private:
  class TMasterLink;
  friend class TMasterLink;
  void masterChanged();
  void orderingChanged();
  QVariantList masterValues() const;
  bool hasMaster() const;
  // The values the link columns are read on: the master's, or the range.
  QVariantList linkValues() const { return hasMaster() ? masterValues() : FRange; }
  QStringList orderColumns();  // quoted, with " DESC" where the index says so
  QStringList linkColumns();   // stored names of the detail's link columns
  QString whereKey() const;
  void setKeyParams(ibint::TStatement& st, unsigned first, const ibint::TRecord& rec);
  const TIBTableInfo& info();

  QString FTableName, FIndexFieldNames, FIndexName, FMasterFields;
  TDataSource* FMasterSource = nullptr;
  std::unique_ptr<TMasterLink> FMasterLink;
  QVariantList FMasterValues;
  QVariantList FRange;
  bool FHasDbKey = false;
  std::vector<int> FKeyCols;
  std::vector<int> FWritable;  // columns an insert writes
  ibint::TStatement FSelect, FInsert, FDelete, FRefresh;
  QHash<QString, std::shared_ptr<ibint::TStatement>> FUpdates;
};
