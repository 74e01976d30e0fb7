#include "browser/form_about_pffbrowser.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>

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

} // namespace

Tfrm_about_pffbrowser::Tfrm_about_pffbrowser(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("ABOUT: PFFBROWSER"));
    setFixedSize(396, 253);

    Label1 = TitleLabel(QStringLiteral("Label1"), palette().color(QPalette::WindowText), this);
    Label1->move(216, 8);
    Label2 = TitleLabel(QStringLiteral("Label2"), QColor(Qt::yellow), this);
    Label2->move(214, 6);
    Label2->raise();

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(0, 8, 205, 229);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setBackgroundRole(QPalette::Window);
    Memo1->viewport()->setAutoFillBackground(false);
    Memo1->setPlainText(AboutText());

    LicenceLabel = new QLabel(QStringLiteral("Free software under\nthe MIT licence"), this);
    LicenceLabel->setObjectName(QStringLiteral("LicenceLabel"));
    LicenceLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    LicenceLabel->setGeometry(206, 60, 160, 40);

    Button1 = new QPushButton(QStringLiteral("RETURN"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(248, 200, 75, 25);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    // Enter or Space closes the box at once; the text box is a click away.
    Button1->setFocus();
}

} // namespace shx
