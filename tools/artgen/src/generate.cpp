/*
 * Produces the program's pictures, models and sound from one seed and writes them below two output
 * folders. generate_all hands three groups to parallel_tasks: the painted world, the vector art
 * and the remaining textures, landmarks and sound. The groups share just the options and the
 * Reporter. web_files and host_files name the outputs relative to those folders and run nothing,
 * so a change to what a group writes has to be repeated there.
 */
#include "generate.hpp"

#include <chrono>
#include <cstdio>
#include <mutex>

#include "app_icon.hpp"
#include "audio.hpp"
#include "block_texture.hpp"
#include "crests.hpp"
#include "emblems.hpp"
#include "faction_art.hpp"
#include "jpeg_io.hpp"
#include "landmarks.hpp"
#include "layers.hpp"
#include "login_art.hpp"
#include "noise.hpp"
#include "parallel.hpp"
#include "png_io.hpp"
#include "rng.hpp"
#include "svg.hpp"
#include "terrain.hpp"
#include "ui_icons.hpp"
#include "world.hpp"

namespace artgen {

namespace {

struct Crest {
    const char* slug;
    int width, height;
};
// The slug selects the drawing and also names the file. Piltover has no row because it shares a
// 128 x 256 crest with Zaun, which vector_assets adds by hand.
const Crest kCrests[] = {
    {"freljord", 128, 128}, {"demacia", 128, 128},      {"noxus", 128, 128},      {"shurima", 128, 128},
    {"ionia", 128, 128},    {"shadow-isles", 128, 128}, {"bilgewater", 128, 128}, {"targon", 128, 128},
    {"ixtal", 128, 128},    {"bandle-city", 138, 143},  {"camavor", 176, 176},    {"the-void", 304, 325},
};

// The eight factions with icons and art; two of the art files are PNG.
const char* const kFactions[] = {"freljord", "demacia", "noxus", "shurima", "ionia", "shadow-isles", "bilgewater", "piltover"};
// Both the writer and web_files take the extension from here, which keeps the listed names equal
// to the written ones.
bool art_is_png(const std::string& slug) { return slug == "bilgewater" || slug == "shurima"; }

// The order matters: vector_assets writes these three as 32x32, 128x128 and 128x128@2x, the last
// being 256 pixels.
const int kHostIconSizes[] = {32, 128, 256};
const int kIcoSizes[] = {16, 24, 32, 48, 64, 256};
const int kIcnsSizes[] = {32, 64, 128, 256, 512};

// One instance is called from several tasks at once. The mutex keeps the callback from running
// twice at the same time, so the callback needs no lock of its own against these calls.
class Reporter {
public:
    explicit Reporter(const Options& o) : log_(o.log), start_(std::chrono::steady_clock::now()) {}
    void operator()(const std::string& what) {
        // Calling an empty std::function would throw, so a missing log callback simply means
        // silence.
        if (!log_) return;
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        char buf[32];
        std::snprintf(buf, sizeof buf, "[%6.2fs] ", s);
        std::lock_guard lock(mutex_);
        log_(buf + what);
    }

private:
    std::function<void(const std::string&)> log_;
    std::chrono::steady_clock::time_point start_;
    std::mutex mutex_;
};

// Scales red, green and blue by one factor, which changes brightness but not hue, and leaves alpha
// alone. Each pixel depends on its own position alone, so rows can run in parallel. At amount
// 0.025 a noise value of 0.4 gives a factor of 1.01.
void add_grain(Image& img, std::uint64_t seed, float amount) {
    Noise n(seed);
    parallel_rows(img.height, [&](int y) {
        for (int x = 0; x < img.width; ++x) {
            // Gradient noise is zero at whole coordinates, so dividing by 1.3 keeps most samples
            // off those points.
            float g = 1.0f + amount * n.gradient(x / 1.3f, y / 1.3f);
            float* p = img.at(x, y);
            p[0] *= g;
            p[1] *= g;
            p[2] *= g;
        }
    });
}

// The world and its painting are finished first, then the jobs read them side by side. The jobs
// hold references to locals, so parallel_tasks must not return before they are done.
void world_assets(const Options& o, Reporter& log) {
    const std::string maps = o.web_out + "/map-assets/";
    World w = build_world(o.seed);
    log("world laid out");
    Image look = paint_world(w, o.seed);
    log("world painted");
    std::vector<std::function<void()>> jobs;
    jobs.push_back([&] {
        // Works on a copy because the login art job reads look at the same time.
        Image tex = look;
        // Pixels are four floats, and the inner loop skips the fourth. Dividing by the gain lets a
        // shader that multiplies by it arrive back at the painted colours.
        for (std::size_t i = 0; i < tex.px.size(); i += 4)
            for (int c = 0; c < 3; ++c) tex.px[i + std::size_t(c)] /= kTerrainShaderGain;
        write_file(maps + "terrain_z1.jpg", encode_jpeg(tex, 90));
        write_file(maps + "terrain_z1.bc1.bin", encode_block_file(tex, BlockFormat::Bc1));
    });
    jobs.push_back([&] {
        auto h = height_bytes(w);
        write_file(maps + "depth_z1.jpg", encode_jpeg(h.data(), w.size, w.size, 1, 95));
    });
    jobs.push_back([&] {
        // The full picture and its resized backdrops share a job so that the art is computed once.
        const Image art = login_art(look, o.seed);
        write_file(o.web_out + "/runeterra-map.jpg", encode_jpeg(art, 88));
        for (int width : kLoginBackdropWidths)
            write_file(o.web_out + "/login-art/" + std::to_string(width) + ".jpg", encode_jpeg(login_backdrop(art, width), 85));
    });
    // r is captured by value because the jobs run after this loop has ended.
    for (int r = 0; r < kRegionCount; ++r)
        jobs.push_back(
            [&, r] { write_file(maps + "regions/" + kRegions[std::size_t(r)].slug + ".png", encode_png(region_mask(w, r))); });
    parallel_tasks(jobs);
    log("terrain, height map, masks and login art written");
}

// jobs and targets run in step: entry k of one belongs to entry k of the other, so push to both.
// The icon jobs at the end have no target, as they are packed or named separately.
void vector_assets(const Options& o, Reporter& log) {
    std::vector<SvgJob> jobs;
    std::vector<std::string> targets;
    for (const auto& c : kCrests) {
        jobs.push_back({crest_svg(c.slug, c.width, c.height), c.width, c.height});
        targets.push_back(o.web_out + "/map-assets/regions/crests/" + c.slug + ".png");
    }
    jobs.push_back({piltover_zaun_crest_svg(), 128, 256});
    targets.push_back(o.web_out + "/map-assets/regions/crests/piltover-zaun.png");
    for (const char* slug : kFactions) {
        jobs.push_back({region_icon_svg(slug, 256), 256, 256});
        targets.push_back(o.web_out + "/img/region-icons/" + slug + ".png");
    }
    for (int t = 0; t < int(kTiers.size()); ++t) {
        jobs.push_back({rank_emblem_svg(t, 256), 256, 256});
        targets.push_back(o.web_out + "/ranked/emblem-" + kTiers[std::size_t(t)].file + ".png");
    }
    // With 12 crests, the shared crest, 8 region icons and 10 emblems this is 31. The 8 faction
    // scenes follow, which makes icon_first 39.
    const std::size_t art_first = jobs.size();
    for (const char* slug : kFactions) {
        jobs.push_back({faction_art_svg(slug, o.seed), kFactionArtWidth, kFactionArtHeight});
        targets.push_back(o.web_out + "/img/regions/" + slug + (art_is_png(slug) ? ".png" : ".jpg"));
    }
    const std::size_t icon_first = jobs.size();
    // Sizes are queued for ICO, then ICNS, then the host PNGs, and the code after rasterising
    // takes the images back in that same order.
    std::vector<int> icon_sizes;
    for (int s : kIcoSizes) icon_sizes.push_back(s);
    for (int s : kIcnsSizes) icon_sizes.push_back(s);
    for (int s : kHostIconSizes) icon_sizes.push_back(s);
    for (int s : icon_sizes) jobs.push_back({app_icon_svg(), s, s});

    std::vector<Image> images = rasterize_svgs(jobs);
    log("vector art rasterised");
    // Here the row helper is a plain parallel loop over job numbers. Stopping at icon_first keeps
    // it within targets.
    parallel_rows(int(icon_first), [&](int i) {
        std::size_t k = std::size_t(i);
        if (k >= art_first) {
            Image& img = images[k];
            // The job index goes into the grain seed, so adding a crest or emblem earlier changes
            // the grain of the faction scenes.
            add_grain(img, mix_seed(o.seed, k), 0.025f);
            // The length test comes first because size() - 4 would wrap around on a shorter name.
            bool png = targets[k].size() > 4 && targets[k].compare(targets[k].size() - 4, 4, ".png") == 0;
            write_file(targets[k], png ? encode_png(img, false) : encode_jpeg(img, 88));
        } else {
            write_file(targets[k], encode_png(images[k]));
        }
    });

    std::vector<Image> ico, icns;
    // k runs on through both containers and the three PNGs below, so these statements cannot be
    // reordered on their own.
    std::size_t k = icon_first;
    for (std::size_t i = 0; i < std::size(kIcoSizes); ++i) ico.push_back(images[k++]);
    for (std::size_t i = 0; i < std::size(kIcnsSizes); ++i) icns.push_back(images[k++]);
    const std::string icons = o.host_out + "/icons/";
    write_file(icons + "icon.ico", encode_ico(ico));
    write_file(icons + "icon.icns", encode_icns(icns));
    write_file(icons + "32x32.png", encode_png(images[k++]));
    write_file(icons + "128x128.png", encode_png(images[k++]));
    write_file(icons + "128x128@2x.png", encode_png(images[k++]));

    write_file(o.web_out + "/ranked/clash.svg", clash_icon_svg());
    write_file(o.web_out + "/icons/crown.svg", crown_icon_svg());
    write_file(o.web_out + "/icons/lock.svg", lock_icon_svg());
    log("crests, icons, emblems and faction art written");
}

// The inner blocks free each large texture before the next is made.
void other_assets(const Options& o, Reporter& log) {
    const std::string maps = o.web_out + "/map-assets/";
    {
        const Image fog = fog_texture(o.seed);
        write_file(maps + "fog.jpg", encode_jpeg(fog, 90));
        write_file(maps + "fog.bc1.bin", encode_block_file(fog, BlockFormat::Bc1));
    }
    {
        Image m = fog_mask_texture(o.seed);
        auto px = m.to_rgb8();
        std::vector<std::uint8_t> grey(px.size() / 3);
        // Keeps the middle of each three bytes as the grey value, so pixel 2 comes from byte 7.
        for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = px[i * 3 + 1];
        write_file(maps + "fog-mask.jpg", encode_jpeg(grey.data(), m.width, m.height, 1, 90));
    }
    {
        const Image clouds = cloud_texture(o.seed);
        write_file(maps + "clouds.jpg", encode_jpeg(clouds, 90));
        write_file(maps + "clouds.bc1.bin", encode_block_file(clouds, BlockFormat::Bc1));
    }
    log("fog and clouds written");
    for (const auto& m : landmark_models(o.seed)) write_file(maps + "landmarks/" + m.name + ".obj", m.mesh.to_obj(m.name));
    for (const auto& t : landmark_textures(o.seed)) {
        bool png = t.file.size() > 4 && t.file.compare(t.file.size() - 4, 4, ".png") == 0;
        write_file(maps + "landmarks/" + t.file, png ? encode_png(t.image) : encode_jpeg(t.image, 90));
        // BC3 stores full alpha, so it goes with the PNG textures, while the JPEG ones have none
        // to keep and use BC1.
        write_file(maps + "landmarks/" + block_file_name(t.file),
                   encode_block_file(t.image, png ? BlockFormat::Bc3 : BlockFormat::Bc1));
    }
    log("landmarks written");
    write_file(o.host_out + "/notification.mp3", notification_mp3(o.seed));
    log("notification clip written");
}

}  // namespace

// Throws before any work starts if either folder is empty. The tasks refer to log on this stack
// frame, so they have to end before it returns. world_assets calls parallel_tasks again from
// inside a task, so that helper has to allow nesting.
void generate_all(const Options& o) {
    if (o.web_out.empty() || o.host_out.empty()) throw std::runtime_error("both output folders are required");
    Reporter log(o);
    parallel_tasks({[&] { world_assets(o, log); }, [&] { vector_assets(o, log); }, [&] { other_assets(o, log); }});
}

// Fixed names are spelled out, while the rest come from the tables the writers loop over.
std::vector<std::string> web_files() {
    std::vector<std::string> f = {"runeterra-map.jpg",
                                  "map-assets/terrain_z1.jpg",
                                  "map-assets/depth_z1.jpg",
                                  "map-assets/fog.jpg",
                                  "map-assets/fog-mask.jpg",
                                  "map-assets/clouds.jpg",
                                  "map-assets/terrain_z1.bc1.bin",
                                  "map-assets/fog.bc1.bin",
                                  "map-assets/clouds.bc1.bin",
                                  "ranked/clash.svg",
                                  "icons/crown.svg",
                                  "icons/lock.svg"};
    for (int width : kLoginBackdropWidths) f.push_back("login-art/" + std::to_string(width) + ".jpg");
    for (const auto& r : kRegions) f.push_back(std::string("map-assets/regions/") + r.slug + ".png");
    for (const auto& c : kCrests) f.push_back(std::string("map-assets/regions/crests/") + c.slug + ".png");
    f.push_back("map-assets/regions/crests/piltover-zaun.png");
    for (const char* s : kFactions) {
        f.push_back(std::string("img/region-icons/") + s + ".png");
        f.push_back(std::string("img/regions/") + s + (art_is_png(s) ? ".png" : ".jpg"));
    }
    for (const auto& t : kTiers) f.push_back(std::string("ranked/emblem-") + t.file + ".png");
    // Landmark names are kept by hand, since their writers take them from the generated models.
    // The nine pictures here appear again in the next loop for their block-compressed versions.
    for (const char* m : {"frostguard.obj", "frostguard.jpg", "immortal-bastion.obj", "immortal-bastion.jpg",
                          "demacia-city-landmark.obj", "demacia-city-landmark.jpg", "placidium.obj", "placidium.png",
                          "sun-disc.obj", "sun-disc.jpg", "mount-targon.obj", "mount-targon.png", "ixaocan_ground.obj",
                          "ixaocan_shadow.png", "ixaocan.obj", "ixaocan.png", "ixaocan_orbs.obj", "the-void.obj", "the-void.jpg"})
        f.push_back(std::string("map-assets/landmarks/") + m);
    for (const char* m : {"frostguard.jpg", "immortal-bastion.jpg", "demacia-city-landmark.jpg", "placidium.png", "sun-disc.jpg",
                          "mount-targon.png", "ixaocan_shadow.png", "ixaocan.png", "the-void.jpg"})
        f.push_back(std::string("map-assets/landmarks/") + block_file_name(m));
    return f;
}

// Paths are relative to host_out and match the sound in other_assets and the icons in
// vector_assets.
std::vector<std::string> host_files() {
    return {"notification.mp3",     "icons/32x32.png", "icons/128x128.png",
            "icons/128x128@2x.png", "icons/icon.ico",  "icons/icon.icns"};
}

}  // namespace artgen
