// The desktop's remote control beside the buttons: each request runs what the matching button
// runs, and the desktop is told what the player does.
#pragma once

// Once a pass: tells the desktop how the player stands, and runs the requests that came.
void remote_control_pass();
