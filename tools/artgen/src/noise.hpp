#pragma once
#include <cstdint>

namespace artgen {

// Seeded 2D gradient noise (range about -1..1). A non-zero period makes the
// lattice wrap, so textures built from it tile seamlessly.
class Noise {
public:
    explicit Noise(std::uint64_t seed);
    float gradient(float x, float y, int period_x = 0, int period_y = 0) const;
    // Fractal sum of gradient noise, normalised to about -1..1.
    float fbm(float x, float y, int octaves, float lacunarity = 2.0f, float gain = 0.5f) const;
    float fbm_periodic(float x, float y, int octaves, int period_x, int period_y, float gain = 0.5f) const;
    // Ridged multifractal in 0..1: sharp crests for mountain ranges.
    float ridged(float x, float y, int octaves) const;
    // Distance to the nearest jittered cell point (0..~1.2) and that cell's id.
    float cellular(float x, float y, std::uint32_t* cell_id = nullptr, int period = 0) const;

private:
    std::uint32_t hash(int x, int y) const;
    std::uint32_t seed_;
};

inline float smoothstep(float e0, float e1, float x) {
    float t = (x - e0) / (e1 - e0);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return t * t * (3 - 2 * t);
}
inline float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline float lerp(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace artgen
