#include "linkdb/link.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// A heap block per link would cost more than twice the link's 12 bytes, so
// links are carved from large blocks, and a deleted link's slot goes on a
// free list for the next one. The scan's merging lanes make links at the
// same time, so each thread carves from a block and keeps a free list of
// its own; a slot freed by another thread than the one that carved it
// simply goes on that thread's list. The blocks last until the process
// ends and stay reachable from here, also those of threads that ended. Under AddressSanitizer each link is a heap
// block of its own, so that a use after delete is caught.
#if defined(__SANITIZE_ADDRESS__)
#define ETRAIL_LINK_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ETRAIL_LINK_POOL 0
#endif
#endif
#ifndef ETRAIL_LINK_POOL
#define ETRAIL_LINK_POOL 1
#endif

#if ETRAIL_LINK_POOL
constexpr std::size_t kSlotsPerBlock = 8192;
// Slots lie 12 bytes apart behind an 8-byte header, so each is aligned as
// the link's fields need.
constexpr std::size_t kSlotSize = sizeof(Link);
static_assert(alignof(Link) <= 4 && sizeof(void *) % alignof(Link) == 0, "slots keep a link's alignment");
static_assert(kSlotSize >= sizeof(void *), "a free slot holds the next free slot's address");

// A block starts with the address of the block made before it.
std::mutex blocksMutex;
unsigned char *blocks = nullptr;                 // newest block; each leads to the one before
thread_local unsigned char *freeSlot = nullptr;  // head of the thread's free list
thread_local unsigned char *fresh = nullptr;     // next never used slot of the thread's block
thread_local std::size_t freshLeft = 0;

unsigned char *linkedAddress(const unsigned char *at) {
  unsigned char *address;
  std::memcpy(&address, at, sizeof address);
  return address;
}

void linkAddress(unsigned char *at, unsigned char *address) { std::memcpy(at, &address, sizeof address); }

void newBlock() {
  unsigned char *block = static_cast<unsigned char *>(std::malloc(sizeof blocks + kSlotsPerBlock * kSlotSize));
  if (!block) throw std::bad_alloc();
  {
    std::lock_guard<std::mutex> lock(blocksMutex);
    linkAddress(block, blocks);
    blocks = block;
  }
  fresh = block + sizeof blocks;
  freshLeft = kSlotsPerBlock;
}

void *takeSlot() {
  if (freeSlot) {
    unsigned char *slot = freeSlot;
    freeSlot = linkedAddress(slot);
    return slot;
  }
  if (freshLeft == 0) newBlock();
  unsigned char *slot = fresh;
  fresh += kSlotSize;
  freshLeft--;
  return slot;
}

void giveSlot(void *slot) {
  unsigned char *bytes = static_cast<unsigned char *>(slot);
  linkAddress(bytes, freeSlot);
  freeSlot = bytes;
}
#endif

}  // namespace

void *Link::operator new(std::size_t size) {
  if (size != sizeof(Link)) throw std::bad_alloc();
#if ETRAIL_LINK_POOL
  return takeSlot();
#else
  return ::operator new(size);
#endif
}

void Link::operator delete(void *link) noexcept {
  if (!link) return;
#if ETRAIL_LINK_POOL
  giveSlot(link);
#else
  ::operator delete(link);
#endif
}
