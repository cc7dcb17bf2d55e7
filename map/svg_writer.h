// The route map's scene as an SVG document, which scripts can read: each located hop a
// <circle class="hop"> with data-hop, its place as cx/cy and its text as a <title>.
#pragma once

#include <string>

#include "map/scene.h"

namespace map {

// The scene as UTF-8 SVG, in the palette of a light or a dark desktop.
std::string SceneSvg(const Scene& scene, bool dark = false);

}  // namespace map
