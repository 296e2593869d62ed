// Seeded random traces run on our engine and on Yjs side by side. Each trace has 2-5 replicas,
// each either ours (a crdt::Doc, shadowed by a Yjs twin that gets the same ops and the same
// updates) or a plain Yjs replica in the node driver. Steps edit a replica in one transaction,
// deliver another replica's transaction update (in random order, sometimes twice, sometimes
// never) or pull a state-vector diff from another replica, which repairs the gaps. After every
// step each of our replicas must match its twin byte for byte: the transaction's own update, the
// state vector, the full update, a diff, the JSON view and whether anything is pending. At the
// end every replica syncs with every other and all must converge.
//
// A failing trace is shrunk and written to differential_failure_<seed>.json in the working
// directory; copy it into differential_traces/ (with a "note" on what it catches) to keep it.
// QEN_DIFF_SEED=n runs only seed n; QEN_DIFF_TRACES=n runs n seeds instead of the default.
// The Yjs replicas also format text, so that the engine's clean-up of redundant format marks
// after a remote transaction is compared too; QEN_DIFF_FORMATS=0 leaves formatting out.
#include <gtest/gtest.h>

#include <crdt/crdt.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/hex.h"
#include "support/peer_process.h"

namespace {

using nlohmann::json;
using qen::test::PeerProcess;
using test_hex::fromHex;
using test_hex::toHex;

constexpr int kDefaultTraces = 32;
// Caps the replays that one shrink spends on candidates. The first and last replay in shrink are
// not counted against it.
constexpr size_t kMaxShrinkRuns = 600;

PeerProcess& driver() {
  // Created at the first call and then shared by all traces in this process, so replica names must
  // differ from one run to the next.
  static PeerProcess peer = PeerProcess::replicaDriver();
  return peer;
}

// ---- bytes and text

std::u32string toCodePoints(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    auto b = uint8_t(s[i]);
    int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // The mask keeps the payload bits of the lead byte. For C3 A9, n is 2 and 0xC3 & 0x1F is 3;
    // the loop then gives (3 << 6) | 0x29 = 0xE9. Continuation bytes are not checked, so the input
    // has to be valid UTF-8.
    char32_t cp = n == 1 ? b : b & (0x3F >> (n - 1));
    for (int k = 1; k < n; k++) cp = (cp << 6) | (uint8_t(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

// Inverse of toCodePoints. A surrogate value would be encoded as it stands, so text that was cut
// by UTF-16 units has to pass through fromUtf16 first.
std::string toUtf8(const std::u32string& s) {
  std::string out;
  for (char32_t cp : s) {
    if (cp < 0x80) {
      out.push_back(char(cp));
    } else if (cp < 0x800) {
      out.push_back(char(0xC0 | (cp >> 6)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(char(0xE0 | (cp >> 12)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (cp >> 18)));
      out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::u16string toUtf16(const std::u32string& s) {
  std::u16string out;
  for (char32_t cp : s) {
    if (cp < 0x10000) {
      out.push_back(char16_t(cp));
    } else {
      // U+1F600 less 0x10000 is 0xF600; its top ten bits give 0xD83D and its low ten 0xDE00. One
      // code point then counts as two in UTF-16 positions.
      out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
  }
  return out;
}

// A lone surrogate becomes U+FFFD, as Yjs rewrites each half of a split pair.
std::u32string fromUtf16(const std::u16string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size(); i++) {
    char16_t u = s[i];
    bool high = u >= 0xD800 && u < 0xDC00;
    bool pairs = high && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000;
    if (pairs) {
      out.push_back(0x10000 + ((char32_t(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
      i++;
    } else {
      // This also takes a low surrogate that no high one precedes. Deleting either unit of D83D
      // DE00 leaves one half, which ends up here as a single U+FFFD.
      out.push_back(u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
    }
  }
  return out;
}

// UTF-8 byte offset of code point `index` in `s`.
size_t byteOffset(const std::string& s, size_t index) {
  // substr cuts its count to what is there, so an index past the end gives the size of the whole
  // string. With a two-byte and then a three-byte character, index 1 gives 2 and index 2 gives 5.
  return toUtf8(toCodePoints(s).substr(0, index)).size();
}

// ---- plain values: the driver's tagged JSON and crdt::Any

crdt::Any anyFromJson(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return crdt::Any(nullptr);
    case json::value_t::boolean:
      return crdt::Any(v.get<bool>());
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      // All three JSON number forms become a double, the one number type JavaScript has. A 64-bit
      // integer that must keep all its digits travels as a $bigint string instead.
      return crdt::Any(v.get<double>());
    case json::value_t::string:
      return crdt::Any(v.get<std::string>());
    case json::value_t::array: {
      crdt::Any::Array out;
      for (const auto& e : v) out.push_back(anyFromJson(e));
      return crdt::Any(std::move(out));
    }
    default:
      break;
  }
  // One key with a known tag name means a tagged value; any other object, including a larger one
  // that happens to hold such a key, is an ordinary map. The object keys made by Generator::plain
  // are ka to kd, so they cannot be mistaken for tags.
  if (v.size() == 1) {
    if (v.contains("$bytes")) return crdt::Any(fromHex(v["$bytes"]));
    if (v.contains("$bigint")) return crdt::Any::bigint(std::stoll(v["$bigint"].get<std::string>()));
    if (v.contains("$undefined")) return crdt::Any();
    if (v.contains("$number")) {
      std::string n = v["$number"];
      if (n == "NaN") return crdt::Any(std::nan(""));
      if (n == "-0") return crdt::Any(-0.0);
      double inf = std::numeric_limits<double>::infinity();
      // NaN and -0 are handled above, so what is left is read as an infinity, negative unless the
      // text is exactly "Infinity".
      return crdt::Any(n == "Infinity" ? inf : -inf);
    }
  }
  crdt::Any::Map out;
  for (const auto& [k, e] : v.items()) out.emplace_back(k, anyFromJson(e));
  return crdt::Any(std::move(out));
}

json jsonFromNumber(double d) {
  // JSON has no spelling for NaN or the infinities, so they are carried as tagged strings that
  // anyFromJson reads back.
  if (std::isnan(d)) return {{"$number", "NaN"}};
  if (std::isinf(d)) return {{"$number", d > 0 ? "Infinity" : "-Infinity"}};
  // -0 compares equal to 0, so the sign bit decides. This has to come before the integer case,
  // which would turn it into a plain 0.
  if (d == 0 && std::signbit(d)) return {{"$number", "-0"}};
  // Below 2^53 a whole double converts to int64_t exactly, so 3.0 is written as 3. The bound also
  // keeps a value such as 1e300 away from a cast it would overflow.
  if (d == std::floor(d) && std::fabs(d) < 9007199254740992.0) return int64_t(d);
  return d;
}

// Inverse of anyFromJson: it brings our engine's values into the driver's tagged form, so that
// both sides can be compared as JSON.
json jsonFromAny(const crdt::Any& a) {
  using Kind = crdt::Any::Kind;
  switch (a.kind()) {
    case Kind::undefined:
      return {{"$undefined", true}};
    case Kind::null:
      return nullptr;
    case Kind::boolean:
      return a.asBool();
    case Kind::number:
      return jsonFromNumber(a.asNumber());
    case Kind::bigint:
      // Written as text because a JavaScript number would round large values beyond 2^53.
      return {{"$bigint", std::to_string(a.asBigInt())}};
    case Kind::string:
      return a.asString();
    case Kind::bytes:
      return {{"$bytes", toHex(a.asBytes())}};
    case Kind::array: {
      json out = json::array();
      for (const auto& e : a.asArray()) out.push_back(jsonFromAny(e));
      return out;
    }
    case Kind::map: {
      json out = json::object();
      for (const auto& [k, e] : a.asMap()) out[k] = jsonFromAny(e);
      return out;
    }
  }
  return nullptr;
}

// A nested shared type is shown as its bare content, so an empty Map and an empty plain object
// look the same here. The typed view that TraceRun::typedView fetches keeps them apart.
json viewOf(const crdt::Value& value, const crdt::Transaction& txn) {
  if (auto* any = std::get_if<crdt::Any>(&value)) return jsonFromAny(*any);
  if (auto* text = std::get_if<crdt::Text>(&value)) return text->toString(txn);
  if (auto* map = std::get_if<crdt::Map>(&value)) {
    json out = json::object();
    for (const auto& [k, child] : map->entries(txn)) out[k] = viewOf(child, txn);
    return out;
  }
  // Any, Text and Map are ruled out by now, so the value has to hold an Array; std::get would
  // throw for anything else.
  json out = json::array();
  for (const auto& child : std::get<crdt::Array>(value).values(txn)) out.push_back(viewOf(child, txn));
  return out;
}

// Every replica has these roots.
const json kRoots = {{"m", "map"}, {"a", "array"}, {"t", "text"}};

json viewOf(crdt::Doc& doc) {
  auto txn = doc.read();
  // The keys have to be those of kRoots, which the driver gets when a replica is created, or the
  // JSON comparison in TraceRun::check would fail.
  return {{"m", viewOf(txn.map("m"), txn)},
          {"a", viewOf(txn.array("a"), txn)},
          {"t", txn.text("t").toString(txn)}};
}

// ---- ops on the typed view ({"$map":…}, {"$array":…}, {"$text":…}), to check and generate them

const char* kindOfOp(const std::string& op) {
  // rfind with position 0 tries the start of the string alone, so this is a prefix test. The text
  // ops match neither prefix and reach the last line.
  if (op.rfind("map_", 0) == 0) return "$map";
  if (op.rfind("array_", 0) == 0) return "$array";
  return "$text";
}

// Tells a nested shared type from a plain value in the typed view. A tagged value such as $bytes
// is a one-key object too, so the key name has to be tested as well as the size.
bool isType(const json& v) {
  return v.is_object() && v.size() == 1 &&
         (v.contains("$map") || v.contains("$array") || v.contains("$text"));
}

// Stands in the view for a type that an op has just created, so that a later op of the same edit
// can already step into it.
json newTypeView(const std::string& type) {
  if (type == "map") return {{"$map", json::object()}};
  if (type == "array") return {{"$array", json::array()}};
  return {{"$text", ""}};
}

// The typed view an op edits, or null when its path leads nowhere.
json* targetIn(json& view, const json& op) {
  if (!view.contains(op.value("root", ""))) return nullptr;
  // Points into the caller's view, so a change made through the result alters that view. It must
  // not be kept across a change to a container above it.
  json* t = &view[op["root"].get<std::string>()];
  for (const auto& step : op.value("path", json::array())) {
    json* child = nullptr;
    // A string steps into a map and an unsigned number into an array; size_t values and parsed
    // non-negative integers both count as unsigned. For the path ["b", 0], "b" has to lead to a
    // $array view, and 0 to a type inside it.
    if (t->contains("$map") && step.is_string() && (*t)["$map"].contains(step)) {
      child = &(*t)["$map"][step.get<std::string>()];
    } else if (t->contains("$array") && step.is_number_unsigned() &&
               step.get<size_t>() < (*t)["$array"].size()) {
      child = &(*t)["$array"][step.get<size_t>()];
    }
    // Happens when shrinking has dropped the op that made the type, or when a plain value has
    // since replaced it.
    if (!child || !isType(*child)) return nullptr;
    t = child;
  }
  // Refuses, say, a text op aimed at a map. The result is the object, array or string below the
  // tag, not the tagged wrapper.
  return t->contains(kindOfOp(op["op"])) ? &(*t)[kindOfOp(op["op"])] : nullptr;
}

// Applies `op` to the typed view; false (and the view unchanged) when Yjs would refuse it or
// it would change nothing.
bool applyToView(json& view, const json& op) {
  json* t = targetIn(view, op);
  if (!t) return false;
  const std::string kind = op["op"];
  if (kind == "map_set") {
    (*t)[op["key"].get<std::string>()] = op.contains("type") ? newTypeView(op["type"]) : op["value"];
  } else if (kind == "map_delete") {
    t->erase(op["key"].get<std::string>());
  } else if (kind == "array_insert") {
    size_t index = op["index"];
    // An index equal to the size is fine and appends. A delete is stricter, since its whole range
    // has to lie inside.
    if (index > t->size()) return false;
    // A new type is treated as a list of one, so both forms of the op share the loop below.
    json values = op.contains("type") ? json::array({newTypeView(op["type"])}) : op["values"];
    if (values.empty()) return false;
    // Adding k keeps the values in their order: [x, y] put at 1 into [p, q] gives [p, x, y, q].
    for (size_t k = 0; k < values.size(); k++) t->insert(t->begin() + long(index + k), values[k]);
  } else if (kind == "array_delete") {
    size_t index = op["index"], length = op["length"];
    if (length == 0 || index + length > t->size()) return false;
    t->erase(t->begin() + long(index), t->begin() + long(index + length));
  } else if (kind == "text_format") {
    // This view does not carry formatting, so there is nothing to change in it and the range check
    // alone decides.
    std::u32string s = toCodePoints(*t);
    size_t size = op.value("utf16", false) ? toUtf16(s).size() : s.size();
    size_t index = op["index"], length = op["length"];
    return length > 0 && index + length <= size;
  } else if (op.value("utf16", false)) {
    // Positions count UTF-16 units here, so an edit can fall inside a surrogate pair. Inserting
    // "a" at unit 1 of D83D DE00 leaves two lone halves, and fromUtf16 makes the text U+FFFD, "a",
    // U+FFFD. Later ops are then measured on that text.
    std::u16string s = toUtf16(toCodePoints(*t));
    size_t index = op["index"];
    if (kind == "text_insert") {
      std::u16string ins = toUtf16(toCodePoints(op["text"]));
      if (index > s.size() || ins.empty()) return false;
      s.insert(index, ins);
    } else {
      size_t length = op["length"];
      if (length == 0 || index + length > s.size()) return false;
      s.erase(index, length);
    }
    *t = toUtf8(fromUtf16(s));
  } else if (kind == "text_insert") {
    std::u32string s = toCodePoints(*t);
    size_t index = op["index"];
    std::u32string ins = toCodePoints(op["text"]);
    if (index > s.size() || ins.empty()) return false;
    *t = toUtf8(s.insert(index, ins));
  } else {
    std::u32string s = toCodePoints(*t);
    size_t index = op["index"], length = op["length"];
    if (length == 0 || index + length > s.size()) return false;
    *t = toUtf8(s.erase(index, length));
  }
  return true;
}

// ---- our engine running the driver's ops

struct OpFailure {
  // Thrown when our engine refuses an op, or lacks a path that the typed view had. The type does
  // not derive from std::exception, so TraceRun::run needs a catch of its own for it.
  std::string message;
};

// Lets runOp chain engine calls without testing each result, since an error leaves by exception.
// For Result<void> the constexpr branch drops the return, as there is no value to move out.
template <class T>
T valueOrThrow(crdt::Result<T> r, const char* what) {
  if (!r) throw OpFailure{std::string(what) + ": " + r.error().message};
  if constexpr (!std::is_void_v<T>) return std::move(r).value();
}

// A name that kRoots does not list falls through to text. TraceRun::fittingOps has by then dropped
// ops whose root the typed view lacks.
crdt::Value rootFor(crdt::WriteTransaction& txn, const std::string& root) {
  std::string kind = kRoots.value(root, "");
  if (kind == "map") return txn.map(root);
  if (kind == "array") return txn.array(root);
  return txn.text(root);
}

// The counterpart of targetIn for our engine, walking the same root and path through live handles.
// If a step or the final target has another type than the op needs, std::get throws, and
// TraceRun::run reports that as a failure.
template <class T>
T targetOf(crdt::WriteTransaction& txn, const json& op) {
  crdt::Value v = rootFor(txn, op["root"]);
  for (const auto& step : op.value("path", json::array())) {
    std::optional<crdt::Value> child;
    if (auto* map = std::get_if<crdt::Map>(&v))
      child = map->get(txn, step.get<std::string>());
    else
      child = std::get<crdt::Array>(v).get(txn, step.get<size_t>());
    if (!child) throw OpFailure{"no value at path step " + step.dump()};
    v = *child;
  }
  return std::get<T>(v);
}

// Runs one op in the open transaction and sees what earlier ops of that transaction did.
// text_format must not get here: it has no branch and would fall into the last one, which deletes.
// TraceRun::fittingOps removes it for our replicas.
void runOp(crdt::WriteTransaction& txn, const json& op) {
  const std::string kind = op["op"];
  if (kind == "map_set") {
    auto map = targetOf<crdt::Map>(txn, op);
    std::string key = op["key"];
    if (!op.contains("type"))
      map.set(txn, key, anyFromJson(op["value"]));
    else if (op["type"] == "map")
      map.setMap(txn, key);
    else if (op["type"] == "array")
      map.setArray(txn, key);
    else
      map.setText(txn, key);
  } else if (kind == "map_delete") {
    targetOf<crdt::Map>(txn, op).remove(txn, op["key"].get<std::string>());
  } else if (kind == "array_insert") {
    auto array = targetOf<crdt::Array>(txn, op);
    size_t index = op["index"];
    if (!op.contains("type")) {
      std::vector<crdt::Any> values;
      for (const auto& v : op["values"]) values.push_back(anyFromJson(v));
      valueOrThrow(array.insert(txn, index, std::move(values)), "array insert");
    } else if (op["type"] == "map") {
      valueOrThrow(array.insertMap(txn, index), "array insert map");
    } else if (op["type"] == "array") {
      valueOrThrow(array.insertArray(txn, index), "array insert array");
    } else {
      valueOrThrow(array.insertText(txn, index), "array insert text");
    }
  } else if (kind == "array_delete") {
    valueOrThrow(targetOf<crdt::Array>(txn, op).remove(txn, op["index"], op["length"]), "array delete");
  } else if (kind == "text_insert") {
    auto text = targetOf<crdt::Text>(txn, op);
    // The op counts code points, while our insert takes a UTF-8 byte offset. The text is read anew
    // for each op, because an earlier op in the same transaction may have moved the offsets.
    size_t offset = byteOffset(text.toString(txn), op["index"]);
    valueOrThrow(text.insert(txn, offset, op["text"].get<std::string>()), "text insert");
  } else {
    auto text = targetOf<crdt::Text>(txn, op);
    std::string s = text.toString(txn);
    size_t from = byteOffset(s, op["index"]);
    // Both ends are measured on the text before the removal. With a three-byte character between
    // "a" and "b", index 1 and length 1 give the bytes 1 to 4, so three bytes are removed.
    size_t to = byteOffset(s, op["index"].get<size_t>() + op["length"].get<size_t>());
    valueOrThrow(text.remove(txn, from, to - from), "text delete");
  }
}

// ---- one run of a trace

// A trace: {"replicas":[{"engine":"ours"|"yjs","client":n,"gc":bool}…], "steps":[…]} with steps
//   {"edit":i,"ops":[…]}                      replica i runs the ops in one transaction
//   {"deliver":j,"from":i,"n":k}              replica j applies replica i's k-th update
//   {"sync":j,"from":i,"full":bool}           replica j applies i's diff against j's state vector
//                                             (or i's full state)
std::unique_ptr<crdt::Doc> newDoc(const json& replica) {
  crdt::DocOptions options;
  // The constructor of TraceRun sends the twin the same gc flag and client id. They have to agree,
  // since the client id is part of the encoded bytes that are compared.
  options.gc = replica["gc"];
  return std::make_unique<crdt::Doc>(replica["client"].get<crdt::ClientId>(), options);
}

// Holds one run's live replicas. Each has a Yjs document in the driver; ours also has an engine
// document in docs_, where a plain Yjs replica has null. The messages passed around are the bytes
// Yjs made. For our replicas edit has already found them equal to ours, so one stored message
// serves receivers of both kinds.
class TraceRun {
 public:
  explicit TraceRun(const json& replicas) : replicas_(replicas) {
    // Counts runs over the whole process, because the driver outlives a run. The names read like
    // "run3.0", so a replay cannot collide with a run that is still alive.
    static int runs = 0;
    prefix_ = "run" + std::to_string(++runs) + ".";
    for (size_t i = 0; i < replicas.size(); i++) {
      const json& r = replicas[i];
      driver().call({{"cmd", "create"},
                     {"replica", nameOf(i)},
                     {"client", r["client"]},
                     {"gc", r["gc"]},
                     {"roots", kRoots}});
      // docs_ and updateCount_ grow in step with the replica list, so one index works for all of
      // them.
      docs_.push_back(r["engine"] == "ours" ? newDoc(r) : nullptr);
      updateCount_.push_back(0);
    }
  }

  ~TraceRun() {
    // Runs on early returns too. A shrink makes hundreds of runs, whose replicas would otherwise
    // pile up in the one driver.
    for (size_t i = 0; i < replicas_.size(); i++) driver().call({{"cmd", "destroy"}, {"replica", nameOf(i)}});
  }

  size_t size() const { return replicas_.size(); }
  bool ours(size_t i) const { return docs_[i] != nullptr; }
  int updatesOf(size_t i) const { return updateCount_[i]; }

  // The typed view of replica i as Yjs holds it (for ours, as its twin does).
  json typedView(size_t i) const {
    return driver().call({{"cmd", "json"}, {"replica", nameOf(i)}, {"typed", true}})["json"];
  }

  // Runs one step; returns a description of the first difference from Yjs, if any.
  // A step that does not fit the current state (as happens in shrinking) changes nothing.
  std::optional<std::string> run(json& step) {
    // The step comes by reference because edit cuts its ops down to those that fit. The caller
    // records the step afterwards and so gets what really ran.
    try {
      std::optional<std::string> failure;
      if (step.contains("edit"))
        failure = edit(step["edit"], step["ops"]);
      else if (step.contains("deliver"))
        failure = deliver(step["deliver"], step["from"], step["n"]);
      else
        failure = sync(step["sync"], step["from"], step.value("full", false));
      if (failure) return failure;
      // All replicas are checked, not just the one that changed: check takes its diff against the
      // next replica's state vector, so a step on one replica also gives its neighbour a new diff
      // to encode.
      for (size_t i = 0; i < size(); i++) {
        if (auto f = check(i)) return f;
      }
      return std::nullopt;
    } catch (const OpFailure& e) {
      // Exceptions are turned into failures, so a trace that throws is shrunk and reported like
      // one that shows a difference.
      return "our engine refused: " + e.message;
    } catch (const std::exception& e) {
      return std::string("exception: ") + e.what();
    }
  }

  // Every replica pulls from every other twice over, then all must show the same state.
  std::optional<std::string> converge() {
    // Replica 0 pulls before the others do. What they change while applying updates, such as
    // cleaning up format marks, can reach it no sooner than the second round.
    for (int round = 0; round < 2; round++) {
      for (size_t to = 0; to < size(); to++) {
        for (size_t from = 0; from < size(); from++) {
          if (from == to) continue;
          json step = {{"sync", to}, {"from", from}};
          if (auto f = run(step)) return "while converging: " + *f;
        }
      }
    }
    json first = snapshotOf(0);
    for (size_t i = 1; i < size(); i++) {
      json other = snapshotOf(i);
      if (other["json"] != first["json"])
        return "replica " + std::to_string(i) + " ends with " + other["json"].dump() + ", replica 0 with " +
               first["json"].dump();
      // Equal JSON is not enough: content that was inserted and later deleted no longer shows
      // there, but still counts in the state vector.
      if (other["sv"] != first["sv"])
        return "replica " + std::to_string(i) + " ends with state vector " + other["sv"].dump() +
               ", replica 0 with " + first["sv"].dump();
    }
    return std::nullopt;
  }

 private:
  std::string nameOf(size_t i) const { return prefix_ + std::to_string(i); }
  std::string label(size_t i) const {
    return "replica " + std::to_string(i) + (ours(i) ? " (ours" : " (yjs") + ", client " +
           replicas_[i]["client"].dump() + ")";
  }

  // Drops the ops that do not fit replica i's state, so that both sides run the same valid ops.
  // Only Yjs replicas take UTF-16 positions and format text: our API cannot split a character
  // and keeps the formatting of others without making its own.
  json fittingOps(size_t i, const json& ops) const {
    // The view comes from Yjs, for our replicas from the twin. It is a copy that applyToView moves
    // on op by op, so each op is judged on the state the kept ones before it leave.
    json view = typedView(i);
    json kept = json::array();
    for (const auto& op : ops) {
      if (ours(i) && (op.value("utf16", false) || op["op"] == "text_format")) continue;
      if (applyToView(view, op)) kept.push_back(op);
    }
    return kept;
  }

  std::optional<std::string> edit(size_t i, json& ops) {
    if (i >= size()) return std::nullopt;
    ops = fittingOps(i, ops);
    // ops has been overwritten by now, so a step that fits nowhere stays in the recorded trace
    // with an empty list.
    if (ops.empty()) return std::nullopt;
    json yjs = driver().call({{"cmd", "transact"}, {"replica", nameOf(i)}, {"ops", ops}})["update"];
    if (ours(i)) {
      auto txn = docs_[i]->write(crdt::Capture::update);
      for (const auto& op : ops) runOp(txn, op);
      crdt::Bytes update = txn.commit();
      // An empty commit becomes null, the form in which the driver reports a transaction without
      // an update.
      json mine = update.empty() ? json(nullptr) : json(toHex(update));
      if (mine != yjs) return label(i) + ": transaction update ours=" + mine.dump() + " yjs=" + yjs.dump();
    }
    // A transaction without an update takes no number, so the messages of replica i run from 0 to
    // updateCount_[i] - 1 without gaps.
    if (!yjs.is_null()) messages_[{i, updateCount_[i]++}] = yjs;
    return std::nullopt;
  }

  std::optional<std::string> applyTo(size_t to, const std::string& update) {
    // The Yjs document goes first, then our engine gets the same bytes. The two results are not
    // compared here but in check, which run calls once the step is done.
    driver().call({{"cmd", "apply"}, {"replica", nameOf(to)}, {"update", update}});
    if (!ours(to)) return std::nullopt;
    crdt::Result<void> r = docs_[to]->applyUpdate(fromHex(update));
    if (!r) return label(to) + " cannot apply " + update + ": " + r.error().message;
    return std::nullopt;
  }

  std::optional<std::string> deliver(size_t to, size_t from, int n) {
    // An update number that a shorter trace no longer produces is simply not found, and the step
    // does nothing. A sender out of range needs no test of its own, because no message carries its
    // key.
    auto message = messages_.find({from, n});
    if (to >= size() || from == to || message == messages_.end()) return std::nullopt;
    return applyTo(to, message->second);
  }

  std::optional<std::string> sync(size_t to, size_t from, bool full) {
    if (to >= size() || from >= size() || from == to) return std::nullopt;
    json request = {{"cmd", "encode"}, {"replica", nameOf(from)}};
    // The receiver's state vector is read from its Yjs document even when the receiver is ours, so
    // both encoders of the sender work against one base.
    std::string sv = driver().call({{"cmd", "state_vector"}, {"replica", nameOf(to)}})["sv"];
    if (!full) request["sv"] = sv;
    std::string update = driver().call(request)["update"];
    // The sender's two encodings are compared before anything is applied, so a difference is
    // blamed on the sender and not on the receiver.
    if (ours(from)) {
      crdt::Bytes mine;
      if (full) {
        mine = docs_[from]->encodeStateAsUpdate();
      } else {
        auto r = docs_[from]->encodeStateAsUpdate(fromHex(sv));
        if (!r) return label(from) + " cannot encode against " + sv + ": " + r.error().message;
        mine = r.value();
      }
      if (toHex(mine) != update)
        return label(from) + (full ? ": full update" : ": diff against " + sv) + " ours=" + toHex(mine) +
               " yjs=" + update;
    }
    return applyTo(to, update);
  }

  json snapshotOf(size_t i, const std::string& diffBase = "") const {
    json request = {{"cmd", "snapshot"}, {"replica", nameOf(i)}};
    // Without a base the request asks for no diff. converge reads just the JSON and the state
    // vector, so it leaves the base out.
    if (!diffBase.empty()) request["sv"] = diffBase;
    return driver().call(request);
  }

  // Replica i against its twin, with a diff against the next replica's state vector.
  std::optional<std::string> check(size_t i) {
    if (!ours(i)) return std::nullopt;
    // The modulo pairs the last replica with replica 0. With one replica left, which shrinking
    // allows, the base is the replica's own state vector.
    std::string base = driver().call({{"cmd", "state_vector"}, {"replica", nameOf((i + 1) % size())}})["sv"];
    json yjs = snapshotOf(i, base);
    crdt::Doc& doc = *docs_[i];
    auto differs = [&](const char* what, const json& mine, const json& theirs) -> std::optional<std::string> {
      if (mine == theirs) return std::nullopt;
      return label(i) + ": " + what + " ours=" + mine.dump() + " yjs=" + theirs.dump();
    };
    // The first mismatch ends the check, so when several things differ the report names the
    // earliest in this order.
    if (auto f = differs("state vector", toHex(doc.encodeStateVector()), yjs["sv"])) return f;
    if (auto f = differs("JSON view", viewOf(doc), yjs["json"])) return f;
    if (auto f = differs("full update", toHex(doc.encodeStateAsUpdate()), yjs["update"])) return f;
    // If encoding fails, the error message takes the place of the hex, so the failure shows up as
    // a mismatch with the twin's diff.
    auto diff = doc.encodeStateAsUpdate(fromHex(base));
    if (auto f = differs(("diff against " + base).c_str(),
                         diff ? json(toHex(diff.value())) : json(diff.error().message), yjs["diff"]))
      return f;
    if (auto f = differs("pending", doc.hasPending(), yjs["pending"])) return f;
    return differs("client id", doc.clientId(), yjs["client"]);
  }

  json replicas_;
  std::string prefix_;
  std::vector<std::unique_ptr<crdt::Doc>> docs_;
  std::vector<int> updateCount_;
  // Keyed by sender and update number, holding hex. Entries stay for the whole run, so an update
  // can be delivered late or more than once.
  std::map<std::pair<size_t, int>, std::string> messages_;
};

struct Outcome {
  json trace;  // the steps as run, ops that did not fit dropped
  std::optional<std::string> failure;
  // Has meaning only when failure is set. A value equal to the number of steps says that the steps
  // passed and converge failed.
  size_t failedStep = 0;
};

Outcome replay(const json& trace) {
  Outcome out{{{"replicas", trace["replicas"]}, {"steps", json::array()}}, std::nullopt};
  TraceRun run(trace["replicas"]);
  // A copy, since run may drop ops from it; the input trace stays as it was. The failing step is
  // recorded before the return, so the resulting trace still contains it.
  for (json step : trace["steps"]) {
    out.failure = run.run(step);
    out.trace["steps"].push_back(step);
    if (out.failure) {
      out.failedStep = out.trace["steps"].size() - 1;
      return out;
    }
  }
  out.failure = run.converge();
  out.failedStep = out.trace["steps"].size();
  return out;
}

// ---- random traces

bool formattingWanted() {
  // Unset means yes. Just the exact text "0" turns formatting off, so an empty value leaves it on.
  const char* value = std::getenv("QEN_DIFF_FORMATS");
  return value == nullptr || std::string(value) != "0";
}

// Turns a seed into replicas and steps. Choices are drawn from the one rng_, so adding, removing
// or moving a draw changes the rest of the trace for a given seed. Steps are made against the live
// TraceRun, which lets ops aim at content that exists at that moment.
class Generator {
 public:
  explicit Generator(uint64_t seed) : rng_(seed), formats_(formattingWanted()) {
    // One trace in five runs longer, mostly on the root text and with longer runs, so that the
    // text grows to hundreds of items and lookups by position go through whatever the engine
    // caches.
    long_ = chance(0.2);
  }

  // Gives 80 to 139 steps for a long trace and 25 to 59 for the others.
  size_t stepCount() { return long_ ? 80 + below(60) : 25 + below(35); }

  // n must be at least 1, since n - 1 would wrap for 0. The standard leaves the algorithm of its
  // distributions to the library, so a seed may give another trace elsewhere; a saved JSON trace
  // does not depend on that.
  size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }

  json replicas() {
    json out = json::array();
    // Two to five replicas, fewer than the nine ids in the pool, so each gets an id of its own.
    size_t n = 2 + below(4);
    bool anyOurs = false;
    // Client ids of mixed widths, unique, so the descending client order is exercised.
    std::vector<uint64_t> pool = {1, 2, 3, 7, 200, 40000, 4294967295u, 4294967296u, 9007199254740991u};
    std::shuffle(pool.begin(), pool.end(), rng_);
    for (size_t i = 0; i < n; i++) {
      // If none of the others is ours, the last one is made so; a trace of plain Yjs replicas
      // would not exercise our engine at all.
      bool ours = chance(0.6) || (i == n - 1 && !anyOurs);
      anyOurs = anyOurs || ours;
      out.push_back({{"engine", ours ? "ours" : "yjs"}, {"client", pool[i]}, {"gc", chance(0.7)}});
    }
    return out;
  }

  std::string text(size_t maxCodePoints) {
    // The pieces take one to four UTF-8 bytes, and the last also takes two UTF-16 units, so byte,
    // code point and unit positions drift apart and mixing them up shows.
    static const std::vector<std::string> pieces = {
        "a", "b", "c", "x", " ", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80"};
    std::string out;
    // At least one piece is added, because applyToView refuses an empty insert.
    for (size_t n = 1 + below(maxCodePoints); n > 0; n--) out += pieces[below(pieces.size())];
    return out;
  }

  json number() {
    static const std::vector<json> special = {0,
                                              1,
                                              -1,
                                              63,
                                              64,
                                              -64,
                                              2147483647,
                                              2147483648.0,
                                              -2147483648.0,
                                              4294967296.0,
                                              9007199254740991.0,
                                              3.5,
                                              0.1,
                                              -2.25,
                                              1e300,
                                              {{"$number", "NaN"}},
                                              {{"$number", "Infinity"}},
                                              {{"$number", "-0"}}};
    // Half the numbers are whole ones from -100 to 99; the rest come from the table.
    if (chance(0.5)) return int(below(200)) - 100;
    return special[below(special.size())];
  }

  // Object keys are never integer-like: JavaScript would move those to the front. Yjs refuses a
  // BigInt or undefined as an array element itself (inside a value it takes them), so `element`
  // leaves those out.
  json plain(int depth = 0, bool element = false) {
    // Below depth 2 there are ten choices, the last two being an array and an object. From depth 2
    // on there are eight, all without children, so the recursion ends. The recursive calls do not
    // pass `element` on, since its limits apply to the outermost value alone.
    switch (below(depth < 2 ? 10 : 8)) {
      case 0:
        return nullptr;
      case 1:
        return chance(0.5);
      case 2:
      case 3:
        return number();
      case 4:
        return text(4);
      case 5:
        if (element) return number();
        return {{"$bigint", std::to_string(int64_t(rng_()))}};
      case 6:
        // For an element the first test already holds, so it gets bytes and cannot reach the
        // undefined case.
        if (element || chance(0.5)) return {{"$bytes", chance(0.2) ? "" : "0102ff"}};
        return {{"$undefined", true}};
      case 7:
        return "s" + std::to_string(below(100));
      case 8: {
        json out = json::array();
        for (size_t n = below(3); n > 0; n--) out.push_back(plain(depth + 1));
        return out;
      }
      default: {
        json out = json::object();
        // The keys come from four names, so a repeated key overwrites the earlier value and the
        // object can end up smaller than drawn.
        for (size_t n = below(3); n > 0; n--)
          out["k" + std::string(1, char('a' + below(4)))] = plain(depth + 1);
        return out;
      }
    }
  }

  std::string typeName() { return std::vector<std::string>{"map", "array", "text"}[below(3)]; }

  // One op on the typed view, applied to it so that the next op sees its effect. A JS editor
  // (`js`) sometimes places text ops by UTF-16 unit, which can split a surrogate pair, and
  // sometimes formats a range.
  json op(json& view, bool js) {
    std::vector<std::pair<std::string, json>> targets;  // (root, path) of every shared type
    // "t" has to come first: targets[0] is then the root text, which the long traces favour below.
    for (const char* root : {"t", "m", "a"}) collectTargets(view[root], root, json::array(), targets);
    for (int attempt = 0; attempt < 20; attempt++) {
      auto [root, path] = long_ && chance(0.7) ? targets[0] : targets[below(targets.size())];
      json op = opOn(view, root, path, js);
      if (applyToView(view, op)) return op;
    }
    // Used when twenty attempts gave nothing that fits. Index 0 exists even in an empty text, so
    // this op fits any state.
    return {{"op", "text_insert"}, {"root", "t"}, {"index", 0}, {"text", "z"}};
  }

  json step(TraceRun& run) {
    size_t n = run.size();
    // Of 100 picks 45 edit, 43 deliver and 12 sync. A delivery whose sender has no update yet
    // becomes a sync as well.
    size_t pick = below(100);
    if (pick < 45) {
      size_t i = below(n);
      json view = run.typedView(i);
      json ops = json::array();
      // One to three ops, each drawn against the view that the one before it left. The flag is
      // false for our replicas, so they get no UTF-16 positions and no formatting.
      for (size_t k = 1 + (chance(0.3) ? below(3) : 0); k > 0; k--) ops.push_back(op(view, !run.ours(i)));
      return {{"edit", i}, {"ops", ops}};
    }
    size_t to = below(n);
    // Adds 1 to n - 1 and wraps, so `from` can be any replica but `to`: with n = 3 and to = 2 it
    // is 0 or 1. This needs at least two replicas.
    size_t from = (to + 1 + below(n - 1)) % n;
    if (pick < 88 && run.updatesOf(from) > 0) {
      // Mostly the oldest few updates not yet seen, sometimes any (a duplicate or a jump).
      int count = run.updatesOf(from);
      int k = chance(0.8) ? nextUnseen(to, from, count) : int(below(size_t(count)));
      seen_[{to, from}].insert(k);
      return {{"deliver", to}, {"from", from}, {"n", k}};
    }
    return {{"sync", to}, {"from", from}, {"full", chance(0.15)}};
  }

 private:
  int nextUnseen(size_t to, size_t from, int count) {
    std::vector<int> unseen;
    for (int k = 0; k < count; k++) {
      if (!seen_[{to, from}].count(k)) unseen.push_back(k);
    }
    // With nothing unseen left, any number will do, which makes it a repeated delivery.
    if (unseen.empty()) return int(below(size_t(count)));
    // Choosing among the three lowest lets an update arrive ahead of one it builds on, which
    // leaves a gap for a later delivery or sync to fill.
    return unseen[below(std::min<size_t>(unseen.size(), 3))];
  }

  void collectTargets(const json& v, const std::string& root, const json& path,
                      std::vector<std::pair<std::string, json>>& out) {
    // Lists the type itself before what it contains. Types two steps down are listed but not
    // entered, which matches the depth at which opOn stops nesting.
    out.emplace_back(root, path);
    if (path.size() >= 2) return;
    if (v.contains("$map")) {
      for (const auto& [k, child] : v["$map"].items()) {
        json p = path;
        p.push_back(k);
        if (isType(child)) collectTargets(child, root, p, out);
      }
    } else if (v.contains("$array")) {
      for (size_t k = 0; k < v["$array"].size(); k++) {
        json p = path;
        p.push_back(k);
        if (isType(v["$array"][k])) collectTargets(v["$array"][k], root, p, out);
      }
    }
  }

  json opOn(json& view, const std::string& root, const json& path, bool js) {
    // targetIn returns a pointer only if the op's kind matches the target, so trying a map op and
    // then an array op finds out the type. What matches neither has to be a text, and the text
    // case below dereferences without a test.
    json probe = {{"root", root}, {"path", path}, {"op", "map_set"}};
    // Below two steps a new type may be created, so the deepest type has a path of two steps.
    bool nest = path.size() < 2 && chance(0.12);
    if (json* map = targetIn(view, probe)) {
      std::string key(1, char('a' + below(5)));
      if (chance(0.25) && !map->empty())
        return {{"op", "map_delete"}, {"root", root}, {"path", path}, {"key", key}};
      if (nest)
        return {{"op", "map_set"}, {"root", root}, {"path", path}, {"key", key}, {"type", typeName()}};
      return {{"op", "map_set"}, {"root", root}, {"path", path}, {"key", key}, {"value", plain()}};
    }
    probe["op"] = "array_insert";
    if (json* array = targetIn(view, probe)) {
      size_t length = array->size();
      if (length > 0 && chance(0.35)) {
        // The length drawn below is 1 to 3, cut to what follows the index: at index 4 of 5 only 1
        // is possible.
        size_t index = below(length);
        return {{"op", "array_delete"},
                {"root", root},
                {"path", path},
                {"index", index},
                {"length", 1 + below(std::min<size_t>(3, length - index))}};
      }
      // length + 1 allows the position after the last element and keeps the bound above zero when
      // the array is empty.
      json op = {{"op", "array_insert"}, {"root", root}, {"path", path}, {"index", below(length + 1)}};
      if (nest) {
        op["type"] = typeName();
      } else {
        op["values"] = json::array();
        for (size_t n = 1 + below(3); n > 0; n--) op["values"].push_back(plain(0, true));
      }
      return op;
    }
    probe["op"] = "text_insert";
    std::u32string current = toCodePoints(*targetIn(view, probe));
    bool utf16 = js && chance(0.3);
    // Index and length below are in the unit the op declares. A text holding just U+1F600 has
    // length 2 in UTF-16 units and 1 in code points.
    size_t length = utf16 ? toUtf16(current).size() : current.size();
    json op = {{"root", root}, {"path", path}};
    if (utf16) op["utf16"] = true;
    if (js && formats_ && length > 0 && chance(0.2)) {
      // A null value takes a mark off again in Yjs, so ranges are both marked and unmarked, and
      // this can leave the redundant marks whose clean-up is compared.
      static const std::vector<json> attributes = {{{"bold", true}},
                                                   {{"bold", nullptr}},
                                                   {{"italic", true}},
                                                   {{"color", "#ff0000"}},
                                                   {{"bold", true}, {"italic", nullptr}}};
      size_t index = below(length);
      op["op"] = "text_format";
      op["index"] = index;
      op["length"] = 1 + below(std::min<size_t>(run(), length - index));
      op["attributes"] = attributes[below(attributes.size())];
    } else if (length > 0 && chance(0.35)) {
      size_t index = below(length);
      op["op"] = "text_delete";
      op["index"] = index;
      op["length"] = 1 + below(std::min<size_t>(run(), length - index));
    } else {
      op["op"] = "text_insert";
      op["index"] = below(length + 1);
      op["text"] = text(run());
    }
    return op;
  }

  // The upper limit for the inserted pieces or the range of one text op.
  size_t run() const { return long_ ? 24 : 4; }

  std::mt19937_64 rng_;
  bool formats_;
  // Set in the constructor's body, as chance draws from rng_, which has to be ready first.
  bool long_ = false;
  // Keyed by receiver and sender. Syncs are not noted here, so an update that already arrived
  // through one can still be delivered.
  std::map<std::pair<size_t, size_t>, std::set<int>> seen_;
};

Outcome generate(uint64_t seed) {
  // Generating and running go hand in hand, because a step is drawn from the state that the
  // previous ones left. The returned trace holds the steps as run, so replay can repeat them
  // without the generator.
  Generator gen(seed);
  json replicas = gen.replicas();
  Outcome out{{{"replicas", replicas}, {"steps", json::array()}}, std::nullopt};
  TraceRun run(replicas);
  size_t steps = gen.stepCount();
  for (size_t s = 0; s < steps; s++) {
    json step = gen.step(run);
    out.failure = run.run(step);
    out.trace["steps"].push_back(step);
    if (out.failure) {
      out.failedStep = s;
      return out;
    }
  }
  out.failure = run.converge();
  out.failedStep = steps;
  return out;
}

// ---- shrinking

json withSteps(const json& trace, json steps) {
  json out = trace;
  out["steps"] = std::move(steps);
  return out;
}

// The trace without replica k: its steps go, and later replicas move down by one.
json withoutReplica(const json& trace, size_t k) {
  json out = trace;
  out["replicas"].erase(k);
  out["steps"] = json::array();
  for (json step : trace["steps"]) {
    bool involved = false;
    for (const char* field : {"edit", "deliver", "sync", "from"}) {
      if (!step.contains(field)) continue;
      size_t i = step[field];
      // The old number is compared before it is shifted. With k = 1, a sync to 2 from 0 becomes
      // one to 1 from 0, while a step that names 1 is left out.
      involved = involved || i == k;
      if (i > k) step[field] = i - 1;
    }
    if (!involved) out["steps"].push_back(step);
  }
  return out;
}

// Removes replicas, then chunks of steps, then single ops, while the trace still fails.
json shrink(json trace) {
  size_t runs = 0;
  // Any failure counts, not just the one first seen, so the shrunk trace may fail in another way
  // than the original.
  auto fails = [&](const json& candidate) {
    runs++;
    return replay(candidate).failure.has_value();
  };
  // Starts from the trace as it ran: steps after the failing one are gone, and so are ops that did
  // not fit.
  trace = replay(trace).trace;
  // After a removal k stays, because the next replica has moved into that place. The last replica
  // is kept.
  for (size_t k = 0; k < trace["replicas"].size() && trace["replicas"].size() > 1 && runs < kMaxShrinkRuns;) {
    json candidate = withoutReplica(trace, k);
    if (fails(candidate))
      trace = candidate;
    else
      k++;
  }
  json steps = trace["steps"];
  // The chunk size halves down to 1; 20 steps give 10, 5, 2 and 1. After a removal `start` stays,
  // since later steps have slid down to it, and it moves on only past a chunk that the failure
  // needs.
  for (size_t chunk = std::max<size_t>(1, steps.size() / 2); runs < kMaxShrinkRuns; chunk /= 2) {
    for (size_t start = 0; start < steps.size() && runs < kMaxShrinkRuns;) {
      json candidate = json::array();
      for (size_t k = 0; k < steps.size(); k++) {
        if (k < start || k >= start + chunk) candidate.push_back(steps[k]);
      }
      if (fails(withSteps(trace, candidate)))
        steps = candidate;
      else
        start += chunk;
    }
    // Halving 1 would give 0, and a chunk of 0 removes nothing and moves nothing, so the inner
    // loop would repeat the same candidate until the runs are used up.
    if (chunk == 1) break;
  }
  for (size_t s = 0; s < steps.size() && runs < kMaxShrinkRuns; s++) {
    if (!steps[s].contains("ops")) continue;
    // The last op of a step stays; whole steps are the business of the loop above.
    for (size_t k = 0; k < steps[s]["ops"].size() && steps[s]["ops"].size() > 1 && runs < kMaxShrinkRuns;) {
      json candidate = steps;
      candidate[s]["ops"].erase(k);
      if (fails(withSteps(trace, candidate)))
        steps = candidate;
      else
        k++;
    }
  }
  // Removing an op can make later ones unfit, so one more replay records just what runs.
  // KeptTracesMatchYjs relies on that, as it wants the steps back unchanged.
  return replay(withSteps(trace, steps)).trace;
}

// The outcome must hold a failure, because its text is dereferenced for the message.
std::string describeFailure(uint64_t seed, const Outcome& outcome) {
  json small = shrink(outcome.trace);
  // The shrunk trace is run again to get its own failure text, which goes into the note and the
  // message beside the original one.
  Outcome again = replay(small);
  std::string file = "differential_failure_" + std::to_string(seed) + ".json";
  small["note"] = "seed " + std::to_string(seed) + ": " + again.failure.value_or("(no longer fails)");
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // path is reported.
  std::ofstream(file) << small.dump(2) << "\n";
  std::ostringstream out;
  out << "seed " << seed << " fails at step " << outcome.failedStep << ": " << *outcome.failure << "\n"
      << "shrunk to " << small["steps"].size() << " steps (" << std::filesystem::absolute(file).string()
      << "), failing with: " << again.failure.value_or("nothing") << "\n"
      << small.dump();
  return out.str();
}

std::vector<uint64_t> seeds() {
  // A single seed takes precedence over a count. Text that does not start with a number makes
  // std::stoull throw. With neither variable set, the seeds are 1 to 32.
  if (const char* one = std::getenv("QEN_DIFF_SEED")) return {std::stoull(one)};
  int n = kDefaultTraces;
  if (const char* count = std::getenv("QEN_DIFF_TRACES")) n = std::stoi(count);
  std::vector<uint64_t> out;
  for (int i = 1; i <= n; i++) out.push_back(uint64_t(i));
  return out;
}

TEST(CrdtDifferential, RandomTracesMatchYjs) {
  for (uint64_t seed : seeds()) {
    Outcome outcome = generate(seed);
    // FAIL returns from the test, so the first failing seed ends the loop and is the only one
    // shrunk.
    if (outcome.failure) FAIL() << describeFailure(seed, outcome);
  }
}

// Traces kept in differential_traces/: each once failed (or covers a case worth keeping).
TEST(CrdtDifferential, KeptTracesMatchYjs) {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QEN_DIFFERENTIAL_TRACES)) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    json trace = json::parse(in);
    Outcome outcome = replay(trace);
    // The streamed part is evaluated only when the expectation fails, so the failure is
    // dereferenced only when there is one.
    EXPECT_FALSE(outcome.failure) << entry.path().filename() << " (" << trace.value("note", "")
                                  << ") fails at step " << outcome.failedStep << ": " << *outcome.failure;
    // A kept trace whose ops no longer fit would pass without testing anything.
    EXPECT_EQ(outcome.trace["steps"], trace["steps"]) << entry.path().filename() << " had ops dropped";
    count++;
  }
  // Without this, a directory that holds no .json file would pass with nothing replayed.
  EXPECT_GT(count, 0u);
}

}  // namespace
