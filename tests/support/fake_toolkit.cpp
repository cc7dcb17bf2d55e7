// The recording fake of the window toolkit.
#include "tests/support/fake_toolkit.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace testing_support {

namespace {
// The fake waits as the runner once did: a short sleep, then the events.
constexpr std::uint32_t kWaitSliceMilliseconds = 50;
}  // namespace

void FakeToolkit::Yield() {
  ++yields;
  const auto found = atYield_.find(yields);
  if (found != atYield_.end()) {
    const auto actions = found->second;
    atYield_.erase(found);
    for (const auto& action : actions) action();
  }
  if (everyYield_) everyYield_();
}

void FakeToolkit::HandleEvents() {
  ++eventSlices;
  if (onHandleEvents_) onHandleEvents_();
}

void FakeToolkit::WaitForEvents(std::uint32_t milliseconds) {
  std::this_thread::sleep_for(
      std::chrono::milliseconds(std::min<std::uint32_t>(milliseconds, kWaitSliceMilliseconds)));
  HandleEvents();
}

text::Text FakeToolkit::ListEntry(int i) {
  if (i < 0 || i >= ListCount()) throw std::out_of_range("ListEntry past the end of the list");
  return list[static_cast<std::size_t>(i)];
}

void FakeToolkit::ListReplace(int i, const text::Text& entry) {
  // ListSet appends at or past the end: a replacement must never be asked for there.
  if (i < 0 || i >= ListCount()) throw std::out_of_range("ListReplace past the end of the list");
  list[static_cast<std::size_t>(i)] = entry;
  looks.erase(i);
}

void FakeToolkit::ListSetLook(int i, const toolkit::EntryLook& look) {
  if (i < 0 || i >= ListCount()) throw std::out_of_range("ListSetLook past the end of the list");
  looks[i] = look;
}

void FakeToolkit::EndProgram() {
  ended = true;
  throw ProgramEnded();
}

}  // namespace testing_support
