// Path operations of CFilePath, each against the bare Tcl C API calls it is made of.
//
//   path/OP/ours          the operation on a path that names an existing file
//   path/OP/floor         the same "file" subcommand once, through Tcl_EvalObjv with a fresh
//                         path object, its answer read back as a string
//   path/OP/floor_design  the commands the operation is made of, in the same bare form: the
//                         subcommand and then "file native" on its answer (where the operation
//                         brings its answer to native form), so ours / floor_design is the
//                         cost of the evaluator layer alone
//   path/OP/std           std::filesystem doing the nearest thing, for reference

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

// --- GetDirectory ---
void BM_GetDirectoryOurs(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(g_Path.GetDirectory());
}
void BM_GetDirectoryFloor(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(Bare(g_pCommands->dirname, g_Text, false));
}
void BM_GetDirectoryFloorDesign(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(Bare(g_pCommands->dirname, g_Text, true));
}
void BM_GetDirectoryStd(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(std::filesystem::path(g_Text).parent_path().string());
}

// --- GetTail ---
void BM_GetTailOurs(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(g_Path.GetTail());
}
void BM_GetTailFloor(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(Bare(g_pCommands->tail, g_Text, false));
}
void BM_GetTailFloorDesign(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(Bare(g_pCommands->tail, g_Text, true));
}
void BM_GetTailStd(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(std::filesystem::path(g_Text).filename().string());
}

// --- Append ---
void BM_AppendOurs(benchmark::State& state) {
  const CFilePath directory(g_Directory);
  for (auto _ : state) {
    CFilePath path(directory);  // a copy: not normalized again
    path.Append(g_TailWord);
    benchmark::DoNotOptimize(path);
  }
}
void BM_AppendFloor(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(BareJoin(g_Directory, g_TailWord, false));
}
void BM_AppendFloorDesign(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(BareJoin(g_Directory, g_TailWord, true));
}
void BM_AppendStd(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize((std::filesystem::path(g_Directory) / g_TailWord).string());
  }
}

// --- Exists ---
void BM_ExistsOurs(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(g_Path.Exists());
}
void BM_ExistsFloor(benchmark::State& state) {
  for (auto _ : state) {
    int value = 0;
    if (g_pCommands->exists.RunOn(g_Text)) {
      Tcl_GetBooleanFromObj(nullptr, g_pCommands->exists.Result(), &value);
    }
    benchmark::DoNotOptimize(value);
  }
}
void BM_ExistsStd(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(std::filesystem::exists(std::filesystem::path(g_Text)));
}

// --- GetNativePath ---
void BM_GetNativePathOurs(benchmark::State& state) {
  for (auto _ : state) {
    std::string text = g_Text;
    benchmark::DoNotOptimize(GetNativePath(text));
  }
}
void BM_NativeFloor(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(Bare(g_pCommands->native, g_Text, false));
}
void BM_GetNativePathStd(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::filesystem::path(g_Text).make_preferred().string());
  }
}

// --- CFilePath(std::string): construction normalizes ---
void BM_ConstructOurs(benchmark::State& state) {
  for (auto _ : state) {
    CFilePath path(g_Text);
    benchmark::DoNotOptimize(path);
  }
}
void BM_ConstructStd(benchmark::State& state) {
  for (auto _ : state) {
    std::filesystem::path path(g_Text);
    benchmark::DoNotOptimize(path);
  }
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

    Register("path/GetDirectory/ours", BM_GetDirectoryOurs);
    Register("path/GetDirectory/floor", BM_GetDirectoryFloor);
    Register("path/GetDirectory/floor_design", BM_GetDirectoryFloorDesign);
    Register("path/GetDirectory/std", BM_GetDirectoryStd);
    Register("path/GetTail/ours", BM_GetTailOurs);
    Register("path/GetTail/floor", BM_GetTailFloor);
    Register("path/GetTail/floor_design", BM_GetTailFloorDesign);
    Register("path/GetTail/std", BM_GetTailStd);
    Register("path/Append/ours", BM_AppendOurs);
    Register("path/Append/floor", BM_AppendFloor);
    Register("path/Append/floor_design", BM_AppendFloorDesign);
    Register("path/Append/std", BM_AppendStd);
    Register("path/Exists/ours", BM_ExistsOurs);
    Register("path/Exists/floor", BM_ExistsFloor);
    Register("path/Exists/std", BM_ExistsStd);
    Register("path/GetNativePath/ours", BM_GetNativePathOurs);
    Register("path/GetNativePath/floor", BM_NativeFloor);
    Register("path/GetNativePath/std", BM_GetNativePathStd);
    Register("path/Construct/ours", BM_ConstructOurs);
    Register("path/Construct/floor", BM_NativeFloor);
    Register("path/Construct/std", BM_ConstructStd);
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
