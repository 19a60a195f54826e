// The one way the layer replaces a file it rewrites whole (settings files,
// driver INIs): atomically for a regular file, in place for a character
// device such as /dev/null, and never for anything else.
#pragma once

#include <string>

namespace win16 {

enum class ReplaceResult {
    kReplaced,  // a regular file (or a new one) renamed into place
    kInPlace,   // written into a character device
    kRefused,   // not a file we may replace (FIFO, socket, folder, block device); errno set
    kFailed,    // the write failed; errno set, the old file untouched
};

// Writes `data` as the whole content of `host`. A symbolic link is followed:
// the file it names is replaced, the link stays. A regular file gets a
// temporary file beside it ("NAME.<pid>.XXXXXX"), synced and renamed over
// it; temporary files of that form whose writer is gone are removed first.
ReplaceResult replaceFile(const std::string& host, const std::string& data);

}  // namespace win16
