// platform.h -- the system headers the front end needs, once: on Windows
// windows.h without its min and max macros and its rarely used parts, and
// the C runtime's low-level I/O; elsewhere the POSIX ones. Only the shared
// front-end code includes it.

#ifndef D88_TOOL_COMMON_PLATFORM_H
#define D88_TOOL_COMMON_PLATFORM_H

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#endif
