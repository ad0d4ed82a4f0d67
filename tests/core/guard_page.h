// Bytes placed flush against an inaccessible page, so a parser that reads one byte past its
// range faults in the test instead of passing by luck.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

class GuardedBytes {
 public:
  explicit GuardedBytes(const std::vector<uint8_t>& bytes) : size_(bytes.size()) {
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    span_ = ((size_ + page - 1) / page + 1) * page;
    base_ = static_cast<uint8_t*>(mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(base_ + span_ - page, page, PROT_NONE);
    data_ = base_ + span_ - page - size_;
    memcpy(data_, bytes.data(), size_);
  }
  ~GuardedBytes() { munmap(base_, span_); }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  size_t size_;
  size_t span_ = 0;
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
};
