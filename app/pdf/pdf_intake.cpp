#include "pdf/pdf_intake.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pdf_intake {

namespace {

// Arrays and dictionaries nested deeper than this are not read (a tree node needs two levels).
constexpr int kMaxNesting = 32;
// Flate filters applied one after another that are inflated; later ones are not measured.
constexpr int kMaxFlateStages = 8;
constexpr size_t kInflateChunk = 1 << 16;
// The header of a PDF may follow other bytes, within this many.
constexpr size_t kHeaderWindow = 1024;
// How many steps listing the objects each page reaches may take before every stream is measured at once.
constexpr std::int64_t kMaxReachSteps = std::int64_t(1) << 22;
// A page without a usable media box is US Letter, as the engine draws it.
constexpr double kDefaultWidth = 612;
constexpr double kDefaultHeight = 792;
// The objects of the tree's nodes the scan keeps for the walk, at most: the rest are parsed again.
constexpr size_t kMaxKeptObjects = size_t(1) << 19;
// A scanned page's content stream draws one image, in a few operators.
constexpr size_t kMaxScanContentBytes = 1024;
// How far, in points, a scan's image may miss the page's edges.
constexpr double kScanEdgeTolerance = 0.5;

// What each byte is to the lexer: white space, a delimiter, or a regular character (0).
enum : unsigned char { kWhite = 1, kDelimiter = 2 };
constexpr std::array<unsigned char, 256> kByteClasses = [] {
  std::array<unsigned char, 256> classes{};
  for (const char c : std::string_view("\0\t\n\f\r ", 6)) classes[static_cast<unsigned char>(c)] = kWhite;
  for (const char c : std::string_view("()<>[]{}/%")) classes[static_cast<unsigned char>(c)] = kDelimiter;
  return classes;
}();

bool isWhite(char c) { return kByteClasses[static_cast<unsigned char>(c)] == kWhite; }
bool isDelimiter(char c) { return kByteClasses[static_cast<unsigned char>(c)] == kDelimiter; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool endsToken(std::string_view text, size_t at) {
  return at >= text.size() || kByteClasses[static_cast<unsigned char>(text[at])] != 0;
}

// A name as written with its #xx escapes undone.
std::string decodedName(std::string_view written) {
  std::string out;
  out.reserve(written.size());
  for (size_t at = 0; at < written.size();) {
    const char c = written[at];
    if (c == '#' && at + 2 < written.size() && isHexDigit(written[at + 1]) && isHexDigit(written[at + 2])) {
      out.push_back(char(std::stoi(std::string(written.substr(at + 1, 2)), nullptr, 16)));
      at += 3;
    } else {
      out.push_back(c);
      ++at;
    }
  }
  return out;
}

// A parsed object. Names and keys are views of the text parsed, as written: the text outlives them.
struct Object {
  enum class Kind : unsigned char { invalid, null, boolean, number, name, string, array, dict, ref };
  Kind kind = Kind::invalid;
  bool integer = false;
  bool escaped = false;     // the name holds a '#'
  bool keyEscaped = false;  // the key holds a '#'
  int refNum = 0;
  double number = 0;
  std::string_view name;
  std::string_view key;       // a dictionary's value: its key
  std::vector<Object> items;  // an array's items, or a dictionary's values

  bool is(Kind k) const { return kind == k; }
  const Object* get(std::string_view wanted) const {
    if (kind != Kind::dict) return nullptr;
    for (const Object& item : items)
      if (item.keyIs(wanted)) return &item;
    return nullptr;
  }
  bool keyIs(std::string_view wanted) const {
    return keyEscaped ? decodedName(key) == wanted : key == wanted;
  }
  bool isName(std::string_view value) const {
    return kind == Kind::name && (escaped ? decodedName(name) == value : name == value);
  }
};

// Reads PDF objects from text, from an offset on.
class Lexer {
 public:
  Lexer(std::string_view text, size_t at) : text_(text), at_(at) {}

  size_t at() const { return at_; }

  void skipSpace() {
    while (at_ < text_.size()) {
      if (isWhite(text_[at_])) {
        ++at_;
      } else if (text_[at_] == '%') {
        while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != '\r') ++at_;
      } else {
        return;
      }
    }
  }

  bool keyword(std::string_view word) {
    skipSpace();
    if (text_.substr(at_, word.size()) != word || !endsToken(text_, at_ + word.size())) return false;
    at_ += word.size();
    return true;
  }

  // A run of regular characters: an operator of a content stream.
  std::string_view word() {
    skipSpace();
    const size_t start = at_;
    while (!endsToken(text_, at_)) ++at_;
    return text_.substr(start, at_ - start);
  }

  // The object at hand; invalid when it is broken or nested too deep.
  Object parse() {
    Object out;
    if (!parseInto(out, 0)) out = Object{};
    return out;
  }

  // While set, the references of the objects parsed are added to the list, in the order written.
  void gatherRefs(std::vector<int>* refs) { refs_ = refs; }

  // How many objects were parsed, those within arrays and dictionaries counted.
  size_t parsed() const { return parsed_; }

 private:
  // Parsed in place, so that an array's or a dictionary's items are not moved after they are read.
  bool parseInto(Object& out, int depth) {
    ++parsed_;
    skipSpace();
    if (at_ >= text_.size() || depth > kMaxNesting) return false;
    const char c = text_[at_];
    if (c == '/') {
      out.kind = Object::Kind::name;
      out.name = parseName(out.escaped);
      return true;
    }
    if (c == '[') return parseArray(out, depth);
    if (c == '<' && text_.substr(at_, 2) == "<<") return parseDict(out, depth);
    if (c == '<') return skipHexString(out);
    if (c == '(') return skipLiteralString(out);
    if (isDigit(c) || c == '+' || c == '-' || c == '.') return parseNumberOrRef(out);
    if (keyword("true") || keyword("false")) {
      out.kind = Object::Kind::boolean;
    } else if (keyword("null")) {
      out.kind = Object::Kind::null;
    }
    return !out.is(Object::Kind::invalid);
  }

  // The name after the '/' at hand, as written; `escaped` tells whether it holds a '#'.
  std::string_view parseName(bool& escaped) {
    ++at_;
    const size_t start = at_;
    while (!endsToken(text_, at_)) {
      escaped = escaped || text_[at_] == '#';
      ++at_;
    }
    return text_.substr(start, at_ - start);
  }

  bool parseArray(Object& out, int depth) {
    out.kind = Object::Kind::array;
    ++at_;
    for (;;) {
      skipSpace();
      if (at_ >= text_.size()) return false;
      if (text_[at_] == ']') {
        ++at_;
        return true;
      }
      if (out.items.empty()) out.items.reserve(4);
      if (!parseInto(out.items.emplace_back(), depth + 1)) return false;
    }
  }

  bool parseDict(Object& out, int depth) {
    out.kind = Object::Kind::dict;
    at_ += 2;
    for (;;) {
      skipSpace();
      if (at_ >= text_.size()) return false;
      if (text_[at_] == '>' && at_ + 1 < text_.size() && text_[at_ + 1] == '>') {
        at_ += 2;
        return true;
      }
      if (text_[at_] != '/') return false;
      bool keyEscaped = false;
      const std::string_view key = parseName(keyEscaped);
      // A dictionary has a few entries: room for them at once rather than growing to them.
      if (out.items.empty()) out.items.reserve(8);
      Object& value = out.items.emplace_back();
      if (!parseInto(value, depth + 1)) return false;
      value.key = key;
      value.keyEscaped = keyEscaped;
    }
  }

  bool skipHexString(Object& out) {
    const size_t end = text_.find('>', at_);
    if (end == std::string_view::npos) return false;
    at_ = end + 1;
    out.kind = Object::Kind::string;
    return true;
  }

  bool skipLiteralString(Object& out) {
    int open = 0;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '\\') {
        ++at_;
      } else if (c == '(') {
        ++open;
      } else if (c == ')' && --open == 0) {
        out.kind = Object::Kind::string;
        return true;
      }
    }
    return false;
  }

  // Digits with at most one point; a number of more digits than a double holds comes out infinite.
  bool parseNumber(Object& out) {
    out.kind = Object::Kind::number;
    bool negative = false;
    if (text_[at_] == '+' || text_[at_] == '-') negative = text_[at_++] == '-';
    double value = 0;
    double scale = 0;
    bool digits = false;
    for (; at_ < text_.size(); ++at_) {
      const char c = text_[at_];
      if (isDigit(c)) {
        digits = true;
        if (scale == 0) {
          value = value * 10 + (c - '0');
        } else {
          value += (c - '0') * scale;
          scale /= 10;
        }
      } else if (c == '.' && scale == 0) {
        scale = 0.1;
      } else {
        break;
      }
    }
    if (!digits) return false;
    out.integer = scale == 0;
    out.number = negative ? -value : value;
    return true;
  }

  // "12 0 R" is a reference; otherwise the first number alone.
  bool parseNumberOrRef(Object& out) {
    if (!parseNumber(out)) return false;
    if (!out.integer || out.number < 0 || out.number > 1e9) return true;
    const size_t after = at_;
    skipSpace();
    if (at_ < text_.size() && isDigit(text_[at_])) {
      Object generation;
      if (parseNumber(generation) && generation.integer && keyword("R")) {
        out.kind = Object::Kind::ref;
        out.integer = false;
        out.refNum = int(out.number);
        out.number = 0;
        if (refs_) refs_->push_back(out.refNum);
        return true;
      }
    }
    at_ = after;
    return true;
  }

  std::string_view text_;
  size_t at_;
  std::vector<int>* refs_ = nullptr;
  size_t parsed_ = 0;
};

// Inflates through a chain of Flate stages, counting (and, when asked, keeping) the last stage's output,
// up to a limit. A stage whose data is broken stops there, as the engine would stop drawing it.
class FlateChain {
 public:
  FlateChain(int stages, std::int64_t limit, std::string* keep) : limit_(limit), keep_(keep) {
    streams_.resize(size_t(stages));
    // Left uninitialised: inflate writes before anything is read, and a file has a stream per page.
    for (int i = 0; i < stages; ++i) buffers_.emplace_back(new unsigned char[kInflateChunk]);
    ended_.resize(size_t(stages), false);
    for (z_stream& z : streams_) {
      z = z_stream{};
      // 32 + 15: a zlib or a gzip header, found by itself. The check value is not computed: only the
      // size of what comes out is measured here.
      if (inflateInit2(&z, 15 + 32) != Z_OK || inflateValidate(&z, 0) != Z_OK)
        ended_[size_t(&z - streams_.data())] = true;
    }
  }
  ~FlateChain() {
    for (z_stream& z : streams_) inflateEnd(&z);
  }
  FlateChain(const FlateChain&) = delete;
  FlateChain& operator=(const FlateChain&) = delete;

  // False once the output passed the limit.
  bool feed(std::string_view data) {
    for (size_t at = 0; at < data.size(); at += kInflateChunk) {
      const size_t n = std::min(kInflateChunk, data.size() - at);
      if (!feedStage(0, reinterpret_cast<const unsigned char*>(data.data() + at), n)) return false;
    }
    return true;
  }
  std::int64_t produced() const { return produced_; }

 private:
  bool feedStage(size_t stage, const unsigned char* in, size_t n) {
    if (stage == streams_.size()) {
      produced_ += std::int64_t(n);
      if (produced_ > limit_) return false;
      if (keep_) keep_->append(reinterpret_cast<const char*>(in), n);
      return true;
    }
    if (ended_[stage]) return true;
    z_stream& z = streams_[stage];
    unsigned char* out = buffers_[stage].get();
    z.next_in = const_cast<unsigned char*>(in);
    z.avail_in = uInt(n);
    for (;;) {
      z.next_out = out;
      z.avail_out = uInt(kInflateChunk);
      const int result = inflate(&z, Z_NO_FLUSH);
      const size_t got = kInflateChunk - z.avail_out;
      if (got > 0 && !feedStage(stage + 1, out, got)) return false;
      if (result != Z_OK) {
        if (result != Z_BUF_ERROR) ended_[stage] = true;
        return true;
      }
      if (z.avail_in == 0 && z.avail_out > 0) return true;
    }
  }

  std::vector<z_stream> streams_;
  std::vector<std::unique_ptr<unsigned char[]>> buffers_;
  std::vector<bool> ended_;
  std::int64_t produced_ = 0;
  std::int64_t limit_;
  std::string* keep_;
};

struct Rect {
  double left = 0, bottom = 0, right = 0, top = 0;
  double width() const { return right - left; }
  double height() const { return top - bottom; }
  bool empty() const { return !(width() > 0 && height() > 0); }
};

// Where an object's text starts: in the file, or in an inflated object stream.
struct Located {
  std::string_view text;
  size_t at = 0;
};

// A tree node to visit, with the boxes its ancestors pass on.
struct Visit {
  Object node;
  int depth = 0;
  std::optional<Rect> media;
  std::optional<Rect> crop;
  std::optional<Object> resources;
  std::optional<Object> rotate;
};

// A content stream's graphics state matrix [a b c d e f].
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  // This matrix applied after `inner`, as "cm" applies an operand's matrix before the current one.
  Matrix after(const Matrix& inner) const {
    return Matrix{inner.a * a + inner.b * c, inner.a * b + inner.b * d,     inner.c * a + inner.d * c,
                  inner.c * b + inner.d * d, inner.e * a + inner.f * c + e, inner.e * b + inner.f * d + f};
  }
};

// A Flate stream's data, not measured yet.
struct Unmeasured {
  std::string_view data;
  int stages = 0;
};

// An object as the pages reach it: the objects it refers to (in every copy of its number), and whether
// it is a node of the page tree, where a walk from a page stops.
struct Reach {
  std::vector<int> refs;
  bool treeNode = false;
  bool stream = false;
  bool packedRead = false;  // its copy in an object stream read
  int reachedBy = -1;       // the last walk that reached it
  bool measuredNow = false;
  bool laterPage = false;  // its streams are measured when a later page is checked
  bool stop() const { return treeNode && !stream; }
};

// What the check knows of an object number.
struct Entry {
  Located where;  // its latest copy's text; none when the file has no copy
  int node = -1;  // that copy as the scan parsed it, when it is a node of the page tree: an index of nodes_
  bool walked = false;  // reached by the walk of the page tree
  Reach reach;
  std::vector<Unmeasured> unmeasured;  // its Flate streams not measured yet
  bool located() const { return where.text.data() != nullptr; }
};

// Entries by object number. Writers number objects from 1 up, so the entries sit in a vector indexed by
// number while the numbers stay within twice the count of objects located; a number far beyond
// (a hostile file's) goes to a hash map, so that memory follows the objects and not their numbers.
class Entries {
 public:
  const Entry* find(int number) const {
    if (number >= 0 && size_t(number) < dense_.size()) return &dense_[size_t(number)];
    const auto found = sparse_.find(number);
    return found == sparse_.end() ? nullptr : &found->second;
  }

  // The entry, made when there is none.
  Entry& at(int number) {
    if (number >= 0 && size_t(number) >= dense_.size() && size_t(number) < denseLimit()) grow(size_t(number));
    if (number >= 0 && size_t(number) < dense_.size()) return dense_[size_t(number)];
    return sparse_[number];
  }

  void locate(int number, Located where) {
    ++located_;
    Entry& entry = at(number);
    entry.where = where;
    entry.node = -1;
  }

  template <class Visit>
  void forEach(Visit visit) {
    for (size_t number = 0; number < dense_.size(); ++number) visit(int(number), dense_[number]);
    for (auto& [number, entry] : sparse_) visit(number, entry);
  }

 private:
  static constexpr size_t kSlack = 1024;
  size_t denseLimit() const { return 2 * located_ + kSlack; }

  // Room up to `number`, at least doubled and for a small file's objects at once; the entries of the
  // hash map that now fit move over.
  void grow(size_t number) {
    dense_.resize(std::min(std::max({number + 1, 2 * dense_.size(), kSlack}), denseLimit()));
    for (auto it = sparse_.begin(); it != sparse_.end();) {
      if (it->first >= 0 && size_t(it->first) < dense_.size()) {
        dense_[size_t(it->first)] = std::move(it->second);
        it = sparse_.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::vector<Entry> dense_;
  std::unordered_map<int, Entry> sparse_;
  size_t located_ = 0;
};

// The name of a dictionary's /Type, or none.
const Object* typeOf(const Object& value) {
  const Object* type = value.get("Type");
  return type && type->is(Object::Kind::name) ? type : nullptr;
}

bool isTreeNode(const Object* type) { return type && (type->isName("Page") || type->isName("Pages")); }

void collectRefs(const Object& value, std::vector<int>& out) {
  if (value.is(Object::Kind::ref)) out.push_back(value.refNum);
  for (const Object& item : value.items) collectRefs(item, out);
}

}  // namespace

class Intake {
 public:
  // lazy: the streams only later pages reach are left for measurePage.
  Intake(std::string_view file, bool lazy) : file_(file), lazy_(lazy) {}

  Verdict run() {
    Verdict verdict;
    const size_t header = file_.substr(0, kHeaderWindow + 5).find("%PDF-");
    if (header == std::string_view::npos) {
      verdict.problem = Problem::notPdf;
      return verdict;
    }
    scan();
    if (problem_ != Problem::none) {
      verdict.problem = problem_;
      return verdict;
    }
    verdict.problem = walk();
    sharedResources_.reset();
    sharedXObjects_.reset();
    verdict.pages = pages_;
    verdict.scans = std::move(scans_);
    // Without its key, the tree of an encrypted file may sit in streams this check cannot read.
    if (encrypted_ && unreadable_) verdict.problem = Problem::none;
    if (verdict.ok() && (encrypted_ || !deferLaterPages())) {
      pageStreams_.clear();
      measureAll();
    }
    pageRoots_.clear();
    forgetWalks();
    if (verdict.ok()) verdict.problem = problem_;
    return verdict;
  }

  // Measures the streams the page reaches that are not measured yet.
  Problem measurePage(int page) {
    if (problem_ == Problem::none && page >= 1 && size_t(page) <= pageStreams_.size()) {
      std::vector<int>& streams = pageStreams_[size_t(page) - 1];
      for (int number : streams) measureObject(number);
      std::vector<int>().swap(streams);
    }
    return problem_;
  }

  Problem measureAll() {
    entries_.forEach([this](int, Entry& entry) {
      if (problem_ == Problem::none) measureStreams(entry);
    });
    return problem_;
  }

 private:
  // Every "N G obj" of the file, a later one of a number replacing an earlier one, as an update does;
  // a stream's data is measured, and an object stream's objects join the rest.
  // The trailers are read from the text between the objects, so that no stream's data is searched.
  void scan() {
    size_t pos = 0;
    while (problem_ == Problem::none) {
      const size_t hit = file_.find("obj", pos);
      readTrailers(pos, hit == std::string_view::npos ? file_.size() : hit);
      if (hit == std::string_view::npos) break;
      pos = hit;
      const size_t body = pos + 3;
      const std::optional<int> number = objectNumberBefore(pos);
      if (!number || !endsToken(file_, body)) {
        pos = body;
        continue;
      }
      entries_.locate(*number, Located{file_, body});
      Lexer lexer(file_, body);
      refs_.clear();
      if (lazy_) lexer.gatherRefs(&refs_);
      Object value = lexer.parse();
      pos = std::max(body, lexer.at());
      if (!value.is(Object::Kind::dict)) continue;
      const Object* type = typeOf(value);
      noteRoot(value, type, body);
      const bool stream = lexer.keyword("stream");
      const bool treeNode = isTreeNode(type);
      if (lazy_) noteReach(*number, stream, treeNode);
      if (stream) {
        pos = readStream(*number, value, type, lexer.at());
      } else if (treeNode && nodes_.size() < size_t(kMaxTreeNodes) &&
                 keptObjects_ + lexer.parsed() <= kMaxKeptObjects) {
        // Kept for the walk of the tree, which reads every node.
        keptObjects_ += lexer.parsed();
        entries_.at(*number).node = int(nodes_.size());
        nodes_.push_back(std::move(value));
      }
    }
  }

  // The object number of "N G obj" whose "obj" starts at pos.
  std::optional<int> objectNumberBefore(size_t pos) const {
    size_t at = pos;
    const auto digitsBack = [&]() -> size_t {
      const size_t end = at;
      while (at > 0 && isDigit(file_[at - 1]) && end - at < 9) --at;
      return end - at;
    };
    const auto spaceBack = [&]() -> bool {
      const size_t end = at;
      while (at > 0 && isWhite(file_[at - 1])) --at;
      return at < end;
    };
    if (!spaceBack() || digitsBack() == 0 || !spaceBack()) return std::nullopt;
    const size_t end = at;
    if (digitsBack() == 0) return std::nullopt;
    if (at > 0 && !isWhite(file_[at - 1]) && !isDelimiter(file_[at - 1])) return std::nullopt;
    int number = 0;
    for (size_t i = at; i < end; ++i) number = number * 10 + (file_[i] - '0');
    return number;
  }

  // A cross-reference stream carries the trailer's entries.
  void noteRoot(const Object& dict, const Object* type, size_t at) {
    if (type && type->isName("XRef")) noteTrailer(dict, at);
    if (type && type->isName("Catalog")) lastCatalog_ = Located{file_, at};
  }

  void noteTrailer(const Object& dict, size_t at) {
    if (dict.get("Encrypt")) encrypted_ = true;
    if (const Object* info = dict.get("Info")) collectRefs(*info, infoRefs_);
    const Object* root = dict.get("Root");
    if (!root || at < rootAt_) return;
    root_ = *root;
    rootAt_ = at;
  }

  // The trailer dictionaries of the text from `from` to `to`.
  void readTrailers(size_t from, size_t to) {
    const std::string_view text = file_.substr(0, to);
    size_t pos = from;
    while ((pos = text.find("trailer", pos)) != std::string_view::npos) {
      Lexer lexer(file_, pos + 7);
      const Object dict = lexer.parse();
      if (dict.is(Object::Kind::dict)) noteTrailer(dict, pos);
      pos += 7;
    }
  }

  // Measures the stream whose data starts at `at` (after its keyword); returns where the scan goes on.
  size_t readStream(int number, const Object& dict, const Object* type, size_t at) {
    const std::string_view data = streamData(dict, at);
    const size_t end = size_t(data.data() - file_.data()) + data.size();
    const bool objectStream = type && type->isName("ObjStm");
    const int stages = flateStages(dict);
    const bool xref = type && type->isName("XRef");
    if (objectStream) {
      readObjectStream(dict, data, stages);
    } else if (stages > 0 && lazy_ && !xref) {
      // Every stream of the number, as a cross-reference table may point at any of them.
      entries_.at(number).unmeasured.push_back(Unmeasured{data, stages});
    } else if (stages > 0) {
      measure(data, stages, nullptr);
    }
    return end;
  }

  // The data of the stream whose keyword "stream" ends at `at`: its /Length when "endstream" follows
  // there, else up to the next "endstream".
  std::string_view streamData(const Object& dict, size_t at, bool resolveLength = false) const {
    if (file_.substr(at, 2) == "\r\n") {
      at += 2;
    } else if (at < file_.size() && (file_[at] == '\n' || file_[at] == '\r')) {
      at += 1;
    }
    at = std::min(at, file_.size());
    size_t end = std::string_view::npos;
    const Object* length = dict.get("Length");
    Object resolved;
    if (length && resolveLength) {
      resolved = resolve(*length);
      length = &resolved;
    }
    if (length && length->is(Object::Kind::number) && length->number >= 0 &&
        length->number <= double(file_.size() - at)) {
      Lexer after(file_, at + size_t(length->number));
      if (after.keyword("endstream")) end = at + size_t(length->number);
    }
    if (end == std::string_view::npos) end = std::min(file_.find("endstream", at), file_.size());
    return file_.substr(at, end - at);
  }

  // How many Flate filters the stream's filters begin with.
  static int flateStages(const Object& dict) {
    const Object* filter = dict.get("Filter");
    if (!filter) return 0;
    const auto isFlate = [](const Object& f) { return f.isName("FlateDecode") || f.isName("Fl"); };
    if (filter->is(Object::Kind::name)) return isFlate(*filter) ? 1 : 0;
    int stages = 0;
    for (const Object& f : filter->items) {
      if (!isFlate(f) || stages == kMaxFlateStages) break;
      ++stages;
    }
    return stages;
  }

  // Inflates within the budgets of one stream and of the file; a stream past either is a bomb.
  bool measure(std::string_view data, int stages, std::string* keep) {
    const std::int64_t left = kMaxInflatedBytes - inflated_;
    FlateChain chain(stages, std::min(keep ? kMaxObjectStreamBytes : kMaxStreamBytes, left), keep);
    const bool within = chain.feed(data);
    inflated_ += chain.produced();
    if (!within) problem_ = Problem::expandsTooFar;
    return within;
  }

  // The objects of an object stream: /N pairs of number and offset, the offsets from /First.
  void readObjectStream(const Object& dict, std::string_view data, int stages) {
    const Object* count = dict.get("N");
    const Object* first = dict.get("First");
    if (!count || !first || !count->is(Object::Kind::number) || !first->is(Object::Kind::number)) return;
    const bool plain = dict.get("Filter") == nullptr;
    if (!plain && stages == 0) return;
    std::string& text = streams_.emplace_back();
    if (plain) {
      text.assign(data);
    } else if (!measure(data, stages, &text)) {
      return;
    }
    if (first->number < 0 || first->number > double(text.size())) return;
    const size_t base = size_t(first->number);
    Lexer header(text, 0);
    for (double i = 0; i < count->number; ++i) {
      const Object number = header.parse();
      const Object offset = header.parse();
      if (!number.integer || !offset.integer || number.number < 0 || number.number > 1e9 ||
          offset.number < 0 || offset.number > double(text.size() - base))
        return;
      entries_.locate(int(number.number), Located{text, base + size_t(offset.number)});
    }
  }

  // The object a reference points at (a chain of a few references followed); a missing one is invalid.
  Object resolve(const Object& value) const {
    Object out = value;
    for (int hop = 0; hop < 4 && out.is(Object::Kind::ref); ++hop) {
      const Entry* found = entries_.find(out.refNum);
      if (!found || !found->located()) return {};
      Lexer lexer(found->where.text, found->where.at);
      out = lexer.parse();
    }
    return out.is(Object::Kind::ref) ? Object{} : out;
  }

  // The object a reference points at as the scan kept it, when it is a node of the tree; else as deref.
  const Object& treeNode(const Object& value, Object& held) const {
    if (value.is(Object::Kind::ref))
      if (const Entry* entry = entries_.find(value.refNum); entry && entry->node >= 0)
        return nodes_[size_t(entry->node)];
    held = resolve(value);
    return held;
  }

  // The value itself when it is no reference; else the object it points at, held in `held`.
  const Object& deref(const Object& value, Object& held) const {
    if (!value.is(Object::Kind::ref)) return value;
    held = resolve(value);
    return held;
  }

  // The value itself when it is no reference; else the object it points at, parsed once for as long as
  // the pages ask for the same number (as those that share one resource dictionary do), in `memo`.
  const Object& shared(const Object& value, std::optional<std::pair<int, Object>>& memo) const {
    if (!value.is(Object::Kind::ref)) return value;
    if (!memo || memo->first != value.refNum) memo.emplace(value.refNum, resolve(value));
    return memo->second;
  }

  std::optional<Rect> rectOf(const Object* value) const {
    if (!value) return std::nullopt;
    Object heldArray;
    const Object& array = deref(*value, heldArray);
    if (!array.is(Object::Kind::array) || array.items.size() != 4) return std::nullopt;
    double n[4];
    for (size_t i = 0; i < 4; ++i) {
      Object heldItem;
      const Object& item = deref(array.items[i], heldItem);
      if (!item.is(Object::Kind::number)) return std::nullopt;
      n[i] = item.number;
    }
    return Rect{std::min(n[0], n[2]), std::min(n[1], n[3]), std::max(n[0], n[2]), std::max(n[1], n[3])};
  }

  // The page's drawn size: its crop box within its media box, the engine's default without a media box.
  static Rect drawnBox(const Visit& page) {
    Rect box{0, 0, kDefaultWidth, kDefaultHeight};
    if (page.media && !page.media->empty()) box = *page.media;
    if (page.crop && !page.crop->empty()) {
      const Rect clipped{std::max(box.left, page.crop->left), std::max(box.bottom, page.crop->bottom),
                         std::min(box.right, page.crop->right), std::min(box.top, page.crop->top)};
      if (!clipped.empty()) box = clipped;
    }
    return box;
  }

  static Problem checkPage(const Visit& page) {
    const Rect box = drawnBox(page);
    return pageSizeProblem(box.width(), box.height());
  }

  // A stream object of the file: its dictionary and its data.
  std::optional<std::pair<Object, std::string_view>> stream(const Object& ref) const {
    if (!ref.is(Object::Kind::ref)) return std::nullopt;
    const Entry* found = entries_.find(ref.refNum);
    if (!found || found->where.text.data() != file_.data()) return std::nullopt;
    Lexer lexer(file_, found->where.at);
    Object dict = lexer.parse();
    if (!dict.is(Object::Kind::dict) || !lexer.keyword("stream")) return std::nullopt;
    const std::string_view data = streamData(dict, lexer.at(), true);
    return std::make_pair(std::move(dict), data);
  }

  // A short content stream's operators, inflated when it is Flate-encoded; none for another filter.
  std::optional<std::string> shortContent(const Object& contents) const {
    auto content = stream(contents);
    if (!content) {
      const Object list = resolve(contents);
      if (!list.is(Object::Kind::array) || list.items.size() != 1) return std::nullopt;
      content = stream(list.items[0]);
    }
    if (!content || content->second.size() > kMaxScanContentBytes) return std::nullopt;
    const Object* filter = content->first.get("Filter");
    if (!filter) return std::string(content->second);
    if (flateStages(content->first) != 1 || (filter->is(Object::Kind::array) && filter->items.size() != 1))
      return std::nullopt;
    std::string text;
    FlateChain chain(1, kMaxScanContentBytes * 8, &text);
    if (!chain.feed(content->second)) return std::nullopt;
    return text;
  }

  // The matrix and the name of the one image a content stream draws when it does nothing else: only
  // q, Q, cm and a single Do.
  static std::optional<std::pair<Matrix, std::string>> onlyImageDrawn(std::string_view content) {
    Lexer lexer(content, 0);
    std::vector<Matrix> saved;
    Matrix now;
    std::vector<Object> operands;
    std::optional<std::pair<Matrix, std::string>> drawn;
    for (;;) {
      lexer.skipSpace();
      if (lexer.at() >= content.size()) break;
      const size_t before = lexer.at();
      Object operand = lexer.parse();
      if (lexer.at() != before) {
        if (operand.is(Object::Kind::invalid) || operands.size() > 6) return std::nullopt;
        operands.push_back(std::move(operand));
        continue;
      }
      const std::string_view op = lexer.word();
      if (op == "q" && operands.empty()) {
        saved.push_back(now);
      } else if (op == "Q" && operands.empty() && !saved.empty()) {
        now = saved.back();
        saved.pop_back();
      } else if (op == "cm" && operands.size() == 6) {
        double n[6];
        for (size_t i = 0; i < 6; ++i) {
          if (!operands[i].is(Object::Kind::number)) return std::nullopt;
          n[i] = operands[i].number;
        }
        now = now.after(Matrix{n[0], n[1], n[2], n[3], n[4], n[5]});
      } else if (op == "Do" && operands.size() == 1 && operands[0].is(Object::Kind::name) && !drawn) {
        drawn = std::make_pair(now, decodedName(operands[0].name));
      } else {
        return std::nullopt;
      }
      operands.clear();
    }
    if (!operands.empty()) return std::nullopt;
    return drawn;
  }

  // The page as a scan, when it is one: a JPEG in 8-bit grey or RGB without mask or decode array, drawn
  // upright over its drawn box, with no annotations over it.
  std::optional<PageScan> scanOf(const Object& page, const Visit& visit) const {
    if (visit.rotate) {
      const Object rotate = resolve(*visit.rotate);
      if (!rotate.is(Object::Kind::number) || std::fmod(rotate.number, 360) != 0) return std::nullopt;
    }
    const Object* contents = page.get("Contents");
    if (!contents || !visit.resources) return std::nullopt;
    const std::optional<std::string> content = shortContent(*contents);
    if (!content) return std::nullopt;
    if (const Object* annots = page.get("Annots")) {
      const Object list = resolve(*annots);
      if (!list.is(Object::Kind::array) || !list.items.empty()) return std::nullopt;
    }
    const auto drawn = onlyImageDrawn(*content);
    if (!drawn) return std::nullopt;
    const auto& [m, name] = *drawn;
    const Rect box = drawnBox(visit);
    const auto near = [](double a, double b) { return std::abs(a - b) <= kScanEdgeTolerance; };
    if (m.b != 0 || m.c != 0 || !near(m.a, box.width()) || !near(m.d, box.height()) || !near(m.e, box.left) ||
        !near(m.f, box.bottom))
      return std::nullopt;
    const Object& resources = shared(*visit.resources, sharedResources_);
    const Object* xobjects = resources.get("XObject");
    if (!xobjects) return std::nullopt;
    const Object& named = shared(*xobjects, sharedXObjects_);
    const Object* ref = named.get(name);
    const auto image = ref ? stream(*ref) : std::nullopt;
    if (!image) return std::nullopt;
    const Object& dict = image->first;
    const auto entry = [&](std::string_view key) {
      const Object* value = dict.get(key);
      return value ? resolve(*value) : Object{};
    };
    Object filter = entry("Filter");
    if (filter.is(Object::Kind::array) && filter.items.size() == 1) filter = resolve(filter.items[0]);
    const Object space = entry("ColorSpace");
    const Object bits = entry("BitsPerComponent");
    const Object width = entry("Width"), height = entry("Height");
    const bool jpeg = filter.isName("DCTDecode") || filter.isName("DCT");
    const bool plainColour = space.isName("DeviceRGB") || space.isName("DeviceGray");
    if (!entry("Subtype").isName("Image") || !jpeg || !plainColour || !bits.is(Object::Kind::number) ||
        bits.number != 8 || !width.integer || !height.integer || width.number < 1 || height.number < 1 ||
        dict.get("SMask") || dict.get("Mask") || dict.get("Decode") || dict.get("ImageMask") ||
        dict.get("DecodeParms"))
      return std::nullopt;
    return PageScan{pages_, size_t(image->second.data() - file_.data()), image->second.size(),
                    int(width.number), int(height.number)};
  }

  Object catalog() const {
    if (!root_.is(Object::Kind::invalid)) {
      const Object found = resolve(root_);
      if (found.is(Object::Kind::dict)) return found;
    }
    if (!lastCatalog_) return {};
    Lexer lexer(lastCatalog_->text, lastCatalog_->at);
    return lexer.parse();
  }

  // Depth first from the catalog's /Pages, each node once, within the depth, node and page limits.
  Problem walk() {
    const Object root = catalog();
    const Object* pages = root.get("Pages");
    if (!pages) {
      unreadable_ = true;
      return Problem::damaged;
    }
    std::vector<Visit> stack;
    stack.push_back(Visit{*pages, 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    int nodes = 0;
    while (!stack.empty()) {
      Visit visit = std::move(stack.back());
      stack.pop_back();
      if (visit.node.is(Object::Kind::ref)) {
        Entry& entry = entries_.at(visit.node.refNum);
        if (entry.walked) return Problem::damagedTree;
        entry.walked = true;
      }
      if (++nodes > kMaxTreeNodes) return Problem::damagedTree;
      const bool top = nodes == 1;
      Object heldNode;
      const Object& node = treeNode(visit.node, heldNode);
      if (!node.is(Object::Kind::dict)) {
        // A kid that is missing is left out, as the engine leaves it out; a missing root is unreadable.
        if (top) {
          unreadable_ = true;
          return Problem::damaged;
        }
        continue;
      }
      if (top) {
        const Object count = node.get("Count") ? resolve(*node.get("Count")) : Object{};
        if (count.is(Object::Kind::number) && count.number > kMaxPages) return Problem::tooManyPages;
      }
      if (const std::optional<Rect> media = rectOf(node.get("MediaBox"))) visit.media = media;
      if (const std::optional<Rect> crop = rectOf(node.get("CropBox"))) visit.crop = crop;
      if (const Object* resources = node.get("Resources")) visit.resources = *resources;
      if (const Object* rotate = node.get("Rotate")) visit.rotate = *rotate;
      const Object* kidsEntry = node.get("Kids");
      const bool leaf = node.get("Type") ? node.get("Type")->isName("Page") : kidsEntry == nullptr;
      if (leaf) {
        if (++pages_ > kMaxPages) return Problem::tooManyPages;
        if (const Problem page = checkPage(visit); page != Problem::none) return page;
        if (std::optional<PageScan> scan = scanOf(node, visit)) scans_.push_back(*scan);
        if (lazy_) {
          refs_.clear();
          collectRefs(node, refs_);
          if (visit.resources) collectRefs(*visit.resources, refs_);
          pageRoots_.emplace_back(refs_.begin(), refs_.end());
        }
        continue;
      }
      if (visit.depth + 1 > kMaxTreeDepth) return Problem::damagedTree;
      Object heldKids;
      const Object& kids = kidsEntry ? deref(*kidsEntry, heldKids) : heldKids;
      if (!kids.is(Object::Kind::array)) continue;
      if (nodes + stack.size() + kids.items.size() > size_t(kMaxTreeNodes)) return Problem::damagedTree;
      for (auto kid = kids.items.rbegin(); kid != kids.items.rend(); ++kid)
        stack.push_back(Visit{*kid, visit.depth + 1, visit.media, visit.crop, visit.resources, visit.rotate});
    }
    return pages_ == 0 ? Problem::noPages : Problem::none;
  }

  // Measures now what the document outside its pages and its first page reach, and what nothing
  // reaches; lists for each later page the streams it alone needs measured. False when the pages
  // reach more than the steps allow.
  bool deferLaterPages() {
    std::vector<int> documentRoots = infoRefs_;
    const Object root = catalog();
    for (const Object& entry : root.items)
      if (!entry.keyIs("Pages")) collectRefs(entry, documentRoots);
    std::vector<int> now;
    if (!reachFrom(documentRoots, 0, now)) return false;
    if (!pageRoots_.empty() && !reachFrom(pageRoots_[0], 0, now)) return false;
    for (int number : now) entries_.at(number).reach.measuredNow = true;
    pageStreams_.assign(pageRoots_.size(), {});
    std::vector<int> reached;
    for (size_t page = 1; page < pageRoots_.size(); ++page) {
      reached.clear();
      if (!reachFrom(pageRoots_[page], int(page), reached)) return false;
      for (int number : reached) {
        Entry& entry = entries_.at(number);
        if (entry.reach.measuredNow || entry.unmeasured.empty()) continue;
        pageStreams_[page].push_back(number);
        entry.reach.laterPage = true;
      }
    }
    entries_.forEach([this](int, Entry& entry) {
      if (!entry.reach.laterPage) measureStreams(entry);
    });
    return true;
  }

  // The object's references are in refs_, gathered as it was parsed.
  void noteReach(int number, bool stream, bool treeNode) {
    Reach& reach = entries_.at(number).reach;
    reach.refs.insert(reach.refs.end(), refs_.begin(), refs_.end());
    reach.treeNode = reach.treeNode || treeNode;
    reach.stream = reach.stream || stream;
  }

  // Every object reached from the roots, through references, stopping at nodes of the page tree; the
  // walk's mark tells those it reached already.
  bool reachFrom(const std::vector<int>& roots, int mark, std::vector<int>& reached) {
    std::vector<int>& stack = reachStack_;
    stack.assign(roots.begin(), roots.end());
    while (!stack.empty()) {
      const int number = stack.back();
      stack.pop_back();
      Reach& object = reachOf(number);
      if (object.reachedBy == mark) continue;
      object.reachedBy = mark;
      // What the first walks reached is measured now, and so is all it reaches.
      if (object.measuredNow) continue;
      reached.push_back(number);
      reachSteps_ += std::int64_t(object.refs.size()) + 1;
      if (reachSteps_ > kMaxReachSteps) return false;
      if (!object.stop()) stack.insert(stack.end(), object.refs.begin(), object.refs.end());
    }
    return true;
  }

  // Objects of the file were noted as the scan read them; one in an object stream is read here.
  Reach& reachOf(int number) {
    Entry& entry = entries_.at(number);
    if (entry.reach.packedRead) return entry.reach;
    entry.reach.packedRead = true;
    if (!entry.located() || entry.where.text.data() == file_.data()) return entry.reach;
    Lexer lexer(entry.where.text, entry.where.at);
    refs_.clear();
    lexer.gatherRefs(&refs_);
    const Object value = lexer.parse();
    if (value.is(Object::Kind::invalid)) refs_.clear();
    noteReach(number, false, isTreeNode(typeOf(value)));
    return entries_.at(number).reach;
  }

  void measureObject(int number) { measureStreams(entries_.at(number)); }

  void measureStreams(Entry& entry) {
    const std::vector<Unmeasured> spans = std::move(entry.unmeasured);
    entry.unmeasured.clear();
    for (const Unmeasured& span : spans)
      if (!measure(span.data, span.stages, nullptr)) return;
  }

  // The walks' notes and the parsed nodes are needed no more once the pages are listed.
  void forgetWalks() {
    std::vector<Object>().swap(nodes_);
    entries_.forEach([](int, Entry& entry) {
      entry.node = -1;
      entry.reach = Reach{};
    });
  }

  std::string_view file_;
  bool lazy_;
  std::vector<std::vector<int>> pageRoots_;  // each page's references, in page order
  std::vector<std::vector<int>> pageStreams_;
  std::vector<int> refs_;        // the references of the object at hand
  std::vector<int> reachStack_;  // the objects a walk from a page has yet to visit
  std::int64_t reachSteps_ = 0;
  std::vector<int> infoRefs_;
  Entries entries_;
  std::vector<Object> nodes_;        // the tree's nodes as the scan parsed them
  size_t keptObjects_ = 0;           // the objects they hold
  std::deque<std::string> streams_;  // inflated object streams, which entries_ point into
  std::optional<Located> lastCatalog_;
  Object root_;
  size_t rootAt_ = 0;
  bool encrypted_ = false;
  bool unreadable_ = false;
  std::int64_t inflated_ = 0;
  int pages_ = 0;
  std::vector<PageScan> scans_;
  // The resources and the image dictionary of the page at hand, kept for the next page's scan.
  mutable std::optional<std::pair<int, Object>> sharedResources_;
  mutable std::optional<std::pair<int, Object>> sharedXObjects_;
  Problem problem_ = Problem::none;
};

Verdict check(std::string_view bytes) { return Intake(bytes, false).run(); }

PageChecks::PageChecks(std::string_view bytes) : intake_(std::make_unique<Intake>(bytes, true)) {
  verdict_ = intake_->run();
}

PageChecks::~PageChecks() = default;

Problem PageChecks::checkPage(int page) {
  const std::lock_guard hold(lock_);
  return intake_->measurePage(page);
}

Problem PageChecks::checkAll() {
  const std::lock_guard hold(lock_);
  return intake_->measureAll();
}

Problem pageSizeProblem(double width, double height) {
  if (!(width <= kMaxPageSide && height <= kMaxPageSide)) return Problem::pageTooLarge;
  if (!(width >= kMinPageSide && height >= kMinPageSide)) return Problem::pageTooSmall;
  return Problem::none;
}

std::string reason(Problem problem) {
  switch (problem) {
    case Problem::none:
      return {};
    case Problem::notPdf:
      return "it is not a PDF file";
    case Problem::damaged:
      return "the file is damaged (its catalog or page tree cannot be found)";
    case Problem::noPages:
      return "it has no pages";
    case Problem::damagedTree:
      return "its page tree is damaged";
    case Problem::tooManyPages:
      return "it has too many pages (more than " + std::to_string(kMaxPages) + ")";
    case Problem::pageTooLarge:
      return "a page is too large (more than " + std::to_string(int(kMaxPageSide)) + " points a side)";
    case Problem::pageTooSmall:
      return "a page is too small (less than " + std::to_string(int(kMinPageSide)) + " point a side)";
    case Problem::expandsTooFar:
      return "its compressed contents expand to too much data";
  }
  return {};
}

}  // namespace pdf_intake
