// The route map's scene painted with QPainter, layer by layer as the SVG writer writes it.
#include "toolkit/qt/qt_map_painter.h"

#include <QPainterPath>

#include <cmath>
#include <utility>
#include <vector>

namespace toolkit::qt {

namespace {

constexpr double kLeastStep = 1.0 / 3;

QColor ToQColor(const map::Colour& colour, int alpha = 255) {
  return QColor(colour.red, colour.green, colour.blue, alpha);
}

QString ToQString(text::TextView value) {
  return QString::fromUtf16(value.data(), static_cast<qsizetype>(value.size()));
}

QPointF At(const map::View& view, const map::Point& point, double shift = 0) {
  const map::PixelPoint p = map::ToPixels(view, {point.x + shift, point.y});
  return {p.x, p.y};
}

QRectF ToQRect(const map::PixelRect& box) { return {box.left, box.top, box.width, box.height}; }

QPen ArcPen(bool dashed, const map::Palette& colours) {
  QPen pen(ToQColor(colours.path), 2);
  pen.setCapStyle(Qt::RoundCap);
  if (dashed) pen.setDashPattern({3, 2});
  return pen;
}

QColor AreaColour(bool start, const map::Palette& colours) {
  return ToQColor(start ? colours.start : colours.area,
                  static_cast<int>(std::lround(255 * (start ? map::kStartOpacity
                                                            : map::kAreaOpacity))));
}

// The start's area is outlined too: faint as its fill is, it lies over a doubted hop's.
void PaintArea(QPainter& painter, const map::View& view, const map::Area& area, QColor fill,
               const QPen& outline = Qt::NoPen) {
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  for (const map::Contour& contour : area.contours) {
    QPolygonF polygon;
    polygon.reserve(static_cast<qsizetype>(contour.size()));
    for (const map::Point& point : contour) polygon.append(At(view, point));
    path.addPolygon(polygon);
    path.closeSubpath();
  }
  painter.fillPath(path, fill);
  if (outline.style() != Qt::NoPen) painter.strokePath(path, outline);
}

QPen StartOutline(const map::Palette& colours) {
  QPen pen(ToQColor(colours.start, 200), 1);
  pen.setDashPattern({3, 2});
  return pen;
}

void PaintMarker(QPainter& painter, QPointF centre, bool doubted, const map::Palette& colours) {
  // Doubted: hollow and muted, so that the eye follows the places that can be right.
  if (doubted) {
    painter.setPen(QPen(ToQColor(colours.doubted), 2));
    painter.setBrush(Qt::NoBrush);
  } else {
    painter.setPen(QPen(ToQColor(colours.markerRing), 1.5));
    painter.setBrush(ToQColor(colours.marker));
  }
  painter.drawEllipse(centre, map::kMarkerRadius, map::kMarkerRadius);
}

void PaintPanel(QPainter& painter, const map::PixelRect& box, const map::Palette& colours) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(ToQColor(colours.panel, 217));
  painter.drawRoundedRect(ToQRect(box), 3, 3);
}

QFont Font(const QPainter& painter, double pixels) {
  QFont font = painter.font();
  font.setPixelSize(static_cast<int>(pixels));
  return font;
}

}  // namespace

void PaintBaseMap(QPainter& painter, const map::Scene& scene, const map::Palette& colours) {
  const map::View& view = scene.view;
  painter.fillRect(QRectF(0, 0, view.width, view.height), ToQColor(colours.water));
  painter.setRenderHint(QPainter::Antialiasing, true);
  // Ring by ring: one path of every ring costs the rasterizer eight times as much.
  std::vector<QPolygonF> rings;
  map::ForEachVisibleRing(scene, [&](const map::Ring& ring, double shift) {
    const map::Point* points = scene.outline->points.data() + ring.begin;
    QPolygonF polygon;
    polygon.reserve(static_cast<qsizetype>(ring.count) + 1);
    // Points closer than a third of a pixel to the last one kept add nothing to the picture but
    // its cost: at the scale of a continent most of the fine outline's points are such.
    for (std::size_t i = 0; i < ring.count; ++i) {
      const QPointF p = At(view, points[i], shift);
      if (!polygon.isEmpty() && i + 1 < ring.count) {
        const QPointF d = p - polygon.constLast();
        if (d.x() * d.x() + d.y() * d.y() < kLeastStep * kLeastStep) continue;
      }
      polygon.append(p);
    }
    if (polygon.size() < 3) return;
    polygon.append(polygon.constFirst());
    rings.push_back(std::move(polygon));
  });
  // The land filled without antialiasing, a third of the cost: the antialiased border drawn over
  // it smooths its edge.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  painter.setBrush(ToQColor(colours.land));
  for (const QPolygonF& ring : rings) painter.drawPolygon(ring, Qt::WindingFill);
  painter.setRenderHint(QPainter::Antialiasing, true);
  // A hairline border: one pixel of the screen whatever its scale, drawn without the stroker.
  QPen border(ToQColor(colours.border), 1);
  border.setCosmetic(true);
  painter.setPen(border);
  for (const QPolygonF& ring : rings) painter.drawPolyline(ring);
  painter.setPen(QPen(ToQColor(colours.graticule), 0.6));
  for (const std::vector<map::Point>& line : scene.graticule) {
    QPolygonF polyline;
    for (const map::Point& point : line) polyline.append(At(view, point));
    painter.drawPolyline(polyline);
  }
}

void PaintRoute(QPainter& painter, const map::Scene& scene, const map::Palette& colours,
                int shading) {
  const map::View& view = scene.view;
  painter.setRenderHint(QPainter::Antialiasing, true);
  for (const map::Area& area : scene.areas) {
    if (map::Shaded(area, shading)) PaintArea(painter, view, area, AreaColour(false, colours));
  }
  PaintArea(painter, view, scene.start, AreaColour(true, colours), StartOutline(colours));
  painter.setBrush(Qt::NoBrush);
  for (const map::Arc& arc : scene.arcs) {
    QPolygonF polyline;
    polyline.reserve(static_cast<qsizetype>(arc.points.size()));
    for (const map::Point& point : arc.points) polyline.append(At(view, point));
    painter.setPen(ArcPen(arc.dashed, colours));
    painter.drawPolyline(polyline);
  }
  for (const map::Marker& marker : scene.markers) {
    const QPointF centre = At(view, marker.at) + QPointF(marker.nudge.x, marker.nudge.y);
    PaintMarker(painter, centre, marker.doubted, colours);
  }
  // Each label with a halo of the water's colour, readable over a line or a coast: the text
  // drawn around its place in the halo's colour first (the glyphs come from the cache, where a
  // stroked outline of the text would be shaped and filled anew at every paint).
  const QFont labelFont = Font(painter, map::kLabelFontPixels);
  painter.setFont(labelFont);
  const QFontMetricsF metrics(labelFont);
  const QColor halo = ToQColor(colours.halo, 220);
  std::vector<std::pair<const map::Label*, QColor>> labels;
  for (const map::Label& label : scene.labels) labels.emplace_back(&label, ToQColor(colours.text));
  if (scene.startLabel) labels.emplace_back(&*scene.startLabel, ToQColor(colours.start));
  for (const auto& [label, ink] : labels) {
    const QString value = ToQString(label->text);
    const QPointF baseline(label->box.left + 3, label->box.top + label->box.height / 2 +
                                                    (metrics.ascent() - metrics.descent()) / 2);
    painter.setPen(halo);
    for (const QPointF d : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1),
                            QPointF(-1, -1), QPointF(1, 1), QPointF(-1, 1), QPointF(1, -1)}) {
      painter.drawText(baseline + d, value);
    }
    painter.setPen(ink);
    painter.drawText(baseline, value);
  }

  const QFont panelFont = Font(painter, map::kPanelFontPixels);
  painter.setFont(panelFont);
  const auto panelText = [&](const map::PixelRect& box, double left, double top,
                             text::TextView value) {
    painter.setPen(ToQColor(colours.panelText));
    painter.drawText(QRectF(left, top, box.Right() - left, 16), Qt::AlignLeft | Qt::AlignVCenter,
                     ToQString(value));
  };
  PaintPanel(painter, scene.captionBox, colours);
  panelText(scene.captionBox, scene.captionBox.left + 6, scene.captionBox.top + 3, scene.caption);
  PaintPanel(painter, scene.creditBox, colours);
  panelText(scene.creditBox, scene.creditBox.left + 6, scene.creditBox.top + 3, scene.credit);
  if (!scene.legend.empty()) PaintPanel(painter, scene.legendBox, colours);
  double top = scene.legendBox.top + 3;
  for (const map::LegendItem& item : scene.legend) {
    const double left = scene.legendBox.left + 6, mid = top + 8;
    switch (item.swatch) {
      case map::LegendSwatch::Hop:
      case map::LegendSwatch::Doubted:
        PaintMarker(painter, QPointF(left + map::kLegendSwatchWidth / 2, mid),
                    item.swatch == map::LegendSwatch::Doubted, colours);
        break;
      case map::LegendSwatch::Path:
      case map::LegendSwatch::Unplaced:
        painter.setPen(ArcPen(item.swatch == map::LegendSwatch::Unplaced, colours));
        painter.drawLine(QPointF(left, mid), QPointF(left + map::kLegendSwatchWidth, mid));
        break;
      case map::LegendSwatch::Area:
      case map::LegendSwatch::Start:
        painter.fillRect(QRectF(left, mid - 5, map::kLegendSwatchWidth, 10),
                         AreaColour(item.swatch == map::LegendSwatch::Start, colours));
        if (item.swatch == map::LegendSwatch::Start) {
          painter.setPen(StartOutline(colours));
          painter.setBrush(Qt::NoBrush);
          painter.drawRect(QRectF(left, mid - 5, map::kLegendSwatchWidth, 10));
        }
        break;
    }
    panelText(scene.legendBox, left + map::kLegendSwatchWidth + 6, top, item.text);
    top += 16;
  }
}

}  // namespace toolkit::qt
