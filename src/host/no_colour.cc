// NO_COLOR (no-color.org), which the consoles of POSIX and Windows honour.
#include <cstdlib>

#include "host/console.h"

namespace host {

bool ColoursWanted() {
  const char* no_colour = std::getenv("NO_COLOR");
  return no_colour == nullptr || *no_colour == '\0';
}

}  // namespace host
