#pragma once
// Every device seen since the program started, in order of first discovery.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "CAPinfo.h"

namespace tervane {

class APList {
 public:
  using iterator = std::deque<CAPinfo>::iterator;
  using const_iterator = std::deque<CAPinfo>::const_iterator;

  APList() = default;
  APList(const APList&) = delete;  // the grid holds pointers into the list
  APList& operator=(const APList&) = delete;

  // Appends a copy; the new record starts fresh (shown 0, updated 0, row -1)
  // and takes the values through Assign. The returned pointer, like every
  // pointer into the list, stays valid for the life of the list.
  CAPinfo* AddTail(const CAPinfo& record);

  // The record whose mac names the same device as the key's (MacKey: letter case and
  // surrounding white space aside), or nullptr. A record whose mac was changed in place
  // through GetAt, an iterator or a pointer this list returned is found by its new text
  // (and no longer by the old one) from the next lookup on.
  CAPinfo* FindByMac(const CAPinfo& key) { return FindByMac(key.mac); }
  CAPinfo* FindByMac(std::string_view mac);
  const CAPinfo* FindByMac(std::string_view mac) const;

  std::size_t GetCount() const { return records_.size(); }

  // Removes the records for which `remove` is true; the others keep their
  // order. Every pointer into the list is invalid afterwards.
  template <typename Predicate>
  void RemoveIf(Predicate remove) {
    std::deque<CAPinfo> kept;
    for (CAPinfo& r : records_) {
      if (!remove(static_cast<const CAPinfo&>(r))) kept.emplace_back(std::move(r));
    }
    records_ = std::move(kept);
    keys_.assign(records_.size(), {});
    handedOut_.clear();
    allHandedOut_ = false;
    Rebuild();
  }
  CAPinfo& GetAt(std::size_t index) {
    HandOut(index);
    return records_[index];
  }
  const CAPinfo& GetAt(std::size_t index) const { return records_[index]; }

  iterator begin() {
    allHandedOut_ = true;
    return records_.begin();
  }
  iterator end() { return records_.end(); }
  const_iterator begin() const { return records_.begin(); }
  const_iterator end() const { return records_.end(); }

 private:
  std::optional<std::size_t> Lookup(std::string_view mac) const;
  // Checks the records handed out for change since the last lookup; rebuilds the index when
  // a mac differs from the text it was indexed under.
  void Reconcile() const;
  void HandOut(std::size_t index) const {
    if (handedOut_.size() >= records_.size()) {
      handedOut_.clear();
      allHandedOut_ = true;  // as cheap to check them all
    }
    handedOut_.push_back(index);
  }
  void Rebuild() const;

  // deque: push_back never moves existing elements, so pointers stay valid.
  std::deque<CAPinfo> records_;
  // Looks texts up without copying them into a key first.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  // MacKey -> index of the first record with that key, and the key each record was
  // indexed under.
  mutable std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> index_;
  mutable std::vector<std::string> keys_;
  // Records that may have been changed since the last lookup: by index, or all of them
  // after a walk with mutable iterators (which costs the walk's own order once).
  mutable std::vector<std::size_t> handedOut_;
  mutable bool allHandedOut_ = false;
};

}  // namespace tervane
