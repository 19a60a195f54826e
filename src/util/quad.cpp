// Unsigned 64-bit arithmetic on pairs of 32-bit halves (high, low).
#include "app/maudio.h"

void QuadLShift(DWORD* a1, DWORD* a2)
{
    *a1 <<= 1;
    if (*a2 & 0x80000000UL)
        *a1 |= 1;
    *a2 <<= 1;
}

void QuadRShift(DWORD* a1, DWORD* a2)
{
    *a2 >>= 1;
    if (*a1 & 1)
        *a2 |= 0x80000000UL;
    *a1 >>= 1;
}

void QuadSub(DWORD* a1, DWORD* a2, DWORD* b1, DWORD* b2)
{
    if (*b2 > *a2)
        *a1 -= 1;
    *a2 -= *b2;
    *a1 -= *b1;
}

int16_t QuadGT(DWORD a1, DWORD a2, DWORD b1, DWORD b2)
{
    if (a1 != b1)
        return a1 > b1 ? 1 : 0;
    return a2 > b2 ? 1 : 0;
}

void QuadMul(DWORD a, DWORD b, DWORD* h, DWORD* l)
{
    DWORD mask = 1, sh = 0, sl = b;
    *l = 0;
    *h = 0;
    while (mask != 0 && mask <= a) {
        if (a & mask) {
            *l += sl;
            DWORD carry = *l < sl ? 1 : 0;
            *h += sh + carry;
        }
        mask <<= 1;
        QuadLShift(&sh, &sl);
    }
}

// The quotient when it is below 2^31, else 0. A zero divisor and a dividend
// of 2^63 or more also give 0: the alignment below would never end for them.
DWORD QuadDiv(DWORD ha, DWORD la, DWORD hb, DWORD lb)
{
    if ((hb == 0 && lb == 0) || (ha & 0x80000000UL))
        return 0;
    DWORD mask = 1, out = 0;
    while (!QuadGT(hb, lb, ha, la)) {
        QuadLShift(&hb, &lb);
        mask <<= 1;
    }
    QuadRShift(&hb, &lb);
    mask >>= 1;
    while (mask != 0) {
        if (!QuadGT(hb, lb, ha, la)) {
            out |= mask;
            QuadSub(&ha, &la, &hb, &lb);
        }
        QuadRShift(&hb, &lb);
        mask >>= 1;
    }
    return out;
}
