/*
 * Fades a panel between opacity 1 and 0 by driving a graphics effect from an animation. The panel
 * is looked up afresh in each apply, so one that was replaced picks up the current value at the
 * next call.
 */
#include "screens/note/note_panel_fade.h"

#include <QGraphicsOpacityEffect>
#include <QWidget>

#include "ui/curves.h"

NotePanelFade::NotePanelFade(std::function<QWidget*()> panel) : panel_(std::move(panel)) {
  fade_.setValue(1);
  fadeSub_ = fade_.listen([this] { apply(); });
}

void NotePanelFade::setHidden(bool hidden) {
  hidden_ = hidden;
  fade_.animateTo(hidden_ ? 0 : 1, kFadeMs, ui::curves::easeInOut);
  apply();
}

void NotePanelFade::apply() {
  QWidget* panel = panel_();
  if (!panel) return;
  auto* effect = dynamic_cast<QGraphicsOpacityEffect*>(panel->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(panel);
    panel->setGraphicsEffect(effect);
  }
  effect->setOpacity(fade_.value());
  // At full opacity the effect is switched off, so the panel paints directly rather than through
  // an offscreen image.
  effect->setEnabled(fade_.value() < 1);
  // Faded out, the panel lets the pointer through to the note.
  if (panel->testAttribute(Qt::WA_TransparentForMouseEvents) == hidden_) return;
  panel->setAttribute(Qt::WA_TransparentForMouseEvents, hidden_);
  for (QWidget* child : panel->findChildren<QWidget*>())
    child->setAttribute(Qt::WA_TransparentForMouseEvents, hidden_);
}
