// A module for the loader's tests that links a library (hexmor_test_needed) the loader cannot
// find.

extern "C" int NeededAnswer();

extern "C" int InitApp() {
  return NeededAnswer();
}
