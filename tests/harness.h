// Test fixture: a clean PlayerState, SDL on its dummy drivers, the built-in sheet and fonts,
// a temporary working directory, and injected time, presses and held buttons.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/state.h"
#include "screen/skin.h"

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Start-up as the program does it (SDL, screen, fonts, assets) without the main loop.
    void start_program_for_test();
    // Also loads the built-in sheet onto the screen (what the main loop's start does first).
    void load_builtin_skin();
    // The main loop's start steps (memory file, skin, scan, audio, resume, first draw).
    void start_loop();

    void press(int button);          // queue one joystick button press
    void pass(int n = 1);            // run n main-loop passes
    void advance_ms(uint32_t ms);    // move the injected clock
    void hold(uint32_t raw_bits);    // the raw button word read from now on
    void release_all() { hold(0); }
    // The dummy audio driver plays in real time: a track of a fraction of a second can end while
    // a loaded machine runs one pass. While the device is held it takes no frames, so a track
    // started or playing stays where it is and cannot end; release lets it play on. Opening the
    // device again releases it too.
    void hold_audio();
    void release_audio();
    // Passes in real time (the dummy audio driver plays in real time) until the track started
    // last has sounded and the memory file its start composed is written; false at the cap.
    bool pass_until_remembered(uint32_t cap_ms = 3000);

    // Screen pixel as 0xRRGGBB.
    uint32_t pixel(int x, int y) const;
    // Sheet pixel as 0xRRGGBB.
    uint32_t sheet_pixel(int x, int y) const;
    // True when the screen at (x, y) shows the sheet rectangle r.
    bool shows_sprite(const SheetRect& r, int x, int y) const;
    // True when the screen rectangle equals the sheet's background there.
    bool shows_background(int x, int y, int w, int h) const;
    // Count of pixels in a screen rectangle that differ from the background.
    int changed_pixels(int x, int y, int w, int h) const;
    void save_screen(const std::string& name) const;

    // Files in the temporary working directory.
    std::string path(const std::string& name) const { return dir + "/" + name; }
    void write_file(const std::string& name, const std::string& bytes) const;
    std::string read_file(const std::string& name) const;
    void make_dir(const std::string& name) const;
    // Copies a file of tests/fixtures into the working directory.
    void copy_fixture(const std::string& fixture, const std::string& name) const;

    std::string root;  // the test's own tree, removed at its end
    std::string dir;   // the working directory in it
    std::string old_cwd;
};

std::string fixture_path(const std::string& name);
// The names in a directory, "." and ".." left out, in directory-stream order.
std::vector<std::string> names_in(const std::string& dir);
// Pixel (x, y) of any surface as 0xRRGGBB; 0xFFFFFFFF outside it.
uint32_t surface_rgb(SDL_Surface* s, int x, int y);
// Each of red, green and blue within `tolerance` of the other colour's (JPEG and zooming
// change colours a little).
bool near_colour(uint32_t a, uint32_t b, int tolerance = 24);
