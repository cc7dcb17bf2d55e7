// How the list shows an entry beside its text: its tooltip, and the look of a doubted hop's entry,
// described once for every window that draws it.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "text/text.h"

namespace toolkit {

// What the caller that owns the route says of an entry; the entry's text stays as it is, and so
// does what Copy copies.
struct EntryLook {
  text::Text tip;        // the tooltip; empty: the entry's whole text
  bool doubted = false;  // the hop's place cannot be right: drawn muted, after the warning mark
  friend bool operator==(const EntryLook&, const EntryLook&) = default;
};

struct LookColour {
  std::uint8_t red = 0, green = 0, blue = 0;
  friend bool operator==(const LookColour&, const LookColour&) = default;
};

// The warning mark: an amber triangle with a dark "!", which stands apart from a light and from
// a dark background alike, so it needs no colours of the palette's.
inline constexpr LookColour kDoubtedMarkFill{0xF0, 0xA0, 0x00};
inline constexpr LookColour kDoubtedMarkSign{0x20, 0x20, 0x20};

// The mark is drawn in a square as high as the entry's row less kDoubtedMarkInset pixels above
// and below, at the row's left edge, and the text follows kDoubtedMarkGap pixels after it.
inline constexpr int kDoubtedMarkInset = 1;
inline constexpr int kDoubtedMarkGap = 3;

// Points of the mark in units of the square's side, (0, 0) its top left: the triangle's corners,
// the sign's stroke from top to bottom, and its dot.
struct MarkPoint {
  double x, y;
};
inline constexpr std::array<MarkPoint, 3> kDoubtedMarkTriangle{{{0.5, 0.04}, {0.98, 0.94},
                                                                 {0.02, 0.94}}};
inline constexpr MarkPoint kDoubtedSignTop{0.5, 0.34};
inline constexpr MarkPoint kDoubtedSignBottom{0.5, 0.64};
inline constexpr MarkPoint kDoubtedSignDot{0.5, 0.80};
inline constexpr double kDoubtedSignWidth = 0.12;

// The side of the mark's square in a row of that many pixels.
inline int DoubtedMarkSide(int rowHeight) {
  return rowHeight > 2 * kDoubtedMarkInset + 4 ? rowHeight - 2 * kDoubtedMarkInset : 4;
}

// A doubted entry's text: the palette's text colour moved this far toward the background, which
// keeps a contrast of at least 4.5:1 for black on white and for a light text on a dark ground.
inline constexpr double kDoubtedTextFade = 0.45;

inline LookColour DoubtedTextColour(LookColour text, LookColour background) {
  auto mix = [](std::uint8_t from, std::uint8_t to) {
    return static_cast<std::uint8_t>(std::lround(from + (to - from) * kDoubtedTextFade));
  };
  return {mix(text.red, background.red), mix(text.green, background.green),
          mix(text.blue, background.blue)};
}

}  // namespace toolkit
