#pragma once
// The stored order of a document's attachments: the note property
// "attOrder", a JSON array of entry ids without their key prefixes, so that
// files, linked tiles, images and recordings share one list.
#include <QCoro/QCoroTask>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace attachment_order {

// The key after its first ":"; the whole key when it has none.
QString idOf(const QString& key);

struct Arranged {
  QList<int> order;      // indexes into the given keys, in display order
  QStringList stored;    // the stored ids afterwards
  bool changed = false;  // new entries were put in front: the order is to be saved
};
// Entries missing from the stored order keep their given order and come first;
// the others follow in stored order.
Arranged arrange(const QStringList& keys, const QStringList& stored);

// The stored ids after moving the displayed entry at `from` to `to`; stored
// ids not displayed stay, at the end.
QStringList moved(const QStringList& displayedKeys, const QStringList& stored, int from, int to);

// The ids of a stored value; none when it is not a JSON list.
std::optional<QStringList> decode(const QString& text);
QString encode(const QStringList& ids);

}  // namespace attachment_order

class AttachmentOrder {
 public:
  explicit AttachmentOrder(QString docId) : docId_(std::move(docId)) {}

  const QString& docId() const { return docId_; }
  const QStringList& ids() const { return ids_; }
  bool loaded() const { return loaded_; }
  bool readOnly() const { return readOnly_; }

  QCoro::Task<> load(bool viewOnly);
  // Items of any type with a `key` member, in stored order. New entries go to the front and the order is
  // saved after the frame.
  template <typename Item>
  QList<Item> apply(const QList<Item>& items) {
    if (!loaded_) return items;
    QStringList keys;
    for (const Item& item : items) keys.append(item.key);
    const attachment_order::Arranged arranged = attachment_order::arrange(keys, ids_);
    QList<Item> out;
    for (int index : arranged.order) out.append(items[index]);
    if (arranged.changed) {
      ids_ = arranged.stored;
      saveAfterFrame();
    }
    return out;
  }
  template <typename Item>
  void move(const QList<Item>& displayed, int from, int to) {
    QStringList keys;
    for (const Item& item : displayed) keys.append(item.key);
    ids_ = attachment_order::moved(keys, ids_, from, to);
    saveNow();
  }

 private:
  void saveAfterFrame();
  void saveNow();
  QCoro::Task<> _save();

  QString docId_;
  QStringList ids_;
  bool loaded_ = false;
  bool readOnly_ = false;
};
