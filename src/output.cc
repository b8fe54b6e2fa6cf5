/*
 * Bytes collect in a block that goes to the host handle when full or flushed; a failure sticks
 * until the next Open.
 */
#include "output.h"

#include "host/host_file.h"

void OutputBlock::Open(int handle) {
  std::size_t size = host::WriteBlockBytes();
  if (size < kLargestReserve) size = kLargestReserve;
  owned_.reset(new char[size]);
  Open(handle, owned_.get(), size);
}

void OutputBlock::Open(int handle, char* storage, std::size_t size) {
  // Storage from elsewhere frees the owned block; the one-argument Open passes owned_ itself,
  // which must survive.
  if (storage != owned_.get()) owned_.reset();
  handle_ = handle;
  buffer_ = storage;
  capacity_ = size;
  used_ = 0;
  failed_ = false;
  error_ = 0;
}

bool OutputBlock::Flush() {
  if (used_ > 0 && !failed_ && !host::WriteAll(handle_, buffer_, used_, error_))
    failed_ = true;
  // Emptied even after a failure, so AppendLarge finds room again and its loop ends.
  used_ = 0;
  return !failed_;
}

void OutputBlock::AppendLarge(const char* data, std::size_t size) {
  while (size > 0) {
    if (used_ == capacity_) Flush();
    std::size_t part = capacity_ - used_;
    if (part > size) part = size;
    std::memcpy(buffer_ + used_, data, part);
    used_ += part;
    data += part;
    size -= part;
  }
}

OutputBlock& StandardOutput() {
  static OutputBlock out;
  if (!out.is_open()) out.Open(host::kStandardOutput);
  return out;
}
