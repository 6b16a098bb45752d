// A shared-memory buffer of the compositor's: width x height XRGB pixels in an anonymous file
// that both sides map, and whether the compositor still reads it.
#pragma once

#include <cstdint>
#include <span>

struct wl_buffer;
struct wl_shm;

namespace veltra::host {

class ShmBuffer {
 public:
  ShmBuffer() = default;
  ~ShmBuffer();
  ShmBuffer(const ShmBuffer&) = delete;
  ShmBuffer& operator=(const ShmBuffer&) = delete;

  // False when the memory cannot be had.
  bool create(wl_shm* shm, int width, int height);

  wl_buffer* buffer() const { return buffer_; }
  std::span<std::uint32_t> pixels() const { return {pixels_, size_ / 4}; }
  int stride() const { return width_; }
  bool busy = false;  // attached and not yet released by the compositor

 private:
  wl_buffer* buffer_ = nullptr;
  std::uint32_t* pixels_ = nullptr;
  std::size_t size_ = 0;
  int width_ = 0;
};

}  // namespace veltra::host
