// The editor's preview and Save on a temporary media store and a fake sound
// card: Play selection renders the edit once, plays from the selection's
// start and stops at its end; an edit makes the next play render again;
// closing the editor deletes the preview file. Save without a change writes
// nothing; with one it asks whether to keep the original first.
#include <gtest/gtest.h>

#include "audio/audio_player_io.h"
#include "audio_test_kit.h"
#include "platform/media_store_io.h"
#include "screens/audio_editor/audio_editor_rows.h"
#include "screens/audio_editor/audio_editor_view.h"
#include "service_test.h"
#include "ui/controls.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/toast.h"

namespace {

// Puts the real editor in a window over a temporary store and a fake sound card. Coroutines, the
// interface and worker threads each have to be moved on, which the run helpers do together.
class AudioEditorPreviewTest : public ServiceTest {
 protected:
  AudioEditorPreviewTest() {
    messenger = new ui::ToastMessenger;
    host = new QWidget;
    // The messenger wraps the host, and the editor is opened from the host, so the messenger is
    // among its ancestors.
    messenger->setChild(host);
    window = std::make_unique<ui::test_kit::TestWindow>(QSize(900, 700), messenger);
    env.settle();
  }
  // Turns are taken on both sides of the pump: pending coroutine steps may change the interface,
  // and what the interface does in those milliseconds may start further steps.
  void run(qint64 ms = 20) {
    for (int i = 0; i < 5; ++i) settleTurn();
    env.pump(ms);
    for (int i = 0; i < 5; ++i) settleTurn();
  }
  void runUntil(const std::function<bool()>& done) {
    audio_test_kit::runWorkersUntil(done, [this] { run(5); });
  }
  void click(const QWidget* w) {
    ASSERT_NE(w, nullptr);
    window->click(w->mapTo(window->widget(), QRectF(w->rect()).center()));
    run();
  }
  AudioEditorView* editor() const {
    for (QWidget* child : window->widget()->findChildren<QWidget*>())
      if (auto* view = dynamic_cast<AudioEditorView*>(child); view && view->isVisible()) return view;
    return nullptr;
  }
  // The editor has buttons too, so a match on the text is not enough: the button must sit directly
  // in a popup card that is not the editor itself.
  ui::Button* dialogButton(const QString& text) const {
    for (QWidget* child : window->widget()->findChildren<QWidget*>()) {
      auto* b = dynamic_cast<ui::Button*>(child);
      if (b && b->isVisible() && b->text() == text && dynamic_cast<ui::PopupCard*>(b->parentWidget()) &&
          b->parentWidget() != editor())
        return b;
    }
    return nullptr;
  }
  static std::optional<audio_edit::DecodedAudio> stored(const QString& id) {
    const auto read = settle(MediaStore::get(id));
    // Missing, unreadable and undecodable audio all give an empty result.
    return read->succeeded() && *read->value ? audio_edit::parseWav(**read->value) : std::nullopt;
  }

  // Declared before the window so that it is destroyed after it.
  ui::test_kit::UiEnvironment env;
  FakeSoundCard soundCard;
  ui::ToastMessenger* messenger;
  QWidget* host;
  std::unique_ptr<ui::test_kit::TestWindow> window;
};

TEST_F(AudioEditorPreviewTest, PlaySelectionStopsAtItsEndAndAnEditRendersAgain) {
  constexpr int kRate = 8000;
  PreparedAudio audio;
  audio.decoded.rate = kRate;
  audio.decoded.samples.assign(10 * kRate, 4000);
  audio.bytes = audio_edit::encodeWavMono(audio.decoded.samples, kRate);
  // The peaks are made by hand to fit the samples: 200 a second is one per 5 ms, and 4000 / 32768
  // is about 0.12.
  audio.peaks.assign(10 * 200, 0.12f);
  SketchRecording r;
  r.id = QStringLiteral("rec-1");
  auto outcome = watch(audio_editor::showAudioEditor(host, r, QStringLiteral("doc-1"), std::move(audio)));
  run();
  AudioEditorView* view = nullptr;
  for (QWidget* child : window->widget()->findChildren<QWidget*>())
    if (auto* editor = dynamic_cast<AudioEditorView*>(child)) view = editor;
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(stored(view->previewId())) << "nothing is rendered before a play";

  // Selections are in seconds here, unlike the samples and milliseconds of a save.
  view->waveform()->gesture().onSelect(2, 4);
  run();
  click(view->transport()->playSelection());
  runUntil([view] { return view->isPlaying(); });
  ASSERT_TRUE(view->isPlaying());
  const std::optional<audio_edit::DecodedAudio> preview = stored(view->previewId());
  ASSERT_TRUE(preview);
  // The preview holds the whole 10 s edit and not just the selected 2 s, so the selection is
  // played by starting and stopping inside it.
  EXPECT_EQ(preview->samples.size(), size_t(10 * kRate));
  EXPECT_EQ(view->transport()->play()->toolTip(), "Pause (Space)");
  FakeAudioOutput* device = soundCard.running();
  ASSERT_NE(device, nullptr);
  // Each pass lets the fake device play a little and then moves the clock by 100 ms. Forty passes
  // are twice the 2 s selection, so a playback that fails to stop leaves the loop and fails the
  // next check.
  for (int step = 0; step < 40 && view->isPlaying(); ++step) {
    device->play(100);
    run(100);
  }
  EXPECT_FALSE(view->isPlaying()) << "it stops at the selection's end";
  EXPECT_EQ(view->state().playhead(), 4);
  EXPECT_EQ(view->transport()->play()->toolTip(), "Play (Space)");

  // A cut makes the preview stale: the next play renders the shorter edit.
  click(view->actions()->remove());
  // Removing the selected 2 s only marks the preview as stale; the new rendering waits for the
  // next play, which then finds 10 - 2 = 8 s.
  EXPECT_TRUE(view->state().previewStale());
  click(view->transport()->play());
  runUntil([view] { return view->isPlaying(); });
  ASSERT_TRUE(view->isPlaying());
  EXPECT_EQ(stored(view->previewId())->samples.size(), size_t(8 * kRate));
  window->key(Qt::Key_Space);
  runUntil([view] { return !view->isPlaying(); });
  EXPECT_FALSE(view->isPlaying()) << "Space pauses";

  // Closing with the edit discarded deletes the preview.
  const QString previewId = view->previewId();
  // The preview's id was copied before this click, because the view may be gone by the time the
  // file is looked up.
  click(view->cancelButton());
  for (QWidget* child : window->widget()->findChildren<QWidget*>()) {
    auto* b = dynamic_cast<ui::Button*>(child);
    if (b && b->isVisible() && b->text() == u"Discard") {
      click(b);
      // Leaves the loop at once: the click may delete widgets that the list being walked still
      // points to.
      break;
    }
  }
  run(100);
  ASSERT_TRUE(outcome->done);
  // The editor finished, but with an empty result, which tells the host that there is nothing to
  // store.
  EXPECT_FALSE(*outcome->value);
  EXPECT_FALSE(settle(MediaStore::contains(previewId))->value.value_or(true));
}

TEST_F(AudioEditorPreviewTest, SaveWritesOnlyAChangeAndAsksAboutTheOriginalFirst) {
  constexpr int kRate = 16000;
  SketchRecording r;
  r.id = QStringLiteral("rec-1700000000000009");
  r.title = QStringLiteral("Standup");
  r.mime = QStringLiteral("audio/wav");
  r.dur = 4000;
  PreparedAudio audio;
  audio.decoded.rate = kRate;
  audio.decoded.samples.assign(4 * kRate, 2000);
  audio.bytes = audio_edit::encodeWavMono(audio.decoded.samples, kRate);
  audio.peaks.assign(4 * 200, 0.06f);
  r.len = audio.bytes.size();
  ASSERT_TRUE(settle(MediaStore::put(r.id, audio.bytes))->succeeded());

  // Unchanged: Save is off, and the save path closes without writing.
  auto unchanged = watch(audio_editor::showAudioEditor(host, r, QStringLiteral("doc-1"), audio));
  run();
  ASSERT_NE(editor(), nullptr);
  EXPECT_FALSE(editor()->saveButton()->isEnabled());
  // The button is disabled, so the save path is called directly to check that it too leaves an
  // unchanged recording alone.
  auto closing = watch(editor()->_save());
  run(100);
  EXPECT_TRUE(closing->succeeded());
  ASSERT_TRUE(unchanged->done);
  EXPECT_FALSE(*unchanged->value);
  // The one entry is the recording's own audio, put there above.
  EXPECT_EQ(settle(MediaStore::list())->value->size(), 1) << "nothing written";

  auto saving = watch(audio_editor::showAudioEditor(host, r, QStringLiteral("doc-1"), audio));
  run();
  AudioEditorView* view = editor();
  ASSERT_NE(view, nullptr);
  // Selects 1 s to 3 s, which Trim keeps; the saved range is therefore 1000 to 3000 ms.
  view->waveform()->gesture().onSelect(1, 3);
  run();
  click(view->actions()->trim());
  click(view->saveButton());
  // The question comes once the size of the current audio is read.
  for (int step = 0; step < 50 && !dialogButton("Don't keep"); ++step) run(20);
  // Stops the test if the question never came up within the bounded wait above.
  ASSERT_NE(dialogButton("Don't keep"), nullptr);
  click(dialogButton("Don't keep"));
  for (int step = 0; step < 50 && !saving->done; ++step) run(50);
  ASSERT_TRUE(saving->done);
  ASSERT_TRUE(*saving->value);
  const SketchRecording& saved = **saving->value;
  EXPECT_EQ(saved.segs, (audio_edit::Segments{{1000, 3000}}));
  EXPECT_EQ(saved.dur, 2000);
  // 2 s at 16000 Hz with two bytes a sample, after the 44-byte header: 64044 bytes.
  EXPECT_EQ(saved.len, 44 + 2 * 2 * kRate);
  EXPECT_FALSE(saved.orig);
  // The answer was not to keep the original, so neither the recording nor the store may hold one.
  // A failed lookup counts as present and fails the check.
  EXPECT_FALSE(settle(MediaStore::contains(r.origMediaId()))->value.value_or(true));
  EXPECT_EQ(editor(), nullptr) << "the editor closed";
}

}  // namespace
