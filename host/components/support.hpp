#pragma once
// Small helpers shared by the component sources.

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "components/factories.hpp"
#include "components/services.hpp"

namespace korvane::components {

using bridge::Call;
using bridge::json;

// A command that answers at once with the value `run` returns.
inline void add_sync(Services& s, std::string name, std::vector<std::string> keys, std::function<json(Call&)> run) {
    s.commands.add(std::move(name), std::move(keys), [run = std::move(run)](Call& call) { call.reply->resolve(run(call)); });
}

// A component made of an install function.
class SimpleComponent final : public app::Component {
public:
    SimpleComponent(std::string_view name, std::function<void(Services&)> install) : name_(name), install_(std::move(install)) {}
    std::string_view name() const override { return name_; }
    void install(Services& s) override { install_(s); }

private:
    std::string_view name_;
    std::function<void(Services&)> install_;
};

inline json size_json(platform::Size s) { return {{"width", s.width}, {"height", s.height}}; }
inline json position_json(platform::Position p) { return {{"x", p.x}, {"y", p.y}}; }
json monitor_json(const std::optional<platform::Monitor>& m);

}  // namespace korvane::components
