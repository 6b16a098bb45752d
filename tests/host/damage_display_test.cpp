// A display that sends only the tiles of the screen's damage record, as they are, shows exactly
// the screen, after every frame of the real program on both numeric engines, through the credit
// text; and a write that the record missed would show here.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "runtime/screen_damage.h"
#include "tests/support/fakes.h"

namespace veltra {
namespace {

// Copies the damaged tiles of the screen into what it shows, as the X11 display sends them, and
// counts the presents after which that is not the screen.
class DamageFollowingDisplay final : public host::Display {
 public:
  explicit DamageFollowingDisplay(ScreenDamage& damage) : damage_(damage) {
    damage.tracked = true;
    markWholeScreenDamaged(damage);
  }
  std::uint64_t frames = 0;
  int keyWaits = 0;
  int mismatches = 0;
  std::function<void(std::uint64_t)> onFrame;

  bool openGraphics() override { return true; }
  void present(const Screen& screen, Moment moment) override {
    follow(screen);
    if (moment == Moment::KeyWait) {
      ++keyWaits;
      return;
    }
    ++frames;
    if (onFrame) onFrame(frames);
  }
  void closeGraphics(const Screen& screen) override { follow(screen); }

 private:
  void follow(const Screen& screen) {
    for (int y = 0; y < ScreenHeight; ++y)
      for (std::uint64_t blocks = damage_.bands[static_cast<std::size_t>(y / DamageBandRows)];
           blocks != 0; blocks &= blocks - 1) {
        const int x = std::countr_zero(blocks) * DamageColumnPixels;
        std::memcpy(&shown_->pixels[y][x], &screen.pixels[y][x], DamageColumnPixels);
      }
    clearDamage(damage_);
    if (std::memcmp(shown_.get(), &screen, sizeof(Screen)) != 0) ++mismatches;
  }

  ScreenDamage& damage_;
  std::unique_ptr<Screen> shown_ = std::make_unique<Screen>();
};

struct FollowedRun {
  testing::ProgramHarness h;
  DamageFollowingDisplay display{h.rt->graphics.damage};

  explicit FollowedRun(std::vector<const char*> environment) {
    h.environment = std::move(environment);
    h.rt->host.display = &display;
  }
};

class DamageDisplay : public ::testing::TestWithParam<bool> {
 protected:
  std::vector<const char*> environment() const {
    return GetParam() ? std::vector<const char*>{"NO87="} : std::vector<const char*>{};
  }
};

TEST_P(DamageDisplay, ShowsTheScreenAfterEveryFrameAndTheCreditText) {
  FollowedRun run(environment());
  constexpr std::uint64_t CreditFrame = 700;
  run.display.onFrame = [&](std::uint64_t n) {
    if (n == CreditFrame) run.h.keys.keys.push_back({'?', 0});
  };
  run.h.run();  // the credit line, then the wait for a key finds none and ends the program
  EXPECT_EQ(run.display.frames, CreditFrame);
  EXPECT_GE(run.display.keyWaits, 1);
  EXPECT_EQ(run.display.mismatches, 0);
}

// The check above would catch a screen write that does not mark its tiles.
TEST_P(DamageDisplay, AWriteThatTheRecordMissedShows) {
  FollowedRun run(environment());
  run.display.onFrame = [&](std::uint64_t n) {
    if (n == 50) run.h.rt->graphics.screen.pixels[470][630] ^= 1;
    if (n == 60) endProgram();
  };
  run.h.run();
  EXPECT_GT(run.display.mismatches, 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, DamageDisplay, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& engine) {
                           return engine.param ? "Software" : "Hardware";
                         });

}  // namespace
}  // namespace veltra
