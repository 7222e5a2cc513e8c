#pragma once
#include <string>

namespace artgen {

// The symbol of a region (its crest slug, or "zaun"/"piltover" for the halves
// of the shared crest) drawn in a 100 x 100 box: metal gradients, dark outline.
std::string crest_symbol(const std::string& slug, const std::string& id_prefix);
// A standalone crest document of the given pixel size.
std::string crest_svg(const std::string& slug, int width, int height);
// Piltover above Zaun in one document (128 x 256).
std::string piltover_zaun_crest_svg();
// Faction icon: the symbol on a round medallion in the faction's colours.
std::string region_icon_svg(const std::string& slug, int size);

}  // namespace artgen
