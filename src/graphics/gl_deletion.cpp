// The queue of GL names released off the device thread (see
// GxGraphics::DeleteTextureName): GL objects belong to the context's thread,
// so another thread hands them over instead of leaking them.
#include <mutex>
#include <vector>

#include "graphics/graphics.h"
#include "platform/gl/gl_api.h"

namespace {

struct DeletionQueue {
  std::mutex lock;
  std::vector<GLuint> textures, renderbuffers;
};

DeletionQueue& Queue() {
  static DeletionQueue* q = new DeletionQueue;  // outlives static teardown
  return *q;
}

}  // namespace

void GxGraphics::DeleteTextureName(uint32_t name) {
  if (!name || !HasDevice()) return;  // without a context the name died with it
  if (IsDeviceThread()) {
    GLuint t = name;
    gGL.DeleteTextures(1, &t);
    return;
  }
  std::lock_guard<std::mutex> l(Queue().lock);
  Queue().textures.push_back(name);
}

void GxGraphics::DeleteRenderbufferName(uint32_t name) {
  if (!name || !HasDevice()) return;
  if (IsDeviceThread()) {
    GLuint r = name;
    gGL.DeleteRenderbuffers(1, &r);
    return;
  }
  std::lock_guard<std::mutex> l(Queue().lock);
  Queue().renderbuffers.push_back(name);
}

size_t GxGraphics::CollectDeletedNames() {
  if (!IsDeviceThread()) return 0;
  std::vector<GLuint> textures, renderbuffers;
  {
    std::lock_guard<std::mutex> l(Queue().lock);
    textures.swap(Queue().textures);
    renderbuffers.swap(Queue().renderbuffers);
  }
  if (!textures.empty()) gGL.DeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
  if (!renderbuffers.empty())
    gGL.DeleteRenderbuffers(static_cast<GLsizei>(renderbuffers.size()), renderbuffers.data());
  return textures.size() + renderbuffers.size();
}

size_t GxGraphics::GetQueuedDeletionCount() {
  std::lock_guard<std::mutex> l(Queue().lock);
  return Queue().textures.size() + Queue().renderbuffers.size();
}
