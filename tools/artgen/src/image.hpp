#pragma once
#include <cstdint>
#include <vector>

namespace artgen {

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
};
Color hex_color(std::uint32_t rgb, float a = 1.0f);
Color mix(const Color& a, const Color& b, float t);
inline Color scale(const Color& c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// Linear float RGBA image (values nominally 0..1), row 0 at the top.
struct Image {
    int width = 0, height = 0;
    std::vector<float> px;  // RGBA interleaved
    Image() = default;
    Image(int w, int h, Color fill = {0, 0, 0, 0});
    float* at(int x, int y) { return &px[(std::size_t(y) * width + x) * 4]; }
    const float* at(int x, int y) const { return &px[(std::size_t(y) * width + x) * 4]; }
    void set(int x, int y, const Color& c);
    Color get(int x, int y) const;
    // Bilinear sample at pixel coordinates, clamped (or wrapped) at the edges.
    Color sample(float x, float y, bool wrap = false) const;
    // "Normal" alpha compositing of src over this image at (ox, oy).
    void blend_over(const Image& src, int ox, int oy, float opacity = 1.0f);
    Image resized(int w, int h) const;  // area-averaging downscale / bilinear upscale
    std::vector<std::uint8_t> to_rgba8() const;
    std::vector<std::uint8_t> to_rgb8() const;
    static Image from_rgba8(const std::uint8_t* data, int w, int h);
};

// Single-channel float grid.
struct Grid {
    int width = 0, height = 0;
    std::vector<float> v;
    Grid() = default;
    Grid(int w, int h, float fill = 0) : width(w), height(h), v(std::size_t(w) * h, fill) {}
    float& operator()(int x, int y) { return v[std::size_t(y) * width + x]; }
    float operator()(int x, int y) const { return v[std::size_t(y) * width + x]; }
    float clamped(int x, int y) const;
    float sample(float x, float y) const;
};

// Separable Gaussian blur (sigma in pixels), edges clamped.
void gaussian_blur(Grid& g, float sigma);
// Exact Euclidean distance (in pixels) from every cell to the nearest cell where
// `inside` is true (0 inside).
Grid distance_transform(const std::vector<std::uint8_t>& inside, int w, int h);

}  // namespace artgen
