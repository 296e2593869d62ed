/*
 * Turns a list of tools into a row of icon buttons of one size and reports a press through onTool,
 * with the tool's tooltip as its name.
 */
#include "screens/backups/backup_list_tools.h"

#include "ui/controls.h"

namespace {

constexpr int kSize = 36;
constexpr int kToolsGap = 4;

}  // namespace

BackupListTools::BackupListTools(QList<Tool> tools, QWidget* parent) : View(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  for (const Tool& tool : tools) {
    auto* button = new ui::Button(ui::Button::Variant::Icon, QString(), tool.glyph, this);
    button->setToolTip(tool.tooltip);
    button->setEnabled(tool.enabled);
    const QString name = tool.tooltip;
    // The name is captured by copy because the press comes long after the loop; onTool is looked
    // up at the press, so it may be set after construction.
    button->onPressed = [this, name] {
      if (onTool) onTool(name);
    };
    buttons_.append({tool.tooltip, button});
  }
}

ui::Button* BackupListTools::button(const QString& tooltip) const {
  for (const auto& [name, button] : buttons_)
    if (name == tooltip) return button;
  return nullptr;
}

QSize BackupListTools::sizeHint() const {
  const int n = int(buttons_.size());
  // Three tools need 3 * 36 + 2 * 4 = 116; the max keeps an empty list from giving a negative
  // width.
  return QSize(n * kSize + std::max(0, n - 1) * kToolsGap, kSize);
}

void BackupListTools::layoutChildren() {
  int x = 0;
  for (const auto& entry : buttons_) {
    entry.second->setGeometry(x, (height() - kSize) / 2, kSize, kSize);
    x += kSize + kToolsGap;
  }
}
