// FAULT.COM's trace: every file call of the program with its result, the
// file each handle is open on, and SHARE's rule that an open file is
// neither renamed nor removed; and mode W's change of a file by another
// program at a chosen call.
#ifndef ZARLO_TESTS_DOS_FAULT_TRACE_H_
#define ZARLO_TESTS_DOS_FAULT_TRACE_H_

#include <stdint.h>

extern "C" {
/// The program's registers at its INT 21h call (before it is made) or its
/// result (after), as the hook saves them; `carry` is the carry flag.
struct FaultFrame {
  uint16_t ax, bx, cx, dx, si, di, ds, es;
  uint8_t carry;
} __attribute__((packed));
extern FaultFrame fault_frame;
/// 0: the call is about to be made; 1: it was, `fault_frame` holds its result.
extern volatile uint8_t fault_phase;
/// Set by the handler before a call: refuse it with the error in fault_frame.ax.
extern volatile uint8_t fault_verdict;
/// A logged call waits for its result.
extern volatile uint8_t fault_pending;
/// The handler, on FAULT's own stack and segments (the hook switches).
void FaultTrace();
/// Mode W: the file another program changes, just before the program's
/// Nth counted file call (0: none); `fault_fired` is set once it did.
extern char fault_change_path[128];
extern volatile uint16_t fault_change_at;
extern volatile uint8_t fault_fired;
}

namespace fault_trace {

/// Writes the trace on standard output, one line a call.
void Print();

}  // namespace fault_trace

#endif  // ZARLO_TESTS_DOS_FAULT_TRACE_H_
