// Save thumbnails: the scene captured into the global render texture,
// reduced to one eighth in each direction (1024 x 768 -> 128 x 96) into the
// capture buffer of GxGlobalTargets, and encoded as PNG for
// "thumb%03d.png". See docs/saves.md.
#pragma once

#include <cstdint>
#include <vector>

class GxSurfaceBase;

// Reduces width x height pixels (0xAARRGGBB, rows top to bottom) to
// (width / 8) x (height / 8): each pixel is opaque and its red, green and
// blue are the truncated means of its 8 x 8 block (a partial block at the
// right or bottom edge is left out).
void GxReduceThumbnail(const uint32_t* pixels, uint32_t width, uint32_t height, uint32_t* out);

// Reads the captured scene back from the target (the global render texture
// when null) and reduces it into the capture buffer. False without a device
// or a target.
bool GxTakeThumbnail(GxSurfaceBase* target = nullptr);

// The capture buffer (blue, green, red, alpha bytes) as a PNG of
// (width / 8) x (height / 8) pixels. False when there is no buffer.
bool GxEncodeThumbnailPng(std::vector<uint8_t>& png);
