// Landmark models: one object with texture coordinates, y up, of the size the
// placement table expects.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>

#include "outputs.hpp"

using namespace artgen_test;

namespace {

// faces_valid starts true and is only ever cleared, so one bad corner anywhere marks the whole
// model.
struct Obj {
    int objects = 0;
    std::vector<std::array<float, 3>> v;
    std::vector<std::array<float, 2>> vt;
    std::size_t faces = 0;
    bool faces_valid = true;
};

// Reads the o, v, vt and f lines and skips other tags. Face indices are checked against what has
// been read so far, so a face must come after the vertices it uses.
Obj parse(const std::string& path) {
    auto bytes = artgen::read_file(path);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    Obj o;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string tag;
        ls >> tag;
        if (tag == "o") {
            ++o.objects;
        } else if (tag == "v") {
            std::array<float, 3> p;
            ls >> p[0] >> p[1] >> p[2];
            o.v.push_back(p);
        } else if (tag == "vt") {
            std::array<float, 2> t;
            ls >> t[0] >> t[1];
            o.vt.push_back(t);
        } else if (tag == "f") {
            ++o.faces;
            std::string corner;
            int n = 0;
            while (ls >> corner) {
                ++n;
                auto slash = corner.find('/');
                if (slash == std::string::npos) {
                    o.faces_valid = false;
                    continue;
                }
                // Corners have the form v/vt. stoi stops at the first non-digit, so in 3/4/1 the
                // texture index is 4 and the normal is ignored.
                int vi = std::stoi(corner.substr(0, slash)), ti = std::stoi(corner.substr(slash + 1));
                // OBJ indices count from 1, so the last valid one equals the vector's size.
                // Testing for less than 1 first keeps a negative index from becoming a huge
                // unsigned number.
                if (vi < 1 || std::size_t(vi) > o.v.size() || ti < 1 || std::size_t(ti) > o.vt.size()) o.faces_valid = false;
            }
            if (n < 3) o.faces_valid = false;
        }
    }
    return o;
}

// Opposite corners of the model's bounding box, in x, y, z order.
struct Expect {
    const char* name;
    float lo[3], hi[3];
};

// Extents of the placement table (model units before scaling).
const Expect kModels[] = {
    {"frostguard", {-4.11f, -2.32f, -0.22f}, {0.06f, 0.43f, 3.72f}},
    {"immortal-bastion", {-1.62f, -0.70f, -1.53f}, {1.73f, 2.07f, 1.77f}},
    {"demacia-city-landmark", {-2.04f, -1.32f, -2.78f}, {2.34f, 1.83f, 2.16f}},
    {"placidium", {-4.51f, -1.55f, -1.71f}, {-0.93f, 2.16f, 0.94f}},
    {"sun-disc", {-2.27f, -1.53f, -2.04f}, {0.86f, 1.52f, 1.03f}},
    {"mount-targon", {-1.32f, 0.53f, -3.79f}, {4.68f, 9.09f, 3.88f}},
    {"ixaocan_ground", {-2.68f, 0, -2.65f}, {3.82f, 0, 2.81f}},
    {"ixaocan", {-2.52f, -0.01f, -2.52f}, {2.52f, 1.70f, 2.52f}},
    {"ixaocan_orbs", {-2.02f, 0.26f, -2.02f}, {2.02f, 0.65f, 2.02f}},
    {"the-void", {-0.94f, -0.26f, -0.89f}, {1.80f, 1.81f, 1.65f}},
};

}  // namespace

TEST(Landmarks, OneTexturedObjectOfTheTablesSize) {
    for (const auto& e : kModels) {
        SCOPED_TRACE(e.name);
        Obj o = parse(web(std::string("map-assets/landmarks/") + e.name + ".obj"));
        EXPECT_EQ(o.objects, 1);
        ASSERT_FALSE(o.v.empty());
        // Only the counts are compared: as many texture coordinates as vertices.
        EXPECT_EQ(o.vt.size(), o.v.size());
        EXPECT_GT(o.faces, 0u);
        EXPECT_TRUE(o.faces_valid);
        for (const auto& t : o.vt) {
            EXPECT_GE(t[0], 0.0f);
            EXPECT_LE(t[0], 1.0f);
            EXPECT_GE(t[1], 0.0f);
            EXPECT_LE(t[1], 1.0f);
        }
        // The inverted start values make the first vertex set both ends of each axis.
        float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
        for (const auto& p : o.v)
            for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
        // The longest side of the expected box scales the centre tolerance on all three axes, so a
        // thin axis gets the same slack as a long one.
        float biggest = 0;
        for (int a = 0; a < 3; ++a) biggest = std::max(biggest, e.hi[a] - e.lo[a]);
        for (int a = 0; a < 3; ++a) {
            SCOPED_TRACE(a);
            float want = e.hi[a] - e.lo[a], got = hi[a] - lo[a];
            // An axis expected to be flat needs its own check, since no size lies strictly between
            // 0.6 * 0 and 1.5 * 0.
            if (want < 0.01f) {
                EXPECT_NEAR(got, 0.0f, 0.01f);
            } else {
                // For ixaocan_ground the x side is 6.5, so sizes between 3.9 and 9.75 pass and the
                // centre may be off by 1.625.
                EXPECT_GT(got, 0.6f * want);
                EXPECT_LT(got, 1.5f * want);
            }
            EXPECT_NEAR((lo[a] + hi[a]) / 2, (e.lo[a] + e.hi[a]) / 2, 0.25f * biggest);
        }
    }
}
