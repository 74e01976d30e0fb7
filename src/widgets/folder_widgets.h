// The folder list and the drive selector of the folder pickers.
//
// The folder list shows the folders on the path to its current folder, root
// first, then the current folder's subfolders. A double click (or Enter) on a
// folder opens it and makes it current; selecting a row alone changes nothing.
// A drive is a mounted volume; the list remembers the folder last open on each.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QString>
#include <QStringList>

class QDialog;
class QPushButton;

namespace shx {

class TDirectoryListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TDirectoryListBox(QWidget* parent = nullptr);

    // The current folder, absolute and in native form.
    QString Directory() const;
    // Opens folder (made absolute and clean); a folder that does not exist
    // leaves the list where it is.
    void SetDirectory(const QString& folder);
    // The root of the volume that holds the current folder.
    QString Drive() const;
    // Moves to the folder last open on the volume at root, else to root itself.
    void SetDrive(const QString& root);

    // The least height of a row; a font that needs more gets more.
    void SetItemHeight(int height);
    // Reads the current folder's subfolders again, for a list shown anew
    // after folders came or went; a current folder that is gone gives way
    // to the nearest folder above it that is still there.
    void Refresh();

signals:
    void DirectoryChanged(const QString& folder);
    // Text typed in the list, which goes to the path field (see
    // FolderPathEdit) instead of picking a row by its first letters: that
    // pick, opened by the Return that ends the typing, would be a folder
    // that nobody typed.
    void TextTyped(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OpenRow(int row);
    void Fill();
    QString directory_;
    QStringList pathFolders_; // root first, up to the current folder
    QMap<QString, QString> lastFolderOnDrive_;
    int itemHeight_ = 16;
};

class TDriveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TDriveComboBox(QWidget* parent = nullptr);

    // Lists the given volume roots instead of the mounted volumes.
    void SetDrives(const QStringList& roots);
    QString Drive() const;
    // Selects the volume that holds path; signals nothing.
    void SetDriveOf(const QString& path);

signals:
    // The user chose another drive.
    void DriveChanged();
};

// The path field of a folder list: shows the list's current folder, the one
// that the dialog's Ok takes. A path typed or pasted into it, then Return (or
// Open()), opens that folder in the list; a relative path counts from the
// list's current folder. A path that names no folder leaves the list where it
// is, and NotAFolder tells the dialog. Text typed while the list has the
// keyboard comes here, the field taking the keyboard from then on.
class FolderPathEdit : public QLineEdit {
    Q_OBJECT
public:
    FolderPathEdit(TDirectoryListBox* list, QWidget* parent = nullptr);

    // Whether the text differs from the list's current folder (edited, not opened).
    bool Edited() const;
    // The folder the text names, absolute and clean ("" for no text); it
    // need not exist.
    QString Folder() const;
    // Opens the folder the text names; false (and NotAFolder) when it names none.
    bool Open();

signals:
    void NotAFolder(const QString& path);
    // Return opened the folder the text names.
    void Entered();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TDirectoryListBox* list_;
};

// The root of the mounted volume that holds path (the longest matching root).
QString VolumeRootOf(const QString& path);

// The controls both folder dialogs are made of, named as their forms name
// them: the path field (pathToolTip says what Ok does with it) and its label,
// the folder list (at least listMinimumWidth wide), the drive list, Ok (the
// default button) and Cancel (which rejects). A typed path that names no
// folder is answered with SayNotAFolder.
struct FolderPickerControls {
    QLabel* PathLabel1 = nullptr;
    FolderPathEdit* PathEdit1 = nullptr;
    TDirectoryListBox* DirectoryListBox1 = nullptr;
    TDriveComboBox* DriveComboBox1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
};
FolderPickerControls MakeFolderPickerControls(QDialog& dialog, int listMinimumWidth,
                                              const QString& pathToolTip);

// The layout both folder dialogs share: the path field across the top, the
// folder list taking whatever room the window gets with the drive list under
// it, and the dialog's own column of buttons (side) on the right; the
// keyboard goes from the path to the list to the drives.
void LayOutFolderPicker(QWidget& dialog, QLabel* pathLabel, FolderPathEdit* pathEdit,
                        TDirectoryListBox* list, TDriveComboBox* drives, QLayout* side);

// The folder list read anew and the path field showing its folder, as a
// folder dialog shows itself.
void ShowCurrentFolder(TDirectoryListBox* list, FolderPathEdit* pathEdit);

// The warning for a typed path that names no folder.
void SayNotAFolder(QWidget* parent, const QString& path);

} // namespace shx
