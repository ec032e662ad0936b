// What the example programs share: a path as the toolkit takes it, the codec that writes a
// file's format, and the one-line failure message. Built only on the installed headers.
#pragma once

#include <cstdio>
#include <string>

#include <pixmere/codec/image_format_codec.h>
#include <pixmere/host/host_services.h>
#include <pixmere/runtime/file_specifier.h>
#include <pixmere/runtime/session.h>
#include <pixmere/runtime/text_encoding.h>

namespace Example {

// A path as the command line gives it: its bytes, labelled UTF-8, reach open() unchanged.
inline Imgo::FileSpecifier pathSpecifier(const std::string& path)
{
    return Imgo::FileSpecifier(Imgo::makeStringBuffer(path, Imgo::StringBuffer::Utf8), Imgo::FileSpecifier::FilePath);
}

// The first registered codec that writes files with this extension ("png"), or null.
inline const Imgo::ImageFormatCodec* writerFor(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return nullptr;
    const std::string extension = path.substr(dot + 1);
    Imgo::IMGOSettingsInterface* session = zqimgoGetImgoSession();
    for (int i = 0; session != nullptr && i < session->numFormatCodecs(); ++i) {
        const Imgo::ImageFormatCodec* codec = session->formatCodec(i);
        auto* writable = const_cast<Imgo::ImageFormatCodec*>(codec);
        if (codec->isExtensionMatch(extension.c_str()) &&
            (writable->codecCapability() & Imgo::ImageFormatCodec::Writes) != 0)
            return codec;
    }
    return nullptr;
}

// "program: message" on standard error; answers the exit code 1.
inline int fail(const char* program, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    return 1;
}

}  // namespace Example
