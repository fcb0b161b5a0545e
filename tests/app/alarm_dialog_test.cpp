// The window's side of the temperature alarm on the offscreen platform: the dialog opens without
// holding the caller, one at a time, and the next one may open once the user has pressed OK.
#include "app/alarm_dialog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QPushButton>
#include <QWidget>
#include <optional>

namespace orvexa {
namespace {

TEST(WindowAlarmView, OpensOneModelessDialogAtATimeUntilOkClosesIt) {
    QWidget window;
    WindowAlarmView view(&window, QStringLiteral("Orvexa"), {});
    EXPECT_FALSE(view.AlarmDialogOpen());

    view.ShowAlarmDialog(u"GPU 1 temperature is too high!!!\n");
    ASSERT_TRUE(view.AlarmDialogOpen()) << "ShowAlarmDialog returned with the dialog open";
    CIndicateInstDialog* first = view.Dialog();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->isModal());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), "Orvexa");
    EXPECT_EQ(first->Text(), "GPU 1 temperature is too high!!!\n");

    view.ShowAlarmDialog(u"GPU 2 temperature is too high!!!\n");
    EXPECT_EQ(view.Dialog(), first) << "no second dialog while one is open";

    auto* buttons = first->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    buttons->button(QDialogButtonBox::Ok)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(view.AlarmDialogOpen()) << "OK closes and deletes the dialog";

    view.ShowAlarmDialog(u"GPU 2 temperature is too high!!!\n");
    ASSERT_TRUE(view.AlarmDialogOpen());
    EXPECT_EQ(view.Dialog()->Text(), "GPU 2 temperature is too high!!!\n");
}

TEST(WindowAlarmView, HandsTheLabelColourToTheWindow) {
    std::optional<std::uint32_t> colour;
    WindowAlarmView view(nullptr, QStringLiteral("Orvexa"),
                         [&colour](std::uint32_t colorref) { colour = colorref; });
    view.SetAlarmLabelColour(monitor::kAlarmLabelColour);
    EXPECT_EQ(colour, 0x0000F5U);
}

}  // namespace
}  // namespace orvexa
