// The images, speech and sounds an AI card job's replies ask for: read from
// the reply objects, made by two workers once every card is written, and
// attached to the cards' sides.
#include <stdexcept>

#include "repo/repo.h"
#include "screens/cards/ai_cards.h"
#include "screens/cards/card_media.h"

namespace ai_cards {

namespace {

// An image goes to the side's images list, while speech and sound both go to its audio list and
// differ in which Gemini call makes the bytes.
enum class MediaKind { image, speech, sound };

// One card's side and what the job asks for on it.
struct SideAsk {
  MediaKind kind;
  bool back;
  std::optional<QString> text;
  std::optional<QString> language;
};

// State shared by the workers of one media run. It is held by shared_ptr, so a worker still
// suspended in a request keeps the deck id, the jobs and the counters alive. run->media must be
// set before result() or halted() is called, since both dereference it.
struct MediaWork {
  QString deckId;
  std::vector<MediaJob> jobs;
  size_t next = 0;
  int finished = 0;
  std::shared_ptr<Run> run;
  AiActionRef action;
  std::exception_ptr error;  // a card's media could not be read or stored: the run fails

  MediaResult& result() { return *run->media; }
  // Checked before a card is taken and again before a step, so a stop or a cancel also skips the
  // remaining steps of a card already begun. What that card got before then is still stored.
  bool halted() const { return error || run->media->stopped || run->progress->cancelled(); }
};

// Turns a failed step into a count and a message instead of letting it end the run. A kind that
// stopsBatch accepts also sets stopped, which halted() reads, so both workers take no further
// cards; after other failures the next step is tried.
void failWith(MediaResult& result, const std::exception_ptr& error) {
  ++result.failed;
  try {
    std::rethrow_exception(error);
  } catch (const GeminiException& failure) {
    result.lastError = gemini::aiFailureMessage(failure);
    if (gemini_models::stopsBatch(failure.kind)) result.stopped = true;
  } catch (const std::exception& failure) {
    result.lastError = QString::fromUtf8(failure.what());
  } catch (...) {
    result.lastError = QStringLiteral("unknown error");
  }
}

// Stores the bytes with the title as the file's name and hands back the recording; putting it on a
// side is left to the caller.
QCoro::Task<SketchRecording> attachAudio(QString deckId, QByteArray bytes, QString mime, QString title) {
  audio_tools_io::DeviceFile file{.bytes = bytes, .mime = mime, .name = title};
  auto storing = card_data::storeCardAudio(file, deckId);
  SketchRecording recording = co_await storing;
  co_return recording;
}

// One step: true when it attached something to the side.
QCoro::Task<bool> makeOne(std::shared_ptr<MediaWork> work, SideAsk ask, CardSide* side) {
  // A step that was not asked for, or that comes after a halt, returns without counting as failed.
  if (!ask.text || work->halted()) co_return false;
  MediaResult& result = work->result();
  const QString text = *ask.text;
  try {
    switch (ask.kind) {
      case MediaKind::image: {
        // Tested before the request, so a full side costs no generation. It counts as a failed
        // item and leaves stopped alone, so the card's speech and sounds go on.
        if (side->images.size() >= card_data::kMaxImagesPerSide) {
          ++result.failed;
          result.lastError = QStringLiteral("image limit reached");
          co_return false;
        }
        auto asking = Gemini::generateImage(text, work->action);
        const Gemini::Media image = co_await asking;
        auto storing = card_data::storeCardImage(image.bytes, work->deckId);
        const QString id = co_await storing;
        side->images.append(id);
        ++result.images;
        co_return true;
      }
      case MediaKind::speech: {
        auto asking = Gemini::speak(text, ask.language, work->action);
        const QByteArray wav = co_await asking;
        // The number in the title comes from the whole audio list, which speech and sounds share:
        // on a side without audio the speech becomes "Audio 1" and the sound after it "Sound 2".
        auto attaching = attachAudio(work->deckId, wav, QStringLiteral("audio/wav"),
                                     QStringLiteral("Audio ") + QString::number(side->audio.size() + 1));
        const SketchRecording recording = co_await attaching;
        side->audio.append(recording);
        ++result.speeches;
        co_return true;
      }
      case MediaKind::sound: {
        auto asking = Gemini::soundEffect(text, work->action);
        const Gemini::Media sound = co_await asking;
        auto attaching = attachAudio(work->deckId, sound.bytes, sound.mimeType,
                                     QStringLiteral("Sound ") + QString::number(side->audio.size() + 1));
        const SketchRecording recording = co_await attaching;
        side->audio.append(recording);
        ++result.sounds;
        co_return true;
      }
    }
  } catch (...) {
    failWith(result, std::current_exception());
  }
  co_return false;
}

// A card's six steps in order; what was made is stored in one write.
QCoro::Task<> makeCardMedia(std::shared_ptr<MediaWork> work, MediaJob job) {
  auto reading = Repo::cardMedia(work->deckId, job.cardId);
  CardExtras extras = CardExtras::parse(co_await reading);
  // Written back whole as it was stored: what is added to its sides would be lost.
  if (!extras.unread.isEmpty()) throw std::runtime_error("the card's media could not be read");
  const std::vector<SideAsk> asks{
      {MediaKind::image, false, job.frontImagePrompt, std::nullopt},
      {MediaKind::image, true, job.backImagePrompt, std::nullopt},
      {MediaKind::speech, false, job.frontSpeech, job.frontLanguage},
      {MediaKind::speech, true, job.backSpeech, job.backLanguage},
      {MediaKind::sound, false, job.frontSound, std::nullopt},
      {MediaKind::sound, true, job.backSound, std::nullopt},
  };
  bool changed = false;
  for (const SideAsk& ask : asks) {
    // The step gets a pointer into extras, which lives in this coroutine's frame and so stays
    // valid while the step is suspended.
    auto making = makeOne(work, ask, &extras.side(ask.back));
    if (co_await making) changed = true;
  }
  // With no step successful the stored media is left untouched.
  if (!changed) co_return;
  auto writing = Repo::cardSetMedia(work->deckId, job.cardId, extras.encode());
  co_await writing;
}

QCoro::Task<> mediaWorker(std::shared_ptr<MediaWork> work) {
  while (!work->halted() && work->next < work->jobs.size()) {
    // No co_await stands between the bounds check and the increment, so two workers taking turns
    // on one thread cannot pick the same card.
    const MediaJob job = work->jobs[work->next++];
    try {
      auto making = makeCardMedia(work, job);
      co_await making;
    } catch (...) {
      // The first error is kept and makes halted() true, which ends the other worker at its next
      // check. _generateCardMedia rethrows it later.
      if (!work->error) work->error = std::current_exception();
      co_return;
    }
    // Counts cards gone through, not items made: a card whose image failed is finished too, and
    // the failure shows in the result's failed count.
    ++work->finished;
    _mediaStep(*work->run->progress, work->finished, int(work->jobs.size()));
  }
}

}  // namespace

// Makes absent and blank text the same, so the callers need to test for just one case.
std::optional<QString> MediaJob::_clean(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  QString trimmed = text->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

// Builds a card's job from its reply object, or nothing when no image, speech or sound is left
// after cleaning; a language by itself is not enough. mendAudioDirective has the last word on
// speech and sound. A card whose question was dropped on both sides raises spokenQuestions by one,
// not two. The _textField call throws when a field is present but not text.
std::optional<MediaJob> MediaJob::fromReply(const QString& cardId, const stored_json::Value& object,
                                            const QString& back, const QString& front,
                                            const QString& instructions, int& spokenQuestions) {
  const auto field = [&object](QStringView name) { return _clean(_textField(object, name)); };
  const gemini_models::AudioDirective frontAudio = gemini_models::mendAudioDirective(
      back, front, instructions, field(u"front_sound"), field(u"front_speak_text"));
  const gemini_models::AudioDirective backAudio = gemini_models::mendAudioDirective(
      back, front, instructions, field(u"back_sound"), field(u"back_speak_text"));
  if (frontAudio.questionDropped || backAudio.questionDropped) ++spokenQuestions;
  MediaJob job{.cardId = cardId,
               .frontImagePrompt = field(u"front_image_prompt"),
               .backImagePrompt = field(u"back_image_prompt"),
               .frontSpeech = _clean(frontAudio.speak),
               .backSpeech = _clean(backAudio.speak),
               .frontLanguage = field(u"front_speak_language"),
               .backLanguage = field(u"back_speak_language"),
               .frontSound = _clean(frontAudio.sound),
               .backSound = _clean(backAudio.sound)};
  if (!job.frontImagePrompt && !job.backImagePrompt && !job.frontSpeech && !job.backSpeech &&
      !job.frontSound && !job.backSound)
    return std::nullopt;
  return job;
}

void _mediaStep(AiProgress& progress, int done, int total) {
  progress.update(kMediaTitle, kMediaDetail, done, total);
}

QCoro::Task<MediaResult> _generateCardMedia(QString deckId, std::vector<MediaJob> jobs,
                                            std::shared_ptr<Run> run, AiActionRef action) {
  // Set before the first worker starts, because halted() and result() read it.
  run->media.emplace();
  auto work = std::make_shared<MediaWork>();
  work->deckId = deckId;
  work->jobs = std::move(jobs);
  work->run = run;
  work->action = action;
  const int n = int(work->jobs.size());
  _mediaStep(*run->progress, 0, n);
  std::vector<QCoro::Task<>> workers;
  // A QCoro task runs at once up to its first suspension, so the workers overlap although they are
  // awaited in turn below. With a single job just one is started.
  for (int i = 0; i < std::min(kMediaWorkers, n); ++i) workers.push_back(mediaWorker(work));
  for (QCoro::Task<>& worker : workers) co_await worker;
  // Thrown after the last worker has ended, so none is still writing media when the run fails.
  if (work->error) std::rethrow_exception(work->error);
  // For example, 10 jobs with 7 finished leave 3, which _reportText tells as cards left without
  // media if the batch was stopped.
  run->media->left = n - work->finished;
  MediaResult result = *run->media;
  co_return result;
}

}  // namespace ai_cards
