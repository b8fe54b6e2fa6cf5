// FAULT.COM's trace. The hook calls FaultTrace before each file call of the
// program and, once the call is made, after it; the trace keeps each call
// with its result, follows which file each handle is open on (by the name
// DOS gives it, INT 21h AH=60h), and refuses to rename or remove a file that
// is open, as DOS does with SHARE loaded. When the program ends (AH=4Ch) the
// handles it still holds are noted.
//
// Each line Print writes:
//   AH AL BX CX rRESULT NAME [NAME]   a call; r is '+' (done, AX), '-' (DOS's
//                                      error), '!' (refused: the file is
//                                      open), '?' (never came back)
//   OPEN BX NAME                       a handle still open at AH=4Ch
//   CHANGE NAME                        mode W: another program changed
//                                      the file just before the next call
//   FULL                               calls past the trace's room
#include "fault_trace.h"

#include <string.h>

#include "dos.h"

extern "C" {
FaultFrame fault_frame;
volatile uint8_t fault_phase = 0;
volatile uint8_t fault_verdict = 0;
volatile uint8_t fault_pending = 0;
char fault_change_path[128];
volatile uint16_t fault_change_at = 0;
}

namespace {

constexpr int kNames = 32;
constexpr int kNameBytes = 128;
constexpr int kHandles = 64;
constexpr int kEntries = 400;

char g_names[kNames][kNameBytes];
int g_name_count = 0;
// The name (index + 1) each handle is open on; 0: none followed.
uint8_t g_handle_name[kHandles];
// What a rename or removal of an open file gets: access denied.
constexpr uint16_t kShareError = 0x05;

struct Entry {
  uint8_t ah, al;
  uint16_t bx, cx, result;
  char outcome;
  uint8_t name, name2;
};
Entry g_log[kEntries];
int g_entries = 0;
bool g_full = false;

uint8_t NameOf(const char* text);

// A name from the program's memory, as DOS writes it out in full; the text
// itself where DOS will not.
uint8_t NameAt(uint16_t segment, uint16_t offset) {
  char text[kNameBytes];
  int length = 0;
  for (; length < kNameBytes - 1; ++length) {
    text[length] = static_cast<char>(dos::PeekByte(segment, static_cast<uint16_t>(offset + length)));
    if (text[length] == '\0') break;
  }
  text[length] = '\0';
  return NameOf(text);
}

uint8_t NameOf(const char* text) {
  char full[kNameBytes];
  dos::Registers r;
  r.ax = 0x6000;
  r.si = dos::Near(text);
  r.di = dos::Near(full);
  dos::Int21(r);
  const char* name = r.carry ? text : full;
  for (int i = 0; i < g_name_count; ++i)
    if (strcmp(g_names[i], name) == 0) return static_cast<uint8_t>(i + 1);
  if (g_name_count == kNames) return 0;
  memcpy(g_names[g_name_count], name, strlen(name) + 1);
  return static_cast<uint8_t>(++g_name_count);
}

uint8_t& HandleName(uint16_t handle) {
  static uint8_t none;
  none = 0;
  return handle < kHandles ? g_handle_name[handle] : none;
}

bool IsOpen(uint8_t name) {
  for (const uint8_t open : g_handle_name)
    if (name != 0 && open == name) return true;
  return false;
}

Entry* Log(uint8_t ah, uint16_t bx, char outcome, uint8_t name = 0, uint8_t name2 = 0) {
  if (g_entries == kEntries) {
    g_full = true;
    return nullptr;
  }
  Entry& entry = g_log[g_entries++];
  entry = Entry{ah, static_cast<uint8_t>(fault_frame.ax & 0xFF), bx, fault_frame.cx, 0, outcome, name, name2};
  return &entry;
}

// The calls FAULT counts for its Nth.
bool Counted(uint8_t ah) {
  return (ah >= 0x3C && ah <= 0x41) || ah == 0x43 || ah == 0x56 || ah == 0x57 || ah == 0x5B || ah == 0x68;
}

// Mode W, before each counted call: at the Nth, another program's change
// of the file, "CHANGED" and CR LF at its end (a new file where there is
// none), logged as an entry of its own.
int g_counted = 0;

void ChangeWhenDue() {
  if (fault_change_at == 0 || ++g_counted != fault_change_at) return;
  fault_fired = 1;
  static const char kChange[] = "CHANGED\r\n";
  dos::Registers r;
  r.ax = 0x3D01;  // write only
  r.dx = dos::Near(fault_change_path);
  dos::Int21(r);
  if (r.carry) {
    r = dos::Registers();
    r.ax = 0x3C00;
    r.dx = dos::Near(fault_change_path);
    dos::Int21(r);
    if (r.carry) return;
  }
  const uint16_t handle = r.ax;
  r = dos::Registers();
  r.ax = 0x4202;  // to the end
  r.bx = handle;
  dos::Int21(r);
  r = dos::Registers();
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = sizeof kChange - 1;
  r.dx = dos::Near(kChange);
  dos::Int21(r);
  r = dos::Registers();
  r.ax = 0x3E00;
  r.bx = handle;
  dos::Int21(r);
  if (Entry* entry = Log(0xFE, 0, '+', NameOf(fault_change_path))) entry->result = 0;
}

// The calls followed: file calls, duplicates, commit, and the end.
bool Followed(uint8_t ah) {
  return (ah >= 0x3C && ah <= 0x43) || ah == 0x45 || ah == 0x46 || ah == 0x4C || ah == 0x56 ||
         ah == 0x57 || ah == 0x5B || ah == 0x68;
}

void Before() {
  const FaultFrame& f = fault_frame;
  const uint8_t ah = static_cast<uint8_t>(f.ax >> 8);
  if (!Followed(ah)) return;
  if (ah == 0x4C) {
    for (uint16_t handle = 5; handle < kHandles; ++handle)
      if (g_handle_name[handle] != 0) Log(0xFF, handle, 'O', g_handle_name[handle]);
    Log(ah, f.bx, '?');
    return;
  }
  uint8_t name = 0, name2 = 0;
  if (ah == 0x3C || ah == 0x3D || ah == 0x41 || ah == 0x43 || ah == 0x56 || ah == 0x5B) name = NameAt(f.ds, f.dx);
  if (ah == 0x56) name2 = NameAt(f.es, f.di);
  if ((ah == 0x41 || ah == 0x56) && IsOpen(name)) {
    Entry* entry = Log(ah, f.bx, '!', name, name2);
    if (entry != nullptr) entry->result = kShareError;
    fault_verdict = 1;
    fault_frame.ax = kShareError;
    return;
  }
  if (Counted(ah)) ChangeWhenDue();
  if (Log(ah, f.bx, '?', name, name2) != nullptr) fault_pending = 1;
}

void After() {
  fault_pending = 0;
  Entry& entry = g_log[g_entries - 1];
  const FaultFrame& f = fault_frame;
  entry.result = f.ax;
  entry.outcome = f.carry ? '-' : '+';
  if (f.carry) return;
  switch (entry.ah) {
    case 0x3C:
    case 0x3D:
    case 0x5B: HandleName(f.ax) = entry.name; break;
    case 0x45: HandleName(f.ax) = HandleName(entry.bx); break;
    case 0x46: HandleName(entry.cx) = HandleName(entry.bx); break;
    case 0x3E: HandleName(entry.bx) = 0; break;
    default: break;
  }
}

// Output through DOS, a line at a time.
char g_line[2 * kNameBytes + 40];
int g_used = 0;

void Put(const char* text) {
  const size_t length = strlen(text);
  if (g_used + length < sizeof g_line) {
    memcpy(g_line + g_used, text, length);
    g_used += static_cast<int>(length);
  }
}

void PutHex(unsigned value, int digits) {
  char text[5] = {};
  for (int i = digits - 1; i >= 0; --i, value >>= 4) text[i] = "0123456789ABCDEF"[value & 15];
  Put(text);
  Put(" ");
}

void PutName(uint8_t name) { Put(name == 0 ? "-" : g_names[name - 1]); }

void EndLine() {
  Put("\r\n");
  dos::Registers r;
  r.ax = 0x4000;
  r.bx = 1;
  r.cx = static_cast<uint16_t>(g_used);
  r.dx = dos::Near(g_line);
  dos::Int21(r);
  g_used = 0;
}

}  // namespace

extern "C" void FaultTrace() {
  fault_verdict = 0;
  if (fault_phase == 0)
    Before();
  else if (fault_pending != 0)
    After();
}

namespace fault_trace {

void Print() {
  EndLine();  // the program's last line may lack its end
  for (int i = 0; i < g_entries; ++i) {
    const Entry& entry = g_log[i];
    if (entry.ah == 0xFF) {
      Put("OPEN ");
      PutHex(entry.bx, 4);
      PutName(entry.name);
      EndLine();
      continue;
    }
    if (entry.ah == 0xFE) {
      Put("CHANGE ");
      PutName(entry.name);
      EndLine();
      continue;
    }
    PutHex(entry.ah, 2);
    PutHex(entry.al, 2);
    PutHex(entry.bx, 4);
    PutHex(entry.cx, 4);
    const char outcome[2] = {entry.outcome, '\0'};
    Put(outcome);
    PutHex(entry.result, 4);
    PutName(entry.name);
    if (entry.ah == 0x56) {
      Put(" ");
      PutName(entry.name2);
    }
    EndLine();
  }
  if (g_full) {
    Put("FULL");
    EndLine();
  }
}

}  // namespace fault_trace
