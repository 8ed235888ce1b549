// The current language, the lookup of a text in the compiled translation, and the placeholders.
#include "window/translations/Translation.h"

#include "window/translations/TranslationTable.h"

#include <algorithm>
#include <atomic>
#include <tuple>
#include <utility>

namespace {
// Set at start-up, before the window is made; atomic, so that a text asked for on another thread
// never races the setting.
std::atomic<UiLanguage> gLanguage = UiLanguage::Japanese;

// The key's order, context first and source second, must match the table's sorting, or the binary
// search misses entries that are there.
bool Before(const TranslationEntry& entry, std::pair<std::string_view, std::string_view> key) {
    return std::tie(entry.context, entry.source) < std::tie(key.first, key.second);
}
} // namespace

std::optional<std::string_view> FindTranslation(std::span<const TranslationEntry> table,
                                                std::string_view context, std::string_view source) {
    const auto key = std::pair(context, source);
    const auto found = std::lower_bound(table.begin(), table.end(), key, Before);
    // lower_bound gives the first entry not below the key, which may belong to another text, so
    // both parts are compared, after the test for the end.
    if (found == table.end() || found->context != context || found->source != source)
        return std::nullopt;
    return found->translation;
}

void SetLanguage(UiLanguage language) {
    gLanguage = language;
}

UiLanguage CurrentLanguage() {
    return gLanguage;
}

int MessageBoxLanguageRow() {
    return gLanguage == UiLanguage::English ? 1 : 0;
}

std::string Tr(const char* context, const char* source) {
    if (gLanguage == UiLanguage::English)
        if (const auto english = FindTranslation(EnglishTranslations(), context, source))
            return std::string(*english);
    return source;
}

std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string text;
    text.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Past the end '\0' stands in, so a "%" that closes the pattern is copied as it is.
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        // Zero means no placeholder, so "%0" and "%x" stay in the text.
        const std::size_t number = next >= '1' && next <= '9' ? std::size_t(next - '0') : 0;
        if (pattern[i] == '%' && number != 0 && number <= args.size()) {
            text += args.begin()[number - 1];
            // The digit is skipped with its "%". One digit is read: "%12" gives the first argument
            // followed by "2".
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}
