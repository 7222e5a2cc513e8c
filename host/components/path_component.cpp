// Path helpers ("plugin:path|…"), lexical only: nothing here touches the file system.

#include <filesystem>

#include "components/support.hpp"

namespace korvane::components {

namespace {

namespace fs = std::filesystem;

// Keeps the order of the list. One entry that is not a string refuses the whole call, and an empty
// list is accepted.
std::vector<std::string> paths_arg(const bridge::Args& args) {
    const json& v = args.value("paths");
    if (!v.is_array()) throw bridge::ArgError{"paths", "invalid type: " + bridge::Args::describe(v) + ", expected a sequence"};
    std::vector<std::string> out;
    for (const json& p : v) {
        if (!p.is_string()) throw bridge::ArgError{"paths", "invalid type: " + bridge::Args::describe(p) + ", expected a string"};
        out.push_back(p.get<std::string>());
    }
    return out;
}

// Normalizing keeps a trailing slash, which is cut here: "/a/../b/" becomes "/b". The size check
// leaves the root "/" whole, and an empty path becomes ".".
std::string normal(const fs::path& p) {
    std::string s = p.lexically_normal().string();
    if (s.size() > 1 && s.back() == '/') s.pop_back();
    return s.empty() ? "." : s;
}

void install(Services& s) {
    add_sync(s, "plugin:path|basename", {"path", "ext"}, [](Call& c) {
        std::string name = fs::path(c.args.string("path")).lexically_normal().filename().string();
        // "/a/b/" has an empty file name because of its last slash; without that slash the name is
        // "b". For "/" it stays empty.
        if (name.empty()) name = fs::path(normal(c.args.string("path"))).filename().string();
        // The extension is removed only if something is left: "a.txt" with ".txt" gives "a", but
        // ".txt" stays as it is.
        if (auto ext = c.args.opt_string("ext"); ext && name.size() > ext->size() && name.ends_with(*ext))
            name.resize(name.size() - ext->size());
        return json(name);
    });
    add_sync(s, "plugin:path|dirname", {"path"}, [](Call& c) {
        fs::path p(normal(c.args.string("path")));
        // The root needs its own test because its parent path is the root itself. A single name
        // such as "a" has no parent path at all.
        if (!p.has_parent_path() || p == p.root_path()) throw std::runtime_error("the path has no parent");
        return json(p.parent_path().string());
    });
    add_sync(s, "plugin:path|extname", {"path"}, [](Call& c) {
        std::string ext = fs::path(c.args.string("path")).extension().string();
        // A leading dot does not start an extension, so ".profile" ends here, while "a.tar.gz"
        // gives "gz". The check also protects substr(1), which throws on an empty string.
        if (ext.empty()) throw std::runtime_error("the path has no extension");
        return json(ext.substr(1));
    });
    add_sync(s, "plugin:path|is_absolute", {"path"}, [](Call& c) { return json(fs::path(c.args.string("path")).is_absolute()); });
    add_sync(s, "plugin:path|normalize", {"path"}, [](Call& c) { return json(normal(c.args.string("path"))); });
    add_sync(s, "plugin:path|join", {"paths"}, [](Call& c) {
        fs::path out;
        // An absolute piece replaces all that came before it: "a", "/b", "c" gives "/b/c". An
        // empty list gives ".".
        for (const auto& p : paths_arg(c.args)) out /= p;
        return json(normal(out));
    });
    add_sync(s, "plugin:path|resolve", {"paths"}, [](Call& c) {
        // Starts from the process's working directory, so relative pieces give an absolute path:
        // in "/w", the pieces "a" and "../b" give "/w/b". An absolute piece discards that start.
        fs::path out = fs::current_path();
        for (const auto& p : paths_arg(c.args)) out /= p;
        return json(normal(out));
    });
}

}  // namespace

std::unique_ptr<app::Component> make_path_component() { return std::make_unique<SimpleComponent>("path", install); }

}  // namespace korvane::components
