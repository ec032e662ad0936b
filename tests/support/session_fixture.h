// A real session for the length of a scope, with its paging file in a private
// temporary directory that goes with it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "runtime/file_specifier.h"
#include "runtime/session.h"
#include "runtime/text_encoding.h"

namespace ImgoTest {

// Sets up a toolkit session whose paging file lives in a fresh temporary directory, and clears
// both away when the scope ends. ScopedSession owns a ScratchDirectory and passes a path inside
// it, converted by pathSpecifier, to the session it starts. The session has to end before its
// directory is removed, and the class arranges that order itself.
inline Imgo::FileSpecifier pathSpecifier(const std::string& path)
{
    return Imgo::FileSpecifier(Imgo::makeStringBuffer(Imgo::fileNameToUtf16(path)), Imgo::FileSpecifier::FilePath);
}

class ScratchDirectory {
public:
    ScratchDirectory()
    {
        // mkdtemp replaces the X characters in place, so it needs a writable string; path_ stays
        // empty if it fails.
        std::string pattern = (std::filesystem::temp_directory_path() / "pixmere-test-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~ScratchDirectory()
    {
        // The error-code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the same directory a second time.
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

class ScopedSession {
public:
    ScopedSession() { session_ = newIMGOSession(pathSpecifier(directory_.file("imgo.0000-0000-0000-0000.tmp")), 0); }
    ~ScopedSession() { deleteIMGOSession(); }
    ScopedSession(const ScopedSession&) = delete;
    ScopedSession& operator=(const ScopedSession&) = delete;

    // The pointer is borrowed and valid only while this object lives; callers must not delete it.
    Imgo::IMGOSession* get() const { return session_; }
    Imgo::IMGOSession* operator->() const { return session_; }
    const ScratchDirectory& directory() const { return directory_; }

private:
    // Built before the constructor body starts the session, and destroyed after the destructor
    // body has ended it.
    ScratchDirectory directory_;
    Imgo::IMGOSession* session_ = nullptr;
};

}  // namespace ImgoTest
