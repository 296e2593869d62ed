#pragma once
// Puts the home chrome into the home and folder screens: the app bar with
// its sync state, the drawer, the search results, the demo grid's tiles and
// the quick-add pickers' tree picker. Once, at start-up.
namespace home_chrome {
void install();
}
