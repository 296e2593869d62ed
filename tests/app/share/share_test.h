#pragma once
// Base fixture of the share client's tests: the real core (the qenlib of
// this build), the settings store, a loopback share service as the share
// service's base address, and devices whose bridges keep their documents in
// the core under a prefix of their own.
#include <gtest/gtest.h>

#include <QtCore/QHash>

#include "bridge/native_lib.h"
#include "bridge/qen.h"
#include "built_paths.h"
#include "fake_share.h"
#include "platform/kv_io.h"
#include "service_test.h"
#include "share/share_client.h"
#include "share/share_room.h"
#include "until.h"

// One device of a user: its token, its account and its documents.
struct Device {
  QString prefix{};
  QString token{};
  DriveAccount account{};
  qint64 clientId = 0;
  bool signedIn = true;
  QHash<QString, qint64> authored{};
  QStringList log{};            // what reached the repository's side
  QSet<QString> sharedMedia{};  // the media files its shared documents refer to

  QString core(const QString& id) const { return prefix + id; }

  // Creates a note as this device's client and writes text into it.
  void writeNote(const QString& id, const QString& text) const {
    qen::setClientId(double(clientId));
    if (!qen::docExists(core(id))) qen::createDoc(core(id), QStringLiteral("note"), 1000);
    qen::noteSetText(core(id), text, 1000);
  }
  QString text(const QString& id) const {
    return qen::docExists(core(id)) ? qen::noteText(core(id)) : QString();
  }

  ShareBridge bridge() {
    ShareBridge b;
    b.accessToken = [this]() -> QCoro::Task<std::optional<QString>> {
      if (!signedIn) co_return std::nullopt;
      // A copy: GCC 12 moves from a member named in co_return.
      const QString copy = token;
      co_return copy;
    };
    b.savedAccount = [this]() -> std::optional<DriveAccount> {
      if (!signedIn) return std::nullopt;
      return account;
    };
    b.syncAllowed = [this] { return signedIn; };
    b.inkQuiet = [] { return true; };
    b.exportDoc = [this](const QString& id) { return qen::docExport(core(id)); };
    b.stateVector = [this](const QString& id) { return qen::docStateVector(core(id)); };
    b.diff = [this](const QString& id, const QByteArray& sv) { return qen::docDiff(core(id), sv); };
    b.deviceClientId = [this] { return clientId; };
    b.authoredAt = [this](const QString& id) -> std::optional<qint64> {
      const auto it = authored.constFind(id);
      if (it == authored.cend()) return std::nullopt;
      return *it;
    };
    b.authoredSent = [this](const QString& id, qint64 ms) {
      log.append(QStringLiteral("authoredSent ") + id + u' ' + QString::number(ms));
      if (authored.value(id, ms + 1) <= ms) authored.remove(id);
    };
    b.applyRemote = [this](const QString& id, const QList<QByteArray>& updates) {
      // The document is created under this device's client, as the repository would.
      qen::setClientId(double(clientId));
      for (const QByteArray& update : updates) qen::docImport(core(id), update);
      log.append(QStringLiteral("applyRemote ") + id);
    };
    b.shareRemoved = [this](const QString& root) { log.append(QStringLiteral("shareRemoved ") + root); };
    b.docsChanged = [this](const QString& root, const QStringList& added, const QStringList& removed) {
      log.append(QStringLiteral("docsChanged ") + root + u' ' + added.join(u',') + u'/' + removed.join(u','));
    };
    b.rebaseline = [this](const QString& root, const QStringList& ids) -> QCoro::Task<> {
      log.append(QStringLiteral("rebaseline ") + root + u' ' + ids.join(u','));
      co_return;
    };
    b.sharesMedia = [this](const QString&, const QString& mediaId) { return sharedMedia.contains(mediaId); };
    return b;
  }
};

class ShareTest : public ServiceTest {
 protected:
  ShareTest() {
    qputenv(NativeLib::kLibraryDirVariable, built_paths::bytesOf(QEN_REAL_DIR));
    EXPECT_TRUE(watch(KV::init())->succeeded());
    EXPECT_TRUE(settle(NativeLib::instance().init())->succeeded());
    // The core outlives a test: every test starts without documents.
    for (const QString& id : qen::listDocIds()) qen::docRemove(id);
    savedBase_ = share_api::baseAddress();
    share_api::baseAddress() = service.base();
    service.addUser(ann.token, ann.account.email, ann.account.name);
    service.addUser(bob.token, bob.account.email, bob.account.name);
    service.addUser(vic.token, vic.account.email, vic.account.name);
    ShareStore::load({});
  }
  ~ShareTest() override {
    ShareSync::resetForTests();
    NativeLib::resetForTests();
    share_api::baseAddress() = savedBase_;
    qunsetenv(NativeLib::kLibraryDirVariable);
  }

  template <typename T>
  static std::shared_ptr<TaskOutcome<T>> run(QCoro::Task<T>&& task) {
    return fakes::finish(std::move(task));
  }

  static int shareStatus(const std::exception_ptr& error) {
    try {
      std::rethrow_exception(error);
    } catch (const ShareException& e) {
      return e.status();
    } catch (...) {
      return -1;
    }
  }
  static QString shareMessage(const std::exception_ptr& error) {
    try {
      std::rethrow_exception(error);
    } catch (const ShareException& e) {
      return e.message();
    } catch (...) {
      return QStringLiteral("(not a share error)");
    }
  }

  static ShareInfo shareOf(const QString& shareId, const QString& root, ShareRole role,
                           const QList<Collaborator>& members = {}, const QStringList& docs = {}) {
    ShareInfo info;
    info.shareId = shareId;
    info.docId = root;
    info.myRole = role;
    info.members = members;
    info.docIds = docs;
    return info;
  }
  static Collaborator member(const QString& email, ShareRole role, bool pending = false) {
    Collaborator c;
    c.email = email;
    c.role = role;
    c.pending = pending;
    return c;
  }

  FakeShareService service;
  Device ann{QStringLiteral("a:"),
             QStringLiteral("tok-ann"),
             {QStringLiteral("ann@x.org"), QStringLiteral("Ann"), QStringLiteral("https://p/ann")},
             1001};
  Device bob{QStringLiteral("b:"),
             QStringLiteral("tok-bob"),
             {QStringLiteral("bob@x.org"), QStringLiteral("Bob"), {}},
             2002};
  Device vic{QStringLiteral("v:"),
             QStringLiteral("tok-vic"),
             {QStringLiteral("vic@x.org"), QStringLiteral("Vic"), {}},
             3003};

 private:
  QString savedBase_;
};
