/*
 * Drives CBitmapSlider through keys, mouse and setters, then checks the position it keeps and the
 * Moving and Moved signals it emits. The fixture builds one shown horizontal slider whose margins,
 * thumb and width fix the pixel-to-value mapping. Two spies record every emission, and each
 * recorded call carries the slider id first and the position second. Key and release notifications
 * are queued, so tests run the event loop before counting Moved.
 */
#include "ui/bitmap_slider.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace orvexa::ui {
namespace {

// Collects the second argument, the position, of every recorded emission in the order they came.
std::vector<int> Positions(const QSignalSpy& spy) {
    std::vector<int> positions;
    for (const QList<QVariant>& call : spy) {
        positions.push_back(call.at(1).toInt());
    }
    return positions;
}

// 300 pixels with margins 10 and 26 and the 16-pixel thumb of the skin (its picture need not
// exist): the thumb centre runs from 18 to 266 over 0..100.
class BitmapSliderInput : public testing::Test {
  protected:
    // With the thumb centre running from 18 to 266, a pointer at x maps to (x - 18) * 100 / 248.
    BitmapSliderInput() {
        slider_.SetBitmaps(kSliderChannel, kSliderThumb, kSliderThumbActive);
        slider_.SetMargins(10, 0, 26, 0);
        slider_.SetRange(0, 100);
        slider_.resize(300, 22);
        slider_.show();
    }

    CBitmapSlider slider_{2009, nullptr};
    // Declared after slider_, so member initialisation order connects both spies to an already
    // built slider.
    QSignalSpy moving_{&slider_, &CBitmapSlider::Moving};
    QSignalSpy moved_{&slider_, &CBitmapSlider::Moved};
};

TEST_F(BitmapSliderInput, AKeyPostsMovedWithTheNewPosition) {
    slider_.SetPos(50);
    slider_.SetPageSize(10);
    // PageDown adds the page size to the position: 50 + 10 = 60.
    QTest::keyClick(&slider_, Qt::Key_PageDown);
    EXPECT_EQ(slider_.Pos(), 60);
    EXPECT_EQ(moved_.count(), 0) << "posted, not sent";
    // Running the loop delivers the queued Moved.
    QCoreApplication::processEvents();
    ASSERT_EQ(moved_.count(), 1);
    EXPECT_EQ(moved_.at(0).at(0).toInt(), 2009);
    EXPECT_EQ(moved_.at(0).at(1).toInt(), 60);
    // The key step reports only the final Moved, never an intermediate Moving.
    EXPECT_EQ(moving_.count(), 0);
}

TEST_F(BitmapSliderInput, DragPostsMovingForEachNewValueAndMovedAtTheEnd) {
    // Pressed away from the thumb (at 0): the thumb jumps under the pointer.
    QTest::mousePress(&slider_, Qt::LeftButton, {}, QPoint(142, 10));
    // The press at x 142 maps to (142 - 18) / 248 = 0.5 of the range, so 50, which is the first
    // Moving.
    EXPECT_TRUE(slider_.Dragging());
    QMouseEvent move(QEvent::MouseMove, QPointF(204, 10), slider_.mapToGlobal(QPointF(204, 10)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    // x 204 maps to (204 - 18) / 248 = 0.75 of the range, so 75.
    QCoreApplication::sendEvent(&slider_, &move);
    // Same x with a different y keeps the value at 75, so this move posts no second Moving.
    QMouseEvent samePixel(QEvent::MouseMove, QPointF(204, 12),
                          slider_.mapToGlobal(QPointF(204, 12)), Qt::NoButton, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(&slider_, &samePixel);
    QTest::mouseRelease(&slider_, Qt::LeftButton, {}, QPoint(204, 10));
    // Queued notifications arrive only once the loop runs.
    QCoreApplication::processEvents();
    EXPECT_EQ(Positions(moving_), (std::vector<int>{50, 75}));
    EXPECT_EQ(Positions(moved_), (std::vector<int>{75}));
    EXPECT_FALSE(slider_.Dragging());
}

TEST_F(BitmapSliderInput, ADisabledSliderIgnoresKeysAndPresses) {
    slider_.SetPos(50);
    slider_.setEnabled(false);
    QTest::keyClick(&slider_, Qt::Key_End);
    // On an enabled slider, a press at x 200 would move the thumb.
    QTest::mousePress(&slider_, Qt::LeftButton, {}, QPoint(200, 10));
    QCoreApplication::processEvents();
    EXPECT_EQ(slider_.Pos(), 50);
    EXPECT_EQ(moved_.count() + moving_.count(), 0);
}

TEST(BitmapSlider, RangeAndPositionStayConsistent) {
    CBitmapSlider slider(1, nullptr);
    slider.SetRange(0, 100);
    // Out-of-range positions are clamped to the maximum.
    slider.SetPos(150);
    EXPECT_EQ(slider.Pos(), 100);
    slider.SetRange(80, 20);  // taken the right way round
    EXPECT_EQ(slider.Minimum(), 20);
    EXPECT_EQ(slider.Maximum(), 80);
    // The old position of 100 is clamped into the new range 20..80, giving 80.
    EXPECT_EQ(slider.Pos(), 80);
    slider.SetRange(5, 5);
    // A range with no span pins the position to its single value.
    EXPECT_EQ(slider.Pos(), 5);
    slider.resize(200, 20);
    // Painting with no pictures set and a zero-width range must not fail fatally.
    EXPECT_NO_FATAL_FAILURE((void)slider.grab());
}

}  // namespace
}  // namespace orvexa::ui
