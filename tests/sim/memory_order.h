// The order in which code touches memory: two adjacent pages that start out inaccessible;
// the first access to each is recorded by a fault handler, which then opens that page so
// the access completes. A value that straddles the boundary shows which half went first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

class MemoryOrderProbe {
 public:
  MemoryOrderProbe();
  ~MemoryOrderProbe();
  MemoryOrderProbe(const MemoryOrderProbe&) = delete;
  MemoryOrderProbe& operator=(const MemoryOrderProbe&) = delete;

  // The first byte of the second page.
  uint8_t* Boundary() const { return base_ + page_; }
  // Closes both pages again and forgets the record.
  void Rearm();

  std::vector<int> order;  // 0 the first page, 1 the second, in the order first touched

 private:
  static void OnFault(int, void* info, void*);
  uint8_t* base_ = nullptr;
  size_t page_ = 0;
};

}  // namespace sim
