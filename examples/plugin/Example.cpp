// An example plug-in: the app "Example" with two commands and a listener.
//
//   ExampleName PATH   the file's name without directory and extension, in capitals:
//                      ExampleName "/logs/run one.txt" => RUN ONE
//   ExampleHeard       how many messages of type 1 the host has broadcast since InitApp
#include <string>

#include "FilePath.h"
#include "Hexmor.h"
#include "StringEdit.h"

namespace {

int g_Heard = 0;

class CExampleCallBack : public CZorvAppCallBack {
 public:
  TAppStatus OnExampleName(CCmdArguments* arguments, CTclResultObj* result) {
    if (arguments->GetNumBlankSwitchArgs() != 1) {
      return eAppFailure;  // an empty result: the host answers with the command's usage
    }
    const CFilePath path(arguments->GetBlankSwitchArg(0)->GetStringValue());
    *result = ToUpperCase(path.GetName()).c_str();
    return eAppSuccess;
  }

  TAppStatus OnExampleHeard(CCmdArguments*, CTclResultObj* result) {
    *result = std::to_string(g_Heard).c_str();
    return eAppSuccess;
  }
};

void CountListener(NHexmor::TMsgType type, const char*, const char*, const char*) {
  if (type == 1) {
    ++g_Heard;
  }
}

}  // namespace

extern "C" int InitApp() {
  static CExampleCallBack callBack;
  CZorvApp* app = CHexmor::NewApp(&callBack, "Example", "Example commands", false, "", true);
  if (app == nullptr) {
    return eAppFailure;
  }
  CAppCommand* name =
      app->AddCommand("ExampleName", "The file's name in capitals",
                      static_cast<TCommandHandler>(&CExampleCallBack::OnExampleName));
  name->AddParameter(name->NewStringParameter("", "path", "A file's path", false, false, ""));
  app->AddCommand("ExampleHeard", "Messages of type 1 heard",
                  static_cast<TCommandHandler>(&CExampleCallBack::OnExampleHeard));
  CHexmor::RegisterListener(CountListener, "Example", "Counts messages of type 1", false);
  return CHexmor::RegisterCommands(app) ? eAppSuccess : eAppFailure;
}

extern "C" int ExitApp() {
  return eAppSuccess;
}
