// Form1: the form-level state and the five handlers that make up the program's control flow.
#pragma once

#include "text/text.h"
#include "toolkit/form_events.h"
#include "toolkit/toolkit.h"
#include "trace/trace_state.h"

namespace app {

class Form1 final : public toolkit::FormEvents {
 public:
  // arguments: the program's command-line arguments, as one text.
  Form1(toolkit::Toolkit& window, text::Text arguments);

  void Form_Load() override;
  void Form_Unload(int& cancel) override;
  void Command1_Click() override;
  void Command2_Click() override;
  void Text1_KeyUp(int keyCode, int shift) override;

  trace::TraceState& State() { return state_; }

 private:
  toolkit::Toolkit& window_;
  text::Text arguments_;
  trace::TraceState state_;
};

}  // namespace app
