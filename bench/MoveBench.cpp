// A later move of a big main log, against cp(1) of the same file in the same run.
//
// The Logging module is loaded through the host, its main log moved once into a first
// directory (the first move, a rename) and filled through the message road to 256 MB. Then one
// paired benchmark, move/later, with the methods (counters METHOD_ns, METHOD_x):
//   floor  cp LOG COPY as a process: the least a copy of the file into a new file costs here
//   ours   "MoveLogs DIR" evaluated through the host, DIR the one of the two directories the
//          log is not in: the log copied into DIR under its name and written there from then on
// With the clock stopped before each call, the destination is removed (cp's copy, and the
// copy the log left in DIR two moves ago), so every call makes its file anew.
//
// Before the timings, the peak resident memory of the process is taken over a further
// hundred thousand messages (the road's) and over one later move; the move may take at most
// what a bounded copy needs above the road's. After them, the log must hold exactly the bytes
// sent and the same bytes as cp's copy.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "BenchOs.h"
#include "BenchSupport.h"
#include "Hexmor.h"
#include "HexmorHost.h"
#include "TclEval.h"

namespace {

constexpr std::uint64_t kLogBytes = 256ull << 20;
constexpr std::size_t kFillMessage = 64 << 10;  // the filling messages: 4,096 make the log
constexpr std::size_t kRoadMessage = 80;
constexpr std::uint64_t kRoadMessages = 100'000;

CHexmorHost* g_pHost = nullptr;
NBench::CFacts* g_pFacts = nullptr;
std::string g_Directories[2];  // the log moves from one to the other
int g_In = 0;                  // the directory the log lies in now
std::string g_CopyPath;        // cp's destination
std::uint64_t g_SentBytes = 0;

// A message of `size` bytes: printable text, a line end at the end, numbered so that two
// messages differ.
std::string MakeMessage(std::size_t size, std::uint64_t number) {
  std::string text = "message " + std::to_string(number) + ": ";
  while (text.size() < size - 1) {
    text += static_cast<char>('a' + text.size() % 26);
  }
  text += '\n';
  return text;
}

void Send(const std::string& text) {
  CHexmor::SendMsg(static_cast<NHexmor::TMsgType>(1), text.c_str());
  g_SentBytes += text.size();
}

std::string LogPath() {
  std::string path;
  g_pHost->Eval("GetLogFile", &path);
  return path;
}

void Remove(const std::string& path) {
  std::error_code error;
  std::filesystem::remove(path, error);
}

// Moves the log into the other directory; a failed move fails the run.
bool MoveToOther() {
  const int target = 1 - g_In;
  // The directory as one argument word, whatever the scratch directory's name holds.
  CTclEvalObj move("MoveLogs");
  move.AddArgument(g_Directories[target]);
  if (!move.Evaluate(true)) {
    g_pFacts->Fail("MoveLogs " + g_Directories[target] +
                   " failed: " + move.GetResult()->GetResultMessage());
    return false;
  }
  g_In = target;
  return true;
}

std::string g_Source;  // the log's file, read before each cp

void BM_LaterMove(benchmark::State& state) {
  NBench::RunPaired(state,
                    {{"floor",
                      [] {
                        if (NBenchOs::RunSilently({"cp", g_Source, g_CopyPath}) != 0) {
                          g_pFacts->Fail("cp of the log failed");
                        }
                      },
                      [] {
                        Remove(g_CopyPath);
                        g_Source = LogPath();
                      }},
                     {"ours", [] { MoveToOther(); },
                      [] {
                        const std::string name =
                            std::filesystem::path(LogPath()).filename().string();
                        Remove(g_Directories[1 - g_In] + "/" + name);
                      }}},
                    1);
}

// Whether the files `a` and `b` hold the same bytes.
bool SameContent(const std::string& a, const std::string& b) {
  std::ifstream first(a, std::ios::binary);
  std::ifstream second(b, std::ios::binary);
  if (!first || !second) {
    return false;
  }
  std::vector<char> x(1 << 20);
  std::vector<char> y(1 << 20);
  while (true) {
    first.read(x.data(), static_cast<std::streamsize>(x.size()));
    second.read(y.data(), static_cast<std::streamsize>(y.size()));
    if (first.gcount() != second.gcount() ||
        !std::equal(x.begin(), x.begin() + first.gcount(), y.begin())) {
      return false;
    }
    if (first.gcount() == 0) {
      return true;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  NBench::COptions options = NBench::TakeOptions(argc, argv);
  NBench::CFacts facts;
  g_pFacts = &facts;
  NBench::CScratchDirectory scratch(options.m_ScratchBase, "movebench-");
  if (!scratch.IsValid()) {
    return 1;
  }
  NBenchOs::SetEnvironment("TMPDIR", scratch.Path());
  g_Directories[0] = scratch.Path() + "/first";
  g_Directories[1] = scratch.Path() + "/second";
  g_CopyPath = scratch.Path() + "/copy.log";
  for (const std::string& directory : g_Directories) {
    std::filesystem::create_directories(directory);
  }

  int status = 0;
  {
    CHexmorHost host;
    g_pHost = &host;
    if (!NBench::LoadPlugin(host, LOGGING_MODULE_FILE)) {
      return 1;
    }
    // The first move renames the temporary log into the first directory; the log lies there.
    g_In = 1;
    if (!MoveToOther()) {
      return 1;
    }
    // Filled so that it holds 256 MB once the road's messages below are in too.
    for (std::uint64_t n = 0; g_SentBytes + kRoadMessages * kRoadMessage < kLogBytes; ++n) {
      Send(MakeMessage(kFillMessage, n));
    }

    // The peaks: the road's over further messages, then one later move's.
    const std::string roadMessage = MakeMessage(kRoadMessage, 0);
    const bool bReset = NBenchOs::ResetPeakResident();
    for (std::uint64_t i = 0; i < kRoadMessages; ++i) {
      Send(roadMessage);
    }
    const long roadPeak = NBenchOs::PeakResidentKilobytes();
    NBenchOs::ResetPeakResident();
    const bool bMoved = MoveToOther();
    const long movePeak = NBenchOs::PeakResidentKilobytes();
    if (!bReset || roadPeak < 0 || movePeak < 0) {
      facts.Fail("the peak resident memory cannot be read or reset on this system");
    }
    facts.SetNumber("log_bytes", static_cast<double>(g_SentBytes));
    facts.SetNumber("road_peak_kb", static_cast<double>(roadPeak));
    facts.SetNumber("move_peak_kb", static_cast<double>(movePeak));
    if (!bMoved) {
      return 1;
    }

    benchmark::RegisterBenchmark("move/later", BM_LaterMove)->UseRealTime()->Iterations(1);
    if (!NBench::RunBenchmarks(argc, argv)) {
      return 1;
    }

    // The log holds every byte sent, and the last move gave the same bytes as the last cp.
    const std::string log = LogPath();
    std::error_code sizeError;
    const std::uintmax_t size = std::filesystem::file_size(log, sizeError);
    if (sizeError || size != g_SentBytes) {
      facts.Fail(log + " holds " + std::to_string(sizeError ? 0 : size) + " bytes, " +
                 std::to_string(g_SentBytes) + " were sent");
    } else if (!SameContent(log, g_CopyPath)) {
      facts.Fail(log + " differs from cp's copy of it");
    }
    g_pHost = nullptr;
  }
  if (!facts.Write(options.m_FactsOut)) {
    std::fprintf(stderr, "cannot write %s\n", options.m_FactsOut.c_str());
    status = 1;
  }
  return facts.Failed() ? 1 : status;
}
