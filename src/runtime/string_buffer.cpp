// StringBuffer and AsciiStringBuffer: owned byte runs tagged with their encoding.
// Allocation failures leave an empty buffer rather than throwing.
#include "runtime/string_buffer.h"

#include <cstring>
#include <new>

#include "runtime/runtime_interface.h"
#include "runtime/session.h"

namespace Imgo {

// Keeps a byte run together with its encoding, and sends construction from arguments, copying and
// every set through assign, which swaps block, count and type together. Each object owns its
// block, so copies are deep and the destructor frees it. A null block and a block with a count of
// 0 are different states, and copies preserve the difference. Measuring multibyte text and
// converting between encodings use the session's runtime layer, so the session must be available
// before those calls.
StringBuffer::StringBuffer() = default;

StringBuffer::StringBuffer(int numBytes, const unsigned char* bytes, CharacterType type)
{
    assign(numBytes, bytes, type, true);
}

StringBuffer::StringBuffer(int numBytes, CharacterType type)
{
    assign(numBytes, nullptr, type, true);
}

StringBuffer::StringBuffer(const StringBuffer& other)
{
    // The last argument carries over whether the source has a block at all: copying a
    // default-constructed buffer gives null data again, not a one-byte block.
    assign(other.numBytes_, other.bytes_, other.type_, other.bytes_ != nullptr);
}

StringBuffer& StringBuffer::operator=(const StringBuffer& other)
{
    if (this != &other)
        assign(other.numBytes_, other.bytes_, other.type_, other.bytes_ != nullptr);
    return *this;
}

StringBuffer::~StringBuffer()
{
    delete[] bytes_;
}

void StringBuffer::assign(int numBytes, const unsigned char* bytes, CharacterType type, bool wantBlock)
{
    // The new block is made and filled before the old one goes, so a source that
    // lives inside this buffer stays readable while it is copied. A count of 0 still
    // gets a (one-byte) block unless the source had none, as an allocation of 0 does.
    unsigned char* block = nullptr;
    int count = numBytes > 0 ? numBytes : 0;
    if (wantBlock) {
        block = new (std::nothrow) unsigned char[static_cast<size_t>(count > 0 ? count : 1)];
        // With no memory the count drops to 0 to match the null block, but the requested type is
        // still stored.
        if (block == nullptr)
            count = 0;
        else if (count > 0 && bytes)
            std::memcpy(block, bytes, static_cast<size_t>(count));
        else
            std::memset(block, 0, static_cast<size_t>(count > 0 ? count : 1));
    } else {
        count = 0;
    }
    delete[] bytes_;
    bytes_ = block;
    numBytes_ = count;
    type_ = type;
}

const unsigned char* StringBuffer::data() const { return bytes_; }
int StringBuffer::numDataBytes() const { return numBytes_; }
StringBuffer::CharacterType StringBuffer::type() const { return type_; }

StringBuffer& StringBuffer::set(int numBytes, const unsigned char* bytes, CharacterType type)
{
    assign(numBytes, bytes, type, true);
    return *this;
}

StringBuffer& StringBuffer::set(const StringBuffer& other)
{
    if (this != &other)
        assign(other.numBytes_, other.bytes_, other.type_, other.bytes_ != nullptr);
    return *this;
}

bool StringBuffer::isZero() const
{
    if (numBytes_ < 1 || bytes_ == nullptr)
        return true;
    for (int i = 0; i < numBytes_; ++i)
        if (bytes_[i] != 0)
            return false;
    return true;
}

bool StringBuffer::operator==(const StringBuffer& other) const
{
    if (type_ != other.type_ || numBytes_ != other.numBytes_)
        return false;
    // Without a block a buffer equals nothing, not even itself, while two blocks with a count of 0
    // and the same type are equal.
    if (bytes_ == nullptr || other.bytes_ == nullptr)
        return false;
    return numBytes_ == 0 || std::memcmp(bytes_, other.bytes_, static_cast<size_t>(numBytes_)) == 0;
}

bool StringBuffer::operator!=(const StringBuffer& other) const
{
    return !(*this == other);
}

int StringBuffer::bytesInString(const unsigned char* text, CharacterType type)
{
    if (text == nullptr)
        return 2;
    switch (type) {
    case Ascii:
    case Utf8:
        return static_cast<int>(std::strlen(reinterpret_cast<const char*>(text))) + 1;
    case Utf16:
    case TwoByte: {
        // Read unit by unit through bytes: the text need not be 2-byte aligned.
        int units = 0;
        // The text ends only where both bytes of a unit are 0, since one zero byte is normal
        // inside a unit. The bytes 41 00 42 00 00 00 stop at units = 2 and give 2 * 2 + 2 = 6.
        while (text[2 * units] != 0 || text[2 * units + 1] != 0)
            ++units;
        return 2 * units + 2;
    }
    case MultiByte:
        return IMGOSession::instance()->runTime()->multiByteStringBytes(text);
    }
    return 0;
}

void StringBuffer::convertString(const StringBuffer& source, StringBuffer& target, CharacterType wanted)
{
    IMGOSession::instance()->runTime()->convertString(source, target, wanted);
}

AsciiStringBuffer::AsciiStringBuffer()
{
    static const unsigned char zero = 0;
    // Stores one terminator byte, so data() is non-null and the count is 1, unlike a default
    // StringBuffer.
    assign(1, &zero, Ascii, true);
}

AsciiStringBuffer::AsciiStringBuffer(const char* text)
{
    AsciiStringBuffer::set(text);
}

StringBuffer& AsciiStringBuffer::set(const char* text)
{
    static const char empty[1] = {0};
    if (text == nullptr)
        text = empty;
    // The count includes the terminator: "abc" is stored as 4 bytes.
    assign(static_cast<int>(std::strlen(text)) + 1, reinterpret_cast<const unsigned char*>(text), Ascii, true);
    return *this;
}

}  // namespace Imgo
