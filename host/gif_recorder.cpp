#include "host/gif_recorder.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "host/capture_file.h"
#include "host/gif_encoder.h"
#include "host/gif_file.h"
#include "host/gif_frame_difference.h"

namespace veltra::host {

namespace {

constexpr unsigned MostWorkers = 6;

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
  std::uint64_t added = 0;    // frames handed in
  std::uint64_t started = 0;  // frames whose compression has begun
  std::uint64_t written = 0;  // frames written out
  std::size_t busy = 0;       // workers compressing a frame
  bool stopping = false;

  Impl(const std::string& path, unsigned workerThreads)
      : slots(workerThreads == 0 ? 2 : 2 * workerThreads + 2) {
    if (!file.open(path) || !writer.begin()) return;
    for (unsigned i = 0; i < workerThreads; ++i) workers.emplace_back([this] { work(); });
  }

  ~Impl() { stopWorkers(); }

  bool failed() const { return file.failed(); }
  Slot& slotOf(std::uint64_t frame) { return slots[frame % slots.size()]; }
  const PackedScreen* screenBefore(std::uint64_t frame) {
    return frame == 0 ? nullptr : slotOf(frame - 1).screen.get();
  }

  void add(const Screen& screen);
  void writeUpTo(std::uint64_t count);
  void writeFrame(const Slot& slot);
  void work();
  void stopWorkers();
  void fail();
};

void GifRecorder::Impl::add(const Screen& screen) {
  const std::uint64_t frame = added;
  Slot& slot = slotOf(frame);
  if (workers.empty()) {
    copyPacked(*slot.screen, screen);
    ownEncoder.encode(*slot.screen, screenBefore(frame), slot.encoded);
    ++added;
    writeFrame(slot);
    ++written;
    return;
  }
  if (frame + 2 > slots.size()) writeUpTo(frame + 2 - slots.size());
  if (failed()) return;
  copyPacked(*slot.screen, screen);
  {
    std::lock_guard lock(mutex);
    slot.done = false;
    ++added;
  }
  jobAdded.notify_one();
  // Those next frames that are compressed already.
  std::unique_lock lock(mutex);
  while (written < added && slotOf(written).done && !failed()) {
    lock.unlock();
    writeFrame(slotOf(written));
    lock.lock();
    ++written;
  }
}

// Writes the frames in order until count of them are out. While the next to write is not
// compressed yet and every worker is busy, this thread compresses a frame none has taken, if
// there is one.
void GifRecorder::Impl::writeUpTo(std::uint64_t count) {
  std::unique_lock lock(mutex);
  while (written < count && !failed()) {
    Slot& slot = slotOf(written);
    if (!slot.done && started < added && busy == workers.size()) {
      const std::uint64_t frame = started++;
      Slot& job = slotOf(frame);
      const PackedScreen* before = screenBefore(frame);
      lock.unlock();
      ownEncoder.encode(*job.screen, before, job.encoded);
      lock.lock();
      job.done = true;
      continue;
    }
    jobDone.wait(lock, [&] { return slot.done; });
    lock.unlock();
    writeFrame(slot);
    lock.lock();
    ++written;
  }
}

void GifRecorder::Impl::writeFrame(const Slot& slot) {
  if (!failed()) writer.addFrame(slot.encoded);
}

void GifRecorder::Impl::work() {
  GifEncoder encoder;
  std::unique_lock lock(mutex);
  for (;;) {
    jobAdded.wait(lock, [&] { return stopping || started < added; });
    if (started == added) return;
    const std::uint64_t frame = started++;
    Slot& slot = slotOf(frame);
    const PackedScreen* before = screenBefore(frame);
    ++busy;
    lock.unlock();
    encoder.encode(*slot.screen, before, slot.encoded);
    lock.lock();
    --busy;
    slot.done = true;
    jobDone.notify_all();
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

GifRecorder::GifRecorder(std::string path, unsigned workerThreads)
    : impl_(std::make_unique<Impl>(path, workerThreads)) {}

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
  if (r.failed() || r.finished) return !r.failed();
  r.add(screen);
  if (r.failed()) {
    r.stopWorkers();
    r.file.discard();
  }
  return !r.failed();
}

bool GifRecorder::finish(const Screen& screen) {
  Impl& r = *impl_;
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
