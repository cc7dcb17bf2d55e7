// The watch of a route on Windows under wine: the prober over the ICMP helper functions to
// 127.0.0.1, the addresses it reads and writes, rounds of the program's watch through it, and the
// console's table redrawn in place.
// The project's headers first: windows.h defines Yield, a toolkit operation, away.
#include "app/route_watch.h"
#include "platform/console.h"
#include "platform/prober.h"

#include <winsock2.h>
#include <windows.h>
#include <tlhelp32.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// A generous bound on waits that end with an answer from this machine itself: a test that
// reaches it has failed, it is no measure of speed.
constexpr auto kAnswerBound = 20s;

platform::Address Loopback4() { return platform::Address::Ipv4(0x7f000001); }

TEST(Addresses, LiteralsAreReadAsOnEverySystem) {
  struct Case {
    const char* text;
    std::optional<platform::Family> family;
    const char* written;  // AddressText of what was read
  };
  const Case cases[] = {
      {"127.0.0.1", platform::Family::kIpv4, "127.0.0.1"},
      {"192.0.2.255", platform::Family::kIpv4, "192.0.2.255"},
      {"::1", platform::Family::kIpv6, "::1"},
      {"2001:DB8:0:0:0:0:0:1", platform::Family::kIpv6, "2001:db8::1"},
      // Shorthand that some of the system's parsers take: no address here, as on POSIX.
      {"127.1", std::nullopt, nullptr},
      {"1.2.3", std::nullopt, nullptr},
      {"1.2.3.4.5", std::nullopt, nullptr},
      {"0x7f.0.0.1", std::nullopt, nullptr},
      {"1234.0.0.1", std::nullopt, nullptr},
      {"example.test", std::nullopt, nullptr},
      {"", std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<platform::Address> read = platform::ParseAddressLiteral(c.text);
    ASSERT_EQ(read.has_value(), c.family.has_value());
    if (!read) continue;
    EXPECT_EQ(read->family, *c.family);
    EXPECT_EQ(platform::AddressText(*read), c.written);
  }
}

TEST(Addresses, ResolvingKeepsToTheFamilyAsked) {
  EXPECT_EQ(platform::ResolveHost("127.0.0.1", platform::Families::kAny), Loopback4());
  EXPECT_EQ(platform::ResolveHost("127.0.0.1", platform::Families::kIpv4Only), Loopback4());
  EXPECT_FALSE(platform::ResolveHost("127.0.0.1", platform::Families::kIpv6Only));
  EXPECT_FALSE(platform::ResolveHost("::1", platform::Families::kIpv4Only));
  // A name of the reserved test domain never resolves.
  EXPECT_FALSE(platform::ResolveHost("no-such-host.invalid", platform::Families::kAny));
}

// Probes with time to live 1 to this machine: the target itself answers each, named by serial.
TEST(IcmpProber, EachProbeToLoopbackIsAnsweredByTheTarget) {
  int error = 0;
  std::unique_ptr<platform::Prober> prober = platform::Prober::Open(Loopback4(), &error);
  ASSERT_NE(prober, nullptr) << platform::ProbeErrorText(error);
  const platform::ProbeTime sent = platform::ProbeClock::now();
  const std::vector<int> serials = {0, 7, 31999};
  for (const int serial : serials) ASSERT_EQ(prober->Send(serial, 1), 0);
  std::map<int, platform::Answer> answers;
  const platform::ProbeTime bound = platform::ProbeClock::now() + kAnswerBound;
  while (answers.size() < serials.size() && platform::ProbeClock::now() < bound) {
    prober->Wait(bound, [&](int serial, const platform::Answer& answer) {
      EXPECT_FALSE(answers.count(serial)) << "serial " << serial << " answered twice";
      answers[serial] = answer;
    });
  }
  ASSERT_EQ(answers.size(), serials.size());
  for (const int serial : serials) {
    SCOPED_TRACE(serial);
    ASSERT_TRUE(answers.count(serial));
    const platform::Answer& answer = answers[serial];
    EXPECT_EQ(answer.kind, platform::AnswerKind::kArrived);
    EXPECT_EQ(answer.address, Loopback4());
    EXPECT_GE(answer.received, sent);
    EXPECT_LE(answer.received, platform::ProbeClock::now());
  }
}

TEST(IcmpProber, WakeEndsAWaitWithNothingOut) {
  int error = 0;
  std::unique_ptr<platform::Prober> prober = platform::Prober::Open(Loopback4(), &error);
  ASSERT_NE(prober, nullptr) << platform::ProbeErrorText(error);
  // Woken before it waits: the wait returns at once rather than at its far end.
  prober->Wake();
  const platform::ProbeTime later = platform::ProbeClock::now() + std::chrono::hours(1);
  EXPECT_EQ(prober->Wait(later, [](int, const platform::Answer&) {}), 0);
  EXPECT_LT(platform::ProbeClock::now(), later);
}

// IPv6 goes through the helper's IPv6 functions. Where the system has them (Windows), ::1
// answers as 127.0.0.1 does; where it has none (wine 8), opening fails with a text that says so.
TEST(IcmpProber, Ipv6AnswersOrFailsToOpenWithAClearError) {
  const std::optional<platform::Address> loopback6 = platform::ParseAddressLiteral("::1");
  ASSERT_TRUE(loopback6);
  int error = 0;
  std::unique_ptr<platform::Prober> prober = platform::Prober::Open(*loopback6, &error);
  if (!prober) {
    // Wine 8: "Call not implemented." (120), which the statistics window shows as it is.
    EXPECT_NE(error, 0);
    const std::string why = platform::ProbeErrorText(error);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(why.find("Error "), std::string::npos) << "no system text for error " << error;
    return;
  }
  ASSERT_EQ(prober->Send(5, 1), 0);
  std::optional<platform::Answer> answer;
  const platform::ProbeTime bound = platform::ProbeClock::now() + kAnswerBound;
  while (!answer && platform::ProbeClock::now() < bound) {
    prober->Wait(bound, [&](int serial, const platform::Answer& a) {
      if (serial == 5) answer = a;
    });
  }
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->kind, platform::AnswerKind::kArrived);
  EXPECT_EQ(answer->address, *loopback6);
}

int ThreadsOfThisProcess() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

// The rounds as the statistics window gets them, counted as they come.
class RoundLog {
 public:
  toolkit::RouteWatcher::RoundSink Sink() {
    return [this](toolkit::WatchRound round) {
      std::lock_guard<std::mutex> hold(lock_);
      rounds_.push_back(std::move(round));
      changed_.notify_all();
    };
  }
  // The first round that satisfies done, waited for; none once the bound has passed.
  template <typename Done>
  std::optional<toolkit::WatchRound> WaitFor(Done done) {
    std::unique_lock<std::mutex> hold(lock_);
    std::optional<toolkit::WatchRound> found;
    changed_.wait_for(hold, kAnswerBound, [&] {
      for (const toolkit::WatchRound& round : rounds_) {
        if (done(round)) {
          found = round;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  std::size_t Count() {
    std::lock_guard<std::mutex> hold(lock_);
    return rounds_.size();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<toolkit::WatchRound> rounds_;
};

// The program's watch, as the statistics window drives it, through the ICMP helper: rounds of
// 127.0.0.1 fill hop 1's figures, Stop leaves no thread behind and no round after it.
TEST(Watch, RoundsThroughTheIcmpHelperAndNothingLeftAfterStop) {
  const int threadsBefore = ThreadsOfThisProcess();
  location::Databases none;
  trace::watch::RoundSettings quick;
  quick.interval = trace::watch::kShortestInterval;
  app::RouteWatch watch(none, quick);
  RoundLog log;
  watch.Start(u"127.0.0.1", log.Sink());
  const std::optional<toolkit::WatchRound> third = log.WaitFor([](const toolkit::WatchRound& r) {
    return r.table.rounds >= 3 && !r.table.rows.empty() &&
           toolkit::Cell(r.table.rows[0], toolkit::StatsColumn::Sent) != u"0";
  });
  ASSERT_TRUE(third) << log.Count() << " rounds came";
  EXPECT_TRUE(third->error.empty());
  ASSERT_EQ(third->table.rows.size(), 1u);  // the target answers at time to live 1
  const toolkit::StatsRow& hop = third->table.rows[0];
  EXPECT_EQ(toolkit::Cell(hop, toolkit::StatsColumn::Hop), u"1");
  EXPECT_EQ(toolkit::Cell(hop, toolkit::StatsColumn::Address), u"127.0.0.1");
  EXPECT_EQ(toolkit::Cell(hop, toolkit::StatsColumn::Loss), u"0.0%");
  ASSERT_TRUE(third->route.hops[0].stats);
  EXPECT_EQ(third->route.hops[0].stats->received, third->route.hops[0].stats->sent);

  watch.Stop();
  const std::size_t afterStop = log.Count();
  EXPECT_TRUE(log.WaitFor([](const toolkit::WatchRound& r) { return r.finished; }))
      << "the last round, finished, was handed over as the watch ended";
  EXPECT_EQ(ThreadsOfThisProcess(), threadsBefore);
  // Stopped means stopped: a second Stop and the passing of time add nothing.
  watch.Stop();
  EXPECT_EQ(log.Count(), afterStop);
}

TEST(Watch, AHostThatDoesNotResolveEndsAtOnceSayingSo) {
  location::Databases none;
  app::RouteWatch watch(none);
  RoundLog log;
  watch.Start(u"no-such-host.invalid", log.Sink());
  const std::optional<toolkit::WatchRound> last =
      log.WaitFor([](const toolkit::WatchRound& r) { return r.finished; });
  ASSERT_TRUE(last);
  EXPECT_NE(last->error.find(u"no-such-host.invalid"), text::Text::npos);
  EXPECT_NE(toolkit::WatchStatus(*last).find(u"no-such-host.invalid"), text::Text::npos);
}

// The console's lines from the top of the buffer, trailing blanks cut.
std::vector<std::wstring> ConsoleLines(HANDLE console, int count) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(console, &info);
  std::vector<std::wstring> lines;
  for (SHORT y = 0; y < count; ++y) {
    std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(console, line.data(), static_cast<DWORD>(line.size()), {0, y},
                                &read);
    line.resize(read);
    while (!line.empty() && line.back() == L' ') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// A shorter table over a longer one leaves no line of the longer behind, and the cursor ends
// below the table drawn last, whether the console takes virtual-terminal sequences or not.
TEST(ConsoleTable, RedrawnInPlaceOverTheTableBefore) {
  const auto newBuffer = [] {
    return CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     CONSOLE_TEXTMODE_BUFFER, nullptr);
  };
  // A console of its own where the test was started without one.
  HANDLE buffer = newBuffer();
  if (buffer == INVALID_HANDLE_VALUE && (AllocConsole() || (FreeConsole() && AllocConsole()))) {
    buffer = newBuffer();
  }
  if (buffer == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no console buffer: " << GetLastError();
  const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, buffer);
  ASSERT_TRUE(platform::IsTerminal(platform::ConsoleStream::Output));
  platform::WriteText(platform::ConsoleStream::Output, u"before the table\n");
  platform::RedrawInPlace(platform::ConsoleStream::Output, u"round 1\nhop 1\nhop 2\nhop 3\n", 0);
  platform::RedrawInPlace(platform::ConsoleStream::Output, u"round 2\nhop 1\n", 4);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(buffer, &info);
  const std::vector<std::wstring> lines = ConsoleLines(buffer, 6);
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  CloseHandle(buffer);
  EXPECT_EQ(lines, (std::vector<std::wstring>{L"before the table", L"round 2", L"hop 1", L"", L"",
                                              L""}));
  EXPECT_EQ(info.dwCursorPosition.Y, 3);
  EXPECT_EQ(info.dwCursorPosition.X, 0);
}

}  // namespace
