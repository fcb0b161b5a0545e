/*
 * Tests CLmButton. Its Command signal, carrying the button id, is posted through the event loop
 * instead of emitted at once, and a posted command is dropped if the button is destroyed first.
 * The painted picture switches from the normal to the active one on hover, press or highlight. The
 * button's mask follows the opaque part of its picture unless shaping is turned off.
 */
#include "ui/lm_button.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "skin_folder.h"

namespace orvexa::ui {
namespace {

using test::SkinFolder;

// Grabs the widget afresh and reads the colour of its middle pixel.
QColor CentreColor(QWidget& widget) {
    const QImage image = widget.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST(LmButton, PressAndReleasePostExactlyOneCommandWhenTheLoopTurns) {
    CLmButton button(1044, nullptr);
    button.resize(40, 30);
    button.show();
    QSignalSpy commands(&button, &CLmButton::Command);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(20, 15));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_EQ(commands.count(), 0) << "the click is posted, not sent";
    QCoreApplication::processEvents();
    ASSERT_EQ(commands.count(), 1);
    EXPECT_EQ(commands.at(0).at(0).toInt(), 1044);
    // A second pass of the loop finds nothing more, so the click was queued exactly once.
    QCoreApplication::processEvents();
    EXPECT_EQ(commands.count(), 1);
}

TEST(LmButton, PostClickReachesTheOwnerAsAClick) {
    CLmButton hide(1001, nullptr);
    QSignalSpy commands(&hide, &CLmButton::Command);
    // PostClick queues the same Command a real click would.
    hide.PostClick();
    EXPECT_EQ(commands.count(), 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(commands.count(), 1);
    EXPECT_EQ(commands.at(0).at(0).toInt(), 1001);
}

TEST(LmButton, APostedClickDiesWithItsButton) {
    int received = 0;
    {
        CLmButton button(1, nullptr);
        QObject::connect(&button, &CLmButton::Command, [&received] { ++received; });
        // The button is destroyed before the loop runs, so its queued click never reaches the
        // lambda and received stays 0.
        button.PostClick();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(received, 0);
}

TEST(LmButton, HoverPressAndHighlightEachShowTheActivePicture) {
    SkinFolder folder;
    folder.Write(kSquareButton, Qt::red);
    folder.Write(kSquareButtonActive, Qt::green);
    CLmButton button(7, nullptr);
    button.SetBitmaps(kSquareButton, kSquareButtonActive);
    button.resize(32, 32);
    button.show();
    EXPECT_EQ(CentreColor(button), QColor(Qt::red));

    // Hover alone switches to the active picture.
    QEnterEvent enter(QPointF(16, 16), QPointF(16, 16), QPointF(16, 16));
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_EQ(CentreColor(button), QColor(Qt::green)) << "hovered";
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_EQ(CentreColor(button), QColor(Qt::red));

    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(16, 16));
    // While pressed, the pointer leaving does not drop the active picture.
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_EQ(CentreColor(button), QColor(Qt::green)) << "held, even with the pointer gone";
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(16, 16));
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_EQ(CentreColor(button), QColor(Qt::red));

    // Highlight shows the active picture with no pointer involved.
    button.SetHighlight(true);
    EXPECT_EQ(CentreColor(button), QColor(Qt::green)) << "highlighted";
}

TEST(LmButton, TakesTheOutlineOfItsPictureUnlessToldNot) {
    SkinFolder folder;
    // Premultiplied ARGB picture with a transparent left half and an opaque white right half.
    QImage rightHalf(32, 32, QImage::Format_ARGB32_Premultiplied);
    rightHalf.fill(Qt::transparent);
    for (int y = 0; y < 32; ++y) {
        for (int x = 16; x < 32; ++x) {
            rightHalf.setPixelColor(x, y, Qt::white);
        }
    }
    folder.Save(kSquareButton, rightHalf);
    CLmButton button(7, nullptr);
    button.resize(32, 32);
    button.SetBitmaps(kSquareButton, kSquareButtonActive);
    // Read straight after SetBitmaps without showing, so the mask exists before any paint. x 24
    // lies in the opaque half and x 4 in the transparent one.
    EXPECT_TRUE(button.mask().contains(QPoint(24, 16)));
    EXPECT_FALSE(button.mask().contains(QPoint(4, 16)));
    button.SetShapedByPicture(false);
    // Without shaping, the widget has no mask at all.
    EXPECT_TRUE(button.mask().isEmpty());
}

}  // namespace
}  // namespace orvexa::ui
