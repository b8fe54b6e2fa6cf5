/*
 * Tables the answers of RefusalOf, which reduces a set of facts about the output files to a single
 * Refusal. With() builds the facts of a row, and two flags beside them say whether the run has a
 * second list and whether it makes backups. The facts are plain booleans, so no row needs real
 * files or another user. Rows with two facts that would each refuse fix which check comes first.
 */
#include <gtest/gtest.h>

#include "run.h"

namespace {

// One fact set, with the facts named in `set` true (or, for the two that
// are true by default, false).
enum Fact {
  kListIsInput,
  kSecondIsInput,
  kListNamesBackup,
  kOldList,
  kBackupNotFollowed,
  kBackupNotCreatable,
  kSecondSharesList,
  kSecondNamesBackup,
  kSecondIsListFile,
  kSecondIsBackupFile,
  kListForeign,
  kSecondForeign,
  kBackupForeign,
};

OutputFacts With(std::initializer_list<Fact> set) {
  OutputFacts facts;
  for (const Fact fact : set) {
    // A new Fact needs a case here; without one it would leave the facts at their defaults, and
    // its rows would test nothing.
    switch (fact) {
      case kListIsInput: facts.list_is_input = true; break;
      case kSecondIsInput: facts.second_is_input = true; break;
      case kListNamesBackup: facts.list_names_backup = true; break;
      case kOldList: facts.old_list = true; break;
      case kBackupNotFollowed: facts.backup_followed = false; break;
      case kBackupNotCreatable: facts.backup_creatable = false; break;
      case kSecondSharesList: facts.second_shares_list = true; break;
      case kSecondNamesBackup: facts.second_names_backup = true; break;
      case kSecondIsListFile: facts.second_is_list_file = true; break;
      case kSecondIsBackupFile: facts.second_is_backup_file = true; break;
      case kListForeign: facts.list_foreign = true; break;
      case kSecondForeign: facts.second_foreign = true; break;
      case kBackupForeign: facts.backup_foreign = true; break;
    }
  }
  return facts;
}

// The order the rows fix: either list being the area file comes before the list leading to the
// backup, and the second list being the area file also comes before a foreign main list. Foreign
// lists come before the backup check too. That check in turn precedes the second list being the
// main one's file: kListNamesBackup with kSecondIsListFile gives kBackup, not kSecondList.
TEST(RefusalOf, EachCheckInItsOrder) {
  const struct {
    const char* what;
    OutputFacts facts;
    // With xor_target false, facts about the second list must not refuse. With backups false,
    // facts about the backup must not, yet a foreign list or a second list that is the main one's
    // file still does. Two facts depend on others: kBackupNotCreatable refuses only together with
    // kOldList, and kSecondSharesList excuses kSecondIsListFile but not kSecondIsInput.
    bool xor_target, backups;
    Refusal refusal;
  } cases[] = {
      {"nothing in the way", With({kOldList}), true, true, Refusal::kNone},
      {"the list is the area file", With({kListIsInput, kListNamesBackup}), true, true,
       Refusal::kList},
      {"the second list is the area file", With({kSecondIsInput, kListNamesBackup}), true, true,
       Refusal::kSecondList},
      {"only XOR has a second list", With({kSecondIsInput}), false, true, Refusal::kNone},
      {"the list leads to the backup", With({kListNamesBackup, kSecondIsListFile}), true, true,
       Refusal::kBackup},
      {"the list leads to the backup, no backups", With({kListNamesBackup}), false, false,
       Refusal::kNone},
      {"a backup link that may not be followed", With({kBackupNotFollowed}), false, true,
       Refusal::kBackup},
      {"the same link, no backups", With({kBackupNotFollowed}), false, false, Refusal::kNone},
      {"a backup that cannot be made", With({kOldList, kBackupNotCreatable}), false, true,
       Refusal::kBackup},
      {"a backup that cannot be made, no old list", With({kBackupNotCreatable}), false, true,
       Refusal::kNone},
      {"the second list leads to the backup", With({kSecondNamesBackup}), true, true,
       Refusal::kSecondList},
      {"the same, no backups", With({kSecondNamesBackup}), true, false, Refusal::kNone},
      {"the second list is the main one's file", With({kSecondIsListFile}), true, false,
       Refusal::kSecondList},
      {"the second list is the backup's file", With({kSecondIsBackupFile}), true, true,
       Refusal::kSecondList},
      {"the same, no backups", With({kSecondIsBackupFile}), true, false, Refusal::kNone},
      {"both lists share one name", With({kSecondSharesList, kSecondIsListFile}), true, true,
       Refusal::kNone},
      {"a shared name is still not the area file",
       With({kSecondSharesList, kSecondIsInput}), true, true, Refusal::kSecondList},
      {"another user's list in a shared directory", With({kListForeign, kListNamesBackup}), true,
       true, Refusal::kList},
      {"the same, no backups", With({kListForeign}), false, false, Refusal::kList},
      {"the area file as second list before a foreign list",
       With({kListForeign, kSecondIsInput}), true, true, Refusal::kSecondList},
      {"another user's second list", With({kSecondForeign, kListNamesBackup}), true, true,
       Refusal::kSecondList},
      {"only XOR has a second list to refuse", With({kSecondForeign}), false, true,
       Refusal::kNone},
      {"another user's backup", With({kBackupForeign}), false, true, Refusal::kBackup},
      {"the same, no backups", With({kBackupForeign}), false, false, Refusal::kNone},
  };
  // EXPECT_EQ lets the remaining rows run after a mismatch, and c.what tells which row failed.
  for (const auto& c : cases)
    EXPECT_EQ(RefusalOf(c.facts, c.xor_target, c.backups), c.refusal) << c.what;
}

}  // namespace
