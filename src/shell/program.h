// The program body: every window of the run, created once at start in a fixed
// order, the main window first, and destroyed in the reverse order, so the main
// window (which owns the archive readers the others borrow) goes last.
#pragma once

#include <QWidget>

#include <memory>
#include <vector>

namespace shx {

class TForm1;

class TWindowSet {
public:
    TWindowSet();
    ~TWindowSet();
    TWindowSet(const TWindowSet&) = delete;
    TWindowSet& operator=(const TWindowSet&) = delete;

    TForm1* MainForm() const { return mainForm_; }
    // In the order of creation.
    std::vector<QWidget*> Windows() const;

private:
    template <typename Window> Window* Create(const char* name);
    void LendFolderDialogToSoundViewer();
    std::vector<std::unique_ptr<QWidget>> windows_;
    TForm1* mainForm_ = nullptr;
};

// Creates the windows, shows the main window and runs the event loop until the
// main window closes; then destroys the windows. The result is the loop's.
int RunProgram();

} // namespace shx
