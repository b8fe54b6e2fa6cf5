// The runner on Windows: CreateProcessW with an environment block built from
// RunOptions::env alone, standard output and error redirected to files, and
// no console (DETACHED_PROCESS), so that the direct console falls back to
// standard output as it does without a terminal on POSIX.
#include <windows.h>
#include <io.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "cli_runner.h"
#include "test_util.h"

namespace cli {
namespace {

constexpr DWORD kHangGuardMs = 60 * 1000;

std::wstring Widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int length =
      ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// One argument quoted so that the C runtime's command-line split gives it
// back unchanged: backslashes are literal except before a double quote.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
    line += argument;
    return;
  }
  line += L'"';
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

HANDLE Inheritable(const std::string& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE handle = ::CreateFileW(Widen(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw SetupError("cannot open " + path);
  return handle;
}

// An inheritable copy of the test's descriptor `fd`, for the child.
HANDLE InheritableCopy(int fd) {
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (!::DuplicateHandle(::GetCurrentProcess(), reinterpret_cast<HANDLE>(::_get_osfhandle(fd)),
                         ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
    throw SetupError("cannot hand on descriptor " + std::to_string(fd));
  return copy;
}

// What a text-mode read gives: CR LF as LF.
std::string AsText(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  return text;
}

}  // namespace

RunResult Run(const RunOptions& options) {
  if (options.with_terminal || options.stdout_on_terminal || options.stderr_on_terminal)
    throw SetupError("no pseudo-terminal on Windows");
  if (options.as_unprivileged_user) throw SetupError("no unprivileged user on Windows");
  if (options.run_as.uid >= 0) throw SetupError("no other users on Windows");
  if (options.on_first_output) throw SetupError("no hook on the first output on Windows");
  if (options.file_size_limit > 0 || options.open_files_limit > 0)
    throw SetupError("no resource limits on Windows");

  // A stream is captured, closed (the child gets no handle for it), a null
  // handle, or a descriptor of the test handed on as it is.
  ScopedTempDir capture;
  const std::string out_path = capture / "stdout", err_path = capture / "stderr";
  const auto stream = [](int how, const std::string& path, DWORD access, DWORD disposition) {
    if (how == RunOptions::kClosed) return INVALID_HANDLE_VALUE;
    if (how == RunOptions::kNullHandle) return HANDLE{};
    if (how == RunOptions::kCaptured) return Inheritable(path, access, disposition);
    return InheritableCopy(how);
  };
  HANDLE out = stream(options.out, out_path, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = stream(options.err, err_path, GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE in = stream(options.in, "NUL", GENERIC_READ, OPEN_EXISTING);

  std::wstring command;
  AppendQuoted(command, Widen(options.binary));
  for (const std::string& argument : options.args) {
    command += L' ';
    AppendQuoted(command, Widen(argument));
  }
  // "NAME=value\0...\0\0"; an empty block still needs both NULs.
  std::wstring environment;
  for (const auto& [name, value] : options.env) environment += Widen(name + "=" + value) + L'\0';
  environment += L'\0';
  if (options.env.empty()) environment += L'\0';

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  const std::wstring cwd = Widen(options.cwd);
  const BOOL started = ::CreateProcessW(
      nullptr, command.data(), nullptr, nullptr, TRUE,
      CREATE_UNICODE_ENVIRONMENT | DETACHED_PROCESS, environment.data(),
      cwd.empty() ? nullptr : cwd.c_str(), &startup, &process);
  const DWORD start_error = ::GetLastError();
  for (HANDLE handle : {in, out, err})
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr) ::CloseHandle(handle);
  if (!started)
    throw SetupError("cannot start " + options.binary + " (error " +
                     std::to_string(start_error) + ")");
  ::CloseHandle(process.hThread);

  RunResult result;
  if (::WaitForSingleObject(process.hProcess, kHangGuardMs) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.hProcess, 1);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    result.hung = true;
  }
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  ::CloseHandle(process.hProcess);
  // An exception status (0xC0000005 and the like) is the counterpart of a
  // signal, not an exit.
  if (!result.hung && code < 0xC0000000u) {
    result.exited = true;
    result.status = static_cast<int>(code);
  } else {
    result.signal = static_cast<int>(code);
  }
  result.out = options.out == RunOptions::kCaptured ? ReadFile(out_path) : "";
  result.err = options.err == RunOptions::kCaptured ? ReadFile(err_path) : "";
  if (!options.raw_output) {
    result.out = AsText(result.out);
    result.err = AsText(result.err);
  }
  return result;
}

std::string Describe(const RunResult& result) {
  if (result.hung) return "hung (killed by the runner)";
  if (result.exited) return "exit " + std::to_string(result.status);
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result.signal));
  return std::string("exception ") + code;
}

}  // namespace cli
