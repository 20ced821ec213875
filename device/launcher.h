// Leaving the player: the console hands the process to its launcher.
#pragma once

// Replaces the process with the console's launcher; where there is none (or it cannot be
// executed) the process ends with status 0.
[[noreturn]] void run_launcher();
