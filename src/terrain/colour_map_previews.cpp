#include "terrain/colour_map_previews.h"

#include "platform/picture_decoder.h"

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

QImage DecodeColourMapPreview(TStream& stream) {
    return ColourMapPreview(DecodePicture(stream, TPictureFormat::Targa));
}

// One colour map to decode. It owns its stream, so a job that is dropped
// before it runs releases the stream with itself.
class TPreviewWorkers::Job : public QRunnable {
public:
    Job(TPreviewWorkers* owner, uint64_t generation, int row,
        std::unique_ptr<tFilePartStream> stream, std::shared_ptr<std::atomic<int>> wantedBelow)
        : owner_(owner), generation_(generation), row_(row), stream_(std::move(stream)),
          wantedBelow_(std::move(wantedBelow)) {}

    void run() override {
        if (row_ >= wantedBelow_->load())
            return;
        QImage preview;
        std::exception_ptr error;
        try {
            preview = DecodeColourMapPreview(*stream_);
        } catch (...) {
            // Not handled here: carried to the owner's thread, which raises it again.
            error = std::current_exception();
        }
        stream_.reset();
        TPreviewWorkers* owner = owner_;
        QMetaObject::invokeMethod(
            owner,
            [owner, generation = generation_, row = row_, preview, error] {
                owner->Deliver(generation, row, preview, error);
            },
            Qt::QueuedConnection);
    }

private:
    TPreviewWorkers* owner_;
    uint64_t generation_;
    int row_;
    std::unique_ptr<tFilePartStream> stream_;
    std::shared_ptr<std::atomic<int>> wantedBelow_;
};

TPreviewWorkers::TPreviewWorkers(Delivery deliver, QObject* parent)
    : QObject(parent), deliver_(std::move(deliver)),
      wantedBelow_(std::make_shared<std::atomic<int>>(INT_MAX)) {
    pool_.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
}

TPreviewWorkers::~TPreviewWorkers() {
    Stop();
}

void TPreviewWorkers::Start(int row, std::unique_ptr<tFilePartStream> stream) {
    pool_.start(new Job(this, generation_, row, std::move(stream), wantedBelow_));
}

void TPreviewWorkers::DropFrom(int first) {
    // Only this object's thread changes the bound; workers only read it.
    if (first < wantedBelow_->load())
        wantedBelow_->store(first);
}

void TPreviewWorkers::Stop() {
    wantedBelow_->store(-1);
    pool_.clear();
    pool_.waitForDone();
    ++generation_;
    wantedBelow_ = std::make_shared<std::atomic<int>>(INT_MAX);
}

void TPreviewWorkers::Deliver(uint64_t generation, int row, const QImage& preview,
                              std::exception_ptr error) {
    if (generation != generation_ || row >= wantedBelow_->load())
        return;
    deliver_(row, preview, error);
}

} // namespace shx
