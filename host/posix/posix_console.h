// The DOS standard handles on a POSIX host: file descriptors 0 and 1.
#pragma once

#include "runtime/ports.h"

namespace veltra::host {

class PosixConsole final : public Console {
 public:
  // forceConsole: both handles count as the console whatever they are (--console).
  // scriptedKeys: keys come from a script, so standard input is never read and counts as the
  // console.
  PosixConsole(bool forceConsole, bool scriptedKeys);
  ~PosixConsole() override;
  PosixConsole(const PosixConsole&) = delete;
  PosixConsole& operator=(const PosixConsole&) = delete;

  void writeOutput(const std::uint8_t* bytes, std::size_t count) override;
  int readInputByte() override;
  bool inputIsConsole() const override { return inputConsole_; }
  bool outputIsConsole() const override { return outputConsole_; }
  void requestEnd() override;

  // Whether the descriptors are terminals (for the terminal keyboard and console drawing).
  bool inputIsTerminal() const { return inputTerminal_; }
  bool outputIsTerminal() const { return outputTerminal_; }

 private:
  bool inputTerminal_, outputTerminal_;
  bool inputConsole_, outputConsole_;
  // A read of standard input also watches this pipe, which requestEnd writes to.
  int wakeRead_ = -1, wakeWrite_ = -1;
};

}  // namespace veltra::host
