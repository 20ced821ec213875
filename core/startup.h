// Start-up and shutdown.
#pragma once
#include <cstddef>

// The assets carried inside the program.
extern const unsigned char asset_font[];
extern const size_t asset_font_size;
extern const unsigned char asset_skin[];
extern const size_t asset_skin_size;

// Writes an asset to its fixed name in /tmp through a fresh temporary file renamed over it.
// Returns the path that holds the asset for this run ("" on failure, errno set): the fixed name,
// or, when the fixed one belongs to another user, this user's own (see user_asset_path). No
// temporary file is left either way.
const char* write_asset(const char* fixed_path, const unsigned char* data, size_t size, char* out, size_t out_size);
// This user's own name for an asset: the user id before the extension (/tmp/layout-1000.skin).
bool user_asset_path(char* out, size_t out_size, const char* fixed_path);
// True when a remembered skin path names the built-in sheet, under either of its names.
bool names_builtin_skin(const char* path);
// Path of the font and built-in sheet written for this run (before start-up: "" and the
// sheet's fixed name).
const char* font_path();
const char* builtin_skin_path();

// Start-up steps before the main loop: SDL, screen, joystick, fonts, assets, genre names.
// On failure prints one line on standard error and returns false.
bool start_program();
// Opens the audio device, or, when there is none, says so once on standard error and opens
// SDL's silent dummy driver instead.
void open_audio_device();
// Sets text_colour and list_colour from the first row of the skin sheet.
void derive_skin_colours();
// Releases the player's resources and hands over to the launcher. Does not return.
[[noreturn]] void exit_to_launcher();
