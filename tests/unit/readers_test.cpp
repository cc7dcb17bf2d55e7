// The readers of traces made elsewhere, each against small fixtures of its format, and what they
// do with cut, foreign and hostile input.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "location/world_store.h"
#include "platform/ansi_code_page.h"
#include "readers/read_trace.h"
#include "readers/trace_documents.h"
#include "trace/route_json.h"
#include "trace/tracert_languages.h"

namespace {

using readers::ReadResult;
using readers::ReadTrace;
using readers::TraceFormat;
using Kind = model::ProbeTime::Kind;

std::string Fixture(const char* name) {
  std::ifstream in(std::filesystem::path(READER_FIXTURES) / name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  EXPECT_FALSE(bytes.str().empty()) << name;
  return bytes.str();
}

// The world file of the route tests: Beijing's and Mountain View's ranges, among others.
location::Databases RouteWorld() {
  std::unique_ptr<location::MaxMindFile> file;
  EXPECT_EQ(location::MaxMindFile::Open(
                (std::filesystem::path(WORLD_FIXTURES) / "route.mmdb").u16string(),
                location::MaxMindFile::Kind::kCity, {"en"}, &file),
            location::MaxMindFile::Status::kOpened);
  return {{}, std::make_shared<location::WorldStore>(std::move(file), nullptr)};
}

struct Read {
  ReadResult result;
  std::vector<ReadTrace> traces;
};

// Read over the route tests' world, which names the destinations of the completion lines.
Read ReadAll(std::string_view input, const location::Databases& databases = RouteWorld()) {
  Read read;
  read.result = readers::ReadTraces(
      input, databases, [&](ReadTrace&& trace) { read.traces.push_back(std::move(trace)); });
  return read;
}

// The read found no error, took the input for the format and gave that many traces.
testing::AssertionResult ReadAs(const Read& read, TraceFormat format, std::size_t traces) {
  if (!read.result.error.empty()) {
    return testing::AssertionFailure() << "the read failed: " << text::ToUtf8(read.result.error);
  }
  if (read.result.format != format) {
    return testing::AssertionFailure() << "read as format " << static_cast<int>(read.result.format)
                                       << ", not " << static_cast<int>(format);
  }
  if (read.traces.size() != traces) {
    return testing::AssertionFailure() << read.traces.size() << " traces, not " << traces;
  }
  return testing::AssertionSuccess();
}

std::vector<text::Text> Addresses(const std::vector<model::Reply>& replies) {
  std::vector<text::Text> addresses;
  for (const model::Reply& reply : replies) addresses.push_back(reply.address);
  return addresses;
}

const model::RouteHop* Hop(const ReadTrace& trace, int number) {
  for (const model::RouteHop& hop : trace.route.hops) {
    if (hop.hop == number) return &hop;
  }
  return nullptr;
}

TEST(AtlasReader, KeepsEveryResponderLeavesLateRepliesOutAndReadsHop255AsItIs) {
  const Read read = ReadAll(Fixture("atlas.json"));
  ASSERT_TRUE(ReadAs(read, TraceFormat::kAtlas, 2));
  const ReadTrace& v4 = read.traces[0];
  EXPECT_EQ(v4.source, (readers::TraceSource{TraceFormat::kAtlas, 6001, u"198.51.100.20", 5001}));
  EXPECT_EQ(v4.target, u"www.example.net");
  EXPECT_TRUE(v4.route.completed);

  // Two responders at one TTL: the one that answered twice is the hop's address.
  const model::RouteHop* two = Hop(v4, 2);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->address, u"142.250.1.2");
  ASSERT_EQ(two->responders.size(), 2u);
  EXPECT_EQ(two->responders[0].address, u"142.250.1.2");
  EXPECT_EQ(two->responders[0].count, 2);
  EXPECT_EQ(two->responders[1].address, u"142.250.1.1");
  EXPECT_EQ(two->responders[1].count, 1);
  EXPECT_EQ(Addresses(two->replies),
            (std::vector<text::Text>{u"142.250.1.1", u"142.250.1.2", u"142.250.1.2"}));
  // The entry's times are its address's own: the probe another responder answered is none.
  EXPECT_EQ(two->times[0].kind, Kind::kTimedOut);
  EXPECT_EQ(two->times[1], (model::ProbeTime{Kind::kMilliseconds, 11.2}));

  // The late reply answers an earlier probe: it is neither a reply nor a responder here.
  const model::RouteHop* three = Hop(v4, 3);
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(Addresses(three->replies), (std::vector<text::Text>{u"", u"9.9.9.9"}));
  EXPECT_EQ(three->address, u"9.9.9.9");
  EXPECT_EQ(three->times[0].kind, Kind::kTimedOut);
  EXPECT_EQ(three->times[2].kind, Kind::kTimedOut);

  // A hop's error is its note; the hop stays, unanswered.
  const model::RouteHop* four = Hop(v4, 4);
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(four->note, u"sendto failed: Network is unreachable");
  EXPECT_EQ(four->address, u"");

  // Hop 255 is the last probe after the gap limit: no hops are made up between 5 and it.
  ASSERT_EQ(v4.route.hops.size(), 6u);
  const model::RouteHop& last = v4.route.hops.back();
  EXPECT_EQ(last.hop, 255);
  EXPECT_EQ(last.address, u"203.0.113.9");
  EXPECT_EQ(last.note, u"host unreachable (H)");
  EXPECT_EQ(last.entry.substr(0, 33), u"255    30 ms     *        *     2");

  // The list: header, a line per hop, and the completion with the destination.
  ASSERT_EQ(v4.entries.size(), 8u);
  EXPECT_EQ(v4.entries[0].substr(0, 46), u"Tracing route to www.example.net [203.0.113.9]");
  EXPECT_EQ(v4.entries[1].substr(0, 44), u"  1    <1 ms    <1 ms    <1 ms  192.168.1.1 ");
  EXPECT_EQ(v4.entries[4], u"  4     *        *        *     Request timed out.          ");
  EXPECT_EQ(v4.entries[7].substr(0, 30), u"Trace complete.  203.0.113.9  ");

  // IPv6, with a duplicate left out and a fourth probe kept in the replies.
  const ReadTrace& v6 = read.traces[1];
  EXPECT_EQ(v6.source.probe, 6002);
  const model::RouteHop* first = Hop(v6, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->address, u"2001:db8:1::1");
  ASSERT_EQ(first->replies.size(), 3u);
  EXPECT_EQ(first->replies[1].time, (model::ProbeTime{Kind::kMilliseconds, 1.75}));
  EXPECT_EQ(first->responders[0].count, 3);
  EXPECT_EQ(v6.entries[0].substr(0, 49), u"Tracing route to 2001:db8::9 over a maximum of 30");
}

// The three layouts the platform gives results in read alike.
TEST(AtlasReader, ReadsAnArrayOneObjectOrOneObjectPerLine) {
  const std::string one =
      R"({"prb_id": 7, "msm_id": 9, "type": "traceroute", "dst_addr": "8.8.8.8", "from": "", )"
      R"("result": [{"hop": 1, "result": [{"from": "8.8.8.8", "rtt": 3.5}]}]})";
  const std::string other =
      R"({"prb_id": 8, "msm_id": 9, "type": "traceroute", "dst_addr": "8.8.8.8", "from": "", )"
      R"("result": [{"hop": 1, "result": [{"x": "*"}]}]})";
  const struct {
    std::string input;
    std::vector<std::int64_t> probes;
  } cases[] = {
      {one, {7}},
      {"[" + one + ",\n" + other + "]", {7, 8}},
      {one + "\n" + other + "\n", {7, 8}},
      {"  \n" + one + other, {7, 8}},
  };
  for (const auto& c : cases) {
    const Read read = ReadAll(c.input);
    EXPECT_EQ(read.result.error, u"") << c.input;
    std::vector<std::int64_t> probes;
    for (const ReadTrace& trace : read.traces) probes.push_back(trace.source.probe.value_or(-1));
    EXPECT_EQ(probes, c.probes) << c.input;
    EXPECT_EQ(read.traces.at(0).route.hops.at(0).address, u"8.8.8.8") << c.input;
    EXPECT_EQ(read.traces.at(0).target, u"8.8.8.8") << c.input;
  }
}

// Behind NAT the probe's own address is private; its public one places the start.
TEST(AtlasReader, PlacesTheStartAtTheProbesPublicAddressNotItsNattedOne) {
  const location::Databases world = RouteWorld();
  const auto result = [](const char* from) {
    return std::string(
               R"({"prb_id": 1, "msm_id": 2, "type": "traceroute", "dst_addr": "8.8.8.8",)") +
           R"("src_addr": "192.168.7.2", "from": ")" + from +
           R"(", "result": [{"hop": 1, "result": [{"from": "8.8.8.8", "rtt": 180}]}]})";
  };
  const Read natted = ReadAll(result("61.148.143.20"), world);
  ASSERT_EQ(natted.traces.size(), 1u);
  EXPECT_EQ(natted.traces[0].source.from, u"61.148.143.20");
  ASSERT_TRUE(natted.traces[0].route.origin.has_value());
  EXPECT_NEAR(natted.traces[0].route.origin->latitude, 39.9236, 1e-3);
  EXPECT_NEAR(natted.traces[0].route.origin->longitude, 116.36, 1e-3);
  // The hop itself is placed as a live trace's would be.
  ASSERT_TRUE(natted.traces[0].route.hops[0].place.has_value());
  EXPECT_EQ(natted.traces[0].route.hops[0].place->city, u"Mountain View");

  // A private or missing public address says nothing of where the start is.
  for (const char* from : {"192.168.7.2", ""}) {
    const Read read = ReadAll(result(from), world);
    ASSERT_EQ(read.traces.size(), 1u) << from;
    EXPECT_FALSE(read.traces[0].route.origin.has_value()) << from;
  }
}

TEST(AtlasReader, RefusesResultsItCannotReadAndKeepsTheTracesBefore) {
  const std::string good =
      R"({"prb_id": 7, "msm_id": 9, "type": "traceroute", "dst_addr": "8.8.8.8", "result": []})";
  const struct {
    std::string bad;
    const char16_t* says;
  } cases[] = {
      {R"({"prb_id": 8, "msm_id": 9, "fw": 1, "result": "1 8.8.8.8 3.1 ms"})", u"firmware 1"},
      {R"({"prb_id": 8, "msm_id": 9, "type": "ping", "result": []})",
       u"a RIPE Atlas ping result, not a traceroute one"},
      {R"({"prb_id": 8, "msm_id": 9, "type": "traceroute"})", u"without its list of hops"},
      {R"({"report": {"hubs": []}})", u"not a RIPE Atlas result"},
  };
  for (const auto& c : cases) {
    const Read read = ReadAll("[" + good + ",\n" + c.bad + "]");
    EXPECT_EQ(read.traces.size(), 1u) << c.bad;
    EXPECT_EQ(read.result.traces, 1u) << c.bad;
    EXPECT_NE(read.result.error.find(c.says), text::Text::npos) << text::ToUtf8(read.result.error);
    EXPECT_NE(read.result.error.find(u"line 2"), text::Text::npos)
        << text::ToUtf8(read.result.error);
    EXPECT_EQ(read.result.line, 2u);
  }
}

// mtr's reports in their three shapes, and Trippy's, give one route: statistics, no replies.
TEST(ReportReaders, GiveTheHopsStatisticsAndEveryResponder) {
  const struct {
    const char* fixture;
    TraceFormat format;
    const char16_t* target;
    std::vector<text::Text> thirdHopResponders;
  } cases[] = {
      {"mtr_new.json", TraceFormat::kMtrJson, u"8.8.8.8", {u"142.250.1.7"}},
      {"mtr_old.json", TraceFormat::kMtrJson, u"8.8.8.8", {u"142.250.1.7"}},
      {"mtr_report.txt",
       TraceFormat::kMtrReport,
       u"8.8.8.8",
       {u"142.250.1.7", u"142.250.1.8", u"142.250.1.9"}},
      {"trippy.json", TraceFormat::kTrippy, u"dns.example", {u"142.250.1.7", u"142.250.1.8"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const Read read = ReadAll(Fixture(c.fixture));
    ASSERT_TRUE(ReadAs(read, c.format, 1));
    const ReadTrace& trace = read.traces[0];
    EXPECT_EQ(trace.source.format, c.format);
    EXPECT_EQ(trace.target, c.target);
    ASSERT_EQ(trace.route.hops.size(), 4u);
    // An unanswered hop ("???", no hosts) has no address and no times.
    const model::RouteHop& silent = trace.route.hops[1];
    EXPECT_EQ(silent.address, u"");
    EXPECT_EQ(silent.times[0].kind, Kind::kTimedOut);
    ASSERT_TRUE(silent.stats.has_value());
    EXPECT_EQ(silent.stats->received, 0);
    EXPECT_EQ(silent.stats->lossPercent, 100);

    const model::RouteHop& third = trace.route.hops[2];
    EXPECT_EQ(third.address, u"142.250.1.7");
    std::vector<text::Text> responders;
    for (const model::Responder& r : third.responders) responders.push_back(r.address);
    EXPECT_EQ(responders, c.thirdHopResponders);
    EXPECT_TRUE(third.replies.empty());
    ASSERT_TRUE(third.stats.has_value());
    EXPECT_EQ(third.stats->sent, 10);
    EXPECT_EQ(third.stats->bestMs, 11.9);
    EXPECT_EQ(third.stats->worstMs, 14.2);
    // The entry's times are the best, the average and the worst: the check takes the best.
    EXPECT_EQ(third.times[0], (model::ProbeTime{Kind::kMilliseconds, 11.9}));
    EXPECT_EQ(third.times[2], (model::ProbeTime{Kind::kMilliseconds, 14.2}));
    EXPECT_EQ(trace.entries[3].substr(0, 44), u"  3    12 ms    13 ms    14 ms  142.250.1.7 ");
    EXPECT_EQ(trace.entries.back().substr(0, 26), u"Trace complete.  8.8.8.8  ");
  }
  // Trippy's figures are strings; its received count is its own.
  const Read trippy = ReadAll(Fixture("trippy.json"));
  EXPECT_EQ(trippy.traces.at(0).route.hops[2].stats->received, 9);
  EXPECT_EQ(trippy.traces.at(0).route.hops[2].stats->jitterMs, 0.4);
}

TEST(TracerouteReader, FollowsTheResponderWithinALineAndKeepsAnnotations) {
  const Read read = ReadAll(Fixture("traceroute.txt"));
  ASSERT_TRUE(ReadAs(read, TraceFormat::kTraceroute, 2));
  const ReadTrace& v4 = read.traces[0];
  EXPECT_EQ(v4.target, u"dns.example");
  // "name (address)": the address is the responder.
  EXPECT_EQ(Hop(v4, 1)->address, u"192.168.1.1");
  EXPECT_EQ(Hop(v4, 1)->replies[0].time, (model::ProbeTime{Kind::kMilliseconds, 0.512}));
  EXPECT_EQ(Hop(v4, 2)->replies.size(), 3u);
  EXPECT_EQ(Hop(v4, 2)->address, u"");
  // The responder changed within the line: the later one answered twice.
  EXPECT_EQ(Addresses(Hop(v4, 3)->replies),
            (std::vector<text::Text>{u"142.250.1.7", u"142.250.1.8", u"142.250.1.8"}));
  EXPECT_EQ(Hop(v4, 3)->address, u"142.250.1.8");
  EXPECT_EQ(Addresses(Hop(v4, 4)->replies), (std::vector<text::Text>{u"8.8.8.8", u"8.8.8.8", u""}));
  EXPECT_EQ(Hop(v4, 4)->note, u"host unreachable (!H)");
  EXPECT_EQ(v4.entries[0].substr(0, 40), u"Tracing route to dns.example [8.8.8.8]  ");

  const ReadTrace& v6 = read.traces[1];
  EXPECT_EQ(v6.target, u"2001:db8::9");
  EXPECT_EQ(Hop(v6, 2)->address, u"2001:db8::9");

  // A pasted trace without its header, BSD's style: it went where its last answer came from.
  const Read bare =
      ReadAll(" 1  10.0.0.1  1.123 ms  0.9 ms  1.0 ms\n 2  8.8.8.8  9.0 ms  * 9.5 ms\n");
  ASSERT_EQ(bare.traces.size(), 1u);
  EXPECT_EQ(bare.result.format, TraceFormat::kTraceroute);
  EXPECT_EQ(bare.traces[0].target, u"8.8.8.8");
  EXPECT_EQ(Hop(bare.traces[0], 2)->replies.size(), 3u);
}

// Windows tracert in each display language of the table, written out here by hand, in UTF-8 and
// in the code page the command writes in.
TEST(TracertReader, ReadsEachDisplayLanguage) {
  const struct {
    const char* language;
    std::string header;
    std::string belowOne;
    std::string timeout;
    std::string completion;
  } cases[] = {
      {"en", "Tracing route to dns.example [8.8.8.8]\r\nover a maximum of 30 hops:", "<1 ms",
       "Request timed out.", "Trace complete."},
      {"de", "Routenverfolgung zu dns.example [8.8.8.8]\r\nüber maximal 30 Hops:", "<1 ms",
       "Zeitüberschreitung der Anforderung.", "Ablaufverfolgung beendet."},
      {"fr",
       "Détermination de l'itinéraire vers dns.example [8.8.8.8]\r\navec un maximum de 30 sauts :",
       "<1 ms", "Délai d'attente de la demande dépassé.", "Itinéraire déterminé."},
      {"es", "Traza a la dirección dns.example [8.8.8.8]\r\nsobre un máximo de 30 saltos:", "<1 ms",
       "Tiempo de espera agotado para esta solicitud.", "Traza completa."},
      {"zh-CN", "通过最多 30 个跃点跟踪\r\n到 dns.example [8.8.8.8] 的路由:", "<1 毫秒",
       "请求超时。", "跟踪完成。"},
      {"ja",
       "dns.example [8.8.8.8] へのルートをトレースしています\r\n経由するホップ数は最大 30 です:",
       "<1 ms", "要求がタイムアウトしました。", "トレースを完了しました。"},
      {"ru", "Трассировка маршрута к dns.example [8.8.8.8]\r\nс максимальным числом прыжков 30:",
       "<1 мс", "Превышен интервал ожидания для запроса.", "Трассировка завершена."},
      {"pt-BR", "Rastreando a rota para dns.example [8.8.8.8]\r\ncom no máximo 30 saltos:", "<1 ms",
       "Esgotado o tempo limite do pedido.", "Rastreamento concluído."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    const std::string below = "   " + c.belowOne;
    const std::string text = "\r\n" + c.header + "\r\n\r\n  1 " + below + " " + below + " " +
                             below + "  192.168.1.1 \r\n  2     *        *        *     " +
                             c.timeout + "\r\n  3    12 ms    11 ms    13 ms  8.8.8.8 \r\n\r\n" +
                             c.completion + "\r\n";
    // As the command writes it into a file from the console: in the language's OEM code page.
    const trace::TracertLanguage* language = trace::FindTracertLanguage(c.language);
    ASSERT_NE(language, nullptr);
    const std::optional<std::string> oem =
        platform::TextToCodePage(text::FromUtf8(text), language->oemCodePage);
    ASSERT_TRUE(oem.has_value());
    for (const std::string& bytes : {text, *oem}) {
      SCOPED_TRACE(bytes == text ? "UTF-8" : "OEM code page");
      const Read read = ReadAll(bytes);
      ASSERT_TRUE(ReadAs(read, TraceFormat::kTracert, 1));
      const ReadTrace& trace = read.traces[0];
      EXPECT_EQ(trace.target, u"dns.example");
      EXPECT_TRUE(trace.route.completed);
      ASSERT_EQ(trace.route.hops.size(), 3u);
      EXPECT_EQ(trace.route.hops[0].address, u"192.168.1.1");
      EXPECT_EQ(trace.route.hops[0].times[2].kind, Kind::kBelowOne);
      EXPECT_EQ(trace.route.hops[1].address, u"");
      EXPECT_EQ(trace.route.hops[1].replies.size(), 3u);
      EXPECT_EQ(trace.route.hops[2].times[1], (model::ProbeTime{Kind::kMilliseconds, 11}));
      // The list is the one the window shows for an English trace of the same hops.
      EXPECT_EQ(trace.entries[0].substr(0, 38), u"Tracing route to dns.example [8.8.8.8]");
      EXPECT_EQ(trace.entries[3].substr(0, 40), u"  3    12 ms    11 ms    13 ms  8.8.8.8 ");
      EXPECT_EQ(trace.entries[4].substr(0, 26), u"Trace complete.  8.8.8.8  ");
    }
  }
}

TEST(TracertReader, ReadsAddressTargetsErrorsAndSeveralTraces) {
  const std::string text =
      "Tracing route to 8.8.8.8 over a maximum of 30 hops\r\n\r\n"
      "  1    <1 ms    <1 ms    <1 ms  192.168.1.1 \r\n"
      "  2    10 ms     9 ms    11 ms  10.0.0.1 reports: Destination host unreachable.\r\n\r\n"
      "Trace complete.\r\n"
      "8.8.4.4 へのルートをトレースしています 経由するホップ数は最大 30 です\r\n\r\n"
      "  1     5 ms     4 ms     6 ms  8.8.4.4 \r\n\r\n"
      "トレースを完了しました。\r\n"
      "Tracing route to 9.9.9.9 over a maximum of 30 hops\r\n\r\n"
      "  1     7 ms     7 ms     *     9.9.9.9 \r\n";
  const Read read = ReadAll(text);
  ASSERT_EQ(read.traces.size(), 3u);
  EXPECT_EQ(read.traces[0].target, u"8.8.8.8");
  EXPECT_EQ(read.traces[0].route.hops[1].address, u"10.0.0.1");
  EXPECT_EQ(read.traces[0].route.hops[1].note, u"reports: Destination host unreachable.");
  // The Japanese address target's header begins with the address, not with a hop number.
  EXPECT_EQ(read.traces[1].target, u"8.8.4.4");
  ASSERT_EQ(read.traces[1].route.hops.size(), 1u);
  EXPECT_TRUE(read.traces[1].route.completed);
  // The last trace has no completion line: its hops are kept, and the read says it was cut.
  EXPECT_FALSE(read.traces[2].route.completed);
  EXPECT_EQ(read.traces[2].route.hops.at(0).address, u"9.9.9.9");
  EXPECT_NE(read.result.error.find(u"begun at line 12"), text::Text::npos)
      << text::ToUtf8(read.result.error);
  EXPECT_EQ(read.result.traces, 3u);
}

// A file that PowerShell's redirection wrote: UTF-16 with its byte order mark.
TEST(TracertReader, ReadsUtf16WithItsByteOrderMark) {
  const text::Text lines =
      u"Routenverfolgung zu 8.8.8.8 über maximal 30 Hops\r\n\r\n"
      u"  1    12 ms    11 ms    13 ms  8.8.8.8 \r\n\r\nAblaufverfolgung beendet.\r\n";
  for (const bool littleEndian : {true, false}) {
    std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t unit : lines) {
      const char low = static_cast<char>(unit & 0xFF);
      const char high = static_cast<char>(unit >> 8);
      bytes += littleEndian ? std::string{low, high} : std::string{high, low};
    }
    const Read read = ReadAll(bytes);
    EXPECT_EQ(read.result.error, u"");
    ASSERT_EQ(read.traces.size(), 1u);
    EXPECT_TRUE(read.traces[0].route.completed);
    EXPECT_EQ(read.traces[0].route.hops.at(0).address, u"8.8.8.8");
  }
}

// Our own document read back gives the same document, one trace or several.
TEST(RouteDocumentReader, ReadsOurJsonBackToTheSameDocument) {
  const location::Databases world = RouteWorld();
  const Read atlas = ReadAll(Fixture("atlas.json"), world);
  ASSERT_EQ(atlas.traces.size(), 2u);
  std::string several(readers::kTracesJsonOpening);
  for (std::size_t i = 0; i < atlas.traces.size(); ++i) {
    if (i > 0) several += readers::kTracesJsonSeparator;
    std::string document = readers::TraceJson(atlas.traces[i]);
    document.pop_back();
    several += document;
  }
  several += readers::kTracesJsonClosing;

  const Read back = ReadAll(several, world);
  ASSERT_TRUE(ReadAs(back, TraceFormat::kRouteJson, 2));
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(readers::TraceJson(back.traces[i]), readers::TraceJson(atlas.traces[i]));
    // The source comes back with it: the trace is still probe 6001's.
    EXPECT_EQ(back.traces[i].source, atlas.traces[i].source);
    // The hops' entries too; the document keeps no destination address for the header's "[...]".
    ASSERT_EQ(back.traces[i].entries.size(), atlas.traces[i].entries.size());
    for (std::size_t e = 1; e + 1 < atlas.traces[i].entries.size(); ++e) {
      EXPECT_EQ(back.traces[i].entries[e], atlas.traces[i].entries[e]);
    }
  }

  // A route of our own, stopped, with "<1 ms" (0.5) and a silent probe, has no source to add.
  const std::string own =
      "{\n  \"target\": \"8.8.8.8\",\n  \"completed\": false,\n  \"stopped\": true,\n"
      "  \"start\": {\"within_km\": 300, \"of_hop\": 1},\n  \"hops\": [\n"
      "    {\"hop\": 1, \"address\": \"61.148.143.1\", \"rtt_ms\": [0.5, 2, null], \"location\": "
      "\"Beijing, China AS4808 China Unicom Beijing Province Network\", \"place\": {\"city\": "
      "\"Beijing\", \"state\": \"Beijing\", \"country\": \"China\", \"country_code\": \"CN\", "
      "\"latitude\": 39.9236, \"longitude\": 116.36}, \"as\": {\"number\": 4808, \"organisation\": "
      "\"China Unicom Beijing Province Network\"}, \"doubt\": null},\n"
      "    {\"hop\": 2, \"address\": null, \"rtt_ms\": [null, null, null], \"location\": \"\", "
      "\"place\": null, \"as\": null, \"doubt\": null}\n  ]\n}\n";
  const Read mine = ReadAll(own, world);
  ASSERT_EQ(mine.traces.size(), 1u);
  EXPECT_EQ(readers::TraceJson(mine.traces[0]), own);
  EXPECT_EQ(trace::RouteJson(mine.traces[0].route), own);
  EXPECT_EQ(mine.traces[0].entries.back(), u"Tracert Stop!");
  EXPECT_EQ(mine.traces[0].route.hops[0].times[0].kind, Kind::kBelowOne);
}

TEST(BadInput, NamesWhatAForeignFileLookedLike) {
  const struct {
    std::string input;
    const char16_t* says;
  } cases[] = {
      {"", u"an empty input"},
      {" \r\n\t\n", u"an empty input"},
      {"<!DOCTYPE html><html><body>trace</body></html>", u"HTML or XML"},
      {"hop,address,rtt1_ms,rtt2_ms\r\n1,8.8.8.8,1,2\r\n", u"this program's CSV"},
      {std::string("\x7f"
                   "ELF\x02\x01\x01\0\0\0",
                   10),
       u"binary data"},
      {"PING 8.8.8.8 (8.8.8.8) 56(84) bytes of data.\n", u"the output of ping"},
      {"Dear colleague,\nthe route is slow.\n", u"text that begins \"Dear colleague,\""},
      {R"({"name": "x", "size": 3})",
       u"JSON, but not a trace: an object with the members name, size"},
      {"[1, 2, 3]", u"JSON, but a list of plain values"},
  };
  for (const auto& c : cases) {
    const Read read = ReadAll(c.input);
    EXPECT_TRUE(read.traces.empty()) << c.input;
    EXPECT_EQ(read.result.format, TraceFormat::kUnknown) << c.input;
    EXPECT_NE(read.result.error.find(u"not a trace in a known format: it looks like "),
              text::Text::npos)
        << text::ToUtf8(read.result.error);
    EXPECT_NE(read.result.error.find(c.says), text::Text::npos) << text::ToUtf8(read.result.error);
  }
}

// A file cut in the middle: the traces before the cut are all given, and the error says where.
TEST(BadInput, ACutFileKeepsTheCompleteTracesAndSaysWhereItStopped) {
  const std::string whole = Fixture("atlas.json");
  const std::size_t secondStarts = whole.find("{\"af\": 6");
  ASSERT_NE(secondStarts, std::string::npos);
  const struct {
    std::size_t cut;
    std::size_t traces;
    const char16_t* says;
  } cases[] = {
      {secondStarts + 40, 1, u"the input ends inside the record begun at line 10"},
      {whole.size() - 5, 1, u"the input ends inside the record begun at line 10"},
      {whole.size() - 3, 2, u"the input ends inside the list of records"},
  };
  for (const auto& c : cases) {
    const Read read = ReadAll(whole.substr(0, c.cut));
    SCOPED_TRACE(text::ToUtf8(read.result.error));
    ASSERT_EQ(read.traces.size(), c.traces);
    EXPECT_EQ(read.result.traces, c.traces);
    EXPECT_EQ(read.traces[0].source.probe, 6001);
    EXPECT_NE(read.result.error.find(c.says), text::Text::npos);
    EXPECT_GE(read.result.line, 10u);
  }
  // A record that is no JSON stops the read at that record.
  const Read broken = ReadAll(whole.substr(0, secondStarts) + "{\"af\": 6,, }]");
  EXPECT_EQ(broken.traces.size(), 1u);
  EXPECT_NE(broken.result.error.find(u"is not JSON"), text::Text::npos);
}

TEST(BadInput, HostileContentNeitherHangsNorGrowsNorReachesTheList) {
  // Control characters in a name (an escape sequence a terminal would obey) are shown harmless.
  const Read escaped = ReadAll(
      R"({"prb_id": 1, "msm_id": 2, "type": "traceroute", "dst_name": "a\u001b[2Jb", "result": []})");
  ASSERT_EQ(escaped.traces.size(), 1u);
  EXPECT_EQ(escaped.traces[0].target.find(u'\x1b'), text::Text::npos);
  EXPECT_EQ(escaped.traces[0].target, u"a\uFFFD[2Jb");

  // An overlong line is cut at the limit: the hops after it are still read.
  const std::string overlong = "traceroute to x (8.8.8.8), 30 hops max\n 1  " +
                               std::string(3 * readers::kMaxLineBytes, 'a') + "\n" +
                               " 2  8.8.8.8  9.0 ms  9.1 ms  9.2 ms\n";
  const Read longLine = ReadAll(overlong);
  ASSERT_EQ(longLine.traces.size(), 1u);
  EXPECT_EQ(Hop(longLine.traces[0], 2)->address, u"8.8.8.8");

  // A trace that goes on for ever keeps a bounded part: repeated hops merge, replies and notes
  // stop growing at their limits.
  std::string endless = "traceroute to x (8.8.8.8), 30 hops max\n";
  for (int line = 0; line < 3000; ++line) {
    endless += " 2  8.8.8.8  9.0 ms !" + std::to_string(line) + "  9.1 ms  *\n";
  }
  const Read forever = ReadAll(endless);
  ASSERT_EQ(forever.traces.size(), 1u);
  ASSERT_EQ(forever.traces[0].route.hops.size(), 1u);
  const model::RouteHop& repeated = forever.traces[0].route.hops[0];
  EXPECT_EQ(repeated.replies.size(), 1024u);
  EXPECT_LE(repeated.note.size(), 1024u);
  EXPECT_GT(repeated.note.size(), 500u);

  // "nan" and "inf" are no times, in text or in a report's strings.
  const Read words = ReadAll(
      " 1  8.8.8.8  nan ms  inf ms  2.5 ms\n"
      "traceroute to x (8.8.8.8), 30 hops max\n 1  8.8.8.8  -1 ms  1e999 ms  3.5 ms\n");
  ASSERT_EQ(words.traces.size(), 2u);
  for (const ReadTrace& trace : words.traces) {
    for (const model::Reply& reply : trace.route.hops.at(0).replies) {
      EXPECT_TRUE(std::isfinite(reply.time.milliseconds) && reply.time.milliseconds >= 0);
    }
  }
  EXPECT_EQ(words.traces[1].route.hops[0].replies.size(), 1u);
  const Read strings = ReadAll(
      R"({"info": {"target": {"ip": "8.8.8.8"}}, "hops": [{"ttl": 1, "hosts": [{"ip": "8.8.8.8"}],)"
      R"( "sent": 1, "recv": 1, "best": "nan", "avg": "inf", "worst": "1.5"}]})");
  ASSERT_EQ(strings.traces.size(), 1u);
  const model::HopStats& stats = *strings.traces[0].route.hops.at(0).stats;
  EXPECT_EQ(stats.bestMs, 0);
  EXPECT_EQ(stats.avgMs, 0);
  EXPECT_EQ(stats.worstMs, 1.5);

  // Nesting deeper than any trace is refused, not recursed into.
  const Read deep = ReadAll(R"({"prb_id": 1, "result": )" + std::string(5000, '[') +
                            std::string(5000, ']') + "}");
  EXPECT_TRUE(deep.traces.empty());
  EXPECT_NE(deep.result.error.find(u"nested too deeply"), text::Text::npos);

  // Hop numbers the list cannot hold are left out rather than taken for the header.
  const Read numbers = ReadAll(
      R"({"prb_id": 1, "msm_id": 2, "dst_addr": "8.8.8.8", "result": [{"hop": 0, "result": [{"from": "1.1.1.1", "rtt": 1}]},)"
      R"({"hop": -3}, {"hop": 1e300}, {"hop": "x"}, {"hop": 2, "result": [{"from": "8.8.8.8", "rtt": 5}]}]})");
  ASSERT_EQ(numbers.traces.size(), 1u);
  ASSERT_EQ(numbers.traces[0].route.hops.size(), 1u);
  EXPECT_EQ(numbers.traces[0].route.hops[0].hop, 2);
  EXPECT_EQ(numbers.traces[0].entries[0].substr(0, 17), u"Tracing route to ");
}

// The input is read as a stream: each trace is handed on while the rest is still unread.
TEST(BadInput, HandsEachTraceOnBeforeTheRestIsRead) {
  const std::string result =
      R"({"prb_id": 1, "msm_id": 2, "type": "traceroute", "dst_addr": "8.8.8.8",)"
      R"( "result": [{"hop": 1, "result": [{"from": "8.8.8.8", "rtt": 3.5}]}]})"
      "\n";
  constexpr std::size_t kResults = 3000;
  std::size_t served = 0;     // results the source has given so far
  std::size_t mostAhead = 0;  // the most results served beyond those handed on
  std::size_t handedOn = 0;
  std::string pending;
  const readers::ByteSource source = [&](char* buffer, std::size_t size) -> std::size_t {
    if (pending.empty()) {
      if (served == kResults) return 0;
      pending = result;
      ++served;
    }
    const std::size_t n = std::min(size, pending.size());
    std::copy_n(pending.data(), n, buffer);
    pending.erase(0, n);
    return n;
  };
  const ReadResult read = readers::ReadTraces(source, {}, [&](ReadTrace&&) {
    ++handedOn;
    mostAhead = std::max(mostAhead, served - handedOn);
  });
  EXPECT_EQ(read.error, u"");
  EXPECT_EQ(handedOn, kResults);
  // What is read ahead is bounded by the slice the input is read in, not by the input's size.
  EXPECT_LT(mostAhead, 64 * 1024 / result.size() + 2);
}

}  // namespace
