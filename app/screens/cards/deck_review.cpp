/*
 * Opens the review over the deck screen and brings its result back. An empty deck, a declined
 * question or no navigator ends the start early; otherwise a running recording is dropped, waiting
 * text is flushed, and only then are the cards copied for the review. Once it closes, the deck is
 * read again and the card it names is revealed.
 */
#include "screens/cards/deck_review.h"

#include <QtCore/QPointer>
#include <memory>
#include <utility>

#include "kit/tile_window.h"
#include "repo/repo_docs.h"
#include "screens/cards/deck_find.h"
#include "screens/cards/deck_recording.h"
#include "screens/cards/play_screen.h"
#include "screens/cards/slide_picture.h"
#include "screens/panes/doc_surface.h"
#include "theme/slide_over_route.h"
#include "ui/navigator.h"
#include "ui/popups.h"
#include "ui/view.h"

DeckReview::DeckReview(ui::View& screen, QString deckId, const CardDeck& deck, const DeckSettings& settings,
                       DeckRecording& recorder, DeckFind& find, Hooks hooks)
    : screen_(screen),
      deckId_(std::move(deckId)),
      deck_(deck),
      settings_(settings),
      recorder_(recorder),
      find_(find),
      hooks_(std::move(hooks)) {}

QCoro::Task<> DeckReview::start() {
  if (deck_.isEmpty()) co_return;
  QPointer<ui::View> self = screen_.guard();
  const std::optional<QString> start = hooks_.startCard();
  bool practiceAll = false;
  // With even one card due the review starts without asking; with none due, only the second
  // button, index 1, goes on, and the whole deck is practised.
  if (deck_.dueCount(settings_, repo::nowMs()) == 0) {
    const QStringList buttons{QStringLiteral("Cancel"), QStringLiteral("Practice all")};
    const QVariant answer = co_await ui::showDialog(
        &screen_, QStringLiteral("All caught up!"),
        QStringLiteral("No cards are due right now. Practice the whole deck instead?"), buttons);
    if (!self || answer != QVariant(1)) co_return;
    practiceAll = true;
  }
  // Looked up before the recording is dropped, so that without a navigator the recording runs on.
  ui::Navigator* nav = ui::Navigator::maybeOf(&screen_);
  if (!nav) co_return;
  // A card recording still running is dropped, not kept.
  co_await recorder_.stop(false);
  if (!self) co_return;
  // Text still waiting for its save is the card's text in the review.
  hooks_.flush();
  // Copies, taken after the flush: the route's builder captures them by value and needs nothing
  // from this part when it runs.
  const QString deck = deckId_;
  const QList<CardData> cards = deck_.cards();
  const DeckSettings settings = settings_;
  const std::optional<TileWindowScope> scope = TileWindowScope::maybeOf(&screen_);
  const AppThemeKey key = scope ? scope->themeKey : AppThemeKey::lucid;
  auto review = std::make_unique<SlideOverRoute>([deck, cards, settings, practiceAll, start, key] {
    return new SlidePicture(
        new DocSurface(deck, key, new PlayScreen(deck, cards, settings, practiceAll, start)));
  });
  // The deck under the review shifts as one picture while the review slides in and out.
  if (ui::Route* own = ui::Navigator::routeOf(&screen_); own && own->page())
    new CoveredPicture(own->page(), *review);
  // The route is handed over here, so whatever refers to it has to be set up before. The wait ends
  // with the review's result.
  const QVariant result = co_await nav->push(std::move(review));
  if (!self) co_return;
  // The reload comes before the reveal, so the card is sought in the deck as the review left it.
  co_await hooks_.reload();
  if (!self || !result.isValid()) co_return;
  find_.reveal(result.toString());
}
