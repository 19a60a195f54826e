// The RIFF WAVE form of a take: a 44-byte header of uncompressed PCM, then
// the samples. The header is written with no sound counted at the start and
// made to count what is there once a second and at the end, so that the
// file is a whole WAV at every moment but the one of its rewrite.
#include <string.h>

#include "vrec.h"

static WORD TakeRate;
static int16_t TakeChannels, TakeBits;

static void Put16(BYTE* p, WORD v)
{
    p[0] = (BYTE)v;
    p[1] = (BYTE)(v >> 8);
}

static void Put32(BYTE* p, DWORD v)
{
    Put16(p, (WORD)v);
    Put16(p + 2, (WORD)(v >> 16));
}

static void MakeHeader(BYTE* h, DWORD dataBytes)
{
    WORD align = (WORD)(TakeChannels * TakeBits / 8);
    memcpy(h, "RIFF", 4);
    Put32(h + 4, 36 + dataBytes + (dataBytes & 1));
    memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, 1); /* PCM */
    Put16(h + 22, (WORD)TakeChannels);
    Put32(h + 24, TakeRate);
    Put32(h + 28, (DWORD)TakeRate * align);
    Put16(h + 32, align);
    Put16(h + 34, (WORD)TakeBits);
    memcpy(h + 36, "data", 4);
    Put32(h + 40, dataBytes);
}

int16_t WavStart(HFILE hf, WORD rate, int16_t channels, int16_t bits)
{
    TakeRate = rate;
    TakeChannels = channels;
    TakeBits = bits;
    BYTE h[44];
    MakeHeader(h, 0);
    return CheckedWrite(hf, h, sizeof(h));
}

// Rewrites the header for dataBytes of sound, then goes back to the end.
int16_t WavHeader(HFILE hf, DWORD dataBytes)
{
    BYTE h[44];
    MakeHeader(h, dataBytes);
    LONG end = _llseek(hf, 0, 1);
    if (end == HFILE_ERROR || _llseek(hf, 0, 0) != 0)
        return 1;
    int16_t bad = CheckedWrite(hf, h, sizeof(h));
    if (_llseek(hf, end, 0) != end)
        bad = 1;
    return bad;
}
