// What passes between the layer and its tags library, libwin16tags.so: plain
// C data, as the two carry C++ runtimes of their own.
#pragma once

#define WIN16_TAGS_LIBRARY "libwin16tags.so"
#define WIN16_TAGS_ENTRY "win16ReadTags"

// The texts in UTF-8, each cut to fit its buffer; empty where the file has
// none. `art` is the host path of the cover written into the cover folder.
struct Win16Tags {
    char title[512];
    char artist[512];
    char album[512];
    int trackNumber;  // 0: none
    char art[4096];
};

// Reads the plain file at `hostPath` with TagLib; an embedded cover is
// written once into `coverDir`. Returns 0 where TagLib could not read it.
typedef int (*Win16ReadTagsFn)(const char* hostPath, const char* coverDir, Win16Tags* out);
