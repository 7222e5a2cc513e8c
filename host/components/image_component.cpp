// Images ("plugin:image|…") and freeing host-side objects ("plugin:resources|close").

#include <cstdint>

#include "components/png_header.hpp"
#include "components/support.hpp"

namespace korvane::components {

namespace {

// Turns the call's "rid" into the image it names, or throws. An unknown id and the id of another
// kind of object fail alike, since the table compares the stored type. The returned pointer shares
// ownership, so the image outlives a close of its id while a command still uses it.
std::shared_ptr<const platform::Image> image_arg(Services& s, const bridge::Args& args) {
    const int64_t rid = args.integer("rid");
    // The range is checked before the cast, which would otherwise wrap: 4294967297 would become 1
    // and name a different object. Zero can be refused at once because the table numbers from 1.
    auto image = rid > 0 && rid <= UINT32_MAX ? s.resources.image(static_cast<uint32_t>(rid)) : nullptr;
    if (!image) throw std::runtime_error("resource id " + std::to_string(rid) + " is not an image");
    return image;
}

// Three commands create images and two read them back by id. Each new image is stored under the
// calling window, so it counts against that page's limit and is dropped with the page; when the
// page is full, add_image throws.
void install_image(Services& s) {
    add_sync(s, "plugin:image|from_bytes", {"bytes"}, [&s](Call& c) {
        auto bytes = c.args.bytes("bytes");
        // The declared size decides before the decoder, which would allocate it, ever runs.
        if (!png_within_limits(bytes)) throw std::runtime_error(std::string(kImageRefused));
        std::shared_ptr<const platform::Image> image;
        try {
            image = std::make_shared<const platform::Image>(s.backend.decode_image(bytes));
        } catch (const platform::PlatformError&) {
            // The decoder's own message is replaced by the fixed refusal text, the same one the
            // size check gives.
            throw std::runtime_error(std::string(kImageRefused));
        }
        return json(s.resources.add_image(std::move(image), c.caller.window));
    });
    // Denied by the permission set. Read off the main thread: only small regular files, never a
    // device or a pipe.
    s.commands.add("plugin:image|from_path", {"path"}, [&s](Call& c) {
        // The result arrives through a callback, so the callback takes copies of the window
        // pointer and the reply and does not refer to `c`.
        const platform::Window* owner = c.caller.window;
        s.backend.load_image(
            c.args.string("path"), [&s, owner, reply = c.reply](std::optional<platform::Image> image, std::string) {
                if (!image) return reply->reject(std::string(kImageRefused));
                reply->resolve(json(s.resources.add_image(std::make_shared<const platform::Image>(std::move(*image)), owner)));
            });
    });
    add_sync(s, "plugin:image|new", {"rgba", "width", "height"}, [&s](Call& c) {
        const int64_t width = c.args.integer("width"), height = c.args.integer("height");
        // Both sides are bounded before they are multiplied, so arbitrary 64-bit values from the
        // page never reach the products below.
        if (width <= 0 || height <= 0 || width > platform::kMaxImageSide || height > platform::kMaxImageSide)
            throw bridge::ArgError{"width",
                                   "the image must be 1 to " + std::to_string(platform::kMaxImageSide) + " pixels wide and high"};
        // A separate limit, because two sides that each pass the check above can still have too
        // large a product.
        if (width * height > platform::kMaxImagePixels)
            throw bridge::ArgError{"width", "the image is larger than " + std::to_string(platform::kMaxImagePixels) + " pixels"};
        auto rgba = c.args.bytes("rgba");
        // Four bytes per pixel, so a 2 by 3 image needs exactly 24. Longer data is refused as well
        // as shorter, which keeps the buffer in step with the stored sides.
        if (static_cast<int64_t>(rgba.size()) != width * height * 4)
            throw bridge::ArgError{
                "rgba", "expected " + std::to_string(width * height * 4) + " bytes, got " + std::to_string(rgba.size())};
        // Built as a mutable object to fill in its fields; add_image takes it as a pointer to
        // const, and the table hands it out only that way.
        auto image = std::make_shared<platform::Image>();
        image->width = static_cast<int>(width);
        image->height = static_cast<int>(height);
        image->rgba = std::move(rgba);
        return json(s.resources.add_image(std::move(image), c.caller.window));
    });
    add_sync(s, "plugin:image|rgba", {"rid"}, [&s](Call& c) {
        auto image = image_arg(s, c.args);
        // Every image is built within the limit; the answer never grows past it either.
        if (int64_t(image->width) * image->height > platform::kMaxImagePixels)
            throw std::runtime_error("the image is larger than " + std::to_string(platform::kMaxImagePixels) + " pixels");
        return json(image->rgba);
    });
    add_sync(s, "plugin:image|size", {"rid"}, [&s](Call& c) {
        auto image = image_arg(s, c.args);
        return json{{"width", image->width}, {"height", image->height}};
    });
}

// Closing takes an id of any kind, not just an image's, because all kinds share one number
// sequence.
void install_resources(Services& s) {
    add_sync(s, "plugin:resources|close", {"rid"}, [&s](Call& c) {
        const int64_t rid = c.args.integer("rid");
        // The range test comes first, so the cast only sees 1 to 4294967295. Closing the same id
        // twice fails the second time, since the entry is already gone.
        if (rid <= 0 || rid > UINT32_MAX || !s.resources.close(static_cast<uint32_t>(rid)))
            throw std::runtime_error("resource id " + std::to_string(rid) + " is invalid");
        return json(nullptr);
    });
}

}  // namespace

std::unique_ptr<app::Component> make_image_component() { return std::make_unique<SimpleComponent>("image", install_image); }
std::unique_ptr<app::Component> make_resources_component() {
    return std::make_unique<SimpleComponent>("resources", install_resources);
}

}  // namespace korvane::components
