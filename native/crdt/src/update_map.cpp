#include "crdt/update_map.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "content.h"
#include "delete_set.h"
#include "id.h"
#include "item.h"
#include "lib0_encoding.h"
#include "state_vector.h"
#include "store.h"

namespace crdt {

namespace {

// Thrown inside the read: only applying the update tells what it holds.
struct NeedsIntegrating {};

// A struct as the update has it, read as the decoder reads it (and refused where it refuses it) but
// with its content left in the update: where it is, what kind, how long.
struct ReadStruct {
  uint64_t clock;
  uint64_t length;
  ID origin;
  ID rightOrigin;
  uint64_t contentAt;
  int32_t named = -1;  // its NamedAt among the read's
  uint8_t flags = 0;   // hasOrigin, hasRightOrigin, gcFlag, namedParentFlag
  ContentRef ref{};
  uint64_t end() const { return clock + length; }
};

// The parent a struct names, its names pointing into the update.
struct NamedAt {
  std::string_view root;  // empty with `item`
  ID item;
  std::string_view key;
  bool rooted = false;
  bool keyed = false;
};

struct ClientRead {
  uint64_t client;
  std::vector<ReadStruct> structs;
};

// Refuses a reference to the struct's own client at or after it, as the decoder does.
void checkOwnReference(uint64_t client, uint64_t clock, ID ref) {
  if (ref.client == client && ref.clock >= clock)
    fail(ErrorCode::invalidReference, "struct refers to itself or to a later struct of its client");
}

// The content's length in clocks; reads strings and deleted lengths itself, the rest as the decoder
// does.
uint64_t skipContent(Decoder& d, uint8_t ref) {
  if (ref == static_cast<uint8_t>(ContentRef::string)) {
    bool ascii;
    const std::string_view text = d.readStringView(ascii);
    return ascii ? text.size() : utf16Length(text);
  }
  if (ref == static_cast<uint8_t>(ContentRef::deleted)) return d.readVarUint();
  if (ref == static_cast<uint8_t>(ContentRef::type)) {
    const uint64_t type = d.readVarUint();
    if (type > static_cast<uint64_t>(TypeRef::xmlText))
      fail(ErrorCode::unknownTypeRef, "unknown type ref " + std::to_string(type));
    if (type == static_cast<uint64_t>(TypeRef::xmlElement) || type == static_cast<uint64_t>(TypeRef::xmlHook))
      d.readStringView();
    return 1;
  }
  Content content;
  SharedTexts texts;
  return content.read(d, ref, texts);
}

ReadStruct readStruct(Decoder& d, uint64_t client, uint64_t clock, std::vector<NamedAt>& named) {
  ReadStruct s;
  s.clock = clock;
  const uint8_t info = d.readUint8();
  const uint8_t ref = info & 0x1F;
  if (ref == 10) throw NeedsIntegrating{};  // a Skip: structs are missing
  if (ref == 0) {
    s.flags = gcFlag;
    s.length = d.readVarUint();
  } else {
    if (info & 0x80) {
      s.origin = {d.readVarUint(), d.readVarUint()};
      s.flags |= hasOrigin;
      checkOwnReference(client, clock, s.origin);
    }
    if (info & 0x40) {
      s.rightOrigin = {d.readVarUint(), d.readVarUint()};
      s.flags |= hasRightOrigin;
      checkOwnReference(client, clock, s.rightOrigin);
    }
    if (!(info & 0xC0)) {
      NamedAt parent;
      const uint64_t parentInfo = d.readVarUint();
      if (parentInfo == 1) {
        parent.root = d.readStringView();
        parent.rooted = true;
      } else if (parentInfo == 0) {
        parent.item = {d.readVarUint(), d.readVarUint()};
        checkOwnReference(client, clock, parent.item);
      } else {
        fail(ErrorCode::invalidReference, "unknown parent info");
      }
      if (info & 0x20) {
        parent.key = d.readStringView();
        parent.keyed = true;
      }
      s.named = static_cast<int32_t>(named.size());
      s.flags |= namedParentFlag;
      named.push_back(parent);
    }
    s.contentAt = d.position();
    s.ref = static_cast<ContentRef>(ref);
    s.length = skipContent(d, ref);
  }
  if (s.length == 0) fail(ErrorCode::zeroLength, "struct of zero length");
  if (s.length > maxSafeInteger - clock) fail(ErrorCode::integerOutOfRange, "struct ends beyond 2^53");
  return s;
}

// Where a struct lands as a new document integrates the update.
enum class Place : uint8_t {
  gone,       // a GC struct, or an item integrated as one (a neighbour is GC)
  elsewhere,  // another root, a nested type, or the map's root without a key
  mapEntry,   // a value of one of the map's keys
};

// A value of one of the map's keys (one clock of a struct: a run of values of one client, each
// written over the one before, is one struct). Integration puts a key's values in the order of a
// walk of the tree their origins make, each value before those written over it, values written over
// the same one in the order of their clients: the key's live value is the one reached from its first
// values by taking, at each step, the one of the highest client.
struct MapValue {
  const ReadStruct* item;
  uint64_t offset;
  uint64_t client;
  std::string_view key;
  int32_t last = -1;  // of the values written over it, the one of the highest client
};

struct Section {
  uint64_t client;
  const std::vector<ReadStruct>* structs;
  std::vector<Place> places;
  std::vector<int32_t> values;  // a mapEntry struct's first MapValue
  size_t next = 0;              // the structs integrated so far
  uint64_t held = 0;            // the clock they reach
};

class MapRead {
 public:
  MapRead(std::span<const uint8_t> update, std::string_view mapName,
          std::span<const std::string_view> emptyRoots)
      : update_(update), mapName_(mapName), emptyRoots_(emptyRoots) {
    Decoder d(update);
    const uint64_t clients = d.readCount();
    reads_.reserve(clients);
    for (uint64_t c = 0; c < clients; ++c) {
      const uint64_t count = d.readCount();
      ClientRead read{d.readVarUint(), {}};
      uint64_t clock = d.readVarUint();
      read.structs.reserve(count);
      for (uint64_t i = 0; i < count; ++i) {
        read.structs.push_back(readStruct(d, read.client, clock, named_));
        clock = read.structs.back().end();
      }
      reads_.push_back(std::move(read));
    }
    deletes_ = DeleteSet::read(d);
    // A client twice, even once without structs: integration keeps only its last part.
    std::vector<uint64_t> seen(reads_.size());
    std::transform(reads_.begin(), reads_.end(), seen.begin(), [](const ClientRead& r) { return r.client; });
    std::sort(seen.begin(), seen.end());
    if (std::adjacent_find(seen.begin(), seen.end()) != seen.end()) throw NeedsIntegrating{};
    for (const ClientRead& read : reads_) {
      if (read.structs.empty()) continue;
      if (read.structs.front().clock != 0) throw NeedsIntegrating{};
      const size_t count = read.structs.size();
      sections_.push_back(
          Section{read.client, &read.structs, std::vector<Place>(count), std::vector<int32_t>(count, -1)});
    }
    // Highest client first, as integration takes them.
    std::sort(sections_.begin(), sections_.end(),
              [](const Section& a, const Section& b) { return a.client > b.client; });
  }

  // Takes each struct once what it names is taken, as integration does; a struct left is one that
  // would wait.
  void integrate() {
    for (bool progress = true; progress;) {
      progress = false;
      for (Section& section : sections_) {
        while (section.next < section.structs->size()) {
          const ReadStruct& item = (*section.structs)[section.next];
          if (!heldNow(section.client, item)) break;
          place(section, section.next);
          section.held = item.end();
          ++section.next;
          progress = true;
        }
      }
    }
    for (const Section& section : sections_)
      if (section.next < section.structs->size()) throw NeedsIntegrating{};
  }

  UpdateMap result() const {
    for (const auto& [client, ranges] : deletes_.clients) {
      const Section* section = sectionOf(client);
      for (const DeleteRange& range : ranges)
        if (!section || range.clock + range.length > section->held) throw NeedsIntegrating{};
    }
    UpdateMap out;
    for (const std::string_view key : keys_) {
      int32_t live = firstOfKey_.at(key);
      while (values_[live].last >= 0) live = values_[live].last;
      const MapValue& value = values_[live];
      const ReadStruct& item = *value.item;
      if (item.ref == ContentRef::deleted || deleted({value.client, item.clock + value.offset})) continue;
      if (item.ref == ContentRef::type) {
        // A document shows a map, array or text as a nested type, the XML types as undefined.
        if (Decoder(update_.subspan(item.contentAt)).readVarUint() > static_cast<uint64_t>(TypeRef::text))
          throw NeedsIntegrating{};
        continue;
      }
      if (item.ref != ContentRef::any && item.ref != ContentRef::binary) throw NeedsIntegrating{};
      Decoder d(update_.subspan(item.contentAt));
      Content content;
      SharedTexts texts;
      content.read(d, static_cast<uint8_t>(item.ref), texts);
      out.entries.emplace_back(std::string(key),
                               content.values()[item.ref == ContentRef::any ? value.offset : 0]);
    }
    StateMap state;
    for (const Section& section : sections_) state[section.client] = section.held;
    out.stateVector = encodeStateVector(state);
    return out;
  }

 private:
  const Section* sectionOf(uint64_t client) const {
    auto it = std::lower_bound(sections_.begin(), sections_.end(), client,
                               [](const Section& s, uint64_t c) { return s.client > c; });
    return it != sections_.end() && it->client == client ? &*it : nullptr;
  }

  bool held(ID ref) const {
    const Section* section = sectionOf(ref.client);
    return section && ref.clock < section->held;
  }

  bool heldNow(uint64_t client, const ReadStruct& item) const {
    if (item.flags & gcFlag) return true;
    // The read holds a struct's references to its own client to earlier clocks.
    auto ok = [&](ID ref) { return ref.client == client || held(ref); };
    if ((item.flags & hasOrigin) && !ok(item.origin)) return false;
    if ((item.flags & hasRightOrigin) && !ok(item.rightOrigin)) return false;
    if (item.named >= 0 && !named_[item.named].rooted && !ok(named_[item.named].item)) return false;
    return true;
  }

  // The section and index of the taken struct that holds `ref`.
  std::pair<const Section*, size_t> structAt(ID ref, const Section& own) const {
    // Mostly the struct just before, of the same client (typing).
    if (ref.client == own.client && (*own.structs)[own.next - 1].clock <= ref.clock)
      return {&own, own.next - 1};
    const Section* section = sectionOf(ref.client);
    const auto& structs = *section->structs;
    auto it = std::upper_bound(structs.begin(), structs.begin() + section->next, ref.clock,
                               [](uint64_t clock, const ReadStruct& s) { return clock < s.clock; });
    return {section, static_cast<size_t>(it - structs.begin()) - 1};
  }

  void place(Section& section, size_t index) {
    const ReadStruct& item = (*section.structs)[index];
    Place& placed = section.places[index];
    if (item.flags & gcFlag) {
      placed = Place::gone;
      return;
    }
    if (item.named >= 0) {
      const NamedAt& named = named_[item.named];
      if (!named.rooted) {
        placed = Place::elsewhere;
      } else if (named.root == mapName_) {
        placed = named.keyed ? Place::mapEntry : Place::elsewhere;
        if (named.keyed) section.values[index] = addValues(section.client, item, named.key, -1);
      } else if (std::find(emptyRoots_.begin(), emptyRoots_.end(), named.root) != emptyRoots_.end()) {
        throw NeedsIntegrating{};
      } else {
        placed = Place::elsewhere;
      }
      return;
    }
    // Its parent is that of its left neighbour, or of its right one without a left; a GC
    // neighbour makes it one too.
    std::pair<const Section*, size_t> left{nullptr, 0};
    std::pair<const Section*, size_t> right{nullptr, 0};
    if (item.flags & hasOrigin) left = structAt(item.origin, section);
    if (item.flags & hasRightOrigin) right = structAt(item.rightOrigin, section);
    auto placeOf = [](std::pair<const Section*, size_t> at) { return at.first->places[at.second]; };
    if ((left.first && placeOf(left) == Place::gone) || (right.first && placeOf(right) == Place::gone)) {
      placed = Place::gone;
      return;
    }
    placed = placeOf(left.first ? left : right);
    if (placed != Place::mapEntry) return;
    // A map value is written over the one before it, with no right origin.
    if (!left.first || right.first) throw NeedsIntegrating{};
    const ReadStruct& over = (*left.first->structs)[left.second];
    const int32_t origin =
        left.first->values[left.second] + static_cast<int32_t>(item.origin.clock - over.clock);
    section.values[index] = addValues(section.client, item, values_[origin].key, origin);
  }

  // The values of a struct of the map's key, each written over the one before; gives the first.
  int32_t addValues(uint64_t client, const ReadStruct& item, std::string_view key, int32_t origin) {
    // A deleted run is a length in a few bytes: past a bound on the values the update's size gives,
    // only applying it is cheap.
    if (item.length > maxValues() - values_.size()) throw NeedsIntegrating{};
    const auto first = static_cast<int32_t>(values_.size());
    for (uint64_t offset = 0; offset < item.length; ++offset) {
      addValue(MapValue{&item, offset, client, key},
               offset == 0 ? origin : first + static_cast<int32_t>(offset) - 1);
    }
    return first;
  }

  // Room for a key written over many thousand times, and the read's memory stays linear in the update.
  size_t maxValues() const { return update_.size() + (size_t{1} << 16); }

  void addValue(MapValue value, int32_t origin) {
    const auto at = static_cast<int32_t>(values_.size());
    values_.push_back(value);
    int32_t* last = nullptr;
    if (origin >= 0) {
      last = &values_[origin].last;
    } else {
      auto [first, added] = firstOfKey_.try_emplace(value.key, -1);
      if (added) keys_.push_back(value.key);
      last = &first->second;
    }
    if (*last >= 0) {
      const uint64_t other = values_[*last].client;
      // Two values of one client written over the same one: past what this read orders.
      if (other == value.client) throw NeedsIntegrating{};
      if (other > value.client) return;
    }
    *last = at;
  }

  bool deleted(ID id) const {
    const auto ranges = deletes_.clients.find(id.client);
    if (ranges == deletes_.clients.end()) return false;
    return std::any_of(ranges->second.begin(), ranges->second.end(), [&](const DeleteRange& range) {
      return range.clock <= id.clock && id.clock < range.clock + range.length;
    });
  }

  std::span<const uint8_t> update_;
  std::string_view mapName_;
  std::span<const std::string_view> emptyRoots_;
  std::vector<ClientRead> reads_;
  std::vector<NamedAt> named_;
  DeleteSet deletes_;
  std::vector<Section> sections_;
  std::vector<MapValue> values_;
  // The first value of each key that integration keeps (of the highest client), keys in their order.
  std::unordered_map<std::string_view, int32_t> firstOfKey_;
  std::vector<std::string_view> keys_;
};

}  // namespace

std::optional<UpdateMap> readUpdateMap(std::span<const uint8_t> update, std::string_view mapName,
                                       std::span<const std::string_view> emptyRoots) {
  try {
    MapRead read(update, mapName, emptyRoots);
    read.integrate();
    return read.result();
  } catch (const DecodeError&) {
    return std::nullopt;
  } catch (const NeedsIntegrating&) {
    return std::nullopt;
  }
}

}  // namespace crdt
