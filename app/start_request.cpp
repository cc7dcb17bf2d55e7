// The answers to --help and --version, and the test that tells them from a host text.
#include "app/start_request.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>
#include <utility>

#include "platform/command_line.h"

namespace app {
namespace {

// What the program does, from cmake/Description.cmake, in lines that fit a terminal of 80 columns.
text::Text Description() {
  // One column under 80. The wrap test below counts the joining space too, so with 70 characters
  // on the line a word of 8 still fits (70 + 1 + 8 = 79), while a word of 9 starts a new line.
  constexpr std::size_t kWidth = 79;
  // The empty u"" literal in front makes the whole concatenation UTF-16, so the macro must expand
  // to a plain string literal.
  const text::TextView words = u"" PROGRAM_DESCRIPTION;
  text::Text wrapped;
  std::size_t lineStart = 0;
  for (std::size_t at = 0; at < words.size();) {
    std::size_t end = words.find(u' ', at);
    if (end == text::TextView::npos) end = words.size();
    // The first test keeps a word longer than the width from leaving an empty line before it: such
    // a word gets a line of its own and overruns it, since words are not split.
    if (wrapped.size() > lineStart && wrapped.size() - lineStart + 1 + (end - at) > kWidth) {
      wrapped += u'\n';
      lineStart = wrapped.size();
    } else if (wrapped.size() > lineStart) {
      wrapped += u' ';
    }
    wrapped += words.substr(at, end - at);
    // Steps over the space. After the last word this lands one past the size, which also ends the
    // loop.
    at = end + 1;
  }
  return wrapped + u"\n";
}

text::Text ProgramName(FrontEnd frontEnd) {
  return frontEnd == FrontEnd::Window ? kWindowProgramName : kConsoleProgramName;
}

text::Text Options() {
  text::Text options =
      u"  --help      show this help and exit\n"
      u"  --version   show the version and exit\n";
  // The switch is listed under the same condition on which ReadStartRequest accepts it, so help
  // names it just where it works. The ten spaces after it align a two-character switch with the
  // rows above.
  const text::TextView helpSwitch = platform::SystemHelpSwitch();
  if (!helpSwitch.empty()) {
    options += u"  " + text::Text(helpSwitch) + u"          the same as --help\n";
  }
  return options;
}

// Where the locations come from, in the order the files are looked for.
text::Text LocationFiles() {
  // Written out by hand rather than built from the names and folders that location discovery uses,
  // so a change of names or search order there has to be repeated here.
  return u"Locations come from the first of: your qqwry.dat (beside the program, in the\n"
         u"directory the messenger's registry value names, or in the starting directory),\n"
         u"for IPv4 hops' texts; your own City MaxMind DB (GeoLite2-City.mmdb,\n"
         u"GeoIP2-City.mmdb, dbip-city-lite*.mmdb) beside the program, in the starting\n"
         u"directory or (on Linux) in /usr/share/GeoIP or /var/lib/GeoIP, with\n"
         u"GeoLite2-ASN.mmdb beside it; the world file that comes with the program\n"
         u"(tracert-location-world.mmdb).\n";
}

}  // namespace

// Compares the whole text, not its first word: "--help example.org" is therefore a trace, with all
// of it as the host text.
StartRequest ReadStartRequest(text::TextView arguments) {
  if (arguments == u"--help") return StartRequest::Help;
  if (arguments == u"--version") return StartRequest::Version;
  const text::TextView helpSwitch = platform::SystemHelpSwitch();
  // Without the empty test, a start without arguments would equal an empty switch and be answered
  // with help instead of going on to the trace.
  if (!helpSwitch.empty() && arguments == helpSwitch) return StartRequest::Help;
  return StartRequest::Trace;
}

ConsoleOutputFormat TakeOutputFormat(text::Text& arguments) {
  struct Option {
    text::TextView name;
    ConsoleOutputFormat format;
  };
  // Returns at the first match, so at most one format word is taken; a second one stays in the
  // arguments.
  for (const Option& option : {Option{u"--json", ConsoleOutputFormat::Json},
                               Option{u"--csv", ConsoleOutputFormat::Csv}}) {
    if (arguments == option.name) {
      arguments.clear();  // no host: the usage line answers
      return option.format;
    }
    // The strict size test makes the index of the following character valid, and the required
    // space keeps a text such as "--jsonx" whole as host text.
    if (arguments.size() > option.name.size() &&
        text::TextView(arguments).substr(0, option.name.size()) == option.name &&
        arguments[option.name.size()] == u' ') {
      arguments.erase(0, option.name.size() + 1);
      return option.format;
    }
  }
  return ConsoleOutputFormat::List;
}

// Takes option words off the front until the text starts with neither, so the same words behind
// the host remain part of it. "--mmdb a.mmdb example.org" gives mmdb "a.mmdb" and host
// "example.org". When a word is repeated, its last file counts.
LocationFileOptions ReadLocationFileOptions(text::TextView arguments) {
  LocationFileOptions options;
  for (;;) {
    text::Text* file = nullptr;
    for (const auto& [word, target] : {std::pair{text::TextView(u"--mmdb "), &options.mmdb},
                                       std::pair{text::TextView(u"--asn-mmdb "), &options.asnMmdb}}) {
      if (arguments.starts_with(word)) {
        arguments.remove_prefix(word.size());
        file = target;
      }
    }
    if (file == nullptr) break;
    const std::size_t end = arguments.find(u' ');
    *file = text::Text(arguments.substr(0, end));
    // At the end of the text there is no space to step over, and npos + 1 would wrap round to 0
    // and keep the file in the arguments, hence the separate case.
    arguments = end == text::TextView::npos ? text::TextView() : arguments.substr(end + 1);
    // An empty file means that the word's space was followed by another space or by the end of the
    // text.
    if (file->empty()) options.complete = false;
  }
  // The words above include their trailing space, so a bare word that ends the text passes the
  // loop unmatched and is caught here.
  if (arguments == u"--mmdb" || arguments == u"--asn-mmdb") options.complete = false;
  options.host = text::Text(arguments);
  return options;
}

std::optional<SvgRequest> ReadSvgRequest(text::TextView arguments) {
  constexpr text::TextView kOption = u"--svg";
  // substr clamps its length, so a text shorter than the option compares unequal rather than
  // failing.
  if (arguments.substr(0, kOption.size()) != kOption) return std::nullopt;
  text::TextView rest = arguments.substr(kOption.size());
  // Only the end, a space or "=" may follow the word; "--svgx" is left for the host.
  if (!rest.empty() && rest.front() != u' ' && rest.front() != u'=') return std::nullopt;
  // After "=" the value starts at once, so spaces are not skipped: "--svg= host" names an empty
  // file, whereas "--svg   a.svg host" names "a.svg".
  const bool joined = !rest.empty() && rest.front() == u'=';
  if (!rest.empty()) rest.remove_prefix(1);
  while (!joined && !rest.empty() && rest.front() == u' ') rest.remove_prefix(1);
  SvgRequest request;
  std::size_t end = 0;
  if (!rest.empty() && rest.front() == u'"') {
    end = rest.find(u'"', 1);
    // An unclosed quote counts as naming no file. The rest of the text is dropped with it, host
    // included.
    if (end == text::TextView::npos) return SvgRequest{};
    request.file = text::Text(rest.substr(1, end - 1));
    // Moves past the closing quote, so that end is the count of characters used up in both
    // branches. For "my map.svg" in quotes, the closing quote is at 11, the file is the 10
    // characters before it, and end becomes 12.
    ++end;
  } else {
    // min turns npos into the full length, which remove_prefix below needs: it must not be given
    // more than the view holds.
    end = std::min(rest.find(u' '), rest.size());
    request.file = text::Text(rest.substr(0, end));
  }
  rest.remove_prefix(end);
  while (!rest.empty() && rest.front() == u' ') rest.remove_prefix(1);
  request.host = text::Text(rest);
  return request;
}

namespace {

// The value after an option word and one space or "=", up to the next space; rest keeps what
// follows. None when rest does not start with the word.
std::optional<text::Text> TakeOptionValue(text::TextView word, text::Text& rest) {
  // rest is changed only when a value is returned. A bare word still counts as the option and
  // yields an empty value, which lets the caller report it instead of taking the word for a host.
  if (!text::TextView(rest).starts_with(word)) return std::nullopt;
  text::TextView after = text::TextView(rest).substr(word.size());
  if (!after.empty() && after.front() != u' ' && after.front() != u'=') return std::nullopt;
  if (!after.empty()) after.remove_prefix(1);
  const std::size_t end = std::min(after.find(u' '), after.size());
  text::Text value(after.substr(0, end));
  after.remove_prefix(end);
  if (!after.empty()) after.remove_prefix(1);
  // after is a view into rest's own characters, so they are copied into a new text before rest is
  // replaced.
  rest = text::Text(after);
  return value;
}

// A plain decimal number ("10", "0.5"); none for anything else, signs and exponents included.
std::optional<double> PlainNumber(text::TextView value) {
  std::string ascii;
  for (const char16_t c : value) {
    // Letting only digits and points through also shuts out "inf" and "nan", which from_chars
    // would accept.
    if ((c < u'0' || c > u'9') && c != u'.') return std::nullopt;
    ascii += static_cast<char>(c);
  }
  double number = 0;
  const auto [end, failure] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), number);
  // from_chars stops at the first character it cannot use, so "1.2.3" reads as 1.2 with end short
  // of the text, and is refused here.
  if (ascii.empty() || failure != std::errc() || end != ascii.data() + ascii.size()) {
    return std::nullopt;
  }
  return number;
}

// Takes one of the watch's options from the front of rest; false when rest starts with none.
bool TakeWatchOption(text::Text& rest, WatchOptions& watch) {
  // Must stay within the range of int: the check of --rounds converts the number to int, which is
  // defined only for values that fit.
  constexpr int kMostRounds = 1000000000;
  constexpr double kLongestIntervalSeconds = 3600;
  if (rest == u"--watch" || text::TextView(rest).starts_with(u"--watch ")) {
    // 8 is the length of "--watch " with its space; min covers the bare word, which has 7
    // characters.
    rest.erase(0, std::min(rest.size(), std::size_t{8}));
    watch.watch = true;
    return true;
  }
  if (const auto value = TakeOptionValue(u"--rounds", rest)) {
    watch.watch = true;
    const auto number = PlainNumber(*value);
    // The order matters: the range tests come before the conversion to int. The last one refuses
    // fractions, as 2.5 becomes 2 and differs, while "10.0" passes.
    if (!number || *number < 1 || *number > kMostRounds || *number != static_cast<int>(*number)) {
      watch.problem = u"--rounds needs a whole number of rounds, at least 1";
    } else {
      watch.rounds = static_cast<int>(*number);
    }
    // True even for a bad value, because the option has been taken from rest; the caller learns of
    // the failure from watch.problem.
    return true;
  }
  if (const auto value = TakeOptionValue(u"--interval", rest)) {
    watch.watch = true;
    const auto number = PlainNumber(*value);
    if (!number || *number < kShortestIntervalSeconds || *number > kLongestIntervalSeconds) {
      watch.problem = u"--interval needs a number of seconds from 0.1 to 3600";
    } else {
      watch.intervalSeconds = *number;
    }
    return true;
  }
  return false;
}

}  // namespace

// Takes the format once, at the front, then tries each kind of option on what is left and starts
// over after each success, which is what permits any order. Each further pass works on a shorter
// text, so the loop ends.
ConsoleOptions ReadConsoleOptions(text::Text arguments) {
  ConsoleOptions options;
  options.format = TakeOutputFormat(arguments);
  LocationFileOptions& files = options.files;
  text::Text rest = std::move(arguments);
  for (;;) {
    if (TakeWatchOption(rest, options.watch)) {
      if (!options.watch.problem.empty()) break;
      continue;
    }
    if (std::optional<SvgRequest> request = ReadSvgRequest(rest)) {
      rest = std::move(request->host);
      options.svg = std::move(request->file);
      // svg stays set but empty, which tells "--svg without a file" from no --svg at all.
      if (options.svg->empty()) break;
      continue;
    }
    LocationFileOptions named = ReadLocationFileOptions(rest);
    if (!named.complete) {
      files.complete = false;
      break;
    }
    // Nothing was taken from the front, so what remains is the host text.
    if (named.host == rest) break;
    // Only files named in this pass are copied, or an earlier one would be blanked: in "--mmdb a
    // --watch --asn-mmdb b host" the two files are read in different passes.
    if (!named.mmdb.empty()) files.mmdb = std::move(named.mmdb);
    if (!named.asnMmdb.empty()) files.asnMmdb = std::move(named.asnMmdb);
    rest = std::move(named.host);
  }
  files.host = std::move(rest);
  return options;
}

// HOST is in brackets for the window alone, which can wait for one to be typed. The second console
// line is indented by 7, the length of "Usage: ".
text::Text UsageLine(FrontEnd frontEnd) {
  const text::Text name = ProgramName(frontEnd);
  if (frontEnd == FrontEnd::Window) return u"Usage: " + name + u" [HOST]\n";
  return u"Usage: " + name + u" [--json | --csv] [--mmdb FILE] [--asn-mmdb FILE] HOST\n" +
         u"       " + name + u" [--json | --csv] --watch | --rounds N [--interval S] HOST\n";
}

text::Text HelpText(FrontEnd frontEnd) {
  if (frontEnd == FrontEnd::Window) {
    return UsageLine(frontEnd) +
           u"\n" + Description() +
           u"\n"
           u"This program does it in a window. Everything after its name is HOST, the host to\n"
           u"trace, as one text; without a host the window waits for one to be typed.\n"
           u"\n" +
           LocationFiles() +
           u"\n"
           u"Without a desktop session (over SSH, in a script), " +
           text::Text(kConsoleProgramName) +
           u" HOST prints the same\n"
           u"list in the terminal.\n"
           u"\n" +
           Options();
  }
  return UsageLine(frontEnd) +
         u"\n" + Description() +
         u"\n"
         u"This program prints the list that the window " +
         text::Text(kWindowProgramName) +
         u" shows: the trace's\n"
         u"header, every hop with where its address is located, and \"Trace complete.\", or\n"
         u"\"Tracert Stop!\" when it was stopped. Everything after the program's name and its\n"
         u"options is HOST, the host to trace, as one text. Each line is printed once it is\n"
         u"final; on a terminal the hop being traced shows meanwhile.\n"
         u"\n" +
         LocationFiles() +
         u"\n"
         u"On a terminal, the hops whose places their round-trip times rule out follow the\n"
         u"list on standard error, each with the reason.\n"
         u"\n"
         u"  --json HOST print the route as one JSON document when the trace ends, instead\n"
         u"              of the list\n"
         u"  --csv HOST  print the route as CSV, a header row and one row per hop\n"
         u"\n"
         u"Ctrl-C stops the trace. Exit status: 0 when the trace has ended, 1 when the trace\n"
         u"command could not be started, 2 without a host, 128 and the signal's number when\n"
         u"stopped by a signal (130 for Ctrl-C).\n"
         u"\n" +
         Options() +
         u"  --mmdb FILE       look places up in this MaxMind DB City file first\n"
         u"  --asn-mmdb FILE   look autonomous systems up in this MaxMind DB ASN file\n"
         u"  --svg FILE        write the route's map as SVG to FILE when the trace ends\n"
         u"                    (each FILE a path without spaces, before HOST)\n"
         u"\n"
         u"Watching a route: rounds of probes, each hop's loss and times beside its place.\n"
         u"  --watch           redraw the table each round until Ctrl-C (exit status 0)\n"
         u"  --rounds N        N rounds, then print the table once (into a pipe too)\n"
         u"  --interval S      seconds between a hop's probes (1; at least 0.1: routers\n"
         u"                    limit their answers, and faster rounds show false loss)\n"
         u"  With --json or --csv the document, with the figures, ends the watch.\n";
}

text::Text VersionText(FrontEnd frontEnd) {
  return ProgramName(frontEnd) + u" " + text::FromAscii(PROGRAM_VERSION) + u"\n";
}

}  // namespace app
