/*
 * Writes and edits flashcards with the AI: from a topic, from a PDF, by filling backs, or by a
 * custom prompt. An entry point collects its input, wraps the work in a Job and hands it to
 * _withProgress, which shows the progress page and waits for the job's end or a cancel, whichever
 * is first. Jobs build a prompt and a matching JSON schema, parse the reply, write the cards
 * through Repo, and then ask for media. Counters and the last error gather in a shared Run, from
 * which the closing toast is worded. A cancelled job may outlive its page and is then counted as
 * settling.
 */
#include "screens/cards/ai_cards.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtWidgets/QFileDialog>
#include <algorithm>
#include <cmath>

#include "ai/gemini_models.h"
#include "base/clock.h"
#include "base/service_resets.h"
#include "base/stored_json.h"
#include "base/uncaught.h"
#include "repo/repo_cards.h"
#include "repo/repo_docs.h"
#include "screens/ai_ui/ai_menu.h"
#include "screens/ai_ui/ai_prompt_dialog.h"
#include "screens/ai_ui/ai_ui.h"
#include "screens/cards/deck_ai.h"
#include "screens/panes/doc_menus.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/route.h"

namespace ai_cards {

namespace {

const QString kSlowNote = QStringLiteral("Still working — bigger requests can take a minute.");
const QString kRetryNote = QStringLiteral("The AI service is slow right now — trying again…");
// The value with which the race is won by the job; _withProgress takes any other winner for a
// cancel.
const QString kJobFinished = QStringLiteral("job");

// What the job gave, kept for the frame that may have stopped waiting.
struct JobOutcome {
  // Set when the job returned normally. If it is empty once finished is true, error holds the
  // exception.
  std::optional<int> count;
  std::exception_ptr error;
  bool finished = false;
  bool settling = false;  // counted in settlingJobs()
  int generation = 0;
};

// Jobs whose page was cancelled while they were still running. _withProgress raises it and
// settled() lowers it as such a job ends.
int settlingCount = 0;
int settleGeneration = 0;  // a job counted before a reset is not told after it
std::shared_ptr<ui::RouteFuture::State> allSettled = std::make_shared<ui::RouteFuture::State>();

// Called by a job that was cancelled earlier and has now ended. The generation is compared first,
// so a job from before a reset does not lower the new count. With two jobs settling, the first
// takes the count to 1 and returns, and the second completes the future.
void settled(int generation) {
  if (generation != settleGeneration || --settlingCount > 0) return;
  const std::shared_ptr<ui::RouteFuture::State> waiting = allSettled;
  // The fresh state is in place before the old one completes, so a waiter that resumes and waits
  // again gets a future that is still open.
  allSettled = std::make_shared<ui::RouteFuture::State>();
  ui::RouteFuture::complete(waiting, QVariant());
}

// Job and cancel both end here; the first one completes the race and the later one is ignored.
void finishOnce(const std::shared_ptr<ui::RouteFuture::State>& race, const QString& winner) {
  if (!race->done) ui::RouteFuture::complete(race, winner);
}

// Runs the job inside a Gemini action and turns its result or exception into the outcome, so a
// failing job does not throw out of the launched task. Everything it touches is shared, because
// _withProgress may have returned long before it ends.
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
  // The order matters: the outcome is complete before settled() and finishOnce() wake anyone,
  // since _withProgress reads it as soon as the race is won.
  outcome->finished = true;
  if (outcome->settling) settled(outcome->generation);
  finishOnce(race, kJobFinished);
}

// The task holds its own share of the progress, so the object outlives _withProgress until the
// delay is over and dispose() has run.
QCoro::Task<> disposeLater(std::shared_ptr<AiProgress> progress) {
  auto waiting = Clock::delay(kDisposeMs);
  co_await waiting;
  progress->dispose();
}

// The type behind an exception_ptr can only be learnt by rethrowing it. The pointer must not be
// null; the caller comes here when the job finished without a count, which means that an error was
// caught.
bool isStopped(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const Stopped&) {
    return true;
  } catch (...) {
    return false;
  }
}

// One text part of a request. The Writer does the JSON quoting, so quotes and line breaks in card
// text do not break the request.
QString textPart(const QString& text) {
  stored_json::Writer part;
  part.beginObject().key(u"text").string(text).endObject();
  return part.text();
}

// The document goes inside the request as base64, which adds a third to its size: 14 MB of PDF
// become nearly 19 MB of text.
QString pdfPart(const QByteArray& bytes) {
  stored_json::Writer part;
  part.beginObject().key(u"inline_data").beginObject();
  part.key(u"mime_type").string(u"application/pdf");
  part.key(u"data").string(QString::fromLatin1(bytes.toBase64()));
  part.endObject().endObject();
  return part.text();
}

// Whether asking again is pointless for the whole job. A declined request counts here, unlike in
// the media steps, where it fails one item and the next is still tried.
bool endsTheJob(const GeminiException& failure) {
  return gemini_models::stopsBatch(failure.kind) || failure.kind == GeminiErrorKind::declined;
}

// Called between steps to leave a cancelled job by exception; _withProgress recognises Stopped and
// reports a stop rather than an error.
void checkRun(const Run& run) {
  if (run.progress->cancelled()) throw Stopped();
}

// The parameters are taken by value because a coroutine keeps them in its frame; references could
// dangle once the caller has moved on during the request.
QCoro::Task<QString> askWriteBacks(QString deckTitle, std::vector<CardData> chunk, bool overwrite,
                                   AiActionRef action) {
  const QString prompt = _writeBackPrompt(deckTitle, chunk, overwrite);
  auto asking =
      Gemini::generate({textPart(prompt)}, _backsConfig(int(chunk.size())), kWriteBackTimeoutMs, action);
  const QString reply = co_await asking;
  co_return reply;
}

// The write-back job over the picked cards: the run's changed count.
Job writeBackJob(const QString& deckId, const QString& deckTitle, const std::vector<CardData>& picked,
                 bool overwrite) {
  return [deckId, deckTitle, picked, overwrite](std::shared_ptr<Run> run,
                                                AiActionRef action) -> QCoro::Task<int> {
    // Captures belong to the lambda object, not to the coroutine's frame. They are copied into
    // locals here, so nothing after the first co_await depends on the lambda still being alive.
    const std::shared_ptr<Run> shared = run;
    const QString deck = deckId;
    const QString title = deckTitle;
    const bool rewrite = overwrite;
    const AiActionRef context = action;
    Ask ask = [title, rewrite, context](std::vector<CardData> chunk) {
      return askWriteBacks(title, std::move(chunk), rewrite, context);
    };
    // Write-backs make no media.
    Apply apply = [shared, deck](std::vector<CardData> chunk, QString reply) {
      // The last argument asks for text: an entry without a usable back stays unhandled, and
      // _inChunks asks for that card a second time.
      return _applyCardEdits(shared, deck, std::move(chunk), std::move(reply), {}, QString(), true);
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

// Callers may pass a view that has gone in the meantime; then there is nothing to show the toast
// on.
void _toast(QWidget* context, const QString& text) {
  if (!context) return;
  doc_header::DocToastOptions options;
  options.durationMs = kToastMs;
  doc_header::showDocToast(context, text, options);
}

// Words the closing toast from up to four parts: what was done, what is unfinished, how the media
// went, and dropped speech. For "Added", 3 cards and 2 unfinished it gives "Added 3 cards · 2 more
// couldn't be finished — try again for those". An empty string means no toast.
QString _reportText(const QString& verb, int count, const Run& run, bool stopped) {
  QStringList phrases;
  if (stopped) {
    phrases.append(count < 1 ? QStringLiteral("Stopped — nothing was changed")
                             : QStringLiteral("Stopped · ") + verb.toLower() + u' ' + _cardsLabel(count));
  } else if (count > 0) {
    phrases.append(verb + u' ' + _cardsLabel(count));
  }
  if (!stopped && run.unfinished > 0) {
    // The count of leftovers makes sense once something was answered. If nothing was, the reason
    // takes its place: the last AI failure, or the note on unusable answers when no request
    // failed.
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
    // A stopped batch is told by the cards left over, single failures by their number, such as "2
    // media items failed (reason)". Media that went well adds no phrase.
    if (media.stopped) {
      phrase = QStringLiteral("media stopped");
      if (media.left > 0)
        phrase += QStringLiteral(" — ") + _cardsLabel(media.left) + QStringLiteral(" left without media");
    } else if (media.failed > 0) {
      phrase = QString::number(media.failed) + QStringLiteral(" media item") +
               (media.failed == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" failed");
    }
    if (!phrase.isEmpty() && media.lastError) phrase += QStringLiteral(" (") + *media.lastError + u')';
    if (!phrase.isEmpty()) phrases.append(phrase);
  }
  if (!stopped && run.spokenQuestions > 0)
    phrases.append(_cardsLabel(run.spokenQuestions) +
                   QStringLiteral(" got no speech — the AI only offered to read out the question"));
  // A job that ends without a change says why rather than closing in silence.
  if (phrases.isEmpty() && !stopped && run.answered > 0)
    phrases.append(QStringLiteral("Nothing changed — the AI's answers left the cards as they were"));
  if (phrases.isEmpty()) return {};
  QString text = phrases.join(QStringLiteral(" · "));
  // Matters when a media phrase comes first, as it starts in lower case: "media stopped" becomes
  // "Media stopped". The index is valid because an empty list has returned above.
  text[0] = text[0].toUpper();
  return text;
}

void _report(QWidget* context, const QString& verb, int count, const Run& run, bool stopped) {
  const QString text = _reportText(verb, count, run, stopped);
  if (!text.isEmpty()) _toast(context, text);
}

// Runs a job under a progress page and returns how many cards it changed or items it made. The job
// is launched, not awaited, and races against the cancel button, so a cancel closes the page at
// once while the request may still be under way. After a cancel or a failure the result is what
// the run had counted by then.
QCoro::Task<int> _withProgress(QWidget* context, QString title, QString verb, Job job, QString subtitle) {
  // The widget and the navigator can be destroyed during the wait, so both are held weakly and
  // tested again before use.
  const QPointer<QWidget> view(context);
  const QPointer<ui::Navigator> navigator(context ? ui::Navigator::maybeOf(context) : nullptr);
  auto progress = std::make_shared<AiProgress>(title, subtitle);
  auto run = std::make_shared<Run>(progress);

  // Shared with the callback, which may run after this coroutine has returned. It tells that the
  // progress page has closed already, so the pop below does not take away another page.
  auto gone = std::make_shared<bool>(false);
  ai_ui::showAiProgress(context, *progress).then([gone](const QVariant&) { *gone = true; });
  Timer slow([progress] {
    // Leaves an existing note alone, so a retry note set before the timer fires is kept.
    if (!progress->note) progress->setNote(kSlowNote);
  });
  slow.start(kSlowNoteMs);

  auto race = std::make_shared<ui::RouteFuture::State>();
  auto outcome = std::make_shared<JobOutcome>();
  // The subscription must stay alive as long as the race is awaited; dropping it would leave the
  // cancel button without effect on the race.
  const Subscription cancelled = progress->onCancel([race] { finishOnce(race, QStringLiteral("cancel")); });
  uncaught::launch(runJob(job, run, outcome, race));
  const ui::RouteFuture first(race);
  const QVariant winner = co_await first;

  // Read after the race and kept for the cases without a count from the job. Changed cards come
  // first; a run that changed no text falls back to the media items made.
  int result = run->changed > 0 ? run->changed : run->media ? run->media->made() : 0;
  bool stopped = false;
  std::exception_ptr error;
  if (winner.toString() != kJobFinished) {
    stopped = true;  // the job's later outcome is dropped
    // A job that is already finished will not call settled() again, so counting it here would keep
    // settlingCount above zero for good. The generation is noted so that a reset in between makes
    // settled() ignore this job.
    if (!outcome->finished) {
      outcome->settling = true;
      outcome->generation = settleGeneration;
      ++settlingCount;
    }
  } else if (outcome->count) {
    // The job's own count replaces the estimate, since the job decides what it reports.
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
      // Work done before the failure stays in the deck and is told first, as in "Added 4 cards,
      // then the AI stopped." followed by the reason.
      if (result > 0)
        message = verb + u' ' + _cardsLabel(result) + QStringLiteral(", then the AI stopped. ") + message;
      _toast(view, message);
    }
  }
  co_return result;
}

// Sends the cards in chunks of kChunkSize, asking up to twice for the cards of a chunk that were
// not handled. Cards still left are added to run->unfinished and the next chunk follows. A cancel
// leaves by throwing Stopped, and a failure that ends the job leaves early.
QCoro::Task<> _inChunks(std::shared_ptr<Run> run, std::vector<CardData> cards, Apply apply, Ask ask) {
  const int total = int(cards.size());
  for (int start = 0; start < total; start += kChunkSize) {
    if (run->progress->cancelled()) throw Stopped();
    if (total > kChunkSize)
      run->progress->update(run->progress->title, run->progress->subtitle, start, total);
    const int end = std::min(total, start + kChunkSize);
    std::vector<CardData> pending(cards.begin() + start, cards.begin() + end);
    // The second attempt covers both an incomplete reply and a failed request. It is skipped once
    // the chunk is empty.
    for (int attempt = 0; attempt < 2 && !pending.empty(); ++attempt) {
      bool endJob = false;
      try {
        auto asking = ask(pending);
        const QString reply = co_await asking;
        // Checked again after the request, so a reply that arrives after the cancel is not written
        // to the deck.
        if (run->progress->cancelled()) throw Stopped();
        auto applying = apply(pending, reply);
        const std::set<int> handled = co_await applying;
        std::vector<CardData> left;
        // Indexes refer to pending as it was sent this time. From 5 cards with 0, 1 and 3 handled,
        // the cards at 2 and 4 remain, and the next request numbers them 0 and 1.
        for (int i = 0; i < int(pending.size()); ++i)
          if (!handled.count(i)) left.push_back(pending[size_t(i)]);
        pending = std::move(left);
      } catch (const GeminiException& failure) {
        const bool stopsAll =
            gemini_models::stopsBatch(failure.kind) || failure.kind == GeminiErrorKind::declined;
        // With nothing answered yet the failure itself is the outcome and goes to _withProgress.
        // After the first answer it is kept in lastError, and the job ends normally so that the
        // finished cards are reported.
        if (stopsAll && run->changed == 0 && run->answered == 0) throw;
        run->lastError = failure;
        endJob = stopsAll;
      }
      if (endJob) {
        // The rest of this chunk plus the chunks not begun: with 50 cards, a chunk ending at 20
        // and 3 still pending, 3 + 30 = 33 are unfinished.
        run->unfinished += int(pending.size()) + (total - end);
        co_return;
      }
    }
    run->unfinished += int(pending.size());
  }
}

// An absent member gives nothing and a text is trimmed, possibly to an empty string. Any other
// type throws, so a malformed field is not mistaken for one left out.
std::optional<QString> _textField(const stored_json::Value& object, QStringView name) {
  const stored_json::Value* value = object.member(name);
  if (!value) return std::nullopt;
  if (!value->asString())
    throw MalformedReply("the reply's \"" + name.toString().toStdString() + "\" is not text");
  return value->asString()->trimmed();
}

// Writes a reply's fronts and backs to the cards of its chunk and returns the positions that need
// no second request. If jobs is given, the media asked for is collected there for after the text;
// a null jobs leaves media out.
QCoro::Task<std::set<int>> _applyCardEdits(std::shared_ptr<Run> run, QString deckId,
                                           std::vector<CardData> chunk, QString reply,
                                           std::shared_ptr<std::vector<MediaJob>> jobs, QString instructions,
                                           bool needsText) {
  // applied holds the positions seen in this reply, so a repeated "i" is ignored and the first
  // entry wins. handled can be smaller: it leaves out entries that lacked the text they needed.
  std::set<int> applied;
  std::set<int> handled;
  for (const stored_json::Value& entry : gemini_models::replyJsonObjects(reply)) {
    const stored_json::Value* index = entry.member(u"i");
    if (!index) continue;
    if (!index->asNumber()) throw MalformedReply("the reply's \"i\" is not a number");
    // The number is cut to a whole one, so 2.0 and 2.7 both mean position 2.
    const double i = std::trunc(*index->asNumber());
    // Written as a negated comparison so that a NaN is skipped as well as a negative number. The
    // upper bound is tested before the conversion to int, which would be undefined for a huge
    // value.
    if (!(i >= 0) || i >= double(chunk.size()) || applied.count(int(i))) continue;
    const int at = int(i);
    applied.insert(at);
    ++run->answered;
    const CardData& card = chunk[size_t(at)];
    // Absent and empty are treated alike: neither writes the side, so a reply cannot blank out a
    // card's text.
    const QString front = _textField(entry, u"front").value_or(QString());
    const QString back = _textField(entry, u"back").value_or(QString());
    if (!front.isEmpty()) {
      auto writing = Repo::cardSetFront(deckId, card.id, front);
      co_await writing;
    }
    if (!back.isEmpty()) {
      auto writing = Repo::cardSetBack(deckId, card.id, back);
      co_await writing;
    }
    const bool wrote = !front.isEmpty() || !back.isEmpty();
    if (wrote) ++run->changed;
    // With needsText, an entry without a front or back goes back for another try. Without it, an
    // entry that asks for media alone is complete.
    if (wrote || !needsText) handled.insert(at);
    // The job gets the text the card has now: the new side where one was written, the old one
    // elsewhere. That way speech is checked against the current question.
    if (jobs)
      if (std::optional<MediaJob> job =
              MediaJob::fromReply(card.id, entry, back.isEmpty() ? card.back : back,
                                  front.isEmpty() ? card.front : front, instructions, run->spokenQuestions))
        jobs->push_back(std::move(*job));
  }
  co_return handled;
}

namespace {

// The request items: positions from 0, then the keys named, compact.
QString requestItems(const std::vector<CardData>& chunk, bool custom, bool overwrite) {
  stored_json::Writer items;
  items.beginArray();
  for (size_t i = 0; i < chunk.size(); ++i) {
    const QString front = chunk[i].front.trimmed();
    const QString back = chunk[i].back.trimmed();
    // The position the reply must repeat as "i". It counts within this chunk, which is how
    // _applyCardEdits finds the card again.
    items.beginObject().key(u"i").integer(qint64(i));
    // A custom prompt sees both sides under names that mark them as existing text, with empty
    // sides left out. A write-back names the front plainly and shows the old back just when it may
    // be replaced.
    if (custom) {
      if (!front.isEmpty()) items.key(u"current_front").string(front);
      if (!back.isEmpty()) items.key(u"current_back").string(back);
    } else {
      items.key(u"front").string(front);
      if (overwrite && !back.isEmpty()) items.key(u"current_back").string(back);
    }
    items.endObject();
  }
  items.endArray();
  return items.text();
}

// These names appear in three places that must agree: here in the schema, in kMediaFieldsRule for
// the model, and in MediaJob::fromReply, which reads them back.
const SchemaProperties kMediaProperties = {
    {QStringLiteral("front_image_prompt"), QStringLiteral("STRING")},
    {QStringLiteral("back_image_prompt"), QStringLiteral("STRING")},
    {QStringLiteral("front_speak_text"), QStringLiteral("STRING")},
    {QStringLiteral("back_speak_text"), QStringLiteral("STRING")},
    {QStringLiteral("front_speak_language"), QStringLiteral("STRING")},
    {QStringLiteral("back_speak_language"), QStringLiteral("STRING")},
    {QStringLiteral("front_sound"), QStringLiteral("STRING")},
    {QStringLiteral("back_sound"), QStringLiteral("STRING")},
};

}  // namespace

// The hint about "current_back" is added only with overwrite, the same condition under which
// requestItems includes that key.
QString _writeBackPrompt(const QString& deckTitle, const std::vector<CardData>& chunk, bool overwrite) {
  return QStringLiteral("These are fronts of flashcards from a deck titled \"") + deckTitle +
         QStringLiteral(
             "\". Write the BACK for each: the correct answer/explanation, concise but complete, "
             "plain text.") +
         (overwrite
              ? QStringLiteral(" Where \"current_back\" is given, improve it (fix errors, tighten wording, "
                               "complete missing detail) rather than writing something unrelated.")
              : QString()) +
         QStringLiteral(
             " Respond with ONLY a JSON array (no prose, no fences) of {\"i\": <number>, \"back\": "
             "\"...\"} for every item.\n") +
         requestItems(chunk, false, overwrite);
}

// The prompt asks for a side only if the instructions call for it, and _customEditConfig
// accordingly does not require either. An entry with just "i" and media fields is therefore a
// valid answer.
QString _customPrompt(const QString& deckTitle, const QString& instructions,
                      const std::vector<CardData>& chunk) {
  return QStringLiteral("These are flashcards from a deck titled \"") + deckTitle +
         QStringLiteral("\". The user's instructions for these cards:\n\"") + instructions +
         QStringLiteral(
             "\"\nFollow the instructions faithfully for every card; keep text plain. Include \"front\" ONLY "
             "when the instructions ask to write or change the front side, and \"back\" ONLY when they ask "
             "for "
             "the back — an instruction that only attaches media returns neither. When rewriting a side, "
             "build on its current_front/current_back rather than discarding it, and never return an empty "
             "string for a side you write.\n") +
         kMediaFieldsRule +
         QStringLiteral(
             "\nRespond with ONLY a JSON array (no prose, no fences) containing one {\"i\": "
             "<number>, ...} object for every item.\n") +
         requestItems(chunk, true, false);
}

// Asks for n cards and lists the fronts already added, so that a later pass brings new ones. The
// list is written as a JSON array, which keeps fronts with quotes or line breaks apart. On the
// first pass it is empty and the paragraph is left out.
QString _topicPrompt(int n, const QString& request, const QStringList& fronts) {
  QString guard;
  if (!fronts.isEmpty()) {
    stored_json::Writer list;
    list.beginArray();
    for (const QString& front : fronts) list.string(front);
    list.endArray();
    guard = QStringLiteral(
                "\nThese cards already exist — do NOT repeat any of them; create entirely "
                "different ones:\n") +
            list.text();
  }
  return QStringLiteral("Create ") + QString::number(n) +
         QStringLiteral(" high-quality study flashcards for this request:\n\"") + request +
         QStringLiteral(
             "\"\nFollow every instruction in the request — content, level, language, what goes on "
             "the front vs the back, and any media. Cover the most important concepts first; make "
             "cards atomic (one fact/idea each); avoid duplicates and trivial cards.") +
         guard + u'\n' + kMediaFieldsRule + u'\n' + _cardsFormatRule(n);
}

// The media rule comes along with instructions and is left out without them. pdfRun chooses its
// schema by the same test, so prompt and schema offer the same fields.
QString _pdfPrompt(const QString& instructions) {
  QString block;
  if (!instructions.isEmpty())
    block = QStringLiteral(
                "\nThe user's instructions for these cards (follow them for every card — content, "
                "sides, language, media):\n\"") +
            instructions + QStringLiteral("\"\n") + kMediaFieldsRule;
  return QStringLiteral(
             "Create detailed study flashcards covering the important content of this document. "
             "Make cards atomic (one fact/idea each), ordered by how the material appears; include "
             "every key definition, concept and result — typically 15-40 cards depending on the "
             "document's density.") +
         block + u'\n' + _cardsFormatRule(0);
}

// Shared by the topic, custom and PDF prompts. Renaming a field here also means changing
// kMediaProperties and MediaJob::fromReply, or the model's answers would not be found.
const QString kMediaFieldsRule = QStringLiteral(
    "Media fields — include ONLY what the user's instructions ask for, on the side(s) they ask for (front, "
    "back, or both):\n- \"front_image_prompt\" / \"back_image_prompt\": a concise, self-contained "
    "text-to-image prompt for an illustrative picture for THAT card, on that side (describe the scene; no "
    "text in the image).\n- \"front_speak_text\" / \"back_speak_text\": words a human VOICE should say for "
    "that card on that side — nothing but the words themselves, never meta-instructions like \"say\" or "
    "\"pronounce\", and never the question on the card. For pronunciation requests it is ONLY the "
    "target-language word or phrase being learned (optionally followed by one short example sentence in that "
    "language).\n- \"front_speak_language\" / \"back_speak_language\": with speak text, the language and "
    "accent it must be spoken in, in English, e.g. \"Spanish (Spain)\", \"Japanese\", \"French (Canada)\", "
    "\"English (US)\".\n- \"front_sound\" / \"back_sound\": a NON-SPEECH sound effect, described for a sound "
    "generator in a few words — e.g. \"a dog barking\", \"a lion roaring\", \"a violin playing a single "
    "note\", \"rain on a window\". Use this, never speak text, for animal sounds, noises, instruments or any "
    "sound that is not a person talking.\nExamples: \"add the animal's sound to the back\" on a card whose "
    "front is \"Cow\" → back_sound \"a cow mooing\". \"Pronounce the front\" on a card whose front is "
    "\"manzana\" → front_speak_text \"manzana\", front_speak_language \"Spanish (Spain)\". On a card whose "
    "front is \"How do you say apple in French?\" → speak text \"pomme\", language \"French\", not the "
    "question.\nOmit every media field the instructions do not ask for.");

// A count below 1 puts words in place of the number; _pdfPrompt passes 0 because it has no target.
QString _cardsFormatRule(int count) {
  return QStringLiteral("Respond with ONLY a JSON array (no prose, no markdown fences) of exactly ") +
         (count < 1 ? QStringLiteral("the requested number of") : QString::number(count)) +
         QStringLiteral(
             " objects, each {\"front\": \"...\", \"back\": \"...\"}. \"front\" is a short question, "
             "term or cue; \"back\" is the answer/explanation — concise but complete, plain text (no "
             "markdown).");
}

// Builds the generation settings for a reply that is a JSON array of flat objects. Without a list
// of required names, the properties are all required, which suits _backsConfig; schemas with
// optional media fields must pass their own list.
QString _jsonArrayConfig(const SchemaProperties& properties, std::optional<int> count,
                         std::optional<QStringList> required) {
  int budget = 16384;
  // The token budget grows with the cards and is held between 4096 and 16384. Ten backs with 2
  // properties get 300 * 10 + 2048 = 5048, and ten cards with 10 properties get 450 * 10 + 2048 =
  // 6548. Five backs would come to 3548 and are raised to 4096. Without a count the maximum
  // applies.
  if (count) budget = std::clamp((properties.size() <= 3 ? 300 : 450) * *count + 2048, 4096, 16384);
  QStringList names;
  if (required) {
    names = *required;
  } else {
    for (const auto& property : properties) names.append(property.first);
  }
  stored_json::Writer config;
  config.beginObject().key(u"maxOutputTokens").integer(budget);
  config.key(u"responseMimeType").string(u"application/json");
  config.key(u"responseSchema").beginObject().key(u"type").string(u"ARRAY");
  config.key(u"items").beginObject().key(u"type").string(u"OBJECT");
  config.key(u"properties").beginObject();
  for (const auto& [name, type] : properties)
    config.key(name).beginObject().key(u"type").string(type).endObject();
  config.endObject();
  config.key(u"required").beginArray();
  for (const QString& name : names) config.string(name);
  config.endArray();
  // Closes the items, the responseSchema and the settings object, in that order.
  config.endObject().endObject().endObject();
  return config.text();
}

// Only the two texts are required, so the model can leave out media that was not asked for.
// Without a count, as for a PDF, the full token budget is used.
QString _frontBackMediaConfig(std::optional<int> count) {
  SchemaProperties properties = {{QStringLiteral("front"), QStringLiteral("STRING")},
                                 {QStringLiteral("back"), QStringLiteral("STRING")}};
  properties.insert(properties.end(), kMediaProperties.begin(), kMediaProperties.end());
  return _jsonArrayConfig(properties, count, QStringList{QStringLiteral("front"), QStringLiteral("back")});
}

QString _backsConfig(int count) {
  return _jsonArrayConfig(
      {{QStringLiteral("i"), QStringLiteral("INTEGER")}, {QStringLiteral("back"), QStringLiteral("STRING")}},
      count);
}

// Just "i" is required, since an edit may touch one side, both, or media alone. Requiring a side
// would push the model to rewrite it.
QString _customEditConfig(int count) {
  SchemaProperties properties = {{QStringLiteral("i"), QStringLiteral("INTEGER")},
                                 {QStringLiteral("front"), QStringLiteral("STRING")},
                                 {QStringLiteral("back"), QStringLiteral("STRING")}};
  properties.insert(properties.end(), kMediaProperties.begin(), kMediaProperties.end());
  return _jsonArrayConfig(properties, count, QStringList{QStringLiteral("i")});
}

// Megabytes get one decimal and kilobytes are rounded up, so a single byte shows as 1 KB and 1025
// bytes as 2 KB. 1,572,864 bytes show as 1.5 MB.
QString _sizeLabel(qint64 bytes) {
  if (bytes >= 1'048'576) return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
  return QString::number((bytes + 1023) / 1024) + QStringLiteral(" KB");
}

// Reads new cards from a reply, taking "q" and "a" where "front" and "back" are missing. Entries
// without both texts are skipped rather than failing the reply. An empty front passes through here
// and is dropped by the callers; raw keeps the whole object for its media fields.
std::vector<ParsedCard> _parseCards(const QString& reply) {
  std::vector<ParsedCard> cards;
  for (const stored_json::Value& entry : gemini_models::replyJsonObjects(reply)) {
    const stored_json::Value* front = entry.member(u"front");
    if (!front) front = entry.member(u"q");
    const stored_json::Value* back = entry.member(u"back");
    if (!back) back = entry.member(u"a");
    if (!front || !back || !front->asString() || !back->asString()) continue;
    cards.push_back(
        ParsedCard{.back = back->asString()->trimmed(), .front = front->asString()->trimmed(), .raw = entry});
  }
  return cards;
}

// Picks the cards that have a front and, unless overwrite is set, an empty back, then has the AI
// write the backs. Returns the number changed, or 0 when no card qualifies or the view goes away
// first.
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
  // The screen may have closed while the title was read; without it no job is started.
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

namespace ai_cards {

namespace {

const QString kGeneratingTitle = QStringLiteral("Generating cards");

// Icons of the suggestions and scope lines.
const QString kSchoolIcon = QString(QChar(icons::school));
const QString kQuoteIcon = QStringLiteral("❝");
const QString kVoiceIcon = QString(QChar(icons::voice));
const QString kImageIcon = QString(QChar(icons::image));
const QString kMusicIcon = QStringLiteral("♪");
const QString kBookIcon = QString(QChar(icons::menuBook));
const QString kQuizIcon = QStringLiteral("?");
const QString kShortTextIcon = QStringLiteral("≡");
const QString kStackIcon = QString(QChar(icons::layers));
const QString kCardIcon = QString(QChar(icons::cards));

AiSuggestion suggestion(const QString& icon, const char* label, const char* phrase) {
  return AiSuggestion{.icon = icon, .label = QString::fromUtf8(label), .phrase = QString::fromUtf8(phrase)};
}

// Shared by several prompt dialogs. They must stay below the icon constants, because constants in
// one source file are initialised from top to bottom and these copy an icon.
const AiSuggestion kImageOnBack =
    suggestion(kImageIcon, "Image on the back", "Add an illustrative image to the back.");
const AiSuggestion kPronounceFront =
    suggestion(kVoiceIcon, "Pronounce the front", "Attach audio pronouncing the front.");
const AiSuggestion kSoundOnBack = suggestion(
    kMusicIcon, "Sound on the back", "Attach the sound it makes (like an animal's call) to the back.");

// The media the cards' replies asked for, once every card is written, while the screen is there.
QCoro::Task<> mediaAfterCards(std::shared_ptr<Run> run, QPointer<QWidget> view, QString deckId,
                              std::vector<MediaJob> jobs, AiActionRef action) {
  // Once the screen has gone, the cards stay without media and the run still ends normally. A
  // cancel, by contrast, throws from checkRun.
  if (jobs.empty() || !view) co_return;
  checkRun(*run);
  auto making = _generateCardMedia(deckId, std::move(jobs), run, action);
  // The media run has filled run->media as it went, so this stores its final state again. The
  // steady filling is what lets a cancelled run report the items made so far.
  run->media = co_await making;
}

// Adds cards in batches until the target is reached, telling the model which fronts it has already
// given. Passes are needed because a reply can hold fewer cards than asked, or repeats. It ends
// early on a failure that ends the job, after two passes without a new card, or at the pass limit.
QCoro::Task<int> topicRun(std::shared_ptr<Run> run, AiActionRef action, QPointer<QWidget> view,
                          QString deckId, QString request, int target, QString detail) {
  QStringList fronts;  // lower-cased, in the order added
  QSet<QString> known;
  std::vector<MediaJob> jobs;
  int passes = 0;
  int misses = 0;
  // The batches needed, rounded up, plus 3 spare. If a batch were 10 cards, a target of 25 would
  // give (25 + 9) / 10 = 3, so 6 passes at most.
  const int maxPasses = (target + kTopicBatch - 1) / kTopicBatch + 3;
  while (run->changed < target && passes < maxPasses) {
    checkRun(*run);
    // A target that fits one batch shows no count at first; the count appears if a second pass is
    // needed.
    if (passes > 0 || target > kTopicBatch)
      run->progress->update(kGeneratingTitle, detail, run->changed, target);
    ++passes;
    // Asks for what is missing, capped at one batch, so the last pass is usually smaller.
    const int n = std::clamp(target - run->changed, 1, kTopicBatch);
    QString reply;
    bool missed = false;
    bool last = false;
    try {
      auto asking = Gemini::generate({textPart(_topicPrompt(n, request, fronts))}, _frontBackMediaConfig(n),
                                     kTextTimeoutMs, action);
      reply = co_await asking;
    } catch (const GeminiException& failure) {
      // If no card was added, the failure itself is reported through _withProgress. Otherwise the
      // loop ends below and the cards already added keep their media step.
      if (endsTheJob(failure) && run->changed == 0) throw;
      run->lastError = failure;
      last = endsTheJob(failure);
      missed = true;
    }
    checkRun(*run);
    if (last) break;
    int added = 0;
    if (!missed) {
      for (const ParsedCard& card : _parseCards(reply)) {
        if (card.front.isEmpty()) continue;
        const QString lower = card.front.toLower();
        // Compares without regard to case, so "Apple" and "apple" count as one. The set covers the
        // cards of this run, across its passes.
        if (known.contains(lower)) continue;
        known.insert(lower);
        fronts.append(lower);
        auto adding = Repo::cardAdd(deckId, card.front, card.back);
        const QString id = co_await adding;
        ++run->changed;
        ++run->answered;
        ++added;
        if (std::optional<MediaJob> job =
                MediaJob::fromReply(id, card.raw, card.back, card.front, request, run->spokenQuestions))
          jobs.push_back(std::move(*job));
        // A reply with more cards than asked for is cut off here, so the deck gets no more than
        // the target.
        if (run->changed >= target) break;
      }
    }
    // misses is not reset by a good pass: the second pass without a new card ends the loop
    // wherever it falls. Failed requests and replies of nothing but repeats both count.
    if (added == 0 && ++misses >= 2) break;
  }
  // With nothing added the whole target counts as unfinished, so the toast gives a reason. A
  // partial run reports the gap if a request failed: 20 wanted, 12 added, 8 unfinished. Without a
  // failure it just reports what was added.
  if (run->changed == 0)
    run->unfinished = target;
  else if (run->changed < target && run->lastError)
    run->unfinished = target - run->changed;
  auto making = mediaAfterCards(run, view, deckId, jobs, action);
  co_await making;
  const int changed = run->changed;
  co_return changed;
}

// Sends the document once for all its cards and asks a second time if that gave none. Unlike
// topicRun it has no target and does not compare fronts, so every parsed card with a front is
// added, in the reply's order.
QCoro::Task<int> pdfRun(std::shared_ptr<Run> run, AiActionRef action, QPointer<QWidget> view, QString deckId,
                        QByteArray bytes, QString instructions) {
  const QStringList parts{pdfPart(bytes), textPart(_pdfPrompt(instructions))};
  // Media fields are offered in the schema just when there are instructions, matching _pdfPrompt.
  const QString config = instructions.isEmpty()
                             ? _jsonArrayConfig({{QStringLiteral("front"), QStringLiteral("STRING")},
                                                 {QStringLiteral("back"), QStringLiteral("STRING")}})
                             : _frontBackMediaConfig();
  std::vector<ParsedCard> cards;
  for (int attempt = 0; attempt < 2 && cards.empty(); ++attempt) {
    try {
      auto asking = Gemini::generate(parts, config, kPdfTimeoutMs, action);
      const QString reply = co_await asking;
      for (ParsedCard& card : _parseCards(reply))
        if (!card.front.isEmpty()) cards.push_back(std::move(card));
    } catch (const GeminiException& failure) {
      // Nothing has been added at this point, so a failure that ends the job can be thrown without
      // losing work. Others are remembered and lead to the second attempt.
      if (endsTheJob(failure)) throw;
      run->lastError = failure;
    }
    checkRun(*run);
  }
  std::vector<MediaJob> jobs;
  for (const ParsedCard& card : cards) {
    auto adding = Repo::cardAdd(deckId, card.front, card.back);
    const QString id = co_await adding;
    ++run->changed;
    ++run->answered;
    if (std::optional<MediaJob> job =
            MediaJob::fromReply(id, card.raw, card.back, card.front, instructions, run->spokenQuestions))
      jobs.push_back(std::move(*job));
  }
  // There is no target to measure against; 1 is enough to make _reportText explain why no card
  // came.
  if (run->changed == 0) run->unfinished = 1;
  auto making = mediaAfterCards(run, view, deckId, jobs, action);
  co_await making;
  const int changed = run->changed;
  co_return changed;
}

// Takes its arguments by value for the same reason as askWriteBacks: they must live in the frame
// through the request.
QCoro::Task<QString> askCustom(QString deckTitle, QString instructions, std::vector<CardData> chunk,
                               AiActionRef action) {
  const QString prompt = _customPrompt(deckTitle, instructions, chunk);
  auto asking =
      Gemini::generate({textPart(prompt)}, _customEditConfig(int(chunk.size())), kTextTimeoutMs, action);
  const QString reply = co_await asking;
  co_return reply;
}

// Edits the picked cards chunk by chunk and then makes the media their replies asked for. Text
// comes first for the whole set, so a media failure does not hold back any rewriting.
QCoro::Task<int> customRun(std::shared_ptr<Run> run, AiActionRef action, QPointer<QWidget> view,
                           QString deckId, QString deckTitle, QString instructions,
                           std::vector<CardData> cards) {
  const std::shared_ptr<Run> shared = run;
  const QString deck = deckId;
  const QString title = deckTitle;
  const QString said = instructions;
  const AiActionRef context = action;
  // Shared between the apply callback, which fills it chunk by chunk, and this coroutine, which
  // passes the collected jobs on afterwards.
  auto jobs = std::make_shared<std::vector<MediaJob>>();
  Ask ask = [title, said, context](std::vector<CardData> chunk) {
    return askCustom(title, said, std::move(chunk), context);
  };
  // The final false lets an entry without text count as handled, since an instruction may ask for
  // media alone.
  Apply apply = [shared, deck, said, jobs](std::vector<CardData> chunk, QString reply) {
    return _applyCardEdits(shared, deck, std::move(chunk), std::move(reply), jobs, said, false);
  };
  auto chunks = _inChunks(shared, cards, apply, ask);
  co_await chunks;
  auto making = mediaAfterCards(shared, view, deck, *jobs, context);
  co_await making;
  // A media-only edit reports the items it made.
  const int changed = shared->changed > 0 ? shared->changed : shared->media ? shared->media->made() : 0;
  co_return changed;
}

}  // namespace

namespace {

std::optional<PickedFile> pickPdfWithDialog(QWidget* context) {
  const QString path = QFileDialog::getOpenFileName(context, QStringLiteral("Choose a PDF"), QString(),
                                                    QStringLiteral("PDF (*.pdf)"));
  // An empty path means the dialog was cancelled.
  if (path.isEmpty()) return std::nullopt;
  return PickedFile::atPath(path);
}

// Registers the reset while the program starts; the variable exists just to make that call.
[[maybe_unused]] const bool joinedAiCardsResets = ServiceResets::join("ai_cards", &resetForTests);

}  // namespace

// A variable rather than a function, so the file dialog can be replaced; resetForTests puts the
// dialog back.
std::function<std::optional<PickedFile>(QWidget*)> pickPdf = pickPdfWithDialog;

void resetForTests() {
  pickPdf = pickPdfWithDialog;
  settlingCount = 0;
  // Jobs from before the reset carry the old generation, so settled() ignores them. Otherwise they
  // would lower the count that has just been set to zero.
  ++settleGeneration;
  allSettled = std::make_shared<ui::RouteFuture::State>();
}

int settlingJobs() { return settlingCount; }

// Returns at once when no cancelled job is still running. Otherwise it waits for the state that
// settled() completes when the count reaches zero.
QCoro::Task<> _allSettled() {
  if (settlingCount == 0) co_return;
  const ui::RouteFuture waiting(allSettled);
  co_await waiting;
}

// Asks for a topic and a number of cards, then runs topicRun under the progress page. Returns the
// number of cards added, or 0 when the dialog is dismissed, the text is empty or the view has
// gone.
QCoro::Task<int> aiCardsFromTopic(QWidget* context, QString deckId) {
  const QPointer<QWidget> view(context);
  AiPromptSpec spec{
      .title = QStringLiteral("Generate cards"),
      .subtitle =
          QStringLiteral("Describe the deck you want — the AI writes the cards and adds them to this deck."),
      .hint = QStringLiteral("e.g. Spanish travel phrases"),
      .submitLabel = QStringLiteral("Generate"),
      .fieldLabel = QStringLiteral("What should the cards cover?"),
      .optional = false,
      .scope = std::nullopt,
      .suggestions = {suggestion(kSchoolIcon, "Beginner level", "Pitch it at beginner level."),
                      suggestion(kQuoteIcon, "Example sentences", "Add one example sentence to each back."),
                      kPronounceFront, kImageOnBack, kSoundOnBack},
      .initialCount = kInitialCount,
  };
  auto asking = ai_ui::showAiPromptDialog(view, spec);
  const std::optional<AiPromptResult> answer = co_await asking;
  if (!answer || answer->text.isEmpty() || !view) co_return 0;
  const QString request = answer->text;
  const int target = answer->count;
  const QString detail =
      QStringLiteral("Writing ") + _cardsLabel(target) + QStringLiteral(" from your prompt.");
  const QString deck = deckId;
  const Job job = [view, deck, request, target, detail](std::shared_ptr<Run> run, AiActionRef action) {
    // This lambda is no coroutine: it copies its captures into topicRun's parameters and returns
    // the task, so the task does not depend on the lambda staying alive.
    return topicRun(std::move(run), std::move(action), view, deck, request, target, detail);
  };
  auto running = _withProgress(view, kGeneratingTitle, QStringLiteral("Added"), job, detail);
  const int added = co_await running;
  co_return added;
}

// Lets the user pick a PDF, asks for optional instructions, reads the file and runs pdfRun. The
// bytes are read after the prompt, so dismissing the dialog costs no reading.
QCoro::Task<int> aiCardsFromPdf(QWidget* context, QString deckId) {
  const QPointer<QWidget> view(context);
  const std::optional<PickedFile> picked = pickPdf ? pickPdf(view) : std::nullopt;
  if (!picked || !view) co_return 0;
  // Rejects a large file by its listed size before the user types any instructions. A file of
  // exactly kMaxPdfBytes is still accepted.
  if (picked->size > kMaxPdfBytes) {
    _toast(view, QStringLiteral("PDF is too large (max 14 MB)."));
    co_return 0;
  }
  AiPromptSpec spec{
      .title = QStringLiteral("Cards from your PDF"),
      .subtitle = QStringLiteral("The AI reads the document and writes study cards. Add instructions to "
                                 "steer it, or leave them out."),
      .hint = QStringLiteral("e.g. Only chapters 2 and 3"),
      .submitLabel = QStringLiteral("Generate"),
      .fieldLabel = QStringLiteral("Instructions"),
      .optional = true,
      .scope = AiScopeLine{.icon = deck_ai::kPdfIcon,
                           .text = QStringLiteral("PDF ready · ") + _sizeLabel(picked->size)},
      .suggestions = {suggestion(kBookIcon, "Key terms only", "Focus on the key terms and definitions."),
                      suggestion(kQuizIcon, "Exam-style questions",
                                 "Phrase every front as an exam-style question."),
                      suggestion(kShortTextIcon, "One-sentence answers", "Keep every back to one sentence."),
                      kImageOnBack},
      .initialCount = std::nullopt,
  };
  auto asking = ai_ui::showAiPromptDialog(view, spec);
  const std::optional<AiPromptResult> answer = co_await asking;
  // Empty instructions are a valid answer here, unlike in the topic and custom prompts; pdfRun
  // then uses the plain prompt without media.
  if (!answer || !view) co_return 0;
  QByteArray bytes;
  bool unreadable = false;
  try {
    auto reading = picked->readBytes();
    bytes = co_await reading;
  } catch (const std::exception&) {
    unreadable = true;
  }
  if (!view) co_return 0;
  // The file may have changed since it was picked.
  if (unreadable) {
    _toast(view, QStringLiteral("The PDF could not be read."));
    co_return 0;
  }
  // Tests the bytes actually read, since the file can have grown while the dialog was open.
  if (bytes.size() > kMaxPdfBytes) {
    _toast(view, QStringLiteral("PDF is too large (max 14 MB)."));
    co_return 0;
  }
  const QString deck = deckId;
  const QString instructions = answer->text;
  const Job job = [view, deck, bytes, instructions](std::shared_ptr<Run> run, AiActionRef action) {
    return pdfRun(std::move(run), std::move(action), view, deck, bytes, instructions);
  };
  auto running = _withProgress(view, QStringLiteral("Reading your PDF"), QStringLiteral("Added"), job,
                               QStringLiteral("Large documents can take a minute."));
  const int added = co_await running;
  co_return added;
}

// Applies free instructions to the given cards, taking those with text on at least one side. A
// card with a back but no front is included, which aiWriteBacks would leave out.
QCoro::Task<int> aiCustomWriteBacks(QWidget* context, QString deckId, std::vector<CardData> cards,
                                    bool wholeDeck) {
  const QPointer<QWidget> view(context);
  std::vector<CardData> picked;
  for (const CardData& card : cards)
    if (!card.front.trimmed().isEmpty() || !card.back.trimmed().isEmpty()) picked.push_back(card);
  if (picked.empty()) {
    _toast(view, QStringLiteral("Nothing on these cards to work from."));
    co_return 0;
  }
  const int count = int(picked.size());
  // The count is that of the picked cards, so blank ones are not in it: a deck of 12 with 2 blank
  // cards says 10. The whole-deck wording wins even for one card.
  const QString scopeText =
      wholeDeck ? QStringLiteral("Applies to every card in this deck (") + _cardsLabel(count) + u')'
      : count == 1
          ? QStringLiteral("Applies to this card")
          : QStringLiteral("Applies to ") + QString::number(count) + QStringLiteral(" selected cards");
  AiPromptSpec spec{
      .title = QStringLiteral("Custom prompt"),
      .subtitle = QStringLiteral("Tell the AI exactly what to do — rewrite either side, or attach pictures, "
                                 "pronunciations or sounds."),
      .hint = QStringLiteral("e.g. Add a mnemonic to each back"),
      .submitLabel = QStringLiteral("Apply"),
      .fieldLabel = QStringLiteral("Instructions"),
      .optional = false,
      .scope = AiScopeLine{.icon = wholeDeck || count > 1 ? kStackIcon : kCardIcon, .text = scopeText},
      .suggestions = {suggestion(kShortTextIcon, "Shorter answers", "Make every back shorter and clearer."),
                      suggestion(kQuoteIcon, "Example sentence", "Add one example sentence to each back."),
                      kPronounceFront, kImageOnBack, kSoundOnBack},
      .initialCount = std::nullopt,
  };
  auto asking = ai_ui::showAiPromptDialog(view, spec);
  const std::optional<AiPromptResult> answer = co_await asking;
  if (!answer || answer->text.isEmpty() || !view) co_return 0;
  auto reading = Repo::docTitle(deckId);
  const QString deckTitle = co_await reading;
  // Reading the title suspends again, so the view is tested once more after the check that
  // followed the dialog.
  if (!view) co_return 0;
  const QString deck = deckId;
  const QString instructions = answer->text;
  const Job job = [view, deck, deckTitle, instructions, picked](std::shared_ptr<Run> run,
                                                                AiActionRef action) {
    return customRun(std::move(run), std::move(action), view, deck, deckTitle, instructions, picked);
  };
  auto running = _withProgress(view, QStringLiteral("Applying your prompt"), QStringLiteral("Updated"), job,
                               QStringLiteral("Working through ") + _cardsLabel(count) + u'.');
  const int changed = co_await running;
  co_return changed;
}

}  // namespace ai_cards
