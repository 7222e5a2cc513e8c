/*
 * Builds triangle meshes from simple solids and writes them as OBJ text. The shape methods add
 * points through vertex() and join the returned indices with tri() and quad(), so several shapes
 * can share one Mesh. Positions and texture coordinates grow in step, which lets one index address
 * both; append and to_obj depend on that.
 */
#include "mesh.hpp"

#include <cmath>
#include <cstdio>

namespace artgen {

namespace {
const float kTau = 6.2831853f;
float lerpf(float a, float b, float t) { return a + (b - a) * t; }
}  // namespace

// Returns the zero-based index of the new vertex. Both arrays must get one entry here, or the
// indices would no longer match.
int Mesh::vertex(float x, float y, float z, float u, float v) {
    pos_.push_back({x, y, z});
    uv_.push_back({u, v});
    return int(pos_.size()) - 1;
}

void Mesh::frustum(float cx, float y0, float cz, float rb, float rt, float h, int sides, UvRect uv, float twist, bool cap) {
    std::vector<int> bottom, top;
    // Runs to sides inclusive: the last column repeats the first position but carries u1, so the
    // texture does not run backwards across the seam. With 8 sides each ring has 9 vertices.
    for (int i = 0; i <= sides; ++i) {
        float t = float(i) / sides;
        // The twist, in radians, turns just the top ring against the bottom one.
        float a0 = t * kTau, a1 = a0 + twist;
        float u = lerpf(uv.u0, uv.u1, t);
        bottom.push_back(vertex(cx + rb * std::cos(a0), y0, cz + rb * std::sin(a0), u, uv.v0));
        top.push_back(vertex(cx + rt * std::cos(a1), y0 + h, cz + rt * std::sin(a1), u, uv.v1));
    }
    for (int i = 0; i < sides; ++i) quad(bottom[i], bottom[i + 1], top[i + 1], top[i]);
    if (cap) {
        float um = (uv.u0 + uv.u1) / 2, vm = (uv.v0 + uv.v1) / 2;
        // With rt == 0 the top ring collapses to a point, so there is no upper disc to close.
        if (rt > 0) {
            int c = vertex(cx, y0 + h, cz, um, uv.v1);
            for (int i = 0; i < sides; ++i) tri(top[i + 1], top[i], c);
        }
        int c = vertex(cx, y0, cz, um, vm);
        // The rim is walked in the opposite order to the top cap, so that this disc faces down and
        // the other faces up.
        for (int i = 0; i < sides; ++i) tri(bottom[i], bottom[i + 1], c);
    }
}

void Mesh::box(float cx, float cy, float cz, float sx, float sy, float sz, UvRect uv) {
    float x0 = cx - sx / 2, x1 = cx + sx / 2, y0 = cy - sy / 2, y1 = cy + sy / 2, z0 = cz - sz / 2, z1 = cz + sz / 2;
    // Every face gets four vertices of its own, because a corner needs different texture
    // coordinates on each face it touches. A box is thus 24 vertices and 12 triangles, and each
    // face shows the whole uv rectangle.
    auto face = [&](std::array<float, 3> a, std::array<float, 3> b, std::array<float, 3> c, std::array<float, 3> d) {
        int i0 = vertex(a[0], a[1], a[2], uv.u0, uv.v0), i1 = vertex(b[0], b[1], b[2], uv.u1, uv.v0);
        int i2 = vertex(c[0], c[1], c[2], uv.u1, uv.v1), i3 = vertex(d[0], d[1], d[2], uv.u0, uv.v1);
        quad(i0, i1, i2, i3);
    };
    // Corners are listed counter-clockwise as seen from outside; keep that order when changing a
    // face, or it will point inwards.
    face({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1});
    face({x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0});
    face({x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1});
    face({x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0});
    face({x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0});
    face({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1});
}

void Mesh::sphere(float cx, float cy, float cz, float r, int seg, int rings, UvRect uv) {
    std::vector<std::vector<int>> idx(std::size_t(rings + 1));
    for (int j = 0; j <= rings; ++j) {
        // phi goes from 0 at the top pole to pi at the bottom, so row 0 gets v1 and the last row
        // v0. Rows and columns both include their end value: 16 segments and 8 rings make 17 x 9 =
        // 153 vertices.
        float phi = float(j) / rings * 3.14159265f;
        for (int i = 0; i <= seg; ++i) {
            float th = float(i) / seg * kTau;
            idx[std::size_t(j)].push_back(vertex(cx + r * std::sin(phi) * std::cos(th), cy + r * std::cos(phi),
                                                 cz + r * std::sin(phi) * std::sin(th), lerpf(uv.u0, uv.u1, float(i) / seg),
                                                 lerpf(uv.v1, uv.v0, float(j) / rings)));
        }
    }
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < seg; ++i)
            quad(idx[std::size_t(j)][std::size_t(i)], idx[std::size_t(j)][std::size_t(i + 1)],
                 idx[std::size_t(j + 1)][std::size_t(i + 1)], idx[std::size_t(j + 1)][std::size_t(i)]);
}

void Mesh::ring(float cx, float cy, float cz, float ro, float ri, float depth, int seg, UvRect uv) {
    // Each segment is separate: a back and a front face, then the outer and the inner wall, four
    // quads with 16 vertices in all.
    for (int i = 0; i < seg; ++i) {
        float a0 = float(i) / seg * kTau, a1 = float(i + 1) / seg * kTau;
        float u0 = lerpf(uv.u0, uv.u1, float(i) / seg), u1 = lerpf(uv.u0, uv.u1, float(i + 1) / seg);
        for (float zf : {-depth / 2, depth / 2}) {
            int a = vertex(cx + ro * std::cos(a0), cy + ro * std::sin(a0), cz + zf, u0, uv.v1);
            int b = vertex(cx + ro * std::cos(a1), cy + ro * std::sin(a1), cz + zf, u1, uv.v1);
            int c = vertex(cx + ri * std::cos(a1), cy + ri * std::sin(a1), cz + zf, u1, uv.v0);
            int d = vertex(cx + ri * std::cos(a0), cy + ri * std::sin(a0), cz + zf, u0, uv.v0);
            // The back face reverses the order so that it looks towards -z; with the same order
            // both would face +z.
            if (zf > 0) quad(a, b, c, d);
            else quad(d, c, b, a);
        }
        for (float r : {ro, ri}) {
            int a = vertex(cx + r * std::cos(a0), cy + r * std::sin(a0), cz - depth / 2, u0, uv.v0);
            int b = vertex(cx + r * std::cos(a1), cy + r * std::sin(a1), cz - depth / 2, u1, uv.v0);
            int c = vertex(cx + r * std::cos(a1), cy + r * std::sin(a1), cz + depth / 2, u1, uv.v1);
            int d = vertex(cx + r * std::cos(a0), cy + r * std::sin(a0), cz + depth / 2, u0, uv.v1);
            quad(a, b, c, d);
        }
    }
}

void Mesh::spike(std::array<float, 3> base, std::array<float, 3> tip, float radius, int sides, UvRect uv) {
    float dx = tip[0] - base[0], dy = tip[1] - base[1], dz = tip[2] - base[2];
    float len = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Base and tip must differ, since the direction is divided by their distance.
    dx /= len, dy /= len, dz /= len;
    // Two axes perpendicular to the spike.
    float ax = 0, ay = 0, az = 1;
    // A spike close to the z axis would give a cross product near zero, so the helper axis
    // switches to x. For direction (0, 0, 1) this yields p = (0, 1, 0).
    if (std::fabs(dz) > 0.9f) ax = 1, az = 0;
    float px = dy * az - dz * ay, py = dz * ax - dx * az, pz = dx * ay - dy * ax;
    float pl = std::sqrt(px * px + py * py + pz * pz);
    px /= pl, py /= pl, pz /= pl;
    // Already of unit length, as the cross product of two perpendicular unit vectors.
    float qx = dy * pz - dz * py, qy = dz * px - dx * pz, qz = dx * py - dy * px;
    // All sides share this one tip vertex, which sits at the middle of the u range. The base is
    // left open.
    int t = vertex(tip[0], tip[1], tip[2], (uv.u0 + uv.u1) / 2, uv.v1);
    std::vector<int> ring;
    for (int i = 0; i <= sides; ++i) {
        float a = float(i) / sides * kTau;
        float c = std::cos(a) * radius, s = std::sin(a) * radius;
        ring.push_back(vertex(base[0] + px * c + qx * s, base[1] + py * c + qy * s, base[2] + pz * c + qz * s,
                              lerpf(uv.u0, uv.u1, float(i) / sides), uv.v0));
    }
    for (int i = 0; i < sides; ++i) tri(ring[std::size_t(i)], ring[std::size_t(i + 1)], t);
}

void Mesh::append(const Mesh& o) {
    // Must be taken before the inserts below. With 10 vertices already here, the other mesh's face
    // (0, 1, 2) becomes (10, 11, 12).
    int off = int(pos_.size());
    pos_.insert(pos_.end(), o.pos_.begin(), o.pos_.end());
    uv_.insert(uv_.end(), o.uv_.begin(), o.uv_.end());
    for (auto f : o.faces_) faces_.push_back({f[0] + off, f[1] + off, f[2] + off});
}

std::string Mesh::to_obj(const std::string& name) const {
    std::string out = "# " + name + " landmark, generated by korvane-artgen\no " + name + "\n";
    char buf[96];
    for (const auto& p : pos_) {
        std::snprintf(buf, sizeof buf, "v %.4f %.4f %.4f\n", p[0], p[1], p[2]);
        out += buf;
    }
    for (const auto& t : uv_) {
        std::snprintf(buf, sizeof buf, "vt %.4f %.4f\n", t[0], t[1]);
        out += buf;
    }
    for (const auto& f : faces_) {
        // OBJ counts from 1, and position and texture coordinate share a number: face (0, 1, 2) is
        // written as "f 1/1 2/2 3/3".
        std::snprintf(buf, sizeof buf, "f %d/%d %d/%d %d/%d\n", f[0] + 1, f[0] + 1, f[1] + 1, f[1] + 1, f[2] + 1, f[2] + 1);
        out += buf;
    }
    return out;
}

}  // namespace artgen
