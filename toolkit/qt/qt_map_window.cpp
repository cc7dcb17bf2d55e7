// The route map window on Qt: the scene built for the window's view, painted over a kept picture
// of the base map, and the pointer's zoom, pan and hover.
#include "toolkit/qt/qt_map_window.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

#include "map/svg_writer.h"
#include "platform/files.h"
#include "toolkit/qt/qt_map_painter.h"
#include "toolkit/qt/qt_text.h"

namespace toolkit::qt {

QtMapWindow::QtMapWindow(map::SceneBuilder builder)
    : QWidget(nullptr, Qt::Window), builder_(std::move(builder)) {
  setObjectName(QStringLiteral("RouteMap"));
  setWindowTitle(QStringLiteral("Route map"));
  setMouseTracking(true);
  setMinimumSize(320, 200);
  // Every pixel is painted: nothing for the system to clear first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(960, 600);
  view_ = map::FitRoute(route_, width(), height());
  auto* save = new QShortcut(QKeySequence::Save, this);
  connect(save, &QShortcut::activated, this, [this] { SaveAs(); });
  auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(close, &QShortcut::activated, this, [this] { this->close(); });
  Rebuild();
}

void QtMapWindow::SetRoute(const model::Route& route) {
  if (!map::TakeRoute(route, route_, viewChosen_, hovered_, selected_)) return;
  if (!isVisible()) return;  // built when shown
  if (!viewChosen_) view_ = map::FollowRoute(view_, route_, width(), height());
  Rebuild();
}

void QtMapWindow::Open() {
  if (!shownBefore_) {
    shownBefore_ = true;
    // Most of the screen, as a map wants room; the screen's own place for it otherwise.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      resize(std::min(1280, area.width() * 4 / 5), std::min(800, area.height() * 4 / 5));
    }
  }
  if (!viewChosen_) view_ = map::FitRoute(route_, width(), height());
  Rebuild();
  show();
  raise();
  activateWindow();
}

void QtMapWindow::Rebuild() {
  view_.width = width();
  view_.height = height();
  const std::vector<map::PixelRect> changed =
      map::TakeScene(scene_, builder_(route_, view_), hovered_, selected_);
  for (const map::PixelRect& area : changed) {
    update(QRectF(area.left, area.top, area.width, area.height).toAlignedRect());
  }
}

void QtMapWindow::Shade(int hovered, int selected) {
  const int before = Shading();
  hovered_ = hovered;
  selected_ = selected;
  for (const map::PixelRect& area : map::ShadingChanged(scene_, before, Shading())) {
    update(QRectF(area.left, area.top, area.width, area.height).toAlignedRect());
  }
}

void QtMapWindow::SetView(const map::View& view) {
  viewChosen_ = true;
  view_ = view;
  Rebuild();
}

void QtMapWindow::FitToRoute() {
  viewChosen_ = false;
  view_ = map::FitRoute(route_, width(), height());
  Rebuild();
}

bool QtMapWindow::Dark() const {
  // The desktop's theme as the window's palette tells it.
  return palette().color(QPalette::Window).lightness() < 128;
}

void QtMapWindow::PaintTo(QPainter& painter, int shading) {
  const qreal scale = painter.device()->devicePixelRatioF();
  const bool dark = Dark();
  const map::Palette& colours = map::PaletteFor(dark);
  // The base map is the costly part; a hop that comes paints only the route over it again.
  if (base_.isNull() || !(baseView_ == scene_.view) || base_.devicePixelRatio() != scale ||
      baseDark_ != dark) {
    base_ = QPixmap(QSize(static_cast<int>(std::ceil(scene_.view.width * scale)),
                          static_cast<int>(std::ceil(scene_.view.height * scale))));
    base_.setDevicePixelRatio(scale);
    QPainter basePainter(&base_);
    PaintBaseMap(basePainter, scene_, colours);
    baseView_ = scene_.view;
    baseDark_ = dark;
  }
  painter.drawPixmap(0, 0, base_);
  PaintRoute(painter, scene_, colours, shading);
}

void QtMapWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintTo(painter, Shading());
}

QImage QtMapWindow::Picture() { return Picture(Shading()); }

QImage QtMapWindow::Picture(int shading) {
  const qreal scale = devicePixelRatioF();
  QImage image(QSize(static_cast<int>(std::ceil(width() * scale)),
                     static_cast<int>(std::ceil(height() * scale))),
               QImage::Format_RGB32);
  image.setDevicePixelRatio(scale);
  QPainter painter(&image);
  PaintTo(painter, shading);
  return image;
}

bool QtMapWindow::SaveTo(const QString& path) {
  std::string bytes;
  if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
    bytes = map::SceneSvg(scene_, Dark());
  } else {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(Picture(map::kEveryArea))) return false;
    bytes.assign(png.constData(), static_cast<std::size_t>(png.size()));
  }
  return platform::WriteWholeFile(path.toStdU16String(), bytes);
}

void QtMapWindow::SaveAs() {
  QString selected;
  const QString png = QStringLiteral("PNG image (*.png)"), svg = QStringLiteral("SVG image (*.svg)");
  QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save map as"),
                                              QStringLiteral("route-map.png"),
                                              png + QStringLiteral(";;") + svg, &selected);
  if (path.isEmpty()) return;
  // A name without its ending takes the chosen kind's.
  if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) &&
      !path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
    path += selected == svg ? QStringLiteral(".svg") : QStringLiteral(".png");
  }
  if (!SaveTo(path)) {
    QMessageBox::warning(this, windowTitle(), QStringLiteral("Cannot write %1.").arg(path));
  }
}

void QtMapWindow::resizeEvent(QResizeEvent*) {
  view_ = viewChosen_ ? map::Resized(view_, width(), height())
                      : map::FitRoute(route_, width(), height());
  Rebuild();
}

void QtMapWindow::wheelEvent(QWheelEvent* event) {
  // One notch of a wheel is 120; a touchpad sends fractions of it.
  const double notches = event->angleDelta().y() / 120.0;
  if (notches == 0) return;
  const QPointF at = event->position();
  SetView(map::ZoomedAbout(view_, {at.x(), at.y()}, std::pow(1.25, notches)));
  event->accept();
}

void QtMapWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = true;
  dragFrom_ = pressedAt_ = event->position();
  setCursor(Qt::ClosedHandCursor);
  QToolTip::hideText();
}

void QtMapWindow::mouseMoveEvent(QMouseEvent* event) {
  const QPointF at = event->position();
  if (dragging_) {
    const QPointF moved = at - dragFrom_;
    dragFrom_ = at;
    SetView(map::Panned(view_, moved.x(), moved.y()));
    return;
  }
  const int marker = map::MarkerAt(scene_, {at.x(), at.y()});
  Shade(marker, selected_);
  if (marker < 0) {
    QToolTip::hideText();
    return;
  }
  // As plain text whatever it holds: the names come from the trace's output and the location
  // data, and Qt would take a text that looks like markup for rich text (images, links) instead.
  const QString title = ToQString(scene_.markers[static_cast<std::size_t>(marker)].title);
  QToolTip::showText(event->globalPosition().toPoint(),
                     QStringLiteral("<p style='white-space:pre'>%1</p>").arg(title.toHtmlEscaped()),
                     this);
}

void QtMapWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = false;
  unsetCursor();
  // A click, not a drag, selects the marker under it (or none), whose areas stay shaded when
  // the pointer leaves it.
  const QPointF moved = event->position() - pressedAt_;
  if (moved.manhattanLength() < 4) {
    Shade(hovered_, map::MarkerAt(scene_, {event->position().x(), event->position().y()}));
  }
}

void QtMapWindow::leaveEvent(QEvent* event) {
  Shade(map::kNoMarker, selected_);
  QWidget::leaveEvent(event);
}

void QtMapWindow::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction(QStringLiteral("&Save as..."), this, [this] { SaveAs(); });
  menu.addAction(QStringLiteral("&Fit the route"), this, [this] { FitToRoute(); });
  menu.exec(event->globalPos());
}

void QtMapWindow::changeEvent(QEvent* event) {
  // Another theme, or the window on a screen of another scale: painted afresh.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
    base_ = QPixmap();
    update();
  }
  QWidget::changeEvent(event);
}

}  // namespace toolkit::qt
