// The content browser's about box: the browser's name and version, who wrote
// it, what it is for and its licence. Created at start; it lives for the whole run.
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace shx {

class Tfrm_about_pffbrowser : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_about_pffbrowser(QWidget* parent = nullptr);

    // The title is drawn twice: a shadow in the text colour, the yellow title above it.
    QLabel* Label1 = nullptr; // shadow
    QLabel* Label2 = nullptr; // yellow title
    QPlainTextEdit* Memo1 = nullptr;
    QLabel* LicenceLabel = nullptr; // under the title
    QPushButton* Button1 = nullptr;

protected:
    void changeEvent(QEvent* event) override;

private:
    // The text box as large as its text needs, never smaller than at first.
    void FitText();
};

} // namespace shx
