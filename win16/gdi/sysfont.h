// The system font: a fixed 8 x 16 cell for ASCII 32..126, a box for every
// other byte. Each glyph is 16 rows, the high bit the leftmost pixel.
#pragma once

#include <cstdint>

namespace win16::gdi {

constexpr int kSysUnderlineRow = 13;  // mnemonic underline, below the baseline

const uint8_t* sysFontGlyph(unsigned char c);

}  // namespace win16::gdi
