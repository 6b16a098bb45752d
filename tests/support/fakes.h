// Small fakes of the host interfaces, and a harness that runs the program headless for a
// number of frames.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "animation/program.h"
#include "runtime/ports.h"
#include "runtime/runtime.h"

namespace veltra::testing {

// Standard output collected in a string; standard input from a given byte string.
class FakeConsole final : public host::Console {
 public:
  std::string output;
  std::string input;
  std::size_t inputAt = 0;
  bool inputConsole = true, outputConsole = true;

  void writeOutput(const std::uint8_t* bytes, std::size_t count) override {
    output.append(reinterpret_cast<const char*>(bytes), count);
  }
  int readInputByte() override {
    if (inputAt >= input.size()) return -1;
    return static_cast<std::uint8_t>(input[inputAt++]);
  }
  bool inputIsConsole() const override { return inputConsole; }
  bool outputIsConsole() const override { return outputConsole; }
};

// A BIOS buffer filled by the test; a wait on an empty buffer ends the program.
class FakeKeys final : public host::KeySource {
 public:
  std::deque<host::KeyRecord> keys;
  int discards = 0;
  std::atomic<bool> endRequested{false};

  bool takeKey(host::KeyRecord& key) override {
    if (keys.empty()) return false;
    key = keys.front();
    keys.pop_front();
    return true;
  }
  host::KeyRecord waitForKey() override {
    host::KeyRecord key;
    if (!takeKey(key)) endProgram();
    return key;
  }
  void discardAll() override {
    keys.clear();
    ++discards;
  }
  void requestEnd() override { endRequested = true; }
};

class FixedTestClock final : public host::Clock {
 public:
  host::TimeOfDay time{};
  host::TimeOfDay timeOfDay() override { return time; }
};

class FakePrinter final : public host::Printer {
 public:
  std::string printed;
  std::uint16_t failWith = 0;
  std::uint16_t write(const std::uint8_t* bytes, std::size_t count) override {
    if (failWith != 0) return failWith;
    printed.append(reinterpret_cast<const char*>(bytes), count);
    return 0;
  }
};

// Counts frames; calls onFrame after each; can refuse the graphics mode.
class FakeDisplay final : public host::Display {
 public:
  bool available = true;
  std::uint64_t frames = 0;
  int keyWaits = 0;
  bool closed = false;
  std::function<void(const Screen&, std::uint64_t)> onFrame;

  bool openGraphics() override { return available; }
  void present(const Screen& screen, Moment moment) override {
    if (moment == Moment::KeyWait) {
      ++keyWaits;
      return;
    }
    ++frames;
    if (onFrame) onFrame(screen, frames);
  }
  void closeGraphics(const Screen&) override { closed = true; }
};

// A fresh run time on fakes, with the program's state beside it.
struct ProgramHarness {
  FakeConsole console;
  FakeKeys keys;
  FixedTestClock clock;
  FakePrinter printer;
  FakeDisplay display;
  std::unique_ptr<Runtime> rt = std::make_unique<Runtime>();
  std::unique_ptr<ProgramState> program = std::make_unique<ProgramState>();
  std::vector<const char*> environment;

  explicit ProgramHarness(host::TimeOfDay time = {12, 0, 0, 50}) {
    clock.time = time;
    rt->host = host::Host{&display, &keys, &console, &clock, &printer};
  }

  // Runs the program until it ends; returns the exit code.
  int run() {
    return runToEnd(*rt, environment, [this](Runtime& r) { runProgram(r, *program); });
  }

  // Runs exactly `frames` frames (the end comes in the poll of the last one), calling
  // onFrame after each.
  int runFrames(std::uint64_t frames,
                std::function<void(const Screen&, std::uint64_t)> onFrame = nullptr) {
    display.onFrame = [frames, onFrame](const Screen& screen, std::uint64_t n) {
      if (onFrame) onFrame(screen, n);
      if (n >= frames) endProgram();
    };
    return run();
  }
};

}  // namespace veltra::testing
