/*
 * Shows a modal card with the current step's text over a linear bar while a PDF is exported.
 * open() builds, centres and shows the card; setStep() then passes each step to the body, and
 * Cancel sets a flag and closes the card.
 */
#include "screens/sketch/sketch_export_progress.h"

#include <QtGui/QPainter>
#include <algorithm>

#include "ui/controls.h"
#include "ui/theme.h"

// The step's words over a linear bar.
class SketchExportProgress::Body : public ui::View {
 public:
  // The text height and the gap place both the text and the bar, and the size hint adds them up.
  static constexpr int kTextHeight = 24;
  static constexpr int kGap = 12;

  Body() {
    bar_ = new ui::ProgressIndicator(ui::ProgressIndicator::Shape::Linear, this);
    bar_->setValue(0.0);
  }
  void setStep(const QString& text, double done) {
    text_ = text;
    setAccessibleName(text);
    // Progress outside 0 to 1 is cut to the nearest end, so 1.2 shows as a full bar and done()
    // then reports the clamped value.
    bar_->setValue(std::clamp(done, 0.0, 1.0));
    update();
  }
  std::optional<double> done() const { return bar_->value(); }
  QSize sizeHint() const override { return {280, kTextHeight + kGap + bar_->sizeHint().height()}; }

 protected:
  void layoutChildren() override {
    bar_->setGeometry(0, kTextHeight + kGap, width(), bar_->sizeHint().height());
  }
  void paintEvent(QPaintEvent*) override {
    const ui::Theme& theme = ui::Theme::of(this);
    QPainter p(this);
    p.setPen(theme.colors.onSurfaceVariant);
    p.setFont(theme.text.bodyMedium.font());
    p.drawText(QRectF(0, 0, width(), kTextHeight), Qt::AlignLeft | Qt::AlignVCenter, text_);
  }

 private:
  ui::ProgressIndicator* bar_ = nullptr;
  QString text_;
};

SketchExportProgress::SketchExportProgress() : ui::DialogScaffold(QStringLiteral("Exporting PDF")) {
  body_ = new Body;
  setBody(body_);
  addAction(QStringLiteral("Cancel"), ui::Button::Variant::Text, [this] {
    // The flag is set before closing, so code that runs on the close already sees it.
    cancelled_ = true;
    close();
  });
}

// The returned pointer turns null once the card is destroyed, so check it before each use.
QPointer<SketchExportProgress> SketchExportProgress::open(QWidget* anchor) {
  auto* card = new SketchExportProgress;
  ui::openModalCard(anchor, card, false);
  const QRect window = anchor->window()->rect();
  // At least 24 pixels stay free on each side: a window 300 wide limits the card to 252. The
  // height is asked for this final width, since text may wrap.
  const int width = std::min(card->sizeHint().width(), window.width() - 48);
  const QSize size(width, std::min(card->heightForWidth(width), window.height() - 48));
  card->setGeometry(QRect(window.center() - QPoint(size.width() / 2, size.height() / 2), size));
  card->show();
  return card;
}

void SketchExportProgress::setStep(const QString& text, double done) {
  text_ = text;
  body_->setStep(text, done);
}

std::optional<double> SketchExportProgress::done() const { return body_->done(); }
