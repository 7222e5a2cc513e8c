#include "platform/gtk/local_instance.hpp"

#include <gio/gunixsocketaddress.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace korvane::platform::gtk {

namespace {

constexpr gsize kMaxLaunchBytes = 1u << 20;

// The message: working directory, then every argument, each ended by a NUL byte.
std::string encode(const std::vector<std::string>& argv, const std::string& cwd) {
    std::string out = cwd;
    out.push_back('\0');
    for (const auto& a : argv) {
        out += a;
        out.push_back('\0');
    }
    return out;
}

bool private_dir(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return false;
    // Must be our own real directory that nobody else can enter.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    if ((st.st_mode & 0077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return false;
    return true;
}

GSocketConnection* connect_to(const std::string& path) {
    GSocketAddress* address = g_unix_socket_address_new(path.c_str());
    GSocketClient* client = g_socket_client_new();
    GSocketConnection* connection =
        g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, nullptr);
    g_object_unref(client);
    g_object_unref(address);
    return connection;
}

struct Reader {
    LocalInstance* owner;
    LaunchHandler* handler;
    GSocketConnection* connection;
    std::string data;
    char buffer[4096];
};

void finish_reader(Reader* r) {
    g_object_unref(r->connection);
    delete r;
}

void on_read(GObject* source, GAsyncResult* result, gpointer user_data) {
    auto* r = static_cast<Reader*>(user_data);
    gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
    if (n < 0) return finish_reader(r);
    if (n > 0) {
        r->data.append(r->buffer, static_cast<size_t>(n));
        if (r->data.size() > kMaxLaunchBytes) return finish_reader(r);
        g_input_stream_read_async(G_INPUT_STREAM(source), r->buffer, sizeof r->buffer, G_PRIORITY_DEFAULT, nullptr,
                                  on_read, r);
        return;
    }
    // End of the message: split it and hand it over, then confirm.
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i < r->data.size(); ++i) {
        if (r->data[i] == '\0') {
            parts.emplace_back(r->data.substr(start, i - start));
            start = i + 1;
        }
    }
    if (!parts.empty() && start == r->data.size()) {
        std::string cwd = parts.front();
        parts.erase(parts.begin());
        GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(r->connection));
        g_output_stream_write_all(out, "ok", 2, nullptr, nullptr, nullptr);
        g_io_stream_close(G_IO_STREAM(r->connection), nullptr, nullptr);
        if (*r->handler) (*r->handler)(parts, cwd);
    }
    finish_reader(r);
}

gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer user_data) {
    auto* self = static_cast<std::pair<LocalInstance*, LaunchHandler*>*>(user_data);
    // Only processes of this user may hand over a launch (the directory already keeps others out).
    GCredentials* creds = g_socket_get_credentials(g_socket_connection_get_socket(connection), nullptr);
    const bool same_user = creds && g_credentials_get_unix_user(creds, nullptr) == ::getuid();
    if (creds) g_object_unref(creds);
    if (!same_user) return TRUE;
    auto* r = new Reader{self->first, self->second, G_SOCKET_CONNECTION(g_object_ref(connection)), {}, {}};
    GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
    g_input_stream_read_async(in, r->buffer, sizeof r->buffer, G_PRIORITY_DEFAULT, nullptr, on_read, r);
    return TRUE;
}

}  // namespace

std::optional<std::string> LocalInstance::socket_path(const std::string& application_id) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || *runtime != '/') return std::nullopt;
    const std::string dir = std::string(runtime) + "/" + application_id;
    if (!private_dir(dir)) return std::nullopt;
    return dir + "/instance.sock";
}

bool LocalInstance::forward(const std::string& path, const std::vector<std::string>& argv, const std::string& cwd) {
    GSocketConnection* connection = connect_to(path);
    if (!connection) return false;
    const std::string message = encode(argv, cwd);
    GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
    bool ok = g_output_stream_write_all(out, message.data(), message.size(), nullptr, nullptr, nullptr);
    if (ok) {
        g_socket_shutdown(g_socket_connection_get_socket(connection), FALSE, TRUE, nullptr);
        char answer[2] = {};
        gsize got = 0;
        GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
        ok = g_input_stream_read_all(in, answer, sizeof answer, &got, nullptr, nullptr) && got == 2 &&
             answer[0] == 'o' && answer[1] == 'k';
    }
    g_object_unref(connection);
    return ok;
}

bool LocalInstance::listen(const std::string& path, LaunchHandler handler) {
    handler_ = std::move(handler);
    path_ = path;
    // A socket left by a copy that ended answers nobody: remove it.
    ::unlink(path.c_str());
    service_ = g_socket_service_new();
    GSocketAddress* address = g_unix_socket_address_new(path.c_str());
    const mode_t old_mask = ::umask(0177);
    const bool ok = g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                                  G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, nullptr);
    ::umask(old_mask);
    g_object_unref(address);
    if (!ok) return false;
    ::chmod(path.c_str(), 0600);
    auto* data = new std::pair<LocalInstance*, LaunchHandler*>(this, &handler_);
    g_signal_connect_data(service_, "incoming", G_CALLBACK(on_incoming), data,
                          [](gpointer p, GClosure*) { delete static_cast<std::pair<LocalInstance*, LaunchHandler*>*>(p); },
                          GConnectFlags(0));
    g_socket_service_start(service_);
    return true;
}

LocalInstance::~LocalInstance() {
    if (service_) {
        g_socket_service_stop(service_);
        g_socket_listener_close(G_SOCKET_LISTENER(service_));
        g_object_unref(service_);
        ::unlink(path_.c_str());
    }
}

}  // namespace korvane::platform::gtk
