#include "screens/cards/ai_cards.h"

#include <QtCore/QPointer>

#include "ai/gemini_models.h"
#include "base/clock.h"
#include "base/stored_json.h"
#include "base/uncaught.h"
#include "repo/repo.h"
#include "screens/ai_ui/ai_ui.h"
#include "screens/panes/doc_menus.h"
#include "ui/navigator.h"
#include "ui/route.h"

namespace ai_cards {

namespace {

const QString kSlowNote = QStringLiteral("Still working — bigger requests can take a minute.");
const QString kRetryNote = QStringLiteral("The AI service is slow right now — trying again…");
const QString kJobFinished = QStringLiteral("job");

// What the job gave, kept for the frame that may have stopped waiting.
struct JobOutcome {
  std::optional<int> count;
  std::exception_ptr error;
};

void finishOnce(const std::shared_ptr<ui::RouteFuture::State>& race, const QString& winner) {
  if (!race->done) ui::RouteFuture::complete(race, winner);
}

QCoro::Task<> runJob(Job job, std::shared_ptr<Run> run, std::shared_ptr<JobOutcome> outcome,
                     std::shared_ptr<ui::RouteFuture::State> race) {
  const std::shared_ptr<AiProgress> progress = run->progress;
  const std::shared_ptr<Run> shared = run;
  const Job work = job;
  std::function<QCoro::Task<int>(AiActionRef)> body = [work, shared](AiActionRef action) {
    return work(shared, action);
  };
  std::function<void()> onRetry = [progress] { progress->setNote(kRetryNote); };
  try {
    auto running = Gemini::action(body, onRetry);
    outcome->count = co_await running;
  } catch (...) {
    outcome->error = std::current_exception();
  }
  finishOnce(race, kJobFinished);
}

QCoro::Task<> disposeLater(std::shared_ptr<AiProgress> progress) {
  auto waiting = Clock::delay(kDisposeMs);
  co_await waiting;
  progress->dispose();
}

bool isStopped(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Stopped&) {
    return true;
  } catch (...) {
    return false;
  }
}

// The reply's JSON array, also when the model wrapped it in other text.
stored_json::Array replyEntries(const QString& reply) {
  if (const auto whole = stored_json::parse(reply); whole && whole->asArray()) return *whole->asArray();
  const qsizetype open = reply.indexOf(u'[');
  const qsizetype close = reply.lastIndexOf(u']');
  if (open < 0 || close <= open) return {};
  const auto inner = stored_json::parse(QStringView(reply).mid(open, close - open + 1));
  return inner && inner->asArray() ? *inner->asArray() : stored_json::Array{};
}

std::optional<QString> trimmedText(const stored_json::Value& entry, QStringView name) {
  const stored_json::Value* value = entry.member(name);
  if (!value || !value->asString()) return std::nullopt;
  const QString text = value->asString()->trimmed();
  if (text.isEmpty()) return std::nullopt;
  return text;
}

QCoro::Task<QString> askWriteBacks(QString deckTitle, std::vector<CardData> chunk, bool overwrite,
                                   AiActionRef action) {
  const QString prompt = _writeBackPrompt(deckTitle, chunk, overwrite);
  stored_json::Writer part;
  part.beginObject().key(u"text").string(prompt).endObject();
  auto asking = Gemini::generate({part.text()}, QStringLiteral(R"({"responseMimeType":"application/json"})"),
                                 kWriteBackTimeoutMs, action);
  const QString reply = co_await asking;
  co_return reply;
}

// The write-back job over the picked cards: the run's changed count.
Job writeBackJob(const QString& deckId, const QString& deckTitle, const std::vector<CardData>& picked,
                 bool overwrite) {
  return [deckId, deckTitle, picked, overwrite](std::shared_ptr<Run> run,
                                                AiActionRef action) -> QCoro::Task<int> {
    const std::shared_ptr<Run> shared = run;
    const QString deck = deckId;
    const QString title = deckTitle;
    const bool rewrite = overwrite;
    const AiActionRef context = action;
    Ask ask = [title, rewrite, context](std::vector<CardData> chunk) {
      return askWriteBacks(title, std::move(chunk), rewrite, context);
    };
    Apply apply = [shared, deck](std::vector<CardData> chunk, QString reply) {
      return _applyCardEdits(shared, deck, std::move(chunk), std::move(reply), QString(), true);
    };
    auto chunks = _inChunks(shared, picked, apply, ask);
    co_await chunks;
    const int changed = shared->changed;
    co_return changed;
  };
}

}  // namespace

QString _cardsLabel(int count) {
  return count == 1 ? QStringLiteral("1 card") : QString::number(count) + QStringLiteral(" cards");
}

void _toast(QWidget* context, const QString& text) {
  if (!context) return;
  doc_header::DocToastOptions options;
  options.durationMs = kToastMs;
  doc_header::showDocToast(context, text, options);
}

QString _reportText(const QString& verb, int count, const Run& run, bool stopped) {
  QStringList phrases;
  if (stopped) {
    phrases.append(count < 1 ? QStringLiteral("Stopped — nothing was changed")
                             : QStringLiteral("Stopped · ") + verb.toLower() + u' ' + _cardsLabel(count));
  } else if (count > 0) {
    phrases.append(verb + u' ' + _cardsLabel(count));
  }
  if (!stopped && run.unfinished > 0) {
    if (count > 0 || run.answered > 0)
      phrases.append(QString::number(run.unfinished) +
                     QStringLiteral(" more couldn't be finished — try again for ") +
                     (run.unfinished == 1 ? QStringLiteral("that one") : QStringLiteral("those")));
    else if (!run.lastError)
      phrases.append(QStringLiteral("The AI didn't send back usable answers — please try again."));
    else
      phrases.append(gemini::aiFailureMessage(*run.lastError));
  }
  if (run.media) {
    const MediaResult& media = *run.media;
    QString phrase;
    if (media.stopped) {
      phrase = QStringLiteral("media stopped");
      if (media.leftWithoutMedia > 0)
        phrase += QStringLiteral(" — ") + _cardsLabel(media.leftWithoutMedia) +
                  QStringLiteral(" left without media");
    } else if (media.failed > 0) {
      phrase = QString::number(media.failed) + QStringLiteral(" media item") +
               (media.failed == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" failed");
    }
    if (!phrase.isEmpty() && media.error) phrase += QStringLiteral(" (") + *media.error + u')';
    if (!phrase.isEmpty()) phrases.append(phrase);
  }
  if (phrases.isEmpty()) return {};
  QString text = phrases.join(QStringLiteral(" · "));
  text[0] = text[0].toUpper();
  return text;
}

void _report(QWidget* context, const QString& verb, int count, const Run& run, bool stopped) {
  const QString text = _reportText(verb, count, run, stopped);
  if (!text.isEmpty()) _toast(context, text);
}

QCoro::Task<int> _withProgress(QWidget* context, QString title, QString verb, Job job, QString subtitle) {
  const QPointer<QWidget> view(context);
  const QPointer<ui::Navigator> navigator(context ? ui::Navigator::maybeOf(context) : nullptr);
  auto progress = std::make_shared<AiProgress>(title, subtitle);
  auto run = std::make_shared<Run>(progress);

  auto gone = std::make_shared<bool>(false);
  ai_ui::showAiProgress(context, *progress).then([gone](const QVariant&) { *gone = true; });
  Timer slow([progress] {
    if (!progress->note) progress->setNote(kSlowNote);
  });
  slow.start(kSlowNoteMs);

  auto race = std::make_shared<ui::RouteFuture::State>();
  auto outcome = std::make_shared<JobOutcome>();
  const Subscription cancelled = progress->onCancel([race] { finishOnce(race, QStringLiteral("cancel")); });
  uncaught::launch(runJob(job, run, outcome, race));
  const ui::RouteFuture first(race);
  const QVariant winner = co_await first;

  int result = run->changed;
  bool stopped = false;
  std::exception_ptr error;
  if (winner.toString() != kJobFinished) {
    stopped = true;  // the job's later outcome is dropped
  } else if (outcome->count) {
    result = *outcome->count;
  } else if (isStopped(outcome->error)) {
    stopped = true;
  } else {
    error = outcome->error;
  }

  slow.stop();
  if (!*gone && navigator) navigator->pop();
  uncaught::launch(disposeLater(progress));
  if (view) {
    if (!error) {
      _report(view, verb, result, *run, stopped);
    } else {
      QString message = gemini::aiFailureMessage(error);
      if (result > 0)
        message = verb + u' ' + _cardsLabel(result) + QStringLiteral(", then the AI stopped. ") + message;
      _toast(view, message);
    }
  }
  co_return result;
}

QCoro::Task<> _inChunks(std::shared_ptr<Run> run, std::vector<CardData> cards, Apply apply, Ask ask) {
  const int total = int(cards.size());
  for (int start = 0; start < total; start += kChunkSize) {
    if (run->progress->cancelled()) throw Stopped();
    if (total > kChunkSize)
      run->progress->update(run->progress->title, run->progress->subtitle, start, total);
    const int end = std::min(total, start + kChunkSize);
    std::vector<CardData> pending(cards.begin() + start, cards.begin() + end);
    for (int attempt = 0; attempt < 2 && !pending.empty(); ++attempt) {
      bool endJob = false;
      try {
        auto asking = ask(pending);
        const QString reply = co_await asking;
        if (run->progress->cancelled()) throw Stopped();
        auto applying = apply(pending, reply);
        const std::set<int> handled = co_await applying;
        std::vector<CardData> left;
        for (int i = 0; i < int(pending.size()); ++i)
          if (!handled.count(i)) left.push_back(pending[size_t(i)]);
        pending = std::move(left);
      } catch (const GeminiException& failure) {
        const bool stopsAll =
            gemini_models::stopsBatch(failure.kind) || failure.kind == GeminiErrorKind::declined;
        if (stopsAll && run->changed == 0 && run->answered == 0) throw;
        run->lastError = failure;
        endJob = stopsAll;
      }
      if (endJob) {
        run->unfinished += int(pending.size()) + (total - end);
        co_return;
      }
    }
    run->unfinished += int(pending.size());
  }
}

QCoro::Task<std::set<int>> _applyCardEdits(std::shared_ptr<Run> run, QString deckId,
                                           std::vector<CardData> chunk, QString reply, QString instructions,
                                           bool needsText) {
  Q_UNUSED(instructions);  // media from instructions is card creation's; write-backs ask for none
  std::set<int> seen;
  std::set<int> handled;
  for (const stored_json::Value& entry : replyEntries(reply)) {
    const stored_json::Value* index = entry.asObject() ? entry.member(u"i") : nullptr;
    if (!index || !index->asNumber()) continue;
    const double i = *index->asNumber();
    if (i != std::floor(i) || i < 0 || i >= double(chunk.size()) || seen.count(int(i))) continue;
    const int at = int(i);
    seen.insert(at);
    ++run->answered;
    const CardData& card = chunk[size_t(at)];
    bool wrote = false;
    if (const auto front = trimmedText(entry, u"front")) {
      auto writing = Repo::cardSetFront(deckId, card.id, *front);
      co_await writing;
      wrote = true;
    }
    if (const auto back = trimmedText(entry, u"back")) {
      auto writing = Repo::cardSetBack(deckId, card.id, *back);
      co_await writing;
      wrote = true;
    }
    if (wrote) ++run->changed;
    if (wrote || !needsText) handled.insert(at);
  }
  co_return handled;
}

QString _writeBackPrompt(const QString& deckTitle, const std::vector<CardData>& chunk, bool overwrite) {
  stored_json::Writer cards;
  cards.beginArray();
  for (size_t i = 0; i < chunk.size(); ++i) {
    cards.beginObject().key(u"i").integer(qint64(i)).key(u"front").string(chunk[i].front.trimmed());
    if (overwrite && !chunk[i].back.trimmed().isEmpty()) cards.key(u"back").string(chunk[i].back.trimmed());
    cards.endObject();
  }
  cards.endArray();
  return QStringLiteral("Write the answer (the back) of each flashcard of the deck ") +
         stored_json::quote(deckTitle) +
         (overwrite ? QStringLiteral(", improving the answers given") : QString()) +
         QStringLiteral(
             ". Reply with a JSON array of {\"i\": the card's index, \"back\": the answer}. Cards: ") +
         cards.text();
}

QCoro::Task<int> aiWriteBacks(QWidget* context, QString deckId, std::vector<CardData> cards, bool overwrite) {
  const QPointer<QWidget> view(context);
  std::vector<CardData> picked;
  for (const CardData& card : cards)
    if (!card.front.trimmed().isEmpty() && (overwrite || card.back.trimmed().isEmpty()))
      picked.push_back(card);
  if (picked.empty()) {
    _toast(view, overwrite ? QStringLiteral("No cards with a front to work from.")
                           : QStringLiteral("No cards with an empty back."));
    co_return 0;
  }
  auto reading = Repo::docTitle(deckId);
  const QString deckTitle = co_await reading;
  if (!view) co_return 0;
  const Job job = writeBackJob(deckId, deckTitle, picked, overwrite);
  auto running = _withProgress(
      view, overwrite ? QStringLiteral("Filling & improving answers") : QStringLiteral("Filling empty backs"),
      overwrite ? QStringLiteral("Updated") : QStringLiteral("Filled"), job,
      QStringLiteral("Working through ") + _cardsLabel(int(picked.size())) + u'.');
  const int changed = co_await running;
  co_return changed;
}

}  // namespace ai_cards
