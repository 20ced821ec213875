// The playlist editor.
#pragma once

void handle_editor_button(int button);
