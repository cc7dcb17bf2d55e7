// The scene written as SVG: the same layers, in the same order, as the windows paint them.
#include "map/svg_writer.h"

#include <cmath>
#include <cstdio>
#include <string_view>

namespace map {

namespace {

// Works byte by byte on the UTF-8 form. The result fits both element text and attributes in double
// quotes; the single quote is left as it is, so an attribute holding this text must not be
// delimited by single quotes.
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
          // The cast in the test above matters: where char is signed, the bytes of a multi-byte
          // character are negative and would all count as below 0x20, turning every accented
          // letter into spaces.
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
  // The decimal point has stopped the loop, so zeros of the whole part survive: 100.00 becomes
  // "100." and then "100", while 12.50 has already ended as "12.5".
  if (number.back() == '.') number.pop_back();
  // A small negative such as -0.001 prints as "-0.00" and is cut down to "-0" by the steps above.
  if (number == "-0") number = "0";
  return number;
}

// The buffer holds exactly the hash sign, six digits and the terminating null, so each channel has
// to lie within 0 to 255.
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
  // Read only from the second point on, when the first has already set it.
  PixelPoint last{};
  for (std::size_t i = 0; i < count; ++i) {
    const PixelPoint p = ToPixels(view, {points[i].x + shift, points[i].y});
    // The distance is taken from the last point written, not from the one before, so small steps
    // add up: with points at x = 0, 0.2 and 0.4 on one level the second is skipped and the third
    // written. The first and last points are kept whatever their distance, so that a line still
    // reaches both its ends.
    if (i > 0 && i + 1 < count && std::abs(p.x - last.x) < kLeastStep &&
        std::abs(p.y - last.y) < kLeastStep) {
      continue;
    }
    last = p;
    // Each call begins a subpath of its own with M, which lets callers append many rings or lines
    // to one string without joining them.
    d += i == 0 ? 'M' : 'L';
    d += Number(p.x);
    d += ',';
    d += Number(p.y);
  }
  // Without the count test an empty ring would leave a lone Z, and the callers' tests for an empty
  // string would no longer hold.
  if (closed && count > 0) d += 'Z';
}

// The point (x, y) is the left end of the text's baseline, not a corner of its box. The value is
// escaped here but cssClass is not, so it must be a plain class name.
std::string PanelText(double x, double y, text::TextView value, const char* cssClass) {
  return "<text class=\"" + std::string(cssClass) + "\" x=\"" + Number(x) + "\" y=\"" +
         Number(y) + "\">" + Escaped(value) + "</text>\n";
}

bool SeveralRoutes(const Scene& scene) {
  for (const Arc& arc : scene.arcs) {
    if (arc.route != 0) return true;
  }
  for (const Marker& marker : scene.markers) {
    for (const MarkerHop& hop : marker.details) {
      if (hop.route != 0) return true;
    }
  }
  return false;
}

// A legend's swatch, its middle at (left + half its width, mid); styled apart from the picture's
// own classes, so that a script reading the route finds only the route.
std::string LegendSwatchSvg(LegendSwatch swatch, double left, double mid, const Palette& colours) {
  const std::string x = Number(left), right = Number(left + kLegendSwatchWidth);
  switch (swatch) {
    case LegendSwatch::Hop:
    case LegendSwatch::Doubted: {
      const bool doubted = swatch == LegendSwatch::Doubted;
      return "<circle class=\"swatch\" cx=\"" + Number(left + kLegendSwatchWidth / 2) +
             "\" cy=\"" + Number(mid) + "\" r=\"" + Number(kMarkerRadius) + "\" fill=\"" +
             (doubted ? "none" : Hex(colours.marker)) + "\" stroke=\"" +
             Hex(doubted ? colours.doubted : colours.markerRing) + "\" stroke-width=\"2\"/>\n";
    }
    case LegendSwatch::Path:
    case LegendSwatch::Unplaced:
      return "<path class=\"swatch\" fill=\"none\" stroke=\"" + Hex(colours.path) +
             "\" stroke-width=\"2\"" +
             (swatch == LegendSwatch::Unplaced ? " stroke-dasharray=\"6 4\"" : "") + " d=\"M" + x +
             "," + Number(mid) + "H" + right + "\"/>\n";
    case LegendSwatch::Area:
    case LegendSwatch::Start: {
      // The bar is 10 high and begins 5 above mid, which centres it on the row. Its dash pattern
      // repeats the one in SceneSvg's style sheet, as the 6 4 of the unplaced line does; a change
      // to one needs the other.
      const bool start = swatch == LegendSwatch::Start;
      return "<rect class=\"swatch\" x=\"" + x + "\" y=\"" + Number(mid - 5) + "\" width=\"" +
             Number(kLegendSwatchWidth) + "\" height=\"10\" fill=\"" +
             Hex(start ? colours.start : colours.area) + "\" fill-opacity=\"" +
             Number(start ? kStartOpacity : kAreaOpacity) + "\"" +
             (start ? " stroke=\"" + Hex(colours.start) + "\" stroke-dasharray=\"3 2\"" : "") +
             "/>\n";
    }
  }
  return "";
}

}  // namespace

// SVG paints elements in document order, so the order of the appends is the stacking: water, land,
// graticule, areas, routes, markers, labels, panels. Moving a block changes what covers what.
std::string SceneSvg(const Scene& scene, bool dark) {
  const Palette& colours = PaletteFor(dark);
  const View& view = scene.view;
  std::string svg;
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // The viewBox has the same size as the image, so one user unit is one pixel and the results of
  // ToPixels go in unchanged.
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(view.width) +
         "\" height=\"" + Number(view.height) + "\" viewBox=\"0 0 " + Number(view.width) + " " +
         Number(view.height) + "\">\n";
  // The paint-order puts the halo stroke beneath the letters instead of over them. The
  // .start-label rule must stay after .label: both are equally specific, and the later one decides
  // the fill of a text that carries both classes.
  svg += "<style>\n"
         "text{font-family:sans-serif}\n"
         ".label{font-size:" + Number(kLabelFontPixels) + "px;fill:" + Hex(colours.text) +
         ";paint-order:stroke;stroke:" + Hex(colours.halo) + ";stroke-width:3px}\n"
         ".panel text,.caption{font-size:" + Number(kPanelFontPixels) + "px;fill:" +
         Hex(colours.panelText) + "}\n"
         ".route{fill:none;stroke:" + Hex(colours.path) + ";stroke-width:2}\n"
         ".route.dashed{stroke-dasharray:6 4}\n"
         ".area{fill:" + Hex(colours.area) + ";fill-opacity:" + Number(kAreaOpacity) +
         ";fill-rule:evenodd;stroke:none}\n"
         ".start-area{fill:" + Hex(colours.start) + ";fill-opacity:" + Number(kStartOpacity) +
         ";fill-rule:evenodd;stroke:" + Hex(colours.start) + ";stroke-opacity:0.8;stroke-width:1;"
         "stroke-dasharray:3 2}\n"
         ".start-label{fill:" + Hex(colours.start) + "}\n"
         ".hop{fill:" + Hex(colours.marker) + ";stroke:" + Hex(colours.markerRing) +
         ";stroke-width:1.5}\n"
         ".hop.doubted{fill:none;stroke:" + Hex(colours.doubted) + ";stroke-width:2}\n"
         "</style>\n";
  svg += "<title>" + Escaped(scene.caption) + "</title>\n";
  // Which route an item is of, in a scene of several routes only (1 for the first).
  const bool several = SeveralRoutes(scene);
  // The result brings its own leading space, so it can follow a closing quote directly and vanish
  // entirely for a single route.
  const auto routeAttribute = [several](int route) {
    return several ? " data-route=\"" + std::to_string(route + 1) + "\"" : std::string();
  };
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
  // The areas under the path: each doubted hop's light, every one shown, and the start's faint
  // and outlined over them.
  const auto contours = [&](const Area& area) {
    // All contours share one path, so the even-odd rule can make a contour inside another a hole;
    // separate paths would fill it.
    std::string d;
    for (const Contour& contour : area.contours) {
      AppendPath(d, view, contour.data(), contour.size(), 0, true);
    }
    return d;
  };
  for (const Area& area : scene.areas) {
    svg += "<path class=\"area\" data-hop=\"" + std::to_string(area.hop) + "\"" +
           routeAttribute(area.route) + " d=\"" + contours(area) + "\"/>\n";
  }
  if (!scene.start.contours.empty()) {
    svg += "<path class=\"start-area\" d=\"" + contours(scene.start) + "\"/>\n";
  }
  // One path per stretch between two trusted hops, its pieces either side of the seam together.
  for (std::size_t i = 0; i < scene.arcs.size();) {
    // The outer loop has no step of its own: the inner one moves i on, at least once, since an arc
    // matches itself. Only neighbours are joined, so the pieces of a stretch must stand next to
    // each other in scene.arcs: 2-3, 2-3, 3-5 gives two paths. The first piece decides whether the
    // whole is dashed.
    const Arc& first = scene.arcs[i];
    std::string d;
    for (; i < scene.arcs.size() && scene.arcs[i].route == first.route &&
           scene.arcs[i].fromHop == first.fromHop && scene.arcs[i].toHop == first.toHop;
         ++i) {
      AppendPath(d, view, scene.arcs[i].points.data(), scene.arcs[i].points.size(), 0, false);
    }
    svg += std::string("<path class=\"route") + (first.dashed ? " dashed" : "") +
           "\" data-hops=\"" + std::to_string(first.fromHop) + " " +
           std::to_string(first.toHop) + "\"" + routeAttribute(first.route) + " d=\"" + d +
           "\"/>\n";
  }
  // One circle per hop, those of one place on one spot, each with its own number and text.
  for (const Marker& marker : scene.markers) {
    const PixelPoint at = ToPixels(view, marker.at);
    svg += "<g class=\"marker\" data-hops=\"" + Escaped(marker.label) + "\">\n";
    for (const MarkerHop& hop : marker.details) {
      // The doubted style belongs to the marker, so all hops of one marker share it, as they share
      // the centre and its nudge.
      svg += std::string("<circle class=\"hop") + (marker.doubted ? " doubted" : "") +
             "\" data-hop=\"" + std::to_string(hop.hop) + "\"" + routeAttribute(hop.route) +
             " cx=\"" +
             Number(at.x + marker.nudge.x) + "\" cy=\"" + Number(at.y + marker.nudge.y) +
             "\" r=\"" + Number(kMarkerRadius) + "\"><title>" + Escaped(hop.title) +
             "</title></circle>\n";
    }
    svg += "</g>\n";
  }
  for (const Label& label : scene.labels) {
    // The baseline lies 4 below the box's middle, to centre the letters by eye: a box with top 100
    // and height 16 gets its baseline at 112.
    svg += PanelText(label.box.left + 3, label.box.top + label.box.height / 2 + 4, label.text,
                     "label");
  }
  if (scene.startLabel) {
    const Label& label = *scene.startLabel;
    svg += PanelText(label.box.left + 3, label.box.top + label.box.height / 2 + 4, label.text,
                     "label start-label");
  }

  // The background must come before the texts in its group, or it would cover them.
  const auto panel = [&](const PixelRect& box) {
    return "<rect x=\"" + Number(box.left) + "\" y=\"" + Number(box.top) + "\" width=\"" +
           Number(box.width) + "\" height=\"" + Number(box.height) + "\" rx=\"3\" fill=\"" +
           Hex(colours.panel) + "\" fill-opacity=\"0.85\"/>\n";
  };
  svg += "<g class=\"panel caption\">\n" + panel(scene.captionBox) +
         PanelText(scene.captionBox.left + 6, scene.captionBox.top + 14, scene.caption, "caption") +
         "</g>\n";
  if (!scene.legend.empty()) {
    svg += "<g class=\"panel legend\">\n" + panel(scene.legendBox);
    // Rows are 16 high from 3 below the box's top. With the top at 100 the first row has its
    // swatch's middle at 111 and its baseline at 115, the second 127 and 131. The box's height is
    // taken from the scene as it is, so it has to allow for these steps.
    double y = scene.legendBox.top + 3;
    for (const LegendItem& item : scene.legend) {
      svg += LegendSwatchSvg(item.swatch, scene.legendBox.left + 6, y + 8, colours);
      svg += PanelText(scene.legendBox.left + 6 + kLegendSwatchWidth + 6, y + 12, item.text,
                       "item");
      y += 16;
    }
    svg += "</g>\n";
  }
  svg += "<g class=\"panel credit\">\n" + panel(scene.creditBox) +
         PanelText(scene.creditBox.left + 6, scene.creditBox.top + 14, scene.credit, "credit") +
         "</g>\n";
  svg += "</svg>\n";
  return svg;
}

}  // namespace map
