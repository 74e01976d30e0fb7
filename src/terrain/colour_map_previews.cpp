#include "terrain/colour_map_previews.h"

#include "media/picture_decoder.h"
#include "platform/handover_marks.h"

#include <QMetaObject>
#include <QRunnable>
#include <QThread>

#include <algorithm>
#include <climits>
#include <utility>

namespace shx {

QImage ColourMapPreview(const QImage& colourMap) {
    QImage preview(PreviewSize, PreviewSize, QImage::Format_RGB32);
    preview.fill(Qt::black);
    for (int y = 0; y < PreviewSize; ++y) {
        const int sourceY = y * PreviewStep;
        if (sourceY >= colourMap.height())
            break;
        for (int x = 0; x < PreviewSize; ++x) {
            const int sourceX = x * PreviewStep;
            if (sourceX >= colourMap.width())
                break;
            preview.setPixel(x, y, colourMap.pixel(sourceX, sourceY) | 0xFF000000u);
        }
    }
    return preview;
}

// A colour map whose data ends early is as unusable as one that cannot be
// decoded at all: its preview would show the missing part as black ground.
QImage DecodeColourMapPreview(TStream& stream) {
    const DecodedPicture decoded = DecodeCheckedPicture(stream, TPictureFormat::Targa);
    if (!decoded.Complete)
        throw EInvalidGraphic("Cannot decode the TGA picture: its data ends before its last pixel");
    return ColourMapPreview(decoded.Image);
}

// One colour map to decode. It owns its stream, so a job that is dropped
// before it runs releases the stream with itself.
class TPreviewWorkers::Job : public QRunnable {
public:
    Job(TPreviewWorkers* owner, std::shared_ptr<Round> round, int row,
        std::unique_ptr<tFilePartStream> stream, std::shared_ptr<TFileReader> file)
        : owner_(owner), round_(std::move(round)), row_(row), file_(std::move(file)),
          stream_(std::move(stream)) {}

    void run() override {
        MarkTakeOver(this);
        if (row_ >= round_->WantedBelow.load())
            return;
        Finished result{row_, {}, {}};
        try {
            result.Preview = DecodeColourMapPreview(*stream_);
        } catch (...) {
            // Not handled here: carried to the owner's thread, which raises it again.
            result.Error = std::current_exception();
        }
        stream_.reset();
        bool firstWaiting = false;
        {
            std::lock_guard lock(round_->Lock);
            firstWaiting = round_->Results.empty();
            round_->Results.push_back(std::move(result));
        }
        // One call delivers every result that waits by then; the call carries
        // no data of its own, which all passes under the round's lock.
        if (firstWaiting)
            QMetaObject::invokeMethod(owner_, "DeliverFinished", Qt::QueuedConnection);
    }

private:
    TPreviewWorkers* owner_;
    std::shared_ptr<Round> round_;
    int row_;
    std::shared_ptr<TFileReader> file_; // what stream_ reads, when it is an archive's
    std::unique_ptr<tFilePartStream> stream_;
};

TPreviewWorkers::TPreviewWorkers(Delivery deliver, QObject* parent)
    : QObject(parent), deliver_(std::move(deliver)), round_(std::make_shared<Round>()) {
    pool_.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
}

TPreviewWorkers::~TPreviewWorkers() {
    Stop();
}

void TPreviewWorkers::Start(int row, std::unique_ptr<tFilePartStream> stream) {
    // The archive's own stream belongs to its reader, which the windows'
    // thread may close at any time (the archives are closed before the
    // windows hear of it); the entry's range is read through the round's
    // handle instead, and the entry stream goes here, on this thread.
    std::shared_ptr<TFileReader> file;
    if (const auto* archive = stream ? dynamic_cast<const TFileStream*>(stream->Source) : nullptr) {
        file = ReaderOf(*archive);
        stream =
            tFilePartStream::CreateForRange(file.get(), stream->RangeStart, stream->RangeSize, 0);
    }
    auto* job = new Job(this, round_, row, std::move(stream), std::move(file));
    // The pool hands the job to a worker under a lock of Qt's own.
    MarkHandOver(job);
    pool_.start(job);
}

std::shared_ptr<TFileReader> TPreviewWorkers::ReaderOf(const TFileStream& file) {
    if (round_->File != &file || !round_->Reader) {
        round_->Reader = std::make_shared<TFileReader>(file);
        round_->File = &file;
    }
    return round_->Reader;
}

void TPreviewWorkers::DropFrom(int first) {
    // Only this object's thread changes the bound; workers only read it.
    if (first < round_->WantedBelow.load())
        round_->WantedBelow.store(first);
}

void TPreviewWorkers::Stop() {
    round_->WantedBelow.store(-1);
    pool_.clear();
    pool_.waitForDone();
    // A delivery call still on its way finds the new round's results only.
    round_ = std::make_shared<Round>();
}

void TPreviewWorkers::DeliverFinished() {
    const std::shared_ptr<Round> round = round_;
    std::vector<Finished> results;
    {
        std::lock_guard lock(round->Lock);
        results.swap(round->Results);
    }
    for (const Finished& result : results) {
        // A delivery may stop this round (an error ends the filling) or drop rows.
        if (round_ != round)
            return;
        if (result.Row < round->WantedBelow.load())
            deliver_(result.Row, result.Preview, result.Error);
    }
}

} // namespace shx
