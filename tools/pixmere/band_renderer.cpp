// The band renderer: workers fill a ring of band buffers in band order, the writer's thread
// empties them in the same order. Each worker keeps one chain for all its bands, so what
// a chain reads twice is only the few input rows two neighbouring bands share.
#include "band_renderer.h"

#include <sched.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include "image/data_buffer.h"
#include "image/data_model.h"
#include "image/image.h"
#include "image/image_rep.h"
#include "image/row_provider.h"
#include "runtime/exceptions.h"
#include "runtime/size_offset.h"
#include "transform/shear.h"

namespace PixmereTool {

namespace {

// Renders one image on several threads behind the ordinary row provider interface. With N chains,
// band b belongs to worker b mod N and to ring slot b mod 2N, so no two workers share a slot. A
// slot's band number and ready flag, guarded by one mutex and one condition variable, pass its row
// buffer back and forth between its worker and the reading thread. The free functions at the end
// work out the thread count, its limit under the memory budget and the band height, and wrap the
// chains.
constexpr int kMaxThreads = 256;
// With two slots a worker can fill one while the other waits to be read. Four workers make 8
// slots, and worker 1 uses slots 1, 5, 1, 5 for bands 1, 5, 9, 13.
constexpr int kBandsAheadPerWorker = 2;

// The affinity mask comes first because a process may be confined to fewer processors than are
// online. If it cannot be read the online count serves, and 1 is the last resort.
int availableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? int(online) : 1;
}

// The whole text must be a number: "8x" stops short of the end, and from_chars takes neither
// leading blanks nor a plus sign. A value out of range, such as 300, is refused but has already
// been stored in threads.
bool parseThreads(const std::string& text, int& threads)
{
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, threads);
    return error == std::errc() && ptr == end && threads >= 1 && threads <= kMaxThreads;
}

// Passes over n rows of a chain: cheaply where it can skip, else by reading them.
void passOver(Imgo::RowProviderInterface& chain, int n, Imgo::DataBuffer& scratch)
{
    if (n <= 0)
        return;
    if (auto* skipper = dynamic_cast<Imgo::ShearInterface*>(&chain)) {
        skipper->skipRows(n);
        return;
    }
    for (int i = 0; i < n; ++i)
        chain.getNextRow(scratch);
}

class BandRenderer final : public Imgo::RowProviderInterface {
public:
    // Needs at least one chain, and takes size and row length from the first for all of them. The
    // initialisers build on each other in the order the members are declared. The band count
    // rounds up: 180 rows in bands of 32 give 211 / 32 = 6 bands, the last with 20 rows.
    BandRenderer(std::vector<std::unique_ptr<Imgo::RowProviderInterface>> chains, int bandRows)
        : chains_(std::move(chains)), size_(chains_.front()->size()), bytesPerRow_(chains_.front()->bytesPerRow()),
          bandRows_(bandRows > 0 ? bandRows : 1), bands_((size_.height + bandRows_ - 1) / bandRows_),
          slots_(int(chains_.size()) * kBandsAheadPerWorker), ring_(std::size_t(slots_))
    {
        for (int s = 0; s < slots_; ++s) {
            ring_[std::size_t(s)].band = s;
            ring_[std::size_t(s)].rows.resize(std::size_t(bandRows_) * std::size_t(bytesPerRow_));
        }
        // Threads start last, when the slots they look at are already set up.
        for (std::size_t w = 0; w < chains_.size(); ++w)
            workers_.emplace_back([this, w] { work(int(w)); });
    }

    ~BandRenderer() override
    {
        {
            // Set under the mutex, so a worker about to sleep cannot miss the change. A worker in
            // the middle of a band finishes it first, and the joins below wait for that.
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread& worker : workers_)
            worker.join();
        // A toolkit error that was never delivered still belongs to its slot.
        for (Slot& slot : ring_)
            if (slot.toolkitError != nullptr)
                delete slot.toolkitError;
    }

    BandRenderer(const BandRenderer&) = delete;
    BandRenderer& operator=(const BandRenderer&) = delete;

    void getNextRow(Imgo::DataBuffer& row) override
    {
        if (delivered_ >= size_.height)
            return;
        const int band = delivered_ / bandRows_;
        Slot& slot = ring_[std::size_t(band % slots_)];
        // Waiting is needed just at a band's first row; after that the slot is the reader's until
        // it is handed back below.
        if (delivered_ % bandRows_ == 0) {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return slot.band == band && slot.ready; });
            if (slot.toolkitError != nullptr) {
                Imgo::IMGOException* error = slot.toolkitError;
                // Whoever catches the error now owns it; left in the slot, it would be deleted
                // again by the destructor.
                slot.toolkitError = nullptr;
                throw error;
            }
            if (slot.error)
                std::rethrow_exception(slot.error);
        }
        std::memcpy(row.data(), slot.rows.data() + std::size_t(delivered_ % bandRows_) * std::size_t(bytesPerRow_),
                    std::size_t(bytesPerRow_));
        ++delivered_;
        // The last band may be short, so the end of the image also closes a band.
        if (delivered_ % bandRows_ == 0 || delivered_ == size_.height) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                slot.ready = false;
                // The next band that maps to this slot: with 8 slots, slot 1 goes from band 1 to
                // band 9.
                slot.band = band + slots_;
            }
            // Workers and reader sleep on the same condition variable, so waking just one could
            // wake the wrong one.
            changed_.notify_all();
        }
    }

    int rowsRemaining() override { return size_.height - delivered_; }
    Imgo::Size size() override { return size_; }
    const Imgo::DataModel& dataModel() const override { return chains_.front()->dataModel(); }
    bool hasSpanInfo() const override { return false; }
    bool getNextSpan(int& start, int& length) override
    {
        if (spanGiven_)
            return false;
        spanGiven_ = true;
        start = 0;
        length = size_.width;
        return true;
    }
    void restartSpans() override { spanGiven_ = false; }
    int numSpans() override { return 1; }
    int bytesPerRow() const override { return bytesPerRow_; }
    bool isValid() const override { return true; }

private:
    struct Slot {
        int band = 0;        // the band this slot holds or is to hold next
        bool ready = false;  // its rows (or its failure) are there
        std::vector<unsigned char> rows;
        Imgo::IMGOException* toolkitError = nullptr;
        std::exception_ptr error;
    };

    // The chain only moves forward, past the bands of the other workers. With 4 workers and 32
    // rows a band, worker 1 renders rows 32 to 63, then passes over 160 - 64 = 96 rows to reach
    // band 5.
    void work(int worker)
    {
        Imgo::RowProviderInterface& chain = *chains_[std::size_t(worker)];
        Imgo::DataBuffer scratch(bytesPerRow_);
        Imgo::DataBuffer row(bytesPerRow_);
        int position = 0;  // the chain's next row
        const int step = int(chains_.size());
        for (int band = worker; band < bands_; band += step) {
            Slot& slot = ring_[std::size_t(band % slots_)];
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stopping_ || slot.band == band; });
                if (stopping_)
                    return;
            }
            // The slot is this worker's until it is marked ready: no lock while rendering.
            bool failed = false;
            try {
                const int first = band * bandRows_;
                const int count = std::min(bandRows_, size_.height - first);
                passOver(chain, first - position, scratch);
                for (int i = 0; i < count; ++i) {
                    chain.getNextRow(row);
                    std::memcpy(slot.rows.data() + std::size_t(i) * std::size_t(bytesPerRow_), row.data(),
                                std::size_t(bytesPerRow_));
                }
                position = first + count;
            } catch (Imgo::IMGOException* e) {
                slot.toolkitError = e;
                failed = true;
            } catch (...) {
                slot.error = std::current_exception();
                failed = true;
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Set for a failed band too, or the reader would wait for it forever. The lock
                // also makes the rows written above visible to the reader.
                slot.ready = true;
            }
            changed_.notify_all();
            // After a failure the chain's position is no longer known. The reader takes bands in
            // order, so it meets this error before any later band of this worker.
            if (failed)
                return;
        }
    }

    std::vector<std::unique_ptr<Imgo::RowProviderInterface>> chains_;
    const Imgo::Size size_;
    const int bytesPerRow_;
    const int bandRows_;
    const int bands_;
    const int slots_;
    std::vector<Slot> ring_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
    int delivered_ = 0;  // the writer's thread only
    bool spanGiven_ = false;
};

}  // namespace

// Returns an empty string on success, otherwise the message to show. The option beats the
// environment variable, and it is removed with its value so that later parsing does not see it; a
// second --threads would stay in the list.
std::string takeThreadsOption(Arguments& arguments, int& threads)
{
    threads = 0;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] != "--threads")
            continue;
        if (i + 1 == arguments.size())
            return "--threads needs a value";
        if (!parseThreads(arguments[i + 1], threads))
            return "--threads needs a number of threads (1 to " + std::to_string(kMaxThreads) + "), not '" +
                   arguments[i + 1] + "'";
        arguments.erase(arguments.begin() + std::ptrdiff_t(i), arguments.begin() + std::ptrdiff_t(i) + 2);
        return {};
    }
    // An empty variable counts as unset.
    if (const char* value = std::getenv("PIXMERE_THREADS"); value != nullptr && *value != '\0') {
        if (!parseThreads(value, threads))
            return "PIXMERE_THREADS needs a number of threads (1 to " + std::to_string(kMaxThreads) + "), not '" +
                   std::string(value) + "'";
        return {};
    }
    threads = std::min(availableProcessors(), kMaxThreads);
    return {};
}

long long bandBytesPerWorker(int bandRows, int bytesPerRow)
{
    // The cast comes first so that the whole product is computed in 64 bits.
    return (long long)kBandsAheadPerWorker * bandRows * bytesPerRow;
}

// Charges each worker one full row of source tiles plus its band buffers. For example, 5 MiB of
// tiles and 1 MiB of bands under a budget of 64 allow 64 / 6 = 10 workers. A budget of zero or
// less sets no limit, and a source that cannot be measured gets one worker.
int workersWithinBudget(const Imgo::Image& source, int threads, long long bytesPerWorker)
{
    if (threads <= 1 || memoryBudget() <= 0)
        return threads < 1 ? 1 : threads;
    Imgo::ImageRep* body = source.imageRep();
    const Imgo::DataModel* model = body != nullptr ? body->dataModel() : nullptr;
    if (model == nullptr)
        return 1;
    const Imgo::Size size = body->size();
    int tileWidth = body->tileSize().width, tileHeight = body->tileSize().height;
    if (tileWidth <= 0 || tileHeight <= 0)
        Imgo::DataModel::tileSize(model->defaultTileSize(), tileWidth, tileHeight);
    if (tileWidth <= 0 || tileHeight <= 0 || size.width <= 0)
        return 1;
    // Rounded up, since a tile cut by the right edge is counted whole: 5000 pixels in tiles of 256
    // make 20.
    const long long across = (size.width + (long long)tileWidth - 1) / tileWidth;
    const long long row = across * tileHeight * Imgo::DataModel::bytesPerRow(tileWidth, model->bitsPerPixel());
    const long long each = row + std::max(0LL, bytesPerWorker);
    // The shift turns the budget from MiB into bytes.
    const long long fit = ((long long)memoryBudget() << 20) / (each > 0 ? each : 1);
    return int(std::max(1LL, std::min<long long>(threads, fit)));
}

Imgo::RowProviderInterface* newBandRenderer(std::vector<std::unique_ptr<Imgo::RowProviderInterface>> chains,
                                            int bandRows)
{
    if (chains.empty())
        return nullptr;
    // A single chain gains nothing from bands, so it goes back to the caller as it is, without a
    // thread or a ring.
    if (chains.size() == 1)
        return chains.front().release();
    return new BandRenderer(std::move(chains), bandRows);
}

// Aims at one row of source tiles per band, held between 256 KiB and 2 MiB of output and never
// under 32 rows. Rows of 1024 bytes allow 256 to 2048 rows, so 300.2 becomes 301; rows of 100000
// bytes always give 32.
int bandRowsFor(int bytesPerRow, double outputRowsPerTileRow)
{
    const int row = bytesPerRow > 0 ? bytesPerRow : 1;
    const int least = std::max(32, (256 << 10) / row);
    const int most = std::max(least, (2 << 20) / row);
    const double wanted = std::ceil(outputRowsPerTileRow);
    // Limited while still a double, so a huge ratio cannot overflow the int.
    return wanted > double(least) ? int(std::min(wanted, double(most))) : least;
}

// Never returns less than 1, even without an image body or a tile size.
int tileRowHeight(const Imgo::Image& source)
{
    Imgo::ImageRep* body = source.imageRep();
    const int height = body != nullptr ? body->tileSize().height : 0;
    return height > 0 ? height : 1;
}

}  // namespace PixmereTool
