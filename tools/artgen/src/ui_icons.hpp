#pragma once
#include <string>

namespace artgen {

// One-colour icons that the web UI draws as masks in the current text colour.
std::string clash_icon_svg();  // Team Ranked: crossed swords over a shield
std::string crown_icon_svg();  // team captain
std::string lock_icon_svg();   // locked roster / full faction

}  // namespace artgen
