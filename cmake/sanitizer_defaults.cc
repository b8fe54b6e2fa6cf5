// Linked into the two programs in sanitizer builds only. The leak check at
// exit needs to open /proc, which fails in the end-to-end runs that limit the
// number of open files, and a run-once program leaves its memory to the
// process end anyway; every other check stays on. The test executables keep
// the leak check.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
