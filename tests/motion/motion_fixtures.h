// Shared by the motion tests: image sets and projects built in code and
// written through the engine's own writers, pages whose every texel has its
// own colour, and small builders for layers and keys.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "motion/image_set.h"
#include "motion/nc_project.h"

namespace motion_test {

// The bytes of a content file in form 'T' or 'B'.
std::string GisBytes(const GxNcCrammedImageSet& set, char form = 'B');
std::string GncBytes(const GxNcProject& project, const std::vector<GxString>& imageSets, char form = 'B');
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);

// Opaque, different for every texel of every page.
uint32_t TexelColour(uint32_t page, uint32_t x, uint32_t y);
// A page picture of that size filled with TexelColour.
void WritePage(const std::filesystem::path& path, uint32_t w, uint32_t h, uint32_t page);
// A picture of one colour.
void WriteSolid(const std::filesystem::path& path, uint32_t w, uint32_t h, uint32_t argb);

GxNcPattern Pattern(int32_t page, int32_t left, int32_t top, int32_t w, int32_t h, int32_t offsetLeft = 0,
                    int32_t offsetTop = 0, float anchorX = 0, float anchorY = 0);

// A layer with scale 1 and white vertex colours (what an artist's layer has).
GxNcLayer VisibleLayer(const GxString& name);
GxNcImageKey ImageKey(int32_t time, const GxString& set, const GxString& file, int32_t pattern = 0);
GxNcImageKey SubMotionKey(int32_t time, const GxString& group, const GxString& motion, int32_t offset = 0,
                          uint32_t loop = 1);
GxNcVector4Key V4(int32_t time, float x, float y, float z = 0, uint32_t mode = 1, float p = 0);
GxNcFloatKey F1(int32_t time, float v, uint32_t mode = 1, float p = 0);
GxNcVertexKey Colours(int32_t time, const GxFColor& c);

// A motion whose layers are all roots of the tree, in list order.
GxNcMotion& AddMotion(GxNcProject& p, const GxString& group, const GxString& name, int32_t endTime);
void AddRoot(GxNcMotion& m, const GxString& layer);
GxNcLayerNode* AddChild(GxNcMotion& m, GxNcLayerNode* parent, const GxString& layer);
// Every layer becomes a root node, in list order.
void FlatTree(GxNcMotion& m);

}  // namespace motion_test
