// The child-process services of the trace runner: pipe, hidden child, reads, timed waits, termination.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/text.h"

namespace platform {

// A pipe end or a process/thread handle; 0 stands for none.
using Handle = std::intptr_t;

struct ProcessInformation {
  Handle process = 0;
  Handle thread = 0;
  std::uint32_t processId = 0;
};

// The last error of the calls below, as a number (Windows error code / errno).
std::int32_t LastError();

// Both ends made; the read end stays with the caller, the write end goes to the child.
bool CreatePipe(Handle* readEnd, Handle* writeEnd);

// Starts the program that the first word names, hidden, with standard output on stdOutput and no
// standard input or error of ours; fills info. The command line follows the Windows quoting rules.
bool CreateProcess(text::TextView commandLine, Handle stdOutput, ProcessInformation* info);

// Waits for output; false once every write end is closed (and on any failure), with count 0.
bool ReadFile(Handle readEnd, void* buffer, std::size_t size, std::size_t* count);

// Writes the bytes whole to a pipe's write end (a thread waking another that waits on the read
// end); false on a failure.
bool WriteFile(Handle writeEnd, const void* data, std::size_t size);

// Waits at most milliseconds for a ReadFile on the read end to be able to return at once: true
// when output is waiting, when every write end is closed, or on a failure that the read will
// report; false when the time ran out first. Reads nothing.
bool WaitForOutput(Handle readEnd, std::uint32_t milliseconds);

// Null handles are ignored; a process handle is released (on POSIX the child is reaped).
void CloseHandle(Handle handle);

// A handle allowing termination, or 0 (always 0 for process id 0).
Handle OpenProcess(std::uint32_t processId);
bool TerminateProcess(Handle process, std::uint32_t exitCode);

}  // namespace platform
