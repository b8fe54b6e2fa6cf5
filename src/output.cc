#include "output.h"

#include "host/host_file.h"

void OutputBlock::Open(int handle) {
  handle_ = handle;
  capacity_ = host::WriteBlockBytes();
  buffer_.reset(new char[capacity_]);
  used_ = 0;
  failed_ = false;
  error_ = 0;
}

bool OutputBlock::Flush() {
  if (used_ > 0 && !failed_ && !host::WriteAll(handle_, buffer_.get(), used_, error_))
    failed_ = true;
  used_ = 0;
  return !failed_;
}

void OutputBlock::AppendLarge(const char* data, std::size_t size) {
  while (size > 0) {
    if (used_ == capacity_) Flush();
    std::size_t part = capacity_ - used_;
    if (part > size) part = size;
    std::memcpy(buffer_.get() + used_, data, part);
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
