#pragma once

// Text being edited shows the characters typed: the fonts of line and text editors are not shaped where
// the script needs no shaping, so no contextual alternate replaces a character (Inter turns the "x" of
// "2x3" into a multiplication sign).
namespace editable_text {

// From now on, every line and text editor of the application takes such a font whenever its font is set.
void install();
// Stops watching (editors keep the fonts they have).
void resetForTests();

}  // namespace editable_text
