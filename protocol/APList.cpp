#include "APList.h"

#include "MacText.h"

namespace tervane {

CAPinfo* APList::AddTail(const CAPinfo& record) {
  CAPinfo& added = records_.emplace_back();
  added.Assign(record);
  keys_.push_back(MacKey(added.mac));
  index_.try_emplace(keys_.back(), records_.size() - 1);  // keeps the first of equal keys
  HandOut(records_.size() - 1);
  return &added;
}

void APList::Rebuild() const {
  index_.clear();
  for (std::size_t i = 0; i < records_.size(); ++i) {
    keys_[i] = MacKey(records_[i].mac);
    index_.try_emplace(keys_[i], i);
  }
}

void APList::Reconcile() const {
  bool changed = false;
  if (allHandedOut_) {
    for (std::size_t i = 0; i < records_.size() && !changed; ++i) changed = MacKey(records_[i].mac) != keys_[i];
  } else {
    for (std::size_t i : handedOut_) changed = changed || MacKey(records_[i].mac) != keys_[i];
  }
  handedOut_.clear();
  allHandedOut_ = false;
  if (changed) Rebuild();
}

std::optional<std::size_t> APList::Lookup(std::string_view mac) const {
  Reconcile();
  auto it = index_.find(MacKey(mac));
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

CAPinfo* APList::FindByMac(std::string_view mac) {
  const auto at = Lookup(mac);
  if (!at) return nullptr;
  HandOut(*at);
  return &records_[*at];
}

const CAPinfo* APList::FindByMac(std::string_view mac) const {
  const auto at = Lookup(mac);
  return at ? &records_[*at] : nullptr;
}

}  // namespace tervane
