// A recording fake of the window toolkit: keeps the list and the controls, counts yields and the
// event handling between wait slices, and can run a callback at either to play a click or a close
// request re-entrantly.
#pragma once

#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

#include "toolkit/toolkit.h"

namespace testing_support {

// Thrown by EndProgram, so a test can see that the program would have ended there.
struct ProgramEnded : std::runtime_error {
  ProgramEnded() : std::runtime_error("program ended") {}
};

class FakeToolkit : public toolkit::Toolkit {
 public:
  using Control = toolkit::Control;

  void Yield() override;
  void HandleEvents() override;
  // A slice of the wait, slept for real, then the events of HandleEvents.
  void WaitForEvents(std::uint32_t milliseconds) override;
  void ListClear() override {
    list.clear();
    tips.clear();
  }
  int ListCount() override { return static_cast<int>(list.size()); }
  void ListAppend(const text::Text& entry) override { list.push_back(entry); }
  text::Text ListEntry(int i) override;
  void ListReplace(int i, const text::Text& entry) override;
  void ListSetTip(int i, const text::Text& tip) override;
  void MessageBox(const text::Text& message) override { messages.push_back(message); }
  [[noreturn]] void EndProgram() override;
  text::Text Caption(Control control) override { return captions[control]; }
  void SetCaption(Control control, const text::Text& caption) override {
    captions[control] = caption;
  }
  void SetEnabled(Control control, bool value) override { enabled[control] = value; }
  text::Text Text(Control control) override { return texts[control]; }
  void SetText(Control control, const text::Text& value) override { texts[control] = value; }
  void SetSelection(Control control, int start, int length) override {
    selections[control] = {start, length};
  }
  void SetFocus(Control control) override { focus = control; }
  void ShowIconInImage() override { iconShown = true; }
  void ShowWindow() override { windowShown = true; }
  void ClipboardClear() override {
    clipboard.clear();
    ++clipboardClears;
  }
  void ClipboardSetText(const text::Text& value) override { clipboard = value; }
  std::optional<toolkit::RouteFileChoice> AskRouteFileName() override {
    ++routeFileQuestions;
    return routeFileAnswer;
  }
  text::Text ClipboardText() override { return clipboard; }
  std::optional<text::Text> AskTraceFileName() override {
    ++traceFileQuestions;
    return traceFileAnswer;
  }
  void ReadTracesChanged(int count, int shown) override { readTraces = {count, shown}; }
  std::optional<int> AskTraceChoice(const std::vector<text::Text>& choices, int shown) override {
    traceChoices = choices;
    traceChoiceShown = shown;
    return traceChoiceAnswer;
  }
  void RouteChanged(const model::Route& route) override {
    this->route = route;
    ++routeChanges;
  }

  // Runs action during yield number n (counted from 1). Several may be scheduled.
  void AtYield(int n, std::function<void()> action) { atYield_[n].push_back(std::move(action)); }
  // Runs action during every yield (after any scheduled for that yield).
  void OnEveryYield(std::function<void()> action) { everyYield_ = std::move(action); }
  // Runs action whenever the runner handles events between two slices of a wait.
  void OnHandleEvents(std::function<void()> action) { onHandleEvents_ = std::move(action); }

  std::vector<text::Text> list;
  // The tip of each entry, by index; an entry replaced or cleared loses its tip.
  std::map<int, text::Text> tips;
  // The route as the last RouteChanged gave it, and how many calls came.
  model::Route route;
  int routeChanges = 0;
  // What the save dialog answers, and how often it was asked.
  std::optional<toolkit::RouteFileChoice> routeFileAnswer;
  int routeFileQuestions = 0;
  // What the open dialog answers, and how often it was asked.
  std::optional<text::Text> traceFileAnswer;
  int traceFileQuestions = 0;
  // The last ReadTracesChanged: the count and the one shown.
  std::pair<int, int> readTraces{0, -1};
  // What the chooser was last given, and what it answers.
  std::vector<text::Text> traceChoices;
  int traceChoiceShown = -1;
  std::optional<int> traceChoiceAnswer;
  std::vector<text::Text> messages;
  std::map<Control, text::Text> captions;
  std::map<Control, bool> enabled;
  std::map<Control, text::Text> texts;
  std::map<Control, std::pair<int, int>> selections;
  Control focus = Control::Form1;
  bool iconShown = false;
  bool windowShown = false;
  text::Text clipboard;
  int clipboardClears = 0;
  int yields = 0;
  int eventSlices = 0;  // calls of HandleEvents
  bool ended = false;

 private:
  std::map<int, std::vector<std::function<void()>>> atYield_;
  std::function<void()> everyYield_;
  std::function<void()> onHandleEvents_;
};

}  // namespace testing_support
