// A plain in-memory model of FormatStreamIo's reading and writing rules, and
// a driver that runs one operation script against both and reports the first
// disagreement. Used by the stream tests and by the stream fuzz target.
#pragma once

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codec/format_stream_io.h"

namespace ImgoTest {

// What the stream should do, by its rules, on a file held in memory.
class StreamModel {
public:
    explicit StreamModel(std::vector<unsigned char> file) : file_(std::move(file)) {}

    // read(n): the bytes delivered and the count answered.
    int read(int n, std::vector<unsigned char>& out)
    {
        const long long left = pos_ < (long long)file_.size() ? (long long)file_.size() - pos_ : 0;
        const long long got = n < left ? n : left;
        out.assign(file_.begin() + (got > 0 ? pos_ : 0), file_.begin() + (got > 0 ? pos_ + got : 0));
        pos_ += got;
        if (n < FormatStreamIo::kBufferSize && got < 1)
            return -1;
        return static_cast<int>(got);
    }

    bool write(int n, const unsigned char* bytes)
    {
        if (pos_ + n > (long long)file_.size())
            file_.resize(static_cast<size_t>(pos_ + n), 0);
        std::memcpy(file_.data() + pos_, bytes, static_cast<size_t>(n));
        pos_ += n;
        return true;
    }

    // seek(offset, origin) of the 32-bit interface.
    int seek(int offset, int origin)
    {
        long long target;
        switch (origin) {
        case 0: target = offset; break;
        case 1: target = (long long)file_.size() + offset; break;
        case 2: target = pos_ + offset; break;
        default: target = pos_; break;
        }
        if (target > INT_MAX)
            return -1;
        if (target >= 0)
            pos_ = target;
        return static_cast<int>(pos_);
    }

    void rewind() { pos_ = 0; }
    const std::vector<unsigned char>& file() const { return file_; }

private:
    std::vector<unsigned char> file_;
    long long pos_ = 0;
};

// Decodes a script from bytes: each operation is one selector byte and two
// argument bytes. Reads and seeks stay near the interesting sizes (the buffer
// size and the file size) so short scripts reach every rule.
struct ScriptReader {
    const unsigned char* data;
    size_t size;
    size_t at = 0;

    bool more() const { return at + 3 <= size; }
    void next(unsigned& op, int& a, int& b)
    {
        op = data[at];
        a = data[at + 1];
        b = data[at + 2];
        at += 3;
    }
};

inline int scriptedLength(int a, int b)
{
    switch (a % 4) {
    case 0: return b % 64;                                   // small
    case 1: return FormatStreamIo::kBufferSize - 8 + b % 16;  // around the buffer size
    case 2: return (b << 6) % 20000;                          // anything up to two buffers
    default: return b == 0 ? 0 : -b;                          // zero and negative requests
    }
}

// Runs a reading script; answers "" when stream and model agree throughout.
inline std::string runReadScript(FormatStreamIo& stream, StreamModel& model, ScriptReader script)
{
    std::vector<unsigned char> got(40000), expected;
    while (script.more()) {
        unsigned op;
        int a, b;
        script.next(op, a, b);
        switch (op % 3) {
        case 0: {
            const int n = scriptedLength(a, b);
            int answer = -7;
            stream.read(n, got.data(), answer);
            if (n <= 0) {
                if (answer != -7)
                    return "read of " + std::to_string(n) + " bytes touched the count";
                break;
            }
            const int want = model.read(n, expected);
            if (answer != want)
                return "read " + std::to_string(n) + ": answered " + std::to_string(answer) + ", expected " +
                       std::to_string(want);
            if (want > 0 && std::memcmp(got.data(), expected.data(), size_t(want)) != 0)
                return "read " + std::to_string(n) + ": wrong bytes";
            break;
        }
        case 1: {
            const int origin = a % 4;
            const int offset = (b - 128) * ((a / 4) % 2 ? 97 : 1);
            const int answer = stream.seek(offset, origin);
            const int want = model.seek(offset, origin);
            if (answer != want)
                return "seek(" + std::to_string(offset) + ", " + std::to_string(origin) + ") answered " +
                       std::to_string(answer) + ", expected " + std::to_string(want);
            break;
        }
        default:
            if (!stream.rewind())
                return "rewind failed";
            model.rewind();
            break;
        }
    }
    return "";
}

// Runs a writing script on a stream opened for writing; the caller closes the
// stream and compares the file with model.file(). Answers "" when the answers agree.
inline std::string runWriteScript(FormatStreamIo& stream, StreamModel& model, ScriptReader script)
{
    std::vector<unsigned char> bytes(20000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + (i >> 9));
    while (script.more()) {
        unsigned op;
        int a, b;
        script.next(op, a, b);
        switch (op % 4) {
        case 0:
        case 1: {
            const int n = scriptedLength(a, b);
            const int from = (a * 13 + b) % 64;
            const bool answer = stream.write(n, bytes.data() + from);
            const bool want = n >= 0;
            if (answer != want)
                return "write of " + std::to_string(n) + " answered " + (answer ? "true" : "false");
            if (n > 0)
                model.write(n, bytes.data() + from);
            break;
        }
        case 2: {
            const int origin = a % 4;
            const int offset = (b - 128) * ((a / 4) % 2 ? 97 : 1);
            const int answer = stream.seek(offset, origin);
            const int want = model.seek(offset, origin);
            if (answer != want)
                return "seek(" + std::to_string(offset) + ", " + std::to_string(origin) + ") answered " +
                       std::to_string(answer) + ", expected " + std::to_string(want);
            break;
        }
        default: {
            int got = 0;
            unsigned char one;
            stream.read(1, &one, got);
            if (got != -1)
                return "a read while writing answered " + std::to_string(got);
            if (!stream.rewind())
                return "rewind (flush) failed";
            break;
        }
        }
    }
    return "";
}

}  // namespace ImgoTest
