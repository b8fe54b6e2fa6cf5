// Writes the seed corpus of the fuzz targets: a few readable cases per
// target, built here so that no binary file lives in the repository.
//
// Usage: zarlo_fuzz_seeds DIR  (creates DIR/area_scan, DIR/command_line,
// DIR/dos_path, DIR/scan_blocks)
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "list_model.h"

namespace {

// Header of an area-scan input: target, flags, nivel (LE), size skew.
std::string Header(int request, int flags, unsigned nivel, int skew) {
  // The braces build the string from single characters, so zero bytes count towards its length. A
  // skew of -20 is stored as 0xec.
  return std::string{static_cast<char>(request), static_cast<char>(flags),
                     static_cast<char>(nivel & 0xff), static_cast<char>(nivel >> 8),
                     static_cast<char>(skew)};
}

// Header of a scan-blocks input: target (0..4), console kind (0..3), nivel,
// read block, and the list, second list and echo blocks above the smallest.
std::string BlocksHeader(int target, int kind, unsigned nivel, unsigned read, unsigned list,
                         unsigned second, unsigned echo) {
  std::string header{static_cast<char>(target), static_cast<char>(kind)};
  // The scan-blocks target reads the values in this order from byte 2 on. A list value of 70 gives
  // a block of 240 + 70 = 310 bytes there.
  for (const unsigned value : {nivel, read, list, second, echo}) {
    header += static_cast<char>(value & 0xff);
    header += static_cast<char>(value >> 8);
  }
  return header;
}

void Write(const std::string& dir, int index, const std::string& bytes) {
  std::ofstream(dir + "/seed-" + std::to_string(index), std::ios::binary) << bytes;
}

// An ofstream creates no directory, so mkdir comes first. Its failure on an existing directory is
// ignored, and a second run overwrites the same seed names.
void WriteAll(const std::string& dir, const std::vector<std::string>& seeds) {
  ::mkdir(dir.c_str(), 0755);
  for (std::size_t i = 0; i < seeds.size(); ++i) Write(dir, static_cast<int>(i), seeds[i]);
}

std::string Join(const std::vector<std::string>& args) {
  std::string joined;
  // The separator is built by count, since a literal "\0" would convert to an empty string.
  // "/R=JFREQ" and "/D" join to 8 + 1 + 2 = 11 bytes.
  for (std::size_t i = 0; i < args.size(); ++i) joined += (i ? std::string(1, '\0') : "") + args[i];
  return joined;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string out = argv[1];
  ::mkdir(out.c_str(), 0755);

  const std::string three = EncodeArea({"Utilities", "C:\\PB\\UTIL.LST", "C:\\FILES\\UTIL", 10, 0}) +
                            EncodeArea({"", "C:\\PB\\GONE.LST", "C:\\FILES\\GONE", 0, 0}) +
                            EncodeArea({"CD-ROM", "D:\\CD.LST", "D:\\CD\\", 65534, 1});
  const std::string no_nul =
      EncodeArea({std::string(80, 'N'), std::string(80, 'L'), std::string(80, 'F'), 5, 0});
  WriteAll(out + "/area_scan",
           {Header(0, 0, 65535, 0), Header(0, 0, 65535, 0) + three,
            Header(1, 1, 65535, 0) + three, Header(2, 0, 11, 0) + three,
            Header(2, 2, 65535, 0) + three, Header(1, 0, 65535, 0) + no_nul,
            Header(0, 0, 65535, 0) + three.substr(0, 265),
            Header(0, 0, 65535, 10) + three, Header(0, 0, 65535, -20) + three});

  std::string long_lines;
  for (int i = 0; i < 12; ++i)
    long_lines += EncodeArea({std::string(80, static_cast<char>(0xdb)), std::string(80, 'L'),
                              std::string(80, 'F'), 65534, static_cast<std::int8_t>(i % 2)});
  WriteAll(out + "/scan_blocks",
           {BlocksHeader(0, 0, 65535, 0, 0, 0, 0) + three,
            BlocksHeader(1, 1, 65535, 266, 1, 2, 3) + three,
            BlocksHeader(2, 1, 65535, 1, 0, 0, 1) + long_lines,
            BlocksHeader(3, 2, 65535, 532, 70, 90, 0) + long_lines,
            BlocksHeader(4, 3, 65535, 4096, 17, 0, 240) + three + no_nul,
            BlocksHeader(2, 0, 11, 267, 255, 256, 257) + three + long_lines});

  WriteAll(out + "/command_line",
           {"", Join({"/N=10"}), Join({"/R=JFREQ", "/D"}), Join({"/r=xor", "a:\\lists\\x.lst"}),
            Join({"-n:-1", "/F"}), Join({"/N=65536", "/A=\\OUT.LST", "/R=XD"}),
            Join({"/N=10", "/?"}), Join({"--help"}), Join({"--VERSION"}), Join({"x", "/A"})});

  WriteAll(out + "/dos_path",
           {"\\REQUEST.LST", "C:\\PB\\FILECFG.PRO", "c:/pb/filecfg.pro", "\\..\\..\\etc\\passwd",
            "C:..\\..\\x", "\\files\\.\\SUB\\..\\sub\\area.txt", "D:\\X", "Q:", "relative\\name",
            "\\\\//\\\\", "", std::string(4096, '\\'), "\\" + std::string(300, 'A'),
            // Names of the tree that differ only in case or start like others.
            "\\request.LST", "\\MIXED", "C:\\PB\\FILECFG.pro", "c:\\pB\\filecfg.pro.old",
            "\\FILES\\SUB\\area.txt", "\\NEW.LST", "\\new.lst.old", "\\REQUEST.L",
            "\\ab", "C:\\ab.", "\\FILES.OLD\\..\\FILES\\SUB"});
  return 0;
}
