#pragma once
// Puts the home chrome into the home and folder screens: the app bar with
// its sync state, the drawer, the search results, the demo grid's tiles, the
// quick-add pickers' tree picker and the pieces the list pages' header bar
// stands on. Once, at start-up.
namespace home_chrome {
void install();
}
