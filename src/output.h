#ifndef ZARLO_OUTPUT_H_
#define ZARLO_OUTPUT_H_

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

// Output gathered in blocks of the host's size and handed to the host in
// whole blocks: the lists and standard output all go through one of these.

/// Bytes of text converted per check of a block's room (a name's worth).
constexpr std::size_t kConvertedPiece = 80;
/// The most any writer reserves at once: a name's 80 bytes as UTF-8 glyphs
/// of up to three bytes each. No block is smaller.
constexpr std::size_t kLargestReserve = 3 * kConvertedPiece;

/// A block of bytes in front of one host handle. After a failed write the
/// rest of the output is dropped and the error kept, so a caller can finish
/// its work and report the failure once.
class OutputBlock {
 public:
  OutputBlock() = default;
  OutputBlock(const OutputBlock&) = delete;
  OutputBlock& operator=(const OutputBlock&) = delete;

  /// Sends the block to `handle`, gathering up to the host's write size.
  void Open(int handle);
  /// True once `Open` was called.
  bool is_open() const { return handle_ >= 0; }

  void Append(const char* data, std::size_t size) {
    if (size <= capacity_ - used_) {
      std::memcpy(buffer_ + used_, data, size);
      used_ += size;
    } else {
      AppendLarge(data, size);
    }
  }
  void Append(const char* text) { Append(text, std::strlen(text)); }
  void Put(char c) {
    if (used_ == capacity_) Flush();
    buffer_[used_++] = c;
  }

  /// Room for at least `size` bytes at the returned place, flushing first
  /// when needed; `size` must not exceed the block. `Advance` commits them.
  char* Reserve(std::size_t size) {
    if (size > capacity_ - used_) Flush();
    return buffer_ + used_;
  }
  void Advance(std::size_t size) { used_ += size; }

  /// Hands what is gathered to the host. False once any write has failed.
  bool Flush();
  /// True once a write has failed; `error()` is the system's reason.
  bool failed() const { return failed_; }
  int error() const { return error_; }

 private:
  friend void OpenOutputIn(OutputBlock& block, int handle, char* storage, std::size_t size);

  void Attach(int handle, char* storage, std::size_t size);
  void AppendLarge(const char* data, std::size_t size);

  int handle_ = -1;
  std::unique_ptr<char[]> owned_;  ///< The block's memory when it is not the caller's.
  char* buffer_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  bool failed_ = false;
  int error_ = 0;
};

/// Writes `text` to `out` byte by byte through `put(at, byte)`, which stores
/// what the byte becomes (at most `most_per_byte` bytes) at `at` and returns
/// the end of what it stored. The block's room is checked once per piece of
/// kConvertedPiece bytes, not per byte; `most_per_byte` is at most 3, so a
/// piece fits the smallest block.
template <typename PutByte>
void AppendConverted(OutputBlock& out, std::string_view text, std::size_t most_per_byte,
                     PutByte put) {
  while (!text.empty()) {
    const std::string_view piece = text.substr(0, kConvertedPiece);
    text.remove_prefix(piece.size());
    char* const start = out.Reserve(most_per_byte * piece.size());
    char* at = start;
    for (const char c : piece) at = put(at, c);
    out.Advance(static_cast<std::size_t>(at - start));
  }
}

/// Standard output of the run, opened on first use.
OutputBlock& StandardOutput();

#endif  // ZARLO_OUTPUT_H_
