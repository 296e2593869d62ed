// The C++ engine's side of the CRDT benchmarks: the same measurements and
// inputs as yjs_bench.mjs, one JSON line each (median of 5 after a warm-up).
// bench/crdt/compare runs both and prints the ratios.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "b4_trace.h"
#include "crdt/crdt.h"

namespace {

// Live heap bytes, counted by the replaced global allocation functions below.
std::atomic<int64_t> liveBytes{0};

constexpr int runs = 5;
constexpr int n = 6000;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void printMs(const char* name, double ms) {
  std::printf("{\"bench\":\"%s\",\"median_ms\":%.3f,\"runs\":%d}\n", name, ms, runs);
  std::fflush(stdout);
}

// Runs `run` once to warm up and `runs` times measured; `prepare` is not timed.
template <class Prepare, class Run>
void timeIt(const char* name, Prepare prepare, Run run) {
  std::vector<double> times;
  for (int i = 0; i <= runs; ++i) {
    auto input = prepare();
    auto start = std::chrono::steady_clock::now();
    run(input);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (i > 0) times.push_back(ms);
  }
  printMs(name, median(times));
}

// yjs_bench.mjs's generator: 32-bit xorshift seeded with 0x9e3779b9.
struct Random {
  uint32_t x = 0x9e3779b9;
  uint32_t next() {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  }
  uint32_t between(uint32_t lo, uint32_t hi) { return lo + next() % (hi - lo + 1); }
  std::string word(uint32_t min, uint32_t max) {
    uint32_t len = between(min, max);
    std::string s;
    for (uint32_t i = 0; i < len; ++i) s += static_cast<char>('a' + between(0, 25));
    return s;
  }
  double number() { return between(0, 0x7fffffff); }
  bool coin() { return next() % 2 == 1; }
};

std::unique_ptr<crdt::Doc> replayB4(const std::vector<crdt::test::B4Patch>& patches, bool capture,
                                    size_t* updateBytes = nullptr) {
  auto doc = std::make_unique<crdt::Doc>(1);
  for (const auto& p : patches) {
    auto txn = doc->write(capture ? crdt::Capture::update : crdt::Capture::none);
    crdt::Text text = txn.text("text");
    if (p.deleted > 0 && !text.remove(txn, p.position, p.deleted)) std::abort();
    if (!p.inserted.empty() && !text.insert(txn, p.position, p.inserted)) std::abort();
    crdt::Bytes u = txn.commit();
    if (updateBytes) *updateBytes += u.size();
  }
  return doc;
}

void benchB4(const std::string& tracePath) {
  auto trace = crdt::test::loadB4Trace(tracePath);
  if (!trace) {
    std::fprintf(stderr, "B4 trace %s not found; skipping B4\n", tracePath.c_str());
    return;
  }
  const auto& patches = trace->patches;
  timeIt("b4_apply", [&] { return 0; }, [&](int) { replayB4(patches, false); });
  timeIt("b4_apply_capture", [&] { return 0; }, [&](int) { replayB4(patches, true); });
  auto doc = replayB4(patches, false);
  crdt::Bytes update;
  timeIt("b4_encode", [&] { return 0; }, [&](int) { update = doc->encodeStateAsUpdate(); });
  timeIt("b4_decode_read", [&] { return 0; }, [&](int) {
    crdt::Doc fresh(2);
    if (!fresh.applyUpdate(update)) std::abort();
    auto txn = fresh.read();
    if (txn.text("text").toString(txn).size() != trace->endContent.size()) std::abort();
  });
  std::vector<double> sizes;
  for (int i = 0; i <= runs; ++i) {
    int64_t before = liveBytes.load();
    auto fresh = std::make_unique<crdt::Doc>(2);
    if (!fresh->applyUpdate(update)) std::abort();
    {
      auto txn = fresh->read();
      txn.text("text").toString(txn);
    }
    if (i > 0) sizes.push_back(static_cast<double>(liveBytes.load() - before));
  }
  std::printf("{\"bench\":\"b4_memory\",\"bytes\":%.0f,\"runs\":%d}\n", median(sizes), runs);
  std::printf("{\"bench\":\"b4_v1_size\",\"bytes\":%zu}\n", update.size());
}

// B1: one replica, every edit its own transaction with its update captured.
using TextEdit = std::function<void(crdt::WriteTransaction&, crdt::Text&)>;

void benchTextEdits(const char* name, const std::function<std::vector<TextEdit>()>& makeEdits) {
  timeIt(name, makeEdits, [](std::vector<TextEdit>& edits) {
    crdt::Doc doc(1);
    for (auto& edit : edits) {
      auto txn = doc.write(crdt::Capture::update);
      crdt::Text t = txn.text("text");
      edit(txn, t);
      txn.commit();
    }
  });
}

void benchB1() {
  benchTextEdits("b1_1", [] {
    std::vector<TextEdit> e;
    Random r;
    for (int i = 0; i < n; ++i) {
      std::string c = r.word(1, 1);
      e.push_back([c, i](auto& txn, auto& t) { (void)t.insert(txn, i, c); });
    }
    return e;
  });
  benchTextEdits("b1_2", [] {
    Random r;
    std::string s;
    for (int i = 0; i < n; ++i) s += r.word(1, 1);
    return std::vector<TextEdit>{[s](auto& txn, auto& t) { (void)t.insert(txn, 0, s); }};
  });
  benchTextEdits("b1_3", [] {
    std::vector<TextEdit> e;
    Random r;
    for (int i = 0; i < n; ++i) {
      std::string c = r.word(1, 1);
      e.push_back([c](auto& txn, auto& t) { (void)t.insert(txn, 0, c); });
    }
    return e;
  });
  benchTextEdits("b1_4", [] {
    std::vector<TextEdit> e;
    Random r;
    for (int i = 0; i < n; ++i) {
      uint32_t pos = r.between(0, i);
      std::string c = r.word(1, 1);
      e.push_back([c, pos](auto& txn, auto& t) { (void)t.insert(txn, pos, c); });
    }
    return e;
  });
  benchTextEdits("b1_6", [] {
    Random r;
    std::string s;
    for (int i = 0; i < n; ++i) s += r.word(1, 1);
    return std::vector<TextEdit>{[s](auto& txn, auto& t) { (void)t.insert(txn, 0, s); },
                                 [s](auto& txn, auto& t) { (void)t.remove(txn, 0, s.size()); }};
  });
}

// B3: R replicas each set a map key once; a fresh replica applies all updates.
void benchB3() {
  const int replicas = static_cast<int>(std::floor(std::sqrt(n))) * 20;
  auto updatesOf = [&](const std::function<void(crdt::WriteTransaction&, int)>& edit) {
    std::vector<crdt::Bytes> updates;
    for (int i = 0; i < replicas; ++i) {
      crdt::Doc doc(static_cast<crdt::ClientId>(i + 1));
      auto txn = doc.write(crdt::Capture::update);
      edit(txn, i);
      updates.push_back(txn.commit());
    }
    return updates;
  };
  auto applyAll = [](std::vector<crdt::Bytes>& updates) {
    crdt::Doc doc(static_cast<crdt::ClientId>(1u << 30));
    for (auto& u : updates)
      if (!doc.applyUpdate(u)) std::abort();
  };
  timeIt("b3_1", [&] { return updatesOf([](auto& txn, int i) { txn.map("map").set(txn, "v", i); }); }, applyAll);
  timeIt("b3_2", [&] {
    return updatesOf([](auto& txn, int i) {
      txn.map("map").set(txn, "v", crdt::Any::Map{{"name", std::to_string(i)}, {"address", "here"}});
    });
  }, applyAll);
  timeIt("b3_3", [&] {
    return updatesOf([&](auto& txn, int i) {
      std::string s;
      for (int k = 0; k < replicas; ++k) s += std::to_string(i);
      txn.map("map").set(txn, "v", s);
    });
  }, applyAll);
  timeIt("b3_4", [&] {
    return updatesOf([](auto& txn, int i) { (void)txn.array("array").insert(txn, 0, {std::to_string(i)}); });
  }, applyAll);
}

}  // namespace

void* operator new(size_t size) {
  void* p = std::malloc(size + 16);
  if (!p) throw std::bad_alloc();
  *static_cast<size_t*>(p) = size;
  liveBytes += static_cast<int64_t>(size);
  return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  char* base = static_cast<char*>(p) - 16;
  liveBytes -= static_cast<int64_t>(*reinterpret_cast<size_t*>(base));
  std::free(base);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

int main() {
  const char* trace = std::getenv("QEN_B4_TRACE");
  benchB4(trace ? trace : "/work/shared/data/crdt/automerge-paper.json.gz");
  benchB1();
  benchB3();
  return 0;
}
