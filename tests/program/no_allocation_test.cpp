// The frame loop allocates nothing: the only heap use is at start-up and at the end.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/support/fakes.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

// These replacements pair malloc with free themselves; GCC, seeing free() inside an operator
// delete after inlining, takes it for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace veltra {
namespace {

TEST(FrameLoop, AllocatesNothingPerFrame) {
  testing::ProgramHarness h;
  h.runFrames(1200, [](const Screen&, std::uint64_t frame) {
    if (frame == 200) counting.store(true);
    if (frame == 1100) counting.store(false);
  });
  counting.store(false);
  EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
}  // namespace veltra
