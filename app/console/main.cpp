// The terminal program: Form1 over the console toolkit, the same trace printed line by line.
#include "app/console/console_watch.h"
#include "app/console/read_command.h"
#include "app/form1.h"
#include "app/route_map.h"
#include "app/start_request.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "toolkit/console/console_toolkit.h"
#include "trace/route_csv.h"
#include "trace/route_json.h"

namespace {

constexpr int kUsageStatus = 2;

void Print(platform::ConsoleStream stream, const text::Text& value) {
  platform::WriteText(stream, value);
}

// The route written as the format asks, or nothing for the list.
toolkit::console::RouteDocument Document(app::ConsoleOutputFormat format) {
  switch (format) {
    case app::ConsoleOutputFormat::Json:
      return [](const model::Route& route) { return trace::RouteJson(route); };
    case app::ConsoleOutputFormat::Csv: return trace::RouteCsv;
    case app::ConsoleOutputFormat::List: break;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  text::Text arguments = platform::CommandLineArguments(argc, argv);
  switch (app::ReadStartRequest(arguments)) {
    case app::StartRequest::Help:
      Print(platform::ConsoleStream::Output, app::HelpText(app::FrontEnd::Console));
      return 0;
    case app::StartRequest::Version:
      Print(platform::ConsoleStream::Output, app::VersionText(app::FrontEnd::Console));
      return 0;
    case app::StartRequest::Trace: break;
  }
  const app::ConsoleOptions given = app::ReadConsoleOptions(arguments);
  const app::LocationFileOptions& options = given.files;
  if (given.svg && given.svg->empty()) {
    Print(platform::ConsoleStream::Error, u"--svg needs the name of the file to write\n");
    return kUsageStatus;
  }
  if (!given.watch.problem.empty()) {
    Print(platform::ConsoleStream::Error, given.watch.problem + u"\n");
    return kUsageStatus;
  }
  if (given.read && given.read->empty()) {
    Print(platform::ConsoleStream::Error, u"--read needs the name of the file to read, or -\n");
    return kUsageStatus;
  }
  // The file stands instead of the host: anything left over (a host, a watch) is a mistake.
  if (given.read && options.host.empty() && options.complete && !given.watch.watch) {
    return app::ReadCommand(given);
  }
  // The window waits for a host to be typed; here nobody would type one.
  if (options.host.empty() || !options.complete || given.read) {
    Print(platform::ConsoleStream::Error,
          app::UsageLine(app::FrontEnd::Console) + u"Try '" + app::kConsoleProgramName +
              u" --help' for more.\n");
    return kUsageStatus;
  }

  if (given.watch.watch) return app::RunConsoleWatch(given);

  platform::WatchStopRequests();
  toolkit::console::ConsoleToolkit console(toolkit::console::StandardStreams(), Document(given.format));
  trace::TraceState state;
  app::SystemServices services(trace::kPassSleepMilliseconds, options.mmdb, options.asnMmdb);
  app::Form1 form(console, state, options.host, services);
  console.SetEvents(&form);
  if (given.svg) {
    // After the list, also when the trace was stopped: the map shows what was known.
    console.SetAtEnd([&console, file = *given.svg] {
      if (app::WriteRouteSvg(console.Route(), file)) return 0;
      Print(platform::ConsoleStream::Error, u"Cannot write the map to " + file + u"\n");
      return 1;
    });
  }
  form.Form_Load();
  return console.ExitStatus();
}
