#pragma once
#include <array>
#include <string>
#include <vector>

namespace artgen {

struct UvRect {
    float u0, v0, u1, v1;
};

// A triangle mesh with one texture coordinate per vertex, y up. Written as a
// Wavefront OBJ file holding a single object.
class Mesh {
public:
    int vertex(float x, float y, float z, float u, float v);
    void tri(int a, int b, int c) { faces_.push_back({a, b, c}); }
    void quad(int a, int b, int c, int d) {
        tri(a, b, c);
        tri(a, c, d);
    }
    // Frustum (cone when r_top == 0) around the y axis through (cx, cz).
    void frustum(float cx, float y0, float cz, float r_bottom, float r_top, float height, int sides, UvRect uv, float twist = 0,
                 bool cap = true);
    void box(float cx, float cy, float cz, float sx, float sy, float sz, UvRect uv);
    void sphere(float cx, float cy, float cz, float r, int segments, int rings, UvRect uv);
    // Vertical ring (like a wheel standing up), facing +z.
    void ring(float cx, float cy, float cz, float r_out, float r_in, float depth, int segments, UvRect uv);
    // Free-form spike from a base point towards a tip.
    void spike(std::array<float, 3> base, std::array<float, 3> tip, float radius, int sides, UvRect uv);
    void append(const Mesh& other);
    std::string to_obj(const std::string& name) const;
    std::size_t vertex_count() const { return pos_.size(); }
    std::size_t face_count() const { return faces_.size(); }

private:
    std::vector<std::array<float, 3>> pos_;
    std::vector<std::array<float, 2>> uv_;
    std::vector<std::array<int, 3>> faces_;
};

}  // namespace artgen
