// The canned outputs of the fake trace command, by scenario name, for the fake and its tests alike.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fake_scenarios {

// One write of the fake: the pause before it, then its bytes. A piece with a gate N waits instead
// until the file hop-N appears in the folder kGatesVariable names, when it names one, so that a
// test hands out the hops one by one.
struct Piece {
  int delayMilliseconds = 0;
  std::string bytes;
  int gate = 0;
};

// What the fake writes after its pieces, known only when it runs.
enum class Report {
  None,
  CommandLine,      // "ARGS[" + the command line as received + "]\r\n"
  StandardHandles,  // which standard handles it was given: "IN[1] ERR[0] OUT[1]\r\n"
};

enum class Ending {
  Exit,            // ends once everything is written
  WaitToBeKilled,  // keeps its output open; gives up after kGiveUpSeconds with "NOT KILLED"
};

struct Scenario {
  std::string_view name;
  std::vector<Piece> pieces = {};
  // Each piece waits until the reader has emptied the pipe, so that it arrives
  // in a read of its own, and the last is waited for too.
  bool readByRead = false;
  Ending ending = Ending::Exit;
  // A helper process (a grandchild of the program) is started before anything
  // is written; it holds the output open, says nothing, and waits to be killed.
  bool startsHelper = false;
  Report report = Report::None;
};

// A fake that should have been killed, or whose reader stopped reading, gives up this long after
// its start: it says so in its output and adds its process id to the file kGiveUpLogVariable names.
inline constexpr int kGiveUpSeconds = 20;
inline constexpr std::string_view kNotKilled = "NOT KILLED\r\n";
inline constexpr char kGiveUpLogVariable[] = "FAKE_TRACERT_GAVE_UP";
// Each fake adds its process id (and its helper's) to the file this variable names, one a line.
inline constexpr char kPidLogVariable[] = "FAKE_TRACERT_PIDS";
// A scenario played read by read adds its name to the file this names once all of it was read.
inline constexpr char kAllReadLogVariable[] = "FAKE_TRACERT_ALL_READ";

// With this variable set, the fake plays no trace: it reports its arguments, as "ARG <hex bytes>"
// lines from argv[0] on, then its descriptors and signals (fake_system::DescriptorsAndSignals).
inline constexpr char kArgumentsReportVariable[] = "FAKE_TRACERT_REPORT_ARGUMENTS";

// A trace played from a route file: the file NAME.route in the folder kRoutesVariable names, one
// hop line a line as the system's command prints them, comes between a header for NAME and the
// completion line, a hop every kPauseVariable milliseconds (50 when unset), hop N behind gate N.
inline constexpr char kRoutesVariable[] = "FAKE_TRACERT_ROUTES";
inline constexpr char kGatesVariable[] = "FAKE_TRACERT_GATES";
inline constexpr char kPauseVariable[] = "FAKE_TRACERT_PAUSE_MS";
inline constexpr int kDefaultPauseMilliseconds = 50;

// The scenario of a route file's text for the target name, which it views.
Scenario FromRoute(std::string_view name, std::string_view routeText, int pauseMilliseconds);

// The scenario of that name, or nullptr: one of the table's, or one of the long run's families
// (tests/support/long_run_scenario.h).
const Scenario* Find(std::string_view name);

// Everything the scenario writes before its ending, as one text.
std::string WholeOutput(const Scenario& scenario);

}  // namespace fake_scenarios
