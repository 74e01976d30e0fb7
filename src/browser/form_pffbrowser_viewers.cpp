// The browser's viewers: a double click (or Enter) on a row opens the viewer
// registered for its kind's viewer key. Each opens the row's own entry by its
// table index, so two rows of one name show two entries. A picture window
// steps through the picture rows in the list's order with Page Down and Page
// Up, the list's current row going along.
#include "browser/entry_model.h"
#include "browser/form_about_pffbrowser.h"
#include "browser/form_pffbrowser.h"
#include "media/unit_soundthread.h"
#include "platform/qt_text.h"

#include <QItemSelectionModel>
#include <QListView>
#include <QPointer>
#include <QStatusBar>

namespace shx {

void Tfrm_pffbrowser::RegisterViewer(EntryViewer key, ViewerOpener open) {
    if (key != EntryViewer::None)
        viewers_[key] = std::move(open);
}

const ViewerOpener* Tfrm_pffbrowser::ViewerOfRow(int row) const {
    if (row < 0)
        return nullptr;
    const ListedRow& listed = model_->Row(row);
    if (listed.Empty || listed.Type < 0)
        return nullptr;
    const auto found = viewers_.find(EntryKinds()[static_cast<size_t>(listed.Type)].Viewer);
    return found == viewers_.end() ? nullptr : &found->second;
}

void Tfrm_pffbrowser::ListView1DblClick() {
    const int row = RowToOpen();
    const ViewerOpener* viewer = ViewerOfRow(row);
    if (!viewer) {
        SayThereIsNoViewer(row);
        return;
    }
    tPFFFile* archive = ArchiveOfRow(row);
    if (!archive)
        return;
    const TviewableRec record = Record(row);
    (*viewer)(ViewedEntry{archive, record.Index, record.Name, TellWhyNotOpened(), PictureSteps()});
}

// A viewer that cannot open the row says why where the browser's other news
// goes.
std::function<void(const std::string&)> Tfrm_pffbrowser::TellWhyNotOpened() {
    return [this](const std::string& why) { StatusBar1->showMessage(QString::fromStdString(why)); };
}

void Tfrm_pffbrowser::SayThereIsNoViewer(int row) {
    if (row < 0)
        return;
    const ListedRow& listed = model_->Row(row);
    if (listed.Empty) {
        StatusBar1->showMessage(QStringLiteral("Empty space is not an entry"));
        return;
    }
    const QString name = AnsiToQString(ShownName(listed));
    const QString whyNotDesktop = WhyNotOnDesktop(row);
    StatusBar1->showMessage(
        whyNotDesktop.isEmpty()
            ? QStringLiteral("%1 has no viewer here: Open with... (Shift+Enter) opens a copy with "
                             "the desktop's program for its type")
                  .arg(name)
            : QStringLiteral("%1 has no viewer here. %2").arg(name, whyNotDesktop));
}

bool Tfrm_pffbrowser::IsPictureRow(int row) const {
    const ListedRow& listed = model_->Row(row);
    if (listed.Empty || listed.Type < 0)
        return false;
    const EntryViewer viewer = EntryKinds()[static_cast<size_t>(listed.Type)].Viewer;
    return (viewer == EntryViewer::TargaPicture || viewer == EntryViewer::PcxPicture ||
            viewer == EntryViewer::JpegPicture) &&
           ViewerOfRow(row) != nullptr;
}

PictureStepper Tfrm_pffbrowser::PictureSteps() {
    // A window may outlive the browser's listing, and the browser itself.
    return [browser = QPointer<Tfrm_pffbrowser>(this)](PicturePreviewWindow& window, int step) {
        return browser && browser->ShowNeighbourPicture(window, step);
    };
}

int Tfrm_pffbrowser::RowShowing(const PicturePreviewWindow& window) const {
    const std::optional<PictureKey>& shown = window.ShownEntry();
    if (shown && shown->Source && shown->Source == MainArchive)
        return model_->RowOfEntry(ArchiveSource::Main, shown->Index);
    if (shown && shown->Source && shown->Source == TerrainArchive)
        return model_->RowOfEntry(ArchiveSource::Terrain, shown->Index);
    return -1;
}

void Tfrm_pffbrowser::MakeCurrentRow(int row) {
    const QModelIndex index = model_->index(row, 0);
    ListView1->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
    ListView1->scrollTo(index);
    ListView1Icons->scrollTo(index);
}

// From the row of the entry the window shows; when the list no longer holds
// it (another listing, a filter), from the current row.
bool Tfrm_pffbrowser::ShowNeighbourPicture(PicturePreviewWindow& window, int step) {
    int row = RowShowing(window);
    if (row < 0) {
        const QModelIndex current = ListView1->currentIndex();
        row = current.isValid() ? current.row() : (step > 0 ? -1 : RowCount());
    }
    QStringList skipped;
    for (row += step; row >= 0 && row < RowCount(); row += step) {
        tPFFFile* archive = ArchiveOfRow(row);
        if (!archive || !IsPictureRow(row))
            continue;
        const TviewableRec record = Record(row);
        try {
            (*ViewerOfRow(row))(ViewedEntry{archive, record.Index, record.Name, TellWhyNotOpened(),
                                            PictureSteps(), &window});
        } catch (const EInvalidGraphic& error) {
            // Passed over, so that stepping goes on past it; the list says why.
            skipped << QStringLiteral("Skipped %1: %2")
                           .arg(AnsiToQString(record.Name),
                                QString::fromStdString(error.Message()));
            continue;
        }
        MakeCurrentRow(row);
        if (!skipped.isEmpty())
            StatusBar1->showMessage(skipped.join(QStringLiteral("; ")));
        return true;
    }
    if (!skipped.isEmpty())
        StatusBar1->showMessage(skipped.join(QStringLiteral("; ")));
    return false;
}

void Tfrm_pffbrowser::StopSound1Click() {
    StopPlayback();
}

void Tfrm_pffbrowser::Aboutcontentbrowser1Click() {
    if (frm_about_pffbrowser)
        frm_about_pffbrowser->exec();
}

} // namespace shx
