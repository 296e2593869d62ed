// Flashcards: the cards of a deck, their review schedule, and the deck settings.
#include <charconv>
#include <limits>
#include <string>

#include "note/card_review.h"
#include "note/doc_store.h"
#include "note/schema.h"
#include "note/time_convert.h"
#include "qen/api.h"
#include "qen/op_frame.h"

namespace qen::api {

using doc_store::DocEntry;
using doc_store::DocStore;
using namespace schema;

namespace {

constexpr std::string_view kCardSettingsKey = "ui";

// Reads one field of an existing card map; a missing deck or card gives `missing`.
template <class R, class Read>
R read_card(const Text& deck_id, const Text& card_id, R missing, Read&& read) {
  // `missing` serves both the absent deck and the absent card, so callers cannot tell the two
  // apart. find_map does not create anything, so asking for an unknown card leaves the deck as it
  // was.
  return DocStore::process().read_doc(deck_id, missing, [&](crdt::Transaction& txn, DocEntry&) -> R {
    const auto card = find_map(txn, txn.map(root::cards), card_id);
    if (!card) return missing;
    return read(txn, *card);
  });
}

// Takes the card, making it when missing, writes with `write`, then touches.
template <class Write>
void change_card(const Text& deck_id, const Text& card_id, F64 now, Write&& write) {
  // Because child_map makes what it does not find, each setter built on this can bring a card into
  // being that holds only the one field it wrote. The read functions cope with such a card through
  // their defaults. A caller that must not revive a removed card has to use find_map, as the
  // review operations do.
  const std::int64_t ms = time_convert::ms_from_f64(now);
  op_frame::change_and_touch(deck_id, now, [&](crdt::WriteTransaction& txn, DocEntry&) {
    crdt::Map cards = txn.map(root::cards);
    crdt::Map card = child_map(txn, cards, card_id);
    write(txn, card, ms);
  });
}

void set_card_text(const Text& deck_id, const Text& card_id, std::string_view key, const Text& value,
                   F64 now) {
  change_card(deck_id, card_id, now, [&](crdt::WriteTransaction& txn, crdt::Map& card, std::int64_t) {
    write_text(txn, card, key, value);
  });
}

// Adding 1 to the largest signed value would be undefined behaviour, so the count stays there.
std::int64_t saturating_increment(std::int64_t value) {
  return value == std::numeric_limits<std::int64_t>::max() ? value : value + 1;
}

}  // namespace

// On an id that already holds a card this overwrites both texts and restarts the schedule, but
// leaves media, order and level as they were. The due time is the moment of adding, so cards_due
// with the same `now` already lists the card.
Nothing card_add(const Text& deck_id, const Text& card_id, const Text& front, const Text& back, F64 now) {
  change_card(deck_id, card_id, now, [&](crdt::WriteTransaction& txn, crdt::Map& card, std::int64_t ms) {
    write_text(txn, card, "front", front);
    write_text(txn, card, "back", back);
    write_int(txn, card, "interval_days", 0);
    write_number(txn, card, "ease", 2.5);
    write_int(txn, card, "reps", 0);
    write_int(txn, card, "lapses", 0);
    write_int(txn, card, "due_ms", ms);
  });
}

Nothing card_set_front(const Text& deck_id, const Text& card_id, const Text& front, F64 now) {
  set_card_text(deck_id, card_id, "front", front, now);
}

Nothing card_set_back(const Text& deck_id, const Text& card_id, const Text& back, F64 now) {
  set_card_text(deck_id, card_id, "back", back, now);
}

Nothing card_set_media(const Text& deck_id, const Text& card_id, const Text& media, F64 now) {
  set_card_text(deck_id, card_id, "media_json", media, now);
}

Nothing card_set_order(const Text& deck_id, const Text& card_id, F64 order, F64 now) {
  change_card(deck_id, card_id, now, [&](crdt::WriteTransaction& txn, crdt::Map& card, std::int64_t) {
    write_number(txn, card, "order", order);
  });
}

// An absent front stays distinct from an empty one here and in card_back; the media and level
// reads below fold both into "".
OptText card_front(const Text& deck_id, const Text& card_id) {
  return read_card(deck_id, card_id, OptText{},
                   [](auto& txn, auto& card) { return read_text(txn, card, "front"); });
}

OptText card_back(const Text& deck_id, const Text& card_id) {
  return read_card(deck_id, card_id, OptText{},
                   [](auto& txn, auto& card) { return read_text(txn, card, "back"); });
}

Text card_media(const Text& deck_id, const Text& card_id) {
  return read_card(deck_id, card_id, Text{},
                   [](auto& txn, auto& card) { return read_text(txn, card, "media_json").value_or(""); });
}

Text card_level(const Text& deck_id, const Text& card_id) {
  return read_card(deck_id, card_id, Text{},
                   [](auto& txn, auto& card) { return read_text(txn, card, "level").value_or(""); });
}

F64 card_order(const Text& deck_id, const Text& card_id) {
  // The type of this default fixes the result type R of read_card, hence F64{0} and not a bare 0.
  return read_card(deck_id, card_id, F64{0},
                   [](auto& txn, auto& card) { return read_number(txn, card, "order").value_or(0); });
}

F64 card_due_ms(const Text& deck_id, const Text& card_id) {
  return read_card(deck_id, card_id, F64{0}, [](auto& txn, auto& card) {
    return static_cast<F64>(read_int(txn, card, "due_ms").value_or(0));
  });
}

TextList card_ids(const Text& deck_id) {
  return DocStore::process().read_doc(deck_id, TextList{}, [](crdt::Transaction& txn, DocEntry&) {
    // Lists the keys whatever they hold, so an id can appear here whose entry is not a map;
    // cards_due leaves such entries out.
    return map_keys(txn, txn.map(root::cards));
  });
}

// Every card in one read, seven texts each: id, front, back, media text,
// level, order and due time, the numbers in their shortest exact form. An
// absent text is empty, an absent number "0"; an entry that is not a card
// reads as one with nothing. What opening a deck reads.
TextList card_rows(const Text& deck_id) {
  return DocStore::process().read_doc(deck_id, TextList{}, [](crdt::Transaction& txn, DocEntry&) {
    TextList out;
    txn.map(root::cards).forEach(txn, [&](std::string_view key, const crdt::ValueView& value) {
      const auto card = value.map();
      out.emplace_back(key);
      for (const std::string_view field : {"front", "back", "media_json", "level"})
        out.push_back(card ? read_text(txn, *card, field).value_or("") : std::string());
      char number[32];
      const double order = card ? read_number(txn, *card, "order").value_or(0) : 0;
      // The shortest form of a double needs at most 24 characters, so the buffer always suffices
      // and only the end pointer is used. An order of 2.5 gives "2.5" and 3 gives "3".
      out.emplace_back(number, std::to_chars(number, number + sizeof number, order).ptr);
      // Printed from the 64-bit integer, so a large due time keeps all its digits, unlike in
      // card_due_ms, which goes through a double.
      out.push_back(std::to_string(card ? read_int(txn, *card, "due_ms").value_or(0) : 0));
    });
    return out;
  });
}

TextList cards_due(const Text& deck_id, F64 now) {
  const std::int64_t ms = time_convert::ms_from_f64(now);
  return DocStore::process().read_doc(deck_id, TextList{}, [&](crdt::Transaction& txn, DocEntry&) {
    TextList due;
    txn.map(root::cards).forEach(txn, [&](std::string_view key, const crdt::ValueView& value) {
      const auto card = value.map();
      // The bound is inclusive. A card without a due time counts as due at 0, so it is listed for
      // every `now` from 0 on.
      if (card && read_int(txn, *card, "due_ms").value_or(0) <= ms) due.emplace_back(key);
    });
    return due;
  });
}

Nothing card_remove(const Text& deck_id, const Text& card_id, F64 now) {
  op_frame::change_and_touch(deck_id, now, [&](crdt::WriteTransaction& txn, DocEntry&) {
    txn.map(root::cards).remove(txn, card_id);
  });
}

OptCardSchedule card_review(const Text& deck_id, const Text& card_id, const Text& grade, F64 now) {
  // The arguments are converted before the lock is taken, so a fault here could not poison the
  // store.
  const card_review::Grade parsed = card_review::parse_grade(grade);
  const std::int64_t ms = time_convert::ms_from_f64(now);
  // Uses write_doc directly because the new schedule has to come back to the caller. All reads and
  // writes of the review share one transaction, so no other operation can slip in between the old
  // schedule and the new.
  return DocStore::process().write_doc(
      deck_id, OptCardSchedule{}, [&](crdt::WriteTransaction& txn, DocEntry& entry) -> OptCardSchedule {
        auto card = find_map(txn, txn.map(root::cards), card_id);
        // Leaves before any write and before the touch, so reviewing an unknown card does not
        // change the updated time.
        if (!card) return std::nullopt;
        card_review::Schedule old;
        // The interval stays optional, so review() can tell a card without one from an interval of
        // 0. The other fields fall back to the values that card_add writes.
        old.interval_days = read_int(txn, *card, "interval_days");
        old.ease = read_number(txn, *card, "ease").value_or(2.5);
        old.reps = read_int(txn, *card, "reps").value_or(0);
        old.lapses = read_int(txn, *card, "lapses").value_or(0);
        const auto next = card_review::review(old, parsed, ms);
        write_int(txn, *card, "interval_days", next.interval_days);
        write_number(txn, *card, "ease", next.ease);
        write_int(txn, *card, "reps", next.reps);
        write_int(txn, *card, "lapses", next.lapses);
        write_int(txn, *card, "due_ms", next.due_ms);
        doc_store::touch_updated(txn, entry, ms);
        return CardSchedule{static_cast<double>(next.interval_days), next.ease,
                            static_cast<double>(next.reps), static_cast<double>(next.lapses),
                            static_cast<double>(next.due_ms)};
      });
}

// Here the caller has chosen the level and the due time, so card_review::review is not run, and
// interval, ease and lapses keep their values.
Nothing card_review_level(const Text& deck_id, const Text& card_id, const Text& level, F64 due, F64 now) {
  const std::int64_t due_ms = time_convert::ms_from_f64(due);
  const std::int64_t ms = time_convert::ms_from_f64(now);
  op_frame::change_and_touch(deck_id, now, [&](crdt::WriteTransaction& txn, DocEntry&) {
    auto card = find_map(txn, txn.map(root::cards), card_id);
    // Nothing has been written when this gives false; the card is not created, in contrast to the
    // setters above.
    if (!card) return false;
    const auto reps = read_int(txn, *card, "reps");
    write_text(txn, *card, "level", level);
    write_int(txn, *card, "due_ms", due_ms);
    // A card without a count starts at 1, and one with 4 goes to 5.
    write_int(txn, *card, "reps", reps ? saturating_increment(*reps) : 1);
    write_int(txn, *card, "last_review_ms", ms);
    return true;
  });
}

Nothing cards_set_settings(const Text& deck_id, const Text& settings, F64 now) {
  // The settings are one text under a single key, so each call replaces them whole; a caller
  // changing one option must pass the others along.
  op_frame::write_setting(deck_id, root::card_settings, kCardSettingsKey, settings, now);
}

Text cards_settings(const Text& deck_id) {
  // Absent settings read as an empty text, the same as settings saved empty.
  return op_frame::read_setting(deck_id, root::card_settings, kCardSettingsKey).value_or("");
}

}  // namespace qen::api
