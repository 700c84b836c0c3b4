// A pool of equal-sized slots for the settlement server's many small heap
// objects (stack nodes, records). Slots are carved from large anonymous
// mappings, so a day of millions of tags costs a handful of system calls,
// and a released slot is handed out again first, so that releasing one
// object and taking another reuses the same memory. When the last slot in
// use comes back, every mapping but the first is returned to the system:
// memory is held only while a settlement runs.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define TRANSIT_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRANSIT_POOL_ASAN 1
#endif
#endif

#ifdef TRANSIT_POOL_ASAN
#include <sanitizer/asan_interface.h>
#define TRANSIT_POOL_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define TRANSIT_POOL_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define TRANSIT_POOL_POISON(address, size) ((void)(address), (void)(size))
#define TRANSIT_POOL_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace transit {

template <std::size_t kSlot_Size>
class Slot_Pool {
  static_assert(kSlot_Size >= sizeof(void*) && kSlot_Size % alignof(void*) == 0,
                "a slot holds at least a pointer and keeps pointer alignment");

 public:
  Slot_Pool() = default;
  Slot_Pool(const Slot_Pool&) = delete;
  Slot_Pool& operator=(const Slot_Pool&) = delete;
  ~Slot_Pool() { release_Chunks(0); }

  // A slot of kSlot_Size bytes, aligned for any object of that size, owned
  // by the caller until give_Back. Throws std::bad_alloc, as operator new
  // does, when the system has no memory left.
  void* take() {
    if (free_ != nullptr) {
      Free_Slot* slot = free_;
      TRANSIT_POOL_UNPOISON(slot, kSlot_Size);
      free_ = slot->next;
      ++in_Use_;
      return slot;
    }
    if (bump_ == bump_End_) add_Chunk();
    char* slot = bump_;
    bump_ += kSlot_Size;
    TRANSIT_POOL_UNPOISON(slot, kSlot_Size);
    ++in_Use_;
    return slot;
  }

  // Takes back a slot that take() handed out; the caller no longer uses it.
  void give_Back(void* address) {
    Free_Slot* slot = static_cast<Free_Slot*>(address);
    slot->next = free_;
    free_ = slot;
    TRANSIT_POOL_POISON(slot, kSlot_Size);
    if (--in_Use_ == 0) restart();
  }

  // Number of slots handed out and not yet given back.
  std::size_t in_Use() const { return in_Use_; }

 private:
  struct Free_Slot {
    Free_Slot* next;
  };
  struct Chunk {
    char* base;
    std::size_t size;
  };

  static constexpr std::size_t kFirst_Chunk = std::size_t{256} << 10;
  static constexpr std::size_t kLargest_Chunk = std::size_t{64} << 20;
  static constexpr std::size_t kHuge_Page = std::size_t{2} << 20;
  static constexpr std::size_t kMax_Chunks = 1024;  // up to 64 GiB

  void add_Chunk() {
    if (chunk_Count_ == kMax_Chunks) throw std::bad_alloc();
    std::size_t size = kFirst_Chunk << (chunk_Count_ < 8 ? chunk_Count_ : 8);
    if (size > kLargest_Chunk) size = kLargest_Chunk;
    void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    if (size >= kHuge_Page) ::madvise(base, size, MADV_HUGEPAGE);
#endif
    TRANSIT_POOL_POISON(base, size);
    chunks_[chunk_Count_++] = Chunk{static_cast<char*>(base), size};
    bump_ = static_cast<char*>(base);
    bump_End_ = bump_ + size / kSlot_Size * kSlot_Size;
  }

  // Every slot is back: keep the first chunk for the next use, return the
  // others, and hand out slots from the start of the first chunk again.
  void restart() {
    release_Chunks(1);
    free_ = nullptr;
    if (chunk_Count_ == 0) return;
    bump_ = chunks_[0].base;
    bump_End_ = bump_ + chunks_[0].size / kSlot_Size * kSlot_Size;
    TRANSIT_POOL_POISON(chunks_[0].base, chunks_[0].size);
  }

  void release_Chunks(std::size_t keep) {
    while (chunk_Count_ > keep) {
      --chunk_Count_;
      TRANSIT_POOL_UNPOISON(chunks_[chunk_Count_].base, chunks_[chunk_Count_].size);
      ::munmap(chunks_[chunk_Count_].base, chunks_[chunk_Count_].size);
    }
    if (chunk_Count_ == 0) bump_ = bump_End_ = nullptr;
  }

  Free_Slot* free_ = nullptr;
  char* bump_ = nullptr;      // next never-used slot of the newest chunk
  char* bump_End_ = nullptr;  // end of the usable part of the newest chunk
  Chunk chunks_[kMax_Chunks] = {};
  std::size_t chunk_Count_ = 0;
  std::size_t in_Use_ = 0;
};

}  // namespace transit
