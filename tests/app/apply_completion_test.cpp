// The apply thread's completion reaches the interface thread as a queued call: nothing of it runs
// on the apply thread, and the outcome is shown only when the interface thread's loop turns.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <string>

#include "app/queued_call.h"
#include "gpu_table_fixture.h"
#include "recording_prompt.h"
#include "tuning/tuning.h"
#include "tuning/tuning_read.h"

namespace orvexa {
namespace {

// The fixture supplies the GPU table; the test adds only a Qt application and a plain QObject
// whose thread stands for the interface thread.
class ApplyCompletion : public test::GpuTableFixture {};

TEST_F(ApplyCompletion, TheOutcomeIsShownOnTheInterfaceThreadWhenItsLoopTurns) {
    int argc = 0;
    QCoreApplication application(argc, nullptr);
    QObject window;
    BuildTable(std::string(ORVEXA_PROGRAM_DIR) + "/machines/demo.json");
    CaptureDiagnostics();

    test::RecordingPrompt prompt;
    // The single queued answer accepts the confirmation, so the apply goes ahead and its
    // completion then adds a second prompt.
    prompt.answers.push_back(true);
    QThread* finishedOn = nullptr;
    TuningServices services;
    services.table = &Table();
    services.prompt = &prompt;
    // Each entry is shown as "entry <number>", so the last check can name the completion message
    // by its number alone.
    services.text = [](Entry entry) {
        const std::string text = "entry " + std::to_string(EntryNumber(entry));
        return std::u16string(text.begin(), text.end());
    };
    // Completions are posted to the thread of the window object, here the test's own thread, so
    // they run only when that thread's loop turns.
    services.postToInterface = PosterToThreadOf(&window);
    services.applyFinished = [&](const orvexa::ApplyCompletion&) {
        finishedOn = QThread::currentThread();
    };
    TuningApply apply(services);
    // The current values of GPU 0 are read synchronously, and then only the graphics offset is
    // changed to 50 MHz.
    apply.Values() = ReadCurrentTuning(Table(), 0, /*synchronous=*/true);
    apply.Values().graphicsOffsetMhz = 50;

    ASSERT_EQ(apply.StartApply(), StartResult::Started);
    // After the apply thread has ended, the apply still counts as running, because its completion
    // sits in the queue and has not yet run.
    apply.WaitForApplyThread();
    EXPECT_TRUE(apply.Running()) << "the completion waits for the interface thread";
    EXPECT_EQ(prompt.shown.size(), 1U) << "only the confirmation so far";

    // One turn of the loop delivers the queued completion: the apply stops running, the callback
    // sees this thread, and the outcome prompt appears.
    QCoreApplication::processEvents();
    EXPECT_FALSE(apply.Running());
    EXPECT_EQ(finishedOn, QThread::currentThread());
    ASSERT_EQ(prompt.shown.size(), 2U);
    EXPECT_EQ(prompt.shown.back().text, u"entry 6");
    EXPECT_EQ(prompt.shown.back().icon, platform::PromptIcon::Information);
}

}  // namespace
}  // namespace orvexa
