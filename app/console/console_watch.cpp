// The watch in a terminal: a session's snapshots handed to the main thread through a pipe, which
// it waits on beside the stop requests.
#include "app/console/console_watch.h"

#include <chrono>
#include <mutex>
#include <optional>

#include "app/route_map.h"
#include "location/discovery.h"
#include "platform/console.h"
#include "platform/process.h"
#include "toolkit/console/stats_table_text.h"
#include "trace/route_csv.h"
#include "trace/route_json.h"
#include "trace/watch/stats_rows.h"
#include "trace/watch/watch_session.h"

namespace app {
namespace {

using platform::ConsoleStream;

// The latest snapshot, and a byte in the pipe for each one handed over.
struct Mailbox {
  std::mutex lock;
  std::optional<trace::watch::WatchSnapshot> latest;
  platform::Handle readEnd = 0;
  platform::Handle writeEnd = 0;
};

int CountLines(const text::Text& block) {
  int lines = 0;
  for (const char16_t c : block) lines += c == u'\n';
  return lines;
}

text::Text TableText(const trace::watch::WatchSnapshot& snapshot) {
  return toolkit::console::StatsTableText(
      trace::watch::BuildStatsTable(snapshot.route, snapshot.rounds),
      platform::TerminalColumns(ConsoleStream::Output));
}

}  // namespace

int RunConsoleWatch(const ConsoleOptions& options) {
  const WatchOptions& watch = options.watch;
  Mailbox mailbox;
  if (!platform::CreatePipe(&mailbox.readEnd, &mailbox.writeEnd)) {
    platform::WriteText(ConsoleStream::Error, u"Cannot make the watch's pipe\n");
    return 1;
  }
  trace::watch::WatchSettings settings;
  settings.host = options.files.host;
  settings.rounds.rounds = watch.rounds;
  settings.rounds.interval = std::chrono::duration_cast<trace::watch::Duration>(
      std::chrono::duration<double>(watch.intervalSeconds));
  const location::Discovery found = location::DiscoverDatabases(
      location::SystemDiscoveryInputs(options.files.mmdb, options.files.asnMmdb));

  // The table is drawn as the rounds go only where someone watches it: a terminal, with no
  // document asked for and no number of rounds (which asks for the final table alone).
  const bool live = options.format == ConsoleOutputFormat::List && watch.rounds == 0 &&
                    platform::IsTerminal(ConsoleStream::Output);
  platform::WatchStopRequests();
  std::optional<trace::watch::WatchSnapshot> last;
  int drawnLines = 0;
  {
    trace::watch::WatchSession session(
        settings, found.databases, [&mailbox](const trace::watch::WatchSnapshot& snapshot) {
          std::lock_guard<std::mutex> held(mailbox.lock);
          mailbox.latest = snapshot;
          const char wake = 1;
          platform::WriteFile(mailbox.writeEnd, &wake, 1);
        });
    for (;;) {
      if (!platform::WaitForStopRequestOrOutput(mailbox.readEnd, 0xffffffffU)) {
        // A stop request (or a wait cut short by a signal): the table drawn last stays.
        if (platform::TakeStopRequest() != 0) break;
        continue;
      }
      char drained[64];
      std::size_t count = 0;
      platform::ReadFile(mailbox.readEnd, drained, sizeof drained, &count);
      {
        std::lock_guard<std::mutex> held(mailbox.lock);
        last = mailbox.latest;
      }
      if (!last) continue;
      if (last->finished) break;
      if (live) {
        const text::Text table = TableText(*last);
        platform::RedrawInPlace(ConsoleStream::Output, table, drawnLines);
        drawnLines = CountLines(table);
      }
    }
    session.Stop();
    session.Join();
    std::lock_guard<std::mutex> held(mailbox.lock);
    last = mailbox.latest;
  }
  platform::CloseHandle(mailbox.readEnd);
  platform::CloseHandle(mailbox.writeEnd);
  if (!last) return 1;  // cannot happen: the session always hands a last snapshot
  if (!last->error.empty()) {
    platform::WriteText(ConsoleStream::Error, last->error + u"\n");
    return 1;
  }

  switch (options.format) {
    case ConsoleOutputFormat::Json:
      platform::WriteBytes(ConsoleStream::Output,
                           trace::RouteJson(last->route, trace::WatchRun{last->rounds,
                                                                          watch.intervalSeconds}));
      break;
    case ConsoleOutputFormat::Csv:
      platform::WriteBytes(ConsoleStream::Output, trace::WatchCsv(last->route));
      break;
    case ConsoleOutputFormat::List:
      if (live) {
        // The table of the last round stays where it was drawn; the final one replaces it.
        platform::RedrawInPlace(ConsoleStream::Output, TableText(*last), drawnLines);
      } else {
        platform::WriteText(ConsoleStream::Output, TableText(*last));
      }
      break;
  }
  if (options.svg && !WriteRouteSvg(last->route, *options.svg)) {
    platform::WriteText(ConsoleStream::Error, u"Cannot write the map to " + *options.svg + u"\n");
    return 1;
  }
  return 0;
}

}  // namespace app
