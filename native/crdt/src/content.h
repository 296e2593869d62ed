#pragma once

// Item contents, one per v1 content ref.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crdt/any.h"

namespace crdt {

struct Branch;
class Encoder;
class Decoder;

enum class ContentRef : uint8_t {
  deleted = 1,
  json = 2,
  binary = 3,
  string = 4,
  embed = 5,
  format = 6,
  type = 7,
  any = 8,
  doc = 9,
};

// Type refs of ContentType.
enum class TypeRef : uint8_t {
  array = 0,
  map = 1,
  text = 2,
  xmlElement = 3,
  xmlFragment = 4,
  xmlHook = 5,
  xmlText = 6,
};

// The rarely used payloads, kept out of line so that an item stays small.
struct ContentExtra {
  std::vector<Any> anys;           // any: the values; binary: its bytes; doc: its options
  std::vector<std::string> jsons;  // json: each item's JSON text
  std::string value;               // format: JSON value; doc: guid
};

struct Content {
  ContentRef ref = ContentRef::deleted;
  TypeRef typeRef = TypeRef::array;  // type only
  uint64_t deletedLength = 0;        // deleted only
  std::string str;                   // string: UTF-8 text; embed: JSON; format: key; type: XML name
  Branch* type = nullptr;            // type only, once integrated
  std::unique_ptr<ContentExtra> extra;

  static Content makeDeleted(uint64_t length);
  static Content makeString(std::string text);
  static Content makeAny(std::vector<Any> values);
  static Content makeBinary(std::vector<uint8_t> bytes);
  static Content makeType(TypeRef typeRef);

  // Clocks the content takes (UTF-16 code units for strings).
  uint64_t length() const;
  // Whether the content counts toward its parent's length.
  bool countable() const { return ref != ContentRef::deleted && ref != ContentRef::format; }
  bool mergeable() const;
  // Appends `right` (same ref, mergeable()).
  void merge(Content&& right);
  // Keeps the first `offset` clocks and returns the rest. A surrogate pair cut
  // in two becomes two U+FFFD characters, as Yjs writes it.
  Content splice(uint64_t offset);
  Content clone() const;

  // The v1 payload, skipping the first `offset` clocks.
  void write(Encoder& e, uint64_t offset) const;
  static Content read(Decoder& d, uint8_t ref);
};

// UTF-16 code units of a UTF-8 string.
uint64_t utf16Length(const std::string& utf8);
// The byte offset that `units` UTF-16 code units into `utf8` reach; a split
// inside a 4-byte sequence returns the sequence's start and sets `inPair`.
size_t utf8OffsetOfUtf16(const std::string& utf8, uint64_t units, bool& inPair);
// UTF-16 code units of the first `bytes` bytes (a code point boundary).
uint64_t utf16LengthOfPrefix(const std::string& utf8, size_t bytes);

}  // namespace crdt
