#include "bridge/resources.hpp"

// The table is header-only; this unit keeps the library's source list stable.
