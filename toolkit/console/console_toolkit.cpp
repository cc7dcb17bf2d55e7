// Form1 in a terminal: the hop list printed line by line as its entries become final, the entry
// being built shown live on a terminal, and stop requests taken as the window's close.
#include "toolkit/console/console_toolkit.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "platform/console.h"
#include "toolkit/form1_layout.h"
#include "toolkit/form_texts.h"

namespace toolkit::console {
namespace {

class StandardStreamsOutput final : public ConsoleOutput {
 public:
  bool IsTerminal() override { return platform::IsTerminal(platform::ConsoleStream::Output); }
  int Columns() override { return platform::TerminalColumns(platform::ConsoleStream::Output); }
  void Write(text::TextView value) override {
    platform::WriteText(platform::ConsoleStream::Output, value);
  }
  void WriteError(text::TextView value) override {
    platform::WriteText(platform::ConsoleStream::Error, value);
  }
  void WriteBytes(std::string_view bytes) override {
    platform::WriteBytes(platform::ConsoleStream::Output, bytes);
  }
};

// A width to keep within when the terminal does not say its own.
constexpr int kDefaultColumns = 80;

// Every control's caption as the form's description gives it.
ControlTable<text::Text> InitialCaptions() {
  ControlTable<text::Text> captions;
  captions[Control::Form1] = text::Text(kFormTitle);
  for (const ControlDescription& description : kForm1Controls) {
    captions[description.control] = text::Text(description.caption);
  }
  return captions;
}

bool IsWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
         (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x20000 && c <= 0x3FFFD);
}

// Control characters from the trace's output or the database would move the cursor, or start an
// escape sequence that the terminal obeys: each is printed as a question mark instead.
text::Text Printable(text::TextView value) {
  text::Text out(value);
  for (char16_t& c : out) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) c = u'?';
  }
  return out;
}

text::Text Spaces(int count) { return text::Text(count > 0 ? count : 0, u' '); }

}  // namespace

ConsoleOutput& StandardStreams() {
  static StandardStreamsOutput streams;
  return streams;
}

int DisplayColumns(text::TextView value) {
  int columns = 0;
  for (std::size_t i = 0; i < value.size();) {
    const auto [c, units] = text::CharacterAt(value, i);
    columns += IsWide(c) ? 2 : 1;
    i += units;
  }
  return columns;
}

text::Text FitColumns(text::TextView value, int columns) {
  int used = 0;
  std::size_t i = 0;
  while (i < value.size()) {
    const auto [c, units] = text::CharacterAt(value, i);
    const int width = IsWide(c) ? 2 : 1;
    if (used + width > columns) break;
    used += width;
    i += units;
  }
  return text::Text(value.substr(0, i));
}

ConsoleToolkit::ConsoleToolkit(ConsoleOutput& output, RouteDocument document)
    : output_(output),
      terminal_(output.IsTerminal()),
      document_(std::move(document)),
      captions_(InitialCaptions()) {}

int ConsoleToolkit::ExitStatus() const {
  if (stopStatus_ != 0) return stopStatus_;
  if (messageShown_) return 1;
  return atEndStatus_;
}

void ConsoleToolkit::Yield() {
  HandleEvents();
  ShowLive();
}

void ConsoleToolkit::HandleEvents() {
  const int status = platform::TakeStopRequest();
  if (status == 0) return;
  if (stopStatus_ == 0) stopStatus_ = status;
  // The close of the window: refused while a trace runs, which then ends the program itself.
  int cancel = 0;
  if (events_ != nullptr) events_->Form_Unload(cancel);
  if (cancel == 0) EndProgram();
}

void ConsoleToolkit::WaitForEvents(std::uint32_t milliseconds) {
  platform::WaitForStopRequestOrOutput(0, milliseconds);
  HandleEvents();
  ShowLive();
}

bool ConsoleToolkit::WaitForEventsOrOutput(platform::Handle readEnd, std::uint32_t milliseconds) {
  const bool output = platform::WaitForStopRequestOrOutput(readEnd, milliseconds);
  HandleEvents();
  return output;
}

void ConsoleToolkit::ListClear() {
  if (!live_.empty()) output_.Write(OverLive(u""));
  list_.clear();
  printed_ = 0;
}

int ConsoleToolkit::ListCount() { return static_cast<int>(list_.size()); }

void ConsoleToolkit::ListAppend(const text::Text& entry) {
  list_.push_back(entry);
  PrintFinal(false);
}

text::Text ConsoleToolkit::ListEntry(int i) {
  if (i < 0 || static_cast<std::size_t>(i) >= list_.size()) return {};
  return list_[static_cast<std::size_t>(i)];
}

void ConsoleToolkit::ListReplace(int i, const text::Text& entry) {
  if (i < 0 || static_cast<std::size_t>(i) >= list_.size()) return;
  // An entry already printed stays as printed: the hop list builder rewrites only its newest
  // entry, which is never printed before a later one follows it.
  list_[static_cast<std::size_t>(i)] = entry;
}

void ConsoleToolkit::PrintFinal(bool all) {
  const std::size_t end = all || list_.empty() ? list_.size() : list_.size() - 1;
  if (printed_ >= end) return;
  // The document is all that standard output holds.
  if (document_) {
    printed_ = end;
    return;
  }
  text::Text out;
  for (; printed_ < end; ++printed_) {
    const text::Text line = Printable(list_[printed_]);
    out += live_.empty() ? line : OverLive(line);
    out += u'\n';
  }
  output_.Write(out);
}

text::Text ConsoleToolkit::OverLive(text::TextView replacement) {
  text::Text out =
      u"\r" + text::Text(replacement) + Spaces(liveColumns_ - DisplayColumns(replacement));
  if (replacement.empty()) out += u'\r';
  live_.clear();
  liveColumns_ = 0;
  return out;
}

void ConsoleToolkit::TraceOver() {
  PrintFinal(true);
  if (over_) return;
  over_ = true;
  if (document_) {
    output_.WriteBytes(document_(route_));
  } else if (terminal_) {
    // Notes for the reader at the terminal; a script reading the list gets the list alone.
    const text::Text notes = DoubtNotes(route_);
    if (!notes.empty()) output_.WriteError(notes);
  }
  if (atEnd_) atEndStatus_ = atEnd_();
}

text::Text DoubtNotes(const model::Route& route) {
  text::Text notes;
  for (const model::RouteHop& hop : route.hops) {
    if (!hop.doubt) continue;
    notes += u"Hop " + text::FromAscii(std::to_string(hop.hop)) + u" doubted: " +
             Printable(hop.doubt->reason) + u"\n";
  }
  return notes;
}

text::Text PrintableLine(text::TextView value) { return Printable(value); }

void ConsoleToolkit::ShowLive() {
  if (!terminal_ || document_) return;
  text::Text newest;
  if (list_.size() > printed_) {
    const int columns = output_.Columns();
    // One column short of the width: a line that filled it would wrap on some terminals, and a
    // carriage return would then go back to the start of the wrong row.
    newest = FitColumns(Printable(list_.back()), (columns > 0 ? columns : kDefaultColumns) - 1);
  }
  if (newest == live_) return;
  const int width = DisplayColumns(newest);
  output_.Write(u"\r" + newest + Spaces(liveColumns_ - width) + (newest.empty() ? u"\r" : u""));
  live_ = newest;
  liveColumns_ = width;
}

void ConsoleToolkit::MessageBox(const text::Text& message) {
  if (!live_.empty()) output_.Write(OverLive(u""));
  output_.WriteError(message + u"\n");
  messageShown_ = true;
}

void ConsoleToolkit::EndProgram() {
  TraceOver();
  std::exit(ExitStatus());
}

text::Text ConsoleToolkit::Caption(Control control) { return captions_[control]; }

void ConsoleToolkit::SetCaption(Control control, const text::Text& caption) {
  captions_[control] = caption;
  // Command1 reads "&Tracert" again once the trace is over: nothing more will change.
  if (control == Control::Command1 && caption == kTraceCaption) TraceOver();
}

void ConsoleToolkit::SetEnabled(Control /*control*/, bool /*enabled*/) {}

text::Text ConsoleToolkit::Text(Control control) { return Caption(control); }

void ConsoleToolkit::SetText(Control control, const text::Text& value) {
  SetCaption(control, value);
}

void ConsoleToolkit::SetSelection(Control /*control*/, int /*start*/, int /*length*/) {}
void ConsoleToolkit::SetFocus(Control /*control*/) {}
void ConsoleToolkit::ShowIconInImage() {}
void ConsoleToolkit::ShowWindow() {}
// Nothing to copy from: the list is on the terminal already.
void ConsoleToolkit::ClipboardClear() {}
void ConsoleToolkit::ClipboardSetText(const text::Text& /*value*/) {}

}  // namespace toolkit::console
