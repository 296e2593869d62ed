#pragma once
// AI work on a deck's cards: writing the backs, and the frame every AI card
// job runs in (the progress panel, cancel, the slowness notes, the summary
// toast); the chunked requests and the writing of the answers.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "ai/ai_progress.h"
#include "ai/gemini.h"
#include "screens/cards/card_data.h"

class QWidget;

namespace ai_cards {

inline constexpr int kChunkSize = 20;
inline constexpr qint64 kSlowNoteMs = 20'000;
inline constexpr qint64 kDisposeMs = 1000;
inline constexpr qint64 kToastMs = 4000;
inline constexpr qint64 kWriteBackTimeoutMs = 110'000;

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

}  // namespace ai_cards
