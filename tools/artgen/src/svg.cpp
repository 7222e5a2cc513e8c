/*
 * Turns SVG text into Images by passing it through temporary files to the rsvg-convert program,
 * and formats the numbers and colours that go into such text. A single picture takes the same
 * route as a batch of one.
 */
#include "svg.hpp"

#include <cmath>
#include <cstdio>

#include "parallel.hpp"
#include "png_io.hpp"
#include "proc.hpp"

namespace artgen {

std::vector<Image> rasterize_svgs(const std::vector<SvgJob>& jobs) {
    ScratchDir dir;
    std::vector<Image> out(jobs.size());
    // Each job names its files by its own index and writes only its own slot of the presized
    // result, so jobs share nothing and results keep the order of the input.
    parallel_rows(int(jobs.size()), [&](int i) {
        std::string in = dir.file("art" + std::to_string(i) + ".svg");
        std::string png = dir.file("art" + std::to_string(i) + ".png");
        write_file(in, jobs[std::size_t(i)].svg);
        run_program({ARTGEN_RSVG_CONVERT, "-w", std::to_string(jobs[std::size_t(i)].width), "-h",
                     std::to_string(jobs[std::size_t(i)].height), "-f", "png", "-o", png, in});
        Raster r = decode_png(read_file(png));
        Image img(r.width, r.height);
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) {
                const std::uint8_t* p = r.pixel(x, y);
                Color c;
                if (r.channels == 4) c = {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, p[3] / 255.f};
                else c = {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, 1.f};
                img.set(x, y, c);
            }
        out[std::size_t(i)] = std::move(img);
    });
    return out;
}

Image rasterize_svg(const std::string& svg, int width, int height) {
    return std::move(rasterize_svgs({{svg, width, height}})[0]);
}

std::string fmt(double v) {
    // Tiny negatives would print as -0.000 and be trimmed to -0, so anything that rounds to
    // nothing becomes plain zero first.
    if (std::fabs(v) < 5e-4) v = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    // The three decimals are trimmed from the right: 12.500 becomes 12.5 and 100.000 becomes 100,
    // because the trimming of zeros stops at the point.
    std::string s(buf);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

std::string svg_open(double w, double h, double vw, double vh) {
    if (vw == 0) vw = w;
    if (vh == 0) vh = h;
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + fmt(w) + "\" height=\"" + fmt(h) + "\" viewBox=\"0 0 " +
           fmt(vw) + " " + fmt(vh) + "\">";
}

std::string rgb_hex(const Color& c) {
    // Clamps before scaling so each channel fits two hex digits; 0.5 gives 127.5, rounds to 128
    // and prints as 80. Alpha is dropped.
    auto q = [](float v) { return int(std::lround((v < 0 ? 0 : v > 1 ? 1 : v) * 255)); };
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", q(c.r), q(c.g), q(c.b));
    return buf;
}

}  // namespace artgen
