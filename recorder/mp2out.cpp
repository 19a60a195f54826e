// The MPEG Layer II form of a take, encoded by libtwolame: 192 kbit/s at
// 44100 Hz, 160 kbit/s (the most MPEG-2 allows) at 22050 Hz. Each encoded
// frame stands on its own, so the file plays up to its last whole frame at
// every moment.
// windows.h first: twolame.h defines TRUE and FALSE only where they are not.
#include "vrec.h"

#include <twolame.h>

#define ENCODE_FRAMES 1152 /* one frame's samples per call */

static twolame_options* Encoder;
static int16_t EncChannels;
// What one call can give: the encoder asks for 1.25 bytes a sample and 7200.
static BYTE Encoded[ENCODE_FRAMES * 2 * 5 / 4 + 7200];

// twolame_close frees the encoder but leaves the caller's pointer as it
// was: without clearing it here the next take would free it again.
static void CloseEncoder(void)
{
    if (Encoder == NULL)
        return;
    twolame_close(&Encoder);
    Encoder = NULL;
}

int16_t Mp2Start(WORD rate, int16_t channels)
{
    CloseEncoder();
    Encoder = twolame_init();
    if (Encoder == NULL)
        return 1;
    EncChannels = channels;
    twolame_set_num_channels(Encoder, channels);
    twolame_set_in_samplerate(Encoder, rate);
    twolame_set_out_samplerate(Encoder, rate);
    twolame_set_mode(Encoder, channels == 1 ? TWOLAME_MONO : TWOLAME_STEREO);
    twolame_set_bitrate(Encoder, rate >= 32000 ? 192 : 160);
    if (twolame_init_params(Encoder) != 0) {
        CloseEncoder();
        return 1;
    }
    return 0;
}

int16_t Mp2Encode(HFILE hf, const int16_t* pcm, DWORD frames)
{
    if (Encoder == NULL)
        return 1;
    while (frames > 0) {
        DWORD n = frames < ENCODE_FRAMES ? frames : ENCODE_FRAMES;
        int bytes = twolame_encode_buffer_interleaved(Encoder, (short*)pcm, (int)n, Encoded,
                                                      (int)sizeof(Encoded));
        if (bytes < 0 || CheckedWrite(hf, Encoded, (DWORD)bytes) != 0)
            return 1;
        pcm += n * EncChannels;
        frames -= n;
    }
    return 0;
}

// The last frame, padded with silence.
int16_t Mp2Finish(HFILE hf)
{
    if (Encoder == NULL)
        return 0;
    int bytes = twolame_encode_flush(Encoder, Encoded, (int)sizeof(Encoded));
    int16_t bad = bytes < 0 || CheckedWrite(hf, Encoded, (DWORD)bytes) != 0;
    CloseEncoder();
    return bad;
}
