#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The review arithmetic of flashcards, of the SM-2 kind.
namespace qen::card_review {

enum class Grade { again, hard, good, easy };

// Exactly "again", "hard" or "easy"; any other text is good.
Grade parse_grade(std::string_view text);

// A card's schedule as stored: what a review reads and what it writes.
struct Schedule {
  std::optional<std::int64_t> interval_days;  // absent on a card never reviewed
  double ease = 2.5;
  std::int64_t reps = 0;
  std::int64_t lapses = 0;
};

struct Reviewed {
  std::int64_t interval_days = 0;
  double ease = 0;
  std::int64_t reps = 0;
  std::int64_t lapses = 0;
  std::int64_t due_ms = 0;
};

Reviewed review(const Schedule& old, Grade grade, std::int64_t now_ms);

}  // namespace qen::card_review
