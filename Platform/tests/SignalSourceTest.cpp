/*
 * Raises SIGUSR1 in the test program and checks that the signal source runs its handler on the
 * serial queue.
 */
#include "mac/SignalSource.h"

#include <chrono>
#include <csignal>
#include <future>
#include <gtest/gtest.h>

TEST(SignalSource, RunsTheHandlerOnTheQueueInsteadOfTheDefaultAction) {
    auto queue = mac::makeSerialQueue("signal-test");
    std::promise<std::string> ran;
    auto source = mac::makeSignalSource(SIGUSR1, *queue, [&] { ran.set_value(queue->label()); });
    // SIGUSR1's default action would end the test program.
    ASSERT_EQ(::raise(SIGUSR1), 0);
    // The handler may already have run: the promise keeps its value.
    auto done = ran.get_future();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(done.get(), "signal-test");
}
