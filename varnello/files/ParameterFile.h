// The parameter file (*.VXR): the thirteen values of the parameter panels as keys of section
// "Varnello" in the INI text form, and the whole save after the file dialog, done so that a failed
// save never leaves a half-written file behind.
//
// Shared by the window's SAVE and OPEN buttons and by varnello-cli. No widgets here. Paths are in
// the file-name encoding; reasons are UTF-8.
#pragma once

#include "varnello/ini/IniStore.h"
#include "varnello/protocol/ParameterImage.h"

#include <functional>
#include <string>

namespace varnello {

// The name the save takes under the first filter ("*.VXR"): the extension, the text from the last
// "." after the last path separator ("/" or "\") or drive colon, becomes ".VXR"; a name without
// one gets ".VXR" appended. So "abc", "abc.txt" and "abc.vxr" all give "abc.VXR", and
// "dir.v1/abc" gives "dir.v1/abc.VXR".
std::string ForceVxrExtension(const std::string& fileName);

// Writes the thirteen keys into section "Varnello" in file order: STR, SPD, TMP, CUR, PUNCH, DBAND,
// DUMP, SAF (integers), REVERSE, KRKR, SLAVE ("1" or "0"), LIM_L, LIM_R (integers). The offset is
// not part of the file.
void WriteParameterKeys(IniStore& ini, const ParameterSet& set);

// Reads the thirteen keys; a missing section or key, or a value that is not a whole number, takes
// its load default (STR 100, SPD 100, TMP 128, CUR 128, PUNCH 5, DBAND 3, DUMP 128, SAF 100,
// switches OFF, LIM_L 11500, LIM_R 3500). Values are returned as stored, not clamped; the offset
// keeps ParameterSet's default.
ParameterSet ReadParameterKeys(const IniStore& ini);

// Each value clamped into its control's range, as setting the window's scroll bars does. The
// switches and the offset pass unchanged.
ParameterSet ClampedToControls(ParameterSet set);

// How a save ended. The window tells the operator differently: NotWritable is the "cannot save to
// the specified place" box; the other failures go to the general error report with the reason.
enum class SaveResult {
    Saved,
    // The file exists but could not be read in (it may be a folder). Nothing was written.
    Unreadable,
    // The write test failed: the target, if it exists, is not a regular file with write
    // permission that opens for writing, or no file can be created beside it. Nothing was
    // written, the target is as it was.
    NotWritable,
    // Writing, syncing or renaming the new file failed after the write test had passed. The
    // target is as it was; the temporary file is gone.
    FailedAfterTest,
};

// Runs after the new text is written and synced to the temporary file, just before it replaces the
// target; a non-empty reason fails the save there (FailedAfterTest). Tests use it to make a save
// fail after its write test.
using BeforeReplaceHook = std::function<std::string()>;

// The whole save: loads the file into an INI store (an existing file that cannot be read is
// Unreadable), runs the write test, empties the store, writes the keys and puts the text in place
// through a temporary file in the same folder that is synced and renamed over the target. The
// target keeps its permission bits (and owner, where that can be set); a new file gets the mode an
// ordinary file creation gives (0666 less the umask). On Windows the temporary takes the target's
// place through ReplaceFileW, which keeps the old file's attributes and security. A symbolic link,
// also one whose file does not exist yet (on Windows only an existing one), is followed: the file
// it names is written, the link stays. A hard link is not:
// the new file takes the name, so other names of the old file keep the old text, which is
// accepted as the price of never writing the target in place. An empty name is NotWritable. On
// failure *error (if given) holds the reason with the path.
SaveResult TrySaveParameterFile(const std::string& fileName, const ParameterSet& set,
                                std::string* error, const BeforeReplaceHook& beforeReplace = {});

// The same, for callers that need only success or the reason.
bool SaveParameterFile(const std::string& fileName, const ParameterSet& set, std::string* error);

} // namespace varnello
