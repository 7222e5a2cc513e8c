/*
 * Turns PNG bytes into tightly packed RGBA images and back into pixbufs, and loads image files on
 * a worker thread. Images::load() wraps the request in a job owned by a GTask; the worker reads
 * the file under a size limit, runs the same decode() as direct callers, and leaves an image or an
 * error text in the job. The task's completion callback then hands that result to the caller.
 * Failures are thrown as PlatformError up to the worker's boundary, where they become text.
 */
#include "platform/gtk/images.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace korvane::platform::gtk {

namespace {

Image image_from_pixbuf(GdkPixbuf* pixbuf) {
    // Both branches yield a reference of our own, a new one on the same pixbuf or a converted
    // copy, so the single unref below is right for either.
    GdkPixbuf* rgba =
        gdk_pixbuf_get_has_alpha(pixbuf) ? GDK_PIXBUF(g_object_ref(pixbuf)) : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
    Image image;
    image.width = gdk_pixbuf_get_width(rgba);
    image.height = gdk_pixbuf_get_height(rgba);
    const int stride = gdk_pixbuf_get_rowstride(rgba);
    const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
    image.rgba.resize(static_cast<size_t>(image.width) * image.height * 4);
    // Rows are copied one by one because a pixbuf may pad them: a row 3 pixels wide holds 12 bytes
    // of pixels, but the stride can be larger. The result has no padding.
    for (int y = 0; y < image.height; ++y)
        std::copy_n(pixels + static_cast<size_t>(y) * stride, static_cast<size_t>(image.width) * 4,
                    image.rgba.begin() + static_cast<ptrdiff_t>(y) * image.width * 4);
    g_object_unref(rgba);
    return image;
}

// Reads a small regular file without ever blocking on what is not one: the file is opened without
// waiting (a pipe without a writer would hold open() forever) and checked before any byte is read.
std::vector<uint8_t> read_small_regular_file(const std::string& path, uint64_t limit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw PlatformError(path + ": " + std::strerror(errno));
    // Closes the descriptor on the throwing paths as well as on return.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw PlatformError(path + ": " + std::strerror(errno));
    if (!S_ISREG(st.st_mode)) throw PlatformError(path + " is not a regular file");
    if (static_cast<uint64_t>(st.st_size) > limit)
        throw PlatformError(path + " is larger than " + std::to_string(limit) + " bytes");
    // The spare byte lets the end of the file show itself. A 10-byte file gets an 11-byte buffer:
    // the first read can take 10, and the next still has room for one byte and returns 0. With a
    // full buffer a zero-length read would look like the end even if the file had grown.
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size) + 1);
    size_t got = 0;
    for (;;) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw PlatformError(path + ": " + std::strerror(errno));
        if (n == 0) break;
        got += static_cast<size_t>(n);
        // A file that grows while it is read is not read past the limit.
        if (got > limit) throw PlatformError(path + " is larger than " + std::to_string(limit) + " bytes");
        // Here `got` is at most `limit`, so growing to as much as limit + 1 always leaves room for
        // another read, and one byte too many is enough to trip the check above.
        if (got == bytes.size()) bytes.resize(std::min<uint64_t>(bytes.size() * 2, limit + 1));
    }
    bytes.resize(got);
    return bytes;
}

// Shared by the worker and the completion callback, one after the other, so it needs no lock.
// `images` is not owned and has to outlive the load.
struct ImageJob {
    const Images* images;
    std::string path;
    std::function<void(std::optional<Image>, std::string)> done;
    std::optional<Image> image;
    std::string error;
};

}  // namespace

GdkPixbuf* pixbuf_from_image(const Image& image) {
    // The pixbuf uses this buffer without copying it, so the vector lives on the heap until the
    // pixbuf's destroy callback deletes it. The image must hold width * height * 4 bytes.
    auto* copy = new std::vector<uint8_t>(image.rgba);
    return gdk_pixbuf_new_from_data(
        copy->data(), GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height, image.width * 4,
        [](guchar*, gpointer p) { delete static_cast<std::vector<uint8_t>*>(p); }, copy);
}

Image Images::decode(const std::vector<uint8_t>& bytes) const {
    static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < sizeof kPng || !std::equal(std::begin(kPng), std::end(kPng), bytes.begin()))
        throw PlatformError("the bytes are not a PNG image");
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) throw PlatformError("PNG images cannot be decoded on this system");
    bool too_big = false;
    g_signal_connect(loader, "size-prepared", G_CALLBACK(+[](GdkPixbufLoader* l, int w, int h, gpointer flag) {
                         // The 64-bit product cannot overflow for two int sides.
                         if (w > kMaxImageSide || h > kMaxImageSide || int64_t(w) * h > kMaxImagePixels) {
                             *static_cast<bool*>(flag) = true;
                             // Shrinking the output to 1x1 avoids allocating pixels for a huge
                             // image. The signal cannot fail the load itself, so the flag carries
                             // the refusal out.
                             gdk_pixbuf_loader_set_size(l, 1, 1);
                         }
                     }),
                     &too_big);
    GError* error = nullptr;
    const bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
    // A loader must be closed before its last reference goes, even after a failed write. In that
    // case `error` is already set and must not be passed in again.
    const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
    std::string reason = error ? error->message : "the PNG image is damaged";
    g_clear_error(&error);
    // Borrowed from the loader, which is therefore released only after the pixels have been
    // copied.
    GdkPixbuf* pixbuf = (written && closed) ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    // Tested before the pixbuf, since the shrunken image may well have decoded without an error.
    if (too_big) {
        g_object_unref(loader);
        throw PlatformError("the image is larger than " + std::to_string(kMaxImagePixels) + " pixels or " +
                            std::to_string(kMaxImageSide) + " pixels on a side");
    }
    if (!pixbuf) {
        g_object_unref(loader);
        throw PlatformError("cannot decode the PNG image: " + reason);
    }
    Image image = image_from_pixbuf(pixbuf);
    g_object_unref(loader);
    return image;
}

// Returns at once. `done` runs later, in the main context that was current for this call, with
// either an image and an empty text or nullopt and the reason.
void Images::load(const std::string& path, std::function<void(std::optional<Image>, std::string)> done) const {
    auto* job = new ImageJob{this, path, std::move(done), std::nullopt, {}};
    GTask* task = g_task_new(
        nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer) {
            auto* j = static_cast<ImageJob*>(g_task_get_task_data(G_TASK(result)));
            j->done(std::move(j->image), std::move(j->error));
        },
        nullptr);
    g_task_set_task_data(task, job, [](gpointer p) { delete static_cast<ImageJob*>(p); });
    g_task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable*) {
        auto* j = static_cast<ImageJob*>(data);
        // No exception may leave this function, because its caller is GLib's C code.
        try {
            j->image = j->images->decode(read_small_regular_file(j->path, kMaxImageFileBytes));
        } catch (const std::exception& e) {
            j->error = e.what();
        }
        // TRUE only marks the task as finished; success or failure is read from the job.
        g_task_return_boolean(t, TRUE);
    });
    // The running task holds its own reference, so ours can go now. The job is deleted with the
    // task, after the callback.
    g_object_unref(task);
}

}  // namespace korvane::platform::gtk
