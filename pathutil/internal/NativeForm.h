// In-place native form for the path library's own use: GetNativePath without the copy it
// returns, for callers that only want their variable rewritten.
#pragma once

#include <string>

// `path` becomes the native form of `text` ("file native"); `text` may be `path` itself.
// An empty text evaluates nothing and answers false; a failed evaluation is reported, answers
// false and leaves `path` as it was.
bool ToNativeForm(const std::string& text, std::string& path);
