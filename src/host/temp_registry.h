#ifndef ZARLO_HOST_TEMP_REGISTRY_H_
#define ZARLO_HOST_TEMP_REGISTRY_H_

#include <atomic>
#include <cerrno>
#include <cstddef>

// The run's temporary names, for the hosts whose interrupt handler removes
// them (POSIX in a signal handler, Windows on the console handler's thread):
// fixed storage and lock-free flags, so that the handler takes no memory and
// no lock. A name is made only where it can be registered: Fits first, then
// the file, then Add.

namespace host {

template <typename Char, int kSlots, std::size_t kLength>
class TempRegistry {
 public:
  /// 0 when a name of `length` characters can be registered now; else the
  /// reason it cannot: too long for a slot, or every slot taken.
  int Fits(std::size_t length) const {
    if (length >= kLength) return ENAMETOOLONG;
    for (const Slot& slot : slots_)
      if (!slot.used.load()) return 0;
    return EMFILE;
  }

  /// Registers `name` (a name that Fits).
  void Add(const Char* name, std::size_t length) {
    for (Slot& slot : slots_) {
      if (slot.used.load()) continue;
      for (std::size_t i = 0; i < length; ++i) slot.name[i] = name[i];
      slot.name[length] = Char();
      slot.used.store(true);
      return;
    }
  }

  /// Forgets `name`, if it is registered.
  void Drop(const Char* name) {
    for (Slot& slot : slots_)
      if (slot.used.load() && Same(slot.name, name)) slot.used.store(false);
  }

  /// Calls `remove(name)` for every registered name and forgets it.
  template <typename Remove>
  void RemoveAll(Remove remove) {
    for (Slot& slot : slots_) {
      if (!slot.used.load()) continue;
      remove(slot.name);
      slot.used.store(false);
    }
  }

 private:
  struct Slot {
    std::atomic<bool> used{false};
    Char name[kLength];
  };

  static bool Same(const Char* a, const Char* b) {
    while (*a != Char() && *a == *b) ++a, ++b;
    return *a == *b;
  }

  Slot slots_[kSlots];
};

}  // namespace host

#endif  // ZARLO_HOST_TEMP_REGISTRY_H_
