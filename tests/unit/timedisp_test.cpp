// The time read-out of control 516 for a step.
#include <gtest/gtest.h>

#include "unit.h"

namespace {

// Sets the total length and the number of steps, calls SetFramePoint and reads the text that the
// faked SetDlgItemText kept for control 516.
TEST(SetFramePoint, ShowsMinutesSecondsAndHundredthsOfTheStep)
{
    // The time is totMills * step / count, with fractions cut off, not rounded: 754321 * 9999 /
    // 10000 is 754245 ms, shown as 12:34.24. Minutes run on past 59, and a total of 0 shows
    // 0:00.00.
    struct {
        DWORD totMills, step;
        int16_t count;
        const char* text;
    } cases[] = {
        {180000, 0, 10000, "0:00.00"},     {180000, 5000, 10000, "1:30.00"},
        {180000, 9999, 10000, "2:59.98"},  {754321, 1, 10000, "0:00.07"},
        {754321, 9999, 10000, "12:34.24"}, {7200000, 9999, 10000, "119:59.28"},
        {0, 9999, 10000, "0:00.00"},       {9990000, 1, 10000, "0:00.99"},
        {60000, 5000, 10000, "0:30.00"},   {12000000, 5000, 10000, "100:00.00"},
        {2147483647, 5000, 10000, "17895:41.82"},  // a 64-bit product
        {1000, 32766, 32767, "0:00.99"},
    };
    for (auto& c : cases) {
        ResetProgramState();
        TotMills = c.totMills;
        iFrameCount = c.count;
        SetFramePoint(1, c.step);
        EXPECT_EQ(g_fake.dlgText[516], c.text) << c.totMills << " ms, step " << c.step;
    }
}

}  // namespace
