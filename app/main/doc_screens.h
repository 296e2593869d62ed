#pragma once
// The document screens of this build, each registered with the panes under
// its kind; a kind left out opens the page that says its screen is missing.

namespace doc_screens {

void install();

}  // namespace doc_screens
