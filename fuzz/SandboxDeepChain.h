// The sandbox target's deep chain at every distance from the system's limit, for the test that
// runs its listings there (SandboxChainLengths.cpp; POSIX, where the chain is made).
#pragma once

#include <cstddef>

// One level of the chain: a separator and a 200-byte name.
constexpr std::size_t kDeepChainPeriod = 201;

// Lengthens the name of the chain's top to "deep" and `extra` dashes (0 to 251; 0 is where the
// target keeps it), so that every name in the chain is `extra` bytes longer than there, then
// runs the chain's recursive listings in every form against the model. A finding aborts, as
// under the fuzzer.
void SandboxDeepChainLonger(std::size_t extra);
