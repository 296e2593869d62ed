#pragma once
// Local document stores: the file store of one account namespace
// (IdbStorage, one file per document under qen_store) and its twin inside
// the settings store (LocalStorage), written when the application goes away.
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <memory>
#include <optional>

#include "platform/shared_task.h"

// Document id to the document's bytes (its full update).
using DocBytesMap = QHash<QString, QByteArray>;

// A store of documents that the repository reads in bulk and empties.
class Storage {
 public:
  virtual ~Storage() = default;
  virtual QCoro::Task<DocBytesMap> loadAll() = 0;
  virtual QCoro::Task<> deleteDoc(const QString& id) = 0;
};

class LocalStorage : public Storage {
 public:
  explicit LocalStorage(const QString& ns = {});

  // Sets the settings entry of the document to the base64 of its bytes.
  void putDocSync(const QString& id, const QByteArray& bytes);
  QCoro::Task<> deleteDoc(const QString& id) override;
  // Every decodable entry under the prefix.
  QCoro::Task<DocBytesMap> loadAll() override;

  const QString& prefix() const { return prefix_; }

 private:
  QString prefix_;
};

class IdbStorage : public Storage, public std::enable_shared_from_this<IdbStorage> {
 public:
  explicit IdbStorage(const QString& ns = {});

  // Writes the document's file atomically; write and rename errors reach the
  // caller as IoError and leave the previous file untouched.
  QCoro::Task<> putDoc(const QString& id, const QByteArray& bytes);
  // Best-effort save while the application goes away: starts putDoc without
  // waiting and sets the settings copy. Never throws.
  void putDocUnload(const QString& id, const QByteArray& bytes);
  // Removes the settings copy, then the file; a missing file is no error.
  QCoro::Task<> deleteDoc(const QString& id) override;
  // Every readable document file of the store.
  QCoro::Task<DocBytesMap> loadAll() override;

  const QString& databaseName() const { return databaseName_; }
  LocalStorage& settingsCopy() { return settingsCopy_; }

 private:
  // The store directory, created with its parents on first use; the same
  // outcome (a failure included) for every later call.
  SharedTask<QString> directory();

  QString databaseName_;
  LocalStorage settingsCopy_;
  std::optional<SharedTask<QString>> directory_;
  qint64 writeSequence_ = 0;
};

namespace storage_io {

// A new file store of the namespace; nothing is touched on disk yet.
std::shared_ptr<IdbStorage> createStorage(const QString& ns = {});

}  // namespace storage_io
