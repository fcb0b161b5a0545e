/*
 * Checks CGdipButton's click counting and which picture it paints, including the shift while held
 * down. Send feeds one synthetic left-button event at (10, 10) straight into the widget, with no
 * buttons held when it is a release, so tests can build sequences event by event.
 */
#include "ui/gdip_button.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QSignalSpy>

#include "skin_folder.h"

namespace orvexa::ui {
namespace {

void Send(QWidget& widget, QEvent::Type type) {
    const QPointF local(10, 10);
    QMouseEvent event(type, local, widget.mapToGlobal(local), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

TEST(GdipButton, ADoubleClickIsTwoClicks) {
    CGdipButton button(nullptr);
    button.resize(30, 30);
    button.show();
    QSignalSpy clicks(&button, &CGdipButton::clicked);
    Send(button, QEvent::MouseButtonPress);
    Send(button, QEvent::MouseButtonRelease);
    // The double-click event acts as the second press, so its release gives the second click.
    Send(button, QEvent::MouseButtonDblClick);
    Send(button, QEvent::MouseButtonRelease);
    EXPECT_EQ(clicks.count(), 2);
}

TEST(GdipButton, ShowsTheAlternatePictureWhenAskedAndHeldOnePixelDown) {
    test::SkinFolder folder;
    // Each picture name gets its own colour, so a sampled pixel tells which picture was drawn.
    folder.Write(kMenuButton, Qt::red);
    folder.Write(kMenuButtonActive, Qt::blue);
    CGdipButton button(nullptr);
    button.SetImage(kMenuButton);
    button.SetAlternateImage(kMenuButtonActive);
    button.resize(31, 31);
    EXPECT_EQ(button.grab().toImage().pixelColor(0, 0), QColor(Qt::red));
    button.ShowPicture(ButtonPicture::Alternate);
    EXPECT_EQ(button.grab().toImage().pixelColor(0, 0), QColor(Qt::blue));
    // Held down, the picture moves one pixel right and down: (0,0) is no longer covered, while
    // (30,30) of the 31x31 button still is.
    button.setDown(true);
    const QImage held = button.grab().toImage();
    EXPECT_NE(held.pixelColor(0, 0), QColor(Qt::blue)) << "the top left pixel is uncovered";
    EXPECT_EQ(held.pixelColor(30, 30), QColor(Qt::blue));
}

}  // namespace
}  // namespace orvexa::ui
