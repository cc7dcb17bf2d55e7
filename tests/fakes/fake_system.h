// What the fake trace command needs of the system: its output, its reader, a helper, its logs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace fake_system {

// Writes all the bytes to standard output, unbuffered and as they are; false once nobody reads.
bool Write(std::string_view bytes);

// Waits until the reader has emptied the pipe, so that the next write arrives in a read of its
// own; whileWaiting runs between two looks. Returns at once where the pipe cannot tell.
void WaitUntilRead(void (*whileWaiting)());

// Appends the line to the file that the environment variable names, if it names one.
void AppendTo(const char* variable, const std::string& line);

std::uint32_t ProcessId();

// The command line as the fake received it, for its log and for the scenario that echoes it: the
// arguments joined by spaces on POSIX, the whole line as the system keeps it on Windows.
std::string CommandLine(int argc, char** argv);

// Which standard handles the fake was given, as "IN[1] ERR[0] OUT[1]".
std::string StandardHandles();

// The descriptors the fake was started with and its signal state, one line each, CR LF ended:
// "FD <n> <target>" per open descriptor, then "SIGBLK <hex>" and "SIGIGN <hex>" as the kernel
// shows the masks. Empty where the system has no such things to tell.
std::string DescriptorsAndSignals();

// Starts a helper that holds the same output and waits to be killed: on POSIX a forked copy that
// runs helperMain, on Windows this program started again with the scenario helperScenario. Its
// process id, or 0.
std::uint32_t StartHelper(void (*helperMain)(), std::string_view helperScenario);

// Ends the process at once with the status, without running anything more of it.
[[noreturn]] void Exit(int status);

}  // namespace fake_system
