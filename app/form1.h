// Form1: the form-level state and the handlers that make up the program's control flow.
#pragma once

#include <utility>
#include <vector>

#include "app/read_traces.h"
#include "location/discovery.h"
#include "text/text.h"
#include "toolkit/form_events.h"
#include "toolkit/toolkit.h"
#include "trace/runner.h"
#include "trace/trace_state.h"

namespace app {

// What Form1 runs beyond the window: the database discovery at start-up and the trace runner.
// The program uses the real ones; tests hand Form1 their own, so that no process is started.
class Form1Services {
 public:
  virtual ~Form1Services() = default;
  // The database files for the lookups, and those passed over for Form1 to name to the user.
  virtual location::Discovery DiscoverDatabases() = 0;
  virtual void RunTrace(trace::TraceState& state, toolkit::Toolkit& window,
                        const text::Text& commandLine) = 0;
};

// location::DiscoverDatabases over the system's places (and the files the user named: mmdb, asnMmdb)
// and trace::RunTrace at a pace of one pass per passSleepMilliseconds; the program's own keep the
// one-second pace, tests quicken it.
class SystemServices final : public Form1Services {
 public:
  explicit SystemServices(std::uint32_t passSleepMilliseconds = trace::kPassSleepMilliseconds,
                          text::Text mmdb = {}, text::Text asnMmdb = {})
      : passSleepMilliseconds_(passSleepMilliseconds),
        mmdb_(std::move(mmdb)),
        asnMmdb_(std::move(asnMmdb)) {}
  location::Discovery DiscoverDatabases() override;
  void RunTrace(trace::TraceState& state, toolkit::Toolkit& window,
                const text::Text& commandLine) override;

 private:
  std::uint32_t passSleepMilliseconds_;
  text::Text mmdb_;
  text::Text asnMmdb_;
};

Form1Services& DefaultServices();

class Form1 final : public toolkit::FormEvents {
 public:
  // state: the form-level state, which lives beside the window for the whole run; arguments: the
  // program's command-line arguments, as one text.
  Form1(toolkit::Toolkit& window, trace::TraceState& state, text::Text arguments,
        Form1Services& services = DefaultServices());

  void Form_Load() override;
  void Form_Unload(int& cancel) override;
  void Command1_Click() override;
  void Command2_Click() override;
  void Text1_KeyDown(int keyCode, int shift, bool repeat) override;
  void Text1_KeyUp(int keyCode, int shift) override;
  void List1_MenuCopy() override;
  void List1_MenuSaveRoute() override;
  void List1_MenuOpenTrace() override;
  void List1_MenuPasteTrace() override;
  void List1_MenuChooseTrace() override;
  void List1_MenuStepTrace(int step) override;

 private:
  // A trace runs: the list and the route are its own, and nothing read may replace them.
  bool Tracing();
  // Shows the traces read, the first of them, or the message alone when none could be read.
  void ShowTraces(TracesRead read);
  // Shows read trace number i in the list and on the map, as if it had just been traced.
  void ShowReadTrace(int i);
  // Back to the list of a trace of the window's own: the traces read are let go.
  void ForgetReadTraces();

  toolkit::Toolkit& window_;
  text::Text arguments_;
  Form1Services& services_;
  trace::TraceState& state_;
  // Enter went down in the host box while it could take it, and has not come up since.
  bool enterPressed_ = false;
  // The traces read from a file or the clipboard, the one the list shows, and the window's
  // caption from before, which the caption naming the trace shown replaced.
  std::vector<readers::ReadTrace> readTraces_;
  int shownTrace_ = -1;
  text::Text formCaption_;
};

}  // namespace app
