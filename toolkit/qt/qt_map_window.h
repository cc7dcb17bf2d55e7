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
  // The picture as the window shows it, at the display's scale.
  QImage Picture();
  // Writes the picture as PNG, or the scene as SVG when the name ends in ".svg"; whole or not at
  // all. False where it cannot be written.
  bool SaveTo(const QString& path);
  const map::Scene& Scene() const { return scene_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Rebuild();
  void SetView(const map::View& view);
  void SaveAs();
  void FitToRoute();
  bool Dark() const;
  void PaintTo(QPainter& painter);

  map::SceneBuilder builder_;
  model::Route route_;
  map::View view_;
  map::Scene scene_;
  // The user zoomed or panned: new hops no longer move the view.
  bool viewChosen_ = false;
  bool shownBefore_ = false;
  bool dragging_ = false;
  QPointF dragFrom_;
  // The base map as last painted, for as long as the view, size, scale and theme stay.
  QPixmap base_;
  map::View baseView_;
  bool baseDark_ = false;
};

}  // namespace toolkit::qt
