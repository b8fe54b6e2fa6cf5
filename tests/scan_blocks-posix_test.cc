// The whole scan with read and write blocks of chosen sizes, from the
// smallest a block may be upward, compared byte for byte with the tests'
// model of the lists and the echo (list_model.h).
//
// Every block, the one records are read into and each one lines are
// written to, lies in memory the test owns, fenced after its end, so a
// record read or a line, name or glyph written past a block's end is seen in
// every build, not only under AddressSanitizer.
//
// Why every line meets a block's end at every offset: the records come in
// runs of one shape, long enough that each run fills a whole block with its
// own lines in every output. In such a block the lines stand at 0, L, 2L, ...
// (L the line's length), so the room left where the block ends is
// (B - R) mod L above whatever room R the writer wants for a line. Block
// sizes B run through L consecutive values for every line length L, so that
// remainder takes every value, down to the last byte of the block.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "area_scan.h"
#include "list_model.h"
#include "output.h"
#include "shown_text.h"
#include "test_hooks.h"

namespace {

// The smallest block: a name of 80 glyphs of three UTF-8 bytes each.
constexpr std::size_t kSmallestBlock = 240;
// Block sizes swept one by one: wider than the longest line (a name of 80
// three-byte glyphs and its line feed).
constexpr std::size_t kSweep = 256;
// Bytes after each block that nothing may touch, beyond what a block can
// hold (a writer that runs past its block's end once goes on there with all
// it writes later), and their value, which no record and no UTF-8 text holds.
constexpr std::size_t kFence = 1024;
constexpr char kFenceByte = '\xfe';

// --- The records ---------------------------------------------------------

// CP437 bytes whose screen glyphs take one, two and three UTF-8 bytes; the
// control bytes among them (a line feed and an escape inside a name) show as
// their screen glyphs.
const std::vector<unsigned char> kGlyphs[3] = {
    {'A', 'z', '0', ' ', '~', '^', '\\'},
    {0x80, 0x81, 0xa4, 0xe1, 0xf8, 0xff},
    {0x01, 0x0a, 0x1b, 0x7f, 0xdb, 0xb0, 0x9e},
};

enum class Kind { kFile, kUtf8, kAscii, kCp437 };
constexpr Kind kKinds[] = {Kind::kFile, Kind::kUtf8, Kind::kAscii, Kind::kCp437};

host::StdoutKind HostKind(Kind kind) {
  switch (kind) {
    case Kind::kUtf8:
      return host::StdoutKind::kUtf8Terminal;
    case Kind::kAscii:
      return host::StdoutKind::kTerminal;
    case Kind::kCp437:
      return host::StdoutKind::kCp437Terminal;
    default:
      return host::StdoutKind::kRedirected;
  }
}

// How the model shows a text on each kind.
model::Shown ShownOn(Kind kind) {
  return kind == Kind::kUtf8 ? model::Shown::kUtf8 : kind == Kind::kAscii ? model::Shown::kAscii
                                                                          : model::Shown::kBytes;
}

// One shape of record: text lengths (80: no NUL), the kind of glyphs in the
// name (0: all three kinds in turn), a level and a type.
struct Shape {
  int name_length, glyphs, listpath_length, filepath_length;
  std::uint16_t level;
  unsigned char type;
};

// The bytes of one name: `length` glyphs of the shape's kind.
std::string NameBytes(const Shape& s) {
  std::string bytes;
  for (int i = 0; i < s.name_length; ++i) {
    const std::vector<unsigned char>& set = kGlyphs[s.glyphs == 0 ? i % 3 : s.glyphs - 1];
    bytes += static_cast<char>(set[static_cast<std::size_t>(i + s.name_length) % set.size()]);
  }
  return bytes;
}

// Path bytes: any byte but NUL passes to a list as it is.
std::string PathBytes(int length, int seed) {
  static const char kBytes[] = "C:\\PB\\Dir\xa4\x80\x1b\x7f.BBS_~^";
  std::string bytes;
  for (int i = 0; i < length; ++i) bytes += kBytes[(i * 7 + seed) % (sizeof kBytes - 1)];
  return bytes;
}

// One record: each text at its offset and, after its NUL, bytes the scan
// must not read; every field the scan does not consult filled too.
std::string Record(const std::string& name, const std::string& listpath,
                   const std::string& filepath, std::uint16_t level, unsigned char type) {
  std::string record(266, '\x5a');
  const auto put_text = [&](std::size_t offset, const std::string& text) {
    std::memcpy(&record[offset], text.data(), text.size());
    if (text.size() < 80) record[offset + text.size()] = '\0';
  };
  put_text(0, name);
  put_text(80, listpath);
  put_text(160, filepath);
  record[240] = static_cast<char>(level & 0xff);
  record[241] = static_cast<char>(level >> 8);
  record[246] = static_cast<char>(type);
  return record;
}

enum Target { kPlain, kJfreq, kJfreqLevels, kXor, kXorOneStream, kTargets };

RunSettings Settings(Target target) {
  RunSettings settings;
  settings.request = target == kPlain ? kTargetPlain
                     : target == kXor || target == kXorOneStream ? kTargetXor
                                                                 : kTargetJfreq;
  settings.nivel_jfreq = target == kJfreqLevels ? 1 : 0;
  return settings;
}

// The same target as the model knows it.
model::Switches SwitchesOf(Target target) {
  model::Switches switches;
  switches.target = target == kPlain                        ? model::Target::kPlain
                    : target == kXor || target == kXorOneStream ? model::Target::kXor
                                                                : model::Target::kJfreq;
  switches.levels = target == kJfreqLevels;
  return switches;
}

// What a scan must write.
struct Written {
  std::string file, list, second, echo;
  void Add(const std::string& record_bytes, const std::string& list_line, bool to_second,
           const std::string& echo_line) {
    file += record_bytes;
    (to_second ? second : list) += list_line;
    echo += echo_line;
  }
};

// The lines one shape gives for a target and a console kind.
struct Lines {
  std::string record, list, echo;
  bool second = false;
};

Lines LinesOf(const Shape& s, Target target, Kind kind, int seed) {
  Lines lines;
  lines.record = Record(NameBytes(s), PathBytes(s.listpath_length, seed),
                        PathBytes(s.filepath_length, seed + 3), s.level, s.type);
  const model::Expected want = model::Expect(lines.record, SwitchesOf(target), ShownOn(kind));
  lines.echo = want.echo;
  lines.list = want.all;
  lines.second = target == kXor && !want.second.empty();
  return lines;
}

// Shapes for every text length 0..80 of each field, every name length 1..80
// with each kind of glyph, every width of level and types zero and not.
std::vector<Shape> AllShapes() {
  // One to five digits: 0..9, 10..90, 100..820, 1000..3160, 10000..65200.
  static const unsigned kLevelBase[] = {0, 10, 100, 1000, 10000};
  static const unsigned kLevelStep[] = {0, 1, 9, 27, 690};
  std::vector<Shape> shapes;
  for (int glyphs = 0; glyphs < 4; ++glyphs) {
    for (int k = 0; k <= 80; ++k) {
      // The longest JFreq line among them: both paths of 80 bytes, five digits.
      const int width = (k + glyphs + 4) % 5;
      Shape s;
      s.name_length = 1 + (k + 20 * glyphs) % 80;
      s.glyphs = glyphs;
      s.filepath_length = k;
      s.listpath_length = (k + 40 * glyphs) % 81;
      s.level = static_cast<std::uint16_t>(kLevelBase[width] +
                                           (width == 0 ? k % 10 : k * kLevelStep[width]));
      s.type = (k + glyphs) % 2 != 0 ? static_cast<unsigned char>(0x80 | k) : 0;
      shapes.push_back(s);
    }
  }
  return shapes;
}

// Records the scan must skip: an empty name over filled fields, and a
// level that is not below the default limit.
void AddSkipped(Written& w, const Shape& s, int seed) {
  w.file += Record(std::string(), PathBytes(20, seed), PathBytes(s.filepath_length, seed), 5, 1);
  w.file += Record(NameBytes(s), PathBytes(9, seed), PathBytes(30, seed), 65535, 0);
}

// --- The files and blocks --------------------------------------------------

// A scratch file that is emptied before each use and read back whole.
class Scratch {
 public:
  Scratch() {
    char name[] = "/tmp/zarlo-blocks-XXXXXX";
    fd_ = ::mkstemp(name);
    if (fd_ < 0) throw std::runtime_error("mkstemp");
    ::unlink(name);
  }
  ~Scratch() { ::close(fd_); }
  int fd() const { return fd_; }
  void Reset(const std::string& bytes = std::string()) {
    if (::ftruncate(fd_, 0) != 0 ||
        (!bytes.empty() && ::pwrite(fd_, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) ||
        ::lseek(fd_, 0, SEEK_SET) != 0)
      throw std::runtime_error("cannot reset a scratch file");
  }
  std::string Bytes() const {
    std::string bytes(static_cast<std::size_t>(::lseek(fd_, 0, SEEK_END)), '\0');
    if (!bytes.empty() && ::pread(fd_, &bytes[0], bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("cannot read a scratch file");
    return bytes;
  }

 private:
  int fd_ = -1;
};

// Empty when `got` is `want`; otherwise where they part, briefly.
std::string Difference(const std::string& got, const std::string& want) {
  if (got == want) return std::string();
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  const auto around = [&](const std::string& text) {
    const std::size_t from = at < 20 ? 0 : at - 20;
    return ::testing::PrintToString(text.substr(from, 40));
  };
  return "byte " + std::to_string(at) + " of " + std::to_string(want.size()) + " (" +
         std::to_string(got.size()) + " written): " + around(got) + " where " + around(want) +
         " was due";
}

// An output block of `size` bytes in fenced memory, on a scratch file, for
// up to `total` bytes of output.
class FencedBlock {
 public:
  void Open(std::size_t size, std::size_t total) {
    file_.Reset();
    memory_.assign(size + total + kFence, kFenceByte);
    size_ = size;
    OpenOutputIn(block_, file_.fd(), memory_.data(), size);
  }
  OutputBlock& block() { return block_; }
  // Empty when the block wrote `want` and nothing past its end; otherwise
  // what went wrong, briefly.
  std::string Check(const std::string& want) {
    block_.Flush();
    for (std::size_t i = size_; i < memory_.size(); ++i)
      if (memory_[i] != kFenceByte)
        return "written past the end of a block of " + std::to_string(size_) + " bytes, at +" +
               std::to_string(i - size_);
    return Difference(file_.Bytes(), want);
  }

 private:
  Scratch file_;
  std::vector<char> memory_;
  std::size_t size_ = 0;
  OutputBlock block_;
};

struct Outputs {
  FencedBlock list, second, echo;
};

// The block the scan reads records into, fenced the same way, with room
// after it for a whole file read past its end.
class FencedRecords {
 public:
  area_file* Open(std::size_t read_bytes, std::size_t file_bytes) {
    size_ = std::max<std::size_t>(read_bytes / 266, 1) * 266;
    records_.assign((size_ + file_bytes + kFence) / 266 + 1, area_file{});
    std::memset(records_.data(), kFenceByte, records_.size() * 266);
    return records_.data();
  }
  // Empty when nothing was read past the block's end.
  std::string Check() const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(records_.data());
    for (std::size_t i = size_; i < records_.size() * 266; ++i)
      if (bytes[i] != static_cast<unsigned char>(kFenceByte))
        return "read past the end of a block of " + std::to_string(size_) + " bytes, at +" +
               std::to_string(i - size_);
    return std::string();
  }

 private:
  std::vector<area_file> records_;
  std::size_t size_ = 0;
};

// Runs the scan on `w.file` with the given sizes and compares what it wrote.
void ScanAndCompare(const Written& w, Target target, Kind kind, std::size_t read_bytes,
                    std::size_t write_bytes, Scratch& input, Outputs& out) {
  input.Reset(w.file);
  // Each output a block of its own size: their ends never coincide.
  const std::size_t lists = w.list.size() + w.second.size();
  out.list.Open(write_bytes, lists);
  out.second.Open(write_bytes + 1, lists);
  out.echo.Open(write_bytes + 2, w.echo.size());
  ScanStreams streams;
  streams.fp1 = input.fd();
  streams.fp1_final = static_cast<std::int64_t>(w.file.size());
  streams.fp2 = &out.list.block();
  streams.fp3 = target == kXorOneStream ? &out.list.block() : &out.second.block();
  streams.echo = &out.echo.block();
  streams.echo_kind = HostKind(kind);
  FencedRecords records;
  area_file* const block = records.Open(read_bytes, w.file.size());
  const ScanResult result = ScanAreasInBlock(streams, Settings(target), read_bytes, block);
  const std::string where = "target " + std::to_string(target) + ", console " +
                            std::to_string(static_cast<int>(kind)) + ", read block " +
                            std::to_string(read_bytes) + ", write block " + std::to_string(write_bytes);
  ASSERT_EQ(records.Check(), "") << where;
  ASSERT_EQ(result.records, static_cast<std::int64_t>(w.file.size() / 266)) << where;
  ASSERT_EQ(out.echo.Check(w.echo), "") << "echo, " << where;
  if (target == kXorOneStream) {
    ASSERT_EQ(out.list.Check(w.list + w.second), "") << "list, " << where;
  } else {
    ASSERT_EQ(out.list.Check(w.list), "") << "list, " << where;
    ASSERT_EQ(out.second.Check(w.second), "") << "second list, " << where;
  }
}

// Read blocks of less than a record (one record is read), of whole records
// and of whole records and some bytes.
constexpr std::size_t kReadSizes[] = {1, 266, 267, 531, 532, 1330, 4096, 65536};

// One test per target, so that they run side by side.
class ScanBlocksPerTarget : public ::testing::TestWithParam<Target> {};

TEST_P(ScanBlocksPerTarget, EveryLineMeetsABlockEndAtEveryOffset) {
  const Target target = GetParam();
  const auto t = static_cast<std::size_t>(target);
  const std::vector<Shape> shapes = AllShapes();
  Scratch input;
  Outputs out;
  for (std::size_t step = 0; step < kSweep; ++step) {
    const std::size_t block = kSmallestBlock + step;
    // Each block size meets every console kind, and each kind every target.
    const Kind kind = kKinds[(t + step) % 4];
    const std::size_t read_bytes = kReadSizes[(t * 3 + step) % 8];
    Written w;
    int seed = 0;
    // Line kinds whose runs this scan already has: a line's length and the
    // lengths of its texts, which decide how far a writer touches memory.
    std::set<std::array<std::size_t, 4>> runs;
    for (const Shape& s : shapes) {
      const Lines lines = LinesOf(s, target, kind, ++seed);
      // Names of one- and two-byte glyphs only once: the others make every
      // name length and line length in runs.
      std::size_t copies = 1;
      if (s.glyphs == 0 || s.glyphs == 3) {
        const std::array<std::size_t, 4> kinds_of_line[] = {
            {0, lines.list.size(), static_cast<std::size_t>(s.filepath_length),
             static_cast<std::size_t>(s.listpath_length)},
            {1, lines.echo.size(), static_cast<std::size_t>(s.name_length), 0}};
        // A run long enough to fill a whole block of its own in each output
        // whose lines this block size still has to meet (step < length).
        for (const auto& line : kinds_of_line) {
          const std::size_t length = line[1];
          if (step < length && runs.insert(line).second)
            copies = std::max(copies, 2 * ((block + 2) / length + 1) + 1);
        }
      }
      for (std::size_t i = 0; i < copies; ++i) w.Add(lines.record, lines.list, lines.second, lines.echo);
      AddSkipped(w, s, seed);
    }
    ScanAndCompare(w, target, kind, read_bytes, block, input, out);
    if (HasFatalFailure()) return;
  }
}

std::string TargetName(const ::testing::TestParamInfo<Target>& info) {
  static const char* const kNames[] = {"Plain", "Jfreq", "JfreqLevels", "Xor", "XorOneStream"};
  return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(Targets, ScanBlocksPerTarget,
                         ::testing::Values(kPlain, kJfreq, kJfreqLevels, kXor, kXorOneStream),
                         TargetName);

// Larger blocks, as the hosts have them, with every shape a few times.
TEST(ScanBlocks, LargerBlocks) {
  const std::vector<Shape> shapes = AllShapes();
  Scratch input;
  Outputs out;
  std::size_t turn = 0;
  for (const std::size_t block : {497, 511, 512, 513, 1000, 1024, 4095, 4096, 65536}) {
    for (int t = 0; t < kTargets; ++t) {
      {
        const auto target = static_cast<Target>(t);
        const Kind kind = kKinds[turn++ % 4];
        Written w;
        int seed = 0;
        for (int round = 0; round < 3; ++round) {
          for (const Shape& s : shapes) {
            const Lines lines = LinesOf(s, target, kind, ++seed);
            w.Add(lines.record, lines.list, lines.second, lines.echo);
          }
        }
        ScanAndCompare(w, target, kind, block * 3, block, input, out);
        if (HasFatalFailure()) return;
      }
    }
  }
}

// FILECFG.PRO arriving in pieces of every size (a pipe): records whose
// bytes come in several reads are read whole.
TEST(ScanBlocks, ReadsThatEndAnywhereInARecord) {
  const std::vector<Shape> shapes = AllShapes();
  Written w;
  int seed = 0;
  for (const Shape& s : shapes) {
    const Lines lines = LinesOf(s, kJfreqLevels, Kind::kFile, ++seed);
    w.Add(lines.record, lines.list, lines.second, lines.echo);
  }
  for (const std::size_t read_bytes : {1, 266, 532, 2660}) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    // Each piece is written once the last is read, so each read gets one.
    std::thread writer([&] {
      std::size_t at = 0, piece = 1;
      while (at < w.file.size()) {
        const std::size_t size = std::min(piece, w.file.size() - at);
        if (::write(pipe_ends[1], w.file.data() + at, size) != static_cast<ssize_t>(size)) break;
        at += size;
        piece = piece % 397 + 1;
        int unread = 0;
        while (::ioctl(pipe_ends[0], FIONREAD, &unread) == 0 && unread > 0) std::this_thread::yield();
      }
      ::close(pipe_ends[1]);
    });
    Outputs out;
    out.list.Open(kSmallestBlock, w.list.size());
    out.echo.Open(kSmallestBlock + 1, w.echo.size());
    ScanStreams streams;
    streams.fp1 = pipe_ends[0];
    streams.fp1_final = static_cast<std::int64_t>(w.file.size());
    streams.fp2 = &out.list.block();
    streams.fp3 = &out.list.block();
    streams.echo = &out.echo.block();
    FencedRecords records;
    area_file* const block = records.Open(read_bytes, w.file.size());
    const ScanResult result = ScanAreasInBlock(streams, Settings(kJfreqLevels), read_bytes, block);
    writer.join();
    ::close(pipe_ends[0]);
    EXPECT_EQ(records.Check(), "") << read_bytes;
    EXPECT_EQ(result.records, static_cast<std::int64_t>(shapes.size())) << read_bytes;
    EXPECT_FALSE(result.read_failed) << read_bytes;
    EXPECT_EQ(out.list.Check(w.list), "") << read_bytes;
    EXPECT_EQ(out.echo.Check(w.echo), "") << read_bytes;
  }
}

// A file that ends before its measured size (it shrank), cut at every byte
// of a record and read in blocks of one record and more: the scan lists the
// whole records before the cut and ends there.
TEST(ScanBlocks, AFileCutShortEndsAtItsLastWholeRecord) {
  const std::vector<Shape> shapes = AllShapes();
  std::vector<Lines> lines;
  std::string file;
  for (int i = 0; i < 6; ++i) {
    lines.push_back(LinesOf(shapes[static_cast<std::size_t>(i) * 50], kPlain, Kind::kFile, i));
    file += lines.back().record;
  }
  Scratch input;
  Outputs out;
  for (const std::size_t read_bytes : {266, 532, 1330}) {
    for (std::size_t cut = 2 * 266; cut <= 3 * 266; ++cut) {
      input.Reset(file.substr(0, cut));
      out.list.Open(kSmallestBlock, file.size());
      out.echo.Open(kSmallestBlock, file.size());
      ScanStreams streams;
      streams.fp1 = input.fd();
      streams.fp1_final = static_cast<std::int64_t>(file.size());
      streams.fp2 = &out.list.block();
      streams.fp3 = &out.list.block();
      streams.echo = &out.echo.block();
      FencedRecords records;
      area_file* const block = records.Open(read_bytes, file.size());
      const ScanResult result = ScanAreasInBlock(streams, Settings(kPlain), read_bytes, block);
      const std::size_t whole = cut / 266;
      std::string list, echo;
      for (std::size_t i = 0; i < whole; ++i) {
        list += lines[i].list;
        echo += lines[i].echo;
      }
      const std::string where = "cut at " + std::to_string(cut) + ", read block " + std::to_string(read_bytes);
      EXPECT_EQ(records.Check(), "") << where;
      EXPECT_EQ(result.records, static_cast<std::int64_t>(whole)) << where;
      EXPECT_FALSE(result.read_failed) << where;
      EXPECT_EQ(out.list.Check(list), "") << where;
      EXPECT_EQ(out.echo.Check(echo), "") << where;
    }
  }
}

// Texts from outside the program (paths in messages), names longer than a
// record holds, and formatted texts, shown for each console kind in blocks
// of every size: runs of one text, as the lines above.
TEST(ScanBlocks, ShownTextsMeetABlockEndAtEveryOffset) {
  // Every class of byte: printable ASCII, a blank, control bytes, DEL, CP437.
  const std::string bytes = std::string("a \x01\x1b\x7f\x80\xa4\xdb\x1f ~Z", 12);
  enum Writer { kOutside, kName, kFormat };
  FencedBlock out;
  for (const int length : {1, 2, 79, 80, 81, 159, 160, 161, 254}) {
    std::string text;
    for (int i = 0; i < length; ++i) text += bytes[static_cast<std::size_t>(i * 5) % bytes.size()];
    const std::string name = NameBytes(Shape{length, 0, 0, 0, 0, 0});
    for (const Kind kind : kKinds) {
      const std::string outside = model::ShownOutside(text, ShownOn(kind));
      for (const Writer writer : {kOutside, kName, kFormat}) {
        const std::string shown = writer == kName     ? model::ShownName(name, ShownOn(kind))
                                  : writer == kFormat ? "[" + outside + "|-12345]"
                                                      : outside;
        for (std::size_t block = kSmallestBlock; block < kSmallestBlock + shown.size() + 1; ++block) {
          out.Open(block, 3 * block + 3 * shown.size());
          std::string expected;
          for (std::size_t i = 0; i < 2 * (block / shown.size() + 1) + 1; ++i) {
            if (writer == kName)
              ShowName(out.block(), name, HostKind(kind));
            else if (writer == kFormat)
              Print(out.block(), "[%s|%d]", {FormatArg::Outside(text), -12345}, HostKind(kind));
            else
              ShowOutside(out.block(), text, HostKind(kind));
            expected += shown;
          }
          ASSERT_EQ(out.Check(expected), "") << "writer " << writer << ", length " << length
                                          << ", console " << static_cast<int>(kind) << ", block "
                                          << block;
        }
      }
    }
  }
}

}  // namespace
