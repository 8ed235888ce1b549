// A compiled translation: the entries of a .ts file that show a translation, as ts_to_table.py
// writes them at build time, and the lookup in such a table.
#pragma once

#include <optional>
#include <span>
#include <string_view>

struct TranslationEntry {
    std::string_view context;
    std::string_view source;
    std::string_view translation;
};

// The English texts (window/translations/varnello_en.ts), sorted by context, then source, in
// byte order.
std::span<const TranslationEntry> EnglishTranslations();

// The translation of (context, source) in a table sorted as above, if it has one.
std::optional<std::string_view> FindTranslation(std::span<const TranslationEntry> table,
                                                std::string_view context, std::string_view source);
