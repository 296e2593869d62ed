/*
 * Stacks two action rows on a rounded card, moving each callback into its row and sizing the card
 * from the fixed row height.
 */
#include "screens/sketch/chrome/sketch_attach_panel.h"

#include <QtGui/QPainter>

#include "screens/sketch/chrome/sketch_panels.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {

// Space above the first row and below the second; heightFor() and layoutChildren() must both count
// it, or the rows would not fit the card.
constexpr int kAttachPad = 10;

}  // namespace

SketchAttachPanel::SketchAttachPanel(Actions actions, QWidget* parent) : ui::View(parent) {
  import_ =
      new SketchNavRow(icons::noteAdd, QStringLiteral("Import PDF"), std::move(actions.onImport), {}, this);
  export_ = new SketchNavRow(icons::download, QStringLiteral("Export as PDF"), std::move(actions.onExport),
                             {}, this);
  for (SketchNavRow* row : {import_, export_}) row->setChevron(false);
}

int SketchAttachPanel::widthIn(int available) { return sketch_panels::cardWidth(available, false); }

// The width plays no part, since both rows keep one height at any width.
int SketchAttachPanel::heightFor(int) const { return 2 * kAttachPad + 2 * sketch_panels::kRowHeight; }

void SketchAttachPanel::layoutChildren() {
  import_->setGeometry(0, kAttachPad, width(), sketch_panels::kRowHeight);
  export_->setGeometry(0, kAttachPad + sketch_panels::kRowHeight, width(), sketch_panels::kRowHeight);
}

void SketchAttachPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(ui::Theme::of(this).colors.surface);
  p.drawRoundedRect(QRectF(rect()), 24, 24);
}
