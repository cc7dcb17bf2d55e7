// The route map in a top-level window of its own, "Route map": it follows the trace, zooms with the
// wheel about the pointer, pans with a drag, tells a marker's hops on hover, and saves PNG or SVG.
#pragma once

#include <QPixmap>
#include <QWidget>

#include "map/scene.h"
#include "model/route.h"

namespace toolkit::qt {

class QtMapWindow final : public QWidget {
 public:
  explicit QtMapWindow(map::SceneBuilder builder);

  // The route changed: drawn afresh when shown. A route without hops is a new trace, which the
  // view fits again whatever the user did with the last one.
  void SetRoute(const model::Route& route);
  // Shown, raised and given the focus; sized to the screen at the first showing.
  void Open();
  // The picture as the window shows it, at the display's scale; with every doubted hop's area
  // shaded for map::kEveryArea.
  QImage Picture();
  QImage Picture(int shading);
  // Writes the picture as PNG, every doubted hop's area shaded, or the scene as SVG when the name
  // ends in ".svg"; whole or not at all. False where it cannot be written.
  bool SaveTo(const QString& path);
  const map::Scene& Scene() const { return scene_; }
  // The marker whose areas the window shades: the one under the pointer, else the one last
  // clicked; map::kNoMarker for none.
  int Shading() const { return hovered_ != map::kNoMarker ? hovered_ : selected_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void changeEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void Rebuild();
  void SetView(const map::View& view);
  void SaveAs();
  void FitToRoute();
  bool Dark() const;
  void PaintTo(QPainter& painter, int shading);
  // The marker under the pointer or selected changed: the areas that come or go repainted.
  void Shade(int hovered, int selected);

  map::SceneBuilder builder_;
  model::Route route_;
  map::View view_;
  map::Scene scene_;
  // The user zoomed or panned: new hops no longer move the view.
  bool viewChosen_ = false;
  bool shownBefore_ = false;
  bool dragging_ = false;
  QPointF dragFrom_;
  QPointF pressedAt_;
  int hovered_ = map::kNoMarker;
  int selected_ = map::kNoMarker;
  // The base map as last painted, for as long as the view, size, scale and theme stay.
  QPixmap base_;
  map::View baseView_;
  bool baseDark_ = false;
};

}  // namespace toolkit::qt
