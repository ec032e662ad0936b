// What the host-services tests share: a fixture that gives each start-up its own
// temporary directory, registry file, plug-in log and resource folder, and tears
// the toolkit down again; codec doubles with names and extensions.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "codec/format_codec_library.h"
#include "host/host_services_imp.h"
#include "runtime/text_encoding.h"
#include "support/codec_doubles.h"
#include "support/session_fixture.h"
#include "zqdb/zq_resource_instance.h"

namespace ImgoTest {

// Sets (or, with nullopt, removes) an environment variable for a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

inline std::string folderOf(const std::string& path)
{
    return path.substr(0, path.rfind('/'));
}

// The folder that holds <locale>/PixmereRes.so in the build.
inline std::string builtResourceFolder()
{
    return folderOf(folderOf(PIXMERE_RESOURCE_LIBRARY));
}

inline std::u16string wide(const Imgo::WideChar* text)
{
    return text != nullptr ? std::u16string(text) : std::u16string(u"<null>");
}

inline bool isLoadedLibrary(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

// A codec with a fixed name and extensions; counts the live ones.
class NamedCodec : public CodecDouble {
public:
    NamedCodec(std::u16string name, std::vector<std::u16string> extensions)
        : name(std::move(name)), extensions(std::move(extensions))
    {
        ++live;
    }
    ~NamedCodec() override { --live; }
    int getNumExtensions() const override { return int(extensions.size()); }
    void getExtensionText(int index, Imgo::StringBuffer& text) const override
    {
        text = extensions.empty() ? Imgo::StringBuffer()
                                  : Imgo::makeStringBuffer(extensions[index >= 0 && size_t(index) < extensions.size()
                                                                          ? size_t(index)
                                                                          : 0]);
    }
    void getFormatName(Imgo::StringBuffer& text) const override
    {
        text = name.empty() ? Imgo::StringBuffer() : Imgo::makeStringBuffer(name);
    }

    std::u16string name;
    std::vector<std::u16string> extensions;
    static inline int live = 0;
};

// A codec whose texts come from the resource texts, as the built-in codecs' do.
class ResourceTextCodec : public CodecDouble {
public:
    ResourceTextCodec(unsigned name, std::vector<unsigned> extensions) : name_(name), extensions_(std::move(extensions))
    {
    }
    int getNumExtensions() const override { return int(extensions_.size()); }
    void getExtensionText(int index, Imgo::StringBuffer& text) const override
    {
        Imgo::loadCodecText(Imgo::extensionTextId(index, extensions_.data(), int(extensions_.size())), text);
    }
    void getFormatName(Imgo::StringBuffer& text) const override { Imgo::loadCodecText(name_, text); }

private:
    unsigned name_;
    std::vector<unsigned> extensions_;
};

// Every start-up in its own scratch directory: temporary directory, registry file
// (absent until written), plug-in log; the resource library of the build; the
// built-in codec factories given by the test. TearDown unloads the toolkit.
class HostFixture : public ::testing::Test {
protected:
    using Id = ImgoFormatCodecLibrary::AvailableFormats;

    void SetUp() override
    {
        ASSERT_FALSE(scratch.path().empty());
        ZqRxResourceInstance::setSearchDirectory(builtResourceFolder());
        // Only the codecs a test puts into the table are built: the real ones stay out.
        for (int id = 0; id < ImgoFormatCodecLibrary::kNumFormats; ++id)
            setBuiltInCodec(static_cast<Id>(id), nullptr);
    }

    void TearDown() override
    {
        Imgo::HostModule::processDetach();
        for (const auto& [id, previous] : replacedFactories)
            Imgo::BuiltInCodecs::setFactory(id, previous);
        ZqRxResourceInstance::setSearchDirectory({});
    }

    // Before the start-up: what the registry table makes for a format.
    void setBuiltInCodec(Id id, Imgo::BuiltInCodecs::Factory factory)
    {
        const auto previous = Imgo::BuiltInCodecs::setFactory(id, factory);
        replacedFactories.emplace(id, previous);
    }

    // The plug-in list: one value per path, in order.
    void writePluginRegistry(const std::vector<std::string>& paths,
                             const std::string& key = "SOFTWARE\\Norvik\\Plenvo\\V12.4\\Pixmere")
    {
        std::ofstream out(registryPath, std::ios::app);
        out << "[" << key << "]\n";
        for (size_t i = 0; i < paths.size(); ++i)
            out << "plugin" << i << " = " << paths[i] << "\n";
    }

    std::vector<std::string> pluginLog() const
    {
        std::vector<std::string> lines;
        std::ifstream in(logPath);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    void clearPluginLog() const { std::ofstream truncate(logPath, std::ios::trunc); }

    ScratchDirectory scratch;
    std::string registryPath = scratch.file("registry.ini");
    std::string logPath = scratch.file("plugins.log");
    ScopedEnv tmpdir{"TMPDIR", scratch.path()};
    ScopedEnv registry{"PIXMERE_REGISTRY", registryPath};
    ScopedEnv log{"PIXMERE_TEST_PLUGIN_LOG", logPath};
    ScopedEnv locale{"PIXMERE_LOCALE", std::string("en-US")};
    std::map<Id, Imgo::BuiltInCodecs::Factory> replacedFactories;
};

}  // namespace ImgoTest
