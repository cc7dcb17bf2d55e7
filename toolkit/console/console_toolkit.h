// Form1 in a terminal: the toolkit operations over standard output, for sessions without a desktop.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "toolkit/form_events.h"
#include "toolkit/toolkit.h"

namespace toolkit::console {

// Where the console's lines go: standard output and standard error, or a test's recording.
class ConsoleOutput {
 public:
  virtual ~ConsoleOutput() = default;
  // Standard output is a terminal, where the entry being built is shown on the current line.
  virtual bool IsTerminal() = 0;
  // The terminal's width in columns; 0 when unknown.
  virtual int Columns() = 0;
  virtual void Write(text::TextView value) = 0;
  virtual void WriteError(text::TextView value) = 0;
  // Bytes to standard output as they are: a document in UTF-8.
  virtual void WriteBytes(std::string_view bytes) = 0;
};

// Writes the route as a document (JSON, CSV) in UTF-8.
using RouteDocument = std::function<std::string(const model::Route&)>;

// The program's own standard output and standard error.
ConsoleOutput& StandardStreams();

// The hop list printed line by line. An entry is printed once, when it is final: when a later
// entry follows it, or when the trace is over (Command1 reads "&Tracert" again, or the program
// ends). On a terminal the newest entry is shown on the current line while it is being built;
// into a pipe or a file only final lines go. The window's only event here is its close, which a
// stop request (Ctrl-C, SIGTERM, SIGHUP) stands for: refused during a trace, whose runner then
// stops it, adds "Tracert Stop!" and ends the program.
//
// On a terminal, once the trace is over, each doubted hop's reason follows the list on standard
// error, so that standard output stays the window's list. Given a document, standard output holds
// that alone: nothing of the list, and the route written once, when the trace is over or the
// program ends.
class ConsoleToolkit final : public toolkit::Toolkit {
 public:
  explicit ConsoleToolkit(ConsoleOutput& output = StandardStreams(), RouteDocument document = {});

  // The sink of the window's events; Form_Load is the caller's to run.
  void SetEvents(toolkit::FormEvents* events) { events_ = events; }

  // What the program's end returns: the stop request's status, else 1 after a message, else 0.
  int ExitStatus() const;

  void Yield() override;
  void HandleEvents() override;
  void WaitForEvents(std::uint32_t milliseconds) override;
  bool WaitForEventsOrOutput(platform::Handle readEnd, std::uint32_t milliseconds) override;
  void ListClear() override;
  int ListCount() override;
  void ListAppend(const text::Text& entry) override;
  text::Text ListEntry(int i) override;
  void ListReplace(int i, const text::Text& entry) override;
  // No pointer to hover with: the doubts are printed after the list instead.
  void ListSetLook(int /*i*/, const toolkit::EntryLook& /*look*/) override {}
  void MessageBox(const text::Text& message) override;
  [[noreturn]] void EndProgram() override;
  text::Text Caption(toolkit::Control control) override;
  void SetCaption(toolkit::Control control, const text::Text& caption) override;
  void SetEnabled(toolkit::Control control, bool enabled) override;
  text::Text Text(toolkit::Control control) override;
  void SetText(toolkit::Control control, const text::Text& value) override;
  void SetSelection(toolkit::Control control, int start, int length) override;
  void SetFocus(toolkit::Control control) override;
  void ShowIconInImage() override;
  void ShowWindow() override;
  void ClipboardClear() override;
  void ClipboardSetText(const text::Text& value) override;
  void RouteChanged(const model::Route& route) override { route_ = route; }
  // No dialogs here: --json and --csv write the route instead.
  std::optional<toolkit::RouteFileChoice> AskRouteFileName() override { return std::nullopt; }

  // The route as the hop list builder last gave it, for what the program writes when it ends.
  const model::Route& Route() const { return route_; }
  // Runs once when the trace is over (ended, stopped, or the program ended by a stop request),
  // after the rest of the list; a nonzero status it gives becomes the exit status where the
  // trace gave none.
  void SetAtEnd(std::function<int()> atEnd) { atEnd_ = std::move(atEnd); }

 private:
  // The trace is over: the rest of the list, then the doubts or the document, then what was set
  // to run at the end, once.
  void TraceOver();
  // Prints the entries that a later one follows; with all, the newest too.
  void PrintFinal(bool all);
  // The newest entry on the current line of a terminal, when it differs from what is shown.
  void ShowLive();
  // Takes the line that ShowLive wrote back to its start, blanked as wide as what it showed.
  text::Text OverLive(text::TextView replacement);

  ConsoleOutput& output_;
  const bool terminal_;
  RouteDocument document_;
  model::Route route_;
  bool over_ = false;
  toolkit::FormEvents* events_ = nullptr;
  std::vector<text::Text> list_;
  // Entries printed as final lines, from the first.
  std::size_t printed_ = 0;
  // What the current line of the terminal shows, and its width in columns.
  text::Text live_;
  int liveColumns_ = 0;
  toolkit::ControlTable<text::Text> captions_;
  bool messageShown_ = false;
  int stopStatus_ = 0;
  std::function<int()> atEnd_;
  int atEndStatus_ = 0;
};

// "Hop N doubted: reason" for each doubted hop of the route, a line each, as printed after a trace.
text::Text DoubtNotes(const model::Route& route);

// An entry as the terminal prints it: with what a terminal would take as control shown harmless.
text::Text PrintableLine(text::TextView value);

// The columns a text takes on a terminal: two for East Asian wide characters, one for the rest.
int DisplayColumns(text::TextView value);

// The longest start of value that fits into columns.
text::Text FitColumns(text::TextView value, int columns);

}  // namespace toolkit::console
