#pragma once
// Whether the header and the bottom bar step aside while the pages are read:
// scrolling away from the top hides them (asked at the top, the hide waits
// until the view leaves it), and the top of the pages, a tap, a mouse in
// their bands and the overview bring them back. Never while something open
// over the pages holds them.
#include <functional>

#include "base/observable.h"

class SketchChromeHiding {
 public:
  // `atTop`: the view shows the top of pages scrolled downwards; `held`: something open over the pages
  // (the overview, a panel, the attachments window) keeps the chrome shown.
  SketchChromeHiding(std::function<bool()> atTop, std::function<bool()> held);
  SketchChromeHiding(const SketchChromeHiding&) = delete;
  SketchChromeHiding& operator=(const SketchChromeHiding&) = delete;

  Observable<bool>& hidden() { return hidden_; }
  bool isHidden() const { return hidden_.value(); }

  void show();
  void hideForScroll();
  // A press on the pages begins; whether a panel or the attachments window was open at it.
  void pressed(bool panelOpen) { panelOpenAtPress_ = panelOpen; }
  // A tap on the pages shows hidden chrome, or hides it unless it is at the top or the press closed a panel.
  void tap();
  // The view moved: at the top the chrome shows; a hide asked at the top happens once it left.
  void viewMoved();

 private:
  std::function<bool()> atTop_;
  std::function<bool()> held_;
  Observable<bool> hidden_{false};
  bool hideDeferred_ = false;
  bool panelOpenAtPress_ = false;
};
