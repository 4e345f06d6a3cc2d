// The argument parser of app commands: turns the words after a command's name into
// CCmdArguments by the command's parameter table. Nothing outside host/standin includes this
// header.
#pragma once

#include <tcl.h>

#include <string>

#include "Hexmor.h"
#include "Parameters.h"

namespace NHexmorHost {

// Parses objv[1..] into `arguments` by the table of `parameters`; false, with the reason in
// `error`, when the words do not fit it. The rules, for the words after the command name:
//   - a word that equals a parameter's switch is that switch: a boolean parameter takes no
//     value, a string parameter takes the next word as its value;
//   - "--" ends the switches; every later word is positional, whatever it begins with;
//   - any other word beginning with "-" before "--" is an unknown switch;
//   - every other word is a positional (blank-switch) argument, in order, checked by the
//     positional parameter of its place (the last one again past the end, when it is
//     repeatable); the handler decides how many it accepts;
//   - a required switch that is absent, or fewer positional words than required positional
//     parameters, is an error.
//   {-debug, -name name, ?directory...?}:  -name x y   => -name "x", positional {y}
//                                          -- -debug   => positional {-debug}
//                                          -bogus      => false, unknown switch "-bogus"
//                                          -name       => false, missing value for switch "-name"
//   {-must (required), file (required)}:   -must       => false, missing required argument "file"
//                                          f           => false, missing required switch "-must"
// A value a parameter rejects is "bad value "WORD" for switch "-name"", or for a positional
// "bad value "WORD" for NAME". Throws only what allocation, or a parameter's ParseValue, throws.
bool ParseArguments(const CCommandParameters& parameters, int objc, Tcl_Obj* const objv[],
                    CCmdArguments& arguments, std::string& error);

}  // namespace NHexmorHost
