#include <SDL/SDL.h>

#include "core/startup.h"
#include "tests/harness.h"

TEST_F(PlayerTest, BuiltinSheetLoadsAndGivesGreenAndWhiteText) {
    load_builtin_skin();
    ASSERT_NE(state.text_colour, nullptr);
    EXPECT_EQ(state.text_colour[2], 0);
    EXPECT_EQ(state.text_colour[1], 248);
    EXPECT_EQ(state.text_colour[0], 0);
    EXPECT_EQ(state.list_colour[0], 255);
    EXPECT_EQ(state.list_colour[2], 255);
}
