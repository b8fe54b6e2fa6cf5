#ifndef ZARLO_RUN_SETTINGS_H_
#define ZARLO_RUN_SETTINGS_H_

#include <cstdint>
#include <string>

/// `nivel` value that selects every area and the all-areas summary.
constexpr std::uint16_t kAllLevels = 65535;

/// The values the command line sets, with their defaults; alive for the whole run.
struct RunSettings {
  /// Areas whose level is strictly below this are listed; kAllLevels means "all areas".
  std::uint16_t nivel = kAllLevels;
  /// Target: 0 plain list (FrontDoor, MainDoor, ProUni), 1 JFreq, 2 XOR.
  std::int16_t request = 0;
  /// 1 saves the old list before it is rewritten; 0 (switch F) does not.
  std::int16_t NoBak = 1;
  /// 1 makes JFreq lines carry the area's level instead of 0.
  std::int16_t nivel_jfreq = 0;
  /// Name of the main list for targets 0 and 2, as a DOS path.
  std::string FreqSalida = "\\REQUEST.LST";
};

/// True when the old list is saved before it is rewritten (no switch F).
inline bool BackupsOn(const RunSettings& settings) { return settings.NoBak == 1; }

/// Values of `request`.
constexpr std::int16_t kTargetPlain = 0;
constexpr std::int16_t kTargetJfreq = 1;
constexpr std::int16_t kTargetXor = 2;

#endif  // ZARLO_RUN_SETTINGS_H_
