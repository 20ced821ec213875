// `vesperon [DIR|FILE]`: the folder to browse (or a song to play in its folder), --help and
// --version.
#pragma once

// Reads the arguments. With a folder or song named, changes to its folder, so that the player
// starts there. Returns the exit status when the program should end at once (help, version, a
// wrong argument, a folder that cannot be read), or -1 to go on.
int read_command_line(int argc, char** argv);
// Called after the memory file was read: a folder named on the command line is browsed instead
// of the remembered one, whose settings are kept. Nothing when none was named, or when it is
// the remembered folder itself.
void keep_named_folder();
// Called once the folder is listed: a song named on the command line plays, as B plays it.
void play_named_song();
