// The browser's viewers: a double click (or Enter) on a row plays its sound,
// shows its picture or opens its sound collection, chosen by the row's type.
// Each opens the row's own entry by its table index, so two rows of one name
// show two entries.
#include "browser/form_about_pffbrowser.h"
#include "browser/form_pffbrowser.h"
#include "media/unit_soundthread.h"
#include "sound/form_PWFedit.h"
#include "widgets/form_PCXPREVIEW.h"
#include "widgets/form_TGAPREVIEW.h"
#include "widgets/form_jpgpreview.h"

namespace shx {

void Tfrm_pffbrowser::ListView1DblClick() {
    const int row = RowToOpen();
    if (row < 0)
        return;
    if (const TViewer viewer = ViewerOfType(Record(row).TypeName))
        (this->*viewer)();
}

// The type texts name at most one viewer each.
Tfrm_pffbrowser::TViewer Tfrm_pffbrowser::ViewerOfType(const std::string& typeName) {
    const auto names = [&typeName](const char* piece) {
        return typeName.find(piece) != std::string::npos;
    };
    if (names("WAVE"))
        return &Tfrm_pffbrowser::PlayWave;
    if (names("JPG"))
        return &Tfrm_pffbrowser::ViewJpg;
    if (names("TARGA"))
        return &Tfrm_pffbrowser::ViewTarga;
    if (names("PCX"))
        return &Tfrm_pffbrowser::ViewPcx;
    if (names("Mission Sound collection"))
        return &Tfrm_pffbrowser::ViewSoundCollection;
    return nullptr;
}

std::optional<Tfrm_pffbrowser::TViewedEntry> Tfrm_pffbrowser::ViewedEntry() const {
    const int row = RowToOpen();
    if (row < 0)
        return std::nullopt;
    tPFFFile* archive = ArchiveOfRow(row);
    if (!archive)
        return std::nullopt;
    const TviewableRec record = Record(row);
    return TViewedEntry{archive, record.Index, record.Name};
}

void Tfrm_pffbrowser::PlayWave() {
    const std::optional<TViewedEntry> entry = ViewedEntry();
    if (!entry)
        return;
    StartPlayback(tFilePartStream::CreateForIndex(entry->Archive, entry->Index, 0));
}

void Tfrm_pffbrowser::ViewPicture(TPicturePreview* window) {
    const std::optional<TViewedEntry> entry = ViewedEntry();
    if (!entry || !window)
        return;
    // The stream is released when the window closes or the picture fails.
    const std::unique_ptr<tFilePartStream> stream =
        tFilePartStream::CreateForIndex(entry->Archive, entry->Index, 0);
    if (stream)
        window->ShowPicture(*stream, entry->Name);
}

void Tfrm_pffbrowser::StopSound1Click() {
    StopPlayback();
}

void Tfrm_pffbrowser::ViewJpg() {
    ViewPicture(frm_JPGPREVIEW);
}

void Tfrm_pffbrowser::ViewTarga() {
    ViewPicture(frm_TGAPREVIEW);
}

void Tfrm_pffbrowser::ViewPcx() {
    ViewPicture(frm_PCXPREVIEW);
}

void Tfrm_pffbrowser::ViewSoundCollection() {
    const std::optional<TViewedEntry> entry = ViewedEntry();
    if (!entry || !frm_pwfedit)
        return;
    frm_pwfedit->Archive = entry->Archive;
    frm_pwfedit->PWFName = entry->Name;
    frm_pwfedit->PWFIndex = entry->Index;
    frm_pwfedit->exec();
}

void Tfrm_pffbrowser::Aboutcontentbrowser1Click() {
    if (frm_about_pffbrowser)
        frm_about_pffbrowser->exec();
}

} // namespace shx
