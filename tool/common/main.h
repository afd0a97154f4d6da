// main.h -- how each tool starts: its entry point, which takes the command
// line as UTF-8 on every platform, and the signals it sets.
//
// On Windows the narrow command line holds only what the system's ANSI code
// page can spell, so a name in Japanese on an English system (or any name
// outside that code page) would arrive as question marks. The tools start at
// wmain there instead and turn the wide command line into UTF-8; every path
// is taken back to the file system as UTF-8 (paths.h).

#ifndef D88_TOOL_COMMON_MAIN_H
#define D88_TOOL_COMMON_MAIN_H

namespace tool {

#ifdef _WIN32
int runWithUtf8Arguments(int argc, wchar_t** argv, int (*run)(int, char**));
/*
     Calls run with the arguments of wmain converted to UTF-8, and returns
   what it returns. argv[0] alone is converted to the ANSI code page, as the
   narrow command line gives it: it is only ever shown, in a usage line.
*/
#endif

void ignoreWriteSignals();
/*
     Sets SIGPIPE and SIGXFSZ (where the system has them) to be ignored for
   the rest of the process, so that a closed pipe or a file-size limit makes
   a write fail, which the tool reports, instead of ending the process in the
   middle of its work. Every tool's run calls it first. (SIGINT, SIGTERM and
   SIGHUP keep their actions; a new file under a temporary name, new_file.h,
   adds a handler that removes it, then ends the process as they would.)
*/

}  // namespace tool

// The entry point of a tool whose run is `run`, a function
// int run(int argc, char** argv) that gets the command line in UTF-8.
#ifdef _WIN32
#define D88_TOOL_MAIN(run)                                                                         \
    int wmain(int argc, wchar_t** argv)                                                            \
    {                                                                                              \
        return tool::runWithUtf8Arguments(argc, argv, run);                                        \
    }
#else
#define D88_TOOL_MAIN(run)                                                                         \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        return run(argc, argv);                                                                    \
    }
#endif

#endif
