// The output of pixmere convert: a temporary file beside the output, which takes the
// output's name only when the whole image is written. Until then an interrupted or
// failed conversion removes it and leaves an existing output as it was.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "codec/data_stream.h"

namespace PixmereTool {

// The bytes a codec writes, buffered into the temporary file. The first failing write
// keeps its errno: the system's reason for a failed conversion (a full disk, say).
class OutputStream : public Imgo::DataStreamInterface {
public:
    explicit OutputStream(int fd) : fd_(fd) {}
    void read(int bytes, unsigned char* buffer, int& bytesRead) override;
    bool write(int bytes, const unsigned char* buffer) override;
    bool open(int mode) override;
    bool rewind() override;
    void close() override;
    // Writes what is buffered; false (with error()) when the system refuses.
    bool flush();
    // The errno of the first failed write, 0 without one.
    int error() const { return error_; }

private:
    int fd_;
    int error_ = 0;
    std::vector<unsigned char> pending_;
};

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Checks the output name and creates the temporary file beside it, exclusively under
    // a name no one can guess. keepOpen: the host writes it through stream(); else it is
    // removed again so that the codec can create it (exclusively) under the same name.
    // "" or the one-line reason.
    std::string create(const std::string& output, bool replace, bool keepOpen);

    const std::string& temporaryPath() const { return temporary_; }
    // The stream over the temporary file (keepOpen only).
    OutputStream* stream() { return stream_.get(); }
    // Whether the output existed when create() looked.
    bool replaces() const { return existed_; }
    // errno of the stream's first failed write; for a codec that wrote the file itself,
    // ENOSPC when the output's file system has no space left; 0 otherwise.
    int systemError() const;

    // Flushes the file to the disk and gives it the output's name: without replace,
    // never over a file that appeared meanwhile. "" or the reason.
    std::string commit();
    // Removes the temporary file (and nothing else).
    void discard();

private:
    std::string output_;
    std::string temporary_;
    bool replace_ = false;
    bool existed_ = false;
    unsigned existingMode_ = 0;
    int fd_ = -1;
    std::unique_ptr<OutputStream> stream_;
};

}  // namespace PixmereTool
