#include "pdf/pdf_js_io.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QtConcurrent/QtConcurrent>
#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPromise>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtCore/QtEndian>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtPdf/QPdfDocument>
#include <QtPdf/QPdfDocumentRenderOptions>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include "base/off_thread.h"
#include "base/worker_handoff.h"
#include "pdf/pdf_intake.h"
#include "platform/media_store_io.h"

PdfRefused::PdfRefused(const std::string& reason)
    : std::runtime_error("PDF could not be opened: " + reason), reason_(reason) {}

PdfJsDoc::PdfJsDoc(std::unique_ptr<QBuffer> bytes, std::unique_ptr<QPdfDocument> doc,
                   std::vector<pdf_intake::PageScan> scans, std::unique_ptr<QFile> mapped,
                   std::unique_ptr<pdf_intake::PageChecks> checks)
    : mapped_(std::move(mapped)),
      bytes_(std::move(bytes)),
      doc_(std::move(doc)),
      scans_(std::move(scans)),
      checks_(std::move(checks)) {}

PdfJsDoc::~PdfJsDoc() { closeNow(); }

PdfJsDoc::Reading::Reading(std::shared_ptr<PdfJsDoc> doc) : doc_(std::move(doc)) { ++doc_->readers_; }

PdfJsDoc::Reading::~Reading() {
  if (--doc_->readers_ == 0 && doc_->closeWanted_) doc_->closeNow();
}

int PdfJsDoc::pageCount() const { return doc_ ? doc_->pageCount() : 0; }

QSizeF PdfJsDoc::pageSize(int page) const {
  if (!doc_ || page < 1 || page > doc_->pageCount()) return {};
  return doc_->pagePointSize(page - 1);
}

bool PdfJsDoc::pageLoaded(int page) const { return !pageSize(page).isEmpty(); }

std::optional<QByteArray> PdfJsDoc::scanJpeg(int page) const {
  const auto found = std::lower_bound(scans_.begin(), scans_.end(), page,
                                      [](const pdf_intake::PageScan& scan, int p) { return scan.page < p; });
  if (!bytes_ || found == scans_.end() || found->page != page) return std::nullopt;
  const QByteArray& file = bytes_->data();
  if (found->offset > size_t(file.size()) || found->length > size_t(file.size()) - found->offset)
    return std::nullopt;
  // In place: the document's bytes outlive the reads of an open document.
  return QByteArray::fromRawData(file.constData() + found->offset, qsizetype(found->length));
}

bool PdfJsDoc::pageChecked(int page) const {
  if (!checks_) return true;
  const pdf_intake::Problem problem = checks_->checkPage(page);
  if (problem == pdf_intake::Problem::none) return true;
  refused_ = problem;
  qWarning().noquote() << QStringLiteral("PDF page %1 not drawn: %2")
                              .arg(page)
                              .arg(QString::fromStdString(pdf_intake::reason(problem)));
  return false;
}

std::optional<QString> PdfJsDoc::refusal() const {
  const pdf_intake::Problem problem = refused_;
  if (problem == pdf_intake::Problem::none) return std::nullopt;
  return QString::fromStdString(pdf_intake::reason(problem));
}

void PdfJsDoc::close() {
  if (readers_ > 0) {
    closeWanted_ = true;
    return;
  }
  closeNow();
}

void PdfJsDoc::closeNow() {
  closeWanted_ = false;
  if (doc_) doc_->close();
  doc_.reset();
  text_.reset();  // it reads bytes_ in place
  checks_.reset();
  bytes_.reset();
  mapped_.reset();  // bytes_ read its mapping in place
}

namespace {

// Whether word b goes on with word a's line: it starts to a's right and they share half a line's height.
bool sameLine(const poppler::rectf& a, const poppler::rectf& b) {
  const double overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
  return b.left() >= a.left() && overlap > 0.5 * std::min(a.height(), b.height());
}

// The words of a page, in reading order, as one text: a space where the engine saw one after a word,
// a line feed where the next word starts another line. Boxes, from points (y down, as the engine
// gives them) to page units: fractions of the page's width w.
PdfPageTextPtr textOfWords(const std::vector<poppler::text_box>& words, double w) {
  QString text;
  std::vector<float> boxes;
  const auto addGap = [&](QChar c) {
    text.append(c);
    boxes.insert(boxes.end(), 4, 0.0f);
  };
  for (size_t k = 0; k < words.size(); ++k) {
    const poppler::text_box& word = words[k];
    const poppler::ustring units = word.text();
    // The engine boxes each code point; the second half of a surrogate pair takes no box.
    size_t glyph = 0;
    for (size_t i = 0; i < units.size(); ++i) {
      const QChar c(char16_t(units[i]));
      text.append(c);
      if (c.isLowSurrogate()) {
        boxes.insert(boxes.end(), 4, 0.0f);
        continue;
      }
      const poppler::rectf box = word.char_bbox(glyph++);
      boxes.insert(boxes.end(), {float(box.left() / w), float(box.top() / w), float(box.right() / w),
                                 float(box.bottom() / w)});
    }
    if (k + 1 == words.size()) break;
    const poppler::rectf here = word.bbox(), next = words[k + 1].bbox();
    // A word the engine put in another block (a column beside, a cell) has no space after it, but a
    // gap of a tenth of the line's height still parts the two words.
    const bool parted = next.left() - here.right() > 0.1 * std::min(here.height(), next.height());
    if (!sameLine(here, next))
      addGap(u'\n');
    else if (word.has_space_after() || parted)
      addGap(u' ');
  }
  return std::make_shared<PdfPageText>(std::move(text), std::move(boxes));
}

}  // namespace

PdfPageTextPtr PdfJsDoc::readText(int page) {
  const QSizeF size = pageSize(page);
  if (size.width() <= 0 || !pageChecked(page))
    return std::make_shared<PdfPageText>(QString(), std::vector<float>());
  const std::lock_guard turn(textTurn_);
  if (!text_) {
    const QByteArray& bytes = bytes_->data();
    text_.reset(poppler::document::load_from_raw_data(bytes.constData(), int(bytes.size())));
  }
  const std::unique_ptr<poppler::page> engine(text_ ? text_->create_page(page - 1) : nullptr);
  if (!engine) return std::make_shared<PdfPageText>(QString(), std::vector<float>());
  return textOfWords(engine->text_list(), size.width());
}

QString PdfPixelRegion::key() const {
  return QStringLiteral("%1x%2:%3,%4,%5x%6")
      .arg(fullWidth)
      .arg(fullHeight)
      .arg(left)
      .arg(top)
      .arg(width)
      .arg(height);
}

namespace pdf_js_io {

namespace {

std::atomic<int> docSeq = 0;

// What is wrong with a PDF the engine did not open.
std::string engineProblem(QPdfDocument::Error error) {
  switch (error) {
    case QPdfDocument::Error::IncorrectPassword:
      return "it is protected by a password";
    case QPdfDocument::Error::UnsupportedSecurityScheme:
      return "it is encrypted in a way that is not supported";
    case QPdfDocument::Error::InvalidFileFormat:
      return "it is not a PDF file, or it is damaged";
    case QPdfDocument::Error::None:
    case QPdfDocument::Error::DataNotYetAvailable:
    case QPdfDocument::Error::FileNotFound:
    case QPdfDocument::Error::Unknown:
      break;
  }
  return "the file is damaged";
}

// The engine's own count and sizes, within the same limits as the check of the bytes. When the engine
// finds the pages the check walked (`checkedPages`), their sizes were checked there: measuring each page
// through the engine loads every page's dictionary, which costs a large file most of its open.
std::string engineLimitsProblem(const QPdfDocument& doc, int checkedPages) {
  const int pages = doc.pageCount();
  if (pages < 1) return pdf_intake::reason(pdf_intake::Problem::noPages);
  if (pages > pdf_intake::kMaxPages) return pdf_intake::reason(pdf_intake::Problem::tooManyPages);
  if (pages == checkedPages) return {};
  for (int page = 0; page < pages; ++page) {
    const QSizeF size = doc.pagePointSize(page);
    const pdf_intake::Problem problem = pdf_intake::pageSizeProblem(size.width(), size.height());
    if (problem != pdf_intake::Problem::none) return pdf_intake::reason(problem);
  }
  return {};
}

// One open under way: the worker checks and loads, the UI thread waits for it or for the time limit,
// whichever comes first. A result nobody waits for any more is dropped on the worker.
struct Opening {
  std::mutex lock;
  QPromise<void> settled;
  bool finished = false;
  bool abandoned = false;
  PdfJsDocPtr doc;
  std::string problem;

  // The first outcome counts.
  void finish(PdfJsDocPtr opened, std::string why) {
    const std::lock_guard hold(lock);
    if (!finished) settle(std::move(opened), std::move(why));
  }
  // With the lock held.
  void settle(PdfJsDocPtr opened, std::string why) {
    finished = true;
    doc = std::move(opened);
    problem = std::move(why);
    settled.finish();
  }
};

// On the worker: the check of the bytes, then the engine, whose objects move to the UI thread.
// The bytes of an open: given, or a file's, mapped in place.
struct Source {
  QByteArray bytes;
  QString path;
};

// The file's bytes in place over its mapping, or read when it cannot be mapped; none when it cannot be
// read at all.
std::optional<QByteArray> mapFile(QFile& file) {
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const qint64 size = file.size();
  if (uchar* at = size > 0 ? file.map(0, size) : nullptr)
    return QByteArray::fromRawData(reinterpret_cast<const char*>(at), qsizetype(size));
  return file.readAll();
}

void load(const std::shared_ptr<Opening>& opening, Source source, QThread* home, int seq,
          const std::function<void()>& beforeCheck) {
  if (beforeCheck) beforeCheck();
  std::unique_ptr<QFile> mapped;
  if (!source.path.isEmpty()) {
    mapped = std::make_unique<QFile>(source.path);
    std::optional<QByteArray> read = mapFile(*mapped);
    if (!read) {
      opening->finish(nullptr, "the file could not be read");
      return;
    }
    source.bytes = std::move(*read);
  }
  auto buffer = std::make_unique<QBuffer>();
  buffer->setData(std::move(source.bytes));
  buffer->open(QIODevice::ReadOnly);
  const std::string_view bytes(buffer->data().constData(), size_t(buffer->data().size()));
  // A stored PDF opens to its first page with the other pages' streams measured as each is drawn; given
  // bytes are about to be stored, and nothing is stored that a later page would refuse.
  std::unique_ptr<pdf_intake::PageChecks> checks;
  pdf_intake::Verdict verdict;
  if (mapped) {
    checks = std::make_unique<pdf_intake::PageChecks>(bytes);
    verdict = checks->verdict();
  } else {
    verdict = pdf_intake::check(bytes);
  }
  if (!verdict.ok()) {
    opening->finish(nullptr, pdf_intake::reason(verdict.problem));
    return;
  }
  auto doc = std::make_unique<QPdfDocument>(nullptr);
  doc->setObjectName(QStringLiteral("qen-pdf-") + QString::number(seq));
  doc->load(buffer.get());
  if (doc->status() == QPdfDocument::Status::Loading) {
    QEventLoop loading;
    QObject::connect(doc.get(), &QPdfDocument::statusChanged, &loading, &QEventLoop::quit);
    if (doc->status() == QPdfDocument::Status::Loading) loading.exec();
  }
  if (doc->status() != QPdfDocument::Status::Ready) {
    opening->finish(nullptr, engineProblem(doc->error()));
    return;
  }
  if (std::string problem = engineLimitsProblem(*doc, verdict.pages); !problem.empty()) {
    opening->finish(nullptr, std::move(problem));
    return;
  }
  // The pages are the check's only when the engine sees the pages the check walked.
  if (checks && doc->pageCount() != verdict.pages) {
    if (const pdf_intake::Problem problem = checks->checkAll(); problem != pdf_intake::Problem::none) {
      opening->finish(nullptr, pdf_intake::reason(problem));
      return;
    }
  }
  const std::lock_guard hold(opening->lock);
  // Given up on: the engine's objects go here, on the thread that made them.
  if (opening->abandoned || opening->finished) return;
  buffer->moveToThread(home);
  doc->moveToThread(home);
  if (mapped) mapped->moveToThread(home);
  // The scans are trusted only when the engine sees the pages the check walked.
  std::vector<pdf_intake::PageScan> scans;
  if (doc->pageCount() == verdict.pages) scans = verdict.scans;
  opening->settle(std::make_shared<PdfJsDoc>(std::move(buffer), std::move(doc), std::move(scans),
                                             std::move(mapped), std::move(checks)),
                  {});
}

// Gives up on the opening as the waiting side goes: a document it made later is dropped on the worker,
// one already made here.
struct GiveUp {
  std::shared_ptr<Opening> opening;
  ~GiveUp() {
    PdfJsDocPtr left;
    const std::lock_guard hold(opening->lock);
    opening->abandoned = true;
    left = std::move(opening->doc);
  }
};

// Opens the bytes given or the file named.
QCoro::Task<PdfJsDocPtr> open(Source source) {
  auto opening = std::make_shared<Opening>();
  const GiveUp giveUp{opening};
  QFuture<void> settled = opening->settled.future();
  opening->settled.start();
  QThread* home = QThread::currentThread();
  const int seq = docSeq++;
  off_thread::intakePool().start(
      [opening, source = std::move(source), home, seq, hook = _beforeOpenCheck]() mutable {
        load(opening, std::move(source), home, seq, hook);
      });
  Timer limit([opening] { opening->finish(nullptr, kTookTooLong); });
  limit.start(kOpenTimeLimitMs);
  co_await settled;
  QCoro::Task<> handoff = WorkerHandoff::pass();
  co_await std::move(handoff);
  PdfJsDocPtr doc;
  std::string problem;
  {
    const std::lock_guard hold(opening->lock);
    doc = std::move(opening->doc);
    problem = opening->problem;
  }
  if (!doc) throw PdfRefused(problem);
  co_return doc;
}

QPdfDocumentRenderOptions renderOptions() {
  QPdfDocumentRenderOptions options;
  options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
  return options;
}

// A colour channel laid on white, looked up by the pixel's alpha and the channel's value: one table for
// straight channels, one for channels premultiplied by their alpha.
using OnWhiteTable = std::array<quint8, 256 * 256>;
constexpr OnWhiteTable onWhiteTable(bool premultiplied) {
  OnWhiteTable table{};
  for (quint32 alpha = 0; alpha < 256; ++alpha)
    for (quint32 channel = 0; channel < 256; ++channel) {
      const quint32 drawn = premultiplied ? channel : (channel * alpha + 127) / 255;
      table[alpha * 256 + channel] = quint8(std::min<quint32>(255, drawn + 255 - alpha));
    }
  return table;
}
constexpr OnWhiteTable kStraightOnWhite = onWhiteTable(false);
constexpr OnWhiteTable kPremultipliedOnWhite = onWhiteTable(true);

// One pixel laid on white through the table of its form.
inline quint32 pixelOnWhite(quint32 pixel, const OnWhiteTable& table) {
  const quint32 alpha = pixel >> 24;
  if (alpha == 255) return pixel;
  const quint8* const row = table.data() + alpha * 256;
  return 0xFF000000u | quint32(row[(pixel >> 16) & 0xFF]) << 16 | quint32(row[(pixel >> 8) & 0xFF]) << 8 |
         row[pixel & 0xFF];
}

// The drawn pixels laid on opaque white into `out`, rows packed: the engine leaves the page's own
// background transparent, and most pixels are wholly drawn or not at all.
void layOnWhite(QImage drawn, char* out) {
  const QImage::Format format = drawn.format();
  if (format != QImage::Format_ARGB32 && format != QImage::Format_ARGB32_Premultiplied)
    drawn = drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const OnWhiteTable& table =
      drawn.format() == QImage::Format_ARGB32_Premultiplied ? kPremultipliedOnWhite : kStraightOnWhite;
  const int width = drawn.width();
  const int height = drawn.height();
  const auto onWhite = [&table](const quint32* from, char* to, int count) {
    for (int i = 0; i < count; ++i) {
      const quint32 pixel = pixelOnWhite(from[i], table);
      std::memcpy(to + i * 4, &pixel, sizeof pixel);
    }
  };
#if defined(__SSE2__)
  // Sixteen pixels at a time, as four groups of four: a run the engine did not draw on is white at
  // once, a group it drew over wholly stays as it is, and the rest are laid on white four at a time.
  const bool straight = drawn.format() == QImage::Format_ARGB32;
  const __m128i alphas = _mm_set1_epi32(int(0xFF000000u));
  const __m128i none = _mm_setzero_si128();
  const __m128i white = _mm_set1_epi32(-1);
  const __m128i half = _mm_set1_epi16(128);
  const __m128i full = _mm_set1_epi16(255);
  // Two straight pixels widened to 16 bits a channel: each channel c of alpha a becomes
  // c * a / 255 + 255 - a, the product divided by 255 exactly rounded as (t + t / 256) / 256, t = c * a +
  // 128.
  const auto twoOnWhite = [&](__m128i wide) {
    __m128i alpha = _mm_shufflelo_epi16(wide, _MM_SHUFFLE(3, 3, 3, 3));
    alpha = _mm_shufflehi_epi16(alpha, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(wide, alpha), half);
    const __m128i scaled = _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
    return _mm_add_epi16(scaled, _mm_sub_epi16(full, alpha));
  };
  const auto groupOnWhite = [&](const quint32* from, char* to, __m128i group) {
    if (!straight) {
      onWhite(from, to, 4);
      return;
    }
    const __m128i low = twoOnWhite(_mm_unpacklo_epi8(group, none));
    const __m128i high = twoOnWhite(_mm_unpackhi_epi8(group, none));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_or_si128(_mm_packus_epi16(low, high), alphas));
  };
  constexpr int kRun = 16;
  for (int y = 0; y < height; ++y) {
    const auto* const from = reinterpret_cast<const quint32*>(drawn.constScanLine(y));
    char* const row = out + qsizetype(y) * width * 4;
    int x = 0;
    for (; x + kRun <= width; x += kRun) {
      __m128i groups[4];
      for (int g = 0; g < 4; ++g)
        groups[g] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x + g * 4));
      const __m128i drawnOn =
          _mm_or_si128(_mm_or_si128(groups[0], groups[1]), _mm_or_si128(groups[2], groups[3]));
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(drawnOn, alphas), none)) == 0xFFFF) {
        for (int g = 0; g < 4; ++g)
          _mm_storeu_si128(reinterpret_cast<__m128i*>(row + (x + g * 4) * 4), white);
        continue;
      }
      for (int g = 0; g < 4; ++g) {
        char* const to = row + (x + g * 4) * 4;
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(groups[g], alphas), alphas)) == 0xFFFF)
          _mm_storeu_si128(reinterpret_cast<__m128i*>(to), groups[g]);
        else
          groupOnWhite(from + x + g * 4, to, groups[g]);
      }
    }
    onWhite(from + x, row + x * 4, width - x);
  }
#else
  // Eight pixels at a time, as four pairs: a run the engine did not draw on is white at once, and a pair
  // it drew over wholly stays as it is.
  constexpr quint64 kAlphas = 0xFF000000FF000000ull;
  constexpr quint64 kWhitePair = ~quint64(0);
  const auto pairOnWhite = [&table](quint64 pair) -> quint64 {
    if ((pair & kAlphas) == 0) return kWhitePair;
    if ((pair & kAlphas) == kAlphas) return pair;
    return quint64(pixelOnWhite(quint32(pair >> 32), table)) << 32 | pixelOnWhite(quint32(pair), table);
  };
  constexpr int kRun = 8;
  for (int y = 0; y < height; ++y) {
    const auto* const from = reinterpret_cast<const quint32*>(drawn.constScanLine(y));
    char* const row = out + qsizetype(y) * width * 4;
    int x = 0;
    for (; x + kRun <= width; x += kRun) {
      quint64 pairs[kRun / 2];
      std::memcpy(pairs, from + x, sizeof pairs);
      if (((pairs[0] | pairs[1] | pairs[2] | pairs[3]) & kAlphas) == 0) {
        std::fill(std::begin(pairs), std::end(pairs), kWhitePair);
      } else {
        for (quint64& pair : pairs) pair = pairOnWhite(pair);
      }
      std::memcpy(row + x * 4, pairs, sizeof pairs);
    }
    onWhite(from + x, row + x * 4, width - x);
  }
#endif
}

void putLe32(char* at, quint32 value) { qToLittleEndian<quint32>(value, at); }
void putLe16(char* at, quint16 value) { qToLittleEndian<quint16>(value, at); }

// A BMP of the cache's form with its header written and room for its pixels, not yet written.
QByteArray emptyBmp(int width, int height) {
  const qsizetype n = qsizetype(width) * height * 4;
  QByteArray bmp(kBmpHeaderSize + n, Qt::Uninitialized);
  char* h = bmp.data();
  std::memset(h, 0, kBmpHeaderSize);
  h[0] = 'B';
  h[1] = 'M';
  putLe32(h + 2, quint32(kBmpHeaderSize + n));
  putLe32(h + 10, kBmpHeaderSize);
  putLe32(h + 14, 40);
  putLe32(h + 18, quint32(width));
  putLe32(h + 22, quint32(-height));
  putLe16(h + 26, 1);
  putLe16(h + 28, 32);
  putLe32(h + 34, quint32(n));
  putLe32(h + 38, 2835);
  putLe32(h + 42, 2835);
  return bmp;
}

// The image's pixels in place, without a copy: the image must outlive the bytes.
QByteArray pixelsOf(const QImage& image) {
  return QByteArray::fromRawData(reinterpret_cast<const char*>(image.constBits()),
                                 qsizetype(image.width()) * image.height() * 4);
}

// A scanned page's JPEG decoded straight at the full size, reduced while it is decoded, only the
// rectangle `part` of it kept; none when it does not decode to that.
std::optional<QImage> decodeScan(const QByteArray& jpeg, QSize full, QRect part) {
  QBuffer in;
  in.setData(jpeg);
  in.open(QIODevice::ReadOnly);
  QImageReader reader(&in, "jpeg");
  reader.setAutoTransform(false);
  reader.setScaledSize(full);
  if (part.size() != full) reader.setScaledClipRect(part);
  QImage decoded = reader.read();
  if (decoded.size() != part.size()) return std::nullopt;
  if (decoded.format() == QImage::Format_RGB32) {
    decoded.reinterpretAsFormat(QImage::Format_ARGB32);
    return decoded;
  }
  return decoded.convertToFormat(QImage::Format_ARGB32);
}

// A scanned page's JPEG as the whole page at the full size, as a BMP of the cache's form: decoded at the
// size the decoder reduces it to exactly while decoding (a half, a quarter or an eighth of each side),
// the smallest still as large as the page, and filtered from there to the page's pixels straight into
// the bitmap. None when the reduction would leave more than twice the page's pixels across or down (the
// decoder's own scaling serves then) or the JPEG does not decode.
std::optional<QByteArray> scanBmp(const QByteArray& jpeg, QSize full) {
  QBuffer in;
  in.setData(jpeg);
  in.open(QIODevice::ReadOnly);
  QImageReader reader(&in, "jpeg");
  reader.setAutoTransform(false);
  const QSize image = reader.size();
  if (image.isEmpty()) return std::nullopt;
  const auto reducesTo = [&](int by) {
    return image.width() % by == 0 && image.height() % by == 0 && image.width() / by >= full.width() &&
           image.height() / by >= full.height();
  };
  int by = 1;
  while (by < 8 && reducesTo(by * 2)) by *= 2;
  const QSize reduced = image / by;
  if (reduced.width() >= 2 * full.width() || reduced.height() >= 2 * full.height()) return std::nullopt;
  if (by > 1) reader.setScaledSize(reduced);
  const QImage decoded = reader.read();
  if (decoded.size() != reduced) return std::nullopt;
  QByteArray bmp = emptyBmp(full.width(), full.height());
  QImage into(reinterpret_cast<uchar*>(bmp.data() + kBmpHeaderSize), full.width(), full.height(),
              qsizetype(full.width()) * 4, QImage::Format_RGB32);
  QPainter painter(&into);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, decoded.size() != full);
  painter.drawImage(QRect(QPoint(0, 0), full), decoded);
  painter.end();
  return bmp;
}

// The rectangle `part` of the page drawn at the full size, annotations and forms drawn, on white, as a
// BMP of the cache's form. Only the rectangle's pixels are allocated and drawn, and the engine's
// drawing is laid on white straight into the BMP.
std::optional<QByteArray> renderBmp(const PdfJsDoc& doc, int page, QSize full, QRect part) {
  if (!doc.engine() || page < 1 || page > doc.pageCount() || part.isEmpty() || full.isEmpty())
    return std::nullopt;
  if (!QRect(QPoint(0, 0), full).contains(part)) return std::nullopt;
  if (qint64(part.width()) * part.height() > kMaxRenderPixels) return std::nullopt;
  if (!doc.pageChecked(page)) return std::nullopt;
  if (const std::optional<QByteArray> jpeg = doc.scanJpeg(page)) {
    if (part.size() == full)
      if (std::optional<QByteArray> bmp = scanBmp(*jpeg, full)) return bmp;
    if (std::optional<QImage> scan = decodeScan(*jpeg, full, part))
      return _bmpFromBgra(pixelsOf(*scan), scan->width(), scan->height());
  }
  QPdfDocumentRenderOptions options = renderOptions();
  if (part.size() != full) {
    options.setScaledSize(full);
    // Qt Pdf scales a clip by (right() - left()) / image width, which for a
    // QRect is one pixel short of its width: a clip one pixel wider and
    // taller than the image gives exactly the scale of the full size.
    options.setScaledClipRect(QRect(part.topLeft(), part.size() + QSize(1, 1)));
  }
  QImage drawn = doc.engine()->render(page - 1, part.size(), options);
  if (drawn.isNull()) return std::nullopt;
  QByteArray bmp = emptyBmp(drawn.width(), drawn.height());
  layOnWhite(std::move(drawn), bmp.data() + kBmpHeaderSize);
  return bmp;
}

std::runtime_error renderFailure(int page) {
  return std::runtime_error("pdfium could not render page " + std::to_string(page));
}

// The engine is read on a worker thread of the pool, the work with the highest priority first; the
// document stays open until the work is done.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work>> offThread(PdfJsDocPtr doc, Work work,
                                                  QThreadPool* pool = QThreadPool::globalInstance(),
                                                  int priority = 0) {
  const PdfJsDoc::Reading reading(doc);
  QFuture<std::invoke_result_t<Work>> future =
      QtConcurrent::task(std::move(work)).onThreadPool(*pool).withPriority(priority).spawn();
  std::invoke_result_t<Work> result = co_await future;
  co_return result;
}

// Page texts are read newest first: after a quick scroll, the page the user stopped on is read before
// those scrolled past.
int textReads = 0;

// Renders go newest first too, ahead of other work waiting for the global pool: the page in view is
// drawn before what scrolled past it.
int renders = 0;

QCoro::Task<QByteArray> renderOffThread(PdfJsDocPtr doc, int page, QSize full, QRect part) {
  const PdfJsDocPtr held = doc;
  const auto draw = [held, page, full, part] { return renderBmp(*held, page, full, part); };
  QCoro::Task<std::optional<QByteArray>> drawing =
      offThread(held, draw, QThreadPool::globalInstance(), ++renders);
  std::optional<QByteArray> bmp = co_await std::move(drawing);
  if (!bmp) throw renderFailure(page);
  co_return std::move(*bmp);
}

}  // namespace

QThreadPool* _textWorker() {
  static QThreadPool* pool = [] {
    auto* one = new QThreadPool(QCoreApplication::instance());
    one->setMaxThreadCount(1);
    return one;
  }();
  return pool;
}

QSize _boundedRenderSize(int width, double aspect) {
  const double w = std::max(width, 1);
  const double h = std::isfinite(aspect) && aspect > 0 ? w * aspect : w;
  const double shrink = std::min(1.0, std::sqrt(double(kMaxRenderPixels) / (w * h)));
  const int across = std::max(1, int(w * shrink));
  const double down = std::clamp(h * shrink, 1.0, double(kMaxRenderPixels / across));
  return QSize(across, int(std::min<qint64>(std::lround(down), kMaxRenderPixels / across)));
}

std::optional<QString> refusalReason(std::exception_ptr failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const PdfRefused& refused) {
    return refused.reason();
  } catch (...) {
  }
  return std::nullopt;
}

QString withReason(const QString& text, std::exception_ptr failure) {
  const std::optional<QString> reason = refusalReason(std::move(failure));
  return reason ? text + QStringLiteral(": ") + *reason : text;
}

QString couldNotOpen(const std::optional<QString>& reason) {
  const QString text = QStringLiteral("Could not open that PDF");
  return reason ? text + QStringLiteral(": ") + *reason : text;
}

QCoro::Task<PdfJsDocPtr> openPdf(QByteArray bytes) {
  // Named: a temporary in a co_await's operand is not kept safely by every compiler.
  Source copy{QByteArray(bytes.constData(), bytes.size()), {}};
  QCoro::Task<PdfJsDocPtr> opening = open(std::move(copy));
  co_return co_await std::move(opening);
}

QCoro::Task<PdfJsDocPtr> _openStoredPdf(QString mediaId) {
  if (!MediaStore::isMediaId(mediaId)) co_return PdfJsDocPtr();
  const QString path = co_await MediaStore::fileForKey(mediaId);
  if (!QFileInfo::exists(path)) co_return PdfJsDocPtr();
  Source file{{}, path};
  QCoro::Task<PdfJsDocPtr> opening = open(std::move(file));
  co_return co_await std::move(opening);
}

double _pageAspect(const PdfJsDoc& doc, int page, std::optional<double> fallback) {
  if (fallback && !doc.pageLoaded(page)) return *fallback;
  const QSizeF size = doc.pageSize(page);
  if (size.width() <= 0) return fallback.value_or(0);
  return size.height() / size.width();
}

QCoro::Task<double> pdfPageAspect(PdfJsDocPtr doc, int page) { co_return _pageAspect(*doc, page); }

QCoro::Task<PdfPageTextPtr> pdfPageTextContent(PdfJsDocPtr doc, int page) {
  const PdfJsDocPtr held = doc;
  const int number = page;
  const auto read = [held, number] { return held->readText(number); };
  QCoro::Task<PdfPageTextPtr> reading = offThread(held, read, _textWorker(), ++textReads);
  PdfPageTextPtr text = co_await std::move(reading);
  co_return text;
}

QCoro::Task<QByteArray> _renderPdfPageBmp(PdfJsDocPtr doc, int page, std::optional<double> aspect,
                                          int width) {
  const QSize full = _boundedRenderSize(width, _pageAspect(*doc, page, aspect));
  co_return co_await renderOffThread(doc, page, full, QRect(QPoint(0, 0), full));
}

QCoro::Task<QByteArray> _renderPdfPageRegionBmp(PdfJsDocPtr doc, int page, PdfPixelRegion region) {
  co_return co_await renderOffThread(doc, page, QSize(region.fullWidth, region.fullHeight),
                                     QRect(region.left, region.top, region.width, region.height));
}

QByteArray _bmpFromBgra(const QByteArray& pixels, int width, int height) {
  QByteArray bmp = emptyBmp(width, height);
  const qsizetype n = bmp.size() - kBmpHeaderSize;
  std::memcpy(bmp.data() + kBmpHeaderSize, pixels.constData(), size_t(std::min(n, pixels.size())));
  return bmp;
}

QCoro::Task<QByteArray> renderPdfPagePng(PdfJsDocPtr doc, int page, int width) {
  const QSizeF size = doc->pageSize(page);
  if (size.width() <= 0) throw renderFailure(page);
  const QSize full = _boundedRenderSize(width, size.height() / size.width());
  QByteArray bmp = co_await renderOffThread(doc, page, full, QRect(QPoint(0, 0), full));
  const std::optional<QByteArray> png = co_await _asPng(std::move(bmp));
  if (!png) throw std::runtime_error("PNG encode failed for page " + std::to_string(page));
  co_return *png;
}

bool _isBmp(const QByteArray& bytes) { return bytes.size() > 2 && bytes[0] == 'B' && bytes[1] == 'M'; }

bool _isPngOrJpeg(const QByteArray& bytes) {
  if (bytes.size() < 4) return false;
  const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
  const bool png = b[0] == 0x89 && b[1] == 0x50 && b[2] == 0x4E && b[3] == 0x47;
  const bool jpeg = b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
  return png || jpeg;
}

QCoro::Task<std::optional<QByteArray>> _asPng(std::optional<QByteArray> bytes) {
  if (!bytes || !_isBmp(*bytes)) co_return bytes;
  const QImage image = QImage::fromData(*bytes, "BMP");
  if (image.isNull()) co_return std::nullopt;
  QByteArray png;
  QBuffer out(&png);
  out.open(QIODevice::WriteOnly);
  if (!image.save(&out, "PNG") || png.isEmpty()) co_return std::nullopt;
  co_return png;
}

QCoro::Task<std::optional<QByteArray>> cropImageBytes(QByteArray bytes, QList<double> crop) {
  if (crop.size() == 4) {
    for (double inset : crop)
      if (!(inset <= 0)) co_return std::nullopt;
  }
  if (!_isPngOrJpeg(bytes)) co_return std::nullopt;
  co_return bytes;
}

}  // namespace pdf_js_io
