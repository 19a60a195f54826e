// What a media widget shows of a sound file besides its state: the tags in
// the file (ID3v1, ID3v2.2 to 2.4 and APE in MPEG audio, RIFF INFO and ID3v2
// in WAV), read with TagLib, and its cover.
#pragma once

#include <string>

namespace win16::user {

struct MediaTags {
    std::string title;   // the tag's, else the host name without its extension
    std::string artist, album;
    int trackNumber = 0;  // 0: none
    std::string artPath;  // the cover as a host file; empty: none
};

// Reads the file at `hostPath`, read-only. An embedded cover is written once
// into `coverDir` (a private folder), named by its bytes; without one, a
// cover.jpg or folder.jpg beside the file is taken. A file TagLib cannot
// read still has its title.
MediaTags readMediaTags(const std::string& hostPath, const std::string& coverDir);

}  // namespace win16::user
