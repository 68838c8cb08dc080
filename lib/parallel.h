// parallelFor: the one way the program runs work on threads: a loop over
// items that need nothing of each other.
#ifndef ETRAIL_LIB_PARALLEL_H
#define ETRAIL_LIB_PARALLEL_H

#include <cstddef>
#include <functional>

// A thread count meaning "as many as the processor's cores allow", for the
// callers that choose their own number from it.
constexpr unsigned kThreadsAsCoresAllow = ~0u;

// Runs work(i) once for each i from 0 to count - 1. With threads 0 or 1 on
// the caller's thread, in order; with more, on the caller's thread and up
// to threads - 1 threads beside it, each taking the next item not yet
// taken. A thread that cannot be started is no failure: the others, the
// caller at least, run its items. When work throws, no further item is
// begun, every thread is joined, and the first exception thrown is thrown
// again on the caller's thread.
void parallelFor(std::size_t count, unsigned threads, const std::function<void(std::size_t)> &work);

#endif
