// The route map in a top-level Win32 window of its own, "Route map": it follows the trace, zooms
// with the wheel about the pointer, pans with a drag, tells a marker's hops on hover and shades
// where its doubted hops can be, saves PNG or SVG (Ctrl+S, or its menu).
#pragma once

#include <string>

#include "map/scene.h"
#include "model/route.h"

struct HWND__;
struct HINSTANCE__;
struct HBITMAP__;
struct HDC__;

namespace toolkit::windows {

inline constexpr wchar_t kMapClassName[] = L"TracertLocationRouteMap";

class Win32MapWindow {
 public:
  Win32MapWindow(HINSTANCE__* instance, map::SceneBuilder builder);
  ~Win32MapWindow();
  Win32MapWindow(const Win32MapWindow&) = delete;
  Win32MapWindow& operator=(const Win32MapWindow&) = delete;

  // The route changed: drawn afresh when shown. A route without hops is a new trace, which the
  // view fits again whatever the user did with the last one.
  void SetRoute(const model::Route& route);
  // Made at the first call; shown, raised and given the focus.
  void Open();
  // Hidden, as its close button does.
  void Close();
  HWND__* Handle() const { return window_; }
  const map::Scene& Scene() const { return scene_; }
  // Writes the picture as PNG, or the scene as SVG when the name ends in ".svg"; whole or not at
  // all.
  bool SaveTo(const std::wstring& path);
  // The marker whose areas the window shades: the one under the pointer, else the one last
  // clicked; map::kNoMarker for none.
  int Shading() const { return hovered_ != map::kNoMarker ? hovered_ : selected_; }

  // The window procedure's part.
  long long Message(unsigned message, unsigned long long wParam, long long lParam);

 private:
  void Rebuild();
  void SetView(const map::View& view);
  void FitToRoute();
  void Paint(HDC__* target);
  // The whole picture in a bitmap of the client area's size.
  HBITMAP__* Render(HDC__* compatible, int shading);
  // The marker under the pointer or selected changed: the areas that come or go repainted.
  void Shade(int hovered, int selected);
  void SaveAs();
  void Hover(int x, int y);
  double Scale() const;  // screen pixels per logical pixel

  HINSTANCE__* instance_;
  map::SceneBuilder builder_;
  HWND__* window_ = nullptr;
  HWND__* tooltip_ = nullptr;
  model::Route route_;
  map::View view_;
  map::Scene scene_;
  bool viewChosen_ = false;
  bool dragging_ = false;
  int dragX_ = 0, dragY_ = 0;
  int pressX_ = 0, pressY_ = 0;
  bool trackingLeave_ = false;
  int hovered_ = map::kNoMarker;
  int selected_ = map::kNoMarker;
  std::wstring tipText_;
  // The base map as last painted, for as long as the view stays.
  HBITMAP__* base_ = nullptr;
  map::View baseView_;
};

}  // namespace toolkit::windows
