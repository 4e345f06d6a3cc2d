// What the benchmark programs share: their own command-line options, a scratch directory
// that is removed at the end, the facts a run records beside Google Benchmark's timings
// (memory, verified sizes), and Tcl commands run straight through the C API, the floor that
// the host's evaluator is measured against.
#pragma once

#include <tcl.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

class CHexmorHost;

namespace benchmark {
class State;
}

namespace NBench {

// The program's own options, taken out of argv before Google Benchmark reads the rest:
//   --scratch_base=DIR  where the scratch directory is made (default: $TMPDIR or /tmp)
//   --facts_out=FILE    where the recorded facts are written as JSON (default: not written)
struct COptions {
  std::string m_ScratchBase;
  std::string m_FactsOut;
  std::vector<std::string> m_Extra;  // further --name=value options, for the program itself
};
COptions TakeOptions(int& argc, char** argv);

// A fresh directory made under `base` for one program run, removed with everything in it
// when the object goes.
class CScratchDirectory {
 public:
  CScratchDirectory(const std::string& base, const std::string& prefix);
  ~CScratchDirectory();
  CScratchDirectory(const CScratchDirectory&) = delete;
  CScratchDirectory& operator=(const CScratchDirectory&) = delete;

  const std::string& Path() const { return m_Path; }
  bool IsValid() const { return !m_Path.empty(); }

 private:
  std::string m_Path;
};

// Facts of the run that are no timings, written as one JSON object, and the failures of
// checks; a program with a failure exits with status 1 after saying what failed.
class CFacts {
 public:
  void SetNumber(const std::string& key, double value);
  void SetText(const std::string& key, const std::string& value);
  // Records a failed check and says so on stderr at once.
  void Fail(const std::string& what);
  bool Failed() const { return !m_Failures.empty(); }
  // Writes the facts (and the failures) to `path`; nothing when `path` is empty.
  bool Write(const std::string& path) const;

 private:
  std::map<std::string, std::string> m_Values;  // key => JSON value text
  std::vector<std::string> m_Failures;
};

// Runs the registered benchmarks with the remaining arguments. False when an argument was not
// understood.
bool RunBenchmarks(int argc, char** argv);

// Several ways of doing one thing, timed in turn in short batches within every iteration of
// `state`, so that each repetition sees all of them under the same conditions of a noisy
// machine. The first method is the floor. Reports for each method NAME the counters NAME_ns
// (mean time of one call in that repetition), NAME_x (that time over the floor's in the same
// repetition) and, when a method is named "floor_design", NAME_xd (over that method's); the
// medians of these over the repetitions are the run's figures. `setup`, when given, runs
// before every call with the clock stopped (a fresh copy of a text to edit in place).
struct CMethod {
  std::string m_Name;
  std::function<void()> m_Call;
  std::function<void()> m_Setup = nullptr;
};
void RunPaired(benchmark::State& state, const std::vector<CMethod>& methods, int batch = 32);

// One Tcl command evaluated straight through the C API: its leading words made once, the
// argument objects given per run, Tcl_EvalObjv at global level. No state is saved or restored
// around it and no text is converted: the least a caller of the interpreter can do.
class CBareCommand {
 public:
  CBareCommand(Tcl_Interp* interp, std::initializer_list<const char*> words);
  ~CBareCommand();
  CBareCommand(const CBareCommand&) = delete;
  CBareCommand& operator=(const CBareCommand&) = delete;

  // Evaluates the words followed by `arguments` (at most 6); true on TCL_OK. The answer is in
  // the interpreter's result.
  bool Run(std::initializer_list<Tcl_Obj*> arguments);
  // Runs with one fresh string object made from `argument`, as a path handed in as text is.
  bool RunOn(const std::string& argument);
  // The interpreter's result as a string.
  std::string ResultString() const;
  Tcl_Obj* Result() const { return Tcl_GetObjResult(m_pInterp); }

 private:
  static constexpr int kMaxWords = 12;
  Tcl_Interp* m_pInterp;
  int m_WordCount = 0;
  Tcl_Obj* m_Words[kMaxWords] = {};
};

// A new string object from `text` holding one reference for the caller.
Tcl_Obj* NewHeldString(const std::string& text);

// Loads the plug-in module `file` into `host` and runs its entry; false, after saying why on
// standard error, when it cannot be loaded or its entry does not answer success.
bool LoadPlugin(CHexmorHost& host, const char* file);

}  // namespace NBench
