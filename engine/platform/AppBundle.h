#pragma once

#include <QString>

// Where the app bundle's files are: Tovik.app/Contents/MacOS holds the executable and
// Tovik.app/Contents/Resources everything the app loads by name.
namespace AppBundle {

// The bundle's Resources folder. TOVIK_RESOURCES_DIR, when set, takes its place (tests and
// tools that run outside the bundle use it).
QString resourcesPath();

// A file inside the Resources folder, e.g. resourcePath("Helpers/codex").
QString resourcePath(const QString &relativePath);

// The bundle's short version string, or "unknown".
QString shortVersion();

} // namespace AppBundle
