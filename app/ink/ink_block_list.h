#pragma once
// A page's strokes in order (and what the pixel eraser keeps beside each) while the eraser cuts them.
// A list read from the document is held as it came, shared with its other copies; the first cut files it
// in short blocks, so that this cut and the next move the entries of one block and not the rest of the
// page. Readers of the whole list get it in one piece again, made once after each change.
#include <QtCore/QList>
#include <algorithm>
#include <iterator>
#include <span>
#include <vector>

#include "ink/ink.h"

namespace ink {

// The stroke at `index` of a page cut into `pieces` (none when it is gone).
struct StrokeCut {
  int index = 0;
  InkStrokeList pieces;
};

template <typename T>
class BlockList {
 public:
  BlockList() = default;
  explicit BlockList(QList<T> items) : flat_(std::move(items)), size_(flat_.size()) {}

  qsizetype size() const { return size_; }
  bool isEmpty() const { return size_ == 0; }
  const T& operator[](qsizetype i) const {
    if (!blocked_) return flat_.at(i);
    const size_t b = blockOf(i);
    return blocks_[b][size_t(i - starts_[b])];
  }

  // In order, block by block.
  class const_iterator {
   public:
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using reference = const T&;
    using pointer = const T*;
    using iterator_category = std::forward_iterator_tag;

    const_iterator() = default;
    const T& operator*() const { return part_[at_]; }
    const T* operator->() const { return &part_[at_]; }
    const_iterator& operator++() {
      if (++at_ == part_.size()) {
        at_ = 0;
        part_ = owner_->part(++k_);
      }
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++*this;
      return was;
    }
    bool operator==(const const_iterator& o) const { return k_ == o.k_ && at_ == o.at_; }

   private:
    friend class BlockList;
    const_iterator(const BlockList* owner, size_t k) : owner_(owner), k_(k), part_(owner->part(k)) {}
    const BlockList* owner_ = nullptr;
    size_t k_ = 0;
    size_t at_ = 0;
    std::span<const T> part_;
  };
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, parts()); }

  // The entries as one list: shared with the list given when nothing was cut since, else made when
  // first asked after a change.
  const QList<T>& list() const {
    if (blocked_ && !flatCurrent_) {
      flat_.reserve(size_);
      for (const std::vector<T>& block : blocks_)
        for (const T& item : block) flat_.append(item);
      flatCurrent_ = true;
    }
    return flat_;
  }

  void append(const T& item) {
    ++size_;
    if (!blocked_) {
      flat_.append(item);
      return;
    }
    changed();
    if (blocks_.empty() || blocks_.back().size() >= size_t(2 * kBlock)) {
      starts_.push_back(size_ - 1);
      blocks_.emplace_back();
    }
    blocks_.back().push_back(item);
  }

  void removeAt(qsizetype i) {
    --size_;
    if (!blocked_) {
      flat_.removeAt(i);
      return;
    }
    changed();
    const size_t b = blockOf(i);
    blocks_[b].erase(blocks_[b].begin() + (i - starts_[b]));
    settleFrom(b);
  }

  // Each entry that `cuts` names (ascending, each once; others skipped) replaced where it stands by
  // `value(cut, k, old)` for each k below its pieces' count, `old` the entry it replaces.
  template <typename Value>
  void cut(const std::vector<StrokeCut>& cuts, const Value& value) {
    std::vector<const StrokeCut*> kept;
    for (const StrokeCut& c : cuts)
      if (c.index >= 0 && c.index < size_ && (kept.empty() || c.index > kept.back()->index))
        kept.push_back(&c);
    if (kept.empty()) return;
    fileInBlocks();
    changed();
    // From the back, so that the blocks and positions of the cuts before stay as they are.
    size_t first = blocks_.size();
    for (auto c = kept.rbegin(); c != kept.rend(); ++c) {
      const size_t b = blockOf((*c)->index);
      std::vector<T>& block = blocks_[b];
      const auto at = block.begin() + ((*c)->index - starts_[b]);
      const qsizetype n = (*c)->pieces.size();
      if (n == 0) {
        block.erase(at);
      } else {
        // The first piece takes the entry's place and the others are let in after it: one move of the
        // block's entries after it, none for a single piece.
        const T old = std::move(*at);
        *at = value(**c, 0, old);
        const auto rest = block.insert(at + 1, size_t(n - 1), T());
        for (qsizetype k = 1; k < n; ++k) rest[k - 1] = value(**c, k, old);
      }
      size_ += n - 1;
      first = b;
    }
    settleFrom(first);
  }

 private:
  // Blocks are filled to this many entries and split past twice as many.
  static constexpr qsizetype kBlock = 128;

  size_t parts() const {
    if (blocked_) return blocks_.size();
    return flat_.isEmpty() ? 0 : 1;
  }
  std::span<const T> part(size_t k) const {
    if (k >= parts()) return {};
    if (blocked_) return blocks_[k];
    return std::span<const T>(flat_.constData(), size_t(flat_.size()));
  }
  size_t blockOf(qsizetype i) const {
    return size_t(std::upper_bound(starts_.begin(), starts_.end(), i) - starts_.begin()) - 1;
  }

  void fileInBlocks() {
    if (blocked_) return;
    blocked_ = true;
    for (qsizetype i = 0; i < flat_.size(); i += kBlock) {
      starts_.push_back(i);
      const auto from = flat_.cbegin() + i;
      blocks_.emplace_back(from, from + std::min(kBlock, flat_.size() - i));
    }
  }

  // The one list, no longer current, let go until it is asked for.
  void changed() {
    flatCurrent_ = false;
    flat_ = QList<T>();
  }

  // From block `first` on: emptied blocks taken out, long ones split, each block's start set anew.
  void settleFrom(size_t first) {
    for (size_t b = first; b < blocks_.size();) {
      if (blocks_[b].empty()) {
        blocks_.erase(blocks_.begin() + qsizetype(b));
        starts_.erase(starts_.begin() + qsizetype(b));
        continue;
      }
      if (blocks_[b].size() > size_t(2 * kBlock)) {
        std::vector<T> rest(std::make_move_iterator(blocks_[b].begin() + kBlock),
                            std::make_move_iterator(blocks_[b].end()));
        blocks_[b].resize(size_t(kBlock));
        blocks_.insert(blocks_.begin() + qsizetype(b) + 1, std::move(rest));
        starts_.insert(starts_.begin() + qsizetype(b) + 1, 0);
      }
      starts_[b] = b == 0 ? 0 : starts_[b - 1] + qsizetype(blocks_[b - 1].size());
      ++b;
    }
  }

  // The whole list; while the entries are in blocks, a copy of them made when asked (flatCurrent_).
  mutable QList<T> flat_;
  mutable bool flatCurrent_ = false;
  bool blocked_ = false;
  std::vector<std::vector<T>> blocks_;
  std::vector<qsizetype> starts_;  // the position of each block's first entry
  qsizetype size_ = 0;
};

// The strokes of a page, in the order they are painted and stored.
using PageStrokes = BlockList<InkStrokePtr>;

}  // namespace ink
