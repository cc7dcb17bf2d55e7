// qqwry-build run by a conversion test with the shell words of its arguments, in the directory
// of the fixture the test builds on.
#pragma once

#include <string>

#include "tests/support/command_run.h"

template <class Fixture>
class QqwryBuildCommand : public Fixture {
 protected:
  using Run = testing_support::CommandRun;
  Run Command(const std::string& arguments) {
    return testing_support::RunProgram(QQWRY_BUILD, arguments, this->directory_.path());
  }
};
