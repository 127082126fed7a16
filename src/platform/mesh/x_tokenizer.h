// Tokenizers for the two .x encodings, with one interface so the data-object
// parser (x_read.cpp) is written once as a template over them.
//
// Method: the text lexer scans bytes in place (no per-token allocation); words,
// strings and GUIDs come out as views into the input. Numbers are read as a
// stream: separators (';' and ',') between members are skipped, which is what
// lets a reader ignore how an exporter punctuated nested structures. The binary
// lexer keeps the current integer or float list open across calls, because one
// list token may carry the numbers of several consecutive members.
//
// Invariants: no read ever goes past `end`; every count read from the input is
// checked against the bytes left before it is trusted. numberCapacity() is an
// upper bound on how many numbers the rest of the input can still hold, so the
// parser can reject a count before allocating for it.
//
// Degenerate input: any malformed or truncated token makes the call return false
// and leaves a short reason in error(); the lexers never throw or abort.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace plat {
namespace xfile {

// Token classes the parser distinguishes.
enum class Tok : uint8_t {
    End,        // no more input
    Name,       // identifier or object name
    String,     // quoted string (text) or string token (binary)
    Guid,       // <...> (text) or guid token (binary)
    OBrace,
    CBrace,
    Number,     // integer or float (or a pending binary list)
    Separator,  // ';' or ','
    Template,   // the keyword "template"
    Other,      // anything else (brackets, type keywords, stray characters)
};

// Binary token ids as stored in the file.
enum : uint16_t {
    kBinName = 1,
    kBinString = 2,
    kBinInteger = 3,
    kBinGuid = 5,
    kBinIntList = 6,
    kBinFloatList = 7,
    kBinOBrace = 10,
    kBinCBrace = 11,
    kBinOParen = 12,
    kBinCParen = 13,
    kBinOBracket = 14,
    kBinCBracket = 15,
    kBinOAngle = 16,
    kBinCAngle = 17,
    kBinDot = 18,
    kBinComma = 19,
    kBinSemicolon = 20,
    kBinTemplate = 31,
    kBinWord = 40,
    kBinDword = 41,
    kBinFloat = 42,
    kBinDouble = 43,
    kBinChar = 44,
    kBinUChar = 45,
    kBinSWord = 46,
    kBinSDword = 47,
    kBinVoid = 48,
    kBinLpstr = 49,
    kBinUnicode = 50,
    kBinCString = 51,
    kBinArray = 52,
};

// What the 16-byte file header says.
struct XHeader {
    bool binary = false;
    bool compressed = false;
    bool doubles = false;  // "0064": binary float lists hold 8-byte doubles
};

// Parses "xof 0302txt 0032" and its variants; false with a reason otherwise.
bool parseXHeader(const uint8_t* data, size_t size, XHeader& header, std::string& error);

// Case-insensitive comparison of an identifier with a known template name.
inline bool sameName(std::string_view a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Character classes of the text lexer, one table lookup per byte.
enum : uint8_t { kChSpace = 1, kChSeparator = 2, kChDelimiter = 4, kChDigit = 8, kChCommentStart = 16 };
struct CharClasses {
    uint8_t c[256] = {};
    constexpr CharClasses() {
        for (int i = '0'; i <= '9'; ++i) c[i] = kChDigit;
        c[int(' ')] = c[int('\t')] = c[int('\r')] = c[int('\n')] = kChSpace | kChDelimiter;
        c[int(';')] = c[int(',')] = kChSeparator | kChDelimiter;
        const char* delims = "{}\"<>[]()";
        for (const char* d = delims; *d; ++d) c[int(*d)] = kChDelimiter;
        c[int('#')] = c[int('/')] = kChCommentStart;
    }
};
inline constexpr CharClasses kCharClasses{};

// Powers of ten that doubles hold exactly (Clinger's fast path).
inline constexpr double kExactPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// 10^-k rounded to double, for the multiply that stands in for a division.
inline constexpr double kRecipPow10[23] = {1e-0,  1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                           1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                                           1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22};

inline constexpr uint64_t kPow10U[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// Appends the run of decimal digits at q to m (m = m * 10^n + digits), eight
// at a time: a word is tested for digit bytes and converted with a few
// multiplies, so the length of a number costs no unpredictable branch per
// digit. Stops after the run or once `digits` would pass `maxDigits` (the
// caller then sees digits > maxDigits). Leading zeros count as digits.
inline const char* appendDigits(const char* q, const char* end, uint64_t& m, int& digits, int maxDigits) {
    while (end - q >= 8) {
        uint64_t w;
        std::memcpy(&w, q, 8);
        uint64_t a = w - 0x3030303030303030ull;
        uint64_t nondigit = (a | (w + 0x4646464646464646ull) | w) & 0x8080808080808080ull;
        int n = nondigit ? __builtin_ctzll(nondigit) >> 3 : 8;
        if (n == 0) return q;
        if (digits + n > maxDigits) {
            digits += n;
            return q;
        }
        uint64_t v = n == 8 ? a : a << (8 * (8 - n));  // later bytes fall off; leading zero bytes
        v = v * 10 + (v >> 8);
        v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
             (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >> 32;
        m = m * kPow10U[n] + v;
        digits += n;
        q += n;
        if (n < 8) return q;
    }
    while (q < end && unsigned(*q - '0') < 10u) {
        if (++digits > maxDigits) return q;
        m = m * 10 + uint32_t(*q++ - '0');
    }
    return q;
}

// ---------------------------------------------------------------------------
class TextLexer {
public:
    TextLexer(const uint8_t* data, size_t size)
        : begin_(reinterpret_cast<const char*>(data)), p_(begin_), end_(begin_ + size) {}

    const std::string& error() const { return error_; }
    // "line N" of the current position, for messages.
    std::string where() const {
        size_t line = 1;
        for (const char* q = begin_; q < p_ && q < end_; ++q) line += (*q == '\n');
        return "line " + std::to_string(line);
    }

    // Upper bound of numbers left: each needs a digit and a separator, except
    // the last.
    size_t numberCapacity() const { return size_t(end_ - p_) / 2 + 1; }

    // A run of triangle faces "3; a, b, c;" read straight into out (3 indices a
    // face): stops before the first face that is not a triangle of short
    // numbers, or at maxFaces. Returns the faces consumed.
    size_t readTriangles(uint32_t* out, size_t maxFaces) {
        const char* q = p_;
        const char* const end = end_;
        size_t n = 0;
        while (n < maxFaces) {
            const char* face = skipSeparatorsAt(q, end);
            uint32_t k, a, b, c;
            const char* r = face;
            if (!quickU32At(r, end, k) || k != 3) break;
            r = skipSeparatorsAt(r, end);
            if (!quickU32At(r, end, a)) break;
            r = skipSeparatorsAt(r, end);
            if (!quickU32At(r, end, b)) break;
            r = skipSeparatorsAt(r, end);
            if (!quickU32At(r, end, c)) break;
            out[n * 3] = a, out[n * 3 + 1] = b, out[n * 3 + 2] = c;
            q = r;
            ++n;
        }
        p_ = q;
        return n;
    }

    Tok peek() {
        skipSpace();
        if (p_ >= end_) return Tok::End;
        char c = *p_;
        switch (c) {
            case '{': return Tok::OBrace;
            case '}': return Tok::CBrace;
            case ';':
            case ',': return Tok::Separator;
            case '"': return Tok::String;
            case '<': return Tok::Guid;
            default: break;
        }
        if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') return Tok::Number;
        if (isWordChar(c)) {
            const char* q = p_;
            while (q < end_ && isWordChar(*q)) ++q;
            if (q - p_ == 8 && std::memcmp(p_, "template", 8) == 0) return Tok::Template;
            return Tok::Name;
        }
        return Tok::Other;
    }

    // Consumes one token of any kind.
    bool skipToken() {
        Tok t = peek();
        switch (t) {
            case Tok::End: return fail("unexpected end of file");
            case Tok::String: {
                std::string dummy;
                return readString(dummy);
            }
            case Tok::Guid: return skipGuid();
            case Tok::Name:
            case Tok::Template:
            case Tok::Number: {
                const char* q = p_;
                while (p_ < end_ && !isDelimiter(*p_)) ++p_;
                if (p_ == q) ++p_;
                return true;
            }
            default: ++p_; return true;
        }
    }

    // Any run of non-delimiter characters: identifiers, and object names that
    // exporters sometimes start with a digit.
    bool readWord(std::string_view& out) {
        skipSpace();
        const char* q = p_;
        while (p_ < end_ && !isDelimiter(*p_)) ++p_;
        if (p_ == q) return fail("expected a name");
        out = std::string_view(q, size_t(p_ - q));
        return true;
    }
    bool readName(std::string_view& out) { return readWord(out); }

    // The optional name between an object's identifier and its '{'.
    bool readOptionalName(std::string_view& out) {
        out = {};
        skipSpace();
        if (p_ < end_ && *p_ != '{' && *p_ != '<' && !isDelimiter(*p_)) return readWord(out);
        return true;
    }

    bool skipGuid() {
        skipSpace();
        if (p_ >= end_ || *p_ != '<') return fail("expected a GUID");
        const char* q = static_cast<const char*>(std::memchr(p_, '>', size_t(end_ - p_)));
        if (!q) return fail("unterminated GUID");
        p_ = q + 1;
        return true;
    }

    // A quoted string. "\\" and "\"" stand for one backslash and one quote; any
    // other backslash is kept as written, so Windows paths with single
    // backslashes read unchanged.
    bool readString(std::string& out) {
        skipSeparators();
        if (p_ >= end_ || *p_ != '"') return fail("expected a string");
        ++p_;
        out.clear();
        while (p_ < end_ && *p_ != '"') {
            if (*p_ == '\\' && p_ + 1 < end_ && (p_[1] == '\\' || p_[1] == '"')) {
                out.push_back(p_[1]);
                p_ += 2;
            } else {
                out.push_back(*p_++);
            }
        }
        if (p_ >= end_) return fail("unterminated string");
        ++p_;
        return true;
    }

    bool expect(Tok t) {
        Tok got = peek();
        if (got != t) return fail(t == Tok::OBrace ? "expected '{'" : "expected '}'");
        ++p_;
        return true;
    }

    // After a '{' has been consumed: skips everything up to and including the
    // matching '}'. Iterative, so nesting depth costs no stack.
    bool skipBody() {
        size_t depth = 1;
        while (p_ < end_) {
            char c = *p_;
            if (c == '"') {
                std::string dummy;
                if (!readString(dummy)) return false;
                continue;
            }
            if (c == '/' && p_ + 1 < end_ && p_[1] == '/') {
                skipLine();
                continue;
            }
            if (c == '#') {
                skipLine();
                continue;
            }
            ++p_;
            if (c == '{') ++depth;
            else if (c == '}' && --depth == 0) return true;
        }
        return fail("unexpected end of file inside an object");
    }

    bool readU32(uint32_t& v) {
        skipSeparators();
        if (quickU32At(p_, end_, v)) return true;
        uint64_t acc = 0;
        int digits = 0;
        const char* q = appendDigits(p_, end_, acc, digits, 19);
        if (digits == 0) return fail(p_ >= end_ ? "unexpected end of file" : "expected an integer");
        if (digits > 19 || acc > 0xFFFFFFFFull) return fail("integer out of range");
        p_ = q;
        if (p_ < end_ && !(kCharClasses.c[uint8_t(*p_)] & kChDelimiter)) return fail("malformed integer");
        v = uint32_t(acc);
        return true;
    }

    bool readF32(float& v) {
        skipSeparators();
        if (p_ >= end_) return fail("unexpected end of file");
        if (fastFloatAt(p_, end_, v)) return true;
        const char* q = p_;
        if (*q == '+') ++q;
        auto r = std::from_chars(q, end_, v, std::chars_format::general);
        if (r.ec == std::errc::result_out_of_range) {
            // from_chars leaves v untouched on overflow; give the rounded value.
            double d = 0;
            std::from_chars(q, end_, d, std::chars_format::general);
            v = float(d);
        } else if (r.ec != std::errc()) {
            return fail("expected a number");
        }
        p_ = r.ptr;
        if (p_ < end_ && *p_ == '#') {
            // Old Windows runtimes print "1.#QNAN0", "-1.#IND00", "1.#INF00".
            bool inf = (end_ - p_ >= 4 && std::memcmp(p_, "#INF", 4) == 0);
            bool neg = std::signbit(v);
            v = inf ? std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
            if (neg) v = -v;
            ++p_;
            while (p_ < end_ && !isDelimiter(*p_)) ++p_;
        }
        if (p_ < end_ && !isDelimiter(*p_)) return fail("malformed number");
        return true;
    }

    // Runs of numbers keep the cursor in a local (a store through p_ after every
    // character would otherwise be repeated); anything the quick paths do not
    // take goes through readF32 / readU32 with their full rules and messages.
    bool readF32s(float* out, size_t n) {
        const char* q = p_;
        const char* const end = end_;
        for (size_t i = 0; i < n; ++i) {
            q = skipSeparatorsAt(q, end);
            if (q < end && fastFloatAt(q, end, out[i])) continue;
            p_ = q;
            if (!readF32(out[i])) return false;
            q = p_;
        }
        p_ = q;
        return true;
    }
    bool readU32s(uint32_t* out, size_t n) {
        const char* q = p_;
        const char* const end = end_;
        for (size_t i = 0; i < n; ++i) {
            q = skipSeparatorsAt(q, end);
            if (quickU32At(q, end, out[i])) continue;
            p_ = q;
            if (!readU32(out[i])) return false;
            q = p_;
        }
        p_ = q;
        return true;
    }

    // Text has no pending list.
    void dropPendingNumbers() {}

private:
    // Decimal to float for the common case, exactly: up to 19 significant
    // digits and a power of ten within 10^+-22 make a correctly rounded double
    // (one IEEE multiply or divide of exact operands); that double rounds to the
    // same float as the decimal unless it sits exactly on a midpoint between two
    // floats or outside the normal float range, which go to from_chars instead.
    // Returns false (consuming nothing) whenever it cannot decide.
    static bool fastFloatAt(const char*& p, const char* end, float& v) {
        const char* q = p;
        bool neg = false;
        if (*q == '-' || *q == '+') neg = *q++ == '-';
        uint64_t m = 0;
        int digits = 0, exp10 = 0;
        const char* start = q;
        q = appendDigits(q, end, m, digits, 19);
        if (digits > 19) return false;
        bool any = q != start;
        if (q < end && *q == '.') {
            ++q;
            const char* frac = q;
            q = appendDigits(q, end, m, digits, 19);
            if (digits > 19) return false;
            exp10 -= int(q - frac);
            any |= q != frac;
        }
        if (!any) return false;
        if (q < end && (*q == 'e' || *q == 'E')) {
            ++q;
            bool eneg = false;
            if (q < end && (*q == '-' || *q == '+')) eneg = *q++ == '-';
            int e = 0, n = 0;
            while (q < end && (kCharClasses.c[uint8_t(*q)] & kChDigit) && n < 5) e = e * 10 + (*q++ - '0'), ++n;
            if (n == 0 || n == 5) return false;
            exp10 += eneg ? -e : e;
        }
        if (q < end && !(kCharClasses.c[uint8_t(*q)] & kChDelimiter)) return false;
        float f;
        if (m == 0) {
            f = 0.0f;
        } else {
            if (m > (uint64_t(1) << 53) || exp10 < -22 || exp10 > 22) return false;
            // A multiply by the rounded reciprocal instead of the exact division:
            // it lands within a few double ulps of the decimal, which decides the
            // float the same way unless the decimal is that close to a midpoint
            // between two floats; those (about one in 10^7) take the division.
            double d;
            if (exp10 >= 0) {
                d = double(m) * kExactPow10[exp10];
            } else {
                d = double(m) * kRecipPow10[-exp10];
                uint64_t bits;
                std::memcpy(&bits, &d, 8);
                uint32_t low = uint32_t(bits & 0x1FFFFFFFu);
                if (low - 0x10000000u + 8u <= 16u) d = double(m) / kExactPow10[-exp10];
            }
            if (d < 1.1754943508222875e-38 || d > 3.4028234663852886e+38) return false;
            uint64_t bits;
            std::memcpy(&bits, &d, 8);
            if ((bits & 0x1FFFFFFFu) == 0x10000000u) return false;  // on a float midpoint
            f = float(d);
        }
        v = neg ? -f : f;
        p = q;
        return true;
    }

    // Up to 9 digits followed by a delimiter (they cannot overflow); false,
    // consuming nothing, for anything else.
    static bool quickU32At(const char*& p, const char* end, uint32_t& v) {
        const char* q = p;
        uint32_t acc = 0;
        int n = 0;
        for (; q < end && n < 10; ++q, ++n) {
            unsigned d = unsigned(uint8_t(*q)) - '0';
            if (d > 9) break;
            acc = acc * 10 + d;
        }
        if (n == 0 || n == 10 || (q < end && !(kCharClasses.c[uint8_t(*q)] & kChDelimiter))) return false;
        p = q;
        v = acc;
        return true;
    }

    static const char* skipSeparatorsAt(const char* q, const char* end) {
        while (q < end) {
            uint8_t k = kCharClasses.c[uint8_t(*q)];
            if (k & (kChSpace | kChSeparator)) {
                ++q;
            } else if ((k & kChCommentStart) && (*q == '#' || (q + 1 < end && q[1] == '/'))) {
                while (q < end && *q != '\n') ++q;
            } else {
                break;
            }
        }
        return q;
    }

    static bool isWordChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == '.' || (unsigned char)c >= 0x80;
    }
    static bool isDelimiter(char c) { return kCharClasses.c[uint8_t(c)] & kChDelimiter; }
    void skipLine() {
        while (p_ < end_ && *p_ != '\n') ++p_;
    }
    void skipSpace() {
        while (p_ < end_) {
            uint8_t k = kCharClasses.c[uint8_t(*p_)];
            if (k & kChSpace) ++p_;
            else if ((k & kChCommentStart) && (*p_ == '#' || (p_ + 1 < end_ && p_[1] == '/'))) skipLine();
            else break;
        }
    }
    void skipSeparators() { p_ = skipSeparatorsAt(p_, end_); }
    bool fail(const char* why) {
        error_ = why;
        return false;
    }

    const char* begin_;
    const char* p_;
    const char* end_;
    std::string error_;
};

// ---------------------------------------------------------------------------
class BinaryLexer {
public:
    BinaryLexer(const uint8_t* data, size_t size, bool doubles)
        : begin_(data), p_(data), end_(data + size), doubles_(doubles) {}

    const std::string& error() const { return error_; }
    std::string where() const { return "byte " + std::to_string(size_t(p_ - begin_) + 16); }

    // Numbers left in the open list plus what the remaining bytes could hold at
    // four bytes each.
    size_t numberCapacity() const { return listLeft_ + size_t(end_ - p_) / 4; }

    // A run of triangle faces "3, a, b, c" at the head of the pending integer
    // list, copied straight into out (3 indices a face): stops at a face with
    // another corner count, at maxFaces, or where the list ends (a face split
    // over two lists goes the ordinary way). Returns the faces consumed.
    size_t readTriangles(uint32_t* out, size_t maxFaces) {
        if (listFloat_) return 0;
        const uint8_t* p = list_;
        size_t left = listLeft_, n = 0;
        while (n < maxFaces && left >= 4) {
            uint32_t k;
            std::memcpy(&k, p, 4);
            if (k != 3) break;
            std::memcpy(out + n * 3, p + 4, 12);
            p += 16;
            left -= 4;
            ++n;
        }
        list_ = p;
        listLeft_ = uint32_t(left);
        return n;
    }

    Tok peek() {
        if (listLeft_ > 0) return Tok::Number;
        uint16_t t;
        if (!peekToken(t)) return Tok::End;
        switch (t) {
            case kBinName: return Tok::Name;
            case kBinString: return Tok::String;
            case kBinInteger:
            case kBinIntList:
            case kBinFloatList: return Tok::Number;
            case kBinGuid: return Tok::Guid;
            case kBinOBrace: return Tok::OBrace;
            case kBinCBrace: return Tok::CBrace;
            case kBinComma:
            case kBinSemicolon: return Tok::Separator;
            case kBinTemplate: return Tok::Template;
            default: return Tok::Other;
        }
    }

    bool skipToken() {
        if (listLeft_ > 0) {
            listLeft_ = 0;
            return true;
        }
        uint16_t t;
        if (!takeToken(t)) return fail("unexpected end of file");
        switch (t) {
            case kBinName: {
                uint32_t n;
                return takeU32(n) && skipBytes(n);
            }
            case kBinString: return skipStringRest();
            case kBinInteger: return skipBytes(4);
            case kBinGuid: return skipBytes(16);
            case kBinIntList:
            case kBinFloatList: {
                uint32_t n;
                if (!takeU32(n)) return false;
                size_t unit = (t == kBinFloatList && doubles_) ? 8 : 4;
                if (n > size_t(end_ - p_) / unit) return fail("number list longer than the file");
                p_ += size_t(n) * unit;
                return true;
            }
            default: return true;
        }
    }

    bool readName(std::string_view& out) {
        uint16_t t;
        if (!takeToken(t) || t != kBinName) return fail("expected a name");
        uint32_t n;
        if (!takeU32(n)) return false;
        if (n > size_t(end_ - p_)) return fail("name longer than the file");
        out = std::string_view(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        return true;
    }
    bool readWord(std::string_view& out) { return readName(out); }

    bool readOptionalName(std::string_view& out) {
        out = {};
        uint16_t t;
        if (listLeft_ == 0 && peekToken(t) && t == kBinName) return readName(out);
        return true;
    }

    bool skipGuid() {
        uint16_t t;
        if (!takeToken(t) || t != kBinGuid) return fail("expected a GUID");
        return skipBytes(16);
    }

    bool readString(std::string& out) {
        listLeft_ = 0;
        uint16_t t;
        while (peekToken(t) && (t == kBinSemicolon || t == kBinComma)) p_ += 2;
        if (!takeToken(t) || t != kBinString) return fail("expected a string");
        uint32_t n;
        if (!takeU32(n)) return false;
        if (n > size_t(end_ - p_)) return fail("string longer than the file");
        out.assign(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        // The terminator token (';' or ',') belongs to the string.
        if (peekToken(t) && (t == kBinSemicolon || t == kBinComma)) p_ += 2;
        return true;
    }

    bool expect(Tok want) {
        listLeft_ = 0;
        uint16_t t;
        uint16_t id = want == Tok::OBrace ? kBinOBrace : kBinCBrace;
        if (!takeToken(t) || t != id) return fail(want == Tok::OBrace ? "expected '{'" : "expected '}'");
        return true;
    }

    bool skipBody() {
        listLeft_ = 0;
        size_t depth = 1;
        while (p_ < end_) {
            uint16_t t;
            if (!peekToken(t)) break;
            if (t == kBinOBrace) {
                p_ += 2;
                ++depth;
            } else if (t == kBinCBrace) {
                p_ += 2;
                if (--depth == 0) return true;
            } else if (!skipToken()) {
                return false;
            }
        }
        return fail("unexpected end of file inside an object");
    }

    bool readU32(uint32_t& v) {
        if (listLeft_ == 0 && !openList()) return false;
        --listLeft_;
        if (!listFloat_) {
            std::memcpy(&v, list_, 4);
            list_ += 4;
            return true;
        }
        double d = takeListFloat();
        if (!(d >= 0 && d <= 4294967295.0) || d != std::floor(d)) return fail("expected an integer");
        v = uint32_t(d);
        return true;
    }

    bool readF32(float& v) {
        if (listLeft_ == 0 && !openList()) return false;
        --listLeft_;
        if (!listFloat_) {
            uint32_t u;
            std::memcpy(&u, list_, 4);
            list_ += 4;
            v = float(u);
            return true;
        }
        if (doubles_) {
            v = float(takeListFloat());
        } else {
            std::memcpy(&v, list_, 4);
            list_ += 4;
        }
        return true;
    }

    bool readF32s(float* out, size_t n) {
        while (n > 0) {
            if (listLeft_ == 0 && !openList()) return false;
            if (listFloat_ && !doubles_) {
                size_t k = n < listLeft_ ? n : listLeft_;
                std::memcpy(out, list_, k * 4);
                list_ += k * 4;
                listLeft_ -= uint32_t(k);
                out += k;
                n -= k;
            } else {
                if (!readF32(*out)) return false;
                ++out;
                --n;
            }
        }
        return true;
    }
    bool readU32s(uint32_t* out, size_t n) {
        while (n > 0) {
            if (listLeft_ == 0 && !openList()) return false;
            if (!listFloat_) {
                size_t k = n < listLeft_ ? n : listLeft_;
                std::memcpy(out, list_, k * 4);
                list_ += k * 4;
                listLeft_ -= uint32_t(k);
                out += k;
                n -= k;
            } else {
                if (!readU32(*out)) return false;
                ++out;
                --n;
            }
        }
        return true;
    }

    // Numbers an object did not use are dropped before its children are read.
    void dropPendingNumbers() { listLeft_ = 0; }

private:
    bool peekToken(uint16_t& t) const {
        if (end_ - p_ < 2) return false;
        t = uint16_t(p_[0] | (p_[1] << 8));
        return true;
    }
    bool takeToken(uint16_t& t) {
        if (!peekToken(t)) return false;
        p_ += 2;
        return true;
    }
    bool takeU32(uint32_t& v) {
        if (end_ - p_ < 4) return fail("unexpected end of file");
        std::memcpy(&v, p_, 4);
        p_ += 4;
        return true;
    }
    bool skipBytes(size_t n) {
        if (n > size_t(end_ - p_)) return fail("unexpected end of file");
        p_ += n;
        return true;
    }
    bool skipStringRest() {
        uint32_t n;
        if (!takeU32(n) || !skipBytes(n)) return fail("string longer than the file");
        uint16_t t;
        if (peekToken(t) && (t == kBinSemicolon || t == kBinComma)) p_ += 2;
        return true;
    }
    // Opens the next number token as the current list; skips separators and
    // empty lists.
    bool openList() {
        for (;;) {
            uint16_t t;
            if (!takeToken(t)) return fail("unexpected end of file");
            if (t == kBinSemicolon || t == kBinComma) continue;
            if (t == kBinInteger) {
                if (end_ - p_ < 4) return fail("unexpected end of file");
                list_ = p_;
                listLeft_ = 1;
                listFloat_ = false;
                p_ += 4;
                return true;
            }
            if (t != kBinIntList && t != kBinFloatList) {
                p_ -= 2;
                return fail("expected a number");
            }
            uint32_t n;
            if (!takeU32(n)) return false;
            bool isFloat = t == kBinFloatList;
            size_t unit = (isFloat && doubles_) ? 8 : 4;
            if (n > size_t(end_ - p_) / unit) return fail("number list longer than the file");
            list_ = p_;
            listLeft_ = n;
            listFloat_ = isFloat;
            p_ += size_t(n) * unit;
            if (n > 0) return true;
        }
    }
    double takeListFloat() {
        if (doubles_) {
            double d;
            std::memcpy(&d, list_, 8);
            list_ += 8;
            return d;
        }
        float f;
        std::memcpy(&f, list_, 4);
        list_ += 4;
        return f;
    }
    bool fail(const char* why) {
        error_ = why;
        return false;
    }

    const uint8_t* begin_;
    const uint8_t* p_;
    const uint8_t* end_;
    bool doubles_;
    const uint8_t* list_ = nullptr;
    uint32_t listLeft_ = 0;
    bool listFloat_ = false;
    std::string error_;
};

}  // namespace xfile
}  // namespace plat
