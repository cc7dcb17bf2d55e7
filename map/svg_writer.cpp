// The scene written as SVG: the same layers, in the same order, as the windows paint them.
#include "map/svg_writer.h"

#include <cmath>
#include <cstdio>
#include <string_view>

namespace map {

namespace {

std::string Escaped(text::TextView value) {
  std::string out;
  for (const char c : text::ToUtf8(value)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Control characters other than a line break are not allowed in XML 1.0.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') {
          out += ' ';
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string Number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  std::string number = buffer;
  // Trailing zeros cost a fifth of the file.
  while (number.back() == '0') number.pop_back();
  if (number.back() == '.') number.pop_back();
  if (number == "-0") number = "0";
  return number;
}

std::string Hex(const Colour& colour) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", colour.red, colour.green, colour.blue);
  return buffer;
}

// Map points as path data in pixels, a whole turn shifted where a ring shows again.
void AppendPath(std::string& d, const View& view, const Point* points, std::size_t count,
                double shift, bool closed) {
  // Points closer than a third of a pixel to the last one written add nothing to the picture
  // but its size: at the scale of a continent most of the fine outline's points are such.
  constexpr double kLeastStep = 1.0 / 3;
  PixelPoint last{};
  for (std::size_t i = 0; i < count; ++i) {
    const PixelPoint p = ToPixels(view, {points[i].x + shift, points[i].y});
    if (i > 0 && i + 1 < count && std::abs(p.x - last.x) < kLeastStep &&
        std::abs(p.y - last.y) < kLeastStep) {
      continue;
    }
    last = p;
    d += i == 0 ? 'M' : 'L';
    d += Number(p.x);
    d += ',';
    d += Number(p.y);
  }
  if (closed && count > 0) d += 'Z';
}

std::string PanelText(double x, double y, text::TextView value, const char* cssClass) {
  return "<text class=\"" + std::string(cssClass) + "\" x=\"" + Number(x) + "\" y=\"" +
         Number(y) + "\">" + Escaped(value) + "</text>\n";
}

}  // namespace

std::string SceneSvg(const Scene& scene, bool dark) {
  const Palette& colours = PaletteFor(dark);
  const View& view = scene.view;
  std::string svg;
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(view.width) +
         "\" height=\"" + Number(view.height) + "\" viewBox=\"0 0 " + Number(view.width) + " " +
         Number(view.height) + "\">\n";
  svg += "<style>\n"
         "text{font-family:sans-serif}\n"
         ".label{font-size:" + Number(kLabelFontPixels) + "px;fill:" + Hex(colours.text) +
         ";paint-order:stroke;stroke:" + Hex(colours.halo) + ";stroke-width:3px}\n"
         ".panel text,.caption{font-size:" + Number(kPanelFontPixels) + "px;fill:" +
         Hex(colours.panelText) + "}\n"
         ".arc{fill:none;stroke:" + Hex(colours.path) + ";stroke-width:2}\n"
         ".arc.dashed{stroke-dasharray:6 4}\n"
         ".arc.doubted{stroke:" + Hex(colours.doubted) + ";stroke-width:1.5;stroke-dasharray:2 3}\n"
         ".hop{fill:" + Hex(colours.marker) + ";stroke:" + Hex(colours.markerRing) +
         ";stroke-width:1.5}\n"
         ".hop.doubted{fill:none;stroke:" + Hex(colours.doubted) + ";stroke-width:2}\n"
         "</style>\n";
  svg += "<title>" + Escaped(scene.caption) + "</title>\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"" + Hex(colours.water) + "\"/>\n";

  std::string land;
  ForEachVisibleRing(scene, [&](const Ring& ring, double shift) {
    AppendPath(land, view, scene.outline->points.data() + ring.begin, ring.count, shift, true);
  });
  if (!land.empty()) {
    svg += "<path class=\"land\" fill=\"" + Hex(colours.land) + "\" stroke=\"" +
           Hex(colours.border) + "\" stroke-width=\"0.5\" stroke-linejoin=\"round\" d=\"" + land +
           "\"/>\n";
  }
  std::string graticule;
  for (const std::vector<Point>& line : scene.graticule) {
    AppendPath(graticule, view, line.data(), line.size(), 0, false);
  }
  if (!graticule.empty()) {
    svg += "<path class=\"graticule\" fill=\"none\" stroke=\"" + Hex(colours.graticule) +
           "\" stroke-width=\"0.5\" d=\"" + graticule + "\"/>\n";
  }
  for (const Arc& arc : scene.arcs) {
    std::string d;
    AppendPath(d, view, arc.points.data(), arc.points.size(), 0, false);
    svg += std::string("<path class=\"arc") + (arc.dashed ? " dashed" : "") +
           (arc.doubted ? " doubted" : "") + "\" d=\"" + d + "\"/>\n";
  }
  // One circle per hop, those of one place on one spot, each with its own number and text.
  for (const Marker& marker : scene.markers) {
    const PixelPoint at = ToPixels(view, marker.at);
    svg += "<g class=\"marker\" data-hops=\"" + Escaped(marker.label) + "\">\n";
    for (const MarkerHop& hop : marker.details) {
      svg += std::string("<circle class=\"hop") + (marker.doubted ? " doubted" : "") +
             "\" data-hop=\"" + std::to_string(hop.hop) + "\" cx=\"" +
             Number(at.x + marker.nudge.x) + "\" cy=\"" + Number(at.y + marker.nudge.y) +
             "\" r=\"" + Number(kMarkerRadius) + "\"><title>" + Escaped(hop.title) +
             "</title></circle>\n";
    }
    svg += "</g>\n";
  }
  for (const Label& label : scene.labels) {
    svg += PanelText(label.box.left + 3, label.box.top + label.box.height / 2 + 4, label.text,
                     "label");
  }

  const auto panel = [&](const PixelRect& box) {
    return "<rect x=\"" + Number(box.left) + "\" y=\"" + Number(box.top) + "\" width=\"" +
           Number(box.width) + "\" height=\"" + Number(box.height) + "\" rx=\"3\" fill=\"" +
           Hex(colours.panel) + "\" fill-opacity=\"0.85\"/>\n";
  };
  svg += "<g class=\"panel caption\">\n" + panel(scene.captionBox) +
         PanelText(scene.captionBox.left + 6, scene.captionBox.top + 14, scene.caption, "caption") +
         "</g>\n";
  svg += "<g class=\"panel legend\">\n" + panel(scene.legendBox);
  double y = scene.legendBox.top + 3;
  for (const LegendItem& item : scene.legend) {
    const double mid = y + 8, left = scene.legendBox.left + 6;
    switch (item.swatch) {
      case LegendSwatch::Hop:
      case LegendSwatch::Doubted:
        svg += std::string("<circle class=\"swatch") +
               (item.swatch == LegendSwatch::Doubted ? " doubted" : "") + "\" cx=\"" +
               Number(left + kLegendSwatchWidth / 2) + "\" cy=\"" + Number(mid) + "\" r=\"" +
               Number(kMarkerRadius) + "\" fill=\"" +
               (item.swatch == LegendSwatch::Doubted ? "none" : Hex(colours.marker)) +
               "\" stroke=\"" +
               Hex(item.swatch == LegendSwatch::Doubted ? colours.doubted : colours.markerRing) +
               "\" stroke-width=\"2\"/>\n";
        break;
      case LegendSwatch::Path:
      case LegendSwatch::Unplaced:
        svg += std::string("<path class=\"arc") +
               (item.swatch == LegendSwatch::Unplaced ? " dashed" : "") + "\" d=\"M" +
               Number(left) + "," + Number(mid) + "H" + Number(left + kLegendSwatchWidth) +
               "\"/>\n";
        break;
    }
    svg += PanelText(left + kLegendSwatchWidth + 6, mid + 4, item.text, "item");
    y += 16;
  }
  svg += "</g>\n";
  svg += "<g class=\"panel credit\">\n" + panel(scene.creditBox) +
         PanelText(scene.creditBox.left + 6, scene.creditBox.top + 14, scene.credit, "credit") +
         "</g>\n";
  svg += "</svg>\n";
  return svg;
}

}  // namespace map
