// Form1's handlers: start-up, Trace and Stop, Copy, the Enter key and closing.
#include "app/form1.h"

#include <utility>

#include "location/discovery.h"
#include "trace/runner.h"

namespace app {

namespace {
using toolkit::Control;
const text::Text kTraceCaption = u"&Tracert";
const text::Text kStopCaption = u"&Stop";
}  // namespace

Form1::Form1(toolkit::Toolkit& window, text::Text arguments)
    : window_(window), arguments_(std::move(arguments)) {}

void Form1::Form_Load() {
  location::DiscoverDatabasePath();
  window_.ShowIconInImage();
  state_.QuitRequested = false;
  window_.ShowWindow();
  window_.Yield();
  window_.SetEnabled(Control::Command2, false);
  window_.SetText(Control::Text1, arguments_);
  if (!window_.Text(Control::Text1).empty()) Command1_Click();
}

void Form1::Command1_Click() {
  if (window_.Caption(Control::Command1) != kTraceCaption) {
    state_.StopRequested = true;
    window_.SetEnabled(Control::Command1, false);
    return;
  }
  window_.SetCaption(Control::Command1, kStopCaption);
  window_.SetEnabled(Control::Command2, false);
  window_.SetEnabled(Control::Text1, false);
  window_.ListClear();
  state_.StopRequested = false;
  state_.LastHopNumber = 0;
  state_.LastHopLine.clear();
  const text::Text host = window_.Text(Control::Text1);
  if (!host.empty()) trace::RunTrace(state_, window_, u"tracert -d " + host);
  state_.StopRequested = false;
  window_.SetCaption(Control::Command1, kTraceCaption);
  window_.SetEnabled(Control::Command1, true);
  window_.SetEnabled(Control::Command2, true);
  window_.SetEnabled(Control::Text1, true);
  const text::Text selected = window_.Text(Control::Text1);
  window_.SetSelection(Control::Text1, 0, static_cast<int>(selected.size()));
  // The box was disabled during the trace and so lost the focus; give it back for the next host.
  window_.SetFocus(Control::Text1);
}

void Form1::Command2_Click() {
  text::Text all;
  const int count = window_.ListCount();
  for (int i = 0; i < count; ++i) all += window_.ListEntry(i) + u"\r\n";
  window_.ClipboardClear();
  window_.ClipboardSetText(all);
}

void Form1::Text1_KeyUp(int keyCode, int /*shift*/) {
  if (keyCode == toolkit::kKeyReturn) Command1_Click();
}

void Form1::Form_Unload(int& cancel) {
  state_.StopRequested = true;
  state_.QuitRequested = true;
  cancel = window_.Caption(Control::Command1) == kStopCaption ? 1 : 0;
  window_.SetCaption(Control::Label1, u"Wait Tracert Stop ...");
  window_.Yield();
}

}  // namespace app
