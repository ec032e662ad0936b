// The JPEG format layer: source and destination managers, the error manager that jumps
// back into the operation that called libjpeg, recognition, decoding and encoding.
#include "codecs/jfif/jfif_file.h"

#include <algorithm>
#include <climits>
#include <cstring>

// libjpeg reaches these through its function pointers; none returns to the library after
// an error (error exit jumps back to the setjmp of the running operation).
extern "C" {

// Runs libjpeg over caller-supplied byte sources and sinks and turns its fatal errors into return
// values. Each guarded operation arms errors_.jump with setjmp before calling the library; the
// error exit records the message code and jumps back there, and the object is then marked
// unusable. Data enters through a source manager that refills one buffer and leaves through a
// destination manager that flushes another. Recognition reads four signature bytes, then replays
// them to a temporary decoder that parses just the header.
static void jfifErrorExit(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JfifErrorManager*>(info->err);
    errors->code = info->err->msg_code;
    std::longjmp(errors->jump, 1);
}

static void jfifEmitMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return;  // trace messages
    auto* errors = reinterpret_cast<JfifErrorManager*>(info->err);
    ++info->err->num_warnings;
    // These warnings mean that pixel data is missing or invented; others are only counted. Nothing
    // clears the flag again, so one of them spoils the decoder for good.
    switch (info->err->msg_code) {
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
        // libjpeg would go on and fill the rest with grey: the rows would not be the file's.
        errors->damaged = true;
        break;
    default:
        break;
    }
}

// Warnings are counted, never printed: the toolkit reports by exceptions.
static void jfifOutputMessage(j_common_ptr) {}

constexpr long kInputBufferBytes = 4096;
constexpr std::size_t kOutputBufferBytes = 8192;

static void jfifInitSource(j_decompress_ptr info)
{
    reinterpret_cast<JfifSourceManager*>(info->src)->startOfFile = true;
}

// Never suspends: it answers TRUE or leaves by the error jump. When the data runs out it invents
// an end-of-image marker so that the library can finish; ended, and the damaged flag set through
// the warning, tell such a cut stream from a complete one.
static boolean jfifFillInputBuffer(j_decompress_ptr info)
{
    auto* manager = reinterpret_cast<JfifSourceManager*>(info->src);
    long count = manager->source->read(manager->buffer, kInputBufferBytes);
    if (count < 0)
        ERREXIT(info, JERR_FILE_READ);
    if (count == 0) {
        if (manager->startOfFile)
            ERREXIT(info, JERR_INPUT_EMPTY);
        manager->ended = true;
        WARNMS(info, JWRN_JPEG_EOF);
        manager->buffer[0] = 0xFF;
        manager->buffer[1] = JPEG_EOI;
        count = 2;
    }
    manager->pub.next_input_byte = manager->buffer;
    manager->pub.bytes_in_buffer = static_cast<std::size_t>(count);
    manager->startOfFile = false;
    return TRUE;
}

// Drops whole buffers until the rest lies within one. With 100 bytes buffered and a count of 5000,
// 4900 remain, then 804 after a full refill of 4096, and the pointer moves 804 bytes into the
// next. A dry source still yields two bytes a refill, so the loop ends.
static void jfifSkipInputData(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    auto* manager = reinterpret_cast<JfifSourceManager*>(info->src);
    while (count > static_cast<long>(manager->pub.bytes_in_buffer)) {
        count -= static_cast<long>(manager->pub.bytes_in_buffer);
        jfifFillInputBuffer(info);
    }
    manager->pub.next_input_byte += count;
    manager->pub.bytes_in_buffer -= static_cast<std::size_t>(count);
}

static void jfifTermSource(j_decompress_ptr) {}

static void jfifInitDestination(j_compress_ptr info);
static boolean jfifEmptyOutputBuffer(j_compress_ptr info);
static void jfifTermDestination(j_compress_ptr info);

}  // extern "C"

namespace {

// jpeg_std_error fills in the function pointers, so it must come before the replacements. code and
// damaged lie outside pub, so the library's own error reset leaves them alone.
void installErrors(JfifErrorManager& errors)
{
    jpeg_std_error(&errors.pub);
    errors.pub.error_exit = jfifErrorExit;
    errors.pub.emit_message = jfifEmitMessage;
    errors.pub.output_message = jfifOutputMessage;
}

// Replays the bytes recognition read to test the signature, then the rest of the source.
class PrefixedSource final : public JfifSource {
public:
    PrefixedSource(const unsigned char* prefix, long size, JfifSource& rest) : prefix_(prefix), size_(size), rest_(rest) {}
    long read(unsigned char* buffer, long size) noexcept override
    {
        // One answer never mixes prefix and source bytes: a first request for 4096 bytes gets the
        // 4 prefix bytes, and the next one goes to rest_.
        if (position_ < size_) {
            const long n = std::min(size, size_ - position_);
            std::memcpy(buffer, prefix_ + position_, static_cast<std::size_t>(n));
            position_ += n;
            return n;
        }
        return rest_.read(buffer, size);
    }

private:
    const unsigned char* prefix_;
    long size_;
    long position_ = 0;
    JfifSource& rest_;
};

}  // namespace

// ---- JfifDecoder

JfifDecoder::JfifDecoder(JfifSource& source, std::uint64_t memoryCap)
{
    installErrors(errors_);
    info_.err = &errors_.pub;
    if (setjmp(errors_.jump) != 0) {
        if (created_)
            jpeg_destroy_decompress(&info_);
        created_ = false;
        return;
    }
    jpeg_create_decompress(&info_);
    created_ = true;
    if (memoryCap != 0)
        info_.mem->max_memory_to_use = static_cast<long>(std::min<std::uint64_t>(memoryCap, LONG_MAX));
    source_.source = &source;
    // Taken from the permanent pool, so the buffer outlives the release of image memory when a
    // pass ends or is aborted.
    source_.buffer = static_cast<JOCTET*>(
        (*info_.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&info_), JPOOL_PERMANENT, kInputBufferBytes));
    source_.pub.init_source = jfifInitSource;
    source_.pub.fill_input_buffer = jfifFillInputBuffer;
    source_.pub.skip_input_data = jfifSkipInputData;
    source_.pub.resync_to_restart = jpeg_resync_to_restart;
    source_.pub.term_source = jfifTermSource;
    info_.src = &source_.pub;
    // Must precede readHeader, as markers are kept only if asked for in advance. The limit is
    // large enough to keep any comment whole.
    jpeg_save_markers(&info_, JPEG_COM, 0xFFFF);
}

JfifDecoder::~JfifDecoder()
{
    if (created_)
        jpeg_destroy_decompress(&info_);
}

// A jump buffer is valid only while the function that called setjmp is still running, so each
// guarded operation has to arm its own before calling libjpeg.
int JfifDecoder::readHeader(bool requireImage)
{
    if (!created_ || failed_)
        return -1;
    if (setjmp(errors_.jump) != 0) {
        failed_ = true;
        return -1;
    }
    return jpeg_read_header(&info_, requireImage ? TRUE : FALSE);
}

bool JfifDecoder::startDecompress()
{
    if (!created_ || failed_)
        return false;
    if (setjmp(errors_.jump) != 0) {
        failed_ = true;
        return false;
    }
    jpeg_start_decompress(&info_);
    // A damage warning does not jump, so the flag must be tested. For a multi-scan file libjpeg
    // may read all scans in this call, and damage then shows before the first row.
    failed_ = errors_.damaged;
    return !failed_;
}

int JfifDecoder::readScanlines(unsigned char** rows, int count)
{
    if (!created_ || failed_)
        return -1;
    if (setjmp(errors_.jump) != 0) {
        failed_ = true;
        return -1;
    }
    const JDIMENSION read = jpeg_read_scanlines(&info_, rows, static_cast<JDIMENSION>(count));
    // Rows filled in after damage are refused although libjpeg counts them. A count of 0, as when
    // all rows are already read, is an error too.
    if (errors_.damaged || read == 0) {
        failed_ = true;
        return -1;
    }
    return static_cast<int>(read);
}

bool JfifDecoder::finishDecompress()
{
    if (!created_ || failed_)
        return false;
    if (setjmp(errors_.jump) != 0) {
        failed_ = true;
        return false;
    }
    jpeg_finish_decompress(&info_);
    return true;
}

// failed_ is not tested, so this may follow an error; it is not cleared either, so a spent decoder
// stays spent.
void JfifDecoder::abortDecompress()
{
    if (created_)
        jpeg_abort_decompress(&info_);
}

std::vector<std::string> JfifDecoder::comments() const
{
    std::vector<std::string> out;
    // The list is emptied when a pass finishes or is aborted, so read it after readHeader and
    // before that. The explicit length keeps zero bytes inside a comment.
    for (jpeg_saved_marker_ptr marker = info_.marker_list; marker != nullptr; marker = marker->next) {
        if (marker->marker == JPEG_COM)
            out.emplace_back(reinterpret_cast<const char*>(marker->data), marker->data_length);
    }
    return out;
}

JfifRecognition jfifRecognize(JfifSource& source)
{
    unsigned char head[4] = {};
    long got = 0;
    while (got < 4) {
        const long n = source.read(head + got, 4 - got);
        if (n <= 0)
            break;
        got += n;
    }
    if (got < 4 || head[0] != 0xFF || head[1] != 0xD8 || head[2] != 0xFF)
        return JfifRecognition::NotJpeg;
    PrefixedSource replay(head, 4, source);
    // Recognition reads the header only: a small cap keeps hostile sizes cheap.
    JfifDecoder decoder(replay, std::uint64_t(64) << 20);
    if (!decoder.created())
        return JfifRecognition::NotJpeg;
    const int header = decoder.readHeader(false);
    // A 12-bit (or other precision) frame is a JPEG this decoder cannot decode, not damage.
    if (header < 0 && decoder.lastErrorCode() == JERR_BAD_PRECISION)
        return JfifRecognition::NotDecodable;
    // An error after the size fields were read means a JPEG that broke later. The precision error
    // also arises with the size known, which is why it is tested first.
    if (header < 0)
        return decoder.sizeKnown() ? JfifRecognition::Damaged : JfifRecognition::NotJpeg;
    if (header == JPEG_HEADER_TABLES_ONLY) {
        // A frame header followed by the end of the data is a cut file, not a tables stream.
        if (decoder.sizeKnown())
            return JfifRecognition::Damaged;
        return decoder.ended() ? JfifRecognition::NotJpeg : JfifRecognition::NotDecodable;
    }
    if (decoder.ended())
        return JfifRecognition::Damaged;
    return decoder.info().arith_code ? JfifRecognition::NotDecodable : JfifRecognition::Decodable;
}

// ---- JfifEncoder

namespace {

// The layout the C callbacks see: libjpeg's public part, the sink, the buffer, the flag.
struct DestinationView {
    // Must repeat the member order of JfifEncoder::Destination, which is private and so cannot be
    // named here. The static_assert in the constructor compares only the sizes.
    jpeg_destination_mgr pub;
    JfifSink* sink;
    JOCTET* buffer;
    bool* failed;
};

}  // namespace

extern "C" {

// Runs inside jpeg_start_compress. The image pool is freed when a compression ends, so each start
// allocates a new buffer.
static void jfifInitDestination(j_compress_ptr info)
{
    auto* manager = reinterpret_cast<DestinationView*>(info->dest);
    manager->buffer = static_cast<JOCTET*>(
        (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, kOutputBufferBytes));
    manager->pub.next_output_byte = manager->buffer;
    manager->pub.free_in_buffer = kOutputBufferBytes;
}

}  // extern "C"

extern "C" {

// libjpeg expects the whole buffer to be written here, whatever free_in_buffer says. The flag is
// the encoder's sinkFailed_, set before the jump so that callers can tell a sink failure from a
// library error.
static boolean jfifEmptyOutputBuffer(j_compress_ptr info)
{
    auto* manager = reinterpret_cast<DestinationView*>(info->dest);
    if (!manager->sink->write(manager->buffer, kOutputBufferBytes)) {
        *manager->failed = true;
        ERREXIT(info, JERR_FILE_WRITE);
    }
    manager->pub.next_output_byte = manager->buffer;
    manager->pub.free_in_buffer = kOutputBufferBytes;
    return TRUE;
}

static void jfifTermDestination(j_compress_ptr info)
{
    auto* manager = reinterpret_cast<DestinationView*>(info->dest);
    // With 8000 bytes still free, 8192 - 8000 = 192 are written; an empty buffer causes no write.
    const std::size_t used = kOutputBufferBytes - manager->pub.free_in_buffer;
    if (used > 0 && !manager->sink->write(manager->buffer, used)) {
        *manager->failed = true;
        ERREXIT(info, JERR_FILE_WRITE);
    }
}

}  // extern "C"

JfifEncoder::JfifEncoder(JfifSink& sink)
{
    static_assert(sizeof(Destination) == sizeof(DestinationView));
    installErrors(errors_);
    info_.err = &errors_.pub;
    if (setjmp(errors_.jump) != 0) {
        if (created_)
            jpeg_destroy_compress(&info_);
        created_ = false;
        failed_ = true;
        return;
    }
    jpeg_create_compress(&info_);
    created_ = true;
    destination_.sink = &sink;
    destination_.failed = &sinkFailed_;
    destination_.pub.init_destination = jfifInitDestination;
    destination_.pub.empty_output_buffer = jfifEmptyOutputBuffer;
    destination_.pub.term_destination = jfifTermDestination;
    info_.dest = &destination_.pub;
}

JfifEncoder::~JfifEncoder()
{
    if (created_)
        jpeg_destroy_compress(&info_);
}

bool JfifEncoder::begin(const JfifEncodeSettings& settings, const std::vector<std::string>& comments)
{
    if (!created_ || failed_)
        return false;
    if (setjmp(errors_.jump) != 0) {
        failed_ = true;
        return false;
    }
    // jpeg_set_defaults derives its choices from the input colour space, so that is set first. It
    // also resets quality and density, so those settings must follow it.
    info_.image_width = settings.width;
    info_.image_height = settings.height;
    info_.input_components = settings.components;
    info_.in_color_space = settings.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info_);
    info_.dct_method = JDCT_FLOAT;
    jpeg_set_quality(&info_, settings.quality, TRUE);
    if (settings.progressive)
        jpeg_simple_progression(&info_);
    if (settings.writeDensity) {
        info_.density_unit = static_cast<UINT8>(settings.densityUnit);
        info_.X_density = static_cast<UINT16>(settings.xDensity);
        info_.Y_density = static_cast<UINT16>(settings.yDensity);
    }
    jpeg_start_compress(&info_, TRUE);
    // Markers may be written only after the start and before the first row. Longer comments are
    // cut, and an empty one still gets its marker.
    for (const std::string& comment : comments) {
        // A marker segment holds at most 65533 bytes of data.
        const std::size_t size = std::min<std::size_t>(comment.size(), 65533);
        jpeg_write_marker(&info_, JPEG_COM, reinterpret_cast<const JOCTET*>(comment.data()),
                          static_cast<unsigned>(size));
    }
    return true;
}

bool JfifEncoder::writeRow(const unsigned char* row)
{
    if (!created_ || failed_)
        return false;
    if (setjmp(errors_.jump) != 0) {
        failed_ = true;
        return false;
    }
    JSAMPROW rows[1] = {const_cast<JSAMPROW>(row)};
    // Rows beyond the image height are dropped and still answered with true.
    if (info_.next_scanline < info_.image_height)
        jpeg_write_scanlines(&info_, rows, 1);
    return true;
}

bool JfifEncoder::finish()
{
    if (!created_ || failed_)
        return false;
    if (setjmp(errors_.jump) != 0) {
        failed_ = true;
        return false;
    }
    // Writes what is still buffered through jfifTermDestination. It is a fatal error in libjpeg,
    // and so false here, if fewer rows than the image height were written.
    jpeg_finish_compress(&info_);
    return true;
}
