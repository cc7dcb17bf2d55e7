// The texts of Form1 that the handlers and both toolkits share: the title and Command1's captions.
#pragma once

namespace toolkit {

// The window's caption, which also captions every message box as the application's title.
inline constexpr char16_t kFormTitle[] = u"Tracert";

// Command1 reads the first while idle and the second while a trace runs: the handlers tell the
// two states apart by it.
inline constexpr char16_t kTraceCaption[] = u"&Tracert";
inline constexpr char16_t kStopCaption[] = u"&Stop";

}  // namespace toolkit
