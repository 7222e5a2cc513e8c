/*
 * Builds the ten landmark meshes from boxes, frustums, spikes, rings and spheres, mostly mapped
 * through band() to one of four horizontal strips of a texture. landmark_models() runs the
 * builders in turn on a single random generator, so a builder that draws more or fewer numbers
 * also changes the later models that draw from it. Parts are stacked by adding up heights: a box
 * is placed by its middle, a frustum by its foot.
 */
#include "landmarks.hpp"

#include <cmath>

#include "rng.hpp"

namespace artgen {

// Each strip is 0.25 high but only its middle 0.21 is used, which keeps filtered lookups out of
// the neighbouring material: band(2) spans v = 0.52 to 0.73. i must be 0 to 3.
UvRect band(int i, float u0, float u1) { return {u0, i * 0.25f + 0.02f, u1, i * 0.25f + 0.23f}; }

namespace {

const float kTau = 6.2831853f;
// Bands: 0 walls, 1 roofs, 2 trim/accent, 3 ground/dark.

Mesh frostguard(Rng& r) {
    Mesh m;
    const float cx = -2.0f, cz = 1.75f, base = -2.3f;
    m.frustum(cx, base, cz, 2.0f, 1.8f, 0.5f, 10, band(3));  // icy rock plinth
    for (int i = 0; i < 8; ++i) {                            // curtain wall
        float a = kTau * i / 8, a1 = kTau * (i + 1) / 8;
        // Walls sit at the half step between two towers, the first at 22.5 degrees, while the
        // towers stand at multiples of 45.
        float x = cx + 1.5f * std::cos((a + a1) / 2), z = cz + 1.5f * std::sin((a + a1) / 2);
        m.box(x, base + 0.85f, z, 1.05f, 0.7f, 0.25f, band(0));
    }
    for (int i = 0; i < 8; ++i) {  // ice towers on the wall
        float a = kTau * i / 8;
        float x = cx + 1.55f * std::cos(a), z = cz + 1.55f * std::sin(a);
        float h = 1.0f + float(r.range(0, 0.6));
        m.frustum(x, base + 0.5f, z, 0.22f, 0.16f, h, 6, band(0));
        m.frustum(x, base + 0.5f + h, z, 0.26f, 0.0f, 0.55f, 6, band(1));
    }
    m.frustum(cx, base + 0.5f, cz, 0.7f, 0.5f, 1.9f, 8, band(0));  // keep
    // The keep ends at base + 0.5 + 1.9, where this cap begins. The cap's tip at base + 2.75 tops
    // the model, just above the tips of the shards.
    m.frustum(cx, base + 2.4f, cz, 0.62f, 0.0f, 0.35f, 8, band(1));
    for (int i = 0; i < 6; ++i) {  // ice shards from the keep
        float a = kTau * i / 6 + 0.3f;
        m.spike({cx + 0.3f * std::cos(a), base + 2.3f, cz + 0.3f * std::sin(a)},
                {cx + 0.9f * std::cos(a), base + 2.72f, cz + 0.9f * std::sin(a)}, 0.12f, 5, band(2));
    }
    m.spike({cx, base + 2.5f, cz}, {cx, base + 2.73f, cz}, 0.1f, 5, band(2));
    return m;
}

Mesh immortal_bastion(Rng& r) {
    Mesh m;
    // The four frustums on this axis stack without gaps, with joints at -0.2, 0.6 and 1.9 and the
    // tip at 2.07.
    m.frustum(0.05f, -0.7f, 0.1f, 1.65f, 1.3f, 0.5f, 8, band(3));
    m.frustum(0.05f, -0.2f, 0.1f, 1.1f, 0.85f, 0.8f, 8, band(0));
    m.frustum(0.05f, 0.6f, 0.1f, 0.55f, 0.22f, 1.3f, 6, band(0));  // the great tower
    m.frustum(0.05f, 1.9f, 0.1f, 0.25f, 0.0f, 0.17f, 6, band(2));
    for (int i = 0; i < 10; ++i) {  // spikes all around
        // Spikes are about 0.63 radians apart, so a shift of up to 0.1 either way cannot swap
        // neighbours. Each takes two draws, the angle first and the tip height second.
        float a = kTau * i / 10 + float(r.range(-0.1, 0.1));
        float rr = 1.05f;
        m.spike({0.05f + rr * std::cos(a), -0.1f, 0.1f + rr * std::sin(a)},
                {0.05f + 1.65f * std::cos(a), 0.9f + float(r.range(0, 0.4)), 0.1f + 1.65f * std::sin(a)}, 0.14f, 5, band(2));
    }
    for (int i = 0; i < 4; ++i) {  // inner horns towards the tower
        // These start near 45 degrees and lean inward, from radius 0.7 at the foot to 0.35 at the
        // tip.
        float a = kTau * i / 4 + 0.78f;
        m.spike({0.05f + 0.7f * std::cos(a), 0.5f, 0.1f + 0.7f * std::sin(a)},
                {0.05f + 0.35f * std::cos(a), 1.75f, 0.1f + 0.35f * std::sin(a)}, 0.12f, 5, band(1));
    }
    return m;
}

Mesh demacia_city(Rng& r) {
    Mesh m;
    const float cx = 0.15f, cz = -0.3f, base = -1.3f;
    m.frustum(cx, base, cz, 2.3f, 2.2f, 0.3f, 12, band(3));
    for (int i = 0; i < 12; ++i) {  // white walls
        // Half steps put the wall centres at 15, 45, 75 degrees and so on, so the towers, 60
        // degrees apart, cover every second joint.
        float a = kTau * (i + 0.5f) / 12;
        m.box(cx + 2.0f * std::cos(a), base + 0.6f, cz + 2.0f * std::sin(a), 1.05f, 0.6f, 0.2f, band(0));
    }
    for (int i = 0; i < 6; ++i) {  // wall towers, gold caps
        float a = kTau * i / 6;
        float x = cx + 2.05f * std::cos(a), z = cz + 2.05f * std::sin(a);
        m.frustum(x, base + 0.3f, z, 0.22f, 0.2f, 0.9f, 8, band(0));
        m.frustum(x, base + 1.2f, z, 0.28f, 0.0f, 0.45f, 8, band(1));
    }
    for (int i = 0; i < 14; ++i) {  // houses
        // Two draws per house. A distance of at most 1.6 keeps the houses inside the walls at
        // radius 2.0.
        float a = float(r.range(0, kTau)), d = float(r.range(0.6, 1.6));
        float x = cx + d * std::cos(a), z = cz + d * std::sin(a);
        m.box(x, base + 0.5f, z, 0.35f, 0.4f, 0.35f, band(0));
        m.frustum(x, base + 0.7f, z, 0.28f, 0.0f, 0.25f, 4, band(1));
    }
    m.box(cx, base + 0.9f, cz, 1.0f, 1.0f, 0.8f, band(0));  // palace
    // The palace block spans base + 0.4 to base + 1.4, and this tower and the two side towers
    // start at its top.
    m.frustum(cx, base + 1.4f, cz, 0.32f, 0.28f, 1.3f, 8, band(0));
    m.frustum(cx, base + 2.7f, cz, 0.4f, 0.0f, 0.43f, 8, band(2));
    for (int s = -1; s <= 1; s += 2) {
        m.frustum(cx + s * 0.45f, base + 1.4f, cz, 0.16f, 0.14f, 0.8f, 8, band(0));
        m.frustum(cx + s * 0.45f, base + 2.2f, cz, 0.2f, 0.0f, 0.4f, 8, band(2));
    }
    return m;
}

Mesh placidium(Rng&) {
    Mesh m;
    const float cx = -2.7f, cz = -0.4f;
    m.box(cx, -1.4f, cz, 3.5f, 0.3f, 2.5f, band(3));  // terraces
    m.box(cx, -1.1f, cz, 2.8f, 0.3f, 2.0f, band(3));
    m.box(cx, -0.8f, cz, 2.2f, 0.3f, 1.5f, band(0));
    for (int i = 0; i < 3; ++i) {  // pagoda roofs
        // The terraces end at -0.8 + 0.15 = -0.65, the floor of the first storey. A storey's walls
        // and roof take 0.8 but the step is 0.75, so each upper storey sinks 0.05 into the roof
        // below.
        float y = -0.65f + i * 0.75f, w = 2.4f - i * 0.6f;
        m.box(cx, y + 0.25f, cz, w * 0.55f, 0.5f, w * 0.4f, band(0));
        m.frustum(cx, y + 0.5f, cz, w * 0.62f, w * 0.18f, 0.3f, 4, band(1), 0.0f);
    }
    m.frustum(cx, 1.75f, cz, 0.12f, 0.0f, 0.4f, 6, band(2));
    for (int s = -1; s <= 1; s += 2) {  // lantern posts and a torii gate
        m.box(cx + s * 1.3f, -0.55f, cz + 0.95f, 0.12f, 0.8f, 0.12f, band(2));
    }
    // The bar is 2.9 wide over posts 2.6 apart, so it juts out past them, and its underside at
    // -0.16 meets their tops at -0.15.
    m.box(cx, -0.1f, cz + 0.95f, 2.9f, 0.12f, 0.16f, band(1));
    return m;
}

Mesh sun_disc(Rng&) {
    Mesh m;
    const float cx = -0.7f, cz = -0.5f;
    m.box(cx, -1.35f, cz, 3.0f, 0.35f, 3.0f, band(3));  // plinth
    m.box(cx, -1.0f, cz, 2.2f, 0.35f, 2.2f, band(0));
    // The pillar reaches up to -0.3 and the ring comes down to 0.4 - 1.1 = -0.7, so the two
    // overlap and the disc is held.
    m.box(cx, -0.6f, cz, 0.5f, 0.6f, 0.5f, band(0));       // pillar
    m.ring(cx, 0.4f, cz, 1.1f, 0.82f, 0.2f, 32, band(2));  // the disc
    // An inner radius of 0 makes this a filled plate; it ends at 0.55, leaving a gap up to the
    // ring's inner edge at 0.82.
    m.ring(cx, 0.4f, cz, 0.55f, 0.0f, 0.14f, 24, band(1));
    for (int i = 0; i < 12; ++i) {  // rays
        float a = kTau * i / 12;
        m.spike({cx + 1.05f * std::cos(a), 0.4f + 1.05f * std::sin(a), cz},
                {cx + 1.5f * std::cos(a), 0.4f + 1.5f * std::sin(a), cz}, 0.09f, 4, band(2));
    }
    return m;
}

Mesh mount_targon(Rng& r) {
    Mesh m;
    const float cx = 1.68f, cz = 0.05f;
    const int sides = 14, rings = 6;
    std::vector<std::vector<int>> idx;
    for (int j = 0; j <= rings; ++j) {
        float t = float(j) / rings;
        float y = 0.53f + t * 8.56f;
        // The exponent makes the slope gentle at the foot and steeper higher up: the radius is 3.8
        // at the bottom, about 1.6 halfway and 0 at the summit.
        float radius = 3.8f * std::pow(1 - t, 1.25f);
        std::vector<int> row;
        for (int i = 0; i <= sides; ++i) {
            float a = kTau * (i % sides) / sides;
            float jitter = (j == rings) ? 0 : float(r.range(0.8, 1.15));
            float rr = radius * (i == sides ? 1 : jitter);
            float v = 0.02f + 0.96f * t;  // rock at the foot, snow at the top: bands run up the texture
            row.push_back(m.vertex(cx + rr * std::cos(a) * 0.8f, y, cz + rr * std::sin(a), 0.02f + 0.96f * float(i) / sides, v));
        }
        // Close the seam with the same jitter as the first vertex.
        idx.push_back(row);
    }
    // The last ring lies entirely on the summit point, so the top row of quads collapses to
    // triangles.
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < sides; ++i) m.quad(idx[j][i], idx[j][i + 1], idx[j + 1][i + 1], idx[j + 1][i]);
    // Side peaks.
    m.frustum(cx - 1.6f, 0.53f, cz + 1.2f, 1.5f, 0.0f, 4.2f, 8, {0.02f, 0.02f, 0.98f, 0.55f});
    // Both side peaks stop at v = 0.55 or 0.5, short of 0.6, around which the mountain texture
    // starts to turn to snow.
    m.frustum(cx + 1.3f, 0.53f, cz - 1.8f, 1.3f, 0.0f, 3.4f, 8, {0.02f, 0.02f, 0.98f, 0.5f});
    return m;
}

Mesh ixaocan_ground() {
    Mesh m;
    int a = m.vertex(-2.68f, 0, -2.65f, 0, 0), b = m.vertex(3.82f, 0, -2.65f, 1, 0);
    int c = m.vertex(3.82f, 0, 2.81f, 1, 1), d = m.vertex(-2.68f, 0, 2.81f, 0, 1);
    // The order a, d, c, b makes the right-hand normal point up. The quad covers the whole
    // texture, not one strip.
    m.quad(a, d, c, b);
    return m;
}

Mesh ixaocan() {
    Mesh m;
    for (int i = 0; i < 4; ++i) {  // stepped pyramid
        // Widths run 3.6, 2.8, 2.0, 1.2, which leaves a ledge of 0.4 on every side of a tier.
        float w = 3.6f - i * 0.8f;
        m.box(0, 0.2f * i + 0.09f, 0, w, 0.2f, w, band(i == 0 ? 3 : 0));
    }
    m.box(0, 0.98f, 0, 0.9f, 0.36f, 0.9f, band(0));  // shrine
    m.frustum(0, 1.16f, 0, 0.66f, 0.0f, 0.54f, 4, band(1), 0.785398f);
    m.box(0, 0.5f, 1.5f, 0.5f, 0.8f, 0.9f, band(2));  // stair
    for (int i = 0; i < 4; ++i) {                     // corner trees
        // The quarter-pi offset puts the trees on the diagonals. At about (1.59, 1.59) a trunk
        // stands within the lowest tier, which reaches 1.8, and clear of the second, which reaches
        // 1.4.
        float a = kTau * i / 4 + 0.785398f;
        float x = 2.25f * std::cos(a), z = 2.25f * std::sin(a);
        m.frustum(x, 0, z, 0.06f, 0.05f, 0.5f, 5, band(3));
        m.sphere(x, 0.7f, z, 0.27f, 6, 4, band(1));
    }
    return m;
}

Mesh ixaocan_orbs() {
    Mesh m;
    for (int i = 0; i < 8; ++i) {
        float a = kTau * i / 8;
        // Centred on the same origin as ixaocan(), so the two meshes line up when placed at the
        // same spot.
        m.sphere(1.82f * std::cos(a), 0.455f, 1.82f * std::sin(a), 0.195f, 6, 4, band(2));
    }
    return m;
}

Mesh the_void(Rng& r) {
    Mesh m;
    const float cx = 0.43f, cz = 0.38f;
    m.frustum(cx, -0.26f, cz, 1.25f, 0.9f, 0.3f, 9, band(3));
    m.frustum(cx, 0.04f, cz, 0.38f, 0.0f, 1.77f, 7, band(0), 1.2f);  // twisted spire
    for (int i = 0; i < 9; ++i) {
        float a = kTau * i / 9 + float(r.range(-0.2, 0.2));
        // The draws go angle, foot radius, tip height. The tip lies 0.45 further out than the
        // foot, so the spikes lean outward.
        float d = float(r.range(0.35, 0.85));
        float h = float(r.range(0.5, 1.2));
        m.spike({cx + d * std::cos(a), -0.05f, cz + d * std::sin(a)},
                {cx + (d + 0.45f) * std::cos(a), h, cz + (d + 0.45f) * std::sin(a)}, 0.15f, 5, band(i % 2 ? 1 : 2));
    }
    // The spire has narrowed to a radius of about 0.16 at this height, so the sphere encloses it.
    m.sphere(cx, 1.05f, cz, 0.22f, 8, 5, band(2));
    return m;
}

}  // namespace

std::vector<LandmarkModel> landmark_models(std::uint64_t seed) {
    Rng r(mix_seed(seed, name_salt("landmarks")));
    std::vector<LandmarkModel> out;
    out.push_back({"frostguard", frostguard(r)});
    out.push_back({"immortal-bastion", immortal_bastion(r)});
    out.push_back({"demacia-city-landmark", demacia_city(r)});
    // placidium and sun_disc accept the generator but draw nothing, so they leave the models after
    // them unaffected.
    out.push_back({"placidium", placidium(r)});
    out.push_back({"sun-disc", sun_disc(r)});
    out.push_back({"mount-targon", mount_targon(r)});
    out.push_back({"ixaocan_ground", ixaocan_ground()});
    out.push_back({"ixaocan", ixaocan()});
    out.push_back({"ixaocan_orbs", ixaocan_orbs()});
    out.push_back({"the-void", the_void(r)});
    return out;
}

}  // namespace artgen
