// The terminal front end's platform services: its two output streams, and the requests to stop
// that reach a console program (Ctrl-C, SIGTERM, SIGHUP; on Windows Ctrl-C, Ctrl-Break, close).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/process.h"
#include "text/text.h"

namespace platform {

enum class ConsoleStream { Output, Error };

// Whether the stream is a terminal (a console window), where a line can be rewritten in place.
bool IsTerminal(ConsoleStream stream);

// The terminal's width in columns; 0 when the stream is no terminal or the width is unknown.
int TerminalColumns(ConsoleStream stream);

// Writes the text whole, in the character set the terminal or the reader of a pipe expects; each
// "\n" becomes the system's line end. Failures (a reader gone away) are ignored.
void WriteText(ConsoleStream stream, text::TextView value);

// Writes the bytes whole as they are: no character set and no line ends of the system's own, for
// documents (JSON, CSV) that are UTF-8 wherever they are read. Failures are ignored.
void WriteBytes(ConsoleStream stream, std::string_view bytes);

// Reads up to size bytes of standard input as they are (no line ends or end-of-file character of
// the system's own, for a file of any encoding piped in); the count, 0 at its end or on a failure.
std::size_t ReadStandardInput(char* buffer, std::size_t size);

// Writes block in place of the lines written by the previous call (previousLines of them,
// counted by their "\n"s; 0 the first time), so that a table redrawn each round stays in one
// place on a terminal and the last one drawn stays on the screen when the program ends. Where
// the stream is no terminal it writes nothing. POSIX moves up with ANSI sequences; Windows
// must do the same in the classic console (the cursor moved back previousLines lines and what
// follows erased, by the console API where virtual-terminal sequences are off) and in Windows
// Terminal.
void RedrawInPlace(ConsoleStream stream, text::TextView block, int previousLines);

// From the first call on, a request to stop no longer ends the program: it is kept for
// TakeStopRequest, and wakes WaitForStopRequestOrOutput. On POSIX the trace commands' process
// groups are ended at once, from the signal handler; the same signal a second time ends the
// program outright.
void WatchStopRequests();

// Waits up to milliseconds for a stop request or, when readEnd is not 0, for a read of readEnd
// that would not block. True when the read would not block; false on a stop request or when the
// time ran out.
bool WaitForStopRequestOrOutput(Handle readEnd, std::uint32_t milliseconds);

// The exit status that the request asks for (130 for Ctrl-C, 128 and the signal's number for the
// others), and forgets it; 0 when none has come.
int TakeStopRequest();

}  // namespace platform
