#pragma once
// The small views that screens put on and around attachment entries: the
// compact pill of an entry, the pin button (with a locate button while the
// entry is pinned), the card-side flip button, and picking a document to
// link to.
#include <QCoro/QCoroTask>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <functional>
#include <optional>

#include "repo/doc_preview.h"
#include "screens/panes/players/sketch_audio_views.h"
#include "tasks/task_media.h"
#include "ui/controls.h"
#include "ui/icons.h"
#include "ui/pressable.h"

// A 40 px tool button: an icon, tinted while active; inactive without an action.
class AttachmentToolButton : public ui::Button {
 public:
  AttachmentToolButton(char16_t icon, QString tooltip, std::function<void()> onTap, bool active = false,
                       QWidget* parent = nullptr);
  char16_t icon() const { return icon_; }
  bool active() const { return active_; }

 protected:
  // A disc 2 pixels inside the edge, tinted when active.
  std::optional<ui::ButtonStyle> ownStyle() const override;

 private:
  char16_t icon_;
  bool active_;
};

// A stadium with a round mark and a label; with a remove action, a close mark after the label.
class AttachmentPill : public ui::Button {
 public:
  struct Config {
    char16_t icon = icons::attach;
    std::optional<AudioIcon> audioIcon;  // a player's mark in place of the icon
    QColor colour;
    QString label;
    std::function<void()> onTap;
    std::function<void()> onLongPress;
    std::function<void()> onRemove;
    QString removeTooltip = QStringLiteral("Remove");
    bool large = false;
    double maxLabelWidth = 160;
  };
  explicit AttachmentPill(Config config, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  const Config& config() const { return config_; }
  // The label as shown ("Untitled" for a blank one).
  QString shownLabel() const;
  QWidget* removeMark() const { return remove_; }

 protected:
  void layoutChildren() override;
  // A stadium in a faint on-surface tint; the mark is a disc in the entry's colour holding its icon.
  std::optional<ui::ButtonStyle> ownStyle() const override;

 private:
  double height_() const { return config_.large ? 36 : 28; }
  double mark() const { return config_.large ? 26 : 20; }
  double labelWidth() const;

  Config config_;
  ui::Pressable* remove_ = nullptr;
};

namespace attachments_window {

// The ink of the details of the window's and the pills' texts.
QColor detailInk(const QWidget* widget);
// The pill of an entry: a linked tile's kind and live title, a file's type mark and name.
AttachmentPill* attachmentEntryPill(const QWidget* context, const MediaEntry& entry,
                                    std::function<void()> onTap, bool large = false,
                                    double maxLabelWidth = 160, std::function<void()> onLongPress = {});

inline const QString kLocateTooltip = QStringLiteral("Show where it’s pinned");
// The pin button (inactive without a toggle, as for a view-only document); while
// pinned and given `onLocate`, a locate button comes first.
QWidget* attachmentPinButton(std::function<void()> onToggle, bool pinned, const QString& tooltip,
                             const QString& locateTooltip = kLocateTooltip,
                             std::function<void()> onLocate = {});
// Moves an entry to the other side of a card; shows the side it is on.
QWidget* attachmentFlipButton(bool onBack, std::function<void()> onTap);

// The picker of a document to link to; installed by the home, which owns the tile picker.
using DocLinkPicker =
    std::function<QCoro::Task<std::optional<DocSummary>>(QWidget* context, QString askingId)>;
void setDocLinkPicker(DocLinkPicker picker);
// A link to a document other than `currentId`, or none when nothing was picked.
QCoro::Task<std::optional<DocLink>> pickTileLink(QWidget* context, QString currentId);

}  // namespace attachments_window
