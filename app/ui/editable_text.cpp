/*
 * Keeps shaping turned off in text editors by watching events through one filter on the
 * application object. Because the filter sits there, editors created after installation are
 * covered without registering themselves. Each polish or font change of an editor leads to a check
 * of its font, which is replaced only if the flag is missing.
 */
#include "ui/editable_text.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>

#include "base/service_resets.h"

namespace {

bool isEditor(const QObject* object) {
  return qobject_cast<const QLineEdit*>(object) || qobject_cast<const QTextEdit*>(object) ||
         qobject_cast<const QPlainTextEdit*>(object);
}

void unshape(QWidget* editor) {
  QFont font = editor->font();
  // Setting the font below sends another FontChange to the same editor; this return ends that
  // loop.
  if (font.styleStrategy() & QFont::PreferNoShaping) return;
  // Adds the flag to the strategy already set, so other preferences survive.
  font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
  editor->setFont(font);
}

class EditorFonts : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if ((type == QEvent::Polish || type == QEvent::FontChange) && isEditor(watched))
      unshape(static_cast<QWidget*>(watched));
    return false;
  }
};

EditorFonts* installed = nullptr;

}  // namespace

void editable_text::install() {
  // Without an application object this does nothing, and a later call can still install the
  // filter.
  if (installed || !QCoreApplication::instance()) return;
  installed = new EditorFonts(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(installed);
}

void editable_text::resetForTests() {
  // Destroying a QObject also removes it as an event filter.
  delete installed;
  installed = nullptr;
}

namespace {

[[maybe_unused]] const bool joinedEditableTextResets =
    ServiceResets::join("editable_text", &editable_text::resetForTests);

}  // namespace
