// bitmap_font.h - a 5 x 7 pixel font for the text of the simulated camera's
// scene (digits, capitals and a little punctuation; lower case is drawn as
// upper case, anything else as a box).
#ifndef QMSIM_SCENE_BITMAP_FONT_H
#define QMSIM_SCENE_BITMAP_FONT_H

#include <cstdint>

namespace qmsim {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
// Advance from one character to the next, and line height, in font pixels.
constexpr int kGlyphAdvance = 6;
constexpr int kGlyphLine = 8;

// Seven rows, top first; bit 4 of a row is its leftmost pixel.
const uint8_t* GlyphRows(char c);

}  // namespace qmsim

#endif  // QMSIM_SCENE_BITMAP_FONT_H
