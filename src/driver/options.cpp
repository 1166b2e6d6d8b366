#include "driver/options.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "run/tunables.h"

namespace minfalse {

namespace {

constexpr const char* VERSION = MINFALSE_VERSION;

// The most searches at once: far above any machine this runs on, low enough
// that one table per search stays small.
constexpr uint64_t MAX_JOBS = 1024;
// A CPU budget of 68 years: enough, and the arithmetic on it (ticks, the
// v-line point) never overflows.
constexpr uint64_t MAX_TIME_LIMIT = 2147483647;
// A petabyte: beyond any machine, and its bytes fit in 64 bits.
constexpr uint64_t MAX_MEMORY_MB = uint64_t{1} << 30;

// One option. A flag has no value_name; an option with one takes a whole
// number in min..max, or, with apply_text, a text of its own.
struct option_spec {
    const char* long_name;   // without the leading "--"
    char short_name;         // 0: none
    const char* value_name;  // nullptr: a flag
    uint64_t min, max;
    void (*apply)(run_settings&, uint64_t);  // nullptr for the options that answer at once
    const char* help;  // what it does; the range is written from min and max
    // HELP or VERSION: answered at once, with the text of answer_text.
    command_line answer = command_line::RUN;
    std::string (*answer_text)(const char* program) = nullptr;
    // The value as text: empty when applied, else the problem, told in one
    // line without the usage (its words name what is wrong).
    std::string (*apply_text)(run_settings&, std::string_view) = nullptr;
};

std::string version_answer(const char*) { return version_line(); }
std::string tunables_answer(const char*) { return tunables_help(); }

// A value as it goes into a message: long ones are cut.
std::string quoted(std::string_view value) {
    if (value.size() <= 40) return std::string(value);
    return std::string(value.substr(0, 40)) + "...";
}

// --set NAME=VALUE.
std::string set_from_text(run_settings& s, std::string_view text) {
    if (text.empty()) return "missing NAME=VALUE";
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0) return "not NAME=VALUE: " + quoted(text);
    const std::string_view name = text.substr(0, eq);
    if (find_tunable(name) == nullptr) return "unknown tunable: " + quoted(name) + " (--help-tunables lists them)";
    if (name == "sat-head-start") s.head_start_given = true;
    return set_tunable_text(s.tune, name, text.substr(eq + 1));
}

const option_spec OPTIONS[] = {
    {"seed", 0, "N", 0, UINT32_MAX, [](run_settings& s, uint64_t v) { s.seed = static_cast<uint32_t>(v); },
     "seed of the random sequence (default 1)"},
    {"time-limit", 0, "S", 0, MAX_TIME_LIMIT,
     [](run_settings& s, uint64_t v) {
         // 0 is no limit at all: no end by time, and so no print point
         // (the v line of the best comes with a final answer or at a stop).
         s.cpu_limit = v == 0 ? UNLIMITED_CPU_SECONDS : static_cast<int64_t>(v);
         s.print_start = v == 0 ? UNLIMITED_CPU_SECONDS : print_start_for(s.cpu_limit);
     },
     "CPU seconds for the whole run, reading included, 0 for no limit (default 296)"},
    {"jobs", 'j', "N", 0, MAX_JOBS, [](run_settings& s, uint64_t v) { s.jobs = static_cast<int>(v); },
     "searches at once, 0 for one per online core (default 1)"},
    {"deterministic", 0, nullptr, 0, 0, [](run_settings& s, uint64_t) { s.deterministic = true; },
     "-j: the searches exchange their bests at fixed points of their work, so that the group's output "
     "depends on its inputs alone (not with MPI)"},
    {"memory-limit", 0, "MB", 0, MAX_MEMORY_MB,
     [](run_settings& s, uint64_t v) {
         s.memory_limit_given = true;
         s.memory_limit_mb = v;
     },
     "memory budget of each search in MB, 0 for none (default: the process's ulimit -v or cgroup limit); near "
     "it the SAT solver stops and frees its memory, and the local search goes on"},
    {"no-sat", 0, nullptr, 0, 0,
     [](run_settings& s, uint64_t) {
         s.sat = false;
         s.cnf_sat = false;
     },
     "weighted formulas: the local search alone, without the SAT solver beside it"},
    {"sat", 0, nullptr, 0, 0,
     [](run_settings& s, uint64_t) {
         s.sat = true;
         s.cnf_sat = true;
     },
     "CNF formulas: every clause a soft clause of weight 1, with the SAT solver beside the search "
     "(lower bounds, OPTIMUM FOUND when proved); weighted formulas have it anyway"},
    {"verbose", 'v', nullptr, 0, 0, [](run_settings& s, uint64_t) { s.verbose = true; },
     "a progress line about once per CPU second"},
    {"set", 0, "NAME=VALUE", 0, 0, nullptr,
     "sets a tunable of the search or of the SAT solver (repeatable; the last of a name wins)", command_line::RUN,
     nullptr, set_from_text},
    {"help-tunables", 0, nullptr, 0, 0, nullptr, "the tunables: each with its default, range and meaning",
     command_line::HELP, tunables_answer},
    {"help", 'h', nullptr, 0, 0, nullptr, "this text", command_line::HELP, usage_text},
    {"version", 0, nullptr, 0, 0, nullptr, "the version", command_line::VERSION, version_answer},
};

const option_spec* find_long(std::string_view name) {
    for (const option_spec& o : OPTIONS)
        if (name == o.long_name) return &o;
    return nullptr;
}

const option_spec* find_short(char c) {
    for (const option_spec& o : OPTIONS)
        if (o.short_name != 0 && o.short_name == c) return &o;
    return nullptr;
}

std::string display_name(const option_spec& o) { return std::string("--") + o.long_name; }

// The value of o from its text; an empty result, or the problem in words.
std::string read_value(const option_spec& o, std::string_view text, uint64_t& value) {
    if (text.empty()) return "missing value";
    bool negative = text[0] == '-';
    std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty()) return "not a number: " + quoted(text);
    for (char c : digits)
        if (c < '0' || c > '9') return "not a number: " + quoted(text);
    if (negative) return "negative: " + quoted(text);
    uint64_t v = 0;
    bool too_big = false;
    for (char c : digits) {
        uint64_t d = static_cast<uint64_t>(c - '0');
        if (v > (UINT64_MAX - d) / 10) {
            too_big = true;
            break;
        }
        v = v * 10 + d;
    }
    if (too_big || v < o.min || v > o.max)
        return "out of range (" + std::to_string(o.min) + " to " + std::to_string(o.max) + "): " + quoted(text);
    value = v;
    return {};
}

const char* program_name(char** argv) { return argv != nullptr && argv[0] != nullptr ? argv[0] : "minfalse"; }

// The instances of a command line that has more than one, as its first
// line says: a shell pattern can name thousands, so only the first few.
std::string named_instances(const std::vector<const char*>& instances) {
    constexpr size_t SHOWN = 3;
    std::string text;
    for (size_t i = 0; i < instances.size() && i < SHOWN; ++i) {
        text += ' ';
        text += quoted(instances[i]);
    }
    if (instances.size() > SHOWN) {
        text += " ... (";
        text += std::to_string(instances.size());
        text += " in all)";
    }
    return text;
}

}  // namespace

std::string usage_text(const char* program) {
    std::string text = std::string("c Usage: ") + program + " <instance>\n";
    text += "c <instance>: a DIMACS CNF or WCNF file, plain or compressed; - reads standard input\n";
    text += "c Options, before or after the instance (after --, every argument is a path):\n";
    for (const option_spec& o : OPTIONS) {
        std::string left = o.short_name != 0 ? std::string("-") + o.short_name + ", " : std::string("    ");
        left += display_name(o);
        if (o.value_name != nullptr) left += std::string("=") + o.value_name;
        left.resize(std::max<size_t>(left.size() + 2, 22), ' ');
        text += "c   " + left + o.help;
        if (o.value_name != nullptr && o.apply_text == nullptr)
            text += "; " + std::to_string(o.min) + " to " + std::to_string(o.max);
        text += "\n";
    }
    return text;
}

std::string version_line() { return std::string("c minfalse ") + VERSION + "\n"; }

command_line parse_command_line(int argc, char** argv, run_settings& out, std::string& message) {
    message.clear();
    const char* program = program_name(argv);
    auto fail = [&](const std::string& option, const std::string& problem) {
        message = "c " + option + ": " + problem + "\n" + usage_text(program);
        return command_line::ERROR;
    };
    // Applies o with its value text (nullptr: none given); ERROR or RUN.
    auto apply = [&](const option_spec& o, const std::string& shown, const char* text) {
        uint64_t value = 0;
        if (o.apply_text != nullptr) {
            std::string problem = o.apply_text(out, text != nullptr ? text : "");
            if (problem.empty()) return command_line::RUN;
            message = "c " + shown + ": " + problem + "\n";
            return command_line::ERROR;
        }
        if (o.value_name != nullptr) {
            if (text == nullptr) return fail(shown, "missing value");
            std::string problem = read_value(o, text, value);
            if (!problem.empty()) return fail(shown, problem);
        }
        if (o.answer != command_line::RUN) {
            message = o.answer_text(program);
            return o.answer;
        }
        o.apply(out, value);
        return command_line::RUN;
    };
    // GNU style: options and the path in any order (a script that adds an
    // option at the end of a command line gets what it asked for), and
    // after "--" every argument is a path. "-" alone is a path: standard
    // input.
    std::vector<const char*> instances;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (options_done || arg[0] != '-' || arg[1] == '\0') {
            instances.push_back(arg);
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            options_done = true;
            continue;
        }
        if (arg[1] == '-') {
            std::string_view body(arg + 2);
            size_t eq = body.find('=');
            std::string_view name = body.substr(0, eq);
            const option_spec* o = find_long(name);
            if (o == nullptr) return fail("--" + std::string(name), "unknown option");
            const char* text = nullptr;
            if (eq != std::string_view::npos) {
                if (o->value_name == nullptr) return fail(display_name(*o), "takes no value");
                text = arg + 2 + eq + 1;
            } else if (o->value_name != nullptr && i + 1 < argc) {
                text = argv[++i];
            }
            command_line r = apply(*o, display_name(*o), text);
            if (r != command_line::RUN) return r;
        } else {
            // Short options, bundled: -vj4 is -v -j 4.
            for (const char* c = arg + 1; *c != '\0'; ++c) {
                const option_spec* o = find_short(*c);
                std::string shown = std::string("-") + *c;
                if (o == nullptr) return fail(shown, "unknown option");
                const char* text = nullptr;
                if (o->value_name != nullptr) {
                    if (c[1] != '\0') text = c + 1;
                    else if (i + 1 < argc) text = argv[++i];
                }
                command_line r = apply(*o, shown, text);
                if (r != command_line::RUN) return r;
                if (o->value_name != nullptr) break;  // the rest of the word was its value
            }
        }
    }
    if (instances.size() != 1) {
        message = instances.empty() ? std::string("c no instance given\n")
                                    : "c more than one instance:" + named_instances(instances) + "\n";
        message += usage_text(program);
        return command_line::ERROR;
    }
    out.instance = instances.front();
    // --sat asks for a proof: the SAT solver's first turn comes at once
    // (small unweighted formulas are proved in a hundredth of a second,
    // where the search's head start would make it a tenth), unless
    // --set sat-head-start says otherwise.
    if (out.cnf_sat && !out.head_start_given) out.tune.sat_head_start = 0;
    return command_line::RUN;
}

}  // namespace minfalse
