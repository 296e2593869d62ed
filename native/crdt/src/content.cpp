#include "content.h"

#include <cstring>

#include "json.h"
#include "lib0_encoding.h"

namespace crdt {

namespace {

const std::string replacementChar = "\xEF\xBF\xBD";

size_t sequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

ContentExtra& extraOf(Content& c) {
  if (!c.extra) c.extra = std::make_unique<ContentExtra>();
  return *c.extra;
}

}  // namespace

uint64_t utf16Length(const std::string& utf8) {
  uint64_t units = 0;
  size_t i = 0;
  // Eight ASCII bytes at a time: each is one unit.
  for (; i + 8 <= utf8.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, utf8.data() + i, 8);
    if (word & 0x8080808080808080ULL) break;
    units += 8;
  }
  for (; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

uint64_t utf16LengthOfPrefix(const std::string& utf8, size_t bytes) {
  uint64_t units = 0;
  for (size_t i = 0; i < bytes; ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

size_t utf8OffsetOfUtf16(const std::string& utf8, uint64_t units, bool& inPair) {
  inPair = false;
  size_t i = 0;
  while (units > 0 && i < utf8.size()) {
    size_t len = sequenceLength(static_cast<uint8_t>(utf8[i]));
    if (len == 4) {
      if (units == 1) {
        inPair = true;
        return i;
      }
      units -= 2;
    } else {
      units -= 1;
    }
    i += len;
  }
  return i;
}

Content Content::makeDeleted(uint64_t length) {
  Content c;
  c.ref = ContentRef::deleted;
  c.deletedLength = length;
  return c;
}

Content Content::makeString(std::string text) {
  Content c;
  c.ref = ContentRef::string;
  c.str = std::move(text);
  return c;
}

Content Content::makeAny(std::vector<Any> values) {
  Content c;
  c.ref = ContentRef::any;
  extraOf(c).anys = std::move(values);
  return c;
}

Content Content::makeBinary(std::vector<uint8_t> bytes) {
  Content c;
  c.ref = ContentRef::binary;
  extraOf(c).anys.emplace_back(std::move(bytes));
  return c;
}

Content Content::makeType(TypeRef typeRef) {
  Content c;
  c.ref = ContentRef::type;
  c.typeRef = typeRef;
  return c;
}

uint64_t Content::length() const {
  switch (ref) {
    case ContentRef::deleted:
      return deletedLength;
    case ContentRef::string:
      return utf16Length(str);
    case ContentRef::any:
      return extra->anys.size();
    case ContentRef::json:
      return extra->jsons.size();
    default:
      return 1;
  }
}

bool Content::mergeable() const {
  return ref == ContentRef::deleted || ref == ContentRef::string || ref == ContentRef::any ||
         ref == ContentRef::json;
}

void Content::merge(Content&& right) {
  switch (ref) {
    case ContentRef::deleted:
      deletedLength += right.deletedLength;
      break;
    case ContentRef::string:
      str += right.str;
      break;
    case ContentRef::any: {
      auto& a = extra->anys;
      auto& b = right.extra->anys;
      a.insert(a.end(), std::make_move_iterator(b.begin()), std::make_move_iterator(b.end()));
      break;
    }
    case ContentRef::json: {
      auto& a = extra->jsons;
      auto& b = right.extra->jsons;
      a.insert(a.end(), std::make_move_iterator(b.begin()), std::make_move_iterator(b.end()));
      break;
    }
    default:
      break;
  }
}

Content Content::splice(uint64_t offset) {
  Content right;
  right.ref = ref;
  switch (ref) {
    case ContentRef::deleted:
      right.deletedLength = deletedLength - offset;
      deletedLength = offset;
      break;
    case ContentRef::string: {
      bool inPair = false;
      size_t cut = utf8OffsetOfUtf16(str, offset, inPair);
      if (inPair) {
        right.str = replacementChar + str.substr(cut + 4);
        str.resize(cut);
        str += replacementChar;
      } else {
        right.str = str.substr(cut);
        str.resize(cut);
      }
      break;
    }
    case ContentRef::any: {
      auto& a = extra->anys;
      extraOf(right).anys.assign(std::make_move_iterator(a.begin() + offset),
                                 std::make_move_iterator(a.end()));
      a.resize(offset);
      break;
    }
    case ContentRef::json: {
      auto& a = extra->jsons;
      extraOf(right).jsons.assign(std::make_move_iterator(a.begin() + offset),
                                  std::make_move_iterator(a.end()));
      a.resize(offset);
      break;
    }
    default:
      break;  // other contents have length 1 and are never split
  }
  return right;
}

Content Content::clone() const {
  Content c;
  c.ref = ref;
  c.typeRef = typeRef;
  c.deletedLength = deletedLength;
  c.str = str;
  if (extra) c.extra = std::make_unique<ContentExtra>(*extra);
  return c;
}

void Content::write(Encoder& e, uint64_t offset) const {
  switch (ref) {
    case ContentRef::deleted:
      e.writeVarUint(deletedLength - offset);
      break;
    case ContentRef::json: {
      const auto& items = extra->jsons;
      e.writeVarUint(items.size() - offset);
      for (size_t i = offset; i < items.size(); ++i) e.writeString(items[i]);
      break;
    }
    case ContentRef::binary:
      e.writeBytes(extra->anys.front().asBytes());
      break;
    case ContentRef::string: {
      if (offset == 0) {
        e.writeString(str);
      } else {
        bool inPair = false;
        size_t cut = utf8OffsetOfUtf16(str, offset, inPair);
        if (inPair) {
          e.writeString(replacementChar + str.substr(cut + 4));
        } else {
          e.writeString(std::string_view(str).substr(cut));
        }
      }
      break;
    }
    case ContentRef::embed:
      e.writeString(str);
      break;
    case ContentRef::format:
      e.writeString(str);
      e.writeString(extra->value);
      break;
    case ContentRef::type:
      e.writeVarUint(static_cast<uint8_t>(typeRef));
      if (typeRef == TypeRef::xmlElement || typeRef == TypeRef::xmlHook) e.writeString(str);
      break;
    case ContentRef::any: {
      const auto& items = extra->anys;
      e.writeVarUint(items.size() - offset);
      for (size_t i = offset; i < items.size(); ++i) e.writeAny(items[i]);
      break;
    }
    case ContentRef::doc:
      e.writeString(extra->value);
      e.writeAny(extra->anys.empty() ? Any(Any::Map{}) : extra->anys.front());
      break;
  }
}

Content Content::read(Decoder& d, uint8_t ref) {
  Content c;
  switch (ref) {
    case 1:
      c = makeDeleted(d.readVarUint());
      break;
    case 2: {
      c.ref = ContentRef::json;
      uint64_t n = d.readCount();
      auto& items = extraOf(c).jsons;
      items.reserve(n);
      for (uint64_t i = 0; i < n; ++i) {
        std::string s = d.readString();
        if (!parseJson(s)) fail(ErrorCode::invalidJson, "JSON content does not parse");
        items.push_back(std::move(s));
      }
      break;
    }
    case 3:
      c = makeBinary(d.readBytes());
      break;
    case 4:
      c.ref = ContentRef::string;
      c.str = d.readString();
      break;
    case 5:
      c.ref = ContentRef::embed;
      c.str = d.readString();
      if (!parseJson(c.str)) fail(ErrorCode::invalidJson, "embed does not parse");
      break;
    case 6:
      c.ref = ContentRef::format;
      c.str = d.readString();
      extraOf(c).value = d.readString();
      if (!parseJson(c.extra->value)) fail(ErrorCode::invalidJson, "format value does not parse");
      break;
    case 7: {
      uint64_t t = d.readVarUint();
      if (t > 6) fail(ErrorCode::unknownTypeRef, "unknown type ref " + std::to_string(t));
      c = makeType(static_cast<TypeRef>(t));
      if (c.typeRef == TypeRef::xmlElement || c.typeRef == TypeRef::xmlHook) c.str = d.readString();
      break;
    }
    case 8: {
      uint64_t n = d.readCount();
      std::vector<Any> values;
      values.reserve(n);
      for (uint64_t i = 0; i < n; ++i) values.push_back(d.readAny());
      c = makeAny(std::move(values));
      break;
    }
    case 9:
      c.ref = ContentRef::doc;
      extraOf(c).value = d.readString();
      c.extra->anys.push_back(d.readAny());
      break;
    default:
      fail(ErrorCode::unknownContentRef, "unknown content ref " + std::to_string(ref));
  }
  return c;
}

}  // namespace crdt
