// The window program's start: --help and --version, and a start without a display.
#include "app/qt/program_start.h"

#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <string>
#include <vector>

#include "app/start_request.h"
#include "platform/console.h"

namespace app::qt {
namespace {

// Answers the command-line requests that need no window, and captures Qt's messages while the
// application object is being built. DisplayCheck's constructor installs HoldMessage, which queues
// messages in heldMessages, and its destructor restores the earlier handler and replays the queue.
// Handler and queue are shared globals, so one DisplayCheck may live at a time.
struct HeldMessage {
  QtMsgType type;
  QByteArray category;
  QString message;
};

QtMessageHandler previousHandler = nullptr;
std::vector<HeldMessage> heldMessages;

// Qt gives up with a fatal message when no platform plugin, the display's among them, can start.
void HoldMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // No display: one line replaces everything held so far, and _exit leaves at once, running no
  // exit handlers or destructors.
  if (type == QtFatalMsg && message.contains(QStringLiteral("platform plugin"))) {
    platform::WriteText(platform::ConsoleStream::Error, NoDesktopSessionLine());
    _exit(1);
  }
  // Qt aborts once a fatal message's handler returns, so a held one would never be replayed; it
  // goes straight through.
  if (type == QtFatalMsg) {
    if (previousHandler != nullptr) previousHandler(type, context, message);
    return;
  }
  // The category is copied because the context's pointer need not outlive this call.
  heldMessages.push_back({type, QByteArray(context.category), message});
}

}  // namespace

std::optional<int> AnswerStartRequest(const text::Text& arguments) {
  switch (ReadStartRequest(arguments)) {
    case StartRequest::Help:
      platform::WriteText(platform::ConsoleStream::Output, HelpText(FrontEnd::Window));
      return 0;
    case StartRequest::Version:
      platform::WriteText(platform::ConsoleStream::Output, VersionText(FrontEnd::Window));
      return 0;
    case StartRequest::Trace: break;
  }
  return std::nullopt;
}

text::Text NoDesktopSessionLine() {
  return text::Text(kWindowProgramName) +
         u": needs a desktop session, and no display could be opened; in a terminal, " +
         kConsoleProgramName + u" HOST prints the trace\n";
}

DisplayCheck::DisplayCheck() {
  heldMessages.clear();
  previousHandler = qInstallMessageHandler(HoldMessage);
}

DisplayCheck::~DisplayCheck() {
  // Restored before the replay: otherwise a message sent during it could reach HoldMessage and
  // grow the vector being walked.
  qInstallMessageHandler(previousHandler);
  for (const HeldMessage& held : heldMessages) {
    const QMessageLogContext context(nullptr, 0, nullptr,
                                     held.category.isEmpty() ? nullptr : held.category.constData());
    if (previousHandler != nullptr) {
      previousHandler(held.type, context, held.message);
    } else {
      qt_message_output(held.type, context, held.message);
    }
  }
  heldMessages.clear();
}

}  // namespace app::qt
