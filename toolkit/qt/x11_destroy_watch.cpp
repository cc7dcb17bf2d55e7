// The X11 display server's report of a destroyed window, turned into a queued call.
#include "toolkit/qt/x11_destroy_watch.h"

#include <QCoreApplication>
#include <QWidget>

#include <xcb/xproto.h>

#include <utility>

namespace toolkit::qt {

X11DestroyWatch::X11DestroyWatch(QWidget& widget, std::function<void()> destroyed)
    : widget_(widget), destroyed_(std::move(destroyed)) {
  QCoreApplication::instance()->installNativeEventFilter(this);
}

X11DestroyWatch::~X11DestroyWatch() {
  QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11DestroyWatch::nativeEventFilter(const QByteArray& eventType, void* message,
                                        qintptr* /*result*/) {
  if (eventType != "xcb_generic_event_t") return false;
  const auto* generic = static_cast<const xcb_generic_event_t*>(message);
  if ((generic->response_type & 0x7F) != XCB_DESTROY_NOTIFY) return false;
  const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
  const WId window = widget_.internalWinId();
  if (window == 0 || destroyed->window != window) return false;
  // Not from inside Qt's own event dispatch: what it runs may yield.
  QMetaObject::invokeMethod(&widget_, destroyed_, Qt::QueuedConnection);
  return false;
}

}  // namespace toolkit::qt
