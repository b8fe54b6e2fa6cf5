// The compiler's 64-bit arithmetic helpers (the host's libgcc is 32-bit code
// and cannot be linked into a 16-bit program): shift and subtract.
#include <stdint.h>

namespace {

uint64_t DivideUnsigned(uint64_t numerator, uint64_t denominator, uint64_t* remainder) {
  if (denominator == 0) {
    // What a hardware divide would do: a fault. Stop here instead.
    __builtin_trap();
  }
  uint64_t quotient = 0;
  uint64_t rest = 0;
  for (int bit = 63; bit >= 0; --bit) {
    rest = (rest << 1) | ((numerator >> bit) & 1);
    if (rest >= denominator) {
      rest -= denominator;
      quotient |= uint64_t{1} << bit;
    }
  }
  if (remainder != nullptr) *remainder = rest;
  return quotient;
}

uint64_t Magnitude(int64_t value) {
  return value < 0 ? ~static_cast<uint64_t>(value) + 1 : static_cast<uint64_t>(value);
}

}  // namespace

extern "C" {

uint64_t __udivdi3(uint64_t a, uint64_t b) { return DivideUnsigned(a, b, nullptr); }

uint64_t __umoddi3(uint64_t a, uint64_t b) {
  uint64_t rest;
  DivideUnsigned(a, b, &rest);
  return rest;
}

int64_t __divdi3(int64_t a, int64_t b) {
  const uint64_t q = DivideUnsigned(Magnitude(a), Magnitude(b), nullptr);
  return ((a < 0) != (b < 0)) ? -static_cast<int64_t>(q) : static_cast<int64_t>(q);
}

int64_t __moddi3(int64_t a, int64_t b) {
  uint64_t rest;
  DivideUnsigned(Magnitude(a), Magnitude(b), &rest);
  return a < 0 ? -static_cast<int64_t>(rest) : static_cast<int64_t>(rest);
}

uint64_t __udivmoddi4(uint64_t a, uint64_t b, uint64_t* rest) { return DivideUnsigned(a, b, rest); }

int64_t __divmoddi4(int64_t a, int64_t b, int64_t* rest) {
  const int64_t q = __divdi3(a, b);
  *rest = a - q * b;
  return q;
}

}  // extern "C"
