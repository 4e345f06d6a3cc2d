/*
 * Gives the benchmark programs their common frame, from command line to recorded facts.
 * TakeOptions must run before RunBenchmarks, since it removes the arguments that Google Benchmark
 * would reject. RunPaired sums the time of each method over the whole state loop and turns the
 * sums into counters after it. CBareCommand keeps counted Tcl objects for its leading words and
 * puts the arguments of each run behind them, leaving the answer in the interpreter. CFacts stores
 * values already encoded as JSON, so writing them is plain concatenation.
 */
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <system_error>

#include "BenchOs.h"
#include "HexmorHost.h"

namespace NBench {

namespace {

// `text` as a JSON string literal.
std::string Quoted(const std::string& text) {
  std::ostringstream out;
  out << '"';
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass the test for
    // control characters below.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out << '\\' << c;
    } else if (byte < 0x20) {
      out << "\\u" << std::hex << std::setw(4) << std::setfill('0') << static_cast<int>(byte)
          << std::dec;
    } else {
      out << c;
    }
  }
  out << '"';
  return out.str();
}

}  // namespace

// Compacts argv in place: kept is the next free slot and never passes i, so no unread argument is
// overwritten. "--benchmark_filter=x" stays, because it does not begin with "--bench_".
COptions TakeOptions(int& argc, char** argv) {
  COptions options;
  const char* tmp = std::getenv("TMPDIR");
  options.m_ScratchBase = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--scratch_base=", 0) == 0) {
      options.m_ScratchBase = arg.substr(15);
    } else if (arg.rfind("--facts_out=", 0) == 0) {
      options.m_FactsOut = arg.substr(12);
    } else if (arg.rfind("--bench_", 0) == 0) {
      options.m_Extra.push_back(arg);
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  return options;
}

CScratchDirectory::CScratchDirectory(const std::string& base, const std::string& prefix) {
  std::error_code error;
  std::filesystem::create_directories(base, error);
  // The error of create_directories is ignored because this result decides: an empty path marks
  // the object invalid.
  m_Path = NBenchOs::MakeUniqueDirectory(base, prefix);
  if (m_Path.empty()) {
    std::fprintf(stderr, "cannot make a scratch directory in %s\n", base.c_str());
  }
}

CScratchDirectory::~CScratchDirectory() {
  if (!m_Path.empty()) {
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_Path, error);
  }
}

void CFacts::SetNumber(const std::string& key, double value) {
  std::ostringstream out;
  // With the default precision of 6, 1000000 would be written as 1e+06.
  out << std::setprecision(15) << value;
  m_Values[key] = out.str();
}

void CFacts::SetText(const std::string& key, const std::string& value) {
  m_Values[key] = Quoted(value);
}

void CFacts::Fail(const std::string& what) {
  std::fprintf(stderr, "FAILED: %s\n", what.c_str());
  m_Failures.push_back(what);
}

bool CFacts::Write(const std::string& path) const {
  if (path.empty()) {
    return true;
  }
  std::ofstream out(path);
  out << "{\n";
  for (const auto& [key, value] : m_Values) {
    // The trailing comma is valid because the failures array always follows, even when it is
    // empty.
    out << "  " << Quoted(key) << ": " << value << ",\n";
  }
  out << "  \"failures\": [";
  for (std::size_t i = 0; i < m_Failures.size(); ++i) {
    out << (i > 0 ? ", " : "") << Quoted(m_Failures[i]);
  }
  out << "]\n}\n";
  return static_cast<bool>(out);
}

bool RunBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return false;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return true;
}

void RunPaired(benchmark::State& state, const std::vector<CMethod>& methods, int batch) {
  // A batch is long enough that reading the clock costs nothing and short enough that the
  // methods alternate many times in every repetition.
  using TClock = std::chrono::steady_clock;
  std::vector<double> nanoseconds(methods.size(), 0.0);
  for (auto _ : state) {
    for (std::size_t m = 0; m < methods.size(); ++m) {
      const CMethod& method = methods[m];
      // Setup must stay out of the sum, so each call gets its own pair of clock readings instead
      // of one pair per batch.
      if (method.m_Setup) {
        for (int i = 0; i < batch; ++i) {
          method.m_Setup();
          const auto start = TClock::now();
          method.m_Call();
          nanoseconds[m] += std::chrono::duration<double, std::nano>(TClock::now() - start).count();
        }
        continue;
      }
      const auto start = TClock::now();
      for (int i = 0; i < batch; ++i) {
        method.m_Call();
      }
      nanoseconds[m] += std::chrono::duration<double, std::nano>(TClock::now() - start).count();
    }
  }
  // 1000 iterations with a batch of 32 make 32000 calls of each method.
  const double calls = static_cast<double>(state.iterations()) * batch;
  // Index 0 is the floor's place, so here it also means that no design floor was named.
  std::size_t design = 0;
  for (std::size_t m = 0; m < methods.size(); ++m) {
    if (methods[m].m_Name == "floor_design") {
      design = m;
    }
  }
  for (std::size_t m = 0; m < methods.size(); ++m) {
    const std::string& name = methods[m].m_Name;
    state.counters[name + "_ns"] = nanoseconds[m] / calls;
    // Both sums cover the same number of calls, so they divide directly: 300 over a floor of 200
    // gives 1.5.
    state.counters[name + "_x"] = nanoseconds[m] / nanoseconds[0];
    if (design != 0) {
      state.counters[name + "_xd"] = nanoseconds[m] / nanoseconds[design];
    }
  }
}

CBareCommand::CBareCommand(Tcl_Interp* interp, std::initializer_list<const char*> words)
    : m_pInterp(interp) {
  for (const char* word : words) {
    // Keeps six slots free for arguments: the sixth word enters at count 5, as 11 is below 12, and
    // a seventh is dropped.
    if (m_WordCount + 6 >= kMaxWords) {
      break;
    }
    m_Words[m_WordCount] = Tcl_NewStringObj(word, -1);
    // A new Tcl object starts with no references; this one keeps the word alive between runs until
    // the destructor gives it back.
    Tcl_IncrRefCount(m_Words[m_WordCount]);
    ++m_WordCount;
  }
}

CBareCommand::~CBareCommand() {
  for (int i = 0; i < m_WordCount; ++i) {
    Tcl_DecrRefCount(m_Words[i]);
  }
}

bool CBareCommand::Run(std::initializer_list<Tcl_Obj*> arguments) {
  Tcl_Obj* objv[kMaxWords];
  int objc = 0;
  for (; objc < m_WordCount; ++objc) {
    objv[objc] = m_Words[objc];
  }
  for (Tcl_Obj* argument : arguments) {
    if (objc == kMaxWords) {
      break;
    }
    objv[objc++] = argument;
  }
  return Tcl_EvalObjv(m_pInterp, objc, objv, TCL_EVAL_GLOBAL) == TCL_OK;
}

bool CBareCommand::RunOn(const std::string& argument) {
  Tcl_Obj* object = NewHeldString(argument);
  const bool ok = Run({object});
  // Released only after the evaluation, which needs its argument objects held throughout.
  Tcl_DecrRefCount(object);
  return ok;
}

std::string CBareCommand::ResultString() const {
  int length = 0;
  const char* text = Tcl_GetStringFromObj(Tcl_GetObjResult(m_pInterp), &length);
  // Copied, so the text outlasts the next command that replaces the result.
  return std::string(text, static_cast<std::size_t>(length));
}

Tcl_Obj* NewHeldString(const std::string& text) {
  Tcl_Obj* object = Tcl_NewStringObj(text.data(), static_cast<int>(text.size()));
  Tcl_IncrRefCount(object);
  return object;
}

bool LoadPlugin(CHexmorHost& host, const char* file) {
  std::string error;
  int initStatus = 0;
  // Loading alone is not enough: the entry must also answer 1, and the initial 0 counts as
  // failure.
  if (!host.LoadModule(file, error, &initStatus) || initStatus != 1) {
    std::fprintf(stderr, "cannot load the module %s: %s (InitApp %d)\n", file, error.c_str(),
                 initStatus);
    return false;
  }
  return true;
}

}  // namespace NBench
