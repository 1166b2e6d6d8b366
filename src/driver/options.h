// The command line: minfalse [OPTIONS] INSTANCE, GNU style. Options come
// before or after the instance path, in any order (--name=value or --name
// value; -j N, -jN and bundled short flags such as -vj2); after "--" every
// argument is a path, even one starting with '-'. "-" alone is a path too
// (the driver reads it as standard input). The options, their ranges and
// their help text are one table in options.cpp.
#pragma once

#include <string>

#include "run/settings.h"

namespace minfalse {

enum class command_line {
    RUN,      // out holds the settings, out.instance the path
    HELP,     // message holds the help text, or the tunables' (stdout, status 0)
    VERSION,  // message holds the version line (stdout, status 0)
    ERROR,    // message holds the lines to write (stdout, status 255)
};

// Reads argv[1..argc-1] into out (which keeps its defaults for the options
// not given; --time-limit=0 sets cpu_limit and print_start to
// UNLIMITED_CPU_SECONDS). Every text in message is whole lines, each ending
// in '\n', ready to be written as it is; message is cleared on RUN.
//  * an unknown option, a missing value, a value that is not a number, is
//    negative or is out of the option's range, a value given to a flag:
//    one line "c OPTION: PROBLEM" then the usage text;
//  * --set NAME=VALUE with no '=', an unknown name, a value that is not a
//    whole number or is out of the tunable's range (run/tunables.h): one
//    line "c --set: PROBLEM" alone (the usage does not list the tunables;
//    the line names what is wrong, and an unknown name --help-tunables);
//  * no instance, or more than one: one line saying so ("c no instance
//    given", "c more than one instance: a.cnf b.cnf"), then the usage text,
//    whose first line is "c Usage: PROGRAM <instance>" (PROGRAM = argv[0]).
// --help, --help-tunables and --version answer at once, whatever follows
// them, paths included; an option error met before them wins. argv[0] may be null (then
// "minfalse" stands for it).
command_line parse_command_line(int argc, char** argv, run_settings& out, std::string& message);

// "c Usage: PROGRAM <instance>" and one "c" line per option.
std::string usage_text(const char* program);

// The version line, "c minfalse VERSION".
std::string version_line();

}  // namespace minfalse
