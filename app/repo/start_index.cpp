/*
 * Turns a map of document ids to entries into bytes and back, and ties each entry to the bytes it
 * describes through size and digest. An index file is a magic line, a serialized body and a keyed
 * mark over both; heads files use the same format with one entry. A log opens with the mark of its
 * file, so a caller decodes the file first and then lets applyLog change the resulting entries.
 * Nothing here touches storage: callers pass byte arrays and the key in and get results back.
 */
#include "repo/start_index.h"

#include <QtCore/QDataStream>
#include <QtCore/QIODevice>
#include <QtCore/QMessageAuthenticationCode>
#include <QtCore/QtEndian>
#include <cstring>

#include "repo/record_log.h"

namespace start_index {

namespace {

const QByteArray kIndexMagic = QByteArrayLiteral("qen-start-index 1\n");
constexpr auto kIndexMacAlgorithm = QCryptographicHash::Blake2b_256;
// Must equal the output length of the algorithm above, 256 bits or 32 bytes, since the mark is cut
// off the file's end by this count.
constexpr qsizetype kIndexMacSize = 32;
// Fixed so that writer and reader agree on the layout whichever Qt they are built with; changing
// it alters the bytes of files and log records alike.
constexpr auto kIndexStreamVersion = QDataStream::Qt_6_0;

constexpr quint64 kDigestPrime1 = 11400714785074694791ULL;
constexpr quint64 kDigestPrime2 = 14029467366897019727ULL;
constexpr quint64 kDigestPrime3 = 1609587929392839161ULL;
constexpr quint64 kDigestPrime4 = 9650029242287828579ULL;
constexpr quint64 kDigestPrime5 = 2870177450012600261ULL;

// bits must lie in 1 to 63: with 0 the right shift would be by 64, which is undefined.
quint64 digestRotate(quint64 value, int bits) { return (value << bits) | (value >> (64 - bits)); }

// memcpy allows any alignment, and the little-endian reading gives the same digest on every host.
quint64 digestRead64(const char* at) {
  quint64 value = 0;
  std::memcpy(&value, at, sizeof value);
  return qFromLittleEndian(value);
}

quint32 digestRead32(const char* at) {
  quint32 value = 0;
  std::memcpy(&value, at, sizeof value);
  return qFromLittleEndian(value);
}

quint64 digestRound(quint64 accumulator, quint64 input) {
  accumulator += input * kDigestPrime2;
  return digestRotate(accumulator, 31) * kDigestPrime1;
}

quint64 digestMerge(quint64 hash, quint64 lane) {
  hash ^= digestRound(0, lane);
  return hash * kDigestPrime1 + kDigestPrime4;
}

QByteArray indexMacOf(QByteArrayView content, const QByteArray& key) {
  return QMessageAuthenticationCode::hash(content.toByteArray(), key, kIndexMacAlgorithm);
}

const QByteArray kLogMagic = QByteArrayLiteral("qen-start-index-log 1\n");

// A file is known by its mark; the empty file (or one too short to carry a mark) by zeros.
QByteArray fileMark(const QByteArray& file) {
  // The magic line has 18 bytes, so a file under 50 bytes gets the zero mark.
  if (file.size() < kIndexMagic.size() + kIndexMacSize) return QByteArray(kIndexMacSize, '\0');
  return file.right(kIndexMacSize);
}

}  // namespace

quint64 digestOf(const QByteArray& bytes) {
  const char* at = bytes.constData();
  const char* const end = at + bytes.size();
  quint64 hash = 0;
  // The input is consumed in falling step sizes. With 45 bytes, one 32-byte stripe feeds the four
  // lanes, then the tail takes one 8-byte step, one 4-byte step and one single byte.
  if (bytes.size() >= 32) {
    quint64 lanes[4] = {kDigestPrime1 + kDigestPrime2, kDigestPrime2, 0, 0 - kDigestPrime1};
    for (; end - at >= 32; at += 32) {
      for (int lane = 0; lane < 4; ++lane)
        lanes[lane] = digestRound(lanes[lane], digestRead64(at + 8 * lane));
    }
    hash = digestRotate(lanes[0], 1) + digestRotate(lanes[1], 7) + digestRotate(lanes[2], 12) +
           digestRotate(lanes[3], 18);
    for (const quint64 lane : lanes) hash = digestMerge(hash, lane);
  } else {
    hash = kDigestPrime5;
  }
  hash += quint64(bytes.size());
  for (; end - at >= 8; at += 8)
    hash = digestRotate(hash ^ digestRound(0, digestRead64(at)), 27) * kDigestPrime1 + kDigestPrime4;
  if (end - at >= 4) {
    hash =
        digestRotate(hash ^ (quint64(digestRead32(at)) * kDigestPrime1), 23) * kDigestPrime2 + kDigestPrime3;
    at += 4;
  }
  // The quint8 cast matters where char is signed: byte 0xFF must enter as 255, not as a
  // sign-extended 64-bit value.
  for (; at < end; ++at)
    hash = digestRotate(hash ^ (quint64(quint8(*at)) * kDigestPrime5), 11) * kDigestPrime1;
  hash ^= hash >> 33;
  hash *= kDigestPrime2;
  hash ^= hash >> 29;
  hash *= kDigestPrime3;
  hash ^= hash >> 32;
  return hash;
}

Entry entryOf(const QByteArray& bytes, const QByteArray& summary) {
  return Entry{.size = bytes.size(), .digest = digestOf(bytes), .summary = summary};
}

bool describes(const Entry& entry, const QByteArray& bytes) {
  // The size is compared first, so bytes of another length are turned down without being hashed.
  return entry.size == bytes.size() && entry.digest == digestOf(bytes);
}

// QHash has no fixed iteration order, so equal entries can encode to different bytes and thus a
// different mark. A log therefore follows one written file, not a set of entries.
QByteArray encode(const Entries& entries, const QByteArray& key) {
  QByteArray file = kIndexMagic;
  {
    // Append keeps the magic line already in the array. The block ends the stream before the mark
    // is computed and added.
    QDataStream out(&file, QIODevice::WriteOnly | QIODevice::Append);
    out.setVersion(kIndexStreamVersion);
    out << quint32(entries.size());
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
      out << it.key() << it->size << it->digest << it->summary;
  }
  file += indexMacOf(file, key);
  return file;
}

// An empty result can mean a refused file or an encoded empty set; the caller cannot tell which.
Entries decode(const QByteArray& file, const QByteArray& key) {
  // The length test also keeps the chopped, last and sliced calls below within range.
  if (file.size() < kIndexMagic.size() + kIndexMacSize || !file.startsWith(kIndexMagic)) return {};
  const QByteArrayView content = QByteArrayView(file).chopped(kIndexMacSize);
  if (indexMacOf(content, key) != QByteArrayView(file).last(kIndexMacSize)) return {};
  const QByteArray body = content.sliced(kIndexMagic.size()).toByteArray();
  QDataStream in(body);
  in.setVersion(kIndexStreamVersion);
  quint32 count = 0;
  in >> count;
  Entries entries;
  // Testing the status each round ends the loop at the first failed read, however large count is.
  for (quint32 n = 0; n < count && in.status() == QDataStream::Ok; ++n) {
    QString id;
    Entry entry;
    in >> id >> entry.size >> entry.digest >> entry.summary;
    entries.insert(id, entry);
  }
  if (in.status() != QDataStream::Ok || !in.atEnd()) return {};
  return entries;
}

QByteArray headsFile(const QString& id, const Entry& entry, const QByteArray& key) {
  return encode(Entries{{id, entry}}, key);
}

QList<std::pair<QString, QByteArray>> headsFiles(const Entries& entries, const QByteArray& key) {
  QList<std::pair<QString, QByteArray>> files;
  files.reserve(entries.size());
  for (auto it = entries.cbegin(); it != entries.cend(); ++it)
    files.append({it.key(), headsFile(it.key(), *it, key)});
  return files;
}

std::optional<Entry> entryOfHeads(const QByteArray& file, const QString& id, const QByteArray& key) {
  const Entries entries = decode(file, key);
  const auto found = entries.constFind(id);
  // The id is stored inside the file, so a heads file kept under another document's id gives none.
  if (entries.size() != 1 || found == entries.cend()) return std::nullopt;
  return *found;
}

QByteArray logHeader(const QByteArray& file) { return kLogMagic + fileMark(file); }

QByteArray logRecord(const QString& id, const Entry* entry, const QByteArray& key) {
  QByteArray payload;
  {
    QDataStream out(&payload, QIODevice::WriteOnly);
    out.setVersion(kIndexStreamVersion);
    // The flag tells the reader whether size, digest and summary follow; a removal ends right
    // after it.
    out << id << bool(entry);
    if (entry) out << entry->size << entry->digest << entry->summary;
  }
  return record_log::record(payload, key);
}

qsizetype applyLog(Entries& entries, const QByteArray& file, const QByteArray& log, const QByteArray& key) {
  const QByteArray header = logHeader(file);
  if (!log.startsWith(header)) return 0;
  return record_log::read(log, header.size(), key, [&](QByteArrayView payload) {
    const QByteArray body = payload.toByteArray();
    QDataStream in(body);
    in.setVersion(kIndexStreamVersion);
    QString id;
    bool present = false;
    Entry entry;
    in >> id >> present;
    if (present) in >> entry.size >> entry.digest >> entry.summary;
    // The whole record is parsed before entries is touched, so a malformed one changes nothing,
    // while records applied earlier stay in effect.
    if (in.status() != QDataStream::Ok || !in.atEnd()) return false;
    if (present) {
      // A record holds the full entry rather than a difference, so it replaces what the file or an
      // earlier record gave for that id.
      entries.insert(id, entry);
    } else {
      entries.remove(id);
    }
    return true;
  });
}

}  // namespace start_index
