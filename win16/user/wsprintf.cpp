// wsprintf and wvsprintf with the platform's subset and widths: "%d", "%u",
// "%x" and "%c" take a 16-bit value (passed as an int), the "l" forms a
// 32-bit one; flags "-", "0" and "#", a width, a precision (the most
// characters of a "%s", the fewest digits of a number). The output never
// exceeds 1024 characters with its NUL.
#include <windows.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr int kLimit = 1024;

class Out {
public:
    explicit Out(char* buf) : buf_(buf) {}
    void put(char c)
    {
        if (len_ < kLimit - 1)
            buf_[len_++] = c;
    }
    void put(const char* s, int n)
    {
        for (int i = 0; i < n; ++i)
            put(s[i]);
    }
    void pad(char c, int n)
    {
        for (int i = 0; i < n; ++i)
            put(c);
    }
    int finish()
    {
        buf_[len_] = '\0';
        return len_;
    }

private:
    char* buf_;
    int len_ = 0;
};

struct Conversion {
    bool left = false, zero = false, alt = false, isLong = false;
    int width = 0;
    int precision = -1;
};

// One field: `prefix` ("-", "0x") then `body`, padded to the width.
void field(Out& out, const Conversion& s, const char* prefix, const char* body, int bodyLen, bool numeric)
{
    int plen = int(std::strlen(prefix));
    int zeros = 0;
    if (numeric && s.precision > bodyLen)
        zeros = s.precision - bodyLen;
    int total = plen + zeros + bodyLen;
    int padLen = s.width > total ? s.width - total : 0;
    if (s.left) {
        out.put(prefix, plen);
        out.pad('0', zeros);
        out.put(body, bodyLen);
        out.pad(' ', padLen);
    } else if (s.zero && numeric && s.precision < 0) {
        out.put(prefix, plen);
        out.pad('0', padLen + zeros);
        out.put(body, bodyLen);
    } else {
        out.pad(' ', padLen);
        out.put(prefix, plen);
        out.pad('0', zeros);
        out.put(body, bodyLen);
    }
}

// A decimal count in a format, held below the output limit.
int number(const char*& p)
{
    int n = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (n < kLimit)
            n = n * 10 + (*p - '0');
    return n;
}

int digits(char* end, uint32_t v, unsigned base, bool upper)
{
    const char* d = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char* p = end;
    do {
        *--p = d[v % base];
        v /= base;
    } while (v);
    return int(end - p);
}

}  // namespace

W16API int WINAPI wvsprintf(LPSTR buf, LPCSTR fmt, va_list args)
{
    if (!buf)
        return 0;
    Out out(buf);
    if (!fmt)
        return out.finish();
    va_list ap;
    va_copy(ap, args);
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') {
            out.put(*p);
            continue;
        }
        const char* start = p++;
        Conversion s;
        for (;; ++p) {
            if (*p == '-')
                s.left = true;
            else if (*p == '0')
                s.zero = true;
            else if (*p == '#')
                s.alt = true;
            else
                break;
        }
        s.width = number(p);
        if (*p == '.')
            s.precision = number(++p);
        if (*p == 'l' || *p == 'L') {
            s.isLong = true;
            ++p;
        }
        char num[16];
        char* end = num + sizeof num;
        switch (*p) {
        case 'd':
        case 'i': {
            int32_t v = s.isLong ? int32_t(va_arg(ap, int)) : int16_t(va_arg(ap, int));
            uint32_t mag = v < 0 ? uint32_t(0) - uint32_t(v) : uint32_t(v);
            int n = digits(end, mag, 10, false);
            field(out, s, v < 0 ? "-" : "", end - n, n, true);
            break;
        }
        case 'u': {
            uint32_t v = s.isLong ? uint32_t(va_arg(ap, int)) : uint16_t(va_arg(ap, int));
            int n = digits(end, v, 10, false);
            field(out, s, "", end - n, n, true);
            break;
        }
        case 'x':
        case 'X': {
            uint32_t v = s.isLong ? uint32_t(va_arg(ap, int)) : uint16_t(va_arg(ap, int));
            int n = digits(end, v, 16, *p == 'X');
            field(out, s, s.alt && v ? (*p == 'X' ? "0X" : "0x") : "", end - n, n, true);
            break;
        }
        case 'c': {
            char c = char(va_arg(ap, int));
            field(out, s, "", &c, 1, false);
            break;
        }
        case 's': {
            const char* str = va_arg(ap, const char*);
            if (!str)
                str = "(null)";
            int n = 0;
            while (str[n] && (s.precision < 0 || n < s.precision) && n < kLimit)
                ++n;
            field(out, s, "", str, n, false);
            break;
        }
        case '\0':
            // A lone "%" at the end: written as it stands.
            out.put(start, int(p - start));
            --p;
            break;
        default:
            // Not a conversion: the character itself, as the platform does.
            out.put(*p);
            break;
        }
    }
    va_end(ap);
    return out.finish();
}

W16API int WINAPI wsprintf(LPSTR buf, LPCSTR fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = wvsprintf(buf, fmt, ap);
    va_end(ap);
    return n;
}
