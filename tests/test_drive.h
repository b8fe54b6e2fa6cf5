#ifndef ZARLO_TESTS_TEST_DRIVE_H_
#define ZARLO_TESTS_TEST_DRIVE_H_

#include <string>

/// Windows only: a drive letter whose root the test has to itself, for
/// end-to-end runs that write to the root of the current drive. The letters
/// come from ZARLO_TEST_DRIVES (e.g. "FGH"), each mapped to an empty
/// directory beforehand (under wine: links in $WINEPREFIX/dosdevices). A lock
/// file held open without sharing keeps other test processes off the drive;
/// the drive is emptied when taken and when given back.
class ScopedTestDrive {
 public:
  ScopedTestDrive();
  ~ScopedTestDrive();
  ScopedTestDrive(const ScopedTestDrive&) = delete;
  ScopedTestDrive& operator=(const ScopedTestDrive&) = delete;

  /// Upper-case drive letter.
  char letter() const { return letter_; }
  /// The drive's root as "F:/".
  std::string root() const { return std::string(1, letter_) + ":/"; }

 private:
  char letter_ = '\0';
  void* lock_ = nullptr;
};

#endif  // ZARLO_TESTS_TEST_DRIVE_H_
