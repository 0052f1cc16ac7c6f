#pragma once
// Presenting a dataset to controls: a data source stands between one dataset
// and any number of data links. A link is the observer hook of data-aware
// controls and of master-detail: it hears when the dataset opens or closes,
// when its rows change, when the current row moves, when a field of the
// current row changes and when the edit state changes; before a post it is
// asked to write pending control edits into the fields.
#include <functional>
#include <vector>

class TIBCustomDataSet;
class TField;
class TDataSource;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert };

class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* ds);
  TIBCustomDataSet* DataSet() const;
  bool Active() const;
  bool Editing() const;
  // Puts the dataset into edit mode when it is browsing; true when editing.
  bool Edit();

 protected:
  friend class TDataSource;
  // The dataset opened or closed.
  virtual void ActiveChanged() {}
  // The rows changed (open, refresh, filter, insert, post, cancel, delete).
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  // The current row moved.
  virtual void DataSetScrolled() { DataSetChanged(); }
  // A field of the current row changed (nullptr: the whole row).
  virtual void RecordChanged(TField* field) {}
  // Browse, edit or insert state changed.
  virtual void StateChanged() {}
  // Write pending control edits into the fields (before a post).
  virtual void UpdateData() {}

 private:
  TDataSource* FDataSource = nullptr;
};

class TDataSource {
 public:
  explicit TDataSource(TIBCustomDataSet* ds = nullptr);
  ~TDataSource();
  TDataSource(const TDataSource&) = delete;
  TDataSource& operator=(const TDataSource&) = delete;

  TIBCustomDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TIBCustomDataSet* ds);
  TDataSetState State() const;

  std::function<void(TDataSource*, TField*)> OnDataChange;
  std::function<void(TDataSource*)> OnStateChange;

 private:
  friend class TDataLink;
  friend class TIBCustomDataSet;
  enum TEvent { evActive, evDataSet, evScroll, evRecord, evState, evUpdate };
  void notify(TEvent e, TField* f);
  TIBCustomDataSet* FDataSet = nullptr;
  std::vector<TDataLink*> FLinks;
};
