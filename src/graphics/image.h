// Image files: header probes, PNG decode and encode (libpng), DDS decode
// (DXT1/3/5 and uncompressed), multi-image blending and format conversion.
// Decoded pixels are 32-bit 0xAARRGGBB (bytes blue, green, red, alpha), rows
// top to bottom.
#pragma once

#include <cstdint>
#include <vector>

#include "base/gxstring.h"

struct GxImageInfo {
  uint32_t Width = 0, Height = 0, Depth = 0;
};

bool GetInfoFromFile(const GxString& name, GxImageInfo& info);
bool GetInfoFromMemory(const uint8_t* bytes, uint32_t size, GxImageInfo& info);

// PNG: any colour type and depth to 32-bit pixels. False on anything broken.
bool PngDecodeMemory(const uint8_t* bytes, uint32_t size, std::vector<uint32_t>& pixels, uint32_t& width,
                     uint32_t& height);
bool PngWriteFile(const GxString& path, uint32_t width, uint32_t height, const uint32_t* pixels);
bool PngEncodeMemory(uint32_t width, uint32_t height, const uint32_t* pixels, std::vector<uint8_t>& out);

// DDS: DXT1, DXT3, DXT5 and uncompressed RGB(A) of 16, 24 and 32 bits; level 0.
bool DdsDecodeMemory(const uint8_t* bytes, uint32_t size, std::vector<uint32_t>& pixels, uint32_t& width,
                     uint32_t& height);

// PNG or DDS by signature.
bool ImageDecodeMemory(const uint8_t* bytes, uint32_t size, std::vector<uint32_t>& pixels, uint32_t& width,
                       uint32_t& height);

// Straight-alpha "over" of layer onto base on 8-bit values (top-left aligned).
void ImageBlendOver(std::vector<uint32_t>& base, uint32_t baseW, uint32_t baseH,
                    const std::vector<uint32_t>& layer, uint32_t layerW, uint32_t layerH);

// Bilinear resampling (the linear filter of stretched loads).
void ImageResizeLinear(const std::vector<uint32_t>& src, uint32_t srcW, uint32_t srcH,
                       std::vector<uint32_t>& dst, uint32_t dstW, uint32_t dstH);

// 32-bit ARGB to and from a texture format's texel (32 or 16 bits).
uint32_t GxArgbToTexel(uint32_t argb, uint32_t format);
uint32_t GxTexelToArgb(uint32_t texel, uint32_t format);
