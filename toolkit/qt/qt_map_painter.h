// Paints the route map's scene with QPainter: the base map apart, so that a window can keep it
// as a picture and paint only the route over it when a hop comes.
#pragma once

#include <QPainter>

#include "map/scene.h"

namespace toolkit::qt {

// The water, the countries and the graticule.
void PaintBaseMap(QPainter& painter, const map::Scene& scene, const map::Palette& colours);

// The route over it: the start's area, the areas shading chooses (map::Shaded), arcs, markers,
// labels, caption, legend and credit.
void PaintRoute(QPainter& painter, const map::Scene& scene, const map::Palette& colours,
                int shading);

}  // namespace toolkit::qt
