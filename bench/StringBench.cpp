// String edits, splitting, joining and comparison against hand-written single-pass code (the
// floor) and the C library; Python's own string methods on the same data are timed by
// string_peer.py in the same run. Each case is one paired benchmark (counters floor_ns,
// ours_ns, ours_x): the library and its floor called in turn.
//
//   string/ReplaceSubstring  "ab" => "xyz", every occurrence, in 10 MB holding a million
//   string/ReplaceAnyOf      every byte of "ab" => "xyz" in the same 10 MB
//   string/SplitString       a million comma-separated pieces
//   string/JoinStrings       the same million pieces, joined with ","
//   string/CompareText       two 1 KB strings equal but for letter case, ignoreCase set;
//                            the floor is strcasecmp(3)
//
// The in-place edits work on a fresh copy of the text each time, made with the clock stopped;
// their floors do the same job the same way: build the result from the text in one pass, then
// swap it into the text (so the old text is freed inside the timing in both).

#include <benchmark/benchmark.h>
#include <strings.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "BenchSupport.h"
#include "StringCompare.h"
#include "StringEdit.h"
#include "StringSplit.h"

namespace {

constexpr int kOccurrences = 1'000'000;
constexpr int kPieces = 1'000'000;
constexpr std::size_t kCompareLength = 1024;

// 10 MB: "ab" and eight other letters, a million times.
std::string MakeEditText() {
  std::string text;
  text.reserve(static_cast<std::size_t>(kOccurrences) * 10);
  for (int i = 0; i < kOccurrences; ++i) {
    text += "abcdefghij";
  }
  return text;
}

// A million pieces of 5 to 9 characters.
std::vector<std::string> MakePieces() {
  std::vector<std::string> pieces;
  pieces.reserve(kPieces);
  for (int i = 0; i < kPieces; ++i) {
    pieces.push_back("item" + std::to_string(i % 100000));
  }
  return pieces;
}

// Letters in a fixed pseudo-random order, lower case; `upper` gives the same in upper case.
std::string MakeCompareText(bool upper) {
  std::string text;
  unsigned state = 12345;
  for (std::size_t i = 0; i < kCompareLength; ++i) {
    state = state * 1103515245u + 12345u;
    const char letter = static_cast<char>('a' + (state >> 16) % 26);
    text += upper ? static_cast<char>(letter - 'a' + 'A') : letter;
  }
  return text;
}

const std::string g_EditText = MakeEditText();
const std::vector<std::string> g_Pieces = MakePieces();
const std::string g_Joined = JoinStrings(g_Pieces, ",");
const std::string g_Lower = MakeCompareText(false);
const std::string g_Upper = MakeCompareText(true);

// --- the floors: plain single-pass code written for the one job ---
// Kept out of line and opaque to the optimizer, like the library's functions, so that the
// compiler cannot specialize them for the benchmark's constant arguments (a three-byte
// replacement copied without a call, a two-byte compare inlined). GCC says so with noipa;
// clang has no such attribute and keeps them out of line (noinline) only.
#if defined(__clang__)
#define BENCH_OPAQUE [[gnu::noinline]]
#else
#define BENCH_OPAQUE [[gnu::noipa]]
#endif

BENCH_OPAQUE std::string HandReplace(std::string_view text, std::string_view search,
                                     std::string_view replacement) {
  // Sized for the text alone: a single pass does not know the number of occurrences.
  std::string result;
  result.reserve(text.size());
  std::size_t copied = 0;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  const char* at = begin;
  while (at + search.size() <= end) {
    at = static_cast<const char*>(std::memchr(at, search[0], static_cast<std::size_t>(end - at)));
    if (at == nullptr || at + search.size() > end) {
      break;
    }
    if (std::memcmp(at, search.data(), search.size()) == 0) {
      const auto position = static_cast<std::size_t>(at - begin);
      result.append(begin + copied, position - copied);
      result.append(replacement);
      copied = position + search.size();
      at += search.size();
    } else {
      ++at;
    }
  }
  result.append(begin + copied, text.size() - copied);
  return result;
}

BENCH_OPAQUE std::string HandReplaceAnyOf(std::string_view text, std::string_view characters,
                                          std::string_view replacement) {
  std::array<bool, 256> member{};
  for (const char c : characters) {
    member[static_cast<unsigned char>(c)] = true;
  }
  std::string result;
  result.reserve(text.size());
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (member[static_cast<unsigned char>(text[i])]) {
      result.append(text.data() + run, i - run);
      result.append(replacement);
      run = i + 1;
    }
  }
  result.append(text.data() + run, text.size() - run);
  return result;
}

BENCH_OPAQUE std::vector<std::string> HandSplit(std::string_view text, char delimiter) {
  std::vector<std::string> pieces;
  pieces.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), delimiter)) + 1);
  const char* at = text.data();
  const char* const end = at + text.size();
  while (const void* found = std::memchr(at, delimiter, static_cast<std::size_t>(end - at))) {
    const char* stop = static_cast<const char*>(found);
    pieces.emplace_back(at, stop);
    at = stop + 1;
  }
  pieces.emplace_back(at, end);
  return pieces;
}

BENCH_OPAQUE std::string HandJoin(const std::vector<std::string>& parts,
                                  std::string_view separator) {
  std::size_t total = parts.empty() ? 0 : separator.size() * (parts.size() - 1);
  for (const std::string& part : parts) {
    total += part.size();
  }
  std::string result;
  result.reserve(total);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      result.append(separator);
    }
    result.append(parts[i]);
  }
  return result;
}

// --- benchmarks: each operation paired with its floor, called in turn ---

std::string g_Work;  // the text an in-place edit works on, a fresh copy before every call

void CopyText() {
  g_Work = g_EditText;
}

void BM_ReplaceSubstring(benchmark::State& state) {
  NBench::RunPaired(state,
                    {{"floor",
                      [] {
                        std::string result = HandReplace(g_Work, "ab", "xyz");
                        g_Work.swap(result);
                      },
                      CopyText},
                     {"ours", [] { ReplaceSubstring(g_Work, "ab", "xyz", true); }, CopyText}},
                    1);
}

void BM_ReplaceAnyOf(benchmark::State& state) {
  NBench::RunPaired(state,
                    {{"floor",
                      [] {
                        std::string result = HandReplaceAnyOf(g_Work, "ab", "xyz");
                        g_Work.swap(result);
                      },
                      CopyText},
                     {"ours", [] { ReplaceAnyOf(g_Work, "ab", "xyz"); }, CopyText}},
                    1);
}

void BM_SplitString(benchmark::State& state) {
  NBench::RunPaired(state,
                    {{"floor", [] { benchmark::DoNotOptimize(HandSplit(g_Joined, ',')); }},
                     {"ours", [] { benchmark::DoNotOptimize(SplitString(g_Joined, ",")); }}},
                    1);
}

void BM_JoinStrings(benchmark::State& state) {
  NBench::RunPaired(state,
                    {{"floor", [] { benchmark::DoNotOptimize(HandJoin(g_Pieces, ",")); }},
                     {"ours", [] { benchmark::DoNotOptimize(JoinStrings(g_Pieces, ",")); }}},
                    1);
}

void BM_CompareText(benchmark::State& state) {
  NBench::RunPaired(
      state,
      {{"floor", [] { benchmark::DoNotOptimize(strcasecmp(g_Lower.c_str(), g_Upper.c_str())); }},
       {"ours", [] {
          benchmark::DoNotOptimize(CompareText(g_Lower.c_str(), g_Upper.c_str(), false, true, -1));
        }}});
}

void Register(const char* name, void (*function)(benchmark::State&)) {
  benchmark::RegisterBenchmark(name, function)->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  NBench::COptions options = NBench::TakeOptions(argc, argv);
  NBench::CFacts facts;

  // Each floor must give exactly what the operation gives.
  std::string edited = g_EditText;
  ReplaceSubstring(edited, "ab", "xyz", true);
  if (edited != HandReplace(g_EditText, "ab", "xyz") || edited.size() != 11'000'000) {
    facts.Fail("ReplaceSubstring and its floor disagree");
  }
  edited = g_EditText;
  ReplaceAnyOf(edited, "ab", "xyz");
  if (edited != HandReplaceAnyOf(g_EditText, "ab", "xyz") || edited.size() != 14'000'000) {
    facts.Fail("ReplaceAnyOf and its floor disagree");
  }
  if (SplitString(g_Joined, ",") != HandSplit(g_Joined, ',') ||
      SplitString(g_Joined, ",") != g_Pieces) {
    facts.Fail("SplitString and its floor disagree");
  }
  if (g_Joined != HandJoin(g_Pieces, ",")) {
    facts.Fail("JoinStrings and its floor disagree");
  }
  if (CompareText(g_Lower.c_str(), g_Upper.c_str(), false, true, -1) != 0 ||
      strcasecmp(g_Lower.c_str(), g_Upper.c_str()) != 0) {
    facts.Fail("the 1 KB strings do not compare equal ignoring case");
  }
  facts.SetNumber("edit_text_bytes", static_cast<double>(g_EditText.size()));
  facts.SetNumber("joined_bytes", static_cast<double>(g_Joined.size()));

  Register("string/ReplaceSubstring", BM_ReplaceSubstring);
  Register("string/ReplaceAnyOf", BM_ReplaceAnyOf);
  Register("string/SplitString", BM_SplitString);
  Register("string/JoinStrings", BM_JoinStrings);
  Register("string/CompareText", BM_CompareText);
  if (!NBench::RunBenchmarks(argc, argv)) {
    return 1;
  }
  facts.Write(options.m_FactsOut);
  return facts.Failed() ? 1 : 0;
}
