// Path operations of CFilePath, each against the bare Tcl C API calls it is made of.
//
// One paired benchmark per operation, path/OP, with the methods (counters METHOD_ns, METHOD_x):
//   ours          the operation on a path that names an existing file
//   floor         the same "file" subcommand once, through Tcl_EvalObjv with a fresh path
//                 object, its answer read back as a string
//   floor_design  the commands the operation is made of, in the same bare form: the subcommand
//                 and then "file native" on its answer (where the operation brings its answer
//                 to native form), so ours / floor_design is the cost of the evaluator layer
//   std           std::filesystem doing the nearest thing, for reference

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "BenchSupport.h"
#include "FilePath.h"
#include "HexmorHost.h"

namespace {

Tcl_Interp* g_pInterp = nullptr;
std::string g_Text;       // the path of an existing file, as text
std::string g_Directory;  // its directory
std::string g_TailWord;   // its last component
CFilePath g_Path;         // g_Text made a CFilePath

// The bare commands, made once like the evaluator's own cache of command words.
struct CCommands {
  NBench::CBareCommand dirname{g_pInterp, {"file", "dirname"}};
  NBench::CBareCommand tail{g_pInterp, {"file", "tail"}};
  NBench::CBareCommand join{g_pInterp, {"file", "join"}};
  NBench::CBareCommand exists{g_pInterp, {"file", "exists"}};
  NBench::CBareCommand native{g_pInterp, {"file", "native"}};
};
CCommands* g_pCommands = nullptr;

// The answer of `command` run on `text`, and then, with `toNative`, "file native" run on that
// answer.
std::string Bare(NBench::CBareCommand& command, const std::string& text, bool toNative) {
  if (!command.RunOn(text)) {
    return std::string();
  }
  std::string value = command.ResultString();
  if (toNative && !value.empty() && g_pCommands->native.RunOn(value)) {
    value = g_pCommands->native.ResultString();
  }
  return value;
}

std::string BareJoin(const std::string& base, const std::string& name, bool toNative) {
  Tcl_Obj* first = NBench::NewHeldString(base);
  Tcl_Obj* second = NBench::NewHeldString(name);
  const bool ok = g_pCommands->join.Run({first, second});
  Tcl_DecrRefCount(first);
  Tcl_DecrRefCount(second);
  if (!ok) {
    return std::string();
  }
  std::string value = g_pCommands->join.ResultString();
  if (toNative && g_pCommands->native.RunOn(value)) {
    value = g_pCommands->native.ResultString();
  }
  return value;
}

// Each operation is one paired benchmark: the floor first, then the design floor where the
// operation has one, ours and the reference, called in turn in short batches.
void BM_GetDirectory(benchmark::State& state) {
  NBench::RunPaired(
      state,
      {{"floor", [] { benchmark::DoNotOptimize(Bare(g_pCommands->dirname, g_Text, false)); }},
       {"floor_design", [] { benchmark::DoNotOptimize(Bare(g_pCommands->dirname, g_Text, true)); }},
       {"ours", [] { benchmark::DoNotOptimize(g_Path.GetDirectory()); }},
       {"std",
        [] { benchmark::DoNotOptimize(std::filesystem::path(g_Text).parent_path().string()); }}});
}

void BM_GetTail(benchmark::State& state) {
  NBench::RunPaired(
      state,
      {{"floor", [] { benchmark::DoNotOptimize(Bare(g_pCommands->tail, g_Text, false)); }},
       {"floor_design", [] { benchmark::DoNotOptimize(Bare(g_pCommands->tail, g_Text, true)); }},
       {"ours", [] { benchmark::DoNotOptimize(g_Path.GetTail()); }},
       {"std",
        [] { benchmark::DoNotOptimize(std::filesystem::path(g_Text).filename().string()); }}});
}

void BM_Append(benchmark::State& state) {
  static const CFilePath directory(g_Directory);
  NBench::RunPaired(
      state,
      {{"floor", [] { benchmark::DoNotOptimize(BareJoin(g_Directory, g_TailWord, false)); }},
       {"floor_design", [] { benchmark::DoNotOptimize(BareJoin(g_Directory, g_TailWord, true)); }},
       {"ours",
        [] {
          // The caller's path variable, reset to the directory before each call without
          // normalizing (the base class's assign) and without a new allocation.
          static CFilePath path;
          path.assign(directory);
          path.Append(g_TailWord);
          benchmark::DoNotOptimize(path);
        }},
       {"std", [] {
          benchmark::DoNotOptimize((std::filesystem::path(g_Directory) / g_TailWord).string());
        }}});
}

void BM_Exists(benchmark::State& state) {
  NBench::RunPaired(
      state, {{"floor",
               [] {
                 int value = 0;
                 if (g_pCommands->exists.RunOn(g_Text)) {
                   Tcl_GetBooleanFromObj(nullptr, g_pCommands->exists.Result(), &value);
                 }
                 benchmark::DoNotOptimize(value);
               }},
              {"ours", [] { benchmark::DoNotOptimize(g_Path.Exists()); }},
              {"std", [] {
                 benchmark::DoNotOptimize(std::filesystem::exists(std::filesystem::path(g_Text)));
               }}});
}

void BM_GetNativePath(benchmark::State& state) {
  NBench::RunPaired(
      state, {{"floor", [] { benchmark::DoNotOptimize(Bare(g_pCommands->native, g_Text, false)); }},
              {"ours",
               [] {
                 // The caller's path variable, reset to the text before each call; its
                 // buffer is reused, so no allocation is counted that is not the call's own.
                 static std::string text;
                 text = g_Text;
                 benchmark::DoNotOptimize(GetNativePath(text));
               }},
              {"std", [] {
                 benchmark::DoNotOptimize(std::filesystem::path(g_Text).make_preferred().string());
               }}});
}

// CFilePath(std::string): construction normalizes.
void BM_Construct(benchmark::State& state) {
  NBench::RunPaired(
      state, {{"floor", [] { benchmark::DoNotOptimize(Bare(g_pCommands->native, g_Text, false)); }},
              {"ours",
               [] {
                 CFilePath path(g_Text);
                 benchmark::DoNotOptimize(path);
               }},
              {"std", [] {
                 std::filesystem::path path(g_Text);
                 benchmark::DoNotOptimize(path);
               }}});
}

void Register(const char* name, void (*function)(benchmark::State&)) {
  benchmark::RegisterBenchmark(name, function)->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  NBench::COptions options = NBench::TakeOptions(argc, argv);
  NBench::CFacts facts;
  NBench::CScratchDirectory scratch(options.m_ScratchBase, "pathbench-");
  if (!scratch.IsValid()) {
    return 1;
  }
  g_Directory = scratch.Path() + "/alpha/beta";
  g_TailWord = "gamma.txt";
  g_Text = g_Directory + "/" + g_TailWord;
  std::filesystem::create_directories(g_Directory);
  std::ofstream(g_Text) << "x";

  {
    CHexmorHost host;
    g_pInterp = host.GetInterp();
    CCommands commands;
    g_pCommands = &commands;
    g_Path = g_Text;

    // The operations must give what the bare commands give, or the comparison means nothing.
    if (g_Path != Bare(commands.native, g_Text, false)) {
      facts.Fail("CFilePath(text) differs from \"file native\": " + g_Path);
    }
    if (g_Path.GetDirectory() != Bare(commands.dirname, g_Text, true)) {
      facts.Fail("GetDirectory differs from \"file dirname\": " + g_Path.GetDirectory());
    }
    if (g_Path.GetTail() != Bare(commands.tail, g_Text, true)) {
      facts.Fail("GetTail differs from \"file tail\": " + g_Path.GetTail());
    }
    if (CFilePath(CFilePath(g_Directory)).Append(g_TailWord) !=
        BareJoin(g_Directory, g_TailWord, true)) {
      facts.Fail("Append differs from \"file join\"");
    }
    if (!g_Path.Exists()) {
      facts.Fail("Exists is false for the existing file " + g_Text);
    }
    facts.SetText("path", g_Text);

    Register("path/GetDirectory", BM_GetDirectory);
    Register("path/GetTail", BM_GetTail);
    Register("path/Append", BM_Append);
    Register("path/Exists", BM_Exists);
    Register("path/GetNativePath", BM_GetNativePath);
    Register("path/Construct", BM_Construct);
    const bool ran = NBench::RunBenchmarks(argc, argv);
    g_Path = CFilePath();
    g_pCommands = nullptr;
    if (!ran) {
      return 1;
    }
  }
  facts.Write(options.m_FactsOut);
  return facts.Failed() ? 1 : 0;
}
