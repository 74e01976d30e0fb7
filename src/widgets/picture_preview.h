// The design that the TGA, PCX and JPG preview windows share: a scrolling
// picture above a panel with "Return", the scale track bar (10 % to 400 %)
// and "Fit". The caption names the entry, the picture's size and the scale;
// the window opens sized to the picture, at most 80 % of its screen, the
// picture scaled down to fit when it is larger, and centred when it is
// smaller than the view. Ctrl + wheel zooms around the mouse pointer,
// Ctrl++ / Ctrl+- / Ctrl+0 around the middle of the view; Ctrl+9 fits the
// picture to the window and keeps fitting it as the window's size changes;
// Page Down / Page Up step to the next or previous picture of the list the
// picture came from; the picture's context menu copies it or saves it as a
// PNG file; Escape closes.
#pragma once

#include "media/picture_decoder.h"
#include "platform/streams.h"

#include <QDialog>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QScrollArea;
class QSlider;
class QToolButton;

namespace shx {

// The picture control: shows its picture at the picture's own size, or, with
// stretching on, scaled to fill the control. Scaling happens while painting,
// so a large picture at 400 % costs no more memory than at 100 %.
class PictureView : public QWidget {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);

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

class PicturePreviewWindow;

// The entry a window shows, as its opener tells entries apart (an archive's
// reader and a table index): opening an entry that a window shows raises it.
struct PictureKey {
    const void* Source = nullptr;
    uint32_t Index = 0;
    bool operator==(const PictureKey&) const = default;
};

// The opener's side of Page Down and Page Up: shows in window the picture
// step places (+1 the next, -1 the previous) from the one it shows, in the
// order the opener lists them; false when there is none that way.
using PictureStepper = std::function<bool(PicturePreviewWindow& window, int step)>;

class PicturePreviewWindow : public QDialog {
    Q_OBJECT
public:
    PicturePreviewWindow(PictureFormat format, const QString& caption, QWidget* parent);

    // Loads the picture from the stream's position and shows the window
    // modally at 100 % (less when it would not fit); returns when it closes.
    // The stream stays the caller's. entryName (ANSI bytes) is the name the
    // caption gives the picture; without one it says the window's own name.
    // A picture whose data ends early shows what was decoded, and the window
    // says that it is incomplete. A window that is open already (without
    // blocking) keeps its picture: a new window of its class shows this one.
    void ShowPicture(TStream& stream, const std::string& entryName = {});
    // ShowPicture without the modal showing: load and measure; a hidden
    // window is sized to the picture and scales it to fit. A window that is
    // open keeps its place and size and shows the picture fitted to it when
    // fitting (or when larger than the view), else at 100 %. A picture that
    // cannot be decoded raises EInvalidGraphic and leaves an open window as
    // it was.
    void LoadPicture(TStream& stream, const std::string& entryName = {});
    // The same in the given format: a window steps to pictures of any format.
    void LoadPicture(TStream& stream, const std::string& entryName, PictureFormat format);
    // Shows the window without blocking its opener, in front.
    void ShowInFront();
    // A new window of this one's class, for a picture beside this one's.
    virtual std::unique_ptr<PicturePreviewWindow> NewWindow() const;

    // The entry shown, as its opener named it; none when not told or forgotten.
    const std::optional<PictureKey>& ShownEntry() const { return shownEntry_; }
    void SetShownEntry(std::optional<PictureKey> entry) { shownEntry_ = entry; }
    // Where Page Down and Page Up go; without one they do nothing.
    void SetStepper(PictureStepper stepper);

    // Scales the picture to the largest size that the view holds, its
    // proportions kept (10 % to 400 %), and keeps doing so as the window's
    // size changes until the scale is set another way.
    void FitToWindow();
    bool Fitting() const { return fitting_; }
    // Puts the picture (as decoded, at its own size) on the clipboard.
    void CopyPicture();
    // Asks for a file (offering the entry's name with ".png") and writes
    // the picture there as PNG, asking first about a file that is there.
    void SavePng();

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
    QAction* Fit1 = nullptr;
    QAction* CopyPicture1 = nullptr;
    QAction* SavePng1 = nullptr;
    QAction* NextPicture1 = nullptr;
    QAction* PreviousPicture1 = nullptr;
    // The picture's context menu.
    QMenu* PictureMenu1 = nullptr;

    PictureFormat Format() const { return format_; }

    QScrollArea* ScrollBox1 = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* Button2 = nullptr;
    QLabel* Label1 = nullptr;
    QSlider* TrackBar1 = nullptr;
    QLabel* Label2 = nullptr;
    QToolButton* FitButton1 = nullptr; // Fit1's button beside the scale
    PictureView* Image = nullptr;
    // Says that the picture's data ended early; hidden otherwise.
    QLabel* Incomplete1 = nullptr;
    int32_t NaturalWidth = 0;
    int32_t NaturalHeight = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPanel();
    void BuildZoomActions();
    void BuildPictureMenu();
    // Sizes the window to the picture within 80 % of its screen and returns
    // the scale at which the picture fits (100 at most).
    int FitToScreen();
    // The scale at which the picture fills the view without scrolling.
    int FittingScale() const;
    // Moves the track bar to position, rescaling even when it stands there.
    void ApplyScale(int position);
    void Step(int step);
    QPointF ViewCentre() const;
    QString SuggestedPngName() const;
    PictureFormat format_;
    QString baseCaption_;
    QString entryName_;
    std::optional<PictureKey> shownEntry_;
    PictureStepper stepper_;
    bool fitting_ = false;
    // Set while the window itself moves the track bar to fit.
    bool fittingNow_ = false;
    QString lastSaveFolder_;
};

// natural x (position / 100), in floating point, an exact half to the even neighbour.
int32_t ScaledLength(int32_t natural, int position);

} // namespace shx
