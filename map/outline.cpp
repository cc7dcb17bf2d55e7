// The base map decoded from the compiled outlines, once, and shared by every scene.
#include "map/outline.h"

#include <algorithm>

#include "map/outline_data.h"

namespace map {

Outline DecodeOutline(const std::uint32_t* ringSizes, std::size_t ringCount,
                      const std::int16_t* deltas, std::size_t pointCount) {
  Outline outline;
  outline.points.reserve(pointCount);
  outline.rings.reserve(ringCount);
  // The running sums wrap at 16 bits as the deltas did when they were written.
  std::uint16_t x = 0, y = 0;
  std::size_t next = 0;
  for (std::size_t r = 0; r < ringCount; ++r) {
    Ring ring;
    ring.begin = outline.points.size();
    ring.count = std::min<std::size_t>(ringSizes[r], pointCount - next);
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (std::size_t i = 0; i < ring.count; ++i, ++next) {
      x = static_cast<std::uint16_t>(x + static_cast<std::uint16_t>(deltas[2 * next]));
      y = static_cast<std::uint16_t>(y + static_cast<std::uint16_t>(deltas[2 * next + 1]));
      const Point at{static_cast<std::int16_t>(x) / 100.0, -static_cast<std::int16_t>(y) / 100.0};
      outline.points.push_back(at);
      left = std::min(left, at.x);
      right = std::max(right, at.x);
      top = std::min(top, at.y);
      bottom = std::max(bottom, at.y);
    }
    if (ring.count == 0) continue;
    ring.bounds = {left, top, right - left, bottom - top};
    outline.rings.push_back(ring);
  }
  return outline;
}

const Outline* CountryOutline(Detail detail) {
  static const Outline coarse = DecodeOutline(data::kCoarse.ringSizes, data::kCoarse.ringCount,
                                              data::kCoarse.deltas, data::kCoarse.pointCount);
  static const Outline fine = DecodeOutline(data::kFine.ringSizes, data::kFine.ringCount,
                                            data::kFine.deltas, data::kFine.pointCount);
  const Outline& chosen = detail == Detail::Coarse ? coarse : fine;
  if (chosen.rings.empty()) return nullptr;
  return &chosen;
}

Detail DetailFor(const View& view) {
  // The coarse outline's points lie about half a degree apart.
  return view.Scale() < 4 ? Detail::Coarse : Detail::Fine;
}

}  // namespace map
