/*
 * Fetches document content through the qen bridge. docPlaces unpacks one binary buffer into a
 * list, while the other functions hand their ids on and return qen's answer, the page count
 * converted to int.
 */
#include "repo/content_reads.h"

#include "bridge/native_lib.h"
#include "bridge/qen.h"
#include "bridge/result_texts.h"

QList<content_reads::DocPlace> content_reads::docPlaces() {
  const QByteArray packed = qen::docTreeHeads();
  ResultReader in(reinterpret_cast<const uint8_t*>(packed.constData()), int32_t(packed.size()));
  const auto number = [&in] {
    const uint8_t* raw = in.take(4);
    // Lowest byte first: 2C 01 00 00 is 300. The casts come before the shifts because a byte of
    // 0x80 or more shifted by 24 does not fit a signed int.
    return quint32(raw[0]) | quint32(raw[1]) << 8 | quint32(raw[2]) << 16 | quint32(raw[3]) << 24;
  };
  const auto bytes = [&] {
    const quint32 length = number();
    return QByteArrayView(in.take(length), length);
  };
  // Kinds repeat from document to document; ids do not.
  RecentTexts kinds;
  QList<DocPlace> places;
  while (!in.atEnd()) {
    DocPlace place;
    // Each read moves the reader on, so the order is fixed: id, kind, flags, child count,
    // children. Texts carry their length in front.
    place.id = resultText(bytes());
    place.kind = kinds.text(bytes());
    const uint8_t flags = in.byte();
    // The flags are independent bits: 3 means both archived and trashed.
    place.archived = flags & 1;
    place.trashed = flags & 2;
    const quint32 children = number();
    for (quint32 i = 0; i < children; ++i) place.children.append(resultText(bytes()));
    places.append(std::move(place));
  }
  return places;
}

QString content_reads::docTitle(const QString& id) { return qen::docTitle(id); }

QString content_reads::noteText(const QString& id) { return qen::noteText(id); }

std::optional<QString> content_reads::cardFront(const QString& deckId, const QString& cardId) {
  return qen::cardFront(deckId, cardId);
}

std::optional<QString> content_reads::cardBack(const QString& deckId, const QString& cardId) {
  return qen::cardBack(deckId, cardId);
}

int content_reads::sketchPageCount(const QString& id) { return int(qen::sketchPageCount(id)); }

std::optional<QString> content_reads::sketchPageSettings(const QString& id, int page) {
  return qen::sketchPageSettings(id, page);
}

QString content_reads::sketchPageText(const QString& id, int page) { return qen::sketchPageText(id, page); }
