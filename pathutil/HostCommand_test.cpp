// The path library's host command: a word the host cannot take refuses the command, and the
// refusal goes on to a command made of its result.

#include "HostCommand.h"

#include <gtest/gtest.h>

#include <string>

#include "HostTest.h"

namespace {

class CHostCommandTest : public CHostTest {};

// A command given the result of a refused one is refused with the same message and runs
// nothing: the refused command is not evaluated without its word, nor does an earlier answer
// of it stand in.
TEST_F(CHostCommandTest, RefusalGoesOnToACommandMadeOfTheResult) {
  const std::string word("a\0b", 3);
  const char* const refusal = "the word \"a\\0b\" holds a NUL byte, which the host cannot take";
  // "pwd" runs without arguments: evaluated without its refused word, it would answer.
  CHostCommand refused("pwd");
  refused.AddArgument(word);
  StartCommandTrace();
  EXPECT_FALSE(refused.Evaluate(true));
  CHostCommand joined("file join");
  joined.AddResultOf(refused);
  EXPECT_FALSE(joined.Evaluate(true));
  StopCommandTrace();
  EXPECT_EQ(std::string(joined.GetResultMessage()), refusal);
  EXPECT_EQ(joined.GetStringValue(), "");
  EXPECT_TRUE(m_Commands.empty()) << m_Commands[0][0];
  // Nothing is reported here: that is the caller's.
  EXPECT_TRUE(m_Messages.empty());
}

// After a refusal the command holds no value, whatever it answered before it was set anew.
TEST_F(CHostCommandTest, RefusedCommandHoldsNoValue) {
  CHostCommand eval("pwd");
  ASSERT_TRUE(eval.Evaluate(true));
  ASSERT_NE(eval.GetStringValue(), "");
  eval = "file join";
  eval.AddArgument("a");
  eval.AddArgument(std::string("b\0c", 3));
  EXPECT_FALSE(eval.Evaluate(true));
  EXPECT_EQ(eval.GetStringValue(), "");
  EXPECT_FALSE(eval.GetBoolValue());
  EXPECT_EQ(eval.GetNumElements(), 0);
  EXPECT_EQ(eval.GetElementValue(0), "");
}

}  // namespace
