// Form1 described once, for every toolkit to build from: its caption and client area, and each
// control's kind, caption, place in twips, tab index and other settings.
#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

#include "toolkit/form_texts.h"
#include "toolkit/toolkit.h"

namespace toolkit {

inline constexpr int kTwipsPerInch = 1440;

// The places in twips were drawn for captions in a font of this many points: each toolkit gives
// the form the family of its default font at this size when the default is larger, so that every
// caption fits its place whatever font the desktop chose. The display's scale enlarges the twips
// and the points alike.
inline constexpr double kDesignPointSize = 8.0;

enum class ControlKind { Label, TextBox, PushButton, ListBox, Image };

// Settings beyond the kind's own, as flags.
enum ControlSetting : unsigned {
  kPlain = 0,
  kHeading = 1u << 0,             // a larger, bold font
  kSizesToCaption = 1u << 1,      // a label exactly as large as its caption, from its top left
  kNoLengthLimit = 1u << 2,       // a text box that takes text of any length
  kSingleSelection = 1u << 3,     // a list box with at most one entry selected, never sorted
  kNotStretched = 1u << 4,        // an image control that takes its picture's own size
};

struct TwipsRect {
  int left, top, width, height;
};

// No place in the tab order.
inline constexpr int kNoTabIndex = -1;

struct ControlDescription {
  Control control;
  const char* name;  // as the control is known to tests and accessibility tools
  ControlKind kind;
  std::u16string_view caption;  // "&" marks the access key; empty for what has none
  TwipsRect place;              // from the top left corner of the client area
  int tabIndex;
  unsigned settings;
};

struct FormDescription {
  std::u16string_view caption;  // also the title of the application's message boxes
  int clientWidth, clientHeight;  // twips
};

inline constexpr FormDescription kForm1{kFormTitle, 7200, 7200};

struct ScreenPoint {
  int x, y;
};

// Where Form1's frame, of this size in pixels, goes when it is first shown: centred in the
// screen's available area, but never with its top left corner off the area, so that on a screen
// smaller than the window the caption stays in reach.
constexpr ScreenPoint CentredPosition(int areaLeft, int areaTop, int areaWidth, int areaHeight,
                                      int width, int height) {
  const int x = areaLeft + (areaWidth - width) / 2;
  const int y = areaTop + (areaHeight - height) / 2;
  return {x < areaLeft ? areaLeft : x, y < areaTop ? areaTop : y};
}

// In tab order, which is also the order of creation: on both toolkits a later control lies over
// an earlier one (the text box over a label caption that grows into it).
inline constexpr ControlDescription kForm1Controls[] = {
    // control, name, kind, caption; {left, top, width, height} in twips, tab index, settings
    {Control::Label1, "Label1", ControlKind::Label, u"&Domain Name or IP:",
     {120, 6780, 1620, 180}, 0, kSizesToCaption},
    {Control::Text1, "Text1", ControlKind::TextBox, u"",
     {1920, 6720, 2895, 300}, 1, kNoLengthLimit},
    {Control::Command1, "Command1", ControlKind::PushButton, kTraceCaption,
     {5040, 6660, 975, 420}, 2, kPlain},
    {Control::Command2, "Command2", ControlKind::PushButton, u"&Copy",
     {6240, 6660, 855, 420}, 3, kPlain},
    {Control::List1, "List1", ControlKind::ListBox, u"",
     {120, 720, 6975, 5820}, 4, kSingleSelection},
    {Control::Label2, "Label2", ControlKind::Label, u"Tracert with Location",
     {120, 240, 6015, 375}, 5, kHeading},
    {Control::Image1, "Image1", ControlKind::Image, u"",
     {6480, 120, 495, 495}, kNoTabIndex, kNotStretched},
};

constexpr bool HasAccessKey(const ControlDescription& description) {
  return description.caption.find(u'&') != std::u16string_view::npos;
}

// The description of one of the form's controls; null for the form itself.
constexpr const ControlDescription* FindControl(Control control) {
  for (const ControlDescription& description : kForm1Controls) {
    if (description.control == control) return &description;
  }
  return nullptr;
}

namespace form1_layout_checks {
constexpr bool InTabOrder() {
  int previous = -1;
  bool untabbed = false;
  for (const ControlDescription& description : kForm1Controls) {
    if (description.tabIndex == kNoTabIndex) {
      untabbed = true;
    } else if (untabbed || description.tabIndex != previous + 1) {
      return false;
    } else {
      previous = description.tabIndex;
    }
  }
  return true;
}
static_assert(InTabOrder(), "kForm1Controls lists the controls by tab index, untabbed ones last");
// Each toolkit fills its control table from this list, so every control but the form is in it.
// Counted rather than found: the sanitizers' builds cannot compare a pointer in a constant
// expression.
constexpr bool DescribesEveryControl() {
  for (std::size_t i = 1; i < kControlCount; ++i) {
    int times = 0;
    for (const ControlDescription& description : kForm1Controls) {
      if (description.control == static_cast<Control>(i)) ++times;
    }
    if (times != 1) return false;
  }
  return static_cast<std::size_t>(Control::Form1) == 0 &&
         std::size(kForm1Controls) == kControlCount - 1;
}
static_assert(DescribesEveryControl(), "kForm1Controls describes every control but Form1 once");
}  // namespace form1_layout_checks

}  // namespace toolkit
