// A quiet host for the benchmarks: no output, no keys, a fixed clock, no printer; and a display
// that ends the run after a given number of frames.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "animation/program.h"
#include "runtime/runtime.h"

namespace veltra::bench {

struct NullConsole final : host::Console {
  void writeOutput(const std::uint8_t*, std::size_t) override {}
  int readInputByte() override { return -1; }
  bool inputIsConsole() const override { return true; }
  bool outputIsConsole() const override { return true; }
};
struct NoKeys final : host::KeySource {
  bool takeKey(host::KeyRecord&) override { return false; }
  host::KeyRecord waitForKey() override { endProgram(); }
  void discardAll() override {}
};
struct FixedClock final : host::Clock {
  host::TimeOfDay time{12, 0, 0, 50};
  host::TimeOfDay timeOfDay() override { return time; }
};
struct NoPrinter final : host::Printer {
  std::uint16_t write(const std::uint8_t*, std::size_t) override { return 0; }
};
// Ends the run after `limit` frames.
struct CountingDisplay final : host::Display {
  std::uint64_t frames = 0, limit = 0;
  bool openGraphics() override { return true; }
  void present(const Screen&, Moment m) override {
    if (m == Moment::Frame && ++frames >= limit) endProgram();
  }
  void closeGraphics(const Screen&) override {}
};

// The host pieces besides the display, and a fresh run time and program on them.
struct QuietHost {
  NullConsole console;
  NoKeys keys;
  FixedClock clock;
  NoPrinter printer;

  // Runs the program with the given display until it ends. Program is runProgram or one
  // engine's runProgramWith<X>.
  template <class Program>
  void run(host::Display& display, std::span<const char* const> environment, Program program) {
    auto rt = std::make_unique<Runtime>();
    rt->host = host::Host{&display, &keys, &console, &clock, &printer};
    auto state = std::make_unique<ProgramState>();
    runToEnd(*rt, environment, [&](Runtime& r) { program(r, *state); });
  }
};

}  // namespace veltra::bench
