// The desktop's stand-ins for the console's buttons and LCD: the keyboard and a scaled window.
#include <SDL/SDL.h>

#include "device/buttons.h"
#include "device/display.h"
#include "tests/harness.h"

TEST(DesktopKeys, KeyboardGivesButtonNumbersAndRawBits) {
    struct Case {
        int key, button;
        uint32_t raw;
    } cases[] = {
        {SDLK_UP, BUTTON_UP, RAW_UP},          {SDLK_DOWN, BUTTON_DOWN, RAW_DOWN},
        {SDLK_LEFT, BUTTON_LEFT, RAW_LEFT},    {SDLK_RIGHT, BUTTON_RIGHT, RAW_RIGHT},
        {SDLK_a, 12, 1u << 12},                {SDLK_b, 13, 1u << 13},
        {SDLK_y, 14, 1u << 15},                {SDLK_x, 15, 1u << 14},  // X and Y cross
        {SDLK_r, 10, 1u << 11},                {SDLK_l, 11, 1u << 10},  // so do L and R
        {SDLK_RETURN, BUTTON_START, RAW_START}, {SDLK_KP_ENTER, BUTTON_START, RAW_START},
        {SDLK_TAB, BUTTON_SELECT, RAW_SELECT}, {SDLK_PLUS, 16, 1u << 16},
        {SDLK_EQUALS, 16, 1u << 16},           {SDLK_KP_PLUS, 16, 1u << 16},
        {SDLK_MINUS, 17, 1u << 17},            {SDLK_KP_MINUS, 17, 1u << 17},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(button_for_key(c.key), c.button) << c.key;
        EXPECT_EQ(raw_bit_for_button(c.button), c.raw) << c.key;
    }
    for (int key : {SDLK_ESCAPE, SDLK_SPACE, SDLK_q, SDLK_F1}) EXPECT_EQ(button_for_key(key), -1) << key;
}

TEST_F(PlayerTest, KeyPressIsOnePressAndADirectionReadsHeldAfterTheDelay) {
    start_program_for_test();
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_DOWN;
    SDL_PushEvent(&e);
    InputEvent in = poll_input();
    EXPECT_EQ(in.kind, InputKind::PRESS);
    EXPECT_EQ(in.button, BUTTON_DOWN);
    EXPECT_EQ(poll_input().kind, InputKind::NONE);
    uint32_t word = 0xFFFF;
    ASSERT_TRUE(read_button_word(&word));
    EXPECT_EQ(word & RAW_DOWN, 0u);  // a tap is not a hold
    advance_ms(HOLD_DELAY_MS);
    ASSERT_TRUE(read_button_word(&word));
    EXPECT_EQ(word & RAW_DOWN, RAW_DOWN);
    e.type = SDL_KEYUP;
    SDL_PushEvent(&e);
    EXPECT_EQ(poll_input().kind, InputKind::NONE);
    ASSERT_TRUE(read_button_word(&word));
    EXPECT_EQ(word, 0u);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_EQ(poll_input().kind, InputKind::QUIT);
}

TEST(DesktopWindow, ScaleFitsTheDesktopOrFollowsTheSetting) {
    struct Case {
        int w, h;
        const char* env;
        int scale;
    } cases[] = {{1920, 1080, nullptr, 3}, {1280, 800, nullptr, 2}, {640, 480, nullptr, 1},
                 {3840, 2160, nullptr, 4}, {0, 0, nullptr, 1},       {640, 480, "5", 5},
                 {1920, 1080, "1", 1},     {1920, 1080, "9", 3},     {1920, 1080, "x", 3}};
    for (const Case& c : cases) EXPECT_EQ(choose_scale(c.w, c.h, c.env), c.scale) << c.w << "x" << c.h;
}
