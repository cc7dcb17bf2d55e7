// What the command line asks of a program at its start: help, the version, or a trace of a host.
#pragma once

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

enum class FrontEnd { Window, Console };

// What --help answers: how the program is started and what it does, lines ending in "\n".
text::Text HelpText(FrontEnd frontEnd);

// What --version answers: the program's name and version, and a line end.
text::Text VersionText(FrontEnd frontEnd);

// The usage line alone, for a console program started without a host.
text::Text UsageLine(FrontEnd frontEnd);

}  // namespace app
