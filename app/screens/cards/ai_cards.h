#pragma once
// AI work on a deck's cards: new cards from a topic or a PDF, writing the
// backs, edits by the user's own instructions, and the frame every AI card
// job runs in (the progress panel, cancel, the slowness notes, the summary
// toast); the fixed prompts, the chunked requests and the reading of replies.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "ai/ai_progress.h"
#include "ai/gemini.h"
#include "base/stored_json.h"
#include "screens/cards/card_data.h"
#include "screens/panes/attachments/attachment_entries.h"

class QWidget;

namespace ai_cards {

inline constexpr int kChunkSize = 20;
inline constexpr qint64 kSlowNoteMs = 20'000;
inline constexpr qint64 kDisposeMs = 1000;
inline constexpr qint64 kToastMs = 4000;
inline constexpr qint64 kWriteBackTimeoutMs = 110'000;
inline constexpr qint64 kTextTimeoutMs = 110'000;
inline constexpr qint64 kPdfTimeoutMs = 176'000;
inline constexpr qint64 kMaxPdfBytes = 14'680'064;
inline constexpr int kTopicBatch = 25;
inline constexpr int kInitialCount = 20;

inline constexpr int kMediaWorkers = 2;
inline const QString kMediaTitle = QStringLiteral("Creating images & audio");
inline const QString kMediaDetail = QStringLiteral("Rendering the media your prompt asked for.");

// What the media step of a card job did.
struct MediaResult {
  int images = 0;
  int speeches = 0;
  int sounds = 0;
  int failed = 0;  // items that failed or were refused
  std::optional<QString> lastError;
  bool stopped = false;  // a failure that stops a batch ended the run
  int left = 0;          // jobs not finished when the run ended
  int made() const { return images + speeches + sounds; }
};

// The media a reply object asks for on one card's sides; every text trimmed and never empty.
struct MediaJob {
  QString cardId;
  std::optional<QString> frontImagePrompt;
  std::optional<QString> backImagePrompt;
  std::optional<QString> frontSpeech;
  std::optional<QString> backSpeech;
  std::optional<QString> frontLanguage;
  std::optional<QString> backLanguage;
  std::optional<QString> frontSound;
  std::optional<QString> backSound;

  // None when the object asks for no image, speech or sound (a language alone asks for none). The
  // speech and sound proposed are mended against the card's texts and the instructions. A field present
  // but not text throws MalformedReply.
  // spokenQuestions counts the cards whose proposed speech only read out their question.
  static std::optional<MediaJob> fromReply(const QString& cardId, const stored_json::Value& object,
                                           const QString& back, const QString& front,
                                           const QString& instructions, int& spokenQuestions);
  static std::optional<QString> _clean(const std::optional<QString>& text);
};

// One job's record, shared by the job and its frame.
struct Run {
  explicit Run(std::shared_ptr<AiProgress> progress) : progress(std::move(progress)) {}
  std::shared_ptr<AiProgress> progress;
  int changed = 0;
  int answered = 0;
  int unfinished = 0;
  // Cards left without the speech asked for: the AI offered only their question.
  int spokenQuestions = 0;
  std::optional<GeminiException> lastError;
  std::optional<MediaResult> media;  // kept up to date while the media step runs
};

// A job noticed the cancel.
class Stopped : public std::exception {
 public:
  const char* what() const noexcept override { return "stopped"; }
};

using Job = std::function<QCoro::Task<int>(std::shared_ptr<Run>, AiActionRef)>;
// The indices of the chunk that were handled.
using Apply = std::function<QCoro::Task<std::set<int>>(std::vector<CardData> chunk, QString reply)>;
using Ask = std::function<QCoro::Task<QString>(std::vector<CardData> chunk)>;

// A reply's item that could not be read as the request asked: the job ends with it.
class MalformedReply : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ParsedCard {
  QString back;
  QString front;
  stored_json::Value raw;  // kept for its media fields
};

// Jobs whose frame has already reported (a cancel ends its wait at once) while they still run: a
// request in flight may still write what it made when it arrives.
int settlingJobs();
// Completes once no job is settling.
QCoro::Task<> _allSettled();

// The PDF the user picks; replaceable in tests.
extern std::function<std::optional<PickedFile>(QWidget*)> pickPdf;
// Puts the system's file dialog back as the picker.
void resetForTests();

// New cards written into the deck from a topic the user describes; the number added.
QCoro::Task<int> aiCardsFromTopic(QWidget* context, QString deckId);
// New cards written into the deck from a PDF the user picks; the number added.
QCoro::Task<int> aiCardsFromPdf(QWidget* context, QString deckId);
// The user's own instructions applied to the cards; the number changed.
QCoro::Task<int> aiCustomWriteBacks(QWidget* context, QString deckId, std::vector<CardData> cards,
                                    bool wholeDeck = false);

// Fills the empty backs, or with overwrite rewrites every back; the number of cards changed.
QCoro::Task<int> aiWriteBacks(QWidget* context, QString deckId, std::vector<CardData> cards,
                              bool overwrite = false);

QCoro::Task<int> _withProgress(QWidget* context, QString title, QString verb, Job job, QString subtitle);
void _report(QWidget* context, const QString& verb, int count, const Run& run, bool stopped);
// The summary's text; empty when there is nothing to say.
QString _reportText(const QString& verb, int count, const Run& run, bool stopped);
QString _cardsLabel(int count);
void _toast(QWidget* context, const QString& text);

QCoro::Task<> _inChunks(std::shared_ptr<Run> run, std::vector<CardData> cards, Apply apply, Ask ask);
// The media jobs of the reply's items go into jobs; without jobs they are dropped.
QCoro::Task<std::set<int>> _applyCardEdits(std::shared_ptr<Run> run, QString deckId,
                                           std::vector<CardData> chunk, QString reply,
                                           std::shared_ptr<std::vector<MediaJob>> jobs = {},
                                           QString instructions = {}, bool needsText = false);
// The value's text trimmed; none when absent; a value that is not text throws MalformedReply.
std::optional<QString> _textField(const stored_json::Value& object, QStringView name);

// Makes the jobs' images, speech and sounds with two workers and attaches them to the cards' sides;
// run->media follows along. Reading or storing a card's media throws; a failed item does not.
QCoro::Task<MediaResult> _generateCardMedia(QString deckId, std::vector<MediaJob> jobs,
                                            std::shared_ptr<Run> run, AiActionRef action);
void _mediaStep(AiProgress& progress, int done, int total);
// The write-back request's prompt for a chunk.
QString _writeBackPrompt(const QString& deckTitle, const std::vector<CardData>& chunk, bool overwrite);
QString _customPrompt(const QString& deckTitle, const QString& instructions,
                      const std::vector<CardData>& chunk);
// n cards for the request; fronts: the lower-cased fronts this job added so far.
QString _topicPrompt(int n, const QString& request, const QStringList& fronts);
QString _pdfPrompt(const QString& instructions);

std::vector<ParsedCard> _parseCards(const QString& reply);

// Schema properties as (name, "STRING" or "INTEGER"), in order.
using SchemaProperties = std::vector<std::pair<QString, QString>>;
QString _jsonArrayConfig(const SchemaProperties& properties, std::optional<int> count = std::nullopt,
                         std::optional<QStringList> required = std::nullopt);
QString _frontBackMediaConfig(std::optional<int> count = std::nullopt);
QString _backsConfig(int count);
QString _customEditConfig(int count);
QString _cardsFormatRule(int count);
extern const QString kMediaFieldsRule;
QString _sizeLabel(qint64 bytes);

}  // namespace ai_cards
