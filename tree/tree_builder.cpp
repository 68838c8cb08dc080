#include "tree/tree_builder.h"

#include <system_error>
#include <utility>

TreeBuilder::TreeBuilder(const Run &run, const TreeMethod &method) : run_(run), method_(method) {
  for (std::string &block : blocks_) freeBlocks_.push(&block);
  try {
    thread_ = std::thread(&TreeBuilder::work, this);
  } catch (const std::system_error &) {
    // The trees are then built and drawn on the caller's thread.
  }
}

// A thread waiting for a free block is let go with a null one, and draws
// the rest of its tree into nothing.
TreeBuilder::~TreeBuilder() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  jobs_.push(nullptr);
  freeBlocks_.push(nullptr);
  thread_.join();
}

void TreeBuilder::queue(const Area &area) {
  if (thread_.joinable())
    jobs_.push(&area);
  else
    waiting_.push_back(&area);
}

std::vector<char> TreeBuilder::take() {
  skipLines();
  if (!thread_.joinable()) {
    here_ = buildTree(run_, *waiting_.front(), method_);
    waiting_.pop_front();
    linesPending_ = true;
    return here_->used;
  }
  Placed placed = placed_.pop();
  if (placed.failure) std::rethrow_exception(placed.failure);
  linesPending_ = true;
  return std::move(placed.used);
}

bool TreeBuilder::writeLines(platform::File &file) {
  if (!linesPending_) return true;
  if (!thread_.joinable()) {
    linesPending_ = false;
    const RunSettings &settings = run_.settings;
    bool ok = drawNode(file, &here_->root, 1, fillOf(settings.shift), settings.charset);
    here_.reset();
    return ok;
  }
  bool ok = true;
  Lines lines;
  while (nextLines(lines)) {
    ok = ok && file.write(lines.block->data(), lines.block->size());
    freeBlocks_.push(lines.block);
  }
  return ok;
}

void TreeBuilder::skipLines() {
  if (!linesPending_) return;
  if (!thread_.joinable()) {
    linesPending_ = false;
    here_.reset();
    return;
  }
  Lines lines;
  while (nextLines(lines)) freeBlocks_.push(lines.block);
}

// The next block of the tree's lines; false at their end.
bool TreeBuilder::nextLines(Lines &lines) {
  lines = lines_.pop();
  if (lines.failure) {
    linesPending_ = false;
    std::rethrow_exception(lines.failure);
  }
  if (lines.block) return true;
  linesPending_ = false;
  return false;
}

void TreeBuilder::work() {
  while (const Area *area = jobs_.pop()) {
    if (stopping_) return;
    buildAndDraw(*area);
  }
}

// A failure goes where the caller takes the next thing from this tree.
void TreeBuilder::buildAndDraw(const Area &area) {
  std::unique_ptr<BuiltTree> tree;
  try {
    tree = buildTree(run_, area, method_);
    placed_.push(Placed{tree->used, nullptr});
  } catch (...) {
    placed_.push(Placed{{}, std::current_exception()});
    return;
  }
  try {
    const RunSettings &settings = run_.settings;
    drawTree(
        [this](std::string &block) {
          std::string *fresh = freeBlocks_.pop();
          if (!fresh) {
            freeBlocks_.push(nullptr);
            return false;
          }
          fresh->clear();
          fresh->swap(block);
          lines_.push(Lines{fresh, nullptr});
          return true;
        },
        &tree->root, 1, fillOf(settings.shift), settings.charset);
    lines_.push(Lines{nullptr, nullptr});
  } catch (...) {
    lines_.push(Lines{nullptr, std::current_exception()});
  }
}
