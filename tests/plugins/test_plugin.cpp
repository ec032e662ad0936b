// A plug-in codec library for the host and tool tests, built once per behaviour:
// the kind chosen at compile time decides its exports and its codec's answers.
#include <cstdio>
#include <cstdlib>

#include "runtime/text_encoding.h"
#include "support/codec_doubles.h"

#define TEST_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

enum Kind {
    Accepted = 0,        // both entry points, a codec of API 7
    OnlyCodecEntry = 1,  // no External_Error_EntryPoint
    NullCodec = 2,       // External_Codec_EntryPoint answers null
    ApiMajor6 = 3,       // the codec reports API major version 6
    Refused = 4,         // passes the loader's version check, then the session refuses it
};
constexpr int kKind = PIXMERE_TEST_PLUGIN_KIND;

// What happened to the library, one line per event, in the file the test names.
void record(const char* event)
{
    const char* path = std::getenv("PIXMERE_TEST_PLUGIN_LOG");
    if (path == nullptr || *path == 0)
        return;
    if (FILE* log = std::fopen(path, "a")) {
        std::fprintf(log, "%s %s\n", PIXMERE_TEST_PLUGIN_TAG, event);
        std::fclose(log);
    }
}

class TestPluginCodec final : public ImgoTest::CodecDouble {
public:
    void getApiVersionInfo(unsigned int& major, unsigned int& minor) const override
    {
        minor = 0;
        major = 7;
        if (kKind == ApiMajor6 || (kKind == Refused && asked_++ > 0))
            major = 6;
    }
    int getNumExtensions() const override { return 2; }
    void getExtensionText(int index, Imgo::StringBuffer& text) const override
    {
        text = Imgo::makeStringBuffer(index == 1 ? u"tp2" : u"tpl");
    }
    void getFormatName(Imgo::StringBuffer& text) const override { text = Imgo::makeStringBuffer(u"Test Plug-in"); }

private:
    mutable int asked_ = 0;
};

// Destroyed with the library when the loader frees it.
TestPluginCodec g_codec;

__attribute__((constructor)) void libraryLoaded()
{
    record("load");
}

__attribute__((destructor)) void libraryUnloaded()
{
    record("unload");
}

}  // namespace

TEST_PLUGIN_EXPORT Imgo::ImageFormatCodec* External_Codec_EntryPoint()
{
    record("codec");
    return kKind == NullCodec ? nullptr : &g_codec;
}

#if PIXMERE_TEST_PLUGIN_KIND != 1
TEST_PLUGIN_EXPORT int External_Error_EntryPoint(int code)
{
    char event[32];
    std::snprintf(event, sizeof event, "told %d", code);
    record(event);
    return 0;
}
#endif
