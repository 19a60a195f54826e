// 64-bit arithmetic on 32-bit halves, against its edge cases and native
// 64-bit arithmetic.
#include <gtest/gtest.h>

#include <random>

#include "unit.h"

namespace {

// Checks the Quad routines, which handle a 64-bit number as two DWORDs, high half first. Mul and
// Div join and split the halves so that results can be compared with native uint64_t arithmetic.
// Fixed edge cases come first, then random operands, for which NativeDiv states the expected
// quotient.
const uint64_t k2_31 = 1ull << 31, k2_32 = 1ull << 32;

uint64_t Mul(DWORD a, DWORD b)
{
    // Starting from 7 reveals a half that QuadMul fails to write, which a start from 0 could hide.
    DWORD h = 7, l = 7;
    QuadMul(a, b, &h, &l);
    return ((uint64_t)h << 32) | l;
}

DWORD Div(uint64_t a, uint64_t b)
{
    return QuadDiv((DWORD)(a >> 32), (DWORD)a, (DWORD)(b >> 32), (DWORD)b);
}

// What QuadDiv promises: the quotient below 2^31, else 0.
DWORD NativeDiv(uint64_t a, uint64_t b)
{
    // A zero divisor and a dividend with its top bit set both give 0. That is why ~0 / ~0 is 0 in
    // the table below and not 1.
    if (b == 0 || a >= (1ull << 63))
        return 0;
    uint64_t q = a / b;
    return q >= k2_31 ? 0 : (DWORD)q;
}

TEST(Quad, MulEdgeCases)
{
    EXPECT_EQ(Mul(0, 123456), 0u);
    // (2^32 - 1)^2 is 2^64 - 2^33 + 1: high half FFFFFFFE, low half 1.
    EXPECT_EQ(Mul(0xFFFFFFFF, 0xFFFFFFFF), ((k2_32 - 2) << 32) | 1);
    EXPECT_EQ(Mul((DWORD)k2_31, 2), k2_32);
    EXPECT_EQ(Mul(9999, 7200000), 9999ull * 7200000);
}

TEST(Quad, DivEdgeCases)
{
    struct {
        uint64_t a, b;
        DWORD q;
    } cases[] = {
        {5, 5, 1},       {10, 5, 2},     {11, 5, 2},     {4, 5, 0},
        {0, 7, 0},       {30, 10, 3},    {k2_31 - 1, 1, (DWORD)(k2_31 - 1)},
        {k2_31, 1, 0},   {1ull << 40, 3, 0},
        {99, 0, 0},                       // zero divisor: no hang
        {1ull << 63, 1ull << 40, 0},      // dividend of 2^63: no hang
        {~0ull, 3, 0},   {~0ull, ~0ull, 0},
    };
    for (auto& c : cases)
        EXPECT_EQ(Div(c.a, c.b), c.q) << c.a << " / " << c.b;
}

TEST(Quad, GtSubAndShifts)
{
    EXPECT_EQ(QuadGT(3, 4, 3, 4), 0);
    EXPECT_EQ(QuadGT(1, 0, 0, 0xFFFFFFFF), 1);
    // The high halves are equal, so the low ones decide, as unsigned numbers: 7FFFFFFF is below
    // 80000000.
    EXPECT_EQ(QuadGT(5, (DWORD)k2_31 - 1, 5, (DWORD)k2_31), 0);
    EXPECT_EQ(QuadGT(5, (DWORD)k2_31, 5, (DWORD)k2_31 - 1), 1);

    // 0 - 1 wraps to all ones in both halves, and the second operand must stay unchanged. The next
    // case, 2^32 - 1, needs a borrow from the high half.
    DWORD a1 = 0, a2 = 0, b1 = 0, b2 = 1;
    QuadSub(&a1, &a2, &b1, &b2);
    EXPECT_EQ(a1, 0xFFFFFFFFu);
    EXPECT_EQ(a2, 0xFFFFFFFFu);
    EXPECT_EQ(b1, 0u);
    EXPECT_EQ(b2, 1u);
    a1 = 1, a2 = 0;
    QuadSub(&a1, &a2, &b1, &b2);
    EXPECT_EQ(a1, 0u);
    EXPECT_EQ(a2, 0xFFFFFFFFu);

    // Shifts move by one bit, and that bit has to cross between the halves: 2^31 shifted left
    // becomes high 1, low 0. A bit pushed out at either end is lost.
    struct {
        DWORD h, l, lh, ll, rh, rl;
    } shifts[] = {{(DWORD)k2_31, 0, 0, 0, 0x40000000, 0},
                  {0, (DWORD)k2_31, 1, 0, 0, 0x40000000},
                  {1, 0, 2, 0, 0, (DWORD)k2_31},
                  {0, 1, 0, 2, 0, 0}};
    for (auto& s : shifts) {
        DWORD h = s.h, l = s.l;
        QuadLShift(&h, &l);
        EXPECT_EQ(h, s.lh);
        EXPECT_EQ(l, s.ll);
        h = s.h, l = s.l;
        QuadRShift(&h, &l);
        EXPECT_EQ(h, s.rh);
        EXPECT_EQ(l, s.rl);
    }
}

TEST(Quad, AgreesWithNativeArithmeticOnRandomOperands)
{
    // The fixed seed repeats the same operands on every run, so a failure can be reproduced.
    std::mt19937_64 rng(20240601);
    for (int i = 0; i < 20000; i++) {
        DWORD a = (DWORD)rng(), b = (DWORD)rng();
        if (i % 3 == 0)
            a >>= rng() % 32;
        ASSERT_EQ(Mul(a, b), (uint64_t)a * b) << a << " * " << b;

        // Shifting by 0 to 63 bits gives operands of all lengths; unshifted ones would nearly
        // always be huge and their quotients tiny.
        uint64_t x = rng() >> (rng() % 64), y = rng() >> (rng() % 64);
        ASSERT_EQ(Div(x, y), NativeDiv(x, y)) << x << " / " << y;

        DWORD h1 = (DWORD)(x >> 32), l1 = (DWORD)x, h2 = (DWORD)(y >> 32), l2 = (DWORD)y;
        ASSERT_EQ(QuadGT(h1, l1, h2, l2), x > y ? 1 : 0);
        // Comes last because it overwrites h1 and l1. When x is below y, both sides wrap modulo
        // 2^64 and still agree.
        QuadSub(&h1, &l1, &h2, &l2);
        ASSERT_EQ(((uint64_t)h1 << 32) | l1, x - y);
    }
}

}  // namespace
