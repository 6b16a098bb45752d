// The program's line checks: which lines are checked, in which order, and that a pending break
// is taken at the first line check after it was raised.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "animation/program.h"
#include "runtime/runtime.h"
#include "tests/support/fakes.h"

namespace veltra {
namespace {

using Lines = std::vector<std::uint8_t>;

// Records every line check; `atCheck` runs after each with the count recorded so far.
struct LineRecorder final : LineCheckObserver {
  Lines lines;
  std::function<void(Runtime&, std::size_t)> atCheck;
  void lineChecked(Runtime& rt, std::uint8_t line) override {
    lines.push_back(line);
    if (atCheck) atCheck(rt, lines.size());
  }
};

void append(Lines& to, const Lines& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// The flow as the program describes it. Start-up: lines 1 to 4, lines 5 and 6 for each of the
// 90 starting radii, line 7.
Lines startUpLines() {
  Lines lines{1, 2, 3, 4};
  for (int element = 1; element <= 90; ++element) append(lines, {5, 6});
  lines.push_back(7);
  return lines;
}

// One frame without a key: line 8, the element step (lines 9 to 26) and the loop end (line 27)
// for each of the 90 elements, the poll (28) and its test (29). The poll of the frame that ends
// the run is where the run ends, so that frame stops after line 28.
Lines frameLines(bool endsInThePoll = false) {
  Lines lines{8};
  for (int element = 1; element <= 90; ++element) {
    for (std::uint8_t line = 9; line <= 26; ++line) lines.push_back(line);
    lines.push_back(27);
  }
  lines.push_back(28);
  if (!endsInThePoll) lines.push_back(29);
  return lines;
}

// Empty when the two sequences are equal; else where they first part, readably (a full
// sequence has thousands of entries).
std::string firstDifference(const Lines& checked, const Lines& expected) {
  const auto [c, e] =
      std::mismatch(checked.begin(), checked.end(), expected.begin(), expected.end());
  if (c == checked.end() && e == expected.end()) return "";
  const auto at = static_cast<std::size_t>(c - checked.begin());
  return "check " + std::to_string(at) + ": line " +
         (c == checked.end() ? std::string("none") : std::to_string(*c)) + ", expected " +
         (e == expected.end() ? std::string("none") : std::to_string(*e));
}

struct RecordedRun {
  testing::ProgramHarness harness;
  LineRecorder recorder;
  explicit RecordedRun(bool softwareEngine) {
    if (softwareEngine) harness.environment.push_back("NO87=");
    observeLineChecks(*harness.rt, &recorder);
  }
};

constexpr bool Engines[] = {false, true};

TEST(LineChecks, TheTableHasThirtyLinesInOrder) {
  ASSERT_EQ(ProgramLines.size(), 30u);
  for (std::size_t i = 0; i < ProgramLines.size(); ++i) EXPECT_EQ(ProgramLines[i].number, i + 1);
}

TEST(LineChecks, StartUpAndFramesCheckTheirLinesInTheDescribedOrder) {
  for (const bool software : Engines) {
    SCOPED_TRACE(software ? "software engine" : "hardware engine");
    RecordedRun run(software);
    run.harness.runFrames(3);

    Lines expected = startUpLines();
    EXPECT_EQ(expected.size(), 185u);
    append(expected, frameLines());  // the first frame
    append(expected, frameLines());  // a later frame
    append(expected, frameLines(true));
    EXPECT_EQ(frameLines().size(), 1713u);
    EXPECT_EQ(firstDifference(run.recorder.lines, expected), "");
  }
}

// The two ends after a key: line 30 is checked whichever way its test goes, and nothing after
// it; on the credit path its work (the credit line and the key wait) runs without a check.
TEST(LineChecks, AKeyEndsAfterLineThirty) {
  struct Case {
    std::string keys;
    bool creditShown;
  };
  for (const Case& c : {Case{"?x", true}, Case{"x", false}}) {
    for (const bool software : Engines) {
      SCOPED_TRACE(c.keys + (software ? ", software engine" : ", hardware engine"));
      RecordedRun run(software);
      run.harness.display.onFrame = [&](const Screen&, std::uint64_t frame) {
        if (frame != 2) return;
        for (const char key : c.keys)
          run.harness.keys.keys.push_back({static_cast<std::uint8_t>(key), 0});
      };
      run.harness.run();

      Lines expected = startUpLines();
      append(expected, frameLines());
      append(expected, frameLines());
      expected.push_back(30);
      EXPECT_EQ(firstDifference(run.recorder.lines, expected), "");
      EXPECT_EQ(run.harness.program->answerText, c.creditShown ? "x" : "");
      EXPECT_EQ(run.harness.keys.keys.size(), 0u);
    }
  }
}

// An observer installed while the program runs sees every check from the next one on: here from
// the poll of the first frame, until the key pressed at the second ends the run after line 30.
TEST(LineChecks, AnObserverInstalledInTheRunSeesTheNextCheckOn) {
  testing::ProgramHarness harness;
  LineRecorder recorder;
  harness.display.onFrame = [&](const Screen&, std::uint64_t frame) {
    if (frame == 1) observeLineChecks(*harness.rt, &recorder);
    if (frame == 2) harness.keys.keys.push_back({'x', 0});
  };
  harness.run();
  Lines expected{29};
  append(expected, frameLines());
  expected.push_back(30);
  EXPECT_EQ(firstDifference(recorder.lines, expected), "");
}

// Over start-up, frames and the credit path every line of the table is checked, and no other.
TEST(LineChecks, EveryLineOfTheTableIsCheckedAndNoOther) {
  RecordedRun run(false);
  run.harness.display.onFrame = [&](const Screen&, std::uint64_t) {
    run.harness.keys.keys.push_back({'?', 0});
  };
  run.harness.run();
  std::set<int> table, checked(run.recorder.lines.begin(), run.recorder.lines.end());
  for (const ProgramLine& line : ProgramLines) table.insert(line.number);
  EXPECT_EQ(checked, table);
}

// A break raised while line `line` of element 37 in the second frame runs (here: right after
// that line's check) is taken at the next line check, the last one of the run: the program ends
// there with "*Break*".
TEST(LineChecks, ABreakIsTakenAtTheFirstLineCheckAfterIt) {
  Lines flow = startUpLines();
  append(flow, frameLines());
  append(flow, frameLines());
  constexpr std::size_t Element = 37;
  for (const bool software : Engines) {
    for (std::uint8_t line = 9; line <= 27; ++line) {
      SCOPED_TRACE(std::to_string(line) + (software ? ", software engine" : ", hardware engine"));
      // Position of that check in the flow: start-up, frame 1, line 8, the elements before.
      const std::size_t raisedAt = 185 + 1713 + 1 + (Element - 1) * 19 + (line - 9);
      ASSERT_EQ(flow[raisedAt], line);
      RecordedRun run(software);
      run.recorder.atCheck = [&](Runtime& rt, std::size_t checks) {
        if (checks == raisedAt + 1) requestBreak(rt);
      };
      run.harness.run();

      const Lines& lines = run.recorder.lines;
      EXPECT_EQ(firstDifference(lines, Lines(flow.begin(), flow.begin() + raisedAt + 2)), "");
      EXPECT_EQ(lines.back(), line == 27 ? 9 : line + 1);
      EXPECT_EQ(run.harness.rt->lifetime.errorCode, BreakCode);
      EXPECT_EQ(run.harness.console.output.substr(0, 7), "*Break*");
    }
  }
}

}  // namespace
}  // namespace veltra
