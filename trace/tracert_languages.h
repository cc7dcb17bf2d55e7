// The lines that Windows tracert writes in each display language, and the code pages it writes in.
#pragma once

#include <span>
#include <string_view>

#include "text/text.h"

namespace trace {

// The shapes hold placeholders: {name} the target as given, {address} its address, {hops} the
// hop limit. A name target gives two header lines (nameHeader, then nameHeaderNext); an address
// target gives one (addressHeader). The Chinese system puts the hop limit first and the target
// second; the others name the target first.
struct TracertLanguage {
  std::string_view tag;  // "en", "de", "zh-CN", ...
  text::TextView nameHeader;
  text::TextView nameHeaderNext;
  text::TextView addressHeader;
  // The header line that only gives the hop limit: hopLimitBefore, the number, hopLimitAfter.
  text::TextView hopLimitBefore;
  text::TextView hopLimitAfter;
  // A hop whose three probes all went unanswered ends in this text instead of an address.
  text::TextView timeout;
  // The last line of every trace, whether or not it reached the target.
  text::TextView completion;
  // The unit after a time ("12 ms") and after the below-one-millisecond form ("<1 ms"); some
  // systems write the latter in their own script while keeping "ms" for whole numbers.
  text::TextView unit;
  text::TextView belowOneUnit;
  // The system's code pages: the console's (OEM), which the command writes in, and the ANSI one,
  // which a pipe reader decodes in unless told otherwise.
  int oemCodePage;
  int ansiCodePage;
};

// English first; then de, fr, es, zh-CN, ja, ru, pt-BR.
std::span<const TracertLanguage> TracertLanguages();

// The language of that tag, or nullptr.
const TracertLanguage* FindTracertLanguage(std::string_view tag);

// Whether the whole line is some language's completion line (exact, code unit by code unit).
bool IsCompletionLine(text::TextView line);

// Whether the line only gives the hop limit: some language's hopLimitBefore, one or more digits,
// its hopLimitAfter, and nothing else but trailing spaces. A line that also names the target (an
// address target's single header line) is not one.
bool IsHopLimitLine(text::TextView line);

// Whether the line is some language's header line that names the target (the shapes holding
// {name} or {address}, each placeholder standing for one or more characters; trailing spaces
// tolerated). The Japanese ones begin with the target, so an address target's would otherwise
// read as a hop line numbered by the address's first digits.
bool IsTargetHeaderLine(text::TextView line);

// Whether the word is the unit that follows a probe time in some language ("ms", "毫秒", "мс").
bool IsProbeTimeUnit(text::TextView word);

// The shape with its placeholders filled in, for writing a language's lines.
text::Text FillTracertShape(text::TextView shape, text::TextView name, text::TextView address,
                            text::TextView hops);

}  // namespace trace
