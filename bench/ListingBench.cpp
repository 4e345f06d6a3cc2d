// Recursive listing of generated trees: ListFiles against a bare walk that runs the same
// globs through the Tcl C API, against find(1) as a process, and against std::filesystem.
//
// One paired benchmark per tree, listing/N, with the methods (counters METHOD_ns, METHOD_x):
//   ours          ListFiles(names, "*", root, true) over a tree of N files
//   floor         a C++ walk of the same tree: per directory "glob -directory D
//                 -types f *" and "glob -directory D -types d *" through Tcl_EvalObjv,
//                 names collected as strings, sub-directories entered in the engine's order
//   floor_design  the commands of the layer's own walk, in the same bare form: per directory
//                 "file isdirectory" and the two globs, "file native" on every name a glob
//                 gives, and once more on each sub-directory as it is entered
//   find          find ROOT -type f, run as a process, its output thrown away
//   std           std::filesystem::recursive_directory_iterator, regular files
//
// A tree of N files has N/10 directories below its root, ten files in each, the directories
// forming a tree in which each has up to ten sub-directories.
//   --bench_sizes=2000,20000,200000   the tree sizes, in files
//   --bench_big_repetitions=5         repetitions of one round of listings each for trees of
//                                     100,000 files or more (smaller ones follow the usual
//                                     flags)

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BenchOs.h"
#include "BenchSupport.h"
#include "HexmorHost.h"
#include "Locations.h"

namespace {

constexpr int kFilesPerDirectory = 10;
constexpr int kFanOut = 10;

struct CTree {
  int m_Files = 0;
  std::string m_Root;
};

Tcl_Interp* g_pInterp = nullptr;
NBench::CFacts* g_pFacts = nullptr;

// Makes the tree of `files` files under `root`; false when a file or directory could not be
// made.
bool MakeTree(const std::string& root, int files) {
  const int directories = files / kFilesPerDirectory;
  std::vector<std::string> paths(static_cast<std::size_t>(directories) + 1);
  paths[0] = root;
  std::error_code error;
  if (!std::filesystem::create_directory(root, error)) {
    return false;
  }
  for (int k = 1; k <= directories; ++k) {
    paths[k] = paths[(k - 1) / kFanOut] + "/d" + std::to_string(k);
    if (!std::filesystem::create_directory(paths[k], error)) {
      return false;
    }
    for (int f = 0; f < kFilesPerDirectory; ++f) {
      if (!NBenchOs::CreateEmptyFile(paths[k] + "/f" + std::to_string(f) + ".txt")) {
        return false;
      }
    }
  }
  return true;
}

// --- ours ---
std::size_t ListOurs(const CTree& tree) {
  TNameList names;
  ListFiles(names, "*", tree.m_Root, true);
  return names.size();
}

// --- the bare walks ---
struct CWalkCommands {
  NBench::CBareCommand glob{g_pInterp, {"glob", "-directory"}};
  NBench::CBareCommand isDirectory{g_pInterp, {"file", "isdirectory"}};
  NBench::CBareCommand native{g_pInterp, {"file", "native"}};
  Tcl_Obj* types = NBench::NewHeldString("-types");
  Tcl_Obj* files = NBench::NewHeldString("f");
  Tcl_Obj* dirs = NBench::NewHeldString("d");
  Tcl_Obj* all = NBench::NewHeldString("*");
  ~CWalkCommands() {
    for (Tcl_Obj* object : {types, files, dirs, all}) {
      Tcl_DecrRefCount(object);
    }
  }
};
CWalkCommands* g_pWalk = nullptr;

// The matches of one glob in `directory`, held; null when it fails (no match included).
Tcl_Obj* GlobIn(Tcl_Obj* directory, Tcl_Obj* kinds) {
  if (!g_pWalk->glob.Run({directory, g_pWalk->types, kinds, g_pWalk->all})) {
    return nullptr;
  }
  Tcl_Obj* list = Tcl_GetObjResult(g_pInterp);
  Tcl_IncrRefCount(list);
  return list;
}

std::string StringOf(Tcl_Obj* object) {
  int length = 0;
  const char* text = Tcl_GetStringFromObj(object, &length);
  return std::string(text, static_cast<std::size_t>(length));
}

void BareWalk(Tcl_Obj* directory, std::list<std::string>& names) {
  if (Tcl_Obj* list = GlobIn(directory, g_pWalk->files)) {
    int count = 0;
    Tcl_Obj** elements = nullptr;
    Tcl_ListObjGetElements(nullptr, list, &count, &elements);
    for (int i = 0; i < count; ++i) {
      names.push_back(StringOf(elements[i]));
    }
    Tcl_DecrRefCount(list);
  }
  if (Tcl_Obj* list = GlobIn(directory, g_pWalk->dirs)) {
    int count = 0;
    Tcl_Obj** elements = nullptr;
    Tcl_ListObjGetElements(nullptr, list, &count, &elements);
    for (int i = 0; i < count; ++i) {
      BareWalk(elements[i], names);
    }
    Tcl_DecrRefCount(list);
  }
}

std::size_t ListFloor(const CTree& tree) {
  std::list<std::string> names;
  Tcl_Obj* root = NBench::NewHeldString(tree.m_Root);
  BareWalk(root, names);
  Tcl_DecrRefCount(root);
  return names.size();
}

// "file native" of `text`, as a string.
std::string Native(const std::string& text) {
  return g_pWalk->native.RunOn(text) ? g_pWalk->native.ResultString() : text;
}

// The names of one glob in `directory`, each brought to native form.
void GlobNative(const std::string& directory, Tcl_Obj* kinds, std::list<std::string>& names) {
  Tcl_Obj* word = NBench::NewHeldString(directory);
  Tcl_Obj* list = GlobIn(word, kinds);
  Tcl_DecrRefCount(word);
  if (list == nullptr) {
    return;
  }
  int count = 0;
  Tcl_Obj** elements = nullptr;
  Tcl_ListObjGetElements(nullptr, list, &count, &elements);
  for (int i = 0; i < count; ++i) {
    names.push_back(Native(StringOf(elements[i])));
  }
  Tcl_DecrRefCount(list);
}

void DesignWalk(const std::string& directory, std::list<std::string>& names) {
  if (!g_pWalk->isDirectory.RunOn(directory)) {
    return;
  }
  int isDirectory = 0;
  Tcl_GetBooleanFromObj(nullptr, g_pWalk->isDirectory.Result(), &isDirectory);
  if (isDirectory == 0) {
    return;
  }
  GlobNative(directory, g_pWalk->files, names);
  std::list<std::string> subdirectories;
  GlobNative(directory, g_pWalk->dirs, subdirectories);
  for (const std::string& subdirectory : subdirectories) {
    DesignWalk(Native(subdirectory), names);
  }
}

std::size_t ListFloorDesign(const CTree& tree) {
  std::list<std::string> names;
  DesignWalk(Native(tree.m_Root), names);
  return names.size();
}

// --- peers ---
// find prints nothing here; its count is taken as right when it exits with status 0.
std::size_t ListFind(const CTree& tree) {
  return NBenchOs::RunSilently({"find", tree.m_Root, "-type", "f"}) == 0
             ? static_cast<std::size_t>(tree.m_Files)
             : 0;
}

std::size_t ListStd(const CTree& tree) {
  std::list<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.m_Root)) {
    if (entry.is_regular_file()) {
      names.push_back(entry.path().string());
    }
  }
  return names.size();
}

// The five methods on one tree, paired: one listing each in turn per iteration. Every listing
// must find every file of the tree.
void BM_Listing(benchmark::State& state, const CTree* tree) {
  using TLister = std::size_t (*)(const CTree&);
  const std::pair<const char*, TLister> listers[] = {{"floor", ListFloor},
                                                     {"floor_design", ListFloorDesign},
                                                     {"ours", ListOurs},
                                                     {"find", ListFind},
                                                     {"std", ListStd}};
  std::vector<NBench::CMethod> methods;
  for (const auto& [name, lister] : listers) {
    methods.push_back({name, [tree, name = std::string(name), lister = lister] {
                         const std::size_t found = lister(*tree);
                         if (found != static_cast<std::size_t>(tree->m_Files)) {
                           g_pFacts->Fail("listing of " + std::to_string(tree->m_Files) +
                                          " files by " + name + " found " + std::to_string(found));
                         }
                       }});
  }
  NBench::RunPaired(state, methods, 1);
}

std::vector<int> ParseSizes(const std::string& text) {
  std::vector<int> sizes;
  std::istringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (!item.empty()) {
      sizes.push_back(std::stoi(item));
    }
  }
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  NBench::COptions options = NBench::TakeOptions(argc, argv);
  std::vector<int> sizes = {2000, 20000, 200000};
  int bigRepetitions = 5;
  for (const std::string& extra : options.m_Extra) {
    if (extra.rfind("--bench_sizes=", 0) == 0) {
      sizes = ParseSizes(extra.substr(14));
    } else if (extra.rfind("--bench_big_repetitions=", 0) == 0) {
      bigRepetitions = std::stoi(extra.substr(24));
    }
  }

  NBench::CFacts facts;
  g_pFacts = &facts;
  {
    NBench::CScratchDirectory scratch(options.m_ScratchBase, "listbench-");
    if (!scratch.IsValid()) {
      return 1;
    }
    std::vector<std::unique_ptr<CTree>> trees;
    for (const int files : sizes) {
      auto tree = std::make_unique<CTree>();
      tree->m_Files = files;
      tree->m_Root = scratch.Path() + "/tree" + std::to_string(files);
      const auto start = std::chrono::steady_clock::now();
      if (!MakeTree(tree->m_Root, files)) {
        std::fprintf(stderr, "cannot make the tree %s\n", tree->m_Root.c_str());
        return 1;
      }
      const auto elapsed = std::chrono::steady_clock::now() - start;
      facts.SetNumber("tree." + std::to_string(files) + ".files", files);
      facts.SetNumber("tree." + std::to_string(files) + ".directories", files / kFilesPerDirectory);
      facts.SetNumber("tree." + std::to_string(files) + ".make_seconds",
                      std::chrono::duration<double>(elapsed).count());
      trees.push_back(std::move(tree));
    }

    CHexmorHost host;
    g_pInterp = host.GetInterp();
    CWalkCommands walk;
    g_pWalk = &walk;

    for (const auto& tree : trees) {
      const std::string name = "listing/" + std::to_string(tree->m_Files);
      auto* b = benchmark::RegisterBenchmark(name.c_str(), BM_Listing, tree.get());
      b->UseRealTime()->Unit(benchmark::kMillisecond);
      if (tree->m_Files >= 100000) {
        b->Iterations(1)->Repetitions(bigRepetitions);
      }
    }
    const bool ran = NBench::RunBenchmarks(argc, argv);
    g_pWalk = nullptr;
    if (!ran) {
      return 1;
    }
  }
  facts.Write(options.m_FactsOut);
  return facts.Failed() ? 1 : 0;
}
