// Runs the sandbox target's listings of its deep chain with the chain's top lengthened byte by
// byte over one level of the chain, so that the system's limit falls at every place within a
// level once: in the middle of a name, on a separator, and one byte after a directory's name
// (a directory the engine can name but not read). The target's root has a fixed length, so
// this holds on every machine, whatever its temporary folder is called.

#include <cstdio>

#include "SandboxDeepChain.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv) {
  LLVMFuzzerInitialize(&argc, &argv);
  for (std::size_t extra = 0; extra < kDeepChainPeriod; ++extra) {
    SandboxDeepChainLonger(extra);
  }
  std::printf("the deep chain's listings passed at %zu lengths\n", kDeepChainPeriod);
  return 0;
}
