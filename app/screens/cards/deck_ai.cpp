/*
 * Builds the rows and captions of the AI menus from the cards they act on, and runs nothing
 * itself. A choice row carries a value such as "fill" or "write"; DeckAiWrites compares the chosen
 * value with the same strings, so a value changed here must change there too. Rows that need cards
 * are disabled while the deck has nothing for them, and their subtitle changes with that.
 */
#include "screens/cards/deck_ai.h"

#include "screens/ai_ui/ai_ui.h"
#include "ui/icons.h"

namespace {

const QString kPenIcon = QStringLiteral("✎");
const QString kTopicIcon = QString(QChar(icons::lightbulb));
const QString kAddFirst = QStringLiteral("Add some cards first");
const QString kCustomSubtitle =
    QStringLiteral("Rewrite either side to your instructions, or add images and audio");

// Adds a plain "s" for every number but 1: "1 card", "3 cards", "0 cards". A noun with another
// plural does not fit.
QString counted(int n, const QString& noun) {
  return QString::number(n) + u' ' + noun + (n == 1 ? QString() : QStringLiteral("s"));
}

AiMenuEntry action(const char* value, const QString& icon, const QString& label, const QString& subtitle,
                   bool enabled) {
  return AiMenuEntry{.value = QString::fromUtf8(value),
                     .icon = icon,
                     .label = label,
                     .subtitle = subtitle,
                     .enabled = enabled,
                     .header = std::nullopt,
                     .divider = false};
}

}  // namespace

namespace deck_ai {

QString deckCaption(int count) {
  return count == 0 ? QStringLiteral("This deck has no cards yet")
                    : counted(count, QStringLiteral("card")) + QStringLiteral(" in this deck");
}

std::vector<AiMenuEntry> deckEntries(const QList<CardData>& cards) {
  const int n = int(cards.size());
  int frontOnly = 0;
  // A side of blanks counts as empty: a front "Paris" with a back of two spaces is counted, a card
  // with neither side is not.
  for (const CardData& card : cards)
    if (!card.front.trimmed().isEmpty() && card.back.trimmed().isEmpty()) ++frontOnly;
  const QString fillSubtitle = n == 0          ? kAddFirst
                               : frontOnly > 0 ? QStringLiteral("Write answers for the ") +
                                                     counted(frontOnly, QStringLiteral("card")) +
                                                     QStringLiteral(" with only a front")
                                               : QStringLiteral("Every card already has an answer");
  // The rows that create cards stay enabled on an empty deck, since they need none to start from;
  // filling needs a front-only card and the custom prompt at least one card.
  return {
      AiMenuEntry::heading(QStringLiteral("Improve this deck")),
      action("fill", kPenIcon, QStringLiteral("Fill empty backs"), fillSubtitle, frontOnly > 0),
      action("custom", ai_ui::kSparkle, QStringLiteral("Custom prompt…"), n > 0 ? kCustomSubtitle : kAddFirst,
             n > 0),
      AiMenuEntry::heading(QStringLiteral("Create new cards")),
      action("topic", kTopicIcon, QStringLiteral("From a topic…"),
             QStringLiteral("Describe a subject and the AI writes the cards"), true),
      action("pdf", deck_ai::kPdfIcon, QStringLiteral("From a PDF…"),
             QStringLiteral("Turn a document into study cards"), true),
  };
}

QString cardsCaption(int count) {
  return count == 1 ? QStringLiteral("This card")
                    : QString::number(count) + QStringLiteral(" selected cards");
}

// Nothing is disabled here, as cardsMenu returns before the menu for an empty list; the count only
// picks singular or plural.
std::vector<AiMenuEntry> cardsEntries(int count) {
  return {
      action("write", kPenIcon,
             count == 1 ? QStringLiteral("Fill or improve the back")
                        : QStringLiteral("Fill or improve the backs"),
             QStringLiteral("Write missing answers and polish existing ones"), true),
      action("custom", ai_ui::kSparkle, QStringLiteral("Custom prompt…"), kCustomSubtitle, true),
  };
}

}  // namespace deck_ai
