// Form1's handlers: start-up, Trace and Stop, Copy, the Enter key and closing.
#include "app/form1.h"

#include <optional>
#include <string>
#include <utility>

#include "platform/files.h"
#include "toolkit/form_texts.h"
#include "trace/hop_list.h"
#include "trace/route_csv.h"
#include "trace/route_json.h"
#include "trace/runner.h"
#include "trace/trace_texts.h"

namespace app {

namespace {

using toolkit::Control;
using toolkit::kStopCaption;
using toolkit::kTraceCaption;

}  // namespace

location::Discovery SystemServices::DiscoverDatabases() {
  return location::DiscoverDatabases(location::SystemDiscoveryInputs(mmdb_, asnMmdb_));
}

void SystemServices::RunTrace(trace::TraceState& state, toolkit::Toolkit& window,
                              const text::Text& commandLine) {
  trace::RunTrace(state, window, commandLine, passSleepMilliseconds_);
}

Form1Services& DefaultServices() {
  static SystemServices services;
  return services;
}

Form1::Form1(toolkit::Toolkit& window, trace::TraceState& state, text::Text arguments,
             Form1Services& services)
    : window_(window), arguments_(std::move(arguments)), services_(services), state_(state) {}

void Form1::Form_Load() {
  const location::Discovery found = services_.DiscoverDatabases();
  state_.Databases = found.databases;
  window_.ShowIconInImage();
  state_.QuitRequested = false;
  window_.ShowWindow();
  window_.Yield();
  // Once, over the window: a damaged or foreign file would otherwise leave every location empty
  // without a word.
  if (!found.passedOver.empty()) window_.MessageBox(location::PassedOverMessage(found.passedOver));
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
  // The window is closing: a Trace click that came with the close, and ran in its yield, starts
  // nothing, so that the close goes ahead and ends the program.
  if (state_.QuitRequested) return;
  // A key still held from before this trace must not start another one when it comes up.
  enterPressed_ = false;
  ForgetReadTraces();
  window_.SetCaption(Control::Command1, kStopCaption);
  window_.SetEnabled(Control::Command2, false);
  window_.SetEnabled(Control::Text1, false);
  window_.ListClear();
  state_.StopRequested = false;
  state_.LastHopNumber = 0;
  state_.LastHopLine.clear();
  // The runner reads an earlier trace's completion line here as this trace's completion.
  state_.CurrentLine.clear();
  const text::Text host = window_.Text(Control::Text1);
  // The route starts afresh with the list, so that the two never tell of different traces.
  state_.Route = model::Route{};
  state_.Route.target = host;
  window_.RouteChanged(state_.Route);
  // A world file that an updater replaced since the last trace is read from this one on.
  location::TakeUpReplacedFiles(state_.Databases);
  if (!host.empty()) services_.RunTrace(state_, window_, text::Text(trace::kTraceCommand) + host);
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

void Form1::List1_MenuCopy() { Command2_Click(); }

// The route of the last trace, written whole or not at all where the user chose. Nothing is
// written of the program's own accord; this is the one place that writes a file.
void Form1::List1_MenuSaveRoute() {
  // The menu is offered between traces only; a route still being built is not saved.
  if (window_.Caption(Control::Command1) != kTraceCaption) return;
  const std::optional<toolkit::RouteFileChoice> choice = window_.AskRouteFileName();
  if (!choice || choice->path.empty()) return;
  const std::string document = choice->type == toolkit::RouteFileType::Json
                                   ? trace::RouteJson(state_.Route)
                                   : trace::RouteCsv(state_.Route);
  if (!platform::WriteWholeFile(choice->path, document)) {
    window_.MessageBox(u"The route could not be saved as " + choice->path + u".");
  }
}

bool Form1::Tracing() { return window_.Caption(Control::Command1) != kTraceCaption; }

void Form1::List1_MenuOpenTrace() {
  if (Tracing()) return;
  const std::optional<text::Text> path = window_.AskTraceFileName();
  if (!path || path->empty()) return;
  ShowTraces(ReadTraceFile(*path, state_.Databases));
}

void Form1::List1_MenuPasteTrace() {
  if (Tracing()) return;
  ShowTraces(ReadTraceText(window_.ClipboardText(), state_.Databases));
}

void Form1::List1_MenuChooseTrace() {
  if (Tracing() || readTraces_.size() < 2) return;
  std::vector<text::Text> choices;
  for (std::size_t i = 0; i < readTraces_.size(); ++i) {
    choices.push_back(TraceChoice(readTraces_[i], i, state_.Databases));
  }
  const std::optional<int> chosen = window_.AskTraceChoice(choices, shownTrace_);
  if (chosen && *chosen >= 0 && *chosen < static_cast<int>(readTraces_.size())) {
    ShowReadTrace(*chosen);
  }
}

void Form1::List1_MenuStepTrace(int step) {
  if (Tracing() || readTraces_.empty()) return;
  const int next = shownTrace_ + step;
  if (next >= 0 && next < static_cast<int>(readTraces_.size())) ShowReadTrace(next);
}

// A read that gave no trace leaves the list as it was, whatever it showed.
void Form1::ShowTraces(TracesRead read) {
  if (!read.traces.empty()) {
    if (readTraces_.empty()) formCaption_ = window_.Caption(Control::Form1);
    readTraces_ = std::move(read.traces);
    ShowReadTrace(0);
  }
  if (!read.message.empty()) window_.MessageBox(read.message);
}

void Form1::ShowReadTrace(int i) {
  const readers::ReadTrace& trace = readTraces_[static_cast<std::size_t>(i)];
  shownTrace_ = i;
  window_.ListClear();
  for (const text::Text& entry : trace.entries) window_.ListAppend(entry);
  for (const model::RouteHop& hop : trace.route.hops) {
    window_.ListSetTip(hop.entryIndex, trace::EntryTip(hop));
  }
  state_.Route = trace.route;
  window_.RouteChanged(state_.Route);
  // As after a trace of the window's own: the list shown may be copied.
  window_.SetEnabled(Control::Command2, true);
  const text::Text count = text::FromAscii(std::to_string(readTraces_.size()));
  window_.SetCaption(Control::Form1,
                     formCaption_ + u" - trace " + text::FromAscii(std::to_string(i + 1)) +
                         u" of " + count + u": " +
                         TraceChoice(trace, static_cast<std::size_t>(i), state_.Databases));
  window_.ReadTracesChanged(static_cast<int>(readTraces_.size()), i);
}

void Form1::ForgetReadTraces() {
  if (readTraces_.empty()) return;
  readTraces_.clear();
  shownTrace_ = -1;
  window_.SetCaption(Control::Form1, formCaption_);
  window_.ReadTracesChanged(0, -1);
}

void Form1::Text1_KeyDown(int keyCode, int /*shift*/, bool repeat) {
  if (keyCode == toolkit::kKeyReturn && !repeat) enterPressed_ = true;
}

// Enter acts on its release only when its press went to the host box: a press that closed a
// message box, or a held key's repeats, arrive here as a release with no press of their own.
void Form1::Text1_KeyUp(int keyCode, int /*shift*/) {
  if (keyCode != toolkit::kKeyReturn) return;
  if (std::exchange(enterPressed_, false)) Command1_Click();
}

void Form1::Form_Unload(int& cancel) {
  state_.StopRequested = true;
  state_.QuitRequested = true;
  cancel = window_.Caption(Control::Command1) == kStopCaption ? 1 : 0;
  window_.SetCaption(Control::Label1, u"Wait Tracert Stop ...");
  window_.Yield();
}

}  // namespace app
