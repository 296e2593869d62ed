#pragma once
// The shared pieces of the AI dialogs: their glyphs, the primary and
// secondary buttons, the muted colour, toggling a suggested phrase in a
// prompt, the centred dialog route and the progress panel shown as a dialog.
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <functional>
#include <optional>

#include "ui/route.h"

class AiProgress;
class QWidget;
namespace ui {
class Button;
struct ColorRoles;
}  // namespace ui

namespace ai_ui {

inline const QString kSparkle = QStringLiteral("✦");
inline const QString kCheck = QStringLiteral("✓");
inline const QString kBolt = QStringLiteral("ϟ");
inline constexpr double kMutedOpacity = 0.62;
inline constexpr int kButtonHeight = 40;

// Filled, the icon before the label; disabled without a callback.
ui::Button* aiPrimaryButton(const QString& label, std::function<void()> onPressed,
                            const QString& icon = kSparkle, QWidget* parent = nullptr);
ui::Button* aiSecondaryButton(QWidget* context, const QString& label, std::function<void()> onPressed);
QColor _muted(const ui::ColorRoles& scheme, double opacity = kMutedOpacity);
// The font an entry's icon is drawn in: the icon font for one of its glyphs, else the given text font.
QFont glyphFont(const QString& icon, const QFont& text);
// Removes the phrase when the text holds it, else adds it as a sentence of its own.
QString _togglePhrase(const QString& text, const QString& phrase);

// A card centred on the navigator of the context; the barrier closes it only when dismissible.
class AiDialogRoute : public ui::PopupRoute {
 public:
  AiDialogRoute(std::function<QWidget*()> builder, bool dismissible);
  void applyTransition(QWidget* page, const QRect& area, double value, double secondary) override;
  // Centred in the area, its size hint kept 16 px from the sides and 24 from the top and bottom.
  static QRect place(const QRect& area, QSize hint);
};

// The progress panel of a job as a dialog a click outside does not close;
// completes when it closes.
ui::RouteFuture showAiProgress(QWidget* context, AiProgress& progress);

}  // namespace ai_ui
