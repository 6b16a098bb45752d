// A console that stands in front of another and notes whether standard input ended at its very
// first read (empty redirected input), so that the host can say why a run ended at once.
#pragma once

#include "runtime/ports.h"

namespace veltra::host {

class FirstReadWatch final : public Console {
 public:
  explicit FirstReadWatch(Console& inner) : inner_(inner) {}

  void writeOutput(const std::uint8_t* bytes, std::size_t count) override {
    inner_.writeOutput(bytes, count);
  }
  int readInputByte() override {
    const int byte = inner_.readInputByte();
    if (reads_++ == 0) emptyAtFirstRead_ = byte < 0;
    return byte;
  }
  bool inputIsConsole() const override { return inner_.inputIsConsole(); }
  bool outputIsConsole() const override { return inner_.outputIsConsole(); }
  void requestEnd() override { inner_.requestEnd(); }

  // Program thread, or after it has ended.
  bool emptyAtFirstRead() const { return emptyAtFirstRead_; }

 private:
  Console& inner_;
  unsigned long reads_ = 0;
  bool emptyAtFirstRead_ = false;
};

}  // namespace veltra::host
