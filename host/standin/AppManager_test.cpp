// The application manager: commands registered as Tcl commands, argument parsing, handler
// status mapping, message broadcasting and global settings.

#include "Hexmor.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "HostImpl.h"
#include "HostTest.h"

namespace {

// What the handler saw and what it answers.
class CProbeCallBack : public CZorvAppCallBack {
 public:
  bool m_bDebug = false;
  std::string m_Name;  // the value of -name, "<none>" when absent
  std::vector<std::string> m_Positional;
  int m_Calls = 0;
  enum TMode { eAnswer, eFailWithText, eFailPlain, eThrow } m_Mode = eAnswer;

  TAppStatus OnProbe(CCmdArguments* arguments, CTclResultObj* result) {
    ++m_Calls;
    m_bDebug = arguments->Find("-debug") != nullptr;
    CCmdArgument* name = arguments->Find("-name");
    m_Name = name != nullptr ? name->GetStringValue() : "<none>";
    m_Positional.clear();
    for (int i = 0; i < arguments->GetNumBlankSwitchArgs(); ++i) {
      m_Positional.push_back(
          arguments->GetBlankSwitchArg(static_cast<unsigned>(i))->GetStringValue());
    }
    switch (m_Mode) {
      case eAnswer:
        *result = "answer " + std::to_string(m_Positional.size());
        return eAppSuccess;
      case eFailWithText:
        *result = "it went wrong";
        return eAppFailure;
      case eFailPlain:
        return eAppFailure;
      case eThrow:
        throw std::runtime_error("handler exploded");
    }
    return eAppFailure;
  }
  TAppStatus OnOther(CCmdArguments*, CTclResultObj* result) {
    *result = "other";
    return eAppSuccess;
  }
  // Sends a message, as a handler that reports what it did.
  TAppStatus OnNotify(CCmdArguments*, CTclResultObj*) {
    CHexmor::SendMsg(static_cast<NHexmor::TMsgType>(1), "notified");
    return eAppSuccess;
  }
};

// A parameter of the plug-in's own kind: a positional that accepts only "good", and counts
// how often it is released.
class COwnParameter : public CCmdParameter {
 public:
  explicit COwnParameter(int& releases) : m_Releases(releases) {}
  const char* GetName() const override { return "own"; }
  bool ParseValue(const char* word, CCmdArgument& argument) const override {
    if (word == nullptr || std::string(word) != "good") {
      return false;
    }
    argument.SetObj(Tcl_NewStringObj(word, -1));
    return true;
  }
  void Release() override {
    ++m_Releases;
    delete this;
  }

 private:
  int& m_Releases;
};

class CAppManagerTest : public CHostTest {
 protected:
  void SetUp() override {
    CHostTest::SetUp();
    m_pApp = CHexmor::NewApp(&m_CallBack, "Test", "Test app", false, "", true);
    ASSERT_NE(m_pApp, nullptr);
    m_pProbe = m_pApp->AddCommand("Probe", "Probes the parser",
                                  static_cast<TCommandHandler>(&CProbeCallBack::OnProbe));
    m_pProbe->AddParameter(
        m_pProbe->NewBooleanParameter("-debug", "Debug mode", false, false, false));
    m_pProbe->AddParameter(
        m_pProbe->NewStringParameter("-name", "name", "A name", true, false, ""));
    m_pProbe->AddParameter(
        m_pProbe->NewStringParameter("", "directory", "A directory", true, true, "."));
  }

  CProbeCallBack m_CallBack;
  CZorvApp* m_pApp = nullptr;
  CAppCommand* m_pProbe = nullptr;
};

TEST_F(CAppManagerTest, ParsesSwitchesByPresenceAndCountsPositionalWords) {
  ASSERT_TRUE(CHexmor::RegisterCommands(m_pApp));
  struct {
    const char* script;
    bool bDebug;
    std::string name;
    std::vector<std::string> positional;
  } cases[] = {
      {"Probe", false, "<none>", {}},
      {"Probe -debug", true, "<none>", {}},
      {"Probe a {b c}", false, "<none>", {"a", "b c"}},
      {"Probe -name x y", false, "x", {"y"}},
      {"Probe y -debug -name -debug", true, "-debug", {"y"}},
      {"Probe -- -debug -x", false, "<none>", {"-debug", "-x"}},
      {"Probe -debug -- --", true, "<none>", {"--"}},
      {"Probe {[set ::pwned 1]}", false, "<none>", {"[set ::pwned 1]"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(Eval(c.script), "answer " + std::to_string(c.positional.size()));
    EXPECT_EQ(m_CallBack.m_bDebug, c.bDebug);
    EXPECT_EQ(m_CallBack.m_Name, c.name);
    EXPECT_EQ(m_CallBack.m_Positional, c.positional);
  }
  EXPECT_EQ(Eval("info exists ::pwned"), "0");
}

TEST_F(CAppManagerTest, UsageText) {
  EXPECT_EQ(m_pProbe->GetUsage(),
            "usage: Probe ?-debug? ?-name name? ?directory?\n"
            "  -debug - Debug mode (default: false)\n"
            "  -name name - A name\n"
            "  directory - A directory (default: .)");
  CAppCommand* bare = m_pApp->AddCommand("Bare", "", nullptr);
  EXPECT_EQ(bare->GetUsage(), "usage: Bare");
}

TEST_F(CAppManagerTest, BadCallsFailWithTheReasonAndTheUsage) {
  CAppCommand* strict = m_pApp->AddCommand("Strict", "Needs its words",
                                           static_cast<TCommandHandler>(&CProbeCallBack::OnProbe));
  strict->AddParameter(strict->NewBooleanParameter("-must", "Required switch", false, false, true));
  strict->AddParameter(strict->NewStringParameter("", "file", "Required file", false, false, ""));
  CAppCommand* output = m_pApp->AddCommand("Output", "Needs a string switch",
                                           static_cast<TCommandHandler>(&CProbeCallBack::OnProbe));
  output->AddParameter(output->NewStringParameter("-out", "file", "Output", false, false, ""));
  // Allowed values show which words a positional checks: a repeatable one checks every word
  // past its place as well, a single one only the word at its place.
  CAppCommand* modes = m_pApp->AddCommand("Modes", "Repeatable choice",
                                          static_cast<TCommandHandler>(&CProbeCallBack::OnProbe));
  CAppCommand* mode = m_pApp->AddCommand("Mode", "Single choice",
                                         static_cast<TCommandHandler>(&CProbeCallBack::OnProbe));
  for (CAppCommand* command : {modes, mode}) {
    CCmdParameter* choice =
        command->NewStringParameter("", "mode", "A mode", true, command == modes, "");
    choice->AddRadioSelection("fast");
    choice->AddRadioSelection("slow");
    command->AddParameter(choice);
  }
  ASSERT_TRUE(CHexmor::RegisterCommands(m_pApp));
  struct {
    const char* script;
    const char* reason;
    const CAppCommand* command;
  } cases[] = {
      {"Probe -bogus", "unknown switch \"-bogus\"", m_pProbe},
      {"Probe a -debugx", "unknown switch \"-debugx\"", m_pProbe},
      {"Probe -name", "missing value for switch \"-name\"", m_pProbe},
      {"Strict -must", "missing required argument \"file\"", strict},
      {"Strict f", "missing required switch \"-must\"", strict},
      {"Output", "missing required switch \"-out\"", output},
      {"Output -out", "missing value for switch \"-out\"", output},
      {"Modes bogus", "bad value \"bogus\" for mode", modes},
      {"Modes fast slow bogus", "bad value \"bogus\" for mode", modes},
      {"Mode bogus", "bad value \"bogus\" for mode", mode},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const int calls = m_CallBack.m_Calls;
    EXPECT_EQ(EvalError(c.script), std::string(c.reason) + "\n" + c.command->GetUsage());
    EXPECT_EQ(Eval("set ::errorCode"), "HEXMOR USAGE");
    EXPECT_EQ(m_CallBack.m_Calls, calls) << "the handler must not run";
  }
  EXPECT_EQ(Eval("Strict -must f"), "answer 1");
  EXPECT_EQ(Eval("Output -out f"), "answer 0");
  EXPECT_EQ(Eval("Modes fast slow"), "answer 2");
  EXPECT_EQ(Eval("Mode fast bogus"), "answer 2");
}

TEST_F(CAppManagerTest, ParametersOfThePlugInsOwnKindAreCheckedAndReleasedOnce) {
  int releases = 0;
  {
    CHexmorHost host;
    CZorvApp* app = CHexmor::NewApp(&m_CallBack, "Own", "", false, "", true);
    CAppCommand* command =
        app->AddCommand("OwnProbe", "", static_cast<TCommandHandler>(&CProbeCallBack::OnProbe));
    command->AddParameter(new COwnParameter(releases));
    // A group takes its members over: made here and put in a group, released with the group.
    CCmdParameter* group = command->NewBooleanParameter("-all", "Everything", false, false, false);
    group->AddParameterToGroup(new COwnParameter(releases));
    command->AddParameter(group);
    // Made and given back before it was attached: the command keeps nothing of it.
    command->NewStringParameter("-gone", "gone", "", true, false, "")->Release();
    ASSERT_TRUE(CHexmor::RegisterCommands(app));
    std::string result;
    // Read from its interface: a positional, optional, checked by its own ParseValue.
    EXPECT_TRUE(host.Eval("OwnProbe", &result)) << result;
    EXPECT_TRUE(host.Eval("OwnProbe good -all", &result)) << result;
    EXPECT_EQ(m_CallBack.m_Positional, (std::vector<std::string>{"good"}));
    EXPECT_FALSE(host.Eval("OwnProbe bad", &result));
    EXPECT_EQ(result, "bad value \"bad\" for own\n" + command->GetUsage());
    EXPECT_FALSE(host.Eval("OwnProbe -gone x", &result));
    EXPECT_EQ(result.substr(0, result.find('\n')), "unknown switch \"-gone\"");
    EXPECT_EQ(releases, 0);
  }
  EXPECT_EQ(releases, 2);
}

TEST_F(CAppManagerTest, AParameterMayOutliveTheCommandThatMadeIt) {
  int releases = 0;
  {
    CHexmorHost host;
    // The first app goes first when the host goes; a parameter its command made sits in a group
    // of the second app's command, and is released with that group after the maker is gone.
    CZorvApp* first = CHexmor::NewApp(&m_CallBack, "First", "", false, "", true);
    CZorvApp* second = CHexmor::NewApp(&m_CallBack, "Second", "", false, "", true);
    CAppCommand* maker = first->AddCommand("Maker", "", nullptr);
    CAppCommand* holder = second->AddCommand("Holder", "", nullptr);
    CCmdParameter* group = holder->NewBooleanParameter("-group", "", false, false, false);
    group->AddParameterToGroup(maker->NewStringParameter("-member", "member", "", true, false, ""));
    group->AddParameterToGroup(new COwnParameter(releases));
    holder->AddParameter(group);
  }
  EXPECT_EQ(releases, 1);
}

TEST_F(CAppManagerTest, HandlerStatusBecomesTheCommandsOutcome) {
  ASSERT_TRUE(CHexmor::RegisterCommands(m_pApp));
  m_CallBack.m_Mode = CProbeCallBack::eFailWithText;
  EXPECT_EQ(EvalError("Probe"), "it went wrong");
  m_CallBack.m_Mode = CProbeCallBack::eFailPlain;
  EXPECT_EQ(EvalError("Probe"), m_pProbe->GetUsage());
  m_CallBack.m_Mode = CProbeCallBack::eThrow;
  EXPECT_NE(EvalError("Probe").find("handler exploded"), std::string::npos);
  // The host keeps running, and a script can catch the failure.
  EXPECT_EQ(Eval("catch Probe"), "1");
  m_CallBack.m_Mode = CProbeCallBack::eAnswer;
  EXPECT_EQ(Eval("Probe x"), "answer 1");
}

TEST_F(CAppManagerTest, RegistrationReplacesAppCommandsButNotOthers) {
  ASSERT_TRUE(CHexmor::RegisterCommands(m_pApp));
  // A second app with a command of the same name (a repeated InitApp) takes the name over.
  CZorvApp* again = CHexmor::NewApp(&m_CallBack, "Test", "Test app", false, "", true);
  again->AddCommand("Probe", "", static_cast<TCommandHandler>(&CProbeCallBack::OnOther));
  ASSERT_TRUE(CHexmor::RegisterCommands(again));
  EXPECT_EQ(Eval("Probe"), "other");

  // A name held by a proc: nothing of the app is registered.
  Eval("proc Taken {} { return proc }");
  CZorvApp* clash = CHexmor::NewApp(&m_CallBack, "Clash", "", false, "", true);
  clash->AddCommand("FreeName", "", static_cast<TCommandHandler>(&CProbeCallBack::OnOther));
  clash->AddCommand("Taken", "", static_cast<TCommandHandler>(&CProbeCallBack::OnOther));
  EXPECT_FALSE(CHexmor::RegisterCommands(clash));
  EXPECT_EQ(Eval("Taken"), "proc");
  EXPECT_EQ(Eval("info commands FreeName"), "");
  // Built-in commands are not app commands either.
  CZorvApp* builtin = CHexmor::NewApp(&m_CallBack, "Builtin", "", false, "", true);
  builtin->AddCommand("set", "", static_cast<TCommandHandler>(&CProbeCallBack::OnOther));
  EXPECT_FALSE(CHexmor::RegisterCommands(builtin));
  EXPECT_EQ(Eval("set a 1"), "1");
}

// ---- Listeners ---------------------------------------------------------------------------------

std::vector<std::string> g_Calls;

void ListenerA(NHexmor::TMsgType type, const char* text, const char* second, const char* third) {
// GCC 12 at -O2 reports an overlap inside std::operator+(const char*, std::string&&) that
// cannot happen (GCC bug 105329, a false -Wrestrict); only this statement is exempted.
#if defined(__GNUC__) && !defined(__clang__)  // clang has no -Wrestrict
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
  g_Calls.push_back("A" + std::to_string(type) + text + second + third);
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
}
void ListenerB(NHexmor::TMsgType, const char* text, const char*, const char*) {
  g_Calls.push_back(std::string("B") + text);
}
void LateListener(NHexmor::TMsgType, const char* text, const char*, const char*) {
  g_Calls.push_back(std::string("late") + text);
}
// Registers LateListener while it is being called.
void RegisteringListener(NHexmor::TMsgType, const char* text, const char*, const char*) {
  g_Calls.push_back(std::string("reg") + text);
  CHexmor::RegisterListener(LateListener, "late", "", false);
}
// Answers the first message with another one.
void ReplyingListener(NHexmor::TMsgType type, const char* text, const char*, const char*) {
  g_Calls.push_back(std::string("reply") + text);
  if (type == 1) {
    CHexmor::SendMsg(static_cast<NHexmor::TMsgType>(3), "reply");
  }
}
void ThrowingListener(NHexmor::TMsgType, const char*, const char*, const char*) {
  throw std::runtime_error("listener failure");
}
int g_Echoes = 0;
// Sends a message for every message it gets.
void EchoListener(NHexmor::TMsgType, const char*, const char*, const char*) {
  ++g_Echoes;
  CHexmor::SendMsg(static_cast<NHexmor::TMsgType>(1), "echo");
}

class CListenerTest : public CHostTest {
 protected:
  void SetUp() override {
    CHostTest::SetUp();
    g_Calls.clear();
    g_Echoes = 0;
  }
};

TEST_F(CListenerTest, EveryListenerGetsEveryMessageInRegistrationOrder) {
  ASSERT_TRUE(CHexmor::RegisterListener(ListenerB, "B", "", false));
  ASSERT_TRUE(CHexmor::RegisterListener(ThrowingListener, "thrower", "", false));
  ASSERT_TRUE(CHexmor::RegisterListener(ListenerA, "A", "", false));
  EXPECT_FALSE(CHexmor::RegisterListener(ListenerB, "B again", "", false));
  CHexmor::SendMsg(static_cast<NHexmor::TMsgType>(1), "one");
  CHexmor::SendMsg(static_cast<NHexmor::TMsgType>(2), nullptr);
  Eval("Messaging::SendMsg 7 {seven [x]}");
  EXPECT_EQ(g_Calls,
            (std::vector<std::string>{"Bone", "A1one", "B", "A2", "Bseven [x]", "A7seven [x]"}));
  EXPECT_EQ(m_Messages.back(), (std::pair<int, std::string>{7, "seven [x]"}));
  EXPECT_NE(EvalError("Messaging::SendMsg two text").find("expected integer"), std::string::npos);
  EXPECT_EQ(Eval("lmap entry [Hexmor::Listeners] {lindex $entry 0}"), "B thrower A");
}

TEST_F(CListenerTest, ListenersMaySendAndRegisterWhileCalled) {
  ASSERT_TRUE(CHexmor::RegisterListener(RegisteringListener, "reg", "", false));
  ASSERT_TRUE(CHexmor::RegisterListener(ReplyingListener, "reply", "", false));
  ASSERT_TRUE(CHexmor::RegisterListener(ListenerB, "B", "", false));
  CHexmor::SendMsg(static_cast<NHexmor::TMsgType>(1), "1");
  // The reply goes round at once, and the listener registered during the first message gets
  // only later ones: here the reply, which went out after it was registered.
  EXPECT_EQ(g_Calls, (std::vector<std::string>{"reg1", "reply1", "regreply", "replyreply", "Breply",
                                               "latereply", "B1"}));
  g_Calls.clear();
  CHexmor::SendMsg(static_cast<NHexmor::TMsgType>(4), "2");
  EXPECT_EQ(g_Calls, (std::vector<std::string>{"reg2", "reply2", "B2", "late2"}));
}

TEST_F(CListenerTest, AHandlerSendsToTheHostWhoseScriptRunsIt) {
  CProbeCallBack callback;
  CZorvApp* app = CHexmor::NewApp(&callback, "Notifier", "", false, "", true);
  app->AddCommand("Notify", "", static_cast<TCommandHandler>(&CProbeCallBack::OnNotify));
  ASSERT_TRUE(CHexmor::RegisterCommands(app));
  // Timers belong to the thread, not to an interpreter: this one fires in whichever host's
  // script runs the event loop next, and runs "Notify" in this test's host.
  Eval("after 0 {Notify; Messaging::SendMsg 1 sent}");
  {
    CHexmorHost other;
    ASSERT_TRUE(CHexmor::RegisterListener(ListenerB, "B", "", false));
    std::string result;
    ASSERT_TRUE(other.Eval("update", &result)) << result;
    // Looked at while the other host lives: at its end it tells its own listeners so.
    EXPECT_EQ(g_Calls, std::vector<std::string>{}) << "the other host heard the message";
  }
  EXPECT_EQ(m_Messages, (std::vector<std::pair<int, std::string>>{{1, "notified"}, {1, "sent"}}));
}

TEST_F(CListenerTest, TheHostsEndIsBroadcastOnceToItsOwnListeners) {
  ASSERT_TRUE(CHexmor::RegisterListener(ListenerA, "A", "", false));
  {
    CHexmorHost other;
    ASSERT_TRUE(CHexmor::RegisterListener(ListenerB, "B", "", false));
    other.End();
    other.End();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"B"}));
    CHexmor::SendMsg(static_cast<NHexmor::TMsgType>(1), "after");
  }
  // Its destructor ends it no second time; this test's host has heard nothing of it.
  EXPECT_EQ(g_Calls, (std::vector<std::string>{"B", "Bafter"}));
  // A host that ends by its destructor alone tells its listeners too: type 16, no text.
  {
    CHexmorHost third;
    ASSERT_TRUE(CHexmor::RegisterListener(ListenerA, "A", "", false));
  }
  EXPECT_EQ(g_Calls.back(), "A16");
}

TEST_F(CListenerTest, NestedSendsAreBounded) {
  ASSERT_TRUE(CHexmor::RegisterListener(EchoListener, "echo", "", false));
  CHexmor::SendMsg(static_cast<NHexmor::TMsgType>(1), "start");
  EXPECT_EQ(g_Echoes, CHexmorHost::CImpl::kMaxSendDepth);
  // The bound is on nesting, not on the number of messages.
  CHexmor::SendMsg(static_cast<NHexmor::TMsgType>(1), "again");
  EXPECT_EQ(g_Echoes, 2 * CHexmorHost::CImpl::kMaxSendDepth);
}

// ---- Settings and host commands -----------------------------------------------------------------

TEST_F(CAppManagerTest, GlobalSettingsReadTheVariable) {
  const char* name = "Settings::never_show_customer_turn_off_shell_safe_paths";
  EXPECT_FALSE(GetGlobalSettings()->GetBool(name));
  struct {
    const char* value;
    bool expected;
  } cases[] = {{"1", true},    {"yes", true},    {"true", true}, {"0", false},
               {"off", false}, {"maybe", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    Eval(std::string("set ::") + name + " {" + c.value + "}");
    EXPECT_EQ(CGlobalSettings::GetBool(name), c.expected);
    EXPECT_EQ(CGlobalSettings::GetBool((std::string("::") + name).c_str()), c.expected);
  }
  Eval(std::string("unset ::") + name);
  EXPECT_FALSE(CGlobalSettings::GetBool(name));
  Eval("array set ::Settings::table {a 1}");
  EXPECT_FALSE(CGlobalSettings::GetBool("Settings::table"));
}

TEST_F(CAppManagerTest, HostCommandsAnswerFromTheirVariables) {
  CTclEvalObj project("GetProjectOption -directory");
  ASSERT_TRUE(project.Evaluate(false));
  EXPECT_EQ(project.GetResult()->GetStringValue(), "");
  Eval("set ::Hexmor::ProjectDirectory {/projects/one two}");
  ASSERT_TRUE(project.Evaluate(false));
  EXPECT_EQ(project.GetResult()->GetStringValue(), "/projects/one two");

  CTclEvalObj product("AppInfo");
  product.AddArgument("ProductDir");
  ASSERT_TRUE(product.Evaluate(false));
  EXPECT_EQ(product.GetResult()->GetStringValue(),
            Eval("file dirname [file dirname [info nameofexecutable]]"));
  Eval("set ::Hexmor::ProductDir /opt/product");
  ASSERT_TRUE(product.Evaluate(false));
  EXPECT_EQ(product.GetResult()->GetStringValue(), "/opt/product");

  EXPECT_NE(EvalError("GetProjectOption -name").find("bad option \"-name\""), std::string::npos);
  EXPECT_NE(EvalError("AppInfo Version").find("bad key \"Version\""), std::string::npos);
  EXPECT_EQ(Eval("Messaging::ShowMessageInLog"), "1");
}

}  // namespace
