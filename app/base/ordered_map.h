/*
 * Holds the pairs in a linked list, which gives the order, and a hash from each key to its list
 * node, which gives lookup without a walk. Every change of keys must touch both, so that the hash
 * has exactly one entry per node. The set is the map with a dummy bool as value, so it keeps the
 * same order.
 */
#pragma once
// Maps and sets that keep insertion order: a new key goes last, an existing
// key keeps its place when its value changes.
#include <QtCore/QHash>
#include <QtCore/QList>
#include <list>
#include <utility>

template <typename K, typename V>
class OrderedMap {
 public:
  using Items = std::list<std::pair<K, V>>;

  OrderedMap() = default;
  // The index points into the list, so a copy builds its own.
  OrderedMap(const OrderedMap& other) : items_(other.items_) { reindex(); }
  OrderedMap& operator=(const OrderedMap& other) {
    if (this != &other) {
      items_ = other.items_;
      reindex();
    }
    return *this;
  }
  // Moving a std::list hands over its nodes, so the iterators in the moved index still point at
  // the right items and no rebuild is needed.
  OrderedMap(OrderedMap&&) noexcept = default;
  OrderedMap& operator=(OrderedMap&&) noexcept = default;

  // Returns null for a missing key. The pointer is good until that key is removed or the map is
  // cleared or assigned to.
  const V* find(const K& key) const {
    const auto it = index_.constFind(key);
    return it == index_.cend() ? nullptr : &(*it)->second;
  }
  bool contains(const K& key) const { return index_.contains(key); }

  void set(const K& key, V value) {
    const auto it = index_.find(key);
    if (it != index_.end()) {
      (*it)->second = std::move(value);
      return;
    }
    items_.emplace_back(key, std::move(value));
    index_.insert(key, std::prev(items_.end()));
  }

  bool remove(const K& key) {
    const auto it = index_.find(key);
    if (it == index_.end()) return false;
    // The list node goes first, while the index entry still holds its iterator.
    items_.erase(*it);
    index_.erase(it);
    return true;
  }

  void clear() {
    items_.clear();
    index_.clear();
  }

  QList<K> keys() const {
    QList<K> out;
    out.reserve(qsizetype(items_.size()));
    for (const auto& item : items_) out.push_back(item.first);
    return out;
  }

  qsizetype size() const { return index_.size(); }
  bool isEmpty() const { return index_.isEmpty(); }
  typename Items::const_iterator begin() const { return items_.begin(); }
  typename Items::const_iterator end() const { return items_.end(); }

 private:
  void reindex() {
    index_.clear();
    for (auto it = items_.begin(); it != items_.end(); ++it) index_.insert(it->first, it);
  }

  Items items_;
  QHash<K, typename Items::iterator> index_;
};

template <typename K>
class OrderedSet {
 public:
  bool contains(const K& key) const { return map_.contains(key); }
  void insert(const K& key) {
    if (!map_.contains(key)) map_.set(key, true);
  }
  bool remove(const K& key) { return map_.remove(key); }
  void clear() { map_.clear(); }
  QList<K> values() const { return map_.keys(); }
  qsizetype size() const { return map_.size(); }
  bool isEmpty() const { return map_.isEmpty(); }

 private:
  OrderedMap<K, bool> map_;
};
