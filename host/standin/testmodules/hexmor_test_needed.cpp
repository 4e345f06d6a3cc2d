// A library the module hexmor_test_needs_library links, built into a folder of its own where
// the loader does not look: loading that module fails for want of this library.

extern "C"
#if defined(_WIN32)
    __declspec(dllexport)
#endif
        int NeededAnswer() {
  return 1;
}
