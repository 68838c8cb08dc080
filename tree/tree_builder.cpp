#include "tree/tree_builder.h"

#include <system_error>
#include <utility>

TreeBuilder::TreeBuilder(const Run &run) : run_(run) {
  try {
    thread_ = std::thread(&TreeBuilder::work, this);
  } catch (const std::system_error &) {
    // The trees are then built by take.
  }
}

TreeBuilder::~TreeBuilder() {
  if (!thread_.joinable()) return;
  jobs_.push(Job{nullptr, nullptr});
  thread_.join();
}

void TreeBuilder::queue(const Area &area) {
  if (thread_.joinable())
    jobs_.push(Job{&area, nullptr});
  else
    waiting_.push_back(&area);
}

std::unique_ptr<BuiltTree> TreeBuilder::take() {
  Result result;
  if (thread_.joinable()) {
    result = results_.pop();
  } else {
    result = build(*waiting_.front());
    waiting_.pop_front();
  }
  if (result.failure) std::rethrow_exception(result.failure);
  return std::move(result.tree);
}

void TreeBuilder::discard(std::unique_ptr<BuiltTree> tree) {
  if (thread_.joinable())
    jobs_.push(Job{nullptr, tree.release()});
  else
    tree.reset();
}

TreeBuilder::Result TreeBuilder::build(const Area &area) {
  Result result;
  try {
    result.tree = buildTree(run_, area);
  } catch (...) {
    result.failure = std::current_exception();
  }
  return result;
}

void TreeBuilder::work() {
  for (;;) {
    Job job = jobs_.pop();
    if (job.unused) {
      delete job.unused;
    } else if (job.area) {
      results_.push(build(*job.area));
    } else {
      return;
    }
  }
}
