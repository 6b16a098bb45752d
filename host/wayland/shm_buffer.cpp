/*
 * Creates pixel memory that this process draws into and the compositor reads: one anonymous file,
 * mapped here and wrapped as a wl_buffer. The destructor gives both back. The release event clears
 * busy through the object's address, so the object must stay where it is; setting busy is left to
 * the code that attaches the buffer.
 */
#include "host/wayland/shm_buffer.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

namespace veltra::host {

namespace {

void released(void* data, wl_buffer*) {
  static_cast<ShmBuffer*>(data)->busy = false;
}

const wl_buffer_listener BufferListener = {released};

}  // namespace

ShmBuffer::~ShmBuffer() {
  if (buffer_ != nullptr) wl_buffer_destroy(buffer_);
  if (pixels_ != nullptr) munmap(pixels_, size_);
}

bool ShmBuffer::create(wl_shm* shm, int width, int height) {
  width_ = width;
  size_ = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  const int fd = memfd_create("veltra-frame", MFD_CLOEXEC);
  if (fd < 0) return false;
  if (ftruncate(fd, static_cast<off_t>(size_)) != 0) {
    close(fd);
    return false;
  }
  void* mapped = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) {
    close(fd);
    return false;
  }
  pixels_ = static_cast<std::uint32_t*>(mapped);
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(size_));
  // The protocol wants the stride in bytes, while stride() counts pixels.
  buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  // The mapping and the buffer keep the memory alive without the descriptor or the pool.
  close(fd);
  wl_buffer_add_listener(buffer_, &BufferListener, this);
  return true;
}

}  // namespace veltra::host
