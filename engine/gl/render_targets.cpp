// The frame's render targets: the multisampled framebuffer and the plain one it resolves into,
// and the smaller one the scene is drawn into when it is drawn below the screen's resolution.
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
  glDeleteFramebuffers(1, &sceneFbo);
  glDeleteTextures(1, &sceneColor);
  glDeleteRenderbuffers(1, &sceneDepth);
  sceneFbo = sceneColor = sceneDepth = 0;
  sceneWidth = sceneHeight = 0;
  sceneHeld = false;
  tracesHeld = false;
}

// The framebuffer the scene is drawn into below the screen's size (made again when that size
// changes); 0 (draw straight into the frame) when it cannot be made. Never made alongside the
// multisampled ones.
GLuint GLBackend::Impl::SceneTarget(int width, int height) {
  if (sceneFbo && width == sceneWidth && height == sceneHeight) return sceneFbo;
  DeleteTargets();
  glGenTextures(1, &sceneColor);
  glBindTexture(GL_TEXTURE_2D, sceneColor);
  glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenRenderbuffers(1, &sceneDepth);
  glBindRenderbuffer(GL_RENDERBUFFER, sceneDepth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glGenFramebuffers(1, &sceneFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneColor, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sceneDepth);
  bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    LogWarning("the scene's framebuffer is not available: drawing it at full size");
    DeleteTargets();
    options.maxScenePixels = 0;
    return 0;
  }
  sceneWidth = width;
  sceneHeight = height;
  return sceneFbo;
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
