#pragma once
// The update client component. The program uses the configuration compiled into the build and the
// platform's installer; tests give their own.

#include <functional>
#include <memory>

#include "app/component_registry.hpp"
#include "updater/install.hpp"
#include "updater/updater.hpp"

namespace korvane::components {

struct UpdaterSetup {
    // Empty: updater::build_config with the program's version.
    std::function<updater::UpdaterConfig(const app::AppContext&)> config;
    // Empty: updater::platform_installer() for the program's own file (Services::executable).
    std::function<std::shared_ptr<updater::Installer>()> installer;
};

std::unique_ptr<app::Component> make_updater_component(UpdaterSetup setup);

}  // namespace korvane::components
