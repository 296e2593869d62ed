#pragma once

// Item contents, one per v1 content ref.
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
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
  std::vector<Any> anys;           // doc: its options, none when it came with null or undefined
  std::vector<std::string> jsons;  // json: each item's JSON text
  std::string text;                // embed: JSON; format: key; type: XML name
  std::string value;               // format: JSON value; doc: guid
  Branch* type = nullptr;          // type with an XML name, once integrated
};

class Content;

// UTF-16 code units of the first `bytes` bytes of a UTF-8 string (a code point boundary).
uint64_t utf16LengthOfPrefix(std::string_view utf8, size_t bytes);

// The long texts of one update, copied into a few blocks once the whole update is read: a block
// for many texts instead of an allocation a text, and the texts of a document read in lie together.
// A block goes with the last of its texts.
// The longest block of SharedTexts, and its alignment.
constexpr size_t sharedTextBlockBytes = 4096;

class SharedTexts {
 public:
  SharedTexts() = default;
  SharedTexts(const SharedTexts&) = delete;
  SharedTexts& operator=(const SharedTexts&) = delete;

  // `content`, a fresh string content that stays where it is, gets `text` (longer than its word,
  // and readable until place()) when the texts are placed.
  void add(Content& content, std::string_view text, bool ascii);
  void place();

 private:
  struct Entry {
    Content* content;
    std::string_view text;
    bool ascii;
  };
  std::vector<Entry> entries_;
};

// Ten bytes with byte alignment, so that an item packs them beside its flags. One word holds
// what the content needs most: a deleted length, a string of up to 8 bytes, or a pointer to a
// longer string, to a type's branch, to the values of an any or binary content
// (a map's values are those) or to the extras; `form_` says which.
class Content {
 public:
  Content() = default;
  // Moves leave `other` a deleted content of no length.
  Content(Content&& other) noexcept : ref(other.ref), typeRef(other.typeRef), form_(other.form_) {
    std::memcpy(word_, other.word_, sizeof word_);
    other.forget();
  }
  Content& operator=(Content&& other) noexcept {
    if (this == &other) return *this;
    release();
    std::memcpy(word_, other.word_, sizeof word_);
    ref = other.ref;
    typeRef = other.typeRef;
    form_ = other.form_;
    other.forget();
    return *this;
  }
  ~Content() { release(); }

  static Content makeDeleted(uint64_t length);
  static Content makeString(std::string_view text);
  static Content makeAny(std::vector<Any> values);
  static Content makeBinary(std::vector<uint8_t> bytes);
  static Content makeType(TypeRef typeRef);

  // string: the UTF-8 text; embed: its JSON; format: its key; type: its XML name.
  std::string_view text() const;
  // The text's UTF-8 bytes, given the clocks it takes: for all but a long
  // text that is not ASCII, without reading the text.
  size_t textSize(uint64_t clocks) const {
    if (form_ <= maxShortText) return form_;
    return asciiKnown() ? clocks : text().size();
  }
  // UTF-16 code units of the text's first `bytes` bytes (a code point boundary): without a walk
  // over a text known to be ASCII.
  uint64_t unitsOfBytes(size_t bytes) const {
    return asciiKnown() ? bytes : utf16LengthOfPrefix(text(), bytes);
  }
  // Where the content keeps what does not fit its word (a long text's bytes, values); null when
  // it all fits.
  const void* storage() const { return isSharedText() ? shared() : owns() ? pointer() : nullptr; }
  // The branch of a type, once integrated.
  Branch* type() const;
  void setType(Branch* branch);
  // any: the values; binary: its bytes, as one value; doc: its options.
  std::span<const Any> values() const;
  // Null for contents without extras.
  const ContentExtra* extra() const;
  // A sub-document that came with null or undefined for its options, which read as empty.
  bool docWithoutOptions() const { return ref == ContentRef::doc && values().empty(); }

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

  // The v1 payload, skipping the first `offset` clocks.
  void write(Encoder& e, uint64_t offset) const;
  // The most bytes putWhole() puts.
  static constexpr size_t maxPutWhole = 10;
  // Puts the whole payload at `p` when it is a short text or a deleted length, returning its end;
  // otherwise puts nothing and returns null. Room for maxPutWhole bytes is the caller's.
  uint8_t* putWhole(uint8_t* p) const;
  // Reads the payload of content `ref` into this fresh content and returns the clocks it takes; a
  // long string gets its text from `texts`.
  uint64_t read(Decoder& d, uint8_t ref, SharedTexts& texts);

 private:
  friend class SharedTexts;
  // The contents read() does not read itself.
  [[gnu::noinline]] static Content readOther(Decoder& d, uint8_t contentRef);
  static constexpr uint8_t maxShortText = 8;
  // Values of form_ above the short texts' lengths.
  enum : uint8_t {
    longText = maxShortText + 1,
    longAsciiText,
    plainWord,
    branchPointer,
    // From here on the pointers are owned.
    valuePointer,  // a content of one value, as most of a map's are
    valuesPointer,
    extraPointer,
    // A long text in a block of SharedTexts, its header there its own.
    sharedText,
    sharedAsciiText
  };

  struct TextBlock;
  struct SharedText;
  bool isLongText() const { return form_ == longText || form_ == longAsciiText; }
  bool isSharedText() const { return form_ == sharedText || form_ == sharedAsciiText; }
  // A long text known to be ASCII has as many bytes as clocks.
  bool asciiKnown() const { return form_ == longAsciiText || form_ == sharedAsciiText; }
  TextBlock* block() const { return static_cast<TextBlock*>(pointer()); }
  // A shared text's word keeps its size in the bits above its address, which takes 48.
  static constexpr unsigned sharedSizeShift = 48;
  SharedText* shared() const {
    return reinterpret_cast<SharedText*>(word() & ((uint64_t{1} << sharedSizeShift) - 1));
  }
  size_t sharedSize() const { return word() >> sharedSizeShift; }
  void setShared(SharedText* text, size_t size, uint8_t form) {
    setWord(reinterpret_cast<uintptr_t>(text) | uint64_t{size} << sharedSizeShift, form);
  }
  // Where `units` UTF-16 code units into the text end, as utf8OffsetOfUtf16 finds it: without a
  // walk over a text known to be ASCII.
  size_t byteOffset(uint64_t units, bool& inPair) const;
  // text() of the contents whose text is not a string's.
  std::string_view otherText() const;
  uint64_t word() const;
  void setWord(uint64_t value, uint8_t form);
  void* pointer() const {
    void* p;
    std::memcpy(&p, word_, sizeof p);
    return p;
  }
  void setPointer(const void* pointer, uint8_t form);
  void setText(std::string_view text);
  // The same, for a text known to be ASCII or not.
  void setText(std::string_view text, bool ascii);
  void appendText(std::string_view more);
  void keepTextPrefix(size_t bytes);
  ContentExtra& extraOf();
  std::vector<Any>& valuesOf();
  // Whether the word points at memory of the content's own.
  bool owns() const { return isLongText() || form_ >= valuePointer; }
  void release() {
    if (owns()) releaseOwned();
  }
  void releaseOwned();
  // Drops what the word holds without freeing it: someone else owns it now.
  void forget() {
    ref = ContentRef::deleted;
    std::memset(word_, 0, sizeof word_);
    form_ = plainWord;
  }

  std::byte word_[8] = {};

 public:
  ContentRef ref : 4 = ContentRef::deleted;
  TypeRef typeRef : 4 = TypeRef::array;  // type only

 private:
  uint8_t form_ = plainWord;
};

// A string longer than the word: its bytes follow the header.
struct Content::TextBlock {
  size_t size;
  size_t capacity;

  char* chars() { return reinterpret_cast<char*>(this + 1); }
  // A block with room for `capacity` bytes, holding `text`.
  static TextBlock* make(std::string_view text, size_t capacity);
};

// A long text in a block of SharedTexts: its bytes, unaligned (the content's word keeps the size).
// The block starts with the count of its live texts and is aligned to its longest size, so that a
// text finds it from its own address.
struct Content::SharedText {
  char* chars() { return reinterpret_cast<char*>(this); }
  size_t* live() {
    return reinterpret_cast<size_t*>(reinterpret_cast<uintptr_t>(this) &
                                     ~uintptr_t{sharedTextBlockBytes - 1});
  }
};

inline std::string_view Content::text() const {
  if (form_ <= maxShortText) return {reinterpret_cast<const char*>(word_), form_};
  if (isLongText()) return {block()->chars(), block()->size};
  if (isSharedText()) return {shared()->chars(), sharedSize()};
  return otherText();
}

bool isAscii(std::string_view utf8);
// UTF-16 code units of a UTF-8 string.
uint64_t utf16Length(std::string_view utf8);
// The byte offset that `units` UTF-16 code units into `utf8` reach; a split
// inside a 4-byte sequence returns the sequence's start and sets `inPair`.
size_t utf8OffsetOfUtf16(std::string_view utf8, uint64_t units, bool& inPair);

}  // namespace crdt
