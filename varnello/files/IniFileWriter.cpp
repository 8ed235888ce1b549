// WriteIniFile: the INI store's text through the safe writer.
#include "varnello/files/IniFileWriter.h"

#include "varnello/system/SafeFileWriter.h"

namespace varnello {

bool WriteIniFile(const IniStore& store, std::string* error) {
    SafeFileWriter writer(store.FileName());
    return writer.Prepare(error) && writer.Commit(store.Text(), error);
}

} // namespace varnello
