// The settings file: one SettingsRecord in the current directory, loaded into
// and saved from g_app.settings.
#pragma once

inline constexpr const char* kSettingsFileName = "korvane2.ini";

// True when the file was read: a shorter file fills the start of the record and
// leaves the rest zero; an interval below 100 is raised to 100. False when the
// file cannot be opened or read: the record then holds the first-run defaults
// (empty path, interval 1000, priority 5). Sets g_app.placementKnown to match.
bool LoadSettings();

// Writes the record, replacing the file atomically (a symbolic link keeps
// pointing at the replaced file). False when it could not be written or the
// file is read-only; the file is then as it was.
bool SaveSettings();
