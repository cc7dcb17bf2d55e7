// A picture as a PNG file, for a toolkit that has no image writer of its own (Win32's GDI).
#pragma once

#include <cstdint>
#include <string>

namespace map {

// The PNG of an RGB picture given as rows of 0x00RRGGBB pixels, top row first. Its image data is
// stored, not compressed: right for a saved map, and no compression library is needed.
std::string EncodePng(int width, int height, const std::uint32_t* pixels);

}  // namespace map
