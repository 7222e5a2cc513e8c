#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "image.hpp"
#include "mesh.hpp"

namespace artgen {

struct LandmarkModel {
    std::string name;  // file stem of the .obj
    Mesh mesh;
};
// The ten landmark models (y up, model units of a few units each).
std::vector<LandmarkModel> landmark_models(std::uint64_t seed);

struct LandmarkTexture {
    std::string file;  // file name with extension (.jpg or .png)
    Image image;       // 512 x 512
};
std::vector<LandmarkTexture> landmark_textures(std::uint64_t seed);

// Texture atlas bands: each model's texture is four horizontal material bands.
UvRect band(int index, float u0 = 0.02f, float u1 = 0.98f);

}  // namespace artgen
