/*
 * Fills the global GL table by resolving every name in GX_GL_FUNCS into a local copy, which is
 * copied to gGL only once all names resolve, so a failed load leaves gGL as it was.
 */
#include "platform/gl/gl_api.h"

GxGLApi gGL;

bool GxLoadGL(GxGLResolver resolve, const char** missing) {
  GxGLApi api;
#define GX_GL_LOAD(type, name)                                        \
  api.name = reinterpret_cast<type>(resolve("gl" #name));            \
  if (!api.name) {                                                    \
    if (missing) *missing = "gl" #name;                               \
    return false;                                                     \
  }
  GX_GL_FUNCS(GX_GL_LOAD)
#undef GX_GL_LOAD
  gGL = api;
  return true;
}
