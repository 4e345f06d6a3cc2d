// The conversions of TextConversion.h for text that is not plain ASCII, through Tcl's system
// encoding.

#include "TextConversion.h"

namespace NHexmorHost {

Tcl_Obj* NewObjConverted(const char* text, int length) {
  Tcl_DString converted;
  Tcl_ExternalToUtfDString(nullptr, text, length, &converted);
  Tcl_Obj* object = Tcl_NewStringObj(Tcl_DStringValue(&converted), Tcl_DStringLength(&converted));
  Tcl_DStringFree(&converted);
  return object;
}

std::string ExternalConverted(const char* utf, int length) {
  Tcl_DString converted;
  Tcl_UtfToExternalDString(nullptr, utf, length, &converted);
  std::string text(Tcl_DStringValue(&converted),
                   static_cast<std::size_t>(Tcl_DStringLength(&converted)));
  Tcl_DStringFree(&converted);
  return text;
}

}  // namespace NHexmorHost
