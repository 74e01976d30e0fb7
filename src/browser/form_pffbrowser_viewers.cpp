// The browser's viewers: a double click (or Enter) on a row opens the viewer
// registered for its kind's viewer key. Each opens the row's own entry by its
// table index, so two rows of one name show two entries.
#include "browser/entry_model.h"
#include "browser/form_about_pffbrowser.h"
#include "browser/form_pffbrowser.h"
#include "sound/unit_soundthread.h"

#include <QStatusBar>

namespace shx {

void Tfrm_pffbrowser::RegisterViewer(EntryViewer key, TEntryViewer open) {
    if (key != EntryViewer::None)
        viewers_[key] = std::move(open);
}

const TEntryViewer* Tfrm_pffbrowser::ViewerOfRow(int row) const {
    if (row < 0)
        return nullptr;
    const TListRow& listed = model_->Row(row);
    if (listed.Empty || listed.Type < 0)
        return nullptr;
    const auto found = viewers_.find(EntryKinds()[static_cast<size_t>(listed.Type)].Viewer);
    return found == viewers_.end() ? nullptr : &found->second;
}

void Tfrm_pffbrowser::ListView1DblClick() {
    const int row = RowToOpen();
    const TEntryViewer* viewer = ViewerOfRow(row);
    if (!viewer)
        return;
    tPFFFile* archive = ArchiveOfRow(row);
    if (!archive)
        return;
    const TviewableRec record = Record(row);
    // A viewer that cannot open the row says why where the browser's other
    // news goes.
    (*viewer)(TViewedEntry{archive, record.Index, record.Name, [this](const std::string& why) {
                               StatusBar1->showMessage(QString::fromStdString(why));
                           }});
}

void Tfrm_pffbrowser::StopSound1Click() {
    StopPlayback();
}

void Tfrm_pffbrowser::Aboutcontentbrowser1Click() {
    if (frm_about_pffbrowser)
        frm_about_pffbrowser->exec();
}

} // namespace shx
