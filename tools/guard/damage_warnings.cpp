/*
 * Looks for each of the list's markers as a case-sensitive substring of the warning.
 */
#include "guard/damage_warnings.h"

#include <cstring>

bool damage_warning(const DamageWarnings& list, const char* warning) {
    for (std::size_t m = 0; m < list.count; ++m)
        if (std::strstr(warning, list.markers[m])) return true;
    return false;
}
