// The motion description: a JSON document of groups, motions, layers and
// key tracks (docs/gncbuild.md), compiled into the engine's project records
// and decompiled back from them.
#pragma once

#include <string>
#include <vector>

#include "json.h"
#include "motion/nc_project.h"
#include "tool_support.h"

namespace gnc {

struct Description {
  GxNcProject project;
  std::vector<GxString> imageSets;
  uint32_t version = kGncVersion;
};

// Errors and warnings go to diag with the JSON positions; false on errors.
bool Compile(const json::Value& root, const std::string& file, Description& out, tool::Diag& diag);
json::Value Decompile(const GxNcProject& project, const std::vector<GxString>& imageSets, uint32_t version);

// Checks every image key against the image sets found in folder (missing
// sets, origin images and patterns are errors).
void CheckImages(const Description& d, const std::string& folder, const std::string& file, tool::Diag& diag);

}  // namespace gnc
