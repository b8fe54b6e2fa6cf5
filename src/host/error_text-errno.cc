// The system's explanations on the hosts whose errors are errno numbers
// (POSIX, and Windows, whose host files map its errors to them).
#include <cerrno>
#include <cstring>

#include "host/file_io.h"

namespace host {

const char* ErrorText(int error) { return std::strerror(error != 0 ? error : EIO); }

}  // namespace host
