#include "linkdb/link.h"

#include <new>

#include "lib/pool.h"

// A heap block per link would cost more than twice the link's 12 bytes.
using LinkPool = FixedPool<sizeof(Link)>;
static_assert(alignof(Link) <= 4, "12-byte slots keep a link's alignment");

void *Link::operator new(std::size_t size) {
  if (size != sizeof(Link)) throw std::bad_alloc();
  return LinkPool::take();
}

void Link::operator delete(void *link) noexcept { LinkPool::give(link); }
