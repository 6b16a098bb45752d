// The DOS standard handles on Windows: the process's standard input and output handles. When
// the output is a console, its code page is 437 while the program runs, so that the program's
// bytes show as on the PC.
#pragma once

#include <atomic>
#include <mutex>

#include "runtime/ports.h"

namespace veltra::host {

class WindowsConsole final : public Console {
 public:
  // forceConsole: both handles count as the console whatever they are (--console).
  // scriptedKeys: keys come from a script, so standard input is never read and counts as the
  // console.
  WindowsConsole(bool forceConsole, bool scriptedKeys);
  ~WindowsConsole() override;
  WindowsConsole(const WindowsConsole&) = delete;
  WindowsConsole& operator=(const WindowsConsole&) = delete;

  void writeOutput(const std::uint8_t* bytes, std::size_t count) override;
  int readInputByte() override;
  bool inputIsConsole() const override { return inputConsole_; }
  bool outputIsConsole() const override { return outputConsole_; }
  // A read in progress is cancelled; every later one gives the end of input.
  void requestEnd() override;

  bool inputIsTerminal() const { return inputTerminal_; }
  bool outputIsTerminal() const { return outputTerminal_; }

 private:
  bool inputTerminal_, outputTerminal_;
  bool inputConsole_, outputConsole_;
  std::atomic<bool> ended_{false};
  std::mutex mutex_;        // guards reader_
  void* reader_ = nullptr;  // the thread reading standard input, while it reads
};

}  // namespace veltra::host
