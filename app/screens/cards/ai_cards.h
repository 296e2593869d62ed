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
#include "screens/panes/attachment_entries.h"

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

// What the media step of card creation left.
struct MediaResult {
  bool stopped = false;
  int leftWithoutMedia = 0;
  int failed = 0;
  std::optional<QString> error;
};

// One job's record, shared by the job and its frame.
struct Run {
  explicit Run(std::shared_ptr<AiProgress> progress) : progress(std::move(progress)) {}
  std::shared_ptr<AiProgress> progress;
  int changed = 0;
  int answered = 0;
  int unfinished = 0;
  std::optional<GeminiException> lastError;
  std::optional<MediaResult> media;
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
QCoro::Task<std::set<int>> _applyCardEdits(std::shared_ptr<Run> run, QString deckId,
                                           std::vector<CardData> chunk, QString reply,
                                           QString instructions = {}, bool needsText = false);
// The write-back request's prompt for a chunk.
QString _writeBackPrompt(const QString& deckTitle, const std::vector<CardData>& chunk, bool overwrite);
QString _customPrompt(const QString& deckTitle, const QString& instructions,
                      const std::vector<CardData>& chunk);
// n cards for the request; fronts: the lower-cased fronts this job added so far.
QString _topicPrompt(int n, const QString& request, const QStringList& fronts);
QString _pdfPrompt(const QString& instructions);

std::vector<ParsedCard> _parseCards(const QString& reply);
// The objects of the reply's JSON array, also when the model wrapped it in other text.
stored_json::Array _replyObjects(const QString& reply);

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
