// A list of pointers walked by position: a position stays valid while other elements are
// removed, so a walk may advance and then remove (or delete) the element it has just passed.
#pragma once

#include <cstddef>

namespace platform::framework {

struct PositionNode;
// An opaque place in a list; null is "no more elements".
using POSITION = PositionNode*;

struct PositionNode {
  PositionNode* next = nullptr;
  PositionNode* prev = nullptr;
  void* data = nullptr;
};

template <typename T>
class PtrList {
 public:
  PtrList() = default;
  ~PtrList() { RemoveAll(); }
  PtrList(const PtrList&) = delete;
  PtrList& operator=(const PtrList&) = delete;

  POSITION AddTail(T* item) {
    auto* node = new PositionNode{nullptr, tail_, item};
    if (tail_) tail_->next = node; else head_ = node;
    tail_ = node;
    ++count_;
    return node;
  }
  void RemoveAt(POSITION pos) {
    if (pos->prev) pos->prev->next = pos->next; else head_ = pos->next;
    if (pos->next) pos->next->prev = pos->prev; else tail_ = pos->prev;
    delete pos;
    --count_;
  }
  // Removes the first node holding `item`; false when there is none.
  bool Remove(T* item) {
    POSITION pos = Find(item);
    if (!pos) return false;
    RemoveAt(pos);
    return true;
  }
  void RemoveAll() {
    while (head_) RemoveAt(head_);
  }
  POSITION Find(T* item) const {
    for (POSITION p = head_; p; p = p->next)
      if (p->data == item) return p;
    return nullptr;
  }
  POSITION GetHeadPosition() const { return head_; }
  // The element at `pos`; moves `pos` to the next one (null after the last).
  T* GetNext(POSITION& pos) const {
    T* item = static_cast<T*>(pos->data);
    pos = pos->next;
    return item;
  }
  T* GetHead() const { return head_ ? static_cast<T*>(head_->data) : nullptr; }
  std::size_t GetCount() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }

 private:
  PositionNode* head_ = nullptr;
  PositionNode* tail_ = nullptr;
  std::size_t count_ = 0;
};

}  // namespace platform::framework
