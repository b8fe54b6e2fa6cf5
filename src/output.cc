/*
 * Gathers bytes in one buffer per host handle and writes them when it fills or on Flush.
 * Destruction does not flush, so the last bytes need an explicit Flush.
 */
#include "output.h"

#include "host/file_io.h"
#include "test_hooks.h"

void OutputBlock::Open(int handle) {
  constexpr std::size_t kSize =
      host::kWriteBlockBytes < kLargestReserve ? kLargestReserve : host::kWriteBlockBytes;
  owned_.reset(new char[kSize]);
  Attach(handle, owned_.get(), kSize);
}

void OpenOutputIn(OutputBlock& block, int handle, char* storage, std::size_t size) {
  block.owned_.reset();
  block.Attach(handle, storage, size);
}

void OutputBlock::Attach(int handle, char* storage, std::size_t size) {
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
  // Emptied even after a failure, so AppendLarge and Put still find room.
  used_ = 0;
  return !failed_;
}

void OutputBlock::AppendLarge(const char* data, std::size_t size) {
  while (size > 0) {
    if (used_ == capacity_) Flush();
    // With capacity 240, 200 used and 300 to add, the parts are 40, 240 and 20.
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
  // Opening again would zero used_ and lose gathered bytes.
  if (!out.is_open()) out.Open(host::kStandardOutput);
  return out;
}
