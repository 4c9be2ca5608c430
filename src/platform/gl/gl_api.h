// OpenGL 3.3 core entry points, loaded at run time from the current context
// (SDL_GL_GetProcAddress). Call through the global table: gGL.Clear(...).
#pragma once

#include <GL/glcorearb.h>

// An X-macro listing each entry point as its function-pointer type and its name without the gl
// prefix. The struct below and GxLoadGL both expand it, so adding a line adds both a member and a
// required lookup. The resolver is asked for "gl" followed by the name, so each name must match
// the GL symbol after that prefix. Every listed function must resolve, or GxLoadGL fails.
#define GX_GL_FUNCS(X)                                                              \
  X(PFNGLGETSTRINGPROC, GetString)                                                  \
  X(PFNGLGETINTEGERVPROC, GetIntegerv)                                              \
  X(PFNGLGETERRORPROC, GetError)                                                    \
  X(PFNGLVIEWPORTPROC, Viewport)                                                    \
  X(PFNGLSCISSORPROC, Scissor)                                                      \
  X(PFNGLENABLEPROC, Enable)                                                        \
  X(PFNGLDISABLEPROC, Disable)                                                      \
  X(PFNGLCLEARCOLORPROC, ClearColor)                                                \
  X(PFNGLCLEARDEPTHPROC, ClearDepth)                                                \
  X(PFNGLCLEARSTENCILPROC, ClearStencil)                                            \
  X(PFNGLCLEARPROC, Clear)                                                          \
  X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                                  \
  X(PFNGLBLENDEQUATIONSEPARATEPROC, BlendEquationSeparate)                          \
  X(PFNGLCOLORMASKPROC, ColorMask)                                                  \
  X(PFNGLDEPTHMASKPROC, DepthMask)                                                  \
  X(PFNGLDEPTHFUNCPROC, DepthFunc)                                                  \
  X(PFNGLCULLFACEPROC, CullFace)                                                    \
  X(PFNGLFRONTFACEPROC, FrontFace)                                                  \
  X(PFNGLPOLYGONMODEPROC, PolygonMode)                                              \
  X(PFNGLGENTEXTURESPROC, GenTextures)                                              \
  X(PFNGLDELETETEXTURESPROC, DeleteTextures)                                        \
  X(PFNGLISTEXTUREPROC, IsTexture)                                                  \
  X(PFNGLBINDTEXTUREPROC, BindTexture)                                              \
  X(PFNGLTEXIMAGE2DPROC, TexImage2D)                                                \
  X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                                          \
  X(PFNGLTEXPARAMETERIPROC, TexParameteri)                                          \
  X(PFNGLTEXPARAMETERIVPROC, TexParameteriv)                                        \
  X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                                          \
  X(PFNGLPIXELSTOREIPROC, PixelStorei)                                              \
  X(PFNGLREADPIXELSPROC, ReadPixels)                                                \
  X(PFNGLREADBUFFERPROC, ReadBuffer)                                                \
  X(PFNGLDRAWBUFFERPROC, DrawBuffer)                                                \
  X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers)                                      \
  X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers)                                \
  X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer)                                      \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D)                            \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)                      \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                        \
  X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer)                                      \
  X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers)                                    \
  X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers)                              \
  X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer)                                    \
  X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage)                              \
  X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, RenderbufferStorageMultisample)        \
  X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays)                                      \
  X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                      \
  X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays)                                \
  X(PFNGLGENBUFFERSPROC, GenBuffers)                                                \
  X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                                          \
  X(PFNGLBINDBUFFERPROC, BindBuffer)                                                \
  X(PFNGLBUFFERDATAPROC, BufferData)                                                \
  X(PFNGLBUFFERSUBDATAPROC, BufferSubData)                                          \
  X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer)                              \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                      \
  X(PFNGLCREATESHADERPROC, CreateShader)                                            \
  X(PFNGLSHADERSOURCEPROC, ShaderSource)                                            \
  X(PFNGLCOMPILESHADERPROC, CompileShader)                                          \
  X(PFNGLGETSHADERIVPROC, GetShaderiv)                                              \
  X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog)                                    \
  X(PFNGLDELETESHADERPROC, DeleteShader)                                            \
  X(PFNGLCREATEPROGRAMPROC, CreateProgram)                                          \
  X(PFNGLATTACHSHADERPROC, AttachShader)                                            \
  X(PFNGLLINKPROGRAMPROC, LinkProgram)                                              \
  X(PFNGLGETPROGRAMIVPROC, GetProgramiv)                                            \
  X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)                                  \
  X(PFNGLDELETEPROGRAMPROC, DeleteProgram)                                          \
  X(PFNGLUSEPROGRAMPROC, UseProgram)                                                \
  X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation)                                \
  X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation)                                \
  X(PFNGLUNIFORM1IPROC, Uniform1i)                                                  \
  X(PFNGLUNIFORM1FPROC, Uniform1f)                                                  \
  X(PFNGLUNIFORM2FPROC, Uniform2f)                                                  \
  X(PFNGLUNIFORM1FVPROC, Uniform1fv)                                                \
  X(PFNGLUNIFORM2FVPROC, Uniform2fv)                                                \
  X(PFNGLUNIFORM3FVPROC, Uniform3fv)                                                \
  X(PFNGLUNIFORM4FVPROC, Uniform4fv)                                                \
  X(PFNGLUNIFORM1IVPROC, Uniform1iv)                                                \
  X(PFNGLUNIFORM2IVPROC, Uniform2iv)                                                \
  X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv)                                    \
  X(PFNGLGETACTIVEUNIFORMPROC, GetActiveUniform)                                    \
  X(PFNGLDRAWELEMENTSPROC, DrawElements)                                            \
  X(PFNGLDRAWARRAYSPROC, DrawArrays)                                                \
  X(PFNGLGENSAMPLERSPROC, GenSamplers)                                              \
  X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)                                        \
  X(PFNGLBINDSAMPLERPROC, BindSampler)                                              \
  X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)                                  \
  X(PFNGLFINISHPROC, Finish)                                                        \
  X(PFNGLFLUSHPROC, Flush)

// Holds one pointer per listed function, each starting null, so a default-constructed table, gGL
// included, holds only nulls until a load fills it.
struct GxGLApi {
// The semicolon is inside the expansion, so list entries need no separator.
#define GX_GL_MEMBER(type, name) type name = nullptr;
  GX_GL_FUNCS(GX_GL_MEMBER)
#undef GX_GL_MEMBER
};

// GxLoadGL assigns it only after every lookup has succeeded, so it never holds a partly filled
// table from a failed load.
extern GxGLApi gGL;

// Loads every entry point through the given resolver; false (with the name
// of the first missing function in *missing) when one is absent.
using GxGLResolver = void* (*)(const char* name);
// The resolver receives full names such as "glClear". missing may be null; when it is not, it
// receives a string literal, which stays valid for the whole run.
bool GxLoadGL(GxGLResolver resolve, const char** missing);
