#include "host/capture/gif_recorder.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "host/capture/capture_file.h"
#include "host/capture/gif_encoder.h"
#include "host/capture/gif_file.h"
#include "host/capture/gif_frame_difference.h"

namespace veltra::host {

namespace {

constexpr unsigned MostWorkers = 6;
// How long a worker that finds no frame waiting looks for the next before it sleeps: a few
// frames of an unpaced run. A worker that sleeps has to be woken by the program's thread, a
// system call of a few microseconds, a fifth of the time the program takes to draw a frame.
constexpr auto LookBeforeSleeping = std::chrono::microseconds(200);

// A processor's hint that this thread waits on memory that another writes.
void pauseBriefly() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// A frame's copy of the screen and its compressed image, from the copy until it is written.
struct Slot {
  std::unique_ptr<PackedScreen> screen = std::make_unique_for_overwrite<PackedScreen>();
  EncodedFrame encoded;
  bool done = false;  // compressed, not yet written
};

}  // namespace

struct GifRecorder::Impl {
  CaptureFile file;
  GifFileWriter writer{file};
  bool finished = false;

  // Frame n lives in slots[n % slots.size()]. A slot is taken again only once its frame and the
  // next one (compressed against it) are written.
  std::vector<Slot> slots;
  GifEncoder ownEncoder;  // the program thread's
  std::vector<std::thread> workers;
  std::mutex mutex;
  std::condition_variable jobAdded, jobDone;
  // Changed under the lock; atomic so that a worker looking for a frame can read it without.
  std::atomic<std::uint64_t> added{0};  // frames handed in
  std::uint64_t started = 0;            // frames whose compression has begun
  std::uint64_t written = 0;            // frames written out
  std::size_t busy = 0;                 // workers compressing a frame
  bool stopping = false;
  bool writing = false;             // a thread is writing frames out
  std::atomic<bool> broken{false};  // the file failed

  Impl(CaptureTarget target, unsigned workerThreads)
      : slots(workerThreads == 0 ? 2 : 2 * workerThreads + 2) {
    if (!file.open(std::move(target)) || !writer.begin()) {
      broken = true;
      return;
    }
    for (unsigned i = 0; i < workerThreads; ++i) workers.emplace_back([this] { work(); });
  }

  ~Impl() {
    file.limitWaits();  // a worker waiting for the file's reader lets go in time
    stopWorkers();
  }

  bool failed() const { return broken.load(); }
  Slot& slotOf(std::uint64_t frame) { return slots[frame % slots.size()]; }
  const PackedScreen* screenBefore(std::uint64_t frame) {
    return frame == 0 ? nullptr : slotOf(frame - 1).screen.get();
  }

  void add(const Screen& screen);
  void writeUpTo(std::uint64_t count);
  void writeReady(std::unique_lock<std::mutex>& lock);
  void work();
  void lookForFrameAfter(std::uint64_t frame);
  void stopWorkers();
};

void GifRecorder::Impl::add(const Screen& screen) {
  const std::uint64_t frame = added;
  Slot& slot = slotOf(frame);
  if (workers.empty()) {
    copyPacked(*slot.screen, screen);
    ownEncoder.encode(*slot.screen, screenBefore(frame), slot.encoded);
    ++added;
    if (!writer.addFrame(slot.encoded)) broken = true;
    ++written;
    return;
  }
  if (frame + 2 > slots.size()) writeUpTo(frame + 2 - slots.size());
  if (failed()) return;
  copyPacked(*slot.screen, screen);
  bool wake = false;
  {
    std::lock_guard lock(mutex);
    slot.done = false;
    ++added;
    // A worker that finishes a frame takes the next one waiting without sleeping; one asleep
    // is woken only when a second frame waits. (Waking one for each frame cost this thread a
    // system call a frame, and the workers fell asleep again as often as they were woken.)
    wake = added - started > 1;
  }
  if (wake) jobAdded.notify_one();
}

// Waits until count frames are out. While the next to write is not compressed yet and every
// worker is busy, this thread compresses a frame none has taken, if there is one.
void GifRecorder::Impl::writeUpTo(std::uint64_t count) {
  std::unique_lock lock(mutex);
  while (written < count && !failed()) {
    if (slotOf(written).done) {
      if (writing)
        jobDone.wait(lock);  // another thread is writing it out
      else
        writeReady(lock);
      continue;
    }
    if (started < added && busy == workers.size()) {
      const std::uint64_t frame = started++;
      Slot& job = slotOf(frame);
      const PackedScreen* before = screenBefore(frame);
      lock.unlock();
      ownEncoder.encode(*job.screen, before, job.encoded);
      lock.lock();
      job.done = true;
      continue;
    }
    if (started < added) jobAdded.notify_one();  // a frame left for a worker now asleep
    jobDone.wait(lock);
  }
}

// Writes out the frames compressed, in order, unless another thread is doing so already (it
// then writes these too). Called, and returns, with the lock held.
void GifRecorder::Impl::writeReady(std::unique_lock<std::mutex>& lock) {
  if (writing) return;
  writing = true;
  while (written < added && slotOf(written).done && !failed()) {
    const Slot& slot = slotOf(written);
    lock.unlock();
    if (!writer.addFrame(slot.encoded)) broken = true;
    lock.lock();
    ++written;
  }
  writing = false;
  jobDone.notify_all();
}

// Each worker writes out what it has made ready: the file's writes (the buffer's copies, the
// system's calls) stay off the program's thread.
void GifRecorder::Impl::work() {
  GifEncoder encoder;
  std::unique_lock lock(mutex);
  for (;;) {
    if (!stopping && started == added) {
      const std::uint64_t next = started;
      lock.unlock();
      lookForFrameAfter(next);
      lock.lock();
    }
    jobAdded.wait(lock, [&] { return stopping || started < added; });
    if (stopping) return;
    const std::uint64_t frame = started++;
    Slot& slot = slotOf(frame);
    const PackedScreen* before = screenBefore(frame);
    ++busy;
    lock.unlock();
    encoder.encode(*slot.screen, before, slot.encoded);
    lock.lock();
    --busy;
    slot.done = true;
    writeReady(lock);
  }
}

// Until frame is handed in, or for LookBeforeSleeping. (stopWorkers wakes a worker asleep; one
// still looking sees the stop after at most that time.)
void GifRecorder::Impl::lookForFrameAfter(std::uint64_t frame) {
  const auto until = std::chrono::steady_clock::now() + LookBeforeSleeping;
  while (added.load(std::memory_order_acquire) <= frame) {
    for (int i = 0; i < 64; ++i) pauseBriefly();
    if (std::chrono::steady_clock::now() >= until) return;
  }
}

void GifRecorder::Impl::stopWorkers() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  jobAdded.notify_all();
  for (std::thread& worker : workers) worker.join();
  workers.clear();
}

GifRecorder::GifRecorder(CaptureTarget target, unsigned workerThreads)
    : impl_(std::make_unique<Impl>(std::move(target), workerThreads)) {}

namespace {
CaptureTarget decided(const std::string& path) {
  CaptureTarget target;
  std::string ignored;  // the file's open tells why
  target.decide(path, ignored);
  return target;
}
}  // namespace

GifRecorder::GifRecorder(const std::string& path, unsigned workerThreads)
    : GifRecorder(decided(path), workerThreads) {}

GifRecorder::~GifRecorder() = default;

unsigned GifRecorder::defaultWorkerThreads() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
    processors = static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
  return std::min(MostWorkers, processors - 1);
}

bool GifRecorder::addFrame(const Screen& screen) {
  Impl& r = *impl_;
  if (r.finished) return !r.failed();
  if (!r.failed()) r.add(screen);
  if (r.failed()) {  // here, or while a worker wrote a frame out since the last one
    r.stopWorkers();
    r.file.discard();
  }
  return !r.failed();
}

void GifRecorder::endComing() {
  impl_->file.limitWaits();
}

bool GifRecorder::finish(const Screen& screen) {
  Impl& r = *impl_;
  r.file.limitWaits();
  if (r.finished) return !r.failed();
  addFrame(screen);
  if (!r.failed()) r.writeUpTo(r.added);
  r.stopWorkers();
  r.finished = true;
  if (r.failed() || !r.writer.end() || !r.file.commit()) {
    r.file.discard();
    return false;
  }
  return true;
}

bool GifRecorder::failed() const {
  return impl_->failed();
}

std::string GifRecorder::error() const {
  return impl_->file.error();
}

}  // namespace veltra::host
