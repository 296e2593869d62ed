#pragma once
// The round "Add page" button in the footer after the last row, with the ring
// around it that closes as the view is pulled past its end. A click adds a
// page at once; the pull is measured by the page view, which only hands the
// button its progress (not limited to 1) and the adding and settled flags.
#include "ui/animation.h"
#include "ui/controls.h"
#include "ui/icons.h"

class SketchAddPageButton : public ui::Button {
 public:
  static constexpr int kSide = 62;
  static constexpr int kDisc = 48;
  static constexpr double kRingFadeIn = 0.12;  // of the pull, over which the ring appears
  static constexpr qint64 kSettleFadeMs = 220;
  static constexpr char16_t kPlus = icons::add;
  static constexpr char16_t kCheck = icons::check;

  explicit SketchAddPageButton(QWidget* parent = nullptr);

  void setPull(double progress, bool adding, bool settled);
  double progress() const { return progress_; }
  bool adding() const { return adding_; }
  bool settled() const { return settled_; }

  // Armed: the pull reached its threshold, or a page is being added and the glide has not ended.
  bool looksArmed() const;
  // How much of the ring is drawn, 0..1.
  double ringValue() const;
  // The ring's opacity: it fades in over the first 12 % of the pull and out once the glide settled.
  double ringOpacity() const;
  // The plus turns a quarter over the whole pull.
  double iconTurnDegrees() const;
  QSize sizeHint() const override { return {kSide, kSide}; }

 protected:
  // The ring in the rim, then the disc, grown a little while armed.
  void paintEvent(QPaintEvent* event) override;
  // The disc: outlined on the surface, filled in the primary colour while armed.
  std::optional<ui::ButtonStyle> ownStyle() const override;

 private:
  double progress_ = 0;
  bool adding_ = false;
  bool settled_ = false;
  ui::AnimationController settleFade_{kSettleFadeMs};
  Subscription settleSub_;
};
