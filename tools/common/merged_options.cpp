/*
 * Joins several option tables into one list without repeated words, then sends a parsed option
 * back to the tables it came from. merge_options grows options and targets in step, so one index
 * serves both, and take_merged_option relies on receiving that index.
 */
#include "common/merged_options.h"

#include <cstring>

MergedOptions merge_options(const std::vector<OptionTable>& tables) {
    MergedOptions merged{tables, {}, {}};
    for (int table = 0; table < static_cast<int>(tables.size()); ++table) {
        for (int option = 0; option < tables[table].count; ++option) {
            const ProgramOption& own = tables[table].options[option];
            std::size_t at = 0;
            while (at < merged.options.size() && std::strcmp(merged.options[at].word, own.word) != 0) ++at;
            if (at == merged.options.size()) {
                // The first table's entry stands for the word, so its takes_value and help also
                // govern later tables that share it.
                merged.options.push_back(own);
                merged.targets.emplace_back();
            }
            merged.targets[at].push_back(OptionTarget{table, option});
        }
    }
    return merged;
}

bool take_merged_option(const char* program, void* settings, int option, const char* value) {
    const auto* merged = static_cast<const MergedOptions*>(settings);
    for (const OptionTarget& target : merged->targets[static_cast<std::size_t>(option)]) {
        const OptionTable& table = merged->tables[static_cast<std::size_t>(target.table)];
        // Tables served before a refusal are not rolled back.
        if (!table.take(program, table.settings, target.option, value)) return false;
    }
    return true;
}
