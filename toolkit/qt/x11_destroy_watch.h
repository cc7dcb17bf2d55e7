// What the X11 display server says of a window that Qt does not pass on: its destruction by
// another client.
#pragma once

#include <QAbstractNativeEventFilter>

#include <functional>

class QWidget;

namespace toolkit::qt {

// Sees the display server's events before Qt does, for as long as it lives, and runs destroyed
// (queued, never from inside Qt's own event dispatch) when the window of widget is destroyed.
// Qt itself overlooks a destroyed window. On other display servers it sees nothing.
class X11DestroyWatch final : public QAbstractNativeEventFilter {
 public:
  X11DestroyWatch(QWidget& widget, std::function<void()> destroyed);
  ~X11DestroyWatch() override;
  X11DestroyWatch(const X11DestroyWatch&) = delete;
  X11DestroyWatch& operator=(const X11DestroyWatch&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  QWidget& widget_;
  std::function<void()> destroyed_;
};

}  // namespace toolkit::qt
