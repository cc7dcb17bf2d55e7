// What each format's reader makes of one trace, before it is assembled into the route and the
// list that a live trace gives.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "location/location.h"
#include "model/route.h"
#include "readers/read_trace.h"
#include "text/text.h"

namespace readers {

struct ParsedHop {
  int hop = 0;
  // Every reply in probe order, a probe that went unanswered with an empty address.
  std::vector<model::Reply> replies;
  // A report's responders, which come without replies; the others are counted from the replies.
  std::vector<model::Responder> responders;
  std::optional<model::HopStats> stats;
  text::Text note;
};

struct ParsedTrace {
  TraceSource source;
  text::Text target;         // as the source names it
  text::Text targetAddress;  // the destination's address where the source gives it
  std::vector<ParsedHop> hops;
  bool completed = true;  // the source wrote the whole trace
  bool stopped = false;   // our own document of a trace that was stopped
};

// The route and the list entries of a parsed trace, made by the hop list builder's walk over the
// lines the Windows trace command would have written for it, then given what those lines cannot
// carry (every reply, the responders, the notes, statistics, the probe's place), the distances
// checked over all of it.
ReadTrace AssembleTrace(ParsedTrace parsed, const location::Databases& databases);

// Whether the text is an IPv4 or IPv6 address.
bool IsAddress(text::TextView value);


// The UTF-8 text as UTF-16, control characters (a hostile file's) shown as U+FFFD.
text::Text Printable(std::string_view utf8);

}  // namespace readers
