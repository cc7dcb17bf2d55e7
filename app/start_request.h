// What the command line asks of a program at its start: help, the version, or a trace of a host.
#pragma once

#include <optional>

#include "text/text.h"

namespace app {

// The terminal front end, a program of its own, so that it loads no window library.
inline constexpr char16_t kWindowProgramName[] = u"tracert-location";
inline constexpr char16_t kConsoleProgramName[] = u"tracert-location-cli";

enum class StartRequest { Trace, Help, Version };

// "--help" or "--version" as the whole command line, or the system's own help switch ("/?" on
// Windows); anything else, the empty text included, is the host text, whole.
StartRequest ReadStartRequest(text::TextView arguments);

// What the terminal program prints: the window's list, or the route as one document.
enum class ConsoleOutputFormat { List, Json, Csv };

// "--json HOST" or "--csv HOST" (the option, one space, then the host text, whole): the format,
// with arguments left holding the host text. Anything else is the list, arguments unchanged.
ConsoleOutputFormat TakeOutputFormat(text::Text& arguments);

// The location files a terminal user names in front of the host: "--mmdb FILE" (a City file) and
// "--asn-mmdb FILE" (an ASN file), each word followed by one space, in either order.
struct LocationFileOptions {
  text::Text mmdb;
  text::Text asnMmdb;
  text::Text host;  // what follows them: the host text, whole
  bool complete = true;  // false: an option word with no file after it
};
LocationFileOptions ReadLocationFileOptions(text::TextView arguments);

// "--svg FILE HOST" (or "--svg=FILE HOST"): the file and the rest of the arguments, the host
// text. A FILE with spaces is written in double quotes. None when the arguments do not start with
// the option; an empty file when it names none.
struct SvgRequest {
  text::Text file;
  text::Text host;
};
std::optional<SvgRequest> ReadSvgRequest(text::TextView arguments);

// The same for any option that names a file ("--read FILE", "--read=FILE").
std::optional<SvgRequest> ReadFileOption(text::TextView arguments, text::TextView option);

// A watch of the route instead of one trace: "--watch", "--rounds N" (a watch of N rounds, the
// table printed once at the end) and "--interval S" (seconds between a hop's probes, at least
// 0.1), each option word followed by one space or "=".
struct WatchOptions {
  bool watch = false;  // any of the three was given
  int rounds = 0;      // 0: until stopped
  double intervalSeconds = 1;
  text::Text problem;  // a value that is missing or out of range, said for the user; else empty
};
inline constexpr double kShortestIntervalSeconds = 0.1;

// Everything the terminal program is told before the host: --json or --csv first, then the
// location files' options, --svg FILE, --read FILE and the watch's options in any order, then
// the host text, whole. After --read FILE, which stands instead of the host, --json or --csv may
// also follow.
struct ConsoleOptions {
  ConsoleOutputFormat format = ConsoleOutputFormat::List;
  std::optional<text::Text> svg;  // the file --svg names; empty when it names none
  std::optional<text::Text> read;  // the file --read names ("-": standard input); empty: none
  LocationFileOptions files;      // its host is the host text
  WatchOptions watch;
};
ConsoleOptions ReadConsoleOptions(text::Text arguments);

enum class FrontEnd { Window, Console };

// What --help answers: how the program is started and what it does, lines ending in "\n".
text::Text HelpText(FrontEnd frontEnd);

// What --version answers: the program's name and version, and a line end.
text::Text VersionText(FrontEnd frontEnd);

// The usage line alone, for a console program started without a host.
text::Text UsageLine(FrontEnd frontEnd);

}  // namespace app
