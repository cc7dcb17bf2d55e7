// The window's events, forwarded by a toolkit window to the form's handlers.
#pragma once

namespace toolkit {

inline constexpr int kKeyReturn = 13;

class FormEvents {
 public:
  virtual ~FormEvents() = default;
  virtual void Form_Load() = 0;
  // Setting cancel to a nonzero value keeps the window open.
  virtual void Form_Unload(int& cancel) = 0;
  virtual void Command1_Click() = 0;
  virtual void Command2_Click() = 0;
  // keyCode 13 is Enter (Return or keypad Enter); shift holds the Shift/Ctrl/Alt state. A key
  // reaches Text1 only while the box has the focus and is enabled. repeat marks the presses of a
  // key held down; a toolkit that reports a held key with releases as well passes on only the
  // last, real one.
  virtual void Text1_KeyDown(int keyCode, int shift, bool repeat) = 0;
  virtual void Text1_KeyUp(int keyCode, int shift) = 0;
  // The list's context menu: "Copy" and "Save route as...". A toolkit offers them while Copy is
  // enabled, between traces.
  virtual void List1_MenuCopy() = 0;
  virtual void List1_MenuSaveRoute() = 0;
  // "Open trace..." (Ctrl+O) and "Paste trace" (Ctrl+V on the list): a trace made elsewhere,
  // shown as if it had been traced. Offered as Copy is.
  virtual void List1_MenuOpenTrace() = 0;
  virtual void List1_MenuPasteTrace() = 0;
  // With several traces read: "Choose trace...", and a step to the one before (-1, "Previous
  // trace", Ctrl+PgUp) or after (+1, "Next trace", Ctrl+PgDn).
  virtual void List1_MenuChooseTrace() = 0;
  virtual void List1_MenuStepTrace(int step) = 0;
};

}  // namespace toolkit
