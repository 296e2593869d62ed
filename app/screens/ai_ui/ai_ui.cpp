/*
 * Builds the parts that the AI dialogs have in common: buttons, colours, glyph fonts, prompt
 * editing and a centred route. The helpers keep no state of their own apart from two compiled
 * patterns. showAiProgress ties the route to the navigator found from a widget and hands back a
 * future for its closing.
 */
#include "screens/ai_ui/ai_ui.h"

#include <QtCore/QRegularExpression>
#include <cmath>

#include "screens/ai_ui/ai_progress_panel.h"
#include "ui/controls.h"
#include "ui/curves.h"
#include "ui/icons.h"
#include "ui/navigator.h"
#include "ui/theme.h"

namespace ai_ui {

ui::Button* aiPrimaryButton(const QString& label, std::function<void()> onPressed, const QString& icon,
                            QWidget* parent) {
  auto* button = new ui::Button(ui::Button::Variant::Filled, label, icon, parent);
  button->setMinimumHeight(kButtonHeight);
  // Must come before the move below, after which the parameter no longer tells whether a callback
  // was given.
  button->setEnabled(bool(onPressed));
  button->onPressed = std::move(onPressed);
  return button;
}

ui::Button* aiSecondaryButton(QWidget* context, const QString& label, std::function<void()> onPressed) {
  auto* button = new ui::Button(ui::Button::Variant::Text, label, {}, context);
  button->setMinimumHeight(kButtonHeight);
  button->onPressed = std::move(onPressed);
  return button;
}

QColor _muted(const ui::ColorRoles& scheme, double opacity) {
  QColor colour = scheme.onSurface;
  colour.setAlphaF(float(opacity));
  return colour;
}

QFont glyphFont(const QString& icon, const QFont& text) {
  // The icon font's glyphs lie in the private use area.
  const bool glyph = icon.size() == 1 && icon.at(0).unicode() >= 0xE000 && icon.at(0).unicode() <= 0xF8FF;
  // Only a single UTF-16 unit from U+E000 to U+F8FF counts as an icon glyph; ordinary symbols such
  // as the check mark keep the text font.
  if (!glyph) return text;
  // A font sized in points reports a pixel size of -1, so its points are converted at 96 per inch:
  // 12 pt becomes 16 px.
  return icons::font(text.pixelSize() > 0 ? text.pixelSize() : text.pointSizeF() * 4 / 3);
}

QString _togglePhrase(const QString& text, const QString& phrase) {
  if (!phrase.isEmpty() && text.contains(phrase)) {
    QString out = text;
    // Only the first occurrence goes, so a phrase present twice is still in the text afterwards.
    out.remove(out.indexOf(phrase), phrase.size());
    static const QRegularExpression runs(QStringLiteral("[ \\t]{2,}"));
    static const QRegularExpression beforeBreak(QStringLiteral("[ \\t]+\\n"));
    // Closes the gap the phrase left: "A cat. soft light in fog" without "soft light" becomes "A
    // cat. in fog". It works on the whole text, so runs of spaces and tabs elsewhere shrink too.
    out.replace(runs, QStringLiteral(" "));
    out.replace(beforeBreak, QStringLiteral("\n"));
    return out.trimmed();
  }
  QString head = text;
  while (!head.isEmpty() && head.back().isSpace()) head.chop(1);
  if (head.isEmpty()) return phrase;
  // A closing mark already ends the sentence, so a space is enough: "A cat!" gives "A cat! soft
  // light", while "A cat" gives "A cat. soft light".
  if (QStringLiteral(".!?;:").contains(head.back())) return head + u' ' + phrase;
  return head + QStringLiteral(". ") + phrase;
}

AiDialogRoute::AiDialogRoute(std::function<QWidget*()> builder, bool dismissible)
    : PopupRoute(std::move(builder), QColor(0, 0, 0, 138), dismissible) {}

QRect AiDialogRoute::place(const QRect& area, QSize hint) {
  // Limits each dimension separately: in a 400 by 600 area, a hint of 500 by 300 becomes 368 by
  // 300.
  const QSize size = hint.boundedTo(area.size() - QSize(32, 48));
  return QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size);
}

void AiDialogRoute::applyTransition(QWidget* page, const QRect& area, double value, double) {
  // Worked out again at each step, so the page follows changes in the area or its size hint. The
  // card starts 24 px low and rises into place as value goes to 1.
  const QRect at = place(area, page->sizeHint());
  page->setGeometry(at.translated(0, int(std::lround(24 * (1 - ui::curves::easeOutCubic(value))))));
}

ui::RouteFuture showAiProgress(QWidget* context, AiProgress& progress) {
  ui::Navigator* navigator = context ? ui::Navigator::maybeOf(context) : nullptr;
  if (!navigator) {
    // Without a navigator the future is already complete, so a caller awaiting it goes straight
    // on.
    auto none = std::make_shared<ui::RouteFuture::State>();
    ui::RouteFuture::complete(none, {});
    return ui::RouteFuture(none);
  }
  // The builder keeps only this pointer, so the job must outlive the route that may call it.
  AiProgress* shown = &progress;
  return navigator->push(
      std::make_unique<AiDialogRoute>([shown] { return new AiProgressPanel(*shown); }, false));
}

}  // namespace ai_ui
