#pragma once
// The scripted session of the host program: built only into the test program `quorvex_guion`
// (the host's own main with this hook), which the desktop test runs under a virtual X server.
// QVX_GUION_USUARIO names the demo user and QVX_GUION_MOTOR the engine ("SQLite" or
// "PostgreSQL"); the script logs in through the login window, works through the screen with
// mouse and keyboard events, checks the database after each step and sets the exit status.

// Called by the host's main before its start-up: prepares the database and schedules the script.
void IniciarGuionPrueba();
