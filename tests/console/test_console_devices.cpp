// The console's own back ends, run away from the console: the register window mapped from a file
// that stands in for physical memory, the button device as a pipe, presses as joystick events.
#include <SDL/SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "core/state.h"
#include "device/buttons.h"
#include "device/display.h"
#include "device/registers_console.h"
#include "screen/skin.h"
#include "screen/status.h"
#include "tests/harness.h"

namespace {
// Every test of this program works on memory in place of the register window: nothing here may
// reach /dev/mem, least of all under emulation on another machine.
alignas(8) uint8_t window_memory[REGISTER_WINDOW_SIZE];
[[maybe_unused]] const bool window_in_memory = (use_register_memory(window_memory), true);

int open_descriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

const SDL_Surface* last_flipped = nullptr;
int flips = 0;
void count_flip(const SDL_Surface* shown) {
    last_flipped = shown;
    ++flips;
}

template <typename T>
void put_at(int fd, off_t at, T value) {
    ASSERT_EQ(pwrite(fd, &value, sizeof value, at), static_cast<ssize_t>(sizeof value));
}
}  // namespace

TEST(ConsoleRegisters, TheProgramWorksOnTheMemoryStandingInForTheWindow) {
    EXPECT_EQ(register_window(), window_memory);
}

TEST(ConsoleRegisters, ClockAndLcdOperationsWorkOnTheWindow) {
    volatile uint8_t* w = register_window();
    auto reg16 = [w](uint32_t at) -> volatile uint16_t& { return *reinterpret_cast<volatile uint16_t*>(w + at); };
    auto& saved = *reinterpret_cast<volatile uint32_t*>(w + REG_SAVED);
    for (auto [mhz, value] : {std::pair{140, 0x3004}, {120, 0x2804}, {115, 0x2604}, {100, 0x2004}, {150, 0x3504}}) {
        saved = 0xCAFEF00Du;
        set_cpu_clock(mhz);
        EXPECT_EQ(reg16(REG_PLL), value) << mhz;
        EXPECT_EQ(saved, 0xCAFEF00Du) << mhz;
    }

    reg16(REG_LCD) = 0xA5A5 | LCD_ENABLE_BIT;
    state.lcd_is_off = 0;
    switch_lcd_off();
    EXPECT_EQ(reg16(REG_LCD), 0xA5A5 & ~LCD_ENABLE_BIT);
    EXPECT_EQ(state.lcd_is_off, 1);
    EXPECT_FALSE(lcd_enabled());
    switch_lcd_on();
    EXPECT_EQ(reg16(REG_LCD), 0xA5A5 | LCD_ENABLE_BIT);
    EXPECT_EQ(state.lcd_is_off, 0);
    EXPECT_TRUE(lcd_enabled());
}

// The window lies 3 GiB into physical memory: a sparse file of that length stands in for it.
TEST(ConsoleRegisters, WindowIsMappedFromPastThreeGigabytesAndLeavesNoDescriptor) {
    char path[] = "/tmp/vesperon-window.XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const off_t base = REGISTER_WINDOW_BASE;
    ASSERT_EQ(ftruncate(fd, base + REGISTER_WINDOW_SIZE), 0) << strerror(errno);
    put_at<uint32_t>(fd, base + REG_SAVED, 0xCAFEF00Du);
    put_at<uint16_t>(fd, base + REG_LCD, 0xA5A5u);
    put_at<uint16_t>(fd, base - 2, 0x1111u);  // just before the window: never seen through it

    const int before = open_descriptors();
    volatile uint8_t* w = map_register_window(path);
    EXPECT_EQ(open_descriptors(), before);
    ASSERT_NE(w, nullptr) << strerror(errno);
    EXPECT_EQ(*reinterpret_cast<volatile uint32_t*>(w + REG_SAVED), 0xCAFEF00Du);
    EXPECT_EQ(*reinterpret_cast<volatile uint16_t*>(w + REG_LCD), 0xA5A5u);
    EXPECT_EQ(*reinterpret_cast<volatile uint16_t*>(w), 0u);

    // Writes through the window land at the registers' physical addresses.
    *reinterpret_cast<volatile uint16_t*>(w + REG_PLL) = 0x3504;
    uint16_t pll = 0;
    ASSERT_EQ(pread(fd, &pll, sizeof pll, base + REG_PLL), static_cast<ssize_t>(sizeof pll));
    EXPECT_EQ(pll, 0x3504u);

    munmap(const_cast<uint8_t*>(w), REGISTER_WINDOW_SIZE);
    close(fd);
    unlink(path);
    EXPECT_EQ(map_register_window("/nonexistent/mem"), nullptr);
}

TEST(ConsoleButtons, HeldWordIsReadWholeFromTheButtonDevice) {
    int p[2];
    ASSERT_EQ(pipe2(p, O_NONBLOCK), 0);
    const int saved_fd = state.gpio_fd;
    state.gpio_fd = p[0];

    uint32_t word = 0xFFFFFFFFu;
    EXPECT_FALSE(read_button_word(&word)) << "nothing to read";
    EXPECT_EQ(word, 0xFFFFFFFFu);

    const uint32_t held = RAW_UP | RAW_START | (1u << 17);
    ASSERT_EQ(write(p[1], &held, sizeof held), 4);
    EXPECT_TRUE(read_button_word(&word));
    EXPECT_EQ(word, held);

    const uint16_t half = 0x1234;
    ASSERT_EQ(write(p[1], &half, sizeof half), 2);
    word = 7;
    EXPECT_FALSE(read_button_word(&word)) << "a short read is no word";
    EXPECT_EQ(word, 7u);

    inject_button_word(RAW_DOWN);
    EXPECT_TRUE(read_button_word(&word));
    EXPECT_EQ(word, static_cast<uint32_t>(RAW_DOWN));
    clear_injected_button_word();

    state.gpio_fd = -1;
    EXPECT_FALSE(read_button_word(&word));
    state.gpio_fd = saved_fd;
    close(p[0]);
    close(p[1]);
}

TEST_F(PlayerTest, PressesComeFromTheJoystickAloneOnTheUnscaledScreen) {
    start_program_for_test();
    ASSERT_EQ(state.screen, SDL_GetVideoSurface());
    EXPECT_EQ(state.screen->w, SCREEN_W);
    EXPECT_EQ(state.screen->h, SCREEN_H);

    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_b;
    ASSERT_EQ(SDL_PushEvent(&e), 0);
    e = SDL_Event{};
    e.type = SDL_JOYBUTTONDOWN;
    e.jbutton.button = BUTTON_B;
    ASSERT_EQ(SDL_PushEvent(&e), 0);
    InputEvent in = poll_input();
    EXPECT_EQ(in.kind, InputKind::PRESS);
    EXPECT_EQ(in.button, BUTTON_B);
    EXPECT_EQ(poll_input().kind, InputKind::NONE);

    e = SDL_Event{};
    e.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&e), 0);
    EXPECT_EQ(poll_input().kind, InputKind::QUIT);
}

// The LCD shows the screen surface itself once it is flipped: drawing is flipped by the present
// that ends the pass, once.
TEST_F(PlayerTest, DrawingIsFlippedToTheLcdOnceByThePresentThatFollows) {
    load_builtin_skin();
    watch_frames(count_flip);
    flips = 0;
    present_if_drawn();
    draw_sprite(sprite::icon_pause, 3, 193);
    present_if_drawn();
    EXPECT_EQ(last_flipped, state.screen);
    int after_drawing = flips;
    present_if_drawn();
    watch_frames(nullptr);
    EXPECT_GE(after_drawing, 1);
    EXPECT_EQ(flips, after_drawing) << "nothing new was drawn";
}
