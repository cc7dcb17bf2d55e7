// The table of Windows tracert's lines by display language, and the tests that read lines by it.
#include "trace/tracert_languages.h"

#include <algorithm>
#include <array>

#include "trace/trace_texts.h"

namespace trace {
namespace {

// Where the system shows an address target in one line, it is the two lines of a name target
// joined, but for Chinese, whose one line reads differently.
constexpr std::array<TracertLanguage, 8> kLanguages{{
    {"en", u"Tracing route to {name} [{address}]", u"over a maximum of {hops} hops:",
     u"Tracing route to {address} over a maximum of {hops} hops", u"over a maximum of ",
     u" hops:", u"Request timed out.", kCompletionLine, u"ms", u"ms", 437, 1252},
    {"de", u"Routenverfolgung zu {name} [{address}]", u"über maximal {hops} Hops:",
     u"Routenverfolgung zu {address} über maximal {hops} Hops", u"über maximal ", u" Hops:",
     u"Zeitüberschreitung der Anforderung.", u"Ablaufverfolgung beendet.", u"ms", u"ms", 850,
     1252},
    {"fr", u"Détermination de l'itinéraire vers {name} [{address}]",
     u"avec un maximum de {hops} sauts :",
     u"Détermination de l'itinéraire vers {address} avec un maximum de {hops} sauts",
     u"avec un maximum de ", u" sauts :", u"Délai d'attente de la demande dépassé.",
     u"Itinéraire déterminé.", u"ms", u"ms", 850, 1252},
    {"es", u"Traza a la dirección {name} [{address}]", u"sobre un máximo de {hops} saltos:",
     u"Traza a la dirección {address} sobre un máximo de {hops} saltos", u"sobre un máximo de ",
     u" saltos:", u"Tiempo de espera agotado para esta solicitud.", u"Traza completa.", u"ms",
     u"ms", 850, 1252},
    {"zh-CN", u"通过最多 {hops} 个跃点跟踪", u"到 {name} [{address}] 的路由:",
     u"通过最多 {hops} 个跃点跟踪到 {address} 的路由", u"通过最多 ", u" 个跃点跟踪",
     u"请求超时。", u"跟踪完成。", u"ms", u"毫秒", 936, 936},
    {"ja", u"{name} [{address}] へのルートをトレースしています",
     u"経由するホップ数は最大 {hops} です:",
     u"{address} へのルートをトレースしています 経由するホップ数は最大 {hops} です",
     u"経由するホップ数は最大 ", u" です:", u"要求がタイムアウトしました。",
     u"トレースを完了しました。", u"ms", u"ms", 932, 932},
    {"ru", u"Трассировка маршрута к {name} [{address}]", u"с максимальным числом прыжков {hops}:",
     u"Трассировка маршрута к {address} с максимальным числом прыжков {hops}",
     u"с максимальным числом прыжков ", u":", u"Превышен интервал ожидания для запроса.",
     u"Трассировка завершена.", u"ms", u"мс", 866, 1251},
    {"pt-BR", u"Rastreando a rota para {name} [{address}]", u"com no máximo {hops} saltos:",
     u"Rastreando a rota para {address} com no máximo {hops} saltos", u"com no máximo ",
     u" saltos:", u"Esgotado o tempo limite do pedido.", u"Rastreamento concluído.", u"ms",
     u"ms", 850, 1252},
}};

// Only the ASCII digits count, whatever the locale, so a full-width digit in a Japanese or Chinese
// line is not one.
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// One index walks the line through prefix, digits, suffix and trailing spaces. For "over a maximum
// of 30 hops:" it stands at 18 after the prefix, 20 after the digits and 26, the line's length,
// after the suffix.
bool MatchesHopLimit(text::TextView line, const TracertLanguage& language) {
  // substr cuts its count to what is there, so a line shorter than the prefix compares unequal
  // instead of being read past its end.
  if (line.substr(0, language.hopLimitBefore.size()) != language.hopLimitBefore) return false;
  std::size_t i = language.hopLimitBefore.size();
  const std::size_t digits = i;
  while (i < line.size() && IsDigit(line[i])) ++i;
  if (i == digits) return false;
  if (line.substr(i, language.hopLimitAfter.size()) != language.hopLimitAfter) return false;
  i += language.hopLimitAfter.size();
  while (i < line.size() && line[i] == u' ') ++i;
  // Text left after the suffix rules the line out. The Chinese single-line header needs this: it
  // begins just like the hop limit line, then goes on to name the target.
  return i == line.size();
}

// The shape's literal text must match exactly; a placeholder takes one or more characters, as
// few as let the rest match.
bool MatchesShape(text::TextView line, text::TextView shape) {
  // The shape is used up, so the line may hold nothing more than spaces.
  if (shape.empty()) {
    while (!line.empty() && line.front() == u' ') line.remove_prefix(1);
    return line.empty();
  }
  if (shape.front() == u'{') {
    // Relies on each opening brace having its closing one, as in the table's shapes.
    const std::size_t close = shape.find(u'}');
    const text::TextView rest = shape.substr(close + 1);
    for (std::size_t taken = 1; taken <= line.size(); ++taken) {
      if (MatchesShape(line.substr(taken), rest)) return true;
    }
    return false;
  }
  // Without a further placeholder, find gives npos and min takes the whole shape. The literal is
  // never empty here, so each call shortens the shape and the recursion ends.
  const std::size_t literal = std::min(shape.find(u'{'), shape.size());
  if (line.substr(0, literal) != shape.substr(0, literal)) return false;
  return MatchesShape(line.substr(literal), shape.substr(literal));
}

// Tells the shapes with a target from those with {hops} alone. Which header line that is varies:
// the first in English, the second in Chinese.
bool NamesTarget(text::TextView shape) {
  return shape.find(u"{name}") != text::TextView::npos ||
         shape.find(u"{address}") != text::TextView::npos;
}

}  // namespace

// The span views the constant table itself, so it and pointers into it stay valid for the whole
// run.
std::span<const TracertLanguage> TracertLanguages() { return kLanguages; }

const TracertLanguage* FindTracertLanguage(std::string_view tag) {
  for (const TracertLanguage& language : kLanguages) {
    // Tags compare exactly, case included: "zh" does not find "zh-CN".
    if (language.tag == tag) return &language;
  }
  return nullptr;
}

bool IsCompletionLine(text::TextView line) {
  for (const TracertLanguage& language : kLanguages) {
    // No spaces are trimmed here, unlike in the header tests, so a line still incomplete does not
    // match.
    if (line == language.completion) return true;
  }
  return false;
}

bool IsHopLimitLine(text::TextView line) {
  for (const TracertLanguage& language : kLanguages) {
    if (MatchesHopLimit(line, language)) return true;
  }
  return false;
}

bool IsTargetHeaderLine(text::TextView line) {
  for (const TracertLanguage& language : kLanguages) {
    for (const text::TextView shape :
         {language.nameHeader, language.nameHeaderNext, language.addressHeader}) {
      // Without the first test, "over a maximum of 30 hops:" would match the English
      // nameHeaderNext and pass for a line with a target.
      if (NamesTarget(shape) && MatchesShape(line, shape)) return true;
    }
  }
  return false;
}

bool IsProbeTimeUnit(text::TextView word) {
  for (const TracertLanguage& language : kLanguages) {
    // Both units are accepted whatever number came before, since only the word is seen here.
    if (word == language.unit || word == language.belowOneUnit) return true;
  }
  return false;
}

text::Text FillTracertShape(text::TextView shape, text::TextView name, text::TextView address,
                            text::TextView hops) {
  return text::ReplaceAll(
      text::ReplaceAll(text::ReplaceAll(shape, u"{name}", name), u"{address}", address),
      u"{hops}", hops);
}

}  // namespace trace
