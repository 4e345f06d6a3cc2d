// In-place native form for the path library's own use: GetNativePath without the copy it
// returns, for callers that only want their variable rewritten.
#pragma once

#include <initializer_list>
#include <string>

// `path` becomes the native form of `text` ("file native"); `text` may be `path` itself.
// An empty text evaluates nothing and answers false; a failed evaluation is reported, answers
// false and leaves `path` as it was.
bool ToNativeForm(const std::string& text, std::string& path);

// After an evaluation with `words` among its arguments failed: whether it failed because the
// evaluator refused one of them, which it does, before any command runs, for a word the
// system encoding cannot carry unchanged (only a word with a byte beyond ASCII can be one),
// or the path library refused it for a NUL byte (HostCommand.h).
// Such a refusal is reported, once; any other failure is left to the caller, unreported.
bool ReportIfRefused(std::initializer_list<const std::string*> words);
