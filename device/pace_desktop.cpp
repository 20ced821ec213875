// A desktop player must neither spin a core nor wake for nothing. While a button is held or work
// waits, the loop keeps a pace of DESKTOP_PASSES_PER_SECOND passes a second (the hold scroll and
// the seek step once a pass). Otherwise it sleeps until the next thing due: the play clock's next
// second, input on the window's connection, or the audio thread's word that a track ended.
#include <SDL/SDL.h>
#include <SDL/SDL_syswm.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "core/state.h"
#include "device/buttons.h"
#include "device/clock.h"
#include "device/pace_desktop.h"
#include "device/remote.h"

namespace {
constexpr uint32_t PERIOD_MS = 1000 / DESKTOP_PASSES_PER_SECOND;

std::atomic<int> wake_write_fd{-1};
int wake_read_fd = -1;
uint32_t next_slot = 0;
uint32_t last_pass = 0;
uint32_t carry_ms = 0;  // sleep not yet counted as a pass
int passes = 1;

void open_wake_pipe() {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return;
    wake_read_fd = fds[0];
    wake_write_fd.store(fds[1]);
}

void drain_wake_pipe() {
    char buf[64];
    while (wake_read_fd >= 0 && read(wake_read_fd, buf, sizeof buf) > 0) {
    }
}

// SDL's connection for the window's events, when the window is on X (none on the dummy driver).
Display* event_display() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11) return nullptr;
    return info.info.x11.display;
}

bool event_queued() {
    SDL_Event e;
    return SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) > 0;
}

// A gamepad's buttons are read by polling its device inside SDL: nothing would wake the loop.
bool gamepad_open() { return SDL_NumJoysticks() > 0 && SDL_JoystickOpened(0); }

// Sleeps up to `ms`, ending early on input for the window, the desktop's bus or a wake word.
void wait_for_input(uint32_t ms) {
    Display* display = event_display();
    // Events Xlib has already read (while drawing) would not show on the socket.
    if (display && XPending(display) > 0) return;
    pollfd fds[3];
    nfds_t count = 0;
    if (wake_read_fd >= 0) fds[count++] = {wake_read_fd, POLLIN, 0};
    if (display) fds[count++] = {ConnectionNumber(display), POLLIN, 0};
    // A request from the desktop's remote control is run at once.
    short bus_events = 0;
    int bus = remote_wait_fd(&bus_events);
    if (bus >= 0) fds[count++] = {bus, bus_events, 0};
    // A signal (Ctrl-C, SIGTERM) ends the wait too; SDL turns it into a QUIT event.
    poll(fds, count, static_cast<int>(ms));
    drain_wake_pipe();
}
}  // namespace

uint32_t desktop_wait_ms(const PaceView& v) {
    if (v.busy) return static_cast<int32_t>(v.next_slot - v.now) > 0 ? v.next_slot - v.now : 0;
    if (v.clock_stopped) return LONGEST_WAIT_MS;
    uint32_t due = v.clock_base + (static_cast<uint32_t>(v.sec_units) + 1u) * 1000u;
    int32_t left = static_cast<int32_t>(due - v.now);
    return left <= 0 ? 0 : std::min(static_cast<uint32_t>(left), LONGEST_WAIT_MS);
}

int passes_in(uint32_t elapsed_ms, uint32_t* carry) {
    uint32_t total = *carry + elapsed_ms;
    *carry = total % PERIOD_MS;
    return static_cast<int>(total / PERIOD_MS);
}

void pace_loop() {
    passes = 1;
    if (test_clock_in_use()) return;
    if (wake_read_fd < 0) open_wake_pipe();
    uint32_t now = now_ms();
    if (next_slot == 0) last_pass = now;
    if (next_slot == 0 || now - next_slot > 1000) next_slot = now;  // first pass, or after a stall
    next_slot += PERIOD_MS;
    PaceView v{};
    v.now = now;
    v.next_slot = next_slot;
    v.busy = key_held() || gamepad_open() || event_queued() || state.music_finished == 1 ||
             state.memory_write_pending == 1;
    v.clock_stopped = state.clock_stopped != 0;
    v.clock_base = state.clock_base;
    v.sec_units = state.sec_units;
    uint32_t wait = desktop_wait_ms(v);
    if (v.busy) {
        if (wait > 0) SDL_Delay(wait);
        last_pass = now_ms();
        carry_ms = 0;
        return;
    }
    wait_for_input(wait);
    uint32_t woke = now_ms();
    passes = passes_in(woke - last_pass, &carry_ms);
    last_pass = woke;
    next_slot = woke;
}

int passes_elapsed() { return passes; }

void wake_main_loop() {
    int fd = wake_write_fd.load();
    if (fd < 0) return;
    char c = 1;
    // A write that fails finds the pipe full: a word for the loop is already there.
    ssize_t written = write(fd, &c, 1);
    (void)written;
}

int idle_pass_limit() { return 30 * DESKTOP_PASSES_PER_SECOND; }
