#include "lengths.h"

#include <win16ext.h>
#include <windows.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "settings.h"

namespace msnd {

namespace {

// The long sounds kept on disk at most; the oldest makes room for a new one.
constexpr int kKeptOnDisk = 32;
const char kSection[] = "Lengths";

}  // namespace

struct KnownLength::Entry {
    uint64_t fingerprint;
    int rateShift;
    char key[24];  // the file's key, empty for a preloaded copy
    Measured measured;
};

namespace {

KnownLength::Entry gMemory[8];
int gMemoryNext = 0;

uint64_t mix(uint64_t h, uint64_t v)
{
    for (int i = 0; i < 8; i++, v >>= 8) {
        h ^= v & 0xFF;
        h *= 1099511628211ull;  // FNV-1a
    }
    return h;
}

}  // namespace

KnownLength::KnownLength(SoundSource& src, const char* path, int rateShift)
    : fingerprint_(src.fingerprint()), rateShift_(rateShift)
{
    char host[1024];
    struct stat st;
    if (!path || path[0] == '!' || !W16HostPath(path, host, sizeof host) ||
        stat(host, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    // The file's identity and its last changes, beside the bytes sampled
    // by the fingerprint: a file rewritten in place gets a new key.
    uint64_t h = mix(fingerprint_, uint64_t(st.st_dev));
    h = mix(h, uint64_t(st.st_ino));
    h = mix(h, uint64_t(st.st_size));
    h = mix(h, uint64_t(st.st_mtim.tv_sec));
    h = mix(h, uint64_t(st.st_mtim.tv_nsec));
    h = mix(h, uint64_t(st.st_ctim.tv_sec));
    h = mix(h, uint64_t(st.st_ctim.tv_nsec));
    snprintf(key_, sizeof key_, "%016llX.%d", static_cast<unsigned long long>(h), rateShift);
    keptOnDisk_ = settingsFile()[0] && src.size() >= kLongSoundBytes;
}

bool KnownLength::same(const Entry& e) const
{
    return e.measured.frames > 0 && e.fingerprint == fingerprint_ && e.rateShift == rateShift_ &&
           strcmp(e.key, key_) == 0;
}

Measured KnownLength::measured() const
{
    for (const Entry& e : gMemory)
        if (same(e))
            return e.measured;
    Measured m;
    if (!keptOnDisk_)
        return m;
    // "frames first end count", as remember() writes it.
    char text[96];
    GetPrivateProfileString(kSection, key_, "", text, sizeof text, settingsFile());
    long long v[4];
    char extra;
    if (sscanf(text, "%lld %lld %lld %lld %c", &v[0], &v[1], &v[2], &v[3], &extra) == 4 &&
        v[0] > 0 && v[1] >= -1 && v[2] >= 0 && v[3] >= 0)
        m = {v[0], v[1], v[2], v[3]};
    return m;
}

void KnownLength::remember(const Measured& m) const
{
    if (m.frames <= 0)
        return;
    bool inMemory = false;
    for (const Entry& e : gMemory)
        inMemory |= same(e);
    if (!inMemory) {
        Entry& e = gMemory[gMemoryNext];
        e = {fingerprint_, rateShift_, "", m};
        lstrcpyn(e.key, key_, sizeof e.key);
        gMemoryNext = (gMemoryNext + 1) % int(sizeof gMemory / sizeof gMemory[0]);
    }
    if (!keptOnDisk_)
        return;
    char have[96];
    GetPrivateProfileString(kSection, key_, "", have, sizeof have, settingsFile());
    char text[96];
    snprintf(text, sizeof text, "%lld %lld %lld %lld", static_cast<long long>(m.frames),
             static_cast<long long>(m.first), static_cast<long long>(m.end),
             static_cast<long long>(m.count));
    if (strcmp(have, text) == 0)
        return;
    // New keys go to the end of the section: the first is the oldest, and
    // it makes room for the new one.
    char keys[kKeptOnDisk * 24 + 24];
    int n = int(GetPrivateProfileString(kSection, nullptr, "", keys, sizeof keys, settingsFile()));
    int count = 0;
    for (const char* k = keys; k < keys + n && *k; k += strlen(k) + 1)
        count++;
    if (count >= kKeptOnDisk)
        WritePrivateProfileString(kSection, keys, nullptr, settingsFile());
    WritePrivateProfileString(kSection, key_, text, settingsFile());
}

}  // namespace msnd
