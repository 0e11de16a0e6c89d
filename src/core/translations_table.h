#pragma once
// Raw translation table: one block per language, entries in a fixed key order.

#include <array>
#include <vector>

namespace veltrac {

struct TranslationEntry {
    const char* key;
    const char* text; // UTF-8
};

struct TranslationLanguage {
    const char* lang;
    std::vector<TranslationEntry> entries;
};

extern const std::array<TranslationLanguage, 3> TRANSLATION_TABLE;

} // namespace veltrac
