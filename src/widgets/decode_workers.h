// Pictures decoded on worker threads for a window: the browser's thumbnails,
// the terrain chooser's colour-map previews.
//
// Every object of this class hands its jobs to one pool of worker threads
// that the whole program shares, one per core; each object keeps a round of
// its own, which is what its jobs share with it from one Stop to the next.
// A result comes back on the thread that owns the object, through its event
// loop, named by the key it was started with.
//
// A job that reads an archive's file reads it through a reader of the round's
// own (FileReader), never through the archive's reader, whose closing on the
// windows' thread could otherwise pull the file from under it.
#pragma once

#include <QImage>
#include <QObject>
#include <QThread>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace shx {

class TFileStream;
class TStream;

class DecodeWorkerPool : public QObject {
    Q_OBJECT
public:
    using Key = int64_t;
    // Runs on a worker. What it raises comes back as the result's error.
    using Decode = std::function<QImage()>;
    // Runs on a worker, over the bytes of an entry.
    using EntryDecode = std::function<QImage(TStream& entry)>;
    // The image, or the error that stopped its decode (then the image is null).
    using Delivery = std::function<void(Key key, const QImage& image, std::exception_ptr error)>;

    // The jobs run at the priority given; a window's thread that paints
    // while they decode is best served by QThread::LowPriority.
    explicit DecodeWorkerPool(Delivery deliver,
                              QThread::Priority priority = QThread::NormalPriority,
                              QObject* parent = nullptr);
    ~DecodeWorkerPool() override;

    void Start(Key key, Decode decode);
    // Decodes the size bytes at offset of an archive's file, read through the
    // round's own reader of it (raises EFOpenError, on this thread, when the
    // file cannot be opened again), so the archive may close meanwhile. Once
    // the round is stopped the reads give no more bytes.
    void StartOnFile(Key key, const TFileStream& file, int64_t offset, int64_t size,
                     EntryDecode decode);
    // Keys from first on are no longer wanted: their jobs not yet begun are
    // skipped and their results are not delivered.
    void DropFrom(Key first);
    // Skips every job not yet begun (its decode is released here), waits for
    // the running ones and forgets every result not yet delivered. Afterwards
    // no worker runs a decode of this object's until it starts another.
    void Stop();

    // Jobs started and not yet delivered or dropped: waiting for a worker,
    // decoding, or decoded and on their way to this object's thread.
    int Running() const { return running_; }
    // The shared pool's workers.
    static int Threads();

private:
    struct Round;
    class Job;

    std::shared_ptr<TStream> ReaderOf(const TFileStream& file);
    // Runs on the owner's thread when a worker has added the first result
    // that waits; delivers every waiting result of the current round.
    Q_INVOKABLE void DeliverFinished();

    Delivery deliver_;
    QThread::Priority priority_;
    std::shared_ptr<Round> round_;
    int running_ = 0;
};

} // namespace shx
