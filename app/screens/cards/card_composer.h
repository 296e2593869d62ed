#pragma once
// The dialog in which a new card is written. It edits the new card's own text
// controllers, so every keystroke reaches the card while the dialog is open,
// and it ends with where the card goes in the deck, or that it is discarded.
#include <QCoro/QCoroTask>
#include <QtCore/QPointer>
#include <functional>

#include "base/observable.h"
#include "screens/cards/recording_slide_out.h"
#include "ui/animation.h"
#include "ui/navigator.h"
#include "ui/popups.h"

class FindableTextController;
class TextEditor;
namespace ui {
class Button;
}

enum class ComposerOutcome { top, below, middle, bottom, keep, discard };

struct ComposerArgs {
  FindableTextController* frontCtl = nullptr;
  FindableTextController* backCtl = nullptr;
  bool hasSelection = false;
  int cardCount = 0;
  bool sideBySide = false;
  double frontPct = 50;
  std::function<void(bool back)> onTextChanged;
  std::function<void()> onSwap;
  std::function<QCoro::Task<>()> onAi;
  std::function<QCoro::Task<>(bool back)> onAttach;
  // While a card recording runs: shows or hides its controls.
  std::function<void(bool back)> onToggleRecording;
  // The deck screen's card recording; the composer listens to its tick and to the two flags.
  CardRecControls recControls;
  Observable<bool>* recordingActive = nullptr;
  Observable<bool>* recControlsShown = nullptr;
  // The media strip of a side, built and kept live by the deck screen; the composer takes it over.
  std::function<QWidget*(bool back)> sideMedia;
  // Changes whenever the card's media do, so the composer makes room for its strips.
  Observable<int>* mediaRevision = nullptr;
};

class CardComposer : public ui::PopupCard, private ui::NavigatorObserver {
 public:
  static constexpr int kMaxWidth = 700;
  static constexpr int kWideFooter = 520;
  static constexpr qint64 kToolsMs = 180;  // "Swap" and "AI" giving way to the recording's controls

  explicit CardComposer(ComposerArgs args, QWidget* parent = nullptr);
  ~CardComposer() override;
  QSize sizeHint() const override;

  bool empty() const { return _empty; }
  bool backFocused() const { return _backFocused; }
  TextEditor* editor(bool back) const { return back ? back_ : front_; }
  // The placement buttons shown, in order, by label.
  QList<ui::Button*> placements() const { return placements_; }
  ui::Button* swapPill() const { return swap_; }
  ui::Button* aiPill() const { return ai_; }
  // "Attach", or while a recording runs the recording pill with its elapsed time.
  ui::Button* mediaPill() const { return media_; }
  RecordingSlideOut* slideOut() const { return slideOut_; }
  QWidget* sideMedia(bool back) const { return back ? backMedia_ : frontMedia_; }
  QString caption() const;
  // The front column's width for a body of the given width.
  static double frontWidth(double bodyWidth, double frontPct);

  void _onTyped(bool back);
  void _focusSide(bool back);
  // While a window opened on the pane's navigator (attachments, an image, the AI) is in front, the dialog
  // and its barrier step aside; they come back when it closes.
  void stepAsideFor(ui::Navigator* navigator);
  // Centred in its window at the height it asks for, at most the window's less a margin.
  void fitInWindow();

 protected:
  void layoutChildren() override;
  void paintEvent(QPaintEvent* event) override;
  // Tab and Shift+Tab go from one side to the other; Ctrl+Enter adds the card.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void didPush(ui::Route&, ui::Route*) override { followPane(); }
  void didPop(ui::Route&, ui::Route*) override { followPane(); }
  void didRemove(ui::Route&, ui::Route*) override { followPane(); }
  void followPane();
  TextEditor* makeEditor(bool back);
  ui::Button* placement(const QString& label, ComposerOutcome outcome, bool primary);
  void syncEnabled();
  void _syncToolbar();
  bool recording() const;
  double mediaHeight(bool back) const;
  // A side's box; `withMedia` false leaves out its media strip.
  QRectF column(bool back, bool withMedia = true) const;

  ComposerArgs args_;
  QPointer<ui::Navigator> paneNav_;
  ui::Route* base_ = nullptr;  // the pane's top route when the dialog opened
  bool _empty = true;
  bool _backFocused = false;
  TextEditor* front_;
  TextEditor* back_;
  double frontHeight_ = 24, backHeight_ = 24;
  ui::Button* discard_;
  QWidget* tools_;  // "Swap" and "AI", clipped to their strip's animated width
  ui::Button* swap_;
  ui::Button* ai_;
  ui::AnimationController toolsShown_{kToolsMs};
  double toolsTarget_ = 1;
  ui::Button* media_;
  RecordingSlideOut* slideOut_;
  QWidget* frontMedia_ = nullptr;
  QWidget* backMedia_ = nullptr;
  QList<ui::Button*> placements_;
  ui::Button* primary_ = nullptr;
  // Where Ctrl+Enter puts the card: the primary placement's, else the end of the deck.
  ComposerOutcome primaryOutcome_ = ComposerOutcome::bottom;
};

namespace card_composer {
// Shows the composer over a dimming barrier; a dismissed dialog gives keep.
QCoro::Task<ComposerOutcome> showCardComposer(QWidget* context, ComposerArgs args);
}  // namespace card_composer
