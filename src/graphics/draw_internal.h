// Between the 2D primitives and the device: the one vertex format and the
// batching entry point. Not part of the public graphics API.
#pragma once

#include <cstddef>
#include <cstdint>

class GxTextureBase;

// A screen-space vertex: position in device pixels, z = 0, reciprocal w = 1,
// diffuse and specular 0xAARRGGBB, one texture coordinate pair; 32 bytes.
struct GxVertex2D {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};
static_assert(sizeof(GxVertex2D) == 32, "vertex layout");

// Queues fans of four vertices (two triangles each: 0-1-2, 0-2-3) with the
// texture on stage 0 (null: none). The current states apply; state, texture
// and target changes flush the queue first, so drawing order is kept.
void GxQueueFans(GxTextureBase* texture, const GxVertex2D* vertices, size_t fanCount);

// The same with a bare device texture name (flex-texture tiles).
void GxQueueFansGL(uint32_t glTexture, const GxVertex2D* vertices, size_t fanCount);
