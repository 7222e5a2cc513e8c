/*
 * Makes sure that one copy per directory acts as the running one, using a file lock to decide and
 * a Unix socket to pass launches on. claim() either takes the lock and starts listening, or sends
 * its launch through forward() and retries for a while if nobody listens yet. On the running side
 * on_incoming() checks the sender's user, on_read() collects the message until the sender ends its
 * half of the stream, and the decoded launch goes to the handler after an "ok" reply. Those
 * callbacks need the running copy's main loop. The lock is held for as long as the LocalInstance
 * lives.
 */
#include "platform/gtk/local_instance.hpp"

#include <fcntl.h>
#include <gio/gunixsocketaddress.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

namespace korvane::platform::gtk {

namespace {

// 1 MiB, which bounds what one connection can make the running copy store.
constexpr gsize kMaxLaunchBytes = 1u << 20;
// Opens a launch message that carries the activation token. Older messages start with the working
// directory, which is never this.
constexpr std::string_view kMagic = "\x01korvane-launch 2";

// The message: the magic line, the activation token, the working directory, then every argument,
// each ended by a NUL byte.
std::string encode(const Launch& launch) {
    std::string out;
    for (std::string_view part : {kMagic, std::string_view(launch.activation_token), std::string_view(launch.cwd)}) {
        out += part;
        out.push_back('\0');
    }
    for (const auto& a : launch.argv) {
        out += a;
        out.push_back('\0');
    }
    return out;
}

// With the magic line, the parts magic, token, "/home", "a" give at = 2, so cwd is "/home" and
// argv is {"a"}. Without it, "/home", "a" are read with at = 0 and the token stays empty.
std::optional<Launch> decode(const std::string& data) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '\0') {
            parts.emplace_back(data.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last part must end in a NUL. Leftover bytes after it mean the message was cut off, and
    // an argument would be lost or shortened.
    if (parts.empty() || start != data.size()) return std::nullopt;
    Launch launch;
    size_t at = 0;
    if (parts[0] == kMagic) {
        // Magic, token and working directory are required; an empty argument list is accepted.
        if (parts.size() < 3) return std::nullopt;
        launch.activation_token = parts[1];
        at = 2;
    }
    launch.cwd = parts[at];
    launch.argv.assign(parts.begin() + static_cast<ptrdiff_t>(at) + 1, parts.end());
    return launch;
}

bool private_dir(const std::string& dir) {
    // Only the last path component is created. An existing entry is fine at this point, as its
    // type and owner are checked next.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // lstat() looks at the entry itself, so a symbolic link fails the directory test even when it
    // points to a directory.
    if (::lstat(dir.c_str(), &st) != 0) return false;
    // Must be our own real directory that nobody else can enter.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    // Any permission bit for group or others is taken away; mode 0755, for example, becomes 0700.
    if ((st.st_mode & 0077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return false;
    return true;
}

// The difference steers claim(): NotListening is worth another try, while NoAnswer ends the
// attempts, since a copy that accepted the connection may already have the message.
enum class Forward { Delivered, NotListening, NoAnswer };

// Hands the launch to the copy listening on `path`, waiting at most `seconds` for its answer.
Forward forward(const std::string& path, const Launch& launch, guint seconds) {
    GSocketAddress* address = g_unix_socket_address_new(path.c_str());
    GSocketClient* client = g_socket_client_new();
    g_socket_client_set_timeout(client, seconds);
    GError* error = nullptr;
    GSocketConnection* connection = g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, &error);
    g_object_unref(client);
    g_object_unref(address);
    if (!connection) {
        // Refused means a socket file that nobody listens on, not found means no socket file yet.
        // Both fit a copy that is still starting.
        const bool absent = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED) ||
                            g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND);
        g_clear_error(&error);
        return absent ? Forward::NotListening : Forward::NoAnswer;
    }
    const std::string message = encode(launch);
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
    bool ok = g_output_stream_write_all(out, message.data(), message.size(), nullptr, nullptr, nullptr);
    if (ok) {
        // Closes only the sending half. The other side takes this end of stream as the end of the
        // message, so without it both sides would wait for each other.
        g_socket_shutdown(g_socket_connection_get_socket(connection), FALSE, TRUE, nullptr);
        char answer[2] = {};
        gsize got = 0;
        GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
        // Only a full "ok" counts. A receiver that drops the message closes without one, which
        // gives fewer than two bytes and so NoAnswer.
        ok = g_input_stream_read_all(in, answer, sizeof answer, &got, nullptr, nullptr) && got == 2 && answer[0] == 'o' &&
             answer[1] == 'k';
    }
    g_object_unref(connection);
    return ok ? Forward::Delivered : Forward::NoAnswer;
}

// One per connection, on the heap because `buffer` must stay in place while an asynchronous read
// is pending. It holds its own reference to the connection, released in finish_reader().
struct Reader {
    LaunchHandler* handler;
    GSocketConnection* connection;
    std::string data;
    char buffer[4096];
};

void finish_reader(Reader* r) {
    g_object_unref(r->connection);
    delete r;
}

// Starts itself again after each chunk, so one read at most is pending per connection and Reader
// needs no lock. Each path either starts the next read or frees the Reader, never both.
void on_read(GObject* source, GAsyncResult* result, gpointer user_data) {
    auto* r = static_cast<Reader*>(user_data);
    gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
    if (n < 0) return finish_reader(r);
    if (n > 0) {
        r->data.append(r->buffer, static_cast<size_t>(n));
        // Too long a message is dropped without a reply, so the sender sees NoAnswer.
        if (r->data.size() > kMaxLaunchBytes) return finish_reader(r);
        g_input_stream_read_async(G_INPUT_STREAM(source), r->buffer, sizeof r->buffer, G_PRIORITY_DEFAULT, nullptr, on_read, r);
        return;
    }
    // End of the message: confirm, then hand it over.
    if (auto launch = decode(r->data)) {
        GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(r->connection));
        // The reply goes out before the handler runs, so the sender can finish without waiting for
        // whatever the handler does.
        g_output_stream_write_all(out, "ok", 2, nullptr, nullptr, nullptr);
        g_io_stream_close(G_IO_STREAM(r->connection), nullptr, nullptr);
        if (*r->handler) (*r->handler)(*launch);
    }
    finish_reader(r);
}

gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer user_data) {
    auto* handler = static_cast<LaunchHandler*>(user_data);
    // Only processes of this user may hand over a launch (the directory already keeps others out).
    GCredentials* creds = g_socket_get_credentials(g_socket_connection_get_socket(connection), nullptr);
    // Credentials that cannot be read count as another user, so the connection is refused.
    const bool same_user = creds && g_credentials_get_unix_user(creds, nullptr) == ::getuid();
    if (creds) g_object_unref(creds);
    if (!same_user) return TRUE;
    // The extra reference keeps the connection open after this handler returns. The refused case
    // above takes none, so there the connection is let go.
    auto* r = new Reader{handler, G_SOCKET_CONNECTION(g_object_ref(connection)), {}, {}};
    GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
    g_input_stream_read_async(in, r->buffer, sizeof r->buffer, G_PRIORITY_DEFAULT, nullptr, on_read, r);
    return TRUE;
}

}  // namespace

std::optional<std::string> LocalInstance::directory(const std::string& application_id) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An unset, empty or relative value is unusable; a relative one would depend on the directory
    // each copy was started in.
    if (!runtime || *runtime != '/') return std::nullopt;
    const std::string dir = std::string(runtime) + "/" + application_id;
    if (!private_dir(dir)) return std::nullopt;
    return dir;
}

LocalInstance::Outcome LocalInstance::claim(const std::string& dir, const Launch& launch, LaunchHandler handler,
                                            std::string& note, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const std::string lock_path = dir + "/instance.lock";
    const std::string path = dir + "/instance.sock";
    const auto deadline = Clock::now() + limit;
    for (;;) {
        // Opened anew in each round, so the lock is tried again before each forward: if the holder
        // ends in the meantime, this process takes its place. Close-on-exec matters because a
        // flock belongs to the open file, and a child that inherited the descriptor would keep the
        // lock alive.
        const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            note = lock_path + " cannot be opened";
            return Outcome::Separate;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The claim is ours until this process ends. A socket that is there already was left
            // by a copy that has ended.
            lock_fd_ = fd;
            // Set before listen(), which gives the service a pointer to handler_.
            handler_ = std::move(handler);
            if (!listen(path)) {
                note = path + " cannot be created";
                return Outcome::Separate;
            }
            return Outcome::Primary;
        }
        ::close(fd);

        // Another copy holds the claim. It may still be setting up its socket.
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - Clock::now()).count();
        // The cast drops fractions, hence the + 1: with 4.99 s left the timeout is 5 s. The lower
        // bound of 1 matters because GSocketClient takes 0 as no timeout at all.
        switch (forward(path, launch, static_cast<guint>(std::max<long long>(1, left + 1)))) {
            case Forward::Delivered: return Outcome::Forwarded;
            case Forward::NoAnswer: note = "the running copy does not answer"; return Outcome::Separate;
            case Forward::NotListening: break;
        }
        if (Clock::now() >= deadline) {
            note = "the running copy does not answer";
            return Outcome::Separate;
        }
        // Gives the other copy time to open its socket without spinning on the lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Call only while holding the lock: the unlink below removes whatever socket is at the path, which
// would cut off a live copy. It is needed because binding to an existing path fails.
bool LocalInstance::listen(const std::string& path) {
    ::unlink(path.c_str());
    service_ = g_socket_service_new();
    GSocketAddress* address = g_unix_socket_address_new(path.c_str());
    // The socket file gets its mode at creation: 0777 without 0177 leaves 0600, so there is no
    // moment with wider access. The mask applies to the whole process and is put back right after.
    const mode_t old_mask = ::umask(0177);
    const bool ok = g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                                  G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, nullptr);
    ::umask(old_mask);
    g_object_unref(address);
    if (!ok) {
        g_object_unref(service_);
        // Tells the destructor that there is no service to stop and no socket file to remove.
        service_ = nullptr;
        return false;
    }
    socket_path_ = path;
    ::chmod(path.c_str(), 0600);
    // The service keeps the address of handler_, so this object must stay where it is while the
    // service runs.
    g_signal_connect(service_, "incoming", G_CALLBACK(on_incoming), &handler_);
    g_socket_service_start(service_);
    return true;
}

LocalInstance::~LocalInstance() {
    if (service_) {
        g_socket_service_stop(service_);
        g_socket_listener_close(G_SOCKET_LISTENER(service_));
        g_object_unref(service_);
        // Removed while the claim is still held, so that no later copy loses its fresh socket.
        ::unlink(socket_path_.c_str());
    }
    // Closing the descriptor gives up the lock, so this comes last. It is still -1 if the claim
    // was never won.
    if (lock_fd_ >= 0) ::close(lock_fd_);
}

}  // namespace korvane::platform::gtk
