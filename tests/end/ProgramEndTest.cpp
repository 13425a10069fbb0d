// The program's end runs the steps asked for in their fixed order, whatever order they were
// asked for in, each once; an exit that skips the program's own end runs them from its handler.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kite/base/ProgramEnd.h"

namespace {

using kite::EndStep;
using ::testing::ElementsAre;

std::vector<EndStep> ran;

template <EndStep step>
void note() {
  ran.push_back(step);
}

TEST(ProgramEndTest, StepsRunInTheirOrderWhateverWasAskedForFirst) {
  ran.clear();
  // As a game that plays sound and reads the accelerometer before its first voice message.
  kite::atProgramEnd(EndStep::kAccelerometer, note<EndStep::kAccelerometer>);
  kite::atProgramEnd(EndStep::kSound, note<EndStep::kSound>);
  kite::atProgramEnd(EndStep::kVoice, note<EndStep::kVoice>);
  kite::atProgramEnd(EndStep::kMainThreadWork, note<EndStep::kMainThreadWork>);
  kite::atProgramEnd(EndStep::kVoice, note<EndStep::kVoice>);  // asked twice, run once

  // A quit: the steps before the game's teardown, then the rest.
  kite::endProgram(EndStep::kVoice);
  EXPECT_THAT(ran, ElementsAre(EndStep::kMainThreadWork, EndStep::kVoice));
  kite::endProgram();
  EXPECT_THAT(ran, ElementsAre(EndStep::kMainThreadWork, EndStep::kVoice, EndStep::kSound,
                               EndStep::kAccelerometer));
  kite::endProgram();
  EXPECT_EQ(ran.size(), 4u);
}

TEST(ProgramEndTest, AStepAskedForAgainOnceItRanWaitsForTheNextEnd) {
  ran.clear();
  // The sound's end makes the voice anew (as a finalizer may): it ends at the next call, not
  // out of its order in this one.
  kite::atProgramEnd(EndStep::kSound, [] {
    ran.push_back(EndStep::kSound);
    kite::atProgramEnd(EndStep::kVoice, note<EndStep::kVoice>);
  });
  kite::endProgram();
  EXPECT_THAT(ran, ElementsAre(EndStep::kSound));
  kite::endProgram();
  EXPECT_THAT(ran, ElementsAre(EndStep::kSound, EndStep::kVoice));
}

TEST(ProgramEndTest, AnExitThatSkipsTheProgramsEndRunsTheStepsLeft) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        kite::atProgramEnd(EndStep::kSound, [] { std::fputs("the sound ended\n", stderr); });
        kite::atProgramEnd(EndStep::kVoice, [] { std::fputs("the voice ended\n", stderr); });
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "the voice ended\nthe sound ended\n");
}

}  // namespace
