// The route map window on Win32: the scene built for the window's view and painted with GDI in the
// screen's pixels, over a kept bitmap of the base map.
#include "toolkit/windows/win32_map_window.h"

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "map/png_writer.h"
#include "map/svg_writer.h"
#include "platform/files.h"
#include "toolkit/windows/object_window_proc.h"

namespace toolkit::windows {

namespace {

// Draws a route map in a Win32 window and lets the user pan, zoom, hover, select and save it. A
// route, a view or a size that changes leads to Rebuild, which has the builder make a new scene
// and invalidates just the rectangles that differ. WM_PAINT then goes through Paint to Render,
// which lays the route over a cached base map in an off-screen bitmap. Saving as PNG uses the same
// Render. Scene lengths are logical pixels, turned into screen pixels by Scale, and mouse
// positions are divided by it on the way back.
constexpr UINT kSaveCommand = 1;
constexpr UINT kFitCommand = 2;

COLORREF Rgb(const map::Colour& colour) { return RGB(colour.red, colour.green, colour.blue); }

// The desktop's theme as its window colour tells it.
bool DarkTheme() {
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  // Weighted brightness in whole numbers; the weights add up to 1000, so the result stays within 0
  // to 255. A window colour of (32, 32, 32) gives 32 and counts as dark, white gives 255 and does
  // not.
  return (GetRValue(window) * 299 + GetGValue(window) * 587 + GetBValue(window) * 114) / 1000 < 128;
}

const wchar_t* Wide(const text::Text& value) {
  // On Windows wchar_t is 16 bits wide, as char16_t is, so the characters are reread in place. The
  // pointer is good only while value lives unchanged.
  return reinterpret_cast<const wchar_t*>(value.c_str());
}

// GDI in screen pixels: every length of the scene, in logical pixels, times the scale.
class Painter {
 public:
  // Keeps a reference to view, not a copy, so the view must outlive the painter.
  Painter(HDC dc, const map::View& view, double scale) : dc_(dc), view_(view), scale_(scale) {}
  // Shift moves the point along x in map units before it is projected, so one ring can be drawn at
  // more than one place. The result is rounded to a screen pixel: 10.4 logical at scale 1.5 is
  // 15.6 and becomes 16.
  POINT At(const map::Point& point, double shift = 0) const {
    const map::PixelPoint p = map::ToPixels(view_, {point.x + shift, point.y});
    return {static_cast<LONG>(std::lround(p.x * scale_)), static_cast<LONG>(std::lround(p.y * scale_))};
  }
  // For pen widths, font heights and radii, which must not vanish: 0.3 still gives 1. Length is
  // the one for offsets, which may be zero or negative.
  int Px(double logical) const { return std::max(1, static_cast<int>(std::lround(logical * scale_))); }
  // Rounds the four edges rather than the size, so boxes that share a logical edge meet at the
  // same pixel. Left 10 and width 5 at scale 1.25 give the edges 13 and 19.
  RECT Box(const map::PixelRect& box) const {
    return {static_cast<LONG>(std::lround(box.left * scale_)),
            static_cast<LONG>(std::lround(box.top * scale_)),
            static_cast<LONG>(std::lround(box.Right() * scale_)),
            static_cast<LONG>(std::lround(box.Bottom() * scale_))};
  }
  LONG Length(double logical) const { return static_cast<LONG>(std::lround(logical * scale_)); }
  HDC dc() const { return dc_; }
  const map::View& view() const { return view_; }

 private:
  HDC dc_;
  const map::View& view_;
  double scale_;
};

// The caller owns the pen and must delete it once it is out of the DC. Dashes are given in logical
// pixels and scaled as the width is: 5 and 4 at scale 1.5 become 8 and 6. With no dashes the pen
// is solid, and the style array must then be null with a count of 0.
HPEN MakePen(const Painter& p, COLORREF colour, double width, const std::vector<DWORD>& dashes) {
  LOGBRUSH brush{BS_SOLID, colour, 0};
  std::vector<DWORD> scaled;
  for (const DWORD d : dashes) scaled.push_back(static_cast<DWORD>(p.Px(d)));
  const DWORD style = PS_GEOMETRIC | PS_ENDCAP_ROUND | PS_JOIN_ROUND |
                      (scaled.empty() ? PS_SOLID : PS_USERSTYLE);
  return ExtCreatePen(style, static_cast<DWORD>(p.Px(width)), &brush,
                      static_cast<DWORD>(scaled.size()), scaled.empty() ? nullptr : scaled.data());
}

// Paints from the back to the front: water over the whole view, the land in one call, then the
// graticule across both.
void PaintBase(const Painter& p, const map::Scene& scene, const map::Palette& colours) {
  const RECT all = p.Box({0, 0, scene.view.width, scene.view.height});
  HBRUSH water = CreateSolidBrush(Rgb(colours.water));
  FillRect(p.dc(), &all, water);
  DeleteObject(water);
  std::vector<POINT> points;
  std::vector<INT> counts;
  map::ForEachVisibleRing(scene, [&](const map::Ring& ring, double shift) {
    const map::Point* at = scene.outline->points.data() + ring.begin;
    // The points of all rings go into one flat array, and counts says where each ring ends, as
    // PolyPolygon wants them.
    for (std::size_t i = 0; i < ring.count; ++i) points.push_back(p.At(at[i], shift));
    counts.push_back(static_cast<INT>(ring.count));
  });
  HPEN border = CreatePen(PS_SOLID, 1, Rgb(colours.border));
  HBRUSH land = CreateSolidBrush(Rgb(colours.land));
  HGDIOBJ oldPen = SelectObject(p.dc(), border);
  HGDIOBJ oldBrush = SelectObject(p.dc(), land);
  // With winding fill, rings that run the same way round and overlap stay filled; alternate fill
  // would leave a hole where they cross.
  SetPolyFillMode(p.dc(), WINDING);
  if (!counts.empty()) {
    PolyPolygon(p.dc(), points.data(), counts.data(), static_cast<int>(counts.size()));
  }
  HPEN graticule = CreatePen(PS_SOLID, 1, Rgb(colours.graticule));
  SelectObject(p.dc(), graticule);
  for (const std::vector<map::Point>& line : scene.graticule) {
    std::vector<POINT> polyline;
    for (const map::Point& point : line) polyline.push_back(p.At(point));
    Polyline(p.dc(), polyline.data(), static_cast<int>(polyline.size()));
  }
  // The DC gets its old pen and brush back first, as a GDI object must not be deleted while it is
  // selected into a DC.
  SelectObject(p.dc(), oldPen);
  SelectObject(p.dc(), oldBrush);
  DeleteObject(border);
  DeleteObject(graticule);
  DeleteObject(land);
}

// Shared by the route's arcs and the legend's line samples, so that the two look alike.
HPEN ArcPen(const Painter& p, bool dashed, const map::Palette& colours) {
  return MakePen(p, Rgb(colours.path), 2, dashed ? std::vector<DWORD>{5, 4} : std::vector<DWORD>{});
}

// GDI fills without transparency: the area is filled solid on a copy of what lies under its box,
// and the copy laid back over it at the area's opacity, which leaves the pixels outside the area
// as they were.
void PaintTranslucent(const Painter& p, const map::PixelRect& where, const map::Colour& colour,
                      double opacity, const std::vector<POINT>& points,
                      const std::vector<INT>& counts) {
  // The box is cut to the view, so the copy is never larger than the picture. An area wholly out
  // of sight ends here, before a bitmap of no size is asked for.
  RECT box = p.Box(where);
  const RECT all = p.Box({0, 0, p.view().width, p.view().height});
  if (!IntersectRect(&box, &box, &all)) return;
  const int width = box.right - box.left, height = box.bottom - box.top;
  HDC copyDc = CreateCompatibleDC(p.dc());
  // Made to match p.dc() and not copyDc: a new memory DC holds a monochrome bitmap, and one made
  // to match it would lose the colours.
  HBITMAP copy = CreateCompatibleBitmap(p.dc(), width, height);
  HGDIOBJ oldBitmap = SelectObject(copyDc, copy);
  BitBlt(copyDc, 0, 0, width, height, p.dc(), box.left, box.top, SRCCOPY);
  HBRUSH fill = CreateSolidBrush(Rgb(colour));
  HGDIOBJ oldBrush = SelectObject(copyDc, fill);
  // Without a pen the fill gets no border line of its own.
  HGDIOBJ oldPen = SelectObject(copyDc, GetStockObject(NULL_PEN));
  // Alternate fill turns a contour that lies inside another into a hole.
  SetPolyFillMode(copyDc, ALTERNATE);
  // The points are in the picture's pixels while the copy begins at the box's corner. With
  // box.left at 100, a point at x 130 lands at 30 in the copy.
  SetViewportOrgEx(copyDc, -box.left, -box.top, nullptr);
  if (counts.empty()) {
    // No contours means the whole box. GDI draws a rectangle one pixel smaller each way when the
    // pen is null, hence the added 1.
    Rectangle(copyDc, box.left, box.top, box.right + 1, box.bottom + 1);
  } else {
    PolyPolygon(copyDc, points.data(), counts.data(), static_cast<int>(counts.size()));
  }
  // The origin goes back to zero because the blend below reads the copy from its own corner.
  SetViewportOrgEx(copyDc, 0, 0, nullptr);
  // One opacity holds for the whole copy, with no alpha per pixel: 0.25 becomes 64 of 255.
  const BLENDFUNCTION blend{AC_SRC_OVER, 0,
                            static_cast<BYTE>(std::lround(255 * std::clamp(opacity, 0.0, 1.0))),
                            0};
  // gdi32's own, to which msimg32's AlphaBlend forwards: no other DLL to bring.
  GdiAlphaBlend(p.dc(), box.left, box.top, width, height, copyDc, 0, 0, width, height, blend);
  SelectObject(copyDc, oldPen);
  SelectObject(copyDc, oldBrush);
  SelectObject(copyDc, oldBitmap);
  DeleteObject(fill);
  DeleteObject(copy);
  DeleteDC(copyDc);
}

// The start's area is outlined too (dashed): faint as its fill is, it lies over a doubted hop's.
void PaintArea(const Painter& p, const map::Area& area, const map::Colour& colour,
               double opacity, bool outlined) {
  // An area without contours must stop here, since PaintTranslucent takes an empty list as an
  // order to fill the whole box.
  if (area.contours.empty()) return;
  std::vector<POINT> points;
  std::vector<INT> counts;
  for (const map::Contour& contour : area.contours) {
    for (const map::Point& point : contour) points.push_back(p.At(point));
    counts.push_back(static_cast<INT>(contour.size()));
  }
  // The fill is confined to area.box, so that box has to enclose the contours; the dashed outline
  // below is not bound by it.
  PaintTranslucent(p, area.box, colour, opacity, points, counts);
  if (!outlined) return;
  HPEN pen = MakePen(p, Rgb(colour), 1, {3, 2});
  HGDIOBJ oldPen = SelectObject(p.dc(), pen);
  HGDIOBJ oldBrush = SelectObject(p.dc(), GetStockObject(NULL_BRUSH));
  PolyPolygon(p.dc(), points.data(), counts.data(), static_cast<int>(counts.size()));
  SelectObject(p.dc(), oldBrush);
  SelectObject(p.dc(), oldPen);
  DeleteObject(pen);
}

// A doubted hop is a hollow ring with a thicker line, so what lies beneath shows through; another
// hop is a filled disc. The centre is in screen pixels, already scaled.
void PaintMarker(const Painter& p, POINT centre, bool doubted, const map::Palette& colours) {
  HPEN pen = MakePen(p, Rgb(doubted ? colours.doubted : colours.markerRing), doubted ? 2 : 1.5, {});
  HBRUSH fill = doubted ? nullptr : CreateSolidBrush(Rgb(colours.marker));
  HGDIOBJ oldPen = SelectObject(p.dc(), pen);
  HGDIOBJ oldBrush = SelectObject(p.dc(), fill ? static_cast<HGDIOBJ>(fill) : GetStockObject(NULL_BRUSH));
  const int r = p.Px(map::kMarkerRadius);
  // Ellipse leaves out the right and bottom edges of its box. Adding 1 keeps the centre in the
  // middle: with r 5 and centre 100 it covers 95 to 105.
  Ellipse(p.dc(), centre.x - r, centre.y - r, centre.x + r + 1, centre.y + r + 1);
  SelectObject(p.dc(), oldPen);
  SelectObject(p.dc(), oldBrush);
  DeleteObject(pen);
  if (fill) DeleteObject(fill);
}

// The order is the stacking: areas, the start, arcs, markers, labels, then the panels over them
// all. Shading picks which hops' areas are drawn; the start's area does not depend on it.
void PaintRoute(const Painter& p, const map::Scene& scene, const map::Palette& colours,
                int shading) {
  for (const map::Area& area : scene.areas) {
    if (map::Shaded(area, shading)) PaintArea(p, area, colours.area, map::kAreaOpacity, false);
  }
  PaintArea(p, scene.start, colours.start, map::kStartOpacity, true);
  for (const map::Arc& arc : scene.arcs) {
    std::vector<POINT> polyline;
    for (const map::Point& point : arc.points) polyline.push_back(p.At(point));
    HPEN pen = ArcPen(p, arc.dashed, colours);
    HGDIOBJ old = SelectObject(p.dc(), pen);
    Polyline(p.dc(), polyline.data(), static_cast<int>(polyline.size()));
    SelectObject(p.dc(), old);
    DeleteObject(pen);
  }
  for (const map::Marker& marker : scene.markers) {
    POINT centre = p.At(marker.at);
    // The nudge is added after the projection, in logical pixels, so zooming does not change how
    // far a marker is moved aside.
    centre.x += p.Length(marker.nudge.x);
    centre.y += p.Length(marker.nudge.y);
    PaintMarker(p, centre, marker.doubted, colours);
  }
  SetBkMode(p.dc(), TRANSPARENT);
  // A negative height asks for the height of the characters rather than of the whole line cell.
  HFONT labelFont = CreateFontW(-p.Px(map::kLabelFontPixels), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                                FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI");
  HGDIOBJ oldFont = SelectObject(p.dc(), labelFont);
  // DT_NOPREFIX shows an ampersand in a label as it is, instead of underlining the next letter.
  constexpr UINT kLabelFormat = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
  // Holds pointers into scene, which stays unchanged while the labels are drawn; the start's label
  // is added last, in its own ink.
  std::vector<std::pair<const map::Label*, COLORREF>> labels;
  for (const map::Label& label : scene.labels) labels.emplace_back(&label, Rgb(colours.text));
  if (scene.startLabel) labels.emplace_back(&*scene.startLabel, Rgb(colours.start));
  for (const auto& [label, ink] : labels) {
    RECT box = p.Box(label->box);
    box.left += p.Px(3);
    // A halo of the water's colour around the text keeps it readable over a line or a coast.
    SetTextColor(p.dc(), Rgb(colours.halo));
    for (const POINT d : {POINT{-1, 0}, POINT{1, 0}, POINT{0, -1}, POINT{0, 1}}) {
      RECT shifted = box;
      OffsetRect(&shifted, d.x * p.Px(1), d.y * p.Px(1));
      DrawTextW(p.dc(), Wide(label->text), -1, &shifted, kLabelFormat);
    }
    SetTextColor(p.dc(), ink);
    DrawTextW(p.dc(), Wide(label->text), -1, &box, kLabelFormat);
  }
  HFONT panelFont = CreateFontW(-p.Px(map::kPanelFontPixels), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                                FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Segoe UI");
  // This also takes labelFont out of the DC. oldFont still holds the font from before both, which
  // goes back before the two are deleted.
  SelectObject(p.dc(), panelFont);
  HBRUSH panel = CreateSolidBrush(Rgb(colours.panel));
  SetTextColor(p.dc(), Rgb(colours.panelText));
  // One row of panel text, 16 logical pixels high. It takes the right edge, while the box wants a
  // width, hence the subtraction.
  const auto line = [&](double left, double top, double right, const text::Text& value) {
    RECT box = p.Box({left, top, right - left, 16});
    DrawTextW(p.dc(), Wide(value), -1, &box, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  };
  for (const map::PixelRect* box : {&scene.captionBox, &scene.creditBox, &scene.legendBox}) {
    if (box == &scene.legendBox && scene.legend.empty()) continue;
    const RECT r = p.Box(*box);
    FillRect(p.dc(), &r, panel);
  }
  line(scene.captionBox.left + 6, scene.captionBox.top + 3, scene.captionBox.Right(), scene.caption);
  line(scene.creditBox.left + 6, scene.creditBox.top + 3, scene.creditBox.Right(), scene.credit);
  double top = scene.legendBox.top + 3;
  for (const map::LegendItem& item : scene.legend) {
    const double left = scene.legendBox.left + 6, mid = top + 8;
    if (item.swatch == map::LegendSwatch::Hop || item.swatch == map::LegendSwatch::Doubted) {
      // At takes map points, so a place in the legend is turned back into one through ToMap and
      // then projected again.
      map::Point at = map::ToMap(scene.view, {left + map::kLegendSwatchWidth / 2, mid});
      PaintMarker(p, p.At(at), item.swatch == map::LegendSwatch::Doubted, colours);
    } else if (item.swatch == map::LegendSwatch::Area ||
               item.swatch == map::LegendSwatch::Start) {
      const bool start = item.swatch == map::LegendSwatch::Start;
      // The empty point lists make PaintTranslucent fill the swatch as a plain rectangle.
      PaintTranslucent(p, {left, mid - 5, map::kLegendSwatchWidth, 10},
                       start ? colours.start : colours.area,
                       start ? map::kStartOpacity : map::kAreaOpacity, {}, {});
    } else {
      HPEN pen = ArcPen(p, item.swatch == map::LegendSwatch::Unplaced, colours);
      HGDIOBJ old = SelectObject(p.dc(), pen);
      const POINT ends[] = {p.At(map::ToMap(scene.view, {left, mid})),
                            p.At(map::ToMap(scene.view, {left + map::kLegendSwatchWidth, mid}))};
      Polyline(p.dc(), ends, 2);
      SelectObject(p.dc(), old);
      DeleteObject(pen);
    }
    line(left + map::kLegendSwatchWidth + 6, top, scene.legendBox.Right(), item.text);
    // Matches the row height in line: a legend box at top 100 has its rows at 103, 119 and 135.
    top += 16;
  }
  SelectObject(p.dc(), oldFont);
  DeleteObject(panel);
  DeleteObject(labelFont);
  DeleteObject(panelFont);
}

}  // namespace

Win32MapWindow::Win32MapWindow(HINSTANCE instance, map::SceneBuilder builder)
    : instance_(instance), builder_(std::move(builder)) {}

// The tooltip is owned by window_ and is destroyed along with it.
Win32MapWindow::~Win32MapWindow() {
  if (window_ != nullptr) DestroyWindow(window_);
  if (base_ != nullptr) DeleteObject(base_);
}

// Screen pixels per logical pixel: 96 dpi gives 1, 144 gives 1.5. When the resolution cannot be
// read, 96 is assumed.
double Win32MapWindow::Scale() const {
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return (dpi > 0 ? dpi : 96) / 96.0;
}

// While the window is missing or hidden the route is only stored, and Open builds the scene from
// it. Until the user has chosen a view, the view follows the route.
void Win32MapWindow::SetRoute(const model::Route& route) {
  if (!map::TakeRoute(route, route_, viewChosen_, hovered_, selected_)) return;
  if (window_ == nullptr || !IsWindowVisible(window_)) return;  // built when shown
  if (!viewChosen_) {
    const double scale = Scale();
    RECT client{};
    GetClientRect(window_, &client);
    view_ = map::FollowRoute(view_, route_, std::max<LONG>(client.right, 1) / scale,
                             std::max<LONG>(client.bottom, 1) / scale);
  }
  Rebuild();
}

// The window and its tooltip are created on the first call; later calls find them and only refresh
// and show them.
void Win32MapWindow::Open() {
  if (window_ == nullptr) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = ObjectWindowProc<Win32MapWindow>;
    windowClass.hInstance = instance_;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(1));
    windowClass.lpszClassName = kMapClassName;
    RegisterClassExW(&windowClass);
    // Most of the screen, as a map wants room.
    RECT area{0, 0, 1280, 800};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    // The smaller of 1280 logical pixels and four fifths of the work area. On a work area 1920
    // wide that is 1280 at scale 1, but 1536 at scale 1.5, where 1920 would be too much.
    const int width = std::min<int>(static_cast<int>(std::lround(1280 * Scale())),
                                    (area.right - area.left) * 4 / 5);
    const int height = std::min<int>(static_cast<int>(std::lround(800 * Scale())),
                                     (area.bottom - area.top) * 4 / 5);
    // Passing this as the creation parameter is what lets ObjectWindowProc find the object from
    // WM_NCCREATE on.
    window_ = CreateWindowExW(0, kMapClassName, L"Route map", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                              CW_USEDEFAULT, width, height, nullptr, nullptr, instance_, this);
    if (window_ == nullptr) return;
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                               WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr,
                               instance_, nullptr);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // A tracking tip neither appears nor moves by itself; Hover places, shows and hides it.
    tool.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    tool.hwnd = window_;
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // Setting a width also lets the tip wrap and break lines.
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, static_cast<LPARAM>(600 * Scale()));
  }
  if (!viewChosen_) FitToRoute();
  // The scene is built before the window is shown, so the first WM_PAINT has something to draw.
  Rebuild();
  ShowWindow(window_, SW_SHOWNORMAL);
  SetForegroundWindow(window_);
}

void Win32MapWindow::Close() {
  if (window_ != nullptr) ShowWindow(window_, SW_HIDE);
}

void Win32MapWindow::Rebuild() {
  if (window_ == nullptr) return;
  RECT client{};
  GetClientRect(window_, &client);
  const double scale = Scale();
  const double width = std::max<LONG>(client.right, 1) / scale;
  const double height = std::max<LONG>(client.bottom, 1) / scale;
  // The view has to match the client area. When the size changed, a view the user chose is kept
  // and resized; otherwise the route is fitted afresh.
  if (view_.width != width || view_.height != height) {
    view_ = viewChosen_ ? map::Resized(view_, width, height) : map::FitRoute(route_, width, height);
  }
  const std::vector<map::PixelRect> changed =
      map::TakeScene(scene_, builder_(route_, view_), hovered_, selected_);
  for (const map::PixelRect& area : changed) {
    // Rounded outwards, so that a partly covered pixel is repainted too: 10.3 to 20.3 at scale 1.5
    // becomes 15 to 31.
    const RECT dirty{static_cast<LONG>(std::floor(area.left * scale)),
                     static_cast<LONG>(std::floor(area.top * scale)),
                     static_cast<LONG>(std::ceil(area.Right() * scale)),
                     static_cast<LONG>(std::ceil(area.Bottom() * scale))};
    InvalidateRect(window_, &dirty, FALSE);
  }
}

void Win32MapWindow::FitToRoute() {
  RECT client{};
  if (window_ != nullptr) GetClientRect(window_, &client);
  const double scale = Scale();
  view_ = map::FitRoute(route_, std::max<LONG>(client.right, 1) / scale,
                        std::max<LONG>(client.bottom, 1) / scale);
}

// From here on a new size no longer refits the map and SetRoute does not move it to follow the
// route; "Fit the route" clears the flag again.
void Win32MapWindow::SetView(const map::View& view) {
  viewChosen_ = true;
  view_ = view;
  Rebuild();
}

// Returns a bitmap the size of the client area, which the caller must delete.
HBITMAP Win32MapWindow::Render(HDC compatible, int shading) {
  RECT client{};
  GetClientRect(window_, &client);
  const double scale = Scale();
  const map::Palette& colours = map::PaletteFor(DarkTheme());
  // The base map is the costly part; a hop that comes paints only the route over it again.
  HDC baseDc = CreateCompatibleDC(compatible);
  if (base_ == nullptr || !(baseView_ == scene_.view)) {
    if (base_ != nullptr) DeleteObject(base_);
    base_ = CreateCompatibleBitmap(compatible, std::max<LONG>(client.right, 1),
                                   std::max<LONG>(client.bottom, 1));
    HGDIOBJ old = SelectObject(baseDc, base_);
    PaintBase(Painter(baseDc, scene_.view, scale), scene_, colours);
    // base_ has to leave the DC here, as a bitmap can be in only one DC at a time and it is
    // selected again below.
    SelectObject(baseDc, old);
    baseView_ = scene_.view;
  }
  HBITMAP picture = CreateCompatibleBitmap(compatible, std::max<LONG>(client.right, 1),
                                           std::max<LONG>(client.bottom, 1));
  HDC dc = CreateCompatibleDC(compatible);
  HGDIOBJ oldPicture = SelectObject(dc, picture);
  HGDIOBJ oldBase = SelectObject(baseDc, base_);
  BitBlt(dc, 0, 0, client.right, client.bottom, baseDc, 0, 0, SRCCOPY);
  SelectObject(baseDc, oldBase);
  DeleteDC(baseDc);
  PaintRoute(Painter(dc, scene_.view, scale), scene_, colours, shading);
  // The picture leaves its DC before it is returned, because the callers select it into another
  // one or read it with GetDIBits.
  SelectObject(dc, oldPicture);
  DeleteDC(dc);
  return picture;
}

// The finished picture reaches the window in a single copy, so no half-drawn map is seen.
void Win32MapWindow::Paint(HDC target) {
  RECT client{};
  GetClientRect(window_, &client);
  HBITMAP picture = Render(target, Shading());
  HDC dc = CreateCompatibleDC(target);
  HGDIOBJ old = SelectObject(dc, picture);
  BitBlt(target, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(picture);
}

// The ending decides the format: .svg in any case writes the scene as vectors, anything else a PNG
// at the window's own size in screen pixels. False when the pixels could not be read or the file
// not written.
bool Win32MapWindow::SaveTo(const std::wstring& path) {
  std::string bytes;
  const bool svg = path.size() >= 4 && _wcsicmp(path.c_str() + path.size() - 4, L".svg") == 0;
  if (svg) {
    bytes = map::SceneSvg(scene_, DarkTheme());
  } else {
    RECT client{};
    GetClientRect(window_, &client);
    HDC screen = GetDC(window_);
    // The file shows every area, whatever the pointer or the selection shades on the screen.
    HBITMAP picture = Render(screen, map::kEveryArea);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = client.right;
    info.bmiHeader.biHeight = -client.bottom;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Rows of 32-bit pixels need no padding, so one element per pixel is the exact size.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(client.right) * client.bottom);
    const int rows = GetDIBits(screen, picture, 0, static_cast<UINT>(client.bottom),
                               pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(window_, screen);
    DeleteObject(picture);
    if (rows != client.bottom) return false;
    bytes = map::EncodePng(client.right, client.bottom, pixels.data());
  }
  return platform::WriteWholeFile(
      text::Text(reinterpret_cast<const char16_t*>(path.c_str()), path.size()), bytes);
}

void Win32MapWindow::SaveAs() {
  wchar_t file[MAX_PATH] = L"route-map.png";
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = window_;
  // Each type is a name and a pattern; the literal's own NUL after the last one ends the list.
  dialog.lpstrFilter = L"PNG image (*.png)\0*.png\0SVG image (*.svg)\0*.svg\0";
  dialog.lpstrFile = file;
  dialog.nMaxFile = MAX_PATH;
  dialog.lpstrTitle = L"Save map as";
  dialog.lpstrDefExt = L"png";
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameW(&dialog)) return;
  std::wstring path = file;
  // The kind chosen gives a name without its ending the right one.
  const bool named = path.size() >= 4 && (_wcsicmp(path.c_str() + path.size() - 4, L".svg") == 0 ||
                                           _wcsicmp(path.c_str() + path.size() - 4, L".png") == 0);
  // Filter indexes count from 1, so 2 is SVG. "route.v2" saved as SVG becomes "route.v2.svg",
  // since .v2 is not an ending known here.
  if (!named) path += dialog.nFilterIndex == 2 ? L".svg" : L".png";
  if (!SaveTo(path)) {
    const std::wstring message = L"Cannot write " + path + L".";
    MessageBoxW(window_, message.c_str(), L"Route map", MB_OK | MB_ICONWARNING);
  }
}

void Win32MapWindow::Shade(int hovered, int selected) {
  // Taken before the two fields change, so that the old shading can be compared with the new. The
  // scene itself stays, and only the areas whose shading differs are repainted.
  const int before = Shading();
  hovered_ = hovered;
  selected_ = selected;
  const double scale = Scale();
  for (const map::PixelRect& area : map::ShadingChanged(scene_, before, Shading())) {
    const RECT dirty{static_cast<LONG>(std::floor(area.left * scale)),
                     static_cast<LONG>(std::floor(area.top * scale)),
                     static_cast<LONG>(std::ceil(area.Right() * scale)),
                     static_cast<LONG>(std::ceil(area.Bottom() * scale))};
    InvalidateRect(window_, &dirty, FALSE);
  }
}

void Win32MapWindow::Hover(int x, int y) {
  const double scale = Scale();
  const int marker = map::MarkerAt(scene_, {x / scale, y / scale});
  // Moving about on the same marker ends here, so the tip stays where it first appeared.
  if (marker == hovered_) return;
  Shade(marker, selected_);
  TOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = window_;
  if (marker < 0) {
    SendMessageW(tooltip_, TTM_TRACKACTIVATE, FALSE, reinterpret_cast<LPARAM>(&tool));
    return;
  }
  const text::Text& title = scene_.markers[static_cast<std::size_t>(marker)].title;
  // The tooltip's record wants a writable pointer, so the title is copied into a member.
  tipText_.assign(reinterpret_cast<const wchar_t*>(title.data()), title.size());
  tool.lpszText = tipText_.data();
  SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
  // Places the tip 16 logical pixels right of and below the pointer; the tooltip wants screen
  // coordinates, hence the conversion.
  POINT at{x + static_cast<LONG>(16 * scale), y + static_cast<LONG>(16 * scale)};
  ClientToScreen(window_, &at);
  SendMessageW(tooltip_, TTM_TRACKPOSITION, 0, MAKELPARAM(at.x, at.y));
  SendMessageW(tooltip_, TTM_TRACKACTIVATE, TRUE, reinterpret_cast<LPARAM>(&tool));
}

// A case that deals with its message returns; one that breaks out of the switch leaves the message
// to DefWindowProcW.
long long Win32MapWindow::Message(unsigned message, unsigned long long wParam, long long lParam) {
  switch (message) {
    case WM_ERASEBKGND: return 1;  // every pixel is painted
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // BeginPaint clips to the invalidated rectangles, so copying the whole picture changes only
      // those. It also marks them as painted; without it WM_PAINT would keep coming.
      HDC dc = BeginPaint(window_, &paint);
      Paint(dc);
      EndPaint(window_, &paint);
      return 0;
    }
    case WM_SIZE:
      Rebuild();
      return 0;
    case WM_MOUSEWHEEL: {
      // Wheel messages carry screen coordinates, unlike the other mouse messages here.
      POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(window_, &at);
      const double notches = GET_WHEEL_DELTA_WPARAM(wParam) / static_cast<double>(WHEEL_DELTA);
      const double scale = Scale();
      // Each notch zooms by 1.25 about the pointer: two notches in give 1.5625, one notch out
      // gives 0.8.
      SetView(map::ZoomedAbout(view_, {at.x / scale, at.y / scale}, std::pow(1.25, notches)));
      return 0;
    }
    case WM_LBUTTONDOWN:
      dragging_ = true;
      // The drag position moves along with every step, while the press position stays, to tell a
      // click from a drag on release.
      dragX_ = pressX_ = GET_X_LPARAM(lParam);
      dragY_ = pressY_ = GET_Y_LPARAM(lParam);
      // With the capture, moves and the release still arrive when the pointer is dragged out of
      // the window.
      SetCapture(window_);
      return 0;
    case WM_MOUSEMOVE: {
      // Read as signed values, since a captured pointer left of or above the window has negative
      // coordinates.
      const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      if (dragging_) {
        const double scale = Scale();
        const double dx = (x - dragX_) / scale, dy = (y - dragY_) / scale;
        dragX_ = x;
        dragY_ = y;
        SetView(map::Panned(view_, dx, dy));
      } else {
        Hover(x, y);
      }
      // Told when the pointer leaves, as a hover's shading and tip go with it.
      if (!trackingLeave_) {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window_, 0};
        trackingLeave_ = TrackMouseEvent(&track) != FALSE;
      }
      return 0;
    }
    case WM_MOUSELEAVE:
      // A leave request is used up once it is answered, so the next move has to make a new one.
      trackingLeave_ = false;
      // A point this far off hits no marker, which clears the shading and the tip by the usual
      // path.
      if (!dragging_) Hover(-100000, -100000);
      return 0;
    case WM_LBUTTONUP: {
      dragging_ = false;
      ReleaseCapture();
      // A click, not a drag, selects the marker under it (or none), whose areas stay shaded
      // when the pointer leaves it.
      const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      // Counts as a click when the horizontal and vertical distances add up to less than 4 screen
      // pixels: 2 and 1 select, 2 and 2 do not.
      if (std::abs(x - pressX_) + std::abs(y - pressY_) < 4) {
        const double scale = Scale();
        Shade(hovered_, map::MarkerAt(scene_, {x / scale, y / scale}));
      }
      return 0;
    }
    case WM_CONTEXTMENU: {
      HMENU menu = CreatePopupMenu();
      AppendMenuW(menu, MF_STRING, kSaveCommand, L"&Save as...\tCtrl+S");
      AppendMenuW(menu, MF_STRING, kFitCommand, L"&Fit the route");
      POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (at.x == -1 && at.y == -1) GetCursorPos(&at);  // from the keyboard
      // TPM_RETURNCMD hands back the command's id instead of sending WM_COMMAND. A dismissed menu
      // gives 0, so no command may have that id.
      const UINT chosen = static_cast<UINT>(TrackPopupMenu(
          menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, window_, nullptr));
      DestroyMenu(menu);
      if (chosen == kSaveCommand) SaveAs();
      if (chosen == kFitCommand) {
        // Cleared so that the view follows the route again when hops arrive or the size changes.
        viewChosen_ = false;
        FitToRoute();
        Rebuild();
      }
      return 0;
    }
    case WM_KEYDOWN:
      // GetKeyState sets the top bit while a key is held, which makes its result negative.
      if (wParam == 'S' && GetKeyState(VK_CONTROL) < 0) {
        SaveAs();
        return 0;
      }
      if (wParam == VK_ESCAPE) {
        Close();
        return 0;
      }
      break;
    case WM_CLOSE:
      // Closing the map closes only the map: it is hidden, ready to be opened again.
      Close();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
}

}  // namespace toolkit::windows
