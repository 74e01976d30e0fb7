#include "browser/form_about_pffbrowser.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace shx {

namespace {

QString AboutText() {
    return QStringList{
        QString(),
        QStringLiteral("shxtools PFF Browser V1.0"),
        QString(),
        QStringLiteral("Written by the shxtools"),
        QStringLiteral("developers; questions and"),
        QStringLiteral("reports: see shxtools' README"),
        QString(),
        QStringLiteral("This program is a small"),
        QStringLiteral("utility for browsing through"),
        QStringLiteral("the PFF files that come with"),
        QStringLiteral("the game Stormhold. It tells"),
        QStringLiteral("the different file types apart"),
        QStringLiteral("and has viewers for most."),
        QString(),
        QString(),
    }
        .join(QLatin1Char('\n'));
}

QLabel* TitleLabel(const QString& name, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("PFF BROWSER"), parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setBold(true);
    font.setPixelSize(19);
    label->setFont(font);
    label->setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->adjustSize();
    return label;
}

// The box as it is at the desktop's font: the text on the left, the title
// above RETURN on the right. A larger font makes it grow.
constexpr int MemoWidth = 205;
constexpr int MemoHeight = 231;
constexpr int RightColumnWidth = 174;
constexpr int BelowButton = 12;

// The size that shows every line of the text without scrolling.
QSize WholeTextSize(const QPlainTextEdit& memo) {
    const QFontMetrics metrics = memo.fontMetrics();
    const QStringList lines = memo.toPlainText().split(QLatin1Char('\n'));
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const int margin = 2 * static_cast<int>(std::ceil(memo.document()->documentMargin()));
    const int frame = 2 * memo.frameWidth();
    // Room for the cursor after the longest line, and for the text box's
    // own measure of it, a little wider than the font's; the text box keeps a line's
    // room below the last one, as it scrolls only once that room is taken.
    return {widest + margin + frame + memo.cursorWidth() + 2 * metrics.averageCharWidth(),
            (static_cast<int>(lines.size()) + 1) * metrics.lineSpacing() + margin + frame};
}

} // namespace

Tfrm_about_pffbrowser::Tfrm_about_pffbrowser(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("ABOUT: PFFBROWSER"));

    // The shadow lies 2 pixels right of and below the yellow title.
    auto* title = new QWidget(this);
    Label1 = TitleLabel(QStringLiteral("Label1"), palette().color(QPalette::WindowText), title);
    Label1->move(2, 2);
    Label2 = TitleLabel(QStringLiteral("Label2"), QColor(Qt::yellow), title);
    Label2->move(0, 0);
    Label2->raise();
    title->setFixedSize(Label2->size() + QSize(2, 2));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setBackgroundRole(QPalette::Window);
    Memo1->viewport()->setAutoFillBackground(false);
    Memo1->setPlainText(AboutText());

    LicenceLabel = new QLabel(QStringLiteral("Free software under\nthe MIT licence"), this);
    LicenceLabel->setObjectName(QStringLiteral("LicenceLabel"));
    LicenceLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    Button1 = new QPushButton(QStringLiteral("RETURN"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setMinimumSize(75, 25);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    auto* right = new QVBoxLayout;
    right->addWidget(title, 0, Qt::AlignLeft);
    right->addSpacing(6);
    right->addWidget(LicenceLabel, 0, Qt::AlignHCenter);
    right->addStretch(1);
    right->addWidget(Button1, 0, Qt::AlignHCenter);
    right->addSpacing(BelowButton);
    right->addSpacerItem(new QSpacerItem(RightColumnWidth, 0, QSizePolicy::Minimum));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 6, 8, 16);
    layout->setSpacing(9);
    layout->addWidget(Memo1, 0, Qt::AlignTop);
    layout->addLayout(right, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    FitText();

    // Enter or Space closes the box at once; the text box is a click away.
    Button1->setFocus();
}

void Tfrm_about_pffbrowser::FitText() {
    Memo1->setFixedSize(WholeTextSize(*Memo1).expandedTo(QSize(MemoWidth, MemoHeight)));
}

void Tfrm_about_pffbrowser::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        FitText();
}

} // namespace shx
