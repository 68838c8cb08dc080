// The plain merge and tree of etrail_reference: the same results as
// etrail's indexed ones by the plainest means (a search of the whole list
// per link and per child), as the yardstick of the benchmark and the
// differential test.
#ifndef ETRAIL_BENCH_REFERENCE_PLAIN_METHODS_H
#define ETRAIL_BENCH_REFERENCE_PLAIN_METHODS_H

#include "linkdb/merge_method.h"
#include "tree/tree.h"

const MergeMethod &plainMerge();
const TreeMethod &plainTree();

#endif
