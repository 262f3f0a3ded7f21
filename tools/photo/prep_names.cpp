#include "photo/prep_names.h"

#include <iterator>

#include "common/values.h"

namespace {

constexpr NamedValue kFits[] = {{"crop", FIT_CROP}, {"pad", FIT_PAD}, {"stretch", FIT_STRETCH}};
constexpr NamedValue kGravities[] = {
    {"centre", GRAVITY_CENTRE},         {"center", GRAVITY_CENTRE},
    {"north", GRAVITY_NORTH},           {"east", GRAVITY_EAST},
    {"south", GRAVITY_SOUTH},           {"west", GRAVITY_WEST},
    {"north-east", GRAVITY_NORTH_EAST}, {"south-east", GRAVITY_SOUTH_EAST},
    {"south-west", GRAVITY_SOUTH_WEST}, {"north-west", GRAVITY_NORTH_WEST},
};

}  // namespace

bool parse_fit(const char* text, Fit* fit) {
    int value;
    if (!parse_name(text, kFits, std::size(kFits), &value)) return false;
    *fit = static_cast<Fit>(value);
    return true;
}

bool parse_gravity(const char* text, Gravity* gravity) {
    int value;
    if (!parse_name(text, kGravities, std::size(kGravities), &value)) return false;
    *gravity = static_cast<Gravity>(value);
    return true;
}
