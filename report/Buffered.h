// The report's output buffer: collects text in a buffer that stays in the
// CPU's cache and hands it to a stream in large writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "Decimal.h"

namespace report {

class Buffered {
 public:
  explicit Buffered(std::FILE* file) : file_(file) {}
  ~Buffered() { flush(); }
  Buffered(const Buffered&) = delete;
  Buffered& operator=(const Buffered&) = delete;

  Buffered& operator<<(std::string_view piece) {
    if (piece.size() > kSize - used_) {
      flush();
      if (piece.size() > kSize) {
        std::fwrite(piece.data(), 1, piece.size(), file_);
        return *this;
      }
    }
    used_ = static_cast<std::size_t>(put(text_ + used_, piece) - text_);
    return *this;
  }
  Buffered& operator<<(const char* piece) { return *this << std::string_view(piece); }
  Buffered& operator<<(std::int64_t value) {
    if (kSize - used_ < kNumber_Room) flush();
    used_ = static_cast<std::size_t>(put_Number(text_ + used_, value) - text_);
    return *this;
  }
  Buffered& operator<<(char c) {
    if (used_ == kSize) flush();
    text_[used_++] = c;
    return *this;
  }
  void flush() {
    if (used_ > 0) std::fwrite(text_, 1, used_, file_);
    used_ = 0;
  }

  // Room for `bytes` more (at most kSize) without a flush in between:
  // returns where they go. The caller writes at most that many and hands
  // the end of what it wrote to commit().
  char* reserve(std::size_t bytes) {
    if (kSize - used_ < bytes) flush();
    return text_ + used_;
  }
  void commit(const char* end) { used_ = static_cast<std::size_t>(end - text_); }

 private:
  static constexpr std::size_t kSize = 1 << 16;  // stays in the CPU's cache
  static constexpr std::size_t kNumber_Room = kNumber_Width;
  std::FILE* file_;
  char text_[kSize];
  std::size_t used_ = 0;
};

}  // namespace report
