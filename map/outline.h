// The base map: the countries' outlines compiled into the program, decoded once and shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "map/geometry.h"

namespace map {

// A closed ring of a country's outline. Its longitudes run on without a jump, so a ring that
// crosses the 180th meridian reaches past it, and is drawn a second time a whole turn away.
struct Ring {
  std::size_t begin = 0;  // into Outline::points
  std::size_t count = 0;
  Rect bounds;
};

struct Outline {
  std::vector<Point> points;
  std::vector<Ring> rings;
};

enum class Detail { Coarse, Fine };  // Natural Earth's 1:110 m and 1:50 m

// The outline at that detail, or null when the build had no map data (the map then draws its
// graticule and markers only). Decoded at the first call.
const Outline* CountryOutline(Detail detail);

// The detail that suits a view: the fine one once a pixel is smaller than the coarse one's steps.
Detail DetailFor(const View& view);

// Decodes the compiled form: per ring its point count, then per point the longitude and latitude
// in hundredths of a degree as the difference from the point before (across rings), each
// wrapping at 16 bits.
Outline DecodeOutline(const std::uint32_t* ringSizes, std::size_t ringCount,
                      const std::int16_t* deltas, std::size_t pointCount);

// The outline's credit, as the picture shows it.
inline constexpr char16_t kOutlineCredit[] = u"Natural Earth";

}  // namespace map
