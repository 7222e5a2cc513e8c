#pragma once
#include <string>
#include <vector>

#include "image.hpp"

namespace artgen {

// Rasterises SVG documents with rsvg-convert at the given pixel sizes.
// Jobs run in parallel; each result has straight (non-premultiplied) alpha.
struct SvgJob {
    std::string svg;
    int width, height;
};
std::vector<Image> rasterize_svgs(const std::vector<SvgJob>& jobs);
Image rasterize_svg(const std::string& svg, int width, int height);

// Small helpers for writing SVG text.
std::string svg_open(double w, double h, double vw = 0, double vh = 0);
std::string fmt(double v);  // compact, locale-independent number
std::string rgb_hex(const Color& c);

}  // namespace artgen
