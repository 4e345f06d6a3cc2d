// A module for the loader's tests that exports functions but no InitApp.

extern "C" int ExitApp() {
  return 1;
}
extern "C" int InitApplication() {
  return 1;
}
