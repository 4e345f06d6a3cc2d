// hexmor: the host shell. Creates a host, loads plug-in modules into it and then runs a script
// file or an interactive Tcl prompt, as tclsh does.
//
//   hexmor ?OPTION ...? ?FILE ?ARG ...??
//     --app MODULE       also load the plug-in module MODULE (may be repeated); a name
//                        without a directory is looked for in the working directory, then
//                        in the kit's plug-in folder (as given or with the module suffix:
//                        --app Mine finds Mine.so there), then by the system's search
//     --no-default-app   do not load the Logging plug-in that comes with the shell (beside it,
//                        or where the installation put it)
//     --interactive      prompt and print results even when standard input is no terminal
//     --version          print the kit's version ("hexmor 0.1.0") and exit
//     -h, --help         show this text
//
// Options end at the first word that is not one of them, or after "--" (so a FILE that begins
// with "-" follows "--"; "-" is a file of that name, not standard input). With FILE the shell
// runs it with argv0, argv and argc set as tclsh sets them and exits with 0, with 1 when the
// script fails (its errorInfo on standard error), or with the code given to "exit". Without
// FILE it reads commands from standard input ("% " prompt, a command may span lines). Unlike
// tclsh it reads no start file (~/.tclshrc) and no tcl_prompt1 or tcl_prompt2.
// A module given with --app that cannot be loaded, or whose InitApp fails, is reported on
// standard error and the shell exits with 1 before it runs anything; the default module is
// reported alike, but the shell goes on without it.
// Error messages (type 2) broadcast by the host are shown on standard error.

#include <tcl.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "Hexmor.h"
#include "HexmorHost.h"
#include "HexmorVersion.h"
#include "Module.h"
#include "TclEval.h"

// From the build: HEXMOR_DEFAULT_APP, the file name of the Logging plug-in module,
// HEXMOR_APP_DIR, the installed plug-in folder (the Logging module's) relative to the
// installed shell's, and HEXMOR_MODULE_SUFFIX, a module file's suffix (".so", ".dll").

namespace {

const char kUsage[] =
    "usage: hexmor ?OPTION ...? ?--? ?FILE ?ARG ...??\n"
    "  --app MODULE       also load the plug-in module MODULE (may be repeated); a name\n"
    "                     without a directory is looked for in the working directory,\n"
    "                     then in the kit's plug-in folder (MODULE or MODULE" HEXMOR_MODULE_SUFFIX
    ")\n"
    "  --no-default-app   do not load the " HEXMOR_DEFAULT_APP
    " plug-in that comes with the shell\n"
    "  --interactive      prompt and print results even when input is no terminal\n"
    "  --version          print the version and exit\n"
    "  -h, --help         show this text\n"
    "  --                 end of the options: the next word is FILE, even when it begins\n"
    "                     with \"-\"\n"
    "Without FILE, commands are read from standard input (\"-\" is a file of that name).\n"
    "No start file (~/.tclshrc) is read, and tcl_prompt1 and tcl_prompt2 are not used.\n";

struct COptions {
  bool bDefaultApp = true;
  bool bForceInteractive = false;
  std::vector<std::string> apps;
  const char* script = nullptr;
  std::vector<const char*> scriptArgs;
};

// Parses the options; false (after a message) when the shell should exit with `exitCode`.
bool ParseOptions(int argc, char** argv, COptions& options, int& exitCode) {
  int i = 1;
  for (; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") {
      ++i;
      break;
    }
    if (word == "-h" || word == "--help") {
      std::fputs(kUsage, stdout);
      exitCode = 0;
      return false;
    }
    if (word == "--version") {
      std::fputs("hexmor " HEXMOR_KIT_VERSION "\n", stdout);
      exitCode = 0;
      return false;
    }
    if (word == "--no-default-app") {
      options.bDefaultApp = false;
    } else if (word == "--interactive") {
      options.bForceInteractive = true;
    } else if (word == "--app") {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "hexmor: --app needs a module file\n%s", kUsage);
        exitCode = 2;
        return false;
      }
      options.apps.push_back(argv[++i]);
    } else if (word.size() > 1 && word[0] == '-') {
      std::fprintf(stderr, "hexmor: unknown option \"%s\"\n%s", word.c_str(), kUsage);
      exitCode = 2;
      return false;
    } else {
      break;
    }
  }
  if (i < argc) {
    options.script = argv[i++];
    options.scriptArgs.assign(argv + i, argv + argc);
  }
  return true;
}

// The last error message shown while the command at the prompt ran, without its line end: a
// command that fails with the text it has just reported is not shown a second time.
std::string g_LastShownError;

void ShowErrorMessage(NHexmor::TMsgType type, const char* text, const char*, const char*) {
  if (type != NHexmor::eMsgError) {
    return;
  }
  const std::size_t length = std::strlen(text);
  g_LastShownError.assign(text, length > 0 && text[length - 1] == '\n' ? length - 1 : length);
  std::fwrite(text, 1, length, stderr);
  if (length == 0 || text[length - 1] != '\n') {
    std::fputc('\n', stderr);
  }
  std::fflush(stderr);
}

// Loads the module `path` and runs its InitApp; false, reported, when either fails.
bool LoadApp(CHexmorHost& host, const std::string& path) {
  std::string error;
  int status = 0;
  if (!host.LoadModule(path, error, &status)) {
    std::fprintf(stderr, "hexmor: %s\n", error.c_str());
    return false;
  }
  if (status != eAppSuccess) {
    std::fprintf(stderr, "hexmor: InitApp of the module \"%s\" answered %d\n", path.c_str(),
                 status);
    return false;
  }
  return true;
}

// The Logging plug-in that comes with the shell: beside it in a build tree (and on Windows),
// in HEXMOR_APP_DIR relative to it in an installed tree. When it is in neither, the name
// beside the shell, which the failure then reports.
std::string DefaultAppPath() {
  CTclEvalObj path(
      "apply {{name installed} {"
      "  set beside [file join [file dirname [info nameofexecutable]] $name];"
      "  set kit [file join [file dirname [info nameofexecutable]] $installed $name];"
      "  expr {[file isfile $beside] || ![file isfile $kit] ? $beside : [file normalize $kit]}}}");
  path.AddArgument(HEXMOR_DEFAULT_APP);
  path.AddArgument(HEXMOR_APP_DIR);
  path.Evaluate(true);
  return path.GetResult()->GetStringValue();
}

// The module --app names: `name` itself when it has a directory or names a file in the working
// directory; else the file of that name, or of that name with the module suffix, in the kit's
// plug-in folder (HEXMOR_APP_DIR from the shell's folder), when there is one; else `name`, for
// the system's search.
std::string AppPath(const std::string& name) {
  CTclEvalObj path(
      "apply {{name installed suffix} {"
      "  if {[file tail $name] ne $name || [file exists $name]} {return $name};"
      "  set folder [file join [file dirname [info nameofexecutable]] $installed];"
      "  foreach candidate [list $name $name$suffix] {"
      "    set file [file join $folder $candidate];"
      "    if {[file isfile $file]} {return [file normalize $file]}};"
      "  return $name}}");
  path.AddArgument(name.c_str());
  path.AddArgument(HEXMOR_APP_DIR);
  path.AddArgument(HEXMOR_MODULE_SUFFIX);
  if (!path.Evaluate(true)) {
    return name;
  }
  return path.GetResult()->GetStringValue();
}

// The text of `object` in the system's encoding.
std::string ExternalText(Tcl_Obj* object) {
  Tcl_DString converted;
  Tcl_UtfToExternalDString(nullptr, Tcl_GetString(object), -1, &converted);
  std::string text(Tcl_DStringValue(&converted),
                   static_cast<std::size_t>(Tcl_DStringLength(&converted)));
  Tcl_DStringFree(&converted);
  return text;
}

Tcl_Obj* TextObj(const char* text) {
  Tcl_DString converted;
  Tcl_ExternalToUtfDString(nullptr, text, -1, &converted);
  Tcl_Obj* object = Tcl_NewStringObj(Tcl_DStringValue(&converted), Tcl_DStringLength(&converted));
  Tcl_DStringFree(&converted);
  return object;
}

void SetScriptVariables(Tcl_Interp* interp, const char* argv0, const COptions& options,
                        bool bInteractive) {
  Tcl_Obj* args = Tcl_NewListObj(0, nullptr);
  for (const char* arg : options.scriptArgs) {
    Tcl_ListObjAppendElement(nullptr, args, TextObj(arg));
  }
  Tcl_SetVar2Ex(interp, "argv0", nullptr, TextObj(options.script ? options.script : argv0),
                TCL_GLOBAL_ONLY);
  Tcl_SetVar2Ex(interp, "argv", nullptr, args, TCL_GLOBAL_ONLY);
  Tcl_SetVar2Ex(interp, "argc", nullptr, Tcl_NewIntObj(static_cast<int>(options.scriptArgs.size())),
                TCL_GLOBAL_ONLY);
  Tcl_SetVar2Ex(interp, "tcl_interactive", nullptr, Tcl_NewBooleanObj(bInteractive),
                TCL_GLOBAL_ONLY);
}

int RunScript(Tcl_Interp* interp, const char* file) {
  Tcl_Obj* path = TextObj(file);
  Tcl_IncrRefCount(path);
  const int code = Tcl_FSEvalFileEx(interp, path, nullptr);
  Tcl_DecrRefCount(path);
  if (code == TCL_OK) {
    return 0;
  }
  Tcl_Obj* info = Tcl_GetVar2Ex(interp, "errorInfo", nullptr, TCL_GLOBAL_ONLY);
  Tcl_Channel err = Tcl_GetStdChannel(TCL_STDERR);
  if (err != nullptr) {
    Tcl_WriteObj(err, info != nullptr ? info : Tcl_GetObjResult(interp));
    Tcl_WriteChars(err, "\n", 1);
    Tcl_Flush(err);
  }
  return 1;
}

// ---- How the shell ends -------------------------------------------------------------------
// However the shell ends, the host ends first, so its listeners hear of it (type 16: the logs
// check their files and close). The end of the script or of the input destroys the host, and
// "exit" ends it through Tcl's exit handlers (CHexmorHost::End). A signal that would end the
// process (SIGTERM, SIGINT, SIGHUP) only marks Tcl's asynchronous handler, since almost nothing
// is safe inside a signal handler; at the interpreter's next safe point the handler ends the
// host and then lets the signal end the process as it would have. A write past a file-size
// limit (ulimit -f) fails with an error the writer reports, instead of ending the process.

Tcl_AsyncHandler g_EndingSignalHandler = nullptr;
volatile std::sig_atomic_t g_EndingSignal = 0;

void OnEndingSignal(int number) {
  g_EndingSignal = number;
  Tcl_AsyncMark(g_EndingSignalHandler);
}

int EndOnSignal(ClientData, Tcl_Interp*, int code) {
  if (CHexmorHost* host = CHexmorHost::Current()) {
    host->End();
  }
  std::fflush(nullptr);
  NHexmorOs::EndBySignal(g_EndingSignal);
  return code;
}

// Waits for the prompt's next input, which a signal that ends the shell interrupts: Tcl's own
// reading would wait on for the input.
void WaitForPromptInput(Tcl_Interp* interp, Tcl_Channel in) {
  if (Tcl_InputBuffered(in) == 0) {
    NHexmorOs::WaitForInput();
  }
  if (Tcl_AsyncReady()) {
    Tcl_AsyncInvoke(interp, TCL_OK);
  }
}

void PrepareEndings() {
  NHexmorOs::IgnoreFileSizeSignal();
  g_EndingSignalHandler = Tcl_AsyncCreate(EndOnSignal, nullptr);
  NHexmorOs::CatchEndingSignals(OnEndingSignal);
}

// Reads commands from standard input until its end. `bInteractive`: prompt with "% " and print
// each result; errors are always shown.
int RunPrompt(Tcl_Interp* interp, bool bInteractive) {
  Tcl_Channel in = Tcl_GetStdChannel(TCL_STDIN);
  Tcl_Channel out = Tcl_GetStdChannel(TCL_STDOUT);
  Tcl_Channel err = Tcl_GetStdChannel(TCL_STDERR);
  if (in == nullptr) {
    return 0;
  }
  Tcl_Obj* command = Tcl_NewObj();
  Tcl_IncrRefCount(command);
  for (;;) {
    if (bInteractive && out != nullptr && Tcl_GetCharLength(command) == 0) {
      Tcl_WriteChars(out, "% ", 2);
      Tcl_Flush(out);
    }
    WaitForPromptInput(interp, in);
    Tcl_Obj* line = Tcl_NewObj();
    Tcl_IncrRefCount(line);
    const int length = Tcl_GetsObj(in, line);
    if (length < 0) {
      Tcl_DecrRefCount(line);
      break;
    }
    Tcl_AppendObjToObj(command, line);
    Tcl_AppendToObj(command, "\n", 1);
    Tcl_DecrRefCount(line);
    if (!Tcl_CommandComplete(Tcl_GetString(command))) {
      continue;
    }
    Tcl_Obj* script = command;
    command = Tcl_NewObj();
    Tcl_IncrRefCount(command);
    g_LastShownError.clear();
    const int code = Tcl_RecordAndEvalObj(interp, script, TCL_EVAL_GLOBAL);
    Tcl_DecrRefCount(script);
    Tcl_Obj* result = Tcl_GetObjResult(interp);
    if (code != TCL_OK) {
      const std::string text = ExternalText(result);
      const bool bShown =
          !text.empty() && (text == g_LastShownError || text + "." == g_LastShownError);
      if (err != nullptr && !bShown) {
        Tcl_WriteObj(err, result);
        Tcl_WriteChars(err, "\n", 1);
        Tcl_Flush(err);
      }
    } else if (bInteractive && out != nullptr && Tcl_GetCharLength(result) > 0) {
      Tcl_WriteObj(out, result);
      Tcl_WriteChars(out, "\n", 1);
      Tcl_Flush(out);
    }
  }
  Tcl_DecrRefCount(command);
  if (out != nullptr) {
    Tcl_Flush(out);
  }
  return 0;
}

int RunShell(int argc, char** argv) {
  COptions options;
  int exitCode = 0;
  if (!ParseOptions(argc, argv, options, exitCode)) {
    return exitCode;
  }
  auto host = std::make_unique<CHexmorHost>(argv[0]);
  PrepareEndings();
  Tcl_Interp* interp = host->GetInterp();
  CHexmor::RegisterListener(ShowErrorMessage, "shell", "Shows error messages on standard error",
                            true);
  const bool bInteractive =
      options.script == nullptr && (options.bForceInteractive || NHexmorOs::IsInputTerminal());
  SetScriptVariables(interp, argv[0], options, bInteractive);

  if (options.bDefaultApp) {
    LoadApp(*host, DefaultAppPath());
  }
  for (const std::string& app : options.apps) {
    if (!LoadApp(*host, AppPath(app))) {
      host.reset();
      Tcl_Finalize();
      return 1;
    }
  }

  const int code = options.script != nullptr ? RunScript(interp, options.script)
                                             : RunPrompt(interp, bInteractive);
  host.reset();
  Tcl_Finalize();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return RunShell(argc, argv);
  } catch (const std::exception& exception) {
    std::fprintf(stderr, "hexmor: %s\n", exception.what());
  }
  return 1;
}
