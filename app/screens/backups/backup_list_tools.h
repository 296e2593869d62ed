#pragma once
// The icon buttons at the end of the backups list's header: "Select" and
// "Refresh", or while selecting, select all or none, "Delete selected" and
// "Done".
#include <QtCore/QList>
#include <QtCore/QString>
#include <functional>

#include "ui/view.h"

namespace ui {
class Button;
}

class BackupListTools : public ui::View {
 public:
  struct Tool {
    QString tooltip;  // also names the tool
    QString glyph;
    bool enabled = true;
  };
  explicit BackupListTools(QList<Tool> tools, QWidget* parent = nullptr);

  std::function<void(const QString& tooltip)> onTool;

  // The button of the tool, none when the header has no such tool.
  ui::Button* button(const QString& tooltip) const;
  QSize sizeHint() const override;

 protected:
  void layoutChildren() override;

 private:
  QList<std::pair<QString, ui::Button*>> buttons_;
};
