#pragma once
// The fixture of the share views' tests: the panes' split shell on the real
// repository and core, the real share store and client with a signed-in
// account, against the loopback share service; helpers that press the
// views' controls through the window and answer their menus and alerts.
#include <QtWidgets/QLineEdit>

#include "fake_share.h"
#include "kit/escape_stack.h"
#include "kit/glass.h"
#include "panes_fixture.h"
#include "repo/repo_internal.h"
#include "screens/share/share_chrome.h"
#include "screens/share/share_dialog.h"
#include "screens/share/share_widgets.h"
#include "share/share_client.h"
#include "ui/controls.h"
#include "ui/popups.h"
#include "ui/scroll_view.h"
#include "ui/toast.h"
#include "until.h"

using share_ui::ShareDialog;

// The Drive side as sharing needs it: a token for the signed-in user, nothing else.
class TokenSync : public SyncService {
 public:
  std::optional<QString> token = QStringLiteral("tok-ann");
  bool drive = false;
  bool hasDriveStore() override { return drive; }
  QCoro::Task<std::optional<QString>> accessToken() override {
    const std::optional<QString> copy = token;
    co_return copy;
  }
};

class ShareViewsTest : public PanesTest {
 protected:
  ShareViewsTest() {
    savedBase_ = share_api::baseAddress();
    share_api::baseAddress() = service.base();
    service.addUser("tok-ann", "ann@x.org", "Ann");
    service.addUser("tok-bob", "bob@x.org", "Bob");
    service.addUser("tok-vic", "vic@x.org", "Vic");
    storage_io::saveDriveAccount("ann@x.org", "Ann", "");
    Repo::_syncEngine = sync;
    Repo::_shareClient = std::make_shared<LiveShareClient>();
    startRepo();
    open_doc::registerScreen("note", [](const DocScreenArgs& args) {
      DocHeaderConfig config;
      config.docId = args.doc.id;
      return new HeaderScreen(config);
    });
    makeShell();
  }
  ~ShareViewsTest() override {
    window.reset();
    share_api::baseAddress() = savedBase_;
  }

  // Waits with the real event loop (the loopback service) and the frames.
  bool until(const std::function<bool()>& done) {
    return ::until([&] {
      run(2);
      return done();
    });
  }

  DocHeaderBar* openNote(const QString& id) {
    opening = watch(open_doc::openDoc(home(0), {id, "note", ""}, AppThemeKey::standardLight));
    run();
    env.pump(400);
    run();
    return find<DocHeaderBar>(0);
  }

  ShareDialog* dialog() const {
    for (QWidget* w : window->widget()->findChildren<QWidget*>())
      if (auto* d = dynamic_cast<ShareDialog*>(w)) return d;
    return nullptr;
  }
  // Opens the note and its share dialog from the header's share button.
  ShareDialog* openDialog(const QString& id) {
    DocHeaderBar* header = openNote(id);
    share_ui::HeaderShareButton* button = nullptr;
    for (QWidget* w : header ? header->findChildren<QWidget*>() : QList<QWidget*>())
      if (auto* b = dynamic_cast<share_ui::HeaderShareButton*>(w)) button = b;
    if (!button || !button->isVisible()) return nullptr;
    window->click(centre(button));
    run();
    return dialog();
  }
  template <typename T = ui::Pressable>
  T* named(const QString& name) const {
    return share_ui::findNamed<T>(dialog(), name);
  }
  // A widget of the window by its object name (the overlay's cards).
  QWidget* objectNamed(const QString& name) const { return window->widget()->findChild<QWidget*>(name); }
  void pressIn(QWidget* root, const QString& name) {
    ui::Pressable* target = share_ui::findNamed<ui::Pressable>(root, name);
    ASSERT_TRUE(target) << name.toStdString();
    window->click(centre(target));
    run();
  }
  // Wheels the dialog's body until the widget shows inside it.
  void scrollTo(QWidget* target) {
    ui::ScrollView* scroll = nullptr;
    for (QWidget* w : dialog()->findChildren<QWidget*>())
      if (auto* s = dynamic_cast<ui::ScrollView*>(w)) scroll = s;
    if (!scroll) return;
    const QRect view(scroll->mapTo(window->widget(), QPoint()), scroll->size());
    const auto at = [&] { return target->mapTo(window->widget(), target->rect().center()); };
    for (int i = 0; i < 40 && !view.contains(at()); ++i) {
      const int step = at().y() < view.top() ? 60 : -60;
      window->wheel(centre(scroll), QPoint(0, 2 * step), QPoint(0, step));
      run(2);
    }
  }
  void press(const QString& name) {
    ui::Pressable* target = named(name);
    ASSERT_TRUE(target) << name.toStdString();
    scrollTo(target);
    ASSERT_TRUE(target->isEnabled()) << name.toStdString();
    window->click(centre(target));
    run();
  }
  // The rows of the menu or the actions of the alert on top of the overlay, in order; none when another
  // card (the share or the invites dialog, with buttons of their own) is on top.
  std::vector<ui::Button*> topButtons() const {
    const auto entries = ui::Overlay::of(window->widget()).entries();
    if (entries.empty()) return {};
    QWidget* top = entries.back()->widget();
    for (QObject* child : top->children()) {
      if (const auto* menu = dynamic_cast<ui::MenuCard*>(child)) return menu->rows();
      if (const auto* alert = dynamic_cast<ui::DialogScaffold*>(child)) return alert->actions();
    }
    return {};
  }
  void chooseTop(size_t index) {
    run();
    const auto buttons = topButtons();
    ASSERT_LT(index, buttons.size());
    window->click(centre(buttons[index]));
    run();
  }
  void typeInvite(const QString& text) {
    QLineEdit* field = dialog()->inviteField();
    window->click(centre(field));
    run();
    field->selectAll();
    window->type(text);
    run();
  }
  bool idle() const { return dialog() && !dialog()->busy(); }
  int callsMatching(const QString& prefix) const {
    int n = 0;
    for (const QString& call : service.calls())
      if (call.startsWith(prefix)) ++n;
    return n;
  }
  // Files a share in the store as this device knows it.
  static void putShare(const QString& shareId, const QString& root, ShareRole mine,
                       QList<Collaborator> members = {}) {
    ShareInfo info;
    info.shareId = shareId;
    info.docId = root;
    info.myRole = mine;
    info.members = std::move(members);
    ShareStore::put(info);
  }
  bool shows(const QString& text) const { return dialog() && dialog()->texts().contains(text); }

 public:
  FakeShareService service;
  std::shared_ptr<TokenSync> sync = std::make_shared<TokenSync>();
  std::shared_ptr<TaskOutcome<void>> opening;

 private:
  QString savedBase_;
};
