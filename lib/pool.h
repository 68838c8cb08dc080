// FixedPool: memory for many small objects of one size.
#ifndef ETRAIL_LIB_POOL_H
#define ETRAIL_LIB_POOL_H

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

// Under AddressSanitizer every object is a heap block of its own, so that
// a use after delete is caught.
#if defined(__SANITIZE_ADDRESS__)
#define ETRAIL_POOLED 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ETRAIL_POOLED 0
#endif
#endif
#ifndef ETRAIL_POOLED
#define ETRAIL_POOLED 1
#endif

// A heap block per object would cost the allocator's bookkeeping and a
// search per call, far more than links and tree nodes of 12 to 32 bytes
// are worth, so slots of kSize bytes are carved from large blocks, and a
// slot given back goes on a free list for the next take. Each thread
// carves from a block and keeps a free list of its own, so threads never
// wait for each other but to chain a new block; a slot given back by
// another thread than the one that carved it simply goes on that thread's
// list. Blocks last until the process ends and stay reachable from the
// pool's chain, also those of threads that have ended. kSize is a multiple
// of the alignment that the objects need, at most 8.
template <std::size_t kSize>
class FixedPool {
 public:
  static_assert(kSize >= sizeof(void *), "a free slot holds the next free slot's address");

  static void *take() {
#if ETRAIL_POOLED
    Local &local = local_();
    if (unsigned char *slot = local.freeSlot) {
      local.freeSlot = linked(slot);
      return slot;
    }
    if (local.freshLeft == 0) newBlock(local);
    unsigned char *slot = local.fresh;
    local.fresh += kSize;
    local.freshLeft--;
    return slot;
#else
    return ::operator new(kSize);
#endif
  }

  static void give(void *slot) noexcept {
    if (!slot) return;
#if ETRAIL_POOLED
    Local &local = local_();
    link(static_cast<unsigned char *>(slot), local.freeSlot);
    local.freeSlot = static_cast<unsigned char *>(slot);
#else
    ::operator delete(slot);
#endif
  }

 private:
  static constexpr std::size_t kSlotsPerBlock = 8192;
  // A block starts with the address of the block chained before it, so
  // its slots keep an alignment of 8.
  static constexpr std::size_t kHeader = 8;
  static_assert(sizeof(void *) <= kHeader, "a block's header holds an address");

  struct Local {
    unsigned char *freeSlot = nullptr;  // head of the thread's free list
    unsigned char *fresh = nullptr;     // next never used slot of the thread's block
    std::size_t freshLeft = 0;
  };

  static Local &local_() {
    static thread_local Local local;
    return local;
  }

  static unsigned char *linked(const unsigned char *at) {
    unsigned char *address;
    std::memcpy(&address, at, sizeof address);
    return address;
  }

  static void link(unsigned char *at, unsigned char *address) { std::memcpy(at, &address, sizeof address); }

  static void newBlock(Local &local) {
    static std::mutex chainMutex;
    static unsigned char *chain = nullptr;  // newest block; each leads to the one before
    unsigned char *block = static_cast<unsigned char *>(std::malloc(kHeader + kSlotsPerBlock * kSize));
    if (!block) throw std::bad_alloc();
    {
      std::lock_guard<std::mutex> lock(chainMutex);
      link(block, chain);
      chain = block;
    }
    local.fresh = block + kHeader;
    local.freshLeft = kSlotsPerBlock;
  }
};

#endif
