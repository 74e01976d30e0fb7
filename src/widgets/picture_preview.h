// The design that the TGA, PCX and JPG preview windows share: a scrolling
// picture above a panel with "Return" and the scale track bar (10 % to 400 %).
// The caption names the entry, the picture's size and the scale; the window
// opens sized to the picture, at most 80 % of its screen, the picture scaled
// down to fit when it is larger. Ctrl + wheel zooms around the mouse pointer,
// Ctrl++ / Ctrl+- / Ctrl+0 around the middle of the view; Escape closes.
#pragma once

#include "media/picture_decoder.h"
#include "platform/streams.h"

#include <QDialog>
#include <QImage>
#include <QWidget>

#include <string>

class QAction;
class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;

namespace shx {

// The picture control: shows its picture at the picture's own size, or, with
// stretching on, scaled to fill the control. Scaling happens while painting,
// so a large picture at 400 % costs no more memory than at 100 %.
class TPictureView : public QWidget {
    Q_OBJECT
public:
    explicit TPictureView(QWidget* parent = nullptr);

    const QImage& Picture() const { return picture_; }
    // With automatic sizing on, the control takes the picture's size.
    void SetPicture(const QImage& picture);

    bool Stretch() const { return stretch_; }
    void SetStretch(bool stretch);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    bool stretch_ = false;
    bool autoSize_ = true;
};

class TPicturePreview : public QDialog {
    Q_OBJECT
public:
    TPicturePreview(TPictureFormat format, const QString& caption, QWidget* parent);

    // Loads the picture from the stream's position and shows the window
    // modally at 100 % (less when it would not fit); returns when it closes.
    // The stream stays the caller's. entryName (ANSI bytes) is the name the
    // caption gives the picture; without one it says the window's own name.
    // A picture whose data ends early shows what was decoded, and the window
    // says that it is incomplete.
    void ShowPicture(TStream& stream, const std::string& entryName = {});
    // ShowPicture without the modal showing: load, measure, size the window
    // to the picture and scale it to fit.
    void LoadPicture(TStream& stream, const std::string& entryName = {});

    // Sets the scale (clamped to the track bar's range) so that the picture's
    // point under at (viewport coordinates) stays under it, as far as the
    // scroll ranges allow.
    void ZoomAround(int position, QPointF at);
    // One zoom step is a factor of 1.25; steps may be fractions (a fine wheel).
    void ZoomSteps(double steps, QPointF at);
    // The window's caption: "NAME — W × H — S %".
    QString PictureCaption() const;

    void FormCreate();
    void TrackBar1Change();

    QAction* ZoomIn1 = nullptr;
    QAction* ZoomOut1 = nullptr;
    QAction* ActualSize1 = nullptr;

    TPictureFormat Format() const { return format_; }

    QScrollArea* ScrollBox1 = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* Button2 = nullptr;
    QLabel* Label1 = nullptr;
    QSlider* TrackBar1 = nullptr;
    QLabel* Label2 = nullptr;
    TPictureView* Image = nullptr;
    // Says that the picture's data ended early; hidden otherwise.
    QLabel* Incomplete1 = nullptr;
    int32_t NaturalWidth = 0;
    int32_t NaturalHeight = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPanel();
    void BuildZoomActions();
    // Sizes the window to the picture within 80 % of its screen and returns
    // the scale at which the picture fits (100 at most).
    int FitToScreen();
    QPointF ViewCentre() const;
    TPictureFormat format_;
    QString baseCaption_;
    QString entryName_;
};

// natural x (position / 100), in floating point, an exact half to the even neighbour.
int32_t ScaledLength(int32_t natural, int position);

} // namespace shx
