// The browser's about box: its texts, the shadowed yellow title, RETURN.
#include "browser/form_about_pffbrowser.h"
#include "window_test_support.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using shx::testing::Eventually;

namespace shx {
namespace {

// The answer runs while exec() is running the dialog's modal loop. Clicking Button1 there ends
// exec() with Accepted. The looked flag shows that the checks really ran, rather than exec()
// returning before any dialog answered.
TEST(AboutBox, ShowsItsTextsAndClosesWithReturn) {
    Tfrm_about_pffbrowser about;
    bool looked = false;
    testing::ModalAnswer answer([&](QDialog& dialog) {
        EXPECT_EQ(&dialog, &about);
        EXPECT_EQ(about.windowTitle(), "ABOUT: PFFBROWSER");
        const QStringList lines = about.Memo1->toPlainText().split('\n');
        ASSERT_EQ(lines.size(), 15);
        EXPECT_TRUE(lines[0].isEmpty());
        EXPECT_TRUE(lines[1].contains("shxtools") && lines[1].contains("1.0"))
            << lines[1].toStdString();
        EXPECT_TRUE(lines[2].isEmpty());
        EXPECT_TRUE(lines[5].contains("README"));
        EXPECT_TRUE(lines[6].isEmpty());
        EXPECT_TRUE(lines[9].contains("PFF files") && lines[10].contains("Stormhold"));
        EXPECT_TRUE(lines[13].isEmpty() && lines[14].isEmpty());
        EXPECT_FALSE(about.Memo1->isReadOnly());
        looked = true;
        // Button1 is found by its object name rather than through the member, so this also checks
        // that the button keeps that name.
        QTest::mouseClick(about.findChild<QPushButton*>("Button1"), Qt::LeftButton);
    });
    EXPECT_EQ(about.exec(), QDialog::Accepted);
    EXPECT_TRUE(looked);
}

// Every line of the text box is readable without scrolling sideways.
TEST(AboutBox, TextFitsItsBox) {
    Tfrm_about_pffbrowser about;
    about.show();
    // The viewport has its laid-out width only after the show has been processed, so the width is
    // polled. A check against a viewport that has not been laid out would compare every line with
    // a width near zero.
    EXPECT_TRUE(Eventually([&] { return about.Memo1->viewport()->width() > 150; }));
    const QFontMetrics metrics(about.Memo1->font());
    // Each line must be strictly narrower than the viewport. One line that needs as many pixels as
    // the viewport has, or more, fails here and is printed.
    for (const QString& line : about.Memo1->toPlainText().split('\n'))
        EXPECT_LT(metrics.horizontalAdvance(line), about.Memo1->viewport()->width())
            << line.toStdString();
    about.close();
}

// The licence line stands whole inside the box, clear of the title, the
// text box and the button.
TEST(AboutBox, NamesTheLicenceWhereItFits) {
    Tfrm_about_pffbrowser about;
    about.show();
    ASSERT_TRUE(Eventually([&] { return about.isVisible(); }));
    const QLabel* licence = about.LicenceLabel;
    ASSERT_NE(licence, nullptr);
    EXPECT_TRUE(licence->text().contains("MIT")) << licence->text().toStdString();
    const QRect place = licence->geometry();
    // The label's geometry is in the dialog's coordinates, the same ones as about.rect(), so
    // containment means no part lies outside the dialog.
    EXPECT_TRUE(about.rect().contains(place));
    const QWidget* others[] = {about.Label1, about.Label2, about.Memo1, about.Button1};
    for (const QWidget* other : others)
        EXPECT_FALSE(place.intersects(other->geometry())) << other->objectName().toStdString();
    // boundingRect, with the label's own alignment, gives the space the text takes when laid out
    // in that rectangle. If both dimensions fit, nothing is clipped.
    const QRect needed =
        licence->fontMetrics().boundingRect(place, licence->alignment(), licence->text());
    EXPECT_LE(needed.width(), place.width());
    EXPECT_LE(needed.height(), place.height());
    about.close();
}

TEST(AboutBox, EnterCloses) {
    Tfrm_about_pffbrowser about;
    // Return is sent to the dialog itself, not to Button1, so acceptance has to come from the
    // dialog's own handling of the key.
    testing::ModalAnswer answer([&](QDialog&) { QTest::keyClick(&about, Qt::Key_Return); });
    EXPECT_EQ(about.exec(), QDialog::Accepted);
    EXPECT_TRUE(answer.Seen());
}

TEST(AboutBox, YellowTitleLiesOnItsShadow) {
    Tfrm_about_pffbrowser about;
    about.show();
    EXPECT_TRUE(Eventually([&] { return about.isVisible(); }));
    EXPECT_EQ(about.Label2->text(), "PFF BROWSER");
    EXPECT_EQ(about.Label1->text(), "PFF BROWSER");
    // Label1 sits two pixels right of Label2 and two pixels below it, with the same text, which
    // makes the offset copy behind the title.
    EXPECT_EQ(about.Label1->pos() - about.Label2->pos(), QPoint(2, 2));
    EXPECT_TRUE(about.Label2->font().bold());
    EXPECT_EQ(about.Label2->font().pixelSize(), 19);
    // The title is drawn above its shadow, in yellow.
    const QImage shot = about.grab().toImage();
    bool yellow = false;
    // mapTo gives Label2's top-left corner in the dialog's coordinates, which are the coordinates
    // of the grabbed image. Both loops stop at the first pixel that is exactly yellow.
    const QRect title(about.Label2->mapTo(&about, QPoint(0, 0)), about.Label2->size());
    for (int y = title.top(); y <= title.bottom() && !yellow; ++y)
        for (int x = title.left(); x <= title.right() && !yellow; ++x)
            yellow = shot.pixelColor(x, y) == QColor(Qt::yellow);
    EXPECT_TRUE(yellow);
    about.close();
}

} // namespace
} // namespace shx
