// A plug-in module for the loader's tests: its InitApp sends a message, registers the command
// "TestModuleHello" (answers "hello from the test module") and answers 1.

#include "Hexmor.h"

namespace {

class CTestModuleCallBack : public CZorvAppCallBack {
 public:
  TAppStatus OnHello(CCmdArguments*, CTclResultObj* result) {
    *result = "hello from the test module";
    return eAppSuccess;
  }
};

}  // namespace

extern "C" int InitApp() {
  static CTestModuleCallBack callback;
  CZorvApp* app = CHexmor::NewApp(&callback, "TestModule", "Loader test module", false, "", true);
  app->AddCommand("TestModuleHello", "Answers a greeting",
                  static_cast<TCommandHandler>(&CTestModuleCallBack::OnHello));
  CHexmor::SendMsg(static_cast<NHexmor::TMsgType>(1), "test module loaded");
  return CHexmor::RegisterCommands(app) ? eAppSuccess : eAppFailure;
}

extern "C" int ExitApp() {
  return eAppSuccess;
}
