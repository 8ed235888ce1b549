// The file dialog's filter: TFileDialog's "|" form taken apart once, for the list and for the
// default extension.
#include "window/win32/dialogs/FileDialogFilter.h"

#include "varnello/system/WindowsText.h"

#include <utility>
#include <vector>

namespace {

// Takes a "text|patterns" filter string apart and derives from it the common dialogs' list, the
// number of filters and the extension for a bare name. The three public functions each parse the
// string again through Entries, so they agree on what counts as a filter and on its position.
// Entries leaves neither field of an entry empty.
struct FilterEntry {
    std::string text;
    std::string patterns;
};

std::vector<FilterEntry> Entries(const std::string& filter) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t bar; (bar = filter.find('|', start)) != std::string::npos; start = bar + 1)
        parts.push_back(filter.substr(start, bar - start));
    parts.push_back(filter.substr(start));

    std::vector<FilterEntry> entries;
    // Steps by pairs and drops an unpaired last part: "Text|*.txt|" splits into three parts and
    // gives one entry, an empty filter into one part and none.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        FilterEntry entry{parts[i], parts[i + 1]};
        // Patterns come first, since an empty text borrows them.
        if (entry.patterns.empty())
            entry.patterns = "*.*";
        if (entry.text.empty())
            entry.text = entry.patterns;
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool HasExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    // A dot before a separator belongs to a folder: "a.b\c" has no extension.
    return dot != std::string::npos && name.find_first_of("\\/:", dot) == std::string::npos;
}

} // namespace

std::wstring CommonDialogFilter(const std::string& filter) {
    std::wstring list;
    for (const FilterEntry& entry : Entries(filter)) {
        // Added as a character; as a string literal the NUL would add nothing.
        list += varnello::windows_text::WideFromUtf8(entry.text) + L'\0';
        list += varnello::windows_text::WideFromUtf8(entry.patterns) + L'\0';
    }
    if (!list.empty())
        list += L'\0';
    return list;
}

int FilterCount(const std::string& filter) {
    return static_cast<int>(Entries(filter).size());
}

std::string WithDefaultExtension(const std::string& name, const std::string& filter, int index) {
    const std::vector<FilterEntry> entries = Entries(filter);
    if (name.empty() || HasExtension(name) || index < 1 || index > static_cast<int>(entries.size()))
        return name;
    const std::string& patterns = entries[static_cast<std::size_t>(index) - 1].patterns;
    const std::string first = patterns.substr(0, patterns.find(';'));
    if (!first.starts_with("*.") || first.size() == 2 ||
        first.find_first_of("*?", 2) != std::string::npos)
        return name;
    // Drops only the star: "*.VXR;*.BAK" gives "*.VXR" as first pattern, so ".VXR" is appended.
    return name + first.substr(1);
}
