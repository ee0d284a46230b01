// The receive thread writes a channel's live value while the user interface
// reads it; built with -fsanitize=thread, a missing lock fails this test.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "model/ModuleChannelTable.h"

TEST(LiveSlotTsan, WriterAgainstReader)
{
    CModuleChannelTable table;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            CLiveValue v;
            char text[32];
            std::snprintf(text, sizeof text, "%d", i);
            v.SetText(text);
            v.raw = i;
            v.value = i;
            v.value2 = -i;
            table.SetLiveValue(i % 4, v);
        }
        done = true;
    });
    int torn = 0;
    while (!done) {
        for (int n = 0; n < 4; ++n) {
            CLiveValue v = table.GetLiveValue(n);
            // A slot is always one writer's whole value, never a mix of two.
            if (v.GetText() != "0" && (std::to_string(v.raw) != v.GetText() || v.value != -v.value2))
                ++torn;
        }
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(table.GetLiveValue(3).raw, 19999);
}

TEST(LiveSlotTsan, CopyChannelsWhileWriting)
{
    CModuleChannelTable live, copy;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 5000; ++i) {
            CLiveValue v;
            v.raw = i;
            live.SetLiveValue(0, v);
        }
        done = true;
    });
    while (!done)
        copy.CopyChannels(live);
    writer.join();
    copy.CopyChannels(live);
    EXPECT_EQ(copy.GetLiveValue(0).raw, 4999);
}
