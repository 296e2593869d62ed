#pragma once
// The check every PDF passes before the PDF engine sees it, over the file's raw bytes: its objects are
// found by a scan (as a repairing reader would, so a wrong cross-reference table does not matter), object
// streams are inflated, and the page tree from the catalog's /Pages is walked with a depth limit, a node
// budget and a visited set. Every Flate stream is inflated without keeping its output, to a byte budget,
// so that a compression bomb is refused before anything draws it. Plain C++ and zlib, no Qt, so that the
// fuzz target builds it alone.
//
// The limits of a PDF the program opens:
//   - at most kMaxPages pages (the catalog's /Count and the pages found in the tree);
//   - each page side (its crop box within its media box) from kMinPageSide to kMaxPageSide points;
//   - a page tree at most kMaxTreeDepth levels deep, of at most kMaxTreeNodes nodes, each reached once;
//   - each stream at most kMaxStreamBytes once inflated (an object stream kMaxObjectStreamBytes), all of
//     them together at most kMaxInflatedBytes;
//   - the open as a whole (this check and the engine's load, on a worker) at most
//     pdf_js_io::kOpenTimeLimitMs; a page renders at most pdf_js_io::kMaxRenderPixels pixels, whatever
//     its aspect.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace pdf_intake {

inline constexpr int kMaxPages = 5000;
inline constexpr double kMinPageSide = 1;
inline constexpr double kMaxPageSide = 14400;
inline constexpr int kMaxTreeDepth = 64;
inline constexpr int kMaxTreeNodes = 2 * kMaxPages + 64;
inline constexpr std::int64_t kMaxStreamBytes = std::int64_t(256) << 20;
// The engine inflates a stream when it draws its page, so one stream's size bounds its memory; the total
// bounds only the time this check takes.
inline constexpr std::int64_t kMaxInflatedBytes = std::int64_t(4) << 30;
// An object stream is kept in memory while the tree is walked.
inline constexpr std::int64_t kMaxObjectStreamBytes = std::int64_t(32) << 20;

enum class Problem {
  none,
  notPdf,
  damaged,
  noPages,
  damagedTree,
  tooManyPages,
  pageTooLarge,
  pageTooSmall,
  expandsTooFar,
};

// A page that is one JPEG drawn upright over the whole page and nothing else, as a scanner writes it:
// such a page can be shown by decoding its JPEG at the size shown instead of drawing the page.
struct PageScan {
  int page = 0;  // counted from 1
  // The JPEG's bytes in the file.
  size_t offset = 0;
  size_t length = 0;
  int width = 0;  // the image's pixels
  int height = 0;
  bool operator==(const PageScan&) const = default;
};

struct Verdict {
  Problem problem = Problem::none;
  // The pages found in the tree (0 when the tree could not be read, as in an encrypted file).
  int pages = 0;
  // The scanned pages found in the tree, in page order.
  std::vector<PageScan> scans;
  bool ok() const { return problem == Problem::none; }
};

// Whether the bytes may be given to the PDF engine. An encrypted file whose tree cannot be read without
// its key passes: the engine's own page count and sizes are checked after it opens.
Verdict check(std::string_view bytes);

// The same check for a PDF that opens to its first page: the streams only later pages reach are left
// for checkPage, which measures a page's streams before the engine draws it or reads its text. Streams
// reached from the first page, from the catalog outside the page tree or from nothing are measured when
// it is made, as are all of them in an encrypted file or one whose pages reach too much to list. The
// bytes must outlive it; its calls may come from several threads.
class Intake;
class PageChecks {
 public:
  explicit PageChecks(std::string_view bytes);
  ~PageChecks();
  PageChecks(const PageChecks&) = delete;
  PageChecks& operator=(const PageChecks&) = delete;

  const Verdict& verdict() const { return verdict_; }
  // None when every stream the page (counted from 1) reaches is within its budget. Once one is past
  // it, the file is refused: every page from then on, without measuring more.
  Problem checkPage(int page);
  // Measures every stream not measured yet, as check does.
  Problem checkAll();

 private:
  std::mutex lock_;
  std::unique_ptr<Intake> intake_;
  Verdict verdict_;
};

// Whether a page of this width and height in points is within the limits (none) or too large or small.
Problem pageSizeProblem(double width, double height);

// What is wrong, as the end of "… couldn't be opened: "; empty for none.
std::string reason(Problem problem);

}  // namespace pdf_intake
