#include "tests/harness.h"

#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <SDL/SDL_ttf.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/main_loop.h"
#include "core/startup.h"
#include "device/buttons.h"
#include "device/clock.h"
#include "device/registers.h"
#include "playback/engine/music.h"
#include "playback/next_track.h"
#include "screen/screenshot.h"

std::string fixture_path(const std::string& name) { return std::string(FIXTURE_DIR) + "/" + name; }

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

namespace {
// Removes a test's directory, whatever rights the test left on it.
bool remove_tree(const std::string& dir) {
    std::string cmd = "chmod -R u+rwx '" + dir + "' 2>/dev/null; rm -rf '" + dir + "'";
    return system(cmd.c_str()) == 0;
}

// A test that ends the process (the player's own exit, run by a death test in a process of its
// own) never reaches TearDown: its directory goes at the exit instead. A forked child shares
// its parent's directory and leaves it alone.
std::string live_dir;
pid_t live_dir_owner = 0;
void remove_live_dir() {
    if (!live_dir.empty() && getpid() == live_dir_owner) remove_tree(live_dir);
}
}  // namespace

uint32_t surface_rgb(SDL_Surface* s, int x, int y) {
    if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return 0xFFFFFFFFu;
    const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    Uint32 v = 0;
    switch (s->format->BytesPerPixel) {
        case 4: v = *reinterpret_cast<const Uint32*>(p); break;
        case 3: v = p[0] | (p[1] << 8) | (p[2] << 16); break;
        case 2: v = *reinterpret_cast<const Uint16*>(p); break;
        default: v = *p; break;
    }
    Uint8 r, g, b;
    SDL_GetRGB(v, s->format, &r, &g, &b);
    return (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

bool near_colour(uint32_t a, uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

void PlayerTest::SetUp() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("VESPERON_SCALE", "1", 1);
    char cwd[4096];
    old_cwd = getcwd(cwd, sizeof cwd) ? cwd : "/";
    char tmpl[] = "/tmp/vesperon-test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    static bool removal_registered = atexit(remove_live_dir) == 0;
    EXPECT_TRUE(removal_registered);
    live_dir = root;
    live_dir_owner = getpid();
    // The working directory is also the player's state directory, as on the console, so that
    // the memory file and its marker lie beside the test's music; the user's own state and
    // cache directories are never touched.
    dir = root + "/vesperon";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    // Tests that give up root's rights reach their directory by its path, as before.
    ASSERT_EQ(chmod(root.c_str(), 0711), 0);
    setenv("XDG_STATE_HOME", root.c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    setenv("HOME", root.c_str(), 1);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    reset_player_state();
    clear_injected_button_word();
    use_test_clock(1000);
    // The register window outlives a test: every test starts with the LCD lit.
    volatile uint16_t& lcd = *reinterpret_cast<volatile uint16_t*>(register_window() + REG_LCD);
    lcd = lcd | LCD_ENABLE_BIT;
}

void PlayerTest::TearDown() {
    music_halt();
    // The prepared track may be the playing one, queued after itself.
    drop_next_track();
    music_free(state.music);
    state.music = nullptr;
    Mix_CloseAudio();
    TTF_Quit();
    SDL_Quit();
    reset_player_state();
    clear_injected_button_word();
    if (chdir(old_cwd.c_str()) != 0) {
        ADD_FAILURE() << "cannot return to " << old_cwd;
    }
    live_dir.clear();
    if (!remove_tree(root)) ADD_FAILURE() << "cannot remove " << root;
}

void PlayerTest::start_program_for_test() { ASSERT_TRUE(start_program()); }

void PlayerTest::load_builtin_skin() {
    if (!state.screen) start_program_for_test();
    ASSERT_TRUE(load_skin(builtin_skin_path()));
}

void PlayerTest::start_loop() {
    if (!state.screen) start_program_for_test();
    main_loop_start();
}

void PlayerTest::press(int button) {
    SDL_Event e{};
    e.type = SDL_JOYBUTTONDOWN;
    e.jbutton.type = SDL_JOYBUTTONDOWN;
    e.jbutton.which = 0;
    e.jbutton.button = static_cast<Uint8>(button);
    e.jbutton.state = SDL_PRESSED;
    ASSERT_EQ(SDL_PushEvent(&e), 0);
}

void PlayerTest::pass(int n) {
    for (int i = 0; i < n; ++i) main_loop_pass();
}

bool PlayerTest::pass_until_remembered(uint32_t cap_ms) {
    for (uint32_t start = SDL_GetTicks(); state.memory_write_pending == 1; SDL_Delay(2)) {
        if (SDL_GetTicks() - start > cap_ms) return false;
        pass();
    }
    return true;
}

void PlayerTest::hold_audio() { SDL_PauseAudio(1); }

void PlayerTest::release_audio() { SDL_PauseAudio(0); }

void PlayerTest::advance_ms(uint32_t ms) { advance_test_clock(ms); }

void PlayerTest::hold(uint32_t raw_bits) { inject_button_word(raw_bits); }

uint32_t PlayerTest::pixel(int x, int y) const { return surface_rgb(state.screen, x, y); }
uint32_t PlayerTest::sheet_pixel(int x, int y) const { return surface_rgb(state.skin, x, y); }

bool PlayerTest::shows_sprite(const SheetRect& r, int x, int y) const {
    for (int dy = 0; dy < r.h; ++dy)
        for (int dx = 0; dx < r.w; ++dx)
            if (pixel(x + dx, y + dy) != sheet_pixel(r.x + dx, r.y + dy)) return false;
    return true;
}

bool PlayerTest::shows_background(int x, int y, int w, int h) const { return changed_pixels(x, y, w, h) == 0; }

int PlayerTest::changed_pixels(int x, int y, int w, int h) const {
    int n = 0;
    for (int dy = 0; dy < h; ++dy)
        for (int dx = 0; dx < w; ++dx)
            if (pixel(x + dx, y + dy) != sheet_pixel(x + dx, y + dy)) ++n;
    return n;
}

void PlayerTest::save_screen(const std::string& name) const { save_png(state.screen, name.c_str()); }

void PlayerTest::write_file(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path(name), std::ios::binary);
    out << bytes;
}

std::string PlayerTest::read_file(const std::string& name) const {
    std::ifstream in(name.size() && name[0] == '/' ? name : path(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void PlayerTest::make_dir(const std::string& name) const { mkdir(path(name).c_str(), 0755); }

void PlayerTest::copy_fixture(const std::string& fixture, const std::string& name) const {
    std::ifstream in(fixture_path(fixture), std::ios::binary);
    ASSERT_TRUE(in.good()) << "missing fixture " << fixture;
    std::ofstream out(path(name), std::ios::binary);
    out << in.rdbuf();
}
