// Owned, encoding-tagged byte strings: the text type of every interface.
// Conversions between encodings go through the session's runtime layer.
#pragma once

#include "runtime/imgo_api.h"

namespace Imgo {

class IMGO_API StringBuffer {
public:
    enum CharacterType : int {
        Ascii = 0,      // single-byte ASCII
        Utf8 = 1,
        Utf16 = 2,      // the default
        TwoByte = 3,    // 16-bit units of another kind; never produced by conversion
        MultiByte = 4,  // the thread's multibyte code page (UTF-8 on this platform)
    };

    StringBuffer();
    StringBuffer(int numBytes, const unsigned char* bytes, CharacterType type);
    StringBuffer(int numBytes, CharacterType type);
    StringBuffer(const StringBuffer& other);
    StringBuffer& operator=(const StringBuffer& other);

    virtual ~StringBuffer();
    virtual const unsigned char* data() const;
    virtual int numDataBytes() const;
    virtual CharacterType type() const;
    virtual StringBuffer& set(int numBytes, const unsigned char* bytes, CharacterType type);
    virtual StringBuffer& set(const StringBuffer& other);
    virtual bool isZero() const;

    bool operator==(const StringBuffer& other) const;
    bool operator!=(const StringBuffer& other) const;

    // Size in bytes of a terminated text, terminator included (null: 2; bad type: 0).
    static int bytesInString(const unsigned char* text, CharacterType type);
    static void convertString(const StringBuffer& source, StringBuffer& target, CharacterType wanted);
    static CharacterType defaultCharacterType() { return Utf16; }

protected:
    // Replaces the held bytes; on allocation failure the buffer is left empty.
    void assign(int numBytes, const unsigned char* bytes, CharacterType type, bool wantBlock);

private:
    int numBytes_ = 0;
    unsigned char* bytes_ = nullptr;
    CharacterType type_ = Utf16;
};

class IMGO_API AsciiStringBuffer : public StringBuffer {
public:
    AsciiStringBuffer();
    explicit AsciiStringBuffer(const char* text);
    AsciiStringBuffer(const AsciiStringBuffer&) = default;
    AsciiStringBuffer& operator=(const AsciiStringBuffer&) = default;
    using StringBuffer::set;
    virtual StringBuffer& set(const char* text);
};

}  // namespace Imgo
