/*
 * Turns the text that a traced FAULT run leaves on standard output back into call records, then
 * judges the run from them. Parse comes first and builds the Trace; the other public functions
 * only read it, and take a call's index in its list as the order of events. Two of them return
 * problems as sentences, an empty list meaning none was found, and three return the index of a
 * call of interest, or -1. Handles are matched by number, so a search has to start from the call
 * that made the file.
 */
#include "fault_log.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace fault_log {
namespace {

// The length test comes first, so callers may probe lines of any length. Lower-case digits are
// refused, which keeps more of the program's own text from passing for a trace line.
bool IsHex(const std::string& text, std::size_t at, std::size_t digits) {
  if (at + digits > text.size()) return false;
  for (std::size_t i = at; i < at + digits; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i])) || std::islower(static_cast<unsigned char>(text[i])))
      return false;
  return true;
}

int Hex(const std::string& text, std::size_t at, std::size_t digits) {
  return static_cast<int>(std::strtol(text.substr(at, digits).c_str(), nullptr, 16));
}

// "AH AL BX CX rRESULT NAME [NAME]"
std::optional<Call> CallOf(const std::string& line) {
  // Fixed columns: AH at 0, AL at 3, BX at 6, CX at 11, the outcome at 16, the result at 17 and
  // the names from 22. The size test stands before the plain indexing of the blanks, and asks for
  // at least one character of name.
  if (!IsHex(line, 0, 2) || !IsHex(line, 3, 2) || !IsHex(line, 6, 4) || !IsHex(line, 11, 4) ||
      line.size() < 23 || line.find_first_of("+-!?", 16) != 16 || !IsHex(line, 17, 4) || line[2] != ' ' ||
      line[5] != ' ' || line[10] != ' ' || line[15] != ' ' || line[21] != ' ')
    return std::nullopt;
  Call call;
  call.ah = Hex(line, 0, 2);
  call.al = Hex(line, 3, 2);
  call.bx = Hex(line, 6, 4);
  call.cx = Hex(line, 11, 4);
  call.outcome = line[16];
  call.result = Hex(line, 17, 4);
  const std::string names = line.substr(22);
  // Only a rename carries two names, so for other calls a blank stays part of the name.
  const std::size_t blank = call.ah == 0x56 ? names.find(' ') : std::string::npos;
  call.name = names.substr(0, blank);
  if (blank != std::string::npos) call.name2 = names.substr(blank + 1);
  if (call.name == "-") call.name.clear();
  return call;
}

// ZAR, five hexadecimal digits, '.' and `extension`: a name the program picks.
bool IsTemporary(const std::string& path, const std::string& extension) {
  const std::size_t cut = path.find_last_of("\\:");
  const std::string leaf = cut == std::string::npos ? path : path.substr(cut + 1);
  // 12 is 3 + 5 + 1 + 3; testing it first keeps leaf[8] and the extension within the string.
  return leaf.size() == 12 && leaf.compare(0, 3, "ZAR") == 0 && IsHex(leaf, 3, 5) && leaf[8] == '.' &&
         leaf.compare(9, 3, extension) == 0;
}

bool Done(const Call& call) { return call.outcome == '+'; }

// The handles of new files (made with AH=5Bh under a $$$ name), by index
// of the call that made them: handle numbers come back once closed.
std::map<std::size_t, int> NewFiles(const Trace& trace) {
  std::map<std::size_t, int> made;
  for (std::size_t i = 0; i < trace.calls.size(); ++i) {
    const Call& call = trace.calls[i];
    // The result of a create that succeeded is the new handle.
    if (call.ah == 0x5B && Done(call) && IsTemporary(call.name, "$$$")) made[i] = call.result;
  }
  return made;
}

// Index of the close of the handle made at `made`, or -1.
int CloseOf(const Trace& trace, std::size_t made, int handle) {
  // A close that failed is passed over, as the handle is still open after it. The first that
  // succeeded ends this file's use of the number.
  for (std::size_t i = made + 1; i < trace.calls.size(); ++i)
    if (trace.calls[i].ah == 0x3E && trace.calls[i].bx == handle && Done(trace.calls[i])) return static_cast<int>(i);
  return -1;
}

}  // namespace

// The same functions as the hook in fault.cc counts down, so that an N means the same call on both
// sides. A call refused because its file is open ('!') is left out: the hook returns from it
// before it reaches the countdown.
bool Call::Counted() const {
  return outcome != '!' && ((ah >= 0x3C && ah <= 0x41) || ah == 0x43 || ah == 0x56 || ah == 0x57 || ah == 0x5B ||
                            ah == 0x68);
}

Trace Parse(const std::string& out) {
  Trace trace;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    // DOS ends lines with CR LF and getline removes only the LF; a CR left on would become part of
    // the last name.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (const std::optional<Call> call = CallOf(line)) {
      trace.calls.push_back(*call);
    } else if (line.rfind("OPEN ", 0) == 0 && IsHex(line, 5, 4) && line.size() > 10) {
      trace.open_at_end.emplace_back(Hex(line, 5, 4), line.substr(10));
    } else if (line.rfind("CHANGE ", 0) == 0) {
      // The index that the next call parsed will get: the change came just before it.
      trace.change = trace.calls.size();
      trace.changed = line.substr(7);
    } else if (line == "FULL") {
      trace.full = true;
    } else if (line == "CTRLC RETURNED" || line == "CTRLC ENDED") {
      trace.ctrl_c_returned = line == "CTRLC RETURNED";
    } else {
      // The program's own output: skipped without setting `found`, which thus needs at least one
      // line of the trace.
      continue;
    }
    trace.found = true;
  }
  return trace;
}

std::string Shown(const Trace& trace) {
  std::string text;
  int counted = 0;
  for (const Call& call : trace.calls) {
    char line[48];
    // The fixed columns take 28 characters with a count of up to three digits. The names have no
    // such bound and are appended outside the buffer.
    std::snprintf(line, sizeof line, "  %3s %02X %02X %04X %04X %c%04X ",
                  call.Counted() ? std::to_string(++counted).c_str() : "", call.ah, call.al, call.bx, call.cx,
                  call.outcome, call.result);
    if (trace.change && *trace.change == static_cast<std::size_t>(&call - trace.calls.data()))
      text += "        (another program changes " + trace.changed + ")\n";
    text += line + call.name + (call.name2.empty() ? "" : " -> " + call.name2) + "\n";
  }
  for (const auto& [handle, name] : trace.open_at_end) text += "  open at the end: " + std::to_string(handle) + " " + name + "\n";
  return text;
}

std::vector<std::string> OpenFileProblems(const Trace& trace) {
  std::vector<std::string> problems;
  if (!trace.found) problems.push_back("no trace of the run's file calls");
  if (trace.full) problems.push_back("more file calls than the trace holds");
  for (const Call& call : trace.calls)
    if (call.outcome == '!')
      problems.push_back(std::string(call.ah == 0x56 ? "renamed " : "removed ") + call.name + " while it was open");
  // A handle whose close DOS refused is left as DOS left it.
  for (const auto& [handle, name] : trace.open_at_end) {
    bool refused = false;
    for (const Call& call : trace.calls) refused = refused || (call.ah == 0x3E && call.bx == handle && call.outcome == '-');
    if (!refused) problems.push_back(name + " still open on handle " + std::to_string(handle) + " when the program ended");
  }
  return problems;
}

std::vector<std::string> DurabilityProblems(const Trace& trace, bool has_commit) {
  std::vector<std::string> problems;
  if (!has_commit) {
    for (const Call& call : trace.calls)
      if (call.ah == 0x68) problems.push_back("a commit call (AH=68h) on a DOS that has none");
    return problems;
  }
  const std::map<std::size_t, int> made = NewFiles(trace);
  for (std::size_t i = 0; i < trace.calls.size(); ++i) {
    const Call& rename = trace.calls[i];
    if (rename.ah != 0x56 || !Done(rename) || !IsTemporary(rename.name, "$$$")) continue;
    std::size_t creation = trace.calls.size();
    // The map runs in order of index, so the last match kept is the latest creation before the
    // rename, even if the name was made more than once.
    for (const auto& [at, handle] : made)
      if (at < i && trace.calls[at].name == rename.name) creation = at;
    if (creation == trace.calls.size()) {
      problems.push_back(rename.name + " renamed, never made");
      continue;
    }
    const int handle = made.at(creation);
    const int close = CloseOf(trace, creation, handle);
    if (close < 0 || static_cast<std::size_t>(close) > i) {
      problems.push_back(rename.name + " renamed to " + rename.name2 + " before it was closed");
      continue;
    }
    // After the last write, one commit that DOS carried out (or answered
    // as a function it lacks, 01h), then the close: a second one would
    // only make DOS write the same sectors again.
    int commits = 0;
    for (std::size_t at = creation + 1; at < static_cast<std::size_t>(close); ++at) {
      const Call& call = trace.calls[at];
      if (call.bx != handle) continue;
      // Each write starts the count again: write, commit, write, commit, close gives 1, while
      // write, commit, commit, close gives 2.
      if (call.ah == 0x40) commits = 0;
      if (call.ah == 0x68 && (Done(call) || call.result == 0x01)) ++commits;
    }
    if (commits == 0) problems.push_back(rename.name + " closed and renamed to " + rename.name2 + " without a commit after its last write");
    if (commits > 1) problems.push_back(rename.name + " committed " + std::to_string(commits) + " times after its last write");
  }
  return problems;
}

int NthCounted(const Trace& trace, int n) {
  // `n` counts from 1 and goes down only at counted calls. With 0 or less it never reaches zero,
  // and the answer is -1.
  for (std::size_t i = 0; i < trace.calls.size(); ++i)
    if (trace.calls[i].Counted() && --n == 0) return static_cast<int>(i);
  return -1;
}

int CommitStart(const Trace& trace) {
  const std::map<std::size_t, int> made = NewFiles(trace);
  std::size_t i = 0;
  // The first close of a new file: the lists' after the scan.
  auto is_new_handle = [&](std::size_t at) {
    // Only a file made before this close counts, since the same number may have belonged to
    // another file earlier.
    for (const auto& [creation, handle] : made)
      if (creation < at && handle == trace.calls[at].bx) return true;
    return false;
  };
  while (i < trace.calls.size() && !(trace.calls[i].ah == 0x3E && is_new_handle(i))) ++i;
  // Then the lists' last blocks, their commits and closes, and the echo.
  for (; i < trace.calls.size(); ++i) {
    const Call& call = trace.calls[i];
    // With calls 5B, 40, 3E, 40, 68, 3E, 56, the first loop stops at index 2 and this one passes
    // over the writes, commits and closes to return 6, the rename.
    if (call.Counted() && call.ah != 0x40 && call.ah != 0x68 && call.ah != 0x3E) return static_cast<int>(i);
  }
  return -1;
}

int SettleStart(const Trace& trace) {
  int last_rename = -1;
  // A rename that failed moved nothing, so it does not shift the starting point.
  for (std::size_t i = 0; i < trace.calls.size(); ++i)
    if (trace.calls[i].ah == 0x56 && Done(trace.calls[i])) last_rename = static_cast<int>(i);
  if (last_rename < 0) return -1;
  // The closing screen's lines on standard output come first.
  for (std::size_t i = static_cast<std::size_t>(last_rename) + 1; i < trace.calls.size(); ++i) {
    const Call& call = trace.calls[i];
    if (call.Counted() && !(call.ah == 0x40 && (call.bx == 1 || call.bx == 2))) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace fault_log
