// The audio editor's dialog in an offscreen window, driven by real clicks
// and keys: which controls a selection enables, the keyboard's edits and
// undo, the notice when a deletion would leave nothing, and Cancel, which
// asks first only when something changed.
#include "screens/audio_editor/audio_editor_view.h"

#include <gtest/gtest.h>

#include "screens/audio_editor/audio_editor_rows.h"
#include "screens/audio_editor/nudge_field.h"
#include "screens/audio_editor/waveform_view.h"
#include "task_outcome.h"
#include "ui/controls.h"
#include "ui/test_kit/ui_test_kit.h"
#include "ui/toast.h"

namespace {

// Drives the audio editor dialog in an offscreen window with clicks and keys, then reads the
// view's widgets and state to see what changed. EditorWindow puts a plain host widget under a
// toast messenger, and show() opens the editor from that host and looks for the AudioEditorView
// among the window's children. Tests call show() first and assert that view was found, because the
// checks after it go through that pointer. Input is followed by a pump, so that the widgets have
// caught up before they are read. The outcome show() returns tells whether the dialog has closed
// and with what.
struct EditorWindow {
  explicit EditorWindow(ui::test_kit::UiEnvironment& env, QSize size = QSize(900, 700)) : env(env) {
    messenger = new ui::ToastMessenger;
    host = new QWidget;
    messenger->setChild(host);
    window = std::make_unique<ui::test_kit::TestWindow>(size, messenger);
    env.settle();
  }
  // Shows the editor on 10 s of audio at 1000 Hz.
  std::shared_ptr<TaskOutcome<std::optional<SketchRecording>>> show() {
    PreparedAudio audio;
    audio.decoded.rate = 1000;
    // 10000 samples at 1000 Hz make 10 s, and the 2000 peaks stand for 5 samples each.
    audio.decoded.samples.assign(10000, 1000);
    audio.peaks.assign(2000, 0.5f);
    audio.bytes = QByteArray(44, 'w');
    SketchRecording r;
    r.id = QStringLiteral("rec-1");
    r.title = QStringLiteral("Standup");
    auto outcome = watch(audio_editor::showAudioEditor(host, r, QStringLiteral("doc-1"), std::move(audio)));
    // This search runs before any events are pumped, so it can catch the editor while its audio is
    // not yet installed. If no editor is among the children yet, loadingFirst stays false and the
    // test that reads it fails.
    for (QWidget* child : window->widget()->findChildren<QWidget*>())
      if (auto* editor = dynamic_cast<AudioEditorView*>(child)) loadingFirst = !editor->state().installed();
    env.pump(50);
    for (QWidget* child : window->widget()->findChildren<QWidget*>())
      if (auto* editor = dynamic_cast<AudioEditorView*>(child)) view = editor;
    return outcome;
  }
  void click(const QWidget* w) {
    // A failed ASSERT leaves only this helper, not the calling test, which carries on with its
    // next line.
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());
    // The window takes clicks in its own coordinates, so the widget's centre is mapped to them
    // first.
    window->click(w->mapTo(window->widget(), QRectF(w->rect()).center()));
    env.pump(50);
  }
  ui::Button* dialogButton(const QString& text) const {
    for (QWidget* child : window->widget()->findChildren<QWidget*>()) {
      auto* b = dynamic_cast<ui::Button*>(child);
      // Matches a visible button with exactly this text that sits directly in a popup card. Cards
      // equal to the editor itself are passed over, so only a button of another dialog is found,
      // and null means no such dialog is open.
      if (b && b->isVisible() && b->text() == text && dynamic_cast<ui::PopupCard*>(b->parentWidget()) &&
          b->parentWidget() != view)
        return b;
    }
    return nullptr;
  }
  QString toast() const {
    return messenger->current() ? messenger->current()->content.text.value_or(QString()) : QString();
  }

  ui::test_kit::UiEnvironment& env;
  ui::ToastMessenger* messenger;
  QWidget* host;
  std::unique_ptr<ui::test_kit::TestWindow> window;
  AudioEditorView* view = nullptr;
  bool loadingFirst = false;  // the editor showed the loading body before the audio was installed
};

TEST(AudioEditorViewTest, ASelectionEnablesItsControlsAndKeysEditAndUndo) {
  ui::test_kit::UiEnvironment env;
  EditorWindow w(env);
  auto outcome = w.show();
  ASSERT_NE(w.view, nullptr);
  EXPECT_TRUE(w.loadingFirst);
  EXPECT_TRUE(w.view->state().installed());
  EXPECT_TRUE(w.view->waveform()->isVisible());
  EXPECT_LE(w.view->width(), 820);
  EXPECT_EQ(w.view->transport()->time()->text(), "0:00.0 / 0:10.0");
  EXPECT_FALSE(w.view->actions()->trim()->isEnabled());
  EXPECT_FALSE(w.view->actions()->restore()->isEnabled());
  EXPECT_FALSE(w.view->saveButton()->isEnabled());
  EXPECT_TRUE(w.view->selectionRow()->hint()->isVisible());

  // Shorter than 50 ms is no selection.
  w.view->waveform()->gesture().onSelect(2, 2.04);
  env.pump(20);
  EXPECT_FALSE(w.view->actions()->remove()->isEnabled());
  EXPECT_FALSE(w.view->transport()->playSelection()->isEnabled());
  EXPECT_FALSE(w.view->selectionRow()->start()->isVisible());

  // Ctrl+A selects all 10 s, which also turns the selection row from its hint to the start, end
  // and length.
  w.window->key(Qt::Key_A, Qt::ControlModifier);
  env.pump(20);
  EXPECT_TRUE(w.view->actions()->trim()->isEnabled());
  EXPECT_TRUE(w.view->selectionRow()->start()->isVisible());
  EXPECT_EQ(w.view->selectionRow()->length()->text(), "Length 10.0 s");
  // Everything selected: deleting would leave nothing.
  w.window->key(Qt::Key_Delete);
  env.pump(20);
  EXPECT_EQ(w.toast(), "That would remove all of the audio");
  EXPECT_EQ(w.view->state().total(), 10);

  // The nudge buttons move the start, and Delete cuts what is left selected.
  w.click(w.view->selectionRow()->start()->plusButton());
  EXPECT_EQ(w.view->selectionRow()->start()->value(), "0:00.1");
  // The start has moved from 0 to 0.1 s, so the selection is 0.1 to 10 s. Deleting it leaves 0.1
  // s, enough to be accepted where deleting everything was refused.
  w.window->key(Qt::Key_Backspace);
  env.pump(20);
  EXPECT_DOUBLE_EQ(w.view->state().total(), 0.1);
  EXPECT_TRUE(w.view->saveButton()->isEnabled());
  EXPECT_TRUE(w.view->actions()->restore()->isEnabled());
  EXPECT_EQ(w.view->actions()->restore()->text(), "Reset edits");
  EXPECT_EQ(w.view->status()->text(), "Result 0:00.1");
  w.window->key(Qt::Key_Z, Qt::ControlModifier);
  env.pump(20);
  EXPECT_EQ(w.view->state().total(), 10);
  EXPECT_TRUE(w.view->actions()->redo()->isEnabled());
  w.window->key(Qt::Key_Y, Qt::ControlModifier);
  env.pump(20);
  EXPECT_DOUBLE_EQ(w.view->state().total(), 0.1);
  EXPECT_FALSE(outcome->done);
}

TEST(AudioEditorViewTest, InAShortWindowTheWaveformShrinksAndSaveStaysInside) {
  ui::test_kit::UiEnvironment env;
  EditorWindow w(env, QSize(600, 500));
  w.show();
  ASSERT_NE(w.view, nullptr);
  // The dialog has to end at least 16 px above the bottom of the 500 px window.
  EXPECT_LE(w.view->geometry().bottom(), 500 - 16);
  EXPECT_LT(w.view->waveform()->height(), WaveformView::kHeight);
  EXPECT_TRUE(w.view->rect().contains(w.view->saveButton()->geometry())) << "Save is inside the dialog";
  EXPECT_TRUE(w.view->rect().contains(w.view->cancelButton()->geometry()));
}

TEST(AudioEditorViewTest, CancelAsksOnlyWhenSomethingChanged) {
  ui::test_kit::UiEnvironment env;
  {
    // The inner block destroys the first window before the second one is built on the same
    // environment.
    EditorWindow w(env);
    auto outcome = w.show();
    ASSERT_NE(w.view, nullptr);
    w.click(w.view->cancelButton());
    env.pump(50);
    ASSERT_TRUE(outcome->done);
    // The dereferenced value is the editor's own optional recording, which is empty when the
    // dialog closes without saving.
    EXPECT_FALSE(*outcome->value) << "closed at once, nothing saved";
  }
  EditorWindow w(env);
  auto outcome = w.show();
  ASSERT_NE(w.view, nullptr);
  // The view shows the whole 10 s, so the click on the waveform's centre lands near 5 s, outside 1
  // to 4 s.
  w.view->state().select(1, 4);
  w.click(w.view->waveform());  // a click outside the selection clears it
  EXPECT_FALSE(w.view->state().hasSelection());
  w.view->waveform()->gesture().onSelect(1, 4);
  env.pump(20);
  // Trimming to 1 to 4 s leaves 3 s, and this change is what makes closing ask first.
  w.click(w.view->actions()->trim());
  EXPECT_EQ(w.view->state().total(), 3);
  w.click(w.view->closeButton());
  ASSERT_NE(w.dialogButton("Keep editing"), nullptr);
  w.click(w.dialogButton("Keep editing"));
  EXPECT_FALSE(outcome->done);
  EXPECT_EQ(w.view->state().total(), 3) << "the edit stays";
  w.click(w.view->cancelButton());
  ASSERT_NE(w.dialogButton("Discard"), nullptr);
  w.click(w.dialogButton("Discard"));
  env.pump(50);
  ASSERT_TRUE(outcome->done);
  EXPECT_FALSE(*outcome->value);
}

}  // namespace
