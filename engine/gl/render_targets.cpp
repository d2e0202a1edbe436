// The frame's render targets: the multisampled framebuffer and the plain one it resolves into.
#include "engine/gl/gl_backend_impl.h"
#include "engine/log/log.h"

namespace engine {

void GLBackend::Impl::DeleteTargets() {
  glDeleteFramebuffers(1, &msaaFbo);
  glDeleteFramebuffers(1, &resolveFbo);
  glDeleteRenderbuffers(1, &msaaColor);
  glDeleteRenderbuffers(1, &msaaDepth);
  glDeleteRenderbuffers(1, &resolveColor);
  msaaFbo = resolveFbo = msaaColor = msaaDepth = resolveColor = 0;
  targetWidth = targetHeight = 0;
}

// The framebuffer to draw the frame into: the multisampled one (made again when the size
// changes), or the window's own when multisampling is off or unavailable.
GLuint GLBackend::Impl::Target(int width, int height) {
  if (samples <= 1) return 0;
  if (msaaFbo && width == targetWidth && height == targetHeight) return msaaFbo;
  DeleteTargets();
  glGenRenderbuffers(1, &msaaColor);
  glBindRenderbuffer(GL_RENDERBUFFER, msaaColor);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
  glGenRenderbuffers(1, &msaaDepth);
  glBindRenderbuffer(GL_RENDERBUFFER, msaaDepth);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
  glGenFramebuffers(1, &msaaFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColor);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msaaDepth);
  bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glGenRenderbuffers(1, &resolveColor);
  glBindRenderbuffer(GL_RENDERBUFFER, resolveColor);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glGenFramebuffers(1, &resolveFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveColor);
  complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    LogWarning("multisampled framebuffers are not available: drawing without multisampling");
    DeleteTargets();
    samples = 0;
    return 0;
  }
  targetWidth = width;
  targetHeight = height;
  return msaaFbo;
}

}  // namespace engine
