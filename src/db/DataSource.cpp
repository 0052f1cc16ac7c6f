/*
 * Connects data links to data sources and data sources to data sets. Each side keeps the other
 * registered: a link sits in its source's FLinks, and a source in its data set's FSources. Every
 * setter unregisters from the old owner before registering with the new one. notify passes an
 * event to every link, then to the source's own handlers.
 */
#include "db/DataSource.h"

#include <algorithm>

#include "db/IBCustomDataSet.h"

// Unregistering keeps the source from holding a pointer to a destroyed link.
TDataLink::~TDataLink() { SetDataSource(nullptr); }

void TDataLink::SetDataSource(TDataSource* ds) {
  if (ds == FDataSource) return;
  if (FDataSource) {
    auto& v = FDataSource->FLinks;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  FDataSource = ds;
  if (ds) ds->FLinks.push_back(this);
  // Raised on detaching as well as on attaching.
  ActiveChanged();
}

TIBCustomDataSet* TDataLink::DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }

bool TDataLink::Active() const {
  TIBCustomDataSet* ds = DataSet();
  return ds && ds->Active();
}

bool TDataLink::Editing() const {
  TIBCustomDataSet* ds = DataSet();
  return ds && (ds->State() == dsEdit || ds->State() == dsInsert);
}

bool TDataLink::Edit() {
  TIBCustomDataSet* ds = DataSet();
  // Only a browsing data set is put into edit mode; one already editing or inserting stays as it
  // is.
  if (ds && ds->State() == dsBrowse) ds->Edit();
  return Editing();
}

TDataSource::TDataSource(TIBCustomDataSet* ds) { SetDataSet(ds); }

TDataSource::~TDataSource() {
  // Whoever set the handlers may be gone already.
  OnDataChange = nullptr;
  OnStateChange = nullptr;
  SetDataSet(nullptr);
  // The links' pointers are cleared directly, so their later destructors do not call into this
  // freed source.
  for (TDataLink* l : std::vector<TDataLink*>(FLinks)) l->FDataSource = nullptr;
}

void TDataSource::SetDataSet(TIBCustomDataSet* ds) {
  if (ds == FDataSet) return;
  if (FDataSet) {
    auto& v = FDataSet->FSources;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  FDataSet = ds;
  if (ds) ds->FSources.push_back(this);
  notify(evActive, nullptr);
}

TDataSetState TDataSource::State() const { return FDataSet ? FDataSet->State() : dsInactive; }

void TDataSource::notify(TEvent e, TField* f) {
  // Iterates a copy, because a handler may attach or detach links during the loop.
  for (TDataLink* l : std::vector<TDataLink*>(FLinks)) {
    if (std::find(FLinks.begin(), FLinks.end(), l) == FLinks.end()) continue;  // left meanwhile
    switch (e) {
      case evActive: l->ActiveChanged(); break;
      case evDataSet: l->DataSetChanged(); break;
      case evScroll: l->DataSetScrolled(); break;
      case evRecord: l->RecordChanged(f); break;
      case evState: l->StateChanged(); break;
      case evUpdate: l->UpdateData(); break;
    }
  }
  switch (e) {
    case evActive:
      if (OnStateChange) OnStateChange(this);
      // On activation the data handler runs only when the data set is now active, with no field.
      if (OnDataChange && FDataSet && FDataSet->Active()) OnDataChange(this, nullptr);
      break;
    case evDataSet: case evScroll: case evRecord:
      if (OnDataChange) OnDataChange(this, f);
      break;
    case evState:
      if (OnStateChange) OnStateChange(this);
      break;
    case evUpdate: break;
  }
}
