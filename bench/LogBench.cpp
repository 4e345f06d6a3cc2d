// One message through the host to the main log, against the bare system call that ends the
// road and against two other ways of writing and flushing a message.
//
// One paired benchmark, log/message, with the roads as its methods (counters ROAD_ns, ROAD_x):
//   ours          CHexmor::SendMsg of an 80-byte type-1 message with the Logging module
//                 loaded: broadcast, listener, "Messaging::ShowMessageInLog", write, flush
//   floor         one write(2) of the same 80 bytes to an O_APPEND file
//   floor_design  what the road is made of, in bare form: "Messaging::ShowMessageInLog"
//                 through Tcl_EvalObjv, its answer read as a boolean, then the write(2); so
//                 ours / floor_design is what the host, the listener and the stream add
//   ofstream      std::ofstream, write and flush per message
//   spdlog        spdlog's basic file sink, pattern "%v", no line end, flushed per message
//
// A second paired benchmark, log/scripted_gate, runs the road with the gate redefined by a
// script as the README tells users to customise it ("proc Messaging::ShowMessageInLog {}
// {return 1}"), against the same write(2) floor and a design floor of its own:
//   floor          one write(2), as above
//   floor_design   the bare evaluation of that procedure through Tcl_EvalObjv, its answer read
//                  as a boolean, then the write(2)
//   ours_scripted  CHexmor::SendMsg as "ours", the gate a Tcl procedure
//
// Every file lies in one scratch directory, the main log too (TMPDIR points there when the
// module starts it), so every road ends on the same disk. After the timings each file is read
// back and must hold exactly the messages sent, in order; and the resident memory and the
// blocks taken from the heap (a counting allocator) are read before and after a further
// million messages through the host.

#include <benchmark/benchmark.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "BenchOs.h"
#include "BenchSupport.h"
#include "CountingAllocator.h"
#include "Hexmor.h"
#include "HexmorHost.h"

namespace {

constexpr std::size_t kMessageSize = 80;
constexpr std::size_t kPoolSize = 16;  // distinct messages, sent in turn, so order shows

// The messages: 79 printable bytes and a line end each, numbered so that a message written
// twice, lost or out of order shows when the file is read back.
std::array<std::string, kPoolSize> MakeMessages() {
  std::array<std::string, kPoolSize> messages;
  for (std::size_t i = 0; i < kPoolSize; ++i) {
    std::string text = "message " + std::to_string(i) + " of the benchmark pool: ";
    while (text.size() < kMessageSize - 1) {
      text += static_cast<char>('a' + (text.size() + i) % 26);
    }
    text += '\n';
    messages[i] = text;
  }
  return messages;
}

const std::array<std::string, kPoolSize> g_Messages = MakeMessages();

// Messages sent on each road; message n of a road is g_Messages[n % kPoolSize].
std::uint64_t g_SentOurs = 0;
std::uint64_t g_SentFloor = 0;
std::uint64_t g_SentFloorDesign = 0;
std::uint64_t g_SentOfstream = 0;
std::uint64_t g_SentSpdlog = 0;

int g_FloorFd = -1;
int g_FloorDesignFd = -1;
NBench::CBareCommand* g_pGate = nullptr;
CHexmorHost* g_pHost = nullptr;
std::ofstream* g_pOfstream = nullptr;
spdlog::logger* g_pSpdlog = nullptr;

const char* Message(std::uint64_t n) {
  return g_Messages[n % kPoolSize].c_str();
}

// Not inlined into the benchmark, so that a profile counts each road by its function.
[[gnu::noinline]] void WriteFloor() {
  NBenchOs::WriteOnce(g_FloorFd, Message(g_SentFloor++), kMessageSize);
}

// The design floor: the gate, whichever command answers to its name now, evaluated bare, and
// the write(2) when it says yes.
[[gnu::noinline]] void WriteFloorDesign() {
  int show = 0;
  if (g_pGate->Run({}) && Tcl_GetBooleanFromObj(nullptr, g_pGate->Result(), &show) == TCL_OK &&
      show != 0) {
    NBenchOs::WriteOnce(g_FloorDesignFd, Message(g_SentFloorDesign++), kMessageSize);
  }
}

[[gnu::noinline]] void SendOurs() {
  CHexmor::SendMsg(static_cast<NHexmor::TMsgType>(1), Message(g_SentOurs++));
}

// One paired benchmark: the five roads in turn, a batch of messages each. A road that fails
// to write shows when its file is read back.
void BM_Log(benchmark::State& state) {
  NBench::RunPaired(state, {{"floor", WriteFloor},
                            {"floor_design", WriteFloorDesign},
                            {"ours", SendOurs},
                            {"ofstream",
                             [] {
                               g_pOfstream->write(Message(g_SentOfstream++), kMessageSize);
                               g_pOfstream->flush();
                             }},
                            {"spdlog", [] {
                               g_pSpdlog->log(
                                   spdlog::level::info,
                                   spdlog::string_view_t(Message(g_SentSpdlog++), kMessageSize));
                             }}});
}

// The road with the gate a script's procedure, paired with the floor and with the bare
// evaluation of that procedure. The built-in gate is put aside for the repetition and back
// after it, outside the timing.
void BM_LogScriptedGate(benchmark::State& state) {
  std::string answer;
  if (!g_pHost->Eval("rename Messaging::ShowMessageInLog ::BuiltInGate", &answer) ||
      !g_pHost->Eval("proc Messaging::ShowMessageInLog {} {return 1}", &answer)) {
    state.SkipWithError(("cannot redefine the gate: " + answer).c_str());
    return;
  }
  NBench::RunPaired(
      state,
      {{"floor", WriteFloor}, {"floor_design", WriteFloorDesign}, {"ours_scripted", SendOurs}});
  g_pHost->Eval("rename Messaging::ShowMessageInLog {}", &answer);
  g_pHost->Eval("rename ::BuiltInGate Messaging::ShowMessageInLog", &answer);
}

// Reads `path` back and checks that it holds exactly `sent` messages of the pool, in order.
void VerifyFile(NBench::CFacts& facts, const std::string& road, const std::string& path,
                std::uint64_t sent) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    facts.Fail(road + ": cannot read " + path);
    return;
  }
  std::string chunk(kMessageSize, '\0');
  std::uint64_t n = 0;
  while (in.read(chunk.data(), static_cast<std::streamsize>(kMessageSize))) {
    if (n >= sent || chunk != g_Messages[n % kPoolSize]) {
      facts.Fail(road + ": message " + std::to_string(n) + " of " + path +
                 " is not the message sent");
      return;
    }
    ++n;
  }
  const std::streamsize rest = in.gcount();
  const std::uint64_t bytes = n * kMessageSize + static_cast<std::uint64_t>(rest);
  facts.SetNumber(road + ".messages_sent", static_cast<double>(sent));
  facts.SetNumber(road + ".file_bytes", static_cast<double>(bytes));
  if (rest != 0 || n != sent) {
    facts.Fail(road + ": " + path + " holds " + std::to_string(bytes) + " bytes, " +
               std::to_string(sent * kMessageSize) + " were sent");
  }
}

}  // namespace

int main(int argc, char** argv) {
  NBench::COptions options = NBench::TakeOptions(argc, argv);
  NBench::CFacts facts;
  NBench::CScratchDirectory scratch(options.m_ScratchBase, "logbench-");
  if (!scratch.IsValid()) {
    return 1;
  }
  // The main log is made in the system's directory for temporary files: this one.
  NBenchOs::SetEnvironment("TMPDIR", scratch.Path());

  int status = 0;
  {
    CHexmorHost host;
    if (!NBench::LoadPlugin(host, LOGGING_MODULE_FILE)) {
      return 1;
    }
    std::string mainLog;
    if (!host.Eval("GetLogFile", &mainLog) || mainLog.empty()) {
      std::fprintf(stderr, "the Logging module has no main log: %s\n", mainLog.c_str());
      return 1;
    }
    std::string gate;
    host.Eval("Messaging::ShowMessageInLog", &gate);
    facts.SetText("main_log", mainLog);
    facts.SetText("gate_answer", gate);

    const std::string floorPath = scratch.Path() + "/floor.log";
    const std::string floorDesignPath = scratch.Path() + "/floor_design.log";
    const std::string ofstreamPath = scratch.Path() + "/ofstream.log";
    const std::string spdlogPath = scratch.Path() + "/spdlog.log";
    g_FloorFd = NBenchOs::OpenForAppend(floorPath);
    g_FloorDesignFd = NBenchOs::OpenForAppend(floorDesignPath);
    NBench::CBareCommand gateCommand(host.GetInterp(), {"Messaging::ShowMessageInLog"});
    g_pGate = &gateCommand;
    std::ofstream ofstreamLog(ofstreamPath, std::ios::out | std::ios::trunc);
    g_pOfstream = &ofstreamLog;
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_st>(spdlogPath, true);
    spdlog::logger spdlogLogger("bench", sink);
    spdlogLogger.set_formatter(
        std::make_unique<spdlog::pattern_formatter>("%v", spdlog::pattern_time_type::local, ""));
    spdlogLogger.set_level(spdlog::level::trace);
    spdlogLogger.flush_on(spdlog::level::trace);
    g_pSpdlog = &spdlogLogger;
    if (g_FloorFd < 0 || g_FloorDesignFd < 0 || !ofstreamLog) {
      std::fprintf(stderr, "cannot open the peers' files in %s\n", scratch.Path().c_str());
      return 1;
    }

    g_pHost = &host;
    benchmark::RegisterBenchmark("log/message", BM_Log)->UseRealTime();
    benchmark::RegisterBenchmark("log/scripted_gate", BM_LogScriptedGate)->UseRealTime();
    if (!NBench::RunBenchmarks(argc, argv)) {
      return 1;
    }

    // Resident memory over a million messages, after a warm-up that lets every cache and
    // buffer on the road reach its working size.
    constexpr std::uint64_t kWarmUp = 10'000;
    constexpr std::uint64_t kMillion = 1'000'000;
    // Sent here, not through SendOurs, so that a profile of SendOurs shows the timed roads
    // alone.
    const auto send = [] {
      CHexmor::SendMsg(static_cast<NHexmor::TMsgType>(1), Message(g_SentOurs++));
    };
    for (std::uint64_t i = 0; i < kWarmUp; ++i) {
      send();
    }
    const long before = NBenchOs::ResidentKilobytes();
    const std::uint64_t allocationsBefore = NBench::HeapAllocations();
    const auto start = std::chrono::steady_clock::now();
    for (std::uint64_t i = 0; i < kMillion; ++i) {
      send();
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const std::uint64_t allocations = NBench::HeapAllocations() - allocationsBefore;
    const long after = NBenchOs::ResidentKilobytes();
    facts.SetNumber("heap.allocations", static_cast<double>(allocations));
    facts.SetNumber("rss.messages", static_cast<double>(kMillion));
    facts.SetNumber("rss.before_kb", static_cast<double>(before));
    facts.SetNumber("rss.after_kb", static_cast<double>(after));
    facts.SetNumber(
        "rss.million_ns_per_message",
        std::chrono::duration<double, std::nano>(elapsed).count() / static_cast<double>(kMillion));

    ofstreamLog.close();
    spdlogLogger.flush();
    NBenchOs::CloseFile(g_FloorFd);
    NBenchOs::CloseFile(g_FloorDesignFd);
    VerifyFile(facts, "ours", mainLog, g_SentOurs);
    VerifyFile(facts, "floor", floorPath, g_SentFloor);
    VerifyFile(facts, "floor_design", floorDesignPath, g_SentFloorDesign);
    VerifyFile(facts, "ofstream", ofstreamPath, g_SentOfstream);
    VerifyFile(facts, "spdlog", spdlogPath, g_SentSpdlog);
    g_pSpdlog = nullptr;
    g_pOfstream = nullptr;
    g_pGate = nullptr;
    g_pHost = nullptr;
  }
  if (!facts.Write(options.m_FactsOut)) {
    std::fprintf(stderr, "cannot write %s\n", options.m_FactsOut.c_str());
    status = 1;
  }
  return facts.Failed() ? 1 : status;
}
