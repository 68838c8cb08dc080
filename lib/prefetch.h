// prefetch: a hint to start loading memory that is about to be read, so
// that several loads wait for memory at once rather than one after another.
#ifndef ETRAIL_LIB_PREFETCH_H
#define ETRAIL_LIB_PREFETCH_H

// Never faults, whatever the address; a no-op where the compiler has no hint.
inline void prefetch(const void *address) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

#endif
