// Windows tracert in each display language: the table of its lines, and the hop list built from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ansi_code_page.h"
#include "tests/support/hop_list_fixture.h"
#include "text/text.h"
#include "trace/hop_list.h"
#include "trace/tracert_languages.h"

namespace {

using testing_support::Spaces;
using trace::TracertLanguage;
using Kind = model::ProbeTime::Kind;
using Strings = std::vector<std::string>;

// Neither the name nor the address contains "30" or a bracket, so finding those in a filled shape
// shows that the shape supplied the limit or the brackets.
constexpr char16_t kName[] = u"gateway";
constexpr char16_t kTarget[] = u"192.0.2.9";

text::Text Fill(text::TextView shape) {
  return trace::FillTracertShape(shape, kName, kTarget, u"30");
}

std::string Utf8(text::TextView value) { return text::ToUtf8(value); }

// The comparison covers the order of the table as well as its content, so adding or moving a
// language means changing this list.
TEST(TracertLanguagesTest, HoldsEveryLanguageOnce) {
  Strings tags;
  for (const TracertLanguage& language : trace::TracertLanguages()) {
    tags.push_back(std::string(language.tag));
  }
  EXPECT_EQ(tags, (Strings{"en", "de", "fr", "es", "zh-CN", "ja", "ru", "pt-BR"}));
  EXPECT_EQ(trace::FindTracertLanguage("de")->oemCodePage, 850);
  EXPECT_EQ(trace::FindTracertLanguage("zh-CN")->completion, u"跟踪完成。");
  EXPECT_EQ(trace::FindTracertLanguage("xx"), nullptr);
}

TEST(TracertLanguagesTest, EveryShapeNamesTheTargetOrTheHopLimitWhereItShould) {
  for (const TracertLanguage& language : trace::TracertLanguages()) {
    SCOPED_TRACE(language.tag);
    const text::Text first = Fill(language.nameHeader);
    const text::Text next = Fill(language.nameHeaderNext);
    // Exactly one of a name target's two lines holds the bracketed address; the other one is the
    // hop-limit line.
    const bool firstNames = first.find(u"[192.0.2.9]") != text::Text::npos;
    // Which of the two lines names the target depends on the language, so the checks below choose
    // by this result instead of by position.
    const bool nextNames = next.find(u"[192.0.2.9]") != text::Text::npos;
    EXPECT_NE(firstNames, nextNames);
    EXPECT_TRUE(trace::IsHopLimitLine(firstNames ? next : first));
    EXPECT_FALSE(trace::IsHopLimitLine(firstNames ? first : next));
    EXPECT_TRUE(trace::IsTargetHeaderLine(firstNames ? first : next));
    EXPECT_FALSE(trace::IsTargetHeaderLine(firstNames ? next : first));
    const text::Text address = Fill(language.addressHeader);
    EXPECT_NE(address.find(kTarget), text::Text::npos);
    EXPECT_NE(address.find(u"30"), text::Text::npos);
    // The address header holds the hop limit too, but it must count as the target's line. Taken
    // for a hop-limit line, it would be kept out of entry 0.
    EXPECT_FALSE(trace::IsHopLimitLine(address));
    EXPECT_TRUE(trace::IsTargetHeaderLine(address));
    EXPECT_TRUE(trace::IsCompletionLine(language.completion));
    EXPECT_TRUE(trace::IsProbeTimeUnit(language.unit));
    EXPECT_TRUE(trace::IsProbeTimeUnit(language.belowOneUnit));
  }
}

TEST(TracertLanguagesTest, LinesThatAreNotQuiteTheShapes) {
  struct Case {
    text::TextView line;
    bool hopLimit;
    bool completion;
    bool target;
  };
  // The rows pin down how strict each test is. A hop limit must be a whole number with nothing but
  // spaces after it. A target line needs its full wording, and a bracketed address only counts
  // with a name before it. Trailing spaces are accepted on both, but not on a completion line,
  // which also has to match in case and final stop.
  const Case cases[] = {
      {u"über maximal 30 Hops:", true, false, false},
      {u"über maximal 30 Hops:  ", true, false, false},  // trailing spaces are tolerated
      {u"über maximal Hops:", false, false, false},      // no number
      {u"über maximal 3x0 Hops:", false, false, false},
      {u"über maximal 30 Hops: mehr", false, false, false},  // more than the hop limit
      {u"通过最多 30 个跃点跟踪", true, false, false},
      {u"通过最多 30 个跃点跟踪到 192.0.2.9 的路由", false, false, true},
      {u"到 gateway [192.0.2.9] 的路由:", false, false, true},
      {u"Trace complete.", false, true, false},
      {u"Trace complete. ", false, false, false},  // completion lines are exact
      {u"trace complete.", false, false, false},
      {u"Ablaufverfolgung beendet", false, false, false},
      {u"Tracing route to gateway [192.0.2.9]", false, false, true},
      {u"Tracing route to gateway [192.0.2.9] ", false, false, true},
      {u"Tracing route to [192.0.2.9]", false, false, false},
      {u"Tracing route to gateway", false, false, false},
      {u"192.0.2.9 へのルートをトレースしています 経由するホップ数は最大 30 です", false, false,
       true},
      {u"192.0.2.9 へのルートをトレースしてい", false, false, false},  // cut short
      {u"  1    <1 ms    <1 ms    <1 ms  192.0.2.1 ", false, false, false},
      {u"", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.line));
    EXPECT_EQ(trace::IsHopLimitLine(c.line), c.hopLimit);
    EXPECT_EQ(trace::IsCompletionLine(c.line), c.completion);
    EXPECT_EQ(trace::IsTargetHeaderLine(c.line), c.target);
  }
  // "m" is what a read that ends inside "ms" would leave, so a unit must match whole.
  EXPECT_FALSE(trace::IsProbeTimeUnit(u"m"));
  EXPECT_FALSE(trace::IsProbeTimeUnit(u""));
}

TEST(TracertLanguagesTest, EachLanguageFitsItsCodePages) {
  // A text the console's code page cannot hold would come out as '?': the table would then name
  // the wrong code page for its language.
  for (const TracertLanguage& language : trace::TracertLanguages()) {
    SCOPED_TRACE(language.tag);
    for (const text::TextView shape :
         {language.nameHeader, language.nameHeaderNext, language.timeout, language.completion,
          language.belowOneUnit}) {
      for (const int codePage : {language.oemCodePage, language.ansiCodePage}) {
        const std::optional<std::string> bytes = platform::TextToCodePage(shape, codePage);
        // No value here means that the conversion to this code page failed altogether, and the
        // search below would have no bytes to look at.
        ASSERT_TRUE(bytes.has_value()) << codePage;
        // This works only while none of the table's texts contains a question mark of its own.
        EXPECT_EQ(bytes->find('?'), std::string::npos) << Utf8(shape) << " in " << codePage;
      }
    }
  }
}

// A whole trace in one language, as the command writes it for a name and for an address target.
struct Trace {
  Strings lines;
  std::string targetLine;  // the header line that names the target
};

// The two leading spaces fit one-digit hop numbers only. `host` brings its own trailing space
// where the command writes one.
std::string HopLine(int hop, const std::string& times, const std::string& host) {
  return "  " + std::to_string(hop) + times + "  " + host;
}

Trace NameTrace(const TracertLanguage& language) {
  const std::string first = Utf8(Fill(language.nameHeader));
  const std::string next = Utf8(Fill(language.nameHeaderNext));
  const std::string below = "    <1 " + Utf8(language.belowOneUnit);
  Trace made;
  // The tests rely on these positions: 0 to 3 are the header with its blank lines, and 4, 5 and 6
  // are hops 1 to 3.
  made.lines = {"", first, next, "",
                HopLine(1, below + below + below, "192.0.2.1 "),
                HopLine(2, "     *        *        *   ", Utf8(language.timeout)),
                HopLine(3, "     5 ms     4 ms     6 ms", "192.0.2.9 "), "",
                Utf8(language.completion)};
  // The bracket marks the target's line, since the name filled in has none.
  made.targetLine = first.find('[') != std::string::npos ? first : next;
  return made;
}

// The parameter comes through `WithParamInterface` because the hop list fixture already brings in
// gtest's test class, and `TestWithParam` would bring in a second one.
class LocalizedHopListTest : public testing_support::HopListFixture,
                             public ::testing::WithParamInterface<const TracertLanguage*> {
 protected:
  // Only the lines are replaced. State and window carry over, so several walks in one test act
  // like successive reads of one trace, and each call has to pass everything read so far.
  void Walk(const Strings& lines) {
    state.OutputLines.clear();
    for (const std::string& line : lines) state.OutputLines.push_back(text::FromUtf8(line));
    trace::UpdateHopList(state, window);
  }
  const TracertLanguage& language() const { return *GetParam(); }
};

// The pointers refer to the table's own elements, so the table has to outlive every test that
// takes one as its parameter.
std::vector<const TracertLanguage*> AllLanguages() {
  std::vector<const TracertLanguage*> all;
  for (const TracertLanguage& language : trace::TracertLanguages()) all.push_back(&language);
  return all;
}

TEST_P(LocalizedHopListTest, NameTargetCompletesWithTheDestinationsPlace) {
  const Trace trace = NameTrace(language());
  Walk(trace.lines);

  const Strings entries = Entries();
  // Nine lines give five entries: the target's header, three hops and the completion. The
  // hop-limit line and the blank ones add none.
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0], trace.targetLine + Spaces(15));
  EXPECT_EQ(entries[1], trace.lines[4] + Spaces(6) + "DoclandNet 1");
  // Only the line itself is compared, not the padding after the timeout text.
  EXPECT_EQ(entries[2].substr(0, trace.lines[5].size()), trace.lines[5]);
  EXPECT_EQ(entries[3], trace.lines[6] + Spaces(6) + "DoclandNet 9");
  EXPECT_EQ(entries[4], Utf8(language().completion) + "  192.0.2.9  DoclandNet 9");
  EXPECT_TRUE(state.StopRequested);
  EXPECT_TRUE(state.Route.completed);
  EXPECT_TRUE(trace::IsCompletionLine(state.CurrentLine));

  ASSERT_EQ(state.Route.hops.size(), 3u);
  // "Below one" is a kind of its own with value 0, so it stays distinct from a measured 0 ms.
  const model::ProbeTime below{Kind::kBelowOne, 0};
  EXPECT_EQ(state.Route.hops[0].times, (std::array<model::ProbeTime, 3>{below, below, below}));
  EXPECT_EQ(state.Route.hops[0].address, u"192.0.2.1");
  EXPECT_TRUE(state.Route.hops[1].address.empty());
  EXPECT_EQ(state.Route.hops[1].times[0].kind, Kind::kTimedOut);
  EXPECT_EQ(state.Route.hops[2].times[1], (model::ProbeTime{Kind::kMilliseconds, 4}));
}

TEST_P(LocalizedHopListTest, AddressTargetsSingleHeaderIsEntry0) {
  const std::string header = Utf8(Fill(language().addressHeader));
  Walk({"", header, "", "  1     5 ms     4 ms     6 ms  192.0.2.9 ", "",
        Utf8(language().completion)});
  const Strings entries = Entries();
  // The single header line carries both target and hop limit, and still has to take entry 0,
  // followed by one hop and the completion.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], header + Spaces(15));
  EXPECT_EQ(entries[2], Utf8(language().completion) + "  192.0.2.9  DoclandNet 9");
}

TEST_P(LocalizedHopListTest, HeaderArrivingLineByLineKeepsTheTargetLine) {
  // Each walk sees one more line, as reads cut between the header lines give them: the hop-limit
  // line, whether it comes before or after the target's, never takes entry 0.
  const Trace trace = NameTrace(language());
  Strings seen;
  // The first four lines are the whole header with its blank lines. No hop is fed, so the target's
  // line must be the only entry after the last walk.
  for (std::size_t i = 0; i < 4; ++i) {
    seen.push_back(trace.lines[i]);
    Walk(seen);
  }
  EXPECT_EQ(Entries(), (Strings{trace.targetLine + Spaces(15)}));
  EXPECT_FALSE(state.StopRequested);
}

INSTANTIATE_TEST_SUITE_P(Languages, LocalizedHopListTest, ::testing::ValuesIn(AllLanguages()),
                         [](const auto& info) {
                           std::string name(info.param->tag);
                           // gtest does not allow a hyphen in a test name, so "zh-CN" becomes
                           // "zhCN" and "pt-BR" becomes "ptBR".
                           std::erase(name, '-');
                           return name;
                         });

}  // namespace
