// The evaluator: words stay words, failures leave no value behind, text keeps its bytes
// through the system encoding, and evaluations inside a running script leave it alone.

#include "TclEval.h"

#include <tcl.h>

#include <cstring>
#include <string>
#include <vector>

#include "FixedText.h"
#include "HostTest.h"

namespace {

class CTclEvalTest : public CHostTest {
 protected:
  void SetUp() override {
    CHostTest::SetUp();
    // record: keeps the words it got and answers the last one.
    Eval("proc ::record {args} { set ::got $args; lindex $args end }");
    Eval("set ::pwned 0; set ::x SECRET; set ::prefix P");
  }
};

TEST_F(CTclEvalTest, ArgumentWordsReachTheCommandUnchangedAndUnevaluated) {
  const std::string words[] = {"[set ::pwned 1]",
                               "$::x",
                               "${::x}",
                               "{",
                               "}",
                               "\"",
                               ";",
                               "\\",
                               "\n",
                               "-force",
                               "--",
                               "a b",
                               "[",
                               "]",
                               "",
                               "#",
                               "\\n",
                               "{*}{a b}",
                               "x; set ::pwned 2",
                               std::string("a\0b", 3)};
  // Plain command words, and a command text that is substituted before the arguments join it.
  struct {
    const char* command;
    std::vector<std::string> leading;
  } commands[] = {{"record", {}}, {"::record [set ::prefix]", {"P"}}};
  for (const auto& command : commands) {
    for (const std::string& word : words) {
      SCOPED_TRACE(std::string(command.command) + " <" + word + ">");
      CTclEvalObj eval(command.command);
      eval.AddArgument(word);
      ASSERT_TRUE(eval.Evaluate(true)) << eval.GetResult()->GetResultMessage();
      EXPECT_EQ(eval.GetResult()->GetStringValue(), word);
      std::vector<std::string> expected = command.leading;
      expected.push_back(word);
      CTclEvalObj read("set ::got");
      ASSERT_TRUE(read.Evaluate(true));
      std::vector<std::string> got;
      for (int i = 0; i < read.GetResult()->GetNumElements(); ++i) {
        got.push_back(read.GetResult()->GetElement(i).GetStringValue());
      }
      EXPECT_EQ(got, expected);
      EXPECT_EQ(Eval("set ::pwned"), "0");
    }
  }
  // The const char* form as well, with several words in one command.
  CTclEvalObj eval("record");
  eval.AddArgument("[set ::pwned 3]");
  eval.AddArgument("$::x");
  ASSERT_TRUE(eval.Evaluate(false));
  EXPECT_EQ(Eval("llength $::got"), "2");
  EXPECT_EQ(Eval("lindex $::got 0"), "[set ::pwned 3]");
  EXPECT_EQ(Eval("set ::pwned"), "0");
}

TEST_F(CTclEvalTest, LongCommandsKeepEveryWordInOrderAcrossEvaluations) {
  // Twenty command words and forty arguments of every kind: more than the object keeps in
  // place and more than an evaluation lays out on the stack.
  std::string command = "record";
  std::vector<std::string> expected;
  for (int i = 0; i < 20; ++i) {
// GCC 12 at -O2 reports an overlap inside std::operator+(const char*, std::string&&) that
// cannot happen (GCC bug 105329, a false -Wrestrict); only these two statements are exempted.
#if defined(__GNUC__) && !defined(__clang__)  // clang has no -Wrestrict
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
    command += " w" + std::to_string(i);
    expected.push_back("w" + std::to_string(i));
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  }
  CTclEvalObj eval(command.c_str());
  for (int i = 0; i < 40; ++i) {
    switch (i % 3) {
      case 0:
        eval.AddArgument(static_cast<long>(i));
        expected.push_back(std::to_string(i));
        break;
      case 1:
        eval.AddArgument(i + 0.5);
        expected.push_back(std::to_string(i) + ".5");
        break;
      default:
        eval.AddArgument("a [" + std::to_string(i) + "]");
        expected.push_back("a [" + std::to_string(i) + "]");
    }
  }
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(eval.Evaluate(true)) << eval.GetResult()->GetResultMessage();
    CTclEvalObj read("set ::got");
    ASSERT_TRUE(read.Evaluate(true));
    ASSERT_EQ(read.GetResult()->GetNumElements(), static_cast<int>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(read.GetResult()->GetElement(static_cast<unsigned>(i)).GetStringValue(),
                expected[i]);
    }
  }
}

// reassign: gives the evaluation object that is running it a new command text, which lets
// go of the words it is being run with.
CTclEvalObj* g_pRunning = nullptr;
int ReassignCmd(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  *g_pRunning = "string length";
  Tcl_SetObjResult(interp, objv[objc - 1]);
  return TCL_OK;
}

TEST_F(CTclEvalTest, ObjectChangedWhileItsCommandRunsLeavesTheRunWhole) {
  Tcl_CreateObjCommand(Host().GetInterp(), "reassign", ReassignCmd, nullptr, nullptr);
  CTclEvalObj eval("reassign");
  g_pRunning = &eval;
  eval.AddArgument(std::string("a word long enough to be its own block on the heap"));
  ASSERT_TRUE(eval.Evaluate(true));
  EXPECT_EQ(eval.GetResult()->GetStringValue(),
            "a word long enough to be its own block on the heap");
  eval.AddArgument("four");
  ASSERT_TRUE(eval.Evaluate(true));
  EXPECT_EQ(eval.GetResult()->GetLongValue(), 4);
  g_pRunning = nullptr;
}

TEST_F(CTclEvalTest, EmbeddedNulKeepsEveryByte) {
  const std::string word("a\0b\0", 4);
  CTclEvalObj eval("string length");
  eval.AddArgument(word);
  ASSERT_TRUE(eval.Evaluate(true));
  EXPECT_EQ(eval.GetResult()->GetLongValue(), 4);
}

TEST_F(CTclEvalTest, FailureLeavesNoValueAndTheMessage) {
  struct {
    const char* command;
    const char* argument;  // null: none
    const char* message;   // a part of the expected message
  } cases[] = {
      {"error", "1", "1"},  // an error text that would read as true and as 1
      {"nosuchcommand", nullptr, "invalid command name \"nosuchcommand\""},
      {"file size", "/no/such/file", "/no/such/file"},
      {"return -code break", nullptr, "break"},
      {"list [error {bad substitution}]", "x", "bad substitution"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    CTclResultObj external;
    external = "stale";
    CTclEvalObj eval("list a {b c}", &external);
    ASSERT_TRUE(eval.Evaluate(true));
    ASSERT_EQ(external.GetNumElements(), 2);
    eval = c.command;
    if (c.argument != nullptr) {
      eval.AddArgument(c.argument);
    }
    EXPECT_FALSE(eval.Evaluate(true));
    for (CTclResultObj* result : {eval.GetResult(), &external}) {
      EXPECT_TRUE(result->IsEmpty());
      EXPECT_EQ(result->GetStringValue(), "");
      EXPECT_FALSE(result->GetBoolValue());
      EXPECT_EQ(result->GetLongValue(), 0);
      EXPECT_EQ(result->GetNumElements(), 0);
      EXPECT_TRUE(result->GetElement(0).IsEmpty());
      EXPECT_NE(std::string(result->GetResultMessage()).find(c.message), std::string::npos)
          << result->GetResultMessage();
    }
  }
}

TEST_F(CTclEvalTest, ValueAccessors) {
  struct {
    const char* script;
    std::string text;
    bool boolean;
    long number;
    int elements;
  } cases[] = {
      {"expr {6*7}", "42", true, 42, 1},
      {"string cat no", "no", false, 0, 1},
      {"list a {b c} {}", "a {b c} {}", false, 0, 3},
      {"expr {1<<70}", "1180591620717411303424", true, 0, 1},  // does not fit a long
      {"string cat \\{", "{", false, 0, 0},                    // not a list
      {"string cat", "", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    CTclEvalObj eval(c.script);
    ASSERT_TRUE(eval.Evaluate(true)) << eval.GetResult()->GetResultMessage();
    const CTclResultObj& result = *eval.GetResult();
    EXPECT_EQ(result.GetStringValue(), c.text);
    EXPECT_EQ(result.GetBoolValue(), c.boolean);
    EXPECT_EQ(result.GetLongValue(), c.number);
    EXPECT_EQ(result.GetNumElements(), c.elements);
    EXPECT_STREQ(result.GetResultMessage(), "");
  }
  CTclEvalObj list("list a {b c}");
  ASSERT_TRUE(list.Evaluate(true));
  EXPECT_EQ(list.GetResult()->GetElement(1).GetStringValue(), "b c");
  EXPECT_TRUE(list.GetResult()->GetElement(2).IsEmpty());
}

TEST_F(CTclEvalTest, CheckedLongValueTellsAValueThatDoesNotFitFromZero) {
  const bool longHas64Bits = sizeof(long) >= 8;
  const struct {
    const char* script;
    bool fits;
    long long number;  // what is read, 0 when it does not fit
  } cases[] = {
      {"expr {6*7}", true, 42},
      {"expr {-(1<<31)}", true, -(1LL << 31)},
      {"expr {(1<<31)-1}", true, (1LL << 31) - 1},
      {"expr {0}", true, 0},
      {"expr {1<<31}", longHas64Bits, longHas64Bits ? 1LL << 31 : 0},
      {"expr {3*(1<<30)}", longHas64Bits, longHas64Bits ? 3LL << 30 : 0},
      {"expr {1<<70}", false, 0},
      {"string cat no", false, 0},
      {"string cat", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    CTclEvalObj eval(c.script);
    ASSERT_TRUE(eval.Evaluate(true)) << eval.GetResult()->GetResultMessage();
    long value = -7;
    EXPECT_EQ(eval.GetResult()->GetLongValue(value), c.fits);
    // A value that cannot be read leaves the variable alone.
    EXPECT_EQ(static_cast<long long>(value), c.fits ? c.number : -7);
    EXPECT_EQ(static_cast<long long>(eval.GetResult()->GetLongValue()), c.number);
  }
  long value = -7;
  EXPECT_FALSE(CTclDataObj().GetLongValue(value));
  EXPECT_EQ(value, -7);
}

TEST_F(CTclEvalTest, TextRoundTripsThroughTheSystemEncoding) {
  // "café" (and the euro sign) in each encoding: Tcl must see the character U+00E9 and give
  // the same bytes back.
  struct {
    const char* encoding;
    std::string word;
    int characters;
  } cases[] = {
      {"iso8859-1", "caf\xE9", 4}, {"utf-8", "caf\xC3\xA9", 4}, {"cp1252", "caf\xE9\x80", 5}};
  const std::string saved = Tcl_GetEncodingName(nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    ASSERT_EQ(Tcl_SetSystemEncoding(Host().GetInterp(), c.encoding), TCL_OK);
    CTclEvalObj set("set ::w");
    set.AddArgument(c.word);
    ASSERT_TRUE(set.Evaluate(true));
    EXPECT_EQ(set.GetResult()->GetStringValue(), c.word);
    EXPECT_EQ(Eval("scan [string index $::w 3] %c"), "233");
    CTclEvalObj tail("file tail");
    tail.AddArgument("/tmp/dir/" + c.word);
    ASSERT_TRUE(tail.Evaluate(true));
    EXPECT_EQ(tail.GetResult()->GetStringValue(), c.word);
    // A value set by a handler goes the same way.
    CTclResultObj answer;
    answer = c.word;
    EXPECT_EQ(answer.GetStringValue(), c.word);
    EXPECT_EQ(Tcl_GetCharLength(answer.GetObj()), c.characters);
  }
  Tcl_SetSystemEncoding(Host().GetInterp(), saved.c_str());
}

TEST_F(CTclEvalTest, AssignmentStartsOverAndAppendingTakesAnEvaluatedValue) {
  CTclEvalObj eval("string toupper");
  eval.AddArgument("abc");
  ASSERT_TRUE(eval.Evaluate(true));
  EXPECT_EQ(eval.GetResult()->GetStringValue(), "ABC");
  eval = "string length";  // the earlier argument must be gone
  eval.AddArgument("hello");
  ASSERT_TRUE(eval.Evaluate(true)) << eval.GetResult()->GetResultMessage();
  EXPECT_EQ(eval.GetResult()->GetLongValue(), 5);

  // file root of file tail, the other object evaluated before and not.
  for (bool bEvaluateFirst : {true, false}) {
    SCOPED_TRACE(bEvaluateFirst);
    CTclEvalObj tail("file tail");
    tail.AddArgument("/a/b [c]/name.ext");
    if (bEvaluateFirst) {
      ASSERT_TRUE(tail.Evaluate(true));
    }
    CTclEvalObj root("file root");
    root += tail;
    ASSERT_TRUE(root.Evaluate(true)) << root.GetResult()->GetResultMessage();
    EXPECT_EQ(root.GetResult()->GetStringValue(), "name");
  }

  // A failed operand makes the next evaluation fail with its message.
  CTclEvalObj bad("file tail");
  CTclEvalObj root("file root");
  root += bad;
  EXPECT_FALSE(root.Evaluate(true));
  EXPECT_STREQ(root.GetResult()->GetResultMessage(), bad.GetResult()->GetResultMessage());
  EXPECT_NE(std::string(root.GetResult()->GetResultMessage()), "");
  root = "file root";
  root.AddArgument("x.y");
  EXPECT_TRUE(root.Evaluate(true));
}

TEST_F(CTclEvalTest, CommandTextWithSubstitutions) {
  const std::string expected = Eval("file dirname [file dirname [info nameofexecutable]]");
  ASSERT_FALSE(expected.empty());
  for (int round = 0; round < 2; ++round) {
    CTclEvalObj eval("file dirname [ file dirname [ info nameofexecutable ] ]");
    ASSERT_TRUE(eval.Evaluate(false));
    EXPECT_EQ(eval.GetResult()->GetStringValue(), expected);
  }
  CTclEvalObj join("file join [file dirname [info nameofexecutable]]");
  join.AddArgument("x y");
  ASSERT_TRUE(join.Evaluate(false));
  EXPECT_EQ(join.GetResult()->GetStringValue(),
            Eval("file join [file dirname [info nameofexecutable]] {x y}"));
}

TEST_F(CTclEvalTest, SameTextSharesItsParsedWords) {
  // The command-name object is reused, so Tcl's command lookup stays cached across messages.
  CTclEvalObj first("Messaging::ShowMessageInLog");
  CTclEvalObj second("Messaging::ShowMessageInLog");
  Tcl_Obj* firstName = nullptr;
  Tcl_Obj* secondName = nullptr;
  ASSERT_EQ(Tcl_ListObjIndex(nullptr, first.GetObj(), 0, &firstName), TCL_OK);
  ASSERT_EQ(Tcl_ListObjIndex(nullptr, second.GetObj(), 0, &secondName), TCL_OK);
  EXPECT_EQ(firstName, secondName);
  ASSERT_TRUE(first.Evaluate(false));
  EXPECT_TRUE(first.GetResult()->GetBoolValue());
  Eval("proc Messaging::ShowMessageInLog {} {return 0}");
  ASSERT_TRUE(second.Evaluate(false));
  EXPECT_FALSE(second.GetResult()->GetBoolValue());
}

TEST_F(CTclEvalTest, CommandIsFoundByTheTextItHoldsNotByItsAddress) {
  // One buffer holds two command texts in turn, as a caller's reused string would: the second
  // must run as itself, not as the first text seen at that address.
  Eval("set ::first one; set ::second two");
  char text[32] = "set ::first";
  for (const char* expected : {"one", "two"}) {
    CTclEvalObj eval(text);
    ASSERT_TRUE(eval.Evaluate(false)) << eval.GetResult()->GetResultMessage();
    EXPECT_EQ(eval.GetResult()->GetStringValue(), expected);
    std::strcpy(text, "set ::second");
  }
}

// A command text in a module's read-only image is found by its address alone; anything else
// may change under the same address and is compared.
char g_WritableText[] = "set ::first";

TEST_F(CTclEvalTest, FixedTextLiesOnlyInReadOnlyImagesOfLoadedModules) {
  char onStack[] = "set ::first";
  const std::string onHeap(64, 'x');
  const char* inLibrary = Tcl_GetObjType("int")->name;  // Tcl is started by the host
  ASSERT_NE(inLibrary, nullptr);
  const struct {
    const char* name;
    const char* text;
    bool bFixed;
  } cases[] = {
      {"a string constant of the program", "set ::first", true},
      {"a string constant of a library", inLibrary, true},
      {"writable data", g_WritableText, false},
      {"the stack", onStack, false},
      {"the heap", onHeap.c_str(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NHexmorHost::IsFixedText(c.text, std::strlen(c.text) + 1), c.bFixed);
  }
}

// probe: evaluates "set local" at the current and at the global level from inside a command,
// and one failing command, then answers the result it had set before them.
int ProbeCmd(ClientData, Tcl_Interp* interp, int, Tcl_Obj* const[]) {
  Tcl_SetObjResult(interp, Tcl_NewStringObj("mine", -1));
  CTclEvalObj local("set local");
  const bool bLocal = local.Evaluate(false);
  CTclEvalObj global("set local");
  const bool bGlobal = global.Evaluate(true);
  CTclEvalObj failing("error");
  failing.AddArgument("from probe");
  failing.Evaluate(false);
  Tcl_SetVar2Ex(
      interp, "::probe", nullptr,
      Tcl_ObjPrintf("%d %s %d", bLocal, local.GetResult()->GetStringValue().c_str(), bGlobal),
      TCL_GLOBAL_ONLY);
  return TCL_OK;
}

TEST_F(CTclEvalTest, EvaluationInsideAScriptKeepsItsLevelAndState) {
  Tcl_CreateObjCommand(Host().GetInterp(), "probe", ProbeCmd, nullptr, nullptr);
  Eval("proc p {} { set local 5; set ::errorInfo untouched; set r [probe]; return $r }");
  EXPECT_EQ(Eval("p"), "mine");
  EXPECT_EQ(Eval("set ::probe"), "1 5 0");
  EXPECT_EQ(Eval("set ::errorInfo"), "untouched");
}

TEST(CTclEvalNoHost, FailsClearlyAndWorksOnceAHostRuns) {
  CTclEvalObj early("string toupper");
  early.AddArgument("made before any host");
  EXPECT_FALSE(early.Evaluate(true));
  EXPECT_NE(std::string(early.GetResult()->GetResultMessage()).find("no host"), std::string::npos);
  EXPECT_EQ(early.GetResult()->GetStringValue(), "");
  {
    CHexmorHost host;
    ASSERT_TRUE(early.Evaluate(true)) << early.GetResult()->GetResultMessage();
    EXPECT_EQ(early.GetResult()->GetStringValue(), "MADE BEFORE ANY HOST");
  }
  // An object that outlives its host is taken over by the next one.
  auto host = std::make_unique<CHexmorHost>();
  CTclEvalObj eval("string length");
  eval.AddArgument("four");
  host.reset();
  host = std::make_unique<CHexmorHost>();
  ASSERT_TRUE(eval.Evaluate(true)) << eval.GetResult()->GetResultMessage();
  EXPECT_EQ(eval.GetResult()->GetLongValue(), 4);
  // An object made under one host runs in the interpreter of the host current when it is
  // evaluated.
  host->Eval("set ::where first");
  CTclEvalObj where("set ::where");
  {
    CHexmorHost second;
    second.Eval("set ::where second");
    ASSERT_TRUE(where.Evaluate(false)) << where.GetResult()->GetResultMessage();
    EXPECT_EQ(where.GetResult()->GetStringValue(), "second");
  }
  ASSERT_TRUE(where.Evaluate(false));
  EXPECT_EQ(where.GetResult()->GetStringValue(), "first");
  // Given a new command while no host runs, it is parsed by the next host that evaluates it.
  CTclEvalObj plain("info tclversion");
  ASSERT_TRUE(plain.Evaluate(false));
  host.reset();
  plain = "string length abc";
  host = std::make_unique<CHexmorHost>();
  ASSERT_TRUE(plain.Evaluate(false)) << plain.GetResult()->GetResultMessage();
  EXPECT_EQ(plain.GetResult()->GetLongValue(), 3);
}

}  // namespace
