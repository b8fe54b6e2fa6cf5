#ifndef ZARLO_HOST_PROCESS_H_
#define ZARLO_HOST_PROCESS_H_

// The process around the run: its standard streams and how it ends.

namespace host {

/// Makes the standard streams safe to use before any file is opened: a
/// closed standard input, output or error is opened on the null device, so
/// no file of the run can take its number; a write to a closed pipe or past
/// the file-size limit fails with an error instead of ending the process
/// (DOS: a critical error fails the call instead of asking the console).
/// The interrupts' handlers are interrupts.h's.
void PrepareStandardStreams();

/// Ends the process with `status`.
[[noreturn]] void ExitProcess(int status);

}  // namespace host

#endif  // ZARLO_HOST_PROCESS_H_
