/*
 * Works out the output names of each photo and finds clashes among them: two photos whose outputs
 * would share names, or an output that is itself one of the photos. photo_name gives the stem,
 * photo_outputs builds the names from it, and the two checks go over whole lists and answer with
 * indexes into them. output_overwrites_photo asks the file system, so its answer holds for the
 * links and files present at the call.
 */
#include "photo/photo_names.h"

#include <filesystem>
#include <map>
#include <system_error>

#include "common/same_file.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSuffixes[PHOTO_OUTPUTS] = {".ppm",        ".preview.ppm", ".bitmap.bin", ".cells.bin",
                                                  ".auxreg.bin", ".screen.bin",  ".png"};

// The name a file is known by once its links and dots are resolved, for
// telling outputs from photos without comparing every pair.
std::string resolved(const char* name) {
    std::error_code error;
    // weakly_canonical accepts a name whose last parts do not exist yet, as an output's may not.
    // On an error the name is only tidied as text, its links unresolved.
    const fs::path path = fs::weakly_canonical(name, error);
    return error ? fs::path(name).lexically_normal().string() : path.string();
}

}  // namespace

// Only the last extension goes: "trip/a.b.jpg" gives "a.b", while ".jpg" stays ".jpg", since a
// leading dot starts no extension.
std::string photo_name(const char* photo) { return fs::path(photo).filename().replace_extension().string(); }

PhotoOutputs photo_outputs(const std::string& folder, const std::string& name) {
    PhotoOutputs outputs;
    for (int output = 0; output < PHOTO_OUTPUTS; ++output)
        outputs.names[output] = folder.empty() ? name + kSuffixes[output]
                                               : (fs::path(folder) / (name + kSuffixes[output])).string();
    outputs.folder = folder;
    return outputs;
}

std::vector<NamePair> same_names(const std::vector<std::string>& names) {
    std::vector<NamePair> pairs;
    std::map<std::string, std::size_t> first;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // emplace keeps the earliest index, so the names a, b, a, a give the pairs (0, 2) and (0,
        // 3).
        const auto [at, inserted] = first.emplace(names[i], i);
        if (!inserted) pairs.push_back(NamePair{at->second, i});
    }
    return pairs;
}

bool output_overwrites_photo(const std::vector<const char*>& photos, const std::vector<PhotoOutputs>& outputs,
                             Overwrite* found) {
    std::map<std::string, std::size_t> by_name;
    for (std::size_t i = 0; i < photos.size(); ++i) by_name.emplace(resolved(photos[i]), i);
    for (std::size_t photo = 0; photo < outputs.size(); ++photo) {
        for (int output = 0; output < PHOTO_OUTPUTS; ++output) {
            const char* name = outputs[photo].names[output].c_str();
            const auto same = by_name.find(resolved(name));
            if (same != by_name.end()) {
                *found = Overwrite{photo, output, same->second};
                return true;
            }
            // A file of several names may be a photo under another: the
            // rare case that is looked up against every photo.
            std::error_code error;
            // On an error, such as an output that does not exist yet, hard_link_count returns the
            // largest value, which passes the first test, so `error` must be tested too.
            if (fs::hard_link_count(name, error) > 1 && !error) {
                // The search below compares pointers and has no end check: it relies on getting
                // back one of the pointers in `photos`.
                if (const char* victim = input_overwritten(name, photos.data(), static_cast<int>(photos.size()))) {
                    std::size_t index = 0;
                    while (photos[index] != victim) ++index;
                    *found = Overwrite{photo, output, index};
                    return true;
                }
            }
        }
    }
    return false;
}
