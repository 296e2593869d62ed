/*
 * Stores what one item holds as a small word plus a form byte, and converts it from and to the
 * update encoding. The form tells how to read the word: as short text in place, with the form as
 * its length, as a number, or as a pointer to a text block, values, a branch or a ContentExtra.
 * Text is kept as UTF-8 while lengths and offsets count UTF-16 units, so a cut is converted first
 * and may fall inside a surrogate pair. Longer strings met by read() are queued in SharedTexts and
 * have no stored text until place() runs.
 */
#include "content.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "json.h"
#include "lib0_encoding.h"

namespace crdt {

namespace {

// U+FFFD, three bytes but one UTF-16 unit, so it can stand in for half a surrogate pair without
// changing a length.
const std::string replacementChar = "\xEF\xBF\xBD";

// Looks at the lead byte alone, so it relies on well-formed UTF-8 and on a position at the start
// of a character.
size_t sequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

}  // namespace

bool isAscii(std::string_view utf8) {
  size_t i = 0;
  for (; i + 8 <= utf8.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, utf8.data() + i, 8);
    if (word & 0x8080808080808080ULL) return false;
  }
  for (; i < utf8.size(); ++i)
    if (static_cast<unsigned char>(utf8[i]) >= 0x80) return false;
  return true;
}

uint64_t utf16Length(std::string_view utf8) {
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
    // Continuation bytes (10xxxxxx) add nothing, and a lead byte from 0xF0 up adds a surrogate
    // pair: characters of 1, 2 and 4 bytes make 1 + 1 + 2 = 4 units.
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

// `bytes` is not checked against the size, and a prefix that ends inside a character counts that
// character in full.
uint64_t utf16LengthOfPrefix(std::string_view utf8, size_t bytes) {
  uint64_t units = 0;
  for (size_t i = 0; i < bytes; ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

// In "a", a 4-byte character, "b", 3 units give offset 5, while 2 units fall inside the pair:
// `inPair` is set and the result is 1, where that character starts. Units past the end give the
// end.
size_t utf8OffsetOfUtf16(std::string_view utf8, uint64_t units, bool& inPair) {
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

// Header and characters share one allocation, and `capacity` has to be at least the size of
// `text`.
Content::TextBlock* Content::TextBlock::make(std::string_view text, size_t capacity) {
  auto* b = new (::operator new(sizeof(TextBlock) + capacity)) TextBlock{text.size(), capacity};
  std::memcpy(b->chars(), text.data(), text.size());
  return b;
}

namespace {
// Texts too long for a block keep one of their own.
bool fitsSharedBlock(size_t textBytes) { return sizeof(size_t) + textBytes <= sharedTextBlockBytes; }
}  // namespace

// Only the address of `content` and a view of the text are queued, so the content must not move
// and the bytes must stay in place until place() has run.
void SharedTexts::add(Content& content, std::string_view text, bool ascii) {
  content.ref = ContentRef::string;
  entries_.push_back({&content, text, ascii});
}

void SharedTexts::place() {
  for (size_t first = 0; first < entries_.size();) {
    // The texts from `first` on that fill a block, its last one as long as they need.
    size_t bytes = sizeof(size_t), count = 0, end = first;
    for (; end < entries_.size(); ++end) {
      size_t textBytes = entries_[end].text.size();
      // A text too long for sharing stays in the run without using room, and the loop below gives
      // it a block of its own.
      if (!fitsSharedBlock(textBytes)) continue;
      // If a block took 64 bytes, texts of 20 and 30 after the 8-byte counter would make 58, and a
      // text of 10 would open the next block. A text that fits at all fits an empty block, so each
      // round moves on.
      if (bytes + textBytes > sharedTextBlockBytes) break;
      bytes += textBytes;
      ++count;
    }
    std::byte* block = nullptr;
    // The counter starts at the number of texts placed, since each of their contents gives up one
    // share in releaseOwned(). A run of nothing but long texts allocates no block.
    if (count) {
      block = static_cast<std::byte*>(::operator new (bytes, std::align_val_t{sharedTextBlockBytes}));
      *reinterpret_cast<size_t*>(block) = count;
    }
    size_t at = sizeof(size_t);
    for (; first < end; ++first) {
      const Entry& e = entries_[first];
      if (!fitsSharedBlock(e.text.size())) {
        e.content->setText(e.text, e.ascii);
        continue;
      }
      auto* text = reinterpret_cast<Content::SharedText*>(block + at);
      std::memcpy(text->chars(), e.text.data(), e.text.size());
      e.content->setShared(text, e.text.size(), e.ascii ? Content::sharedAsciiText : Content::sharedText);
      at += e.text.size();
    }
  }
  entries_.clear();
}

uint64_t Content::word() const {
  uint64_t value;
  std::memcpy(&value, word_, sizeof value);
  return value;
}

// Overwrites the word without freeing what it pointed to, as setPointer() does, so anything owned
// has to be released first.
void Content::setWord(uint64_t value, uint8_t form) {
  std::memcpy(word_, &value, sizeof value);
  form_ = form;
}

void Content::setPointer(const void* pointer, uint8_t form) {
  std::memcpy(word_, &pointer, sizeof pointer);
  form_ = form;
}

void Content::releaseOwned() {
  if (isLongText()) ::operator delete(block());
  if (isSharedText()) {
    // The counter is the first word of the block, so its address is also the one to free. It is a
    // plain integer, so contents sharing a block must not be released on two threads at once.
    size_t* live = shared()->live();
    if (--*live == 0) ::operator delete (live, std::align_val_t{sharedTextBlockBytes});
  }
  if (form_ == valuePointer) delete static_cast<Any*>(pointer());
  if (form_ == valuesPointer) delete static_cast<std::vector<Any>*>(pointer());
  if (form_ == extraPointer) delete static_cast<ContentExtra*>(pointer());
  // Back to a form that owns nothing, so a second release finds nothing to free. A branch pointer
  // is not deleted above: the content does not own its branch.
  setWord(0, plainWord);
}

void Content::setText(std::string_view text) { setText(text, text.size() > maxShortText && isAscii(text)); }

void Content::setText(std::string_view text, bool ascii) {
  // The old storage goes before the copy, so `text` must not point into this content.
  release();
  if (text.size() <= maxShortText) {
    std::memcpy(word_, text.data(), text.size());
    form_ = static_cast<uint8_t>(text.size());
  } else {
    setPointer(TextBlock::make(text, text.size()), ascii ? longAsciiText : longText);
  }
}

void Content::appendText(std::string_view more) {
  std::string_view now = text();
  size_t size = now.size() + more.size();
  // A short text grows inside the word, and a long one inside the spare room of its block. A
  // shared text does neither, as its neighbours' bytes may follow, and is copied to a block of its
  // own.
  if (form_ <= maxShortText && size <= maxShortText) {
    std::memcpy(word_ + now.size(), more.data(), more.size());
    form_ = static_cast<uint8_t>(size);
    return;
  }
  if (isLongText() && size <= block()->capacity) {
    std::memcpy(block()->chars() + now.size(), more.data(), more.size());
    block()->size = size;
    if (form_ == longAsciiText && !isAscii(more)) form_ = longText;
    return;
  }
  // Short texts carry no ASCII mark, so the present one is scanned when it leaves the word.
  bool ascii = (asciiKnown() || (form_ <= maxShortText && isAscii(now))) && isAscii(more);
  // Typing appends a character at a time: grow as std::string does.
  TextBlock* grown = TextBlock::make(now, std::max({size, 2 * now.size(), size_t{2 * maxShortText}}));
  // Both pieces are copied before release() frees the storage that `now` views. A 100-byte text
  // given one more byte gets room for at least 200, so the next appends stay in place.
  std::memcpy(grown->chars() + now.size(), more.data(), more.size());
  grown->size = size;
  release();
  setPointer(grown, ascii ? longAsciiText : longText);
}

// `bytes` must not exceed the present size and has to end on a character boundary. An ASCII mark
// stays true, since a prefix of ASCII is ASCII.
void Content::keepTextPrefix(size_t bytes) {
  if (form_ <= maxShortText) {
    form_ = static_cast<uint8_t>(bytes);
  } else if (bytes <= maxShortText) {
    // The prefix waits in a local buffer because release() may free the block it comes from. Going
    // back to the word keeps the rule that a text of up to maxShortText bytes is stored in place.
    std::byte prefix[maxShortText];
    std::memcpy(prefix, text().data(), bytes);
    release();
    std::memcpy(word_, prefix, bytes);
    form_ = static_cast<uint8_t>(bytes);
  } else if (isLongText()) {
    block()->size = bytes;
  } else {
    // Other texts live in the same block, so just this content's own size changes and its share in
    // the counter stays.
    setShared(shared(), bytes, form_);
  }
}

// Moves the content to the extra form, carrying over a branch pointer but dropping a text, number
// or values held before.
ContentExtra& Content::extraOf() {
  if (form_ != extraPointer) {
    auto extra = std::make_unique<ContentExtra>();
    if (form_ == branchPointer) extra->type = type();
    release();
    setPointer(extra.release(), extraPointer);
  }
  return *static_cast<ContentExtra*>(pointer());
}

size_t Content::byteOffset(uint64_t units, bool& inPair) const {
  if (!asciiKnown()) return utf8OffsetOfUtf16(text(), units, inPair);
  inPair = false;
  // In ASCII a unit is a byte, so no walk is needed; unlike the walk, this does not stop at the
  // end of the text.
  return units;
}

std::string_view Content::otherText() const {
  if (form_ == extraPointer) return extra()->text;
  return {};
}

Branch* Content::type() const {
  if (form_ == branchPointer) return static_cast<Branch*>(pointer());
  if (form_ == extraPointer) return extra()->type;
  return nullptr;
}

void Content::setType(Branch* branch) {
  if (form_ == extraPointer) {
    // Keeps the name stored beside the branch, which a plain branch pointer has no room for.
    extraOf().type = branch;
  } else {
    setPointer(branch, branchPointer);
  }
}

std::vector<Any>& Content::valuesOf() {
  if (form_ == extraPointer) return extraOf().anys;
  if (form_ != valuesPointer) {
    auto values = std::make_unique<std::vector<Any>>();
    // The single value is moved into the vector before release() deletes the Any that held it.
    if (form_ == valuePointer) values->push_back(std::move(*static_cast<Any*>(pointer())));
    release();
    setPointer(values.release(), valuesPointer);
  }
  return *static_cast<std::vector<Any>*>(pointer());
}

// Reads single and multiple values alike without changing the form, unlike valuesOf(); the span
// lasts until the content changes.
std::span<const Any> Content::values() const {
  if (form_ == valuePointer) return {static_cast<const Any*>(pointer()), 1};
  if (form_ == valuesPointer) return *static_cast<const std::vector<Any>*>(pointer());
  if (form_ == extraPointer) return extra()->anys;
  return {};
}

const ContentExtra* Content::extra() const {
  return form_ == extraPointer ? static_cast<const ContentExtra*>(pointer()) : nullptr;
}

Content Content::makeDeleted(uint64_t length) {
  Content c;
  c.ref = ContentRef::deleted;
  c.setWord(length, plainWord);
  return c;
}

Content Content::makeString(std::string_view text) {
  Content c;
  c.ref = ContentRef::string;
  c.setText(text);
  return c;
}

Content Content::makeAny(std::vector<Any> values) {
  Content c;
  c.ref = ContentRef::any;
  // One value is held directly, without a vector around it; valuesOf() makes the vector once a
  // merge or a split needs it.
  if (values.size() == 1) {
    c.setPointer(new Any(std::move(values.front())), valuePointer);
  } else {
    c.valuesOf() = std::move(values);
  }
  return c;
}

Content Content::makeBinary(std::vector<uint8_t> bytes) {
  Content c;
  c.ref = ContentRef::binary;
  c.setPointer(new Any(std::move(bytes)), valuePointer);
  return c;
}

Content Content::makeType(TypeRef typeRef) {
  Content c;
  c.ref = ContentRef::type;
  c.typeRef = typeRef;
  // The form is set before there is a branch, and setType() puts the pointer in later.
  c.setPointer(nullptr, branchPointer);
  return c;
}

// The length in clocks, which for a string are UTF-16 units as in Yjs, not bytes.
uint64_t Content::length() const {
  switch (ref) {
    case ContentRef::deleted:
      return word();
    case ContentRef::string:
      return asciiKnown() ? text().size() : utf16Length(text());
    case ContentRef::any:
      return values().size();
    case ContentRef::json:
      return extra()->jsons.size();
    default:
      return 1;
  }
}

bool Content::mergeable() const {
  return ref == ContentRef::deleted || ref == ContentRef::string || ref == ContentRef::any ||
         ref == ContentRef::json;
}

// The kind is taken from this side alone, so `right` has to hold the same one. Its values are
// moved out, and it should not be read afterwards.
void Content::merge(Content&& right) {
  switch (ref) {
    case ContentRef::deleted:
      setWord(word() + right.word(), plainWord);
      break;
    case ContentRef::string:
      appendText(right.text());
      break;
    case ContentRef::any: {
      auto& a = valuesOf();
      auto& b = right.valuesOf();
      a.insert(a.end(), std::make_move_iterator(b.begin()), std::make_move_iterator(b.end()));
      break;
    }
    case ContentRef::json: {
      auto& a = extraOf().jsons;
      auto& b = right.extraOf().jsons;
      a.insert(a.end(), std::make_move_iterator(b.begin()), std::make_move_iterator(b.end()));
      break;
    }
    default:
      break;
  }
}

// Keeps the clocks before `offset` here and returns the rest, so the two lengths add up to the old
// one: a deleted run of 10 cut at 4 becomes 4 and 6.
Content Content::splice(uint64_t offset) {
  Content right;
  right.ref = ref;
  switch (ref) {
    case ContentRef::deleted:
      right.setWord(word() - offset, plainWord);
      setWord(offset, plainWord);
      break;
    case ContentRef::string: {
      std::string_view all = text();
      bool inPair = false;
      size_t cut = byteOffset(offset, inPair);
      if (inPair) {
        // Each side gets U+FFFD for its half of the pair: "a", a 4-byte character, "b" cut at 2
        // becomes "a" + U+FFFD and U+FFFD + "b", 2 units each. The right side is built first,
        // since `all` views the storage that is cut next.
        right.setText(replacementChar + std::string(all.substr(cut + 4)));
        keepTextPrefix(cut);
        appendText(replacementChar);
      } else {
        // The rest of a text known to be ASCII is ASCII too.
        std::string_view rest = all.substr(cut);
        right.setText(rest, rest.size() > maxShortText && (asciiKnown() || isAscii(rest)));
        keepTextPrefix(cut);
      }
      break;
    }
    case ContentRef::any: {
      auto& a = valuesOf();
      right.valuesOf().assign(std::make_move_iterator(a.begin() + offset), std::make_move_iterator(a.end()));
      a.resize(offset);
      break;
    }
    case ContentRef::json: {
      auto& a = extraOf().jsons;
      right.extraOf().jsons.assign(std::make_move_iterator(a.begin() + offset),
                                   std::make_move_iterator(a.end()));
      a.resize(offset);
      break;
    }
    default:
      break;  // other contents have length 1 and are never split
  }
  return right;
}

// Writes the content in one go and returns the end of it, or null with nothing written when it has
// another form, which write() handles.
uint8_t* Content::putWhole(uint8_t* p) const {
  if (ref == ContentRef::string && form_ <= maxShortText) {
    // The whole word goes out; the end is after the text's own bytes.
    *p = form_;
    // The copy has a fixed size, so `p` needs room for 1 + sizeof word_ bytes even for "abc",
    // whose end is p + 4; what lies beyond is overwritten by the next write.
    std::memcpy(p + 1, word_, sizeof word_);
    return p + 1 + form_;
  }
  if (ref == ContentRef::deleted) return putVarUint(p, word());
  return nullptr;
}

// `offset` is the number of leading clocks to leave out and must lie within the content. Kinds of
// length 1 are written whole and ignore it.
void Content::write(Encoder& e, uint64_t offset) const {
  switch (ref) {
    case ContentRef::deleted:
      e.writeVarUint(word() - offset);
      break;
    case ContentRef::json: {
      const auto& items = extra()->jsons;
      e.writeVarUint(items.size() - offset);
      for (size_t i = offset; i < items.size(); ++i) e.writeString(items[i]);
      break;
    }
    case ContentRef::binary:
      e.writeBytes(values().front().asBytes());
      break;
    case ContentRef::string: {
      std::string_view all = text();
      if (offset == 0) {
        e.writeString(all);
      } else {
        bool inPair = false;
        size_t cut = byteOffset(offset, inPair);
        // The same replacement as in splice(), so a text written from an offset gives the bytes
        // that a split there would give.
        if (inPair) {
          e.writeString(replacementChar + std::string(all.substr(cut + 4)));
        } else {
          e.writeString(all.substr(cut));
        }
      }
      break;
    }
    case ContentRef::embed:
      e.writeString(text());
      break;
    case ContentRef::format:
      e.writeString(text());
      e.writeString(extra()->value);
      break;
    case ContentRef::type:
      e.writeVarUint(static_cast<uint8_t>(typeRef));
      if (typeRef == TypeRef::xmlElement || typeRef == TypeRef::xmlHook) e.writeString(text());
      break;
    case ContentRef::any: {
      std::span<const Any> items = values();
      e.writeVarUint(items.size() - offset);
      for (size_t i = offset; i < items.size(); ++i) e.writeAny(items[i]);
      break;
    }
    case ContentRef::doc:
      e.writeString(extra()->value);
      e.writeAny(extra()->anys.empty() ? Any(Any::Map{}) : extra()->anys.front());
      break;
  }
}

// Expects a content that owns nothing, as the short and deleted cases overwrite the word without a
// release. Returns the length in clocks.
uint64_t Content::read(Decoder& d, uint8_t contentRef, SharedTexts& texts) {
  // Strings and deleted lengths, most of a document, straight into place.
  if (contentRef == 4) {
    bool ascii;
    std::string_view text = d.readStringView(ascii);
    if (text.size() <= maxShortText) {
      ref = ContentRef::string;
      std::memcpy(word_, text.data(), text.size());
      form_ = static_cast<uint8_t>(text.size());
    } else {
      texts.add(*this, text, ascii);
    }
    // Counted from the view, because a queued text is not in the content yet.
    return ascii ? text.size() : utf16Length(text);
  }
  if (contentRef == 1) {
    ref = ContentRef::deleted;
    setWord(d.readVarUint(), plainWord);
    return word();
  }
  *this = readOther(d, contentRef);
  return length();
}

Content Content::readOther(Decoder& d, uint8_t contentRef) {
  Content c;
  switch (contentRef) {
    case 2: {
      c.ref = ContentRef::json;
      uint64_t n = d.readCount();
      auto& items = c.extraOf().jsons;
      items.reserve(n);
      for (uint64_t i = 0; i < n; ++i) {
        std::string s = d.readString();
        // Parsing is just a check: the text is kept as it came, so it is written back byte for
        // byte.
        if (!parseJson(s)) fail(ErrorCode::invalidJson, "JSON content does not parse");
        items.push_back(std::move(s));
      }
      break;
    }
    case 3:
      c = makeBinary(d.readBytes());
      break;
    case 5:
      c.ref = ContentRef::embed;
      c.extraOf().text = d.readString();
      if (!parseJson(c.text())) fail(ErrorCode::invalidJson, "embed does not parse");
      break;
    case 6: {
      c.ref = ContentRef::format;
      ContentExtra& extra = c.extraOf();
      extra.text = d.readString();
      extra.value = d.readString();
      if (!parseJson(extra.value)) fail(ErrorCode::invalidJson, "format value does not parse");
      break;
    }
    case 7: {
      uint64_t t = d.readVarUint();
      // Checked before the cast, so that TypeRef holds a known value.
      if (t > 6) fail(ErrorCode::unknownTypeRef, "unknown type ref " + std::to_string(t));
      c = makeType(static_cast<TypeRef>(t));
      // These two carry a name, which moves the content to the extra form; the null branch pointer
      // goes along for setType() to fill.
      if (c.typeRef == TypeRef::xmlElement || c.typeRef == TypeRef::xmlHook)
        c.extraOf().text = d.readString();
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
    case 9: {
      c.ref = ContentRef::doc;
      c.extraOf().value = d.readString();
      // Null or undefined options are kept as none and written back as an empty object.
      Any options = d.readAny();
      if (!options.isNull() && !options.isUndefined()) c.extraOf().anys.push_back(std::move(options));
      break;
    }
    default:
      fail(ErrorCode::unknownContentRef, "unknown content ref " + std::to_string(contentRef));
  }
  return c;
}

}  // namespace crdt
