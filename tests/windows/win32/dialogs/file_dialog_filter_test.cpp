// The file dialog's filter in the common dialogs' NUL-separated form, and the default extension
// each filter gives a name.
#include "window/win32/dialogs/FileDialogFilter.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

TEST(CommonDialogFilter, ListsEachPairAndEndsWithTwoNuls) {
    const struct {
        const char* filter;
        std::wstring list;
        int count;
    } cases[] = {
        {"", L""s, 0},
        {"*.VXR|*.VXR|*.*|*.*", L"*.VXR\0*.VXR\0*.*\0*.*\0\0"s, 2},
        // A trailing "|" or a text without patterns adds no filter
        {"*.VXR|*.VXR|", L"*.VXR\0*.VXR\0\0"s, 1},
        {"*.VXR|*.VXR|All", L"*.VXR\0*.VXR\0\0"s, 1},
        // An empty text would end the list: the patterns stand in for it
        {"|*.VXR|*.*|*.*", L"*.VXR\0*.VXR\0*.*\0*.*\0\0"s, 2},
        // Empty patterns match every file
        {"All|", L"All\0*.*\0\0"s, 1},
        {"パラメータ (*.VXR)|*.VXR;*.vxr", L"パラメータ (*.VXR)\0*.VXR;*.vxr\0\0"s, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommonDialogFilter(c.filter), c.list) << c.filter;
        EXPECT_EQ(FilterCount(c.filter), c.count) << c.filter;
    }
}

TEST(WithDefaultExtension, AppendsTheFiltersExtensionToANameWithout) {
    const std::string filter = "*.VXR|*.VXR|*.*|*.*|Logs|*.log;*.txt|Any|data.*|Odd|*.v?r";
    const struct {
        const char* name;
        int index;
        const char* result;
    } cases[] = {
        {"C:\\x\\abc", 1, "C:\\x\\abc.VXR"},
        {"C:\\x\\abc.txt", 1, "C:\\x\\abc.txt"},
        {"C:\\x\\abc.", 1, "C:\\x\\abc."},
        {"C:\\x.d\\abc", 1, "C:\\x.d\\abc.VXR"}, // a dot in a folder is no extension
        {"C:\\x\\abc", 2, "C:\\x\\abc"},         // "*.*": any name as typed
        {"C:\\x\\abc", 3, "C:\\x\\abc.log"},     // the first of several patterns
        {"C:\\x\\abc", 4, "C:\\x\\abc"},         // not of the form "*.ext"
        {"C:\\x\\abc", 5, "C:\\x\\abc"},         // a wildcard in the extension
        {"C:\\x\\abc", 0, "C:\\x\\abc"},         // no such filter
        {"C:\\x\\abc", 6, "C:\\x\\abc"},
        {"", 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithDefaultExtension(c.name, filter, c.index), c.result)
            << c.name << " under " << c.index;
}
