#include "APList.h"

namespace tervane {

CAPinfo* APList::AddTail(const CAPinfo& record) {
  CAPinfo& added = records_.emplace_back();
  added.Assign(record);
  keys_.push_back(added.mac);
  index_.try_emplace(added.mac, records_.size() - 1);  // keeps the first of equal macs
  HandOut(records_.size() - 1);
  return &added;
}

void APList::Rebuild() const {
  index_.clear();
  for (std::size_t i = 0; i < records_.size(); ++i) {
    keys_[i] = records_[i].mac;
    index_.try_emplace(keys_[i], i);
  }
}

void APList::Reconcile() const {
  bool changed = false;
  if (allHandedOut_) {
    for (std::size_t i = 0; i < records_.size() && !changed; ++i) changed = records_[i].mac != keys_[i];
  } else {
    for (std::size_t i : handedOut_) changed = changed || records_[i].mac != keys_[i];
  }
  handedOut_.clear();
  allHandedOut_ = false;
  if (changed) Rebuild();
}

const CAPinfo* APList::Lookup(std::string_view mac) const {
  Reconcile();
  auto it = index_.find(mac);
  return it == index_.end() ? nullptr : &records_[it->second];
}

CAPinfo* APList::FindByMac(std::string_view mac) {
  CAPinfo* found = const_cast<CAPinfo*>(Lookup(mac));
  if (found != nullptr) HandOut(index_.find(mac)->second);
  return found;
}

const CAPinfo* APList::FindByMac(std::string_view mac) const { return Lookup(mac); }

}  // namespace tervane
