#include "usage_error.h"

#include <iostream>
#include <vector>

namespace {

// A word that looks like an option: "-x" or "--xyz", not "-" alone nor a
// negative number.
bool LooksLikeOption(const std::string& word) {
    if (word.size() < 2 || word[0] != '-') return false;
    return !(word[1] >= '0' && word[1] <= '9');
}

// The name of the command line's deepest command that was given ("usernet-sim
// set"), for the line's start.
std::string CommandName(const CLI::App& app) {
    std::string name = app.get_name();
    const CLI::App* at = &app;
    for (;;) {
        const std::vector<CLI::App*> parsed = at->get_subcommands();
        if (parsed.empty()) return name;
        at = parsed.back();
        name += " " + at->get_name();
    }
}

std::string Quoted(const std::string& word) {
    return "'" + word + "'";
}

}  // namespace

// The program's commands ("create, set, ..."), or empty when it has none.
std::string CommandList(const CLI::App& app) {
    std::string list;
    for (const CLI::App* sub :
         app.get_subcommands([](const CLI::App* sub) { return !sub->get_name().empty(); })) {
        list += (list.empty() ? "" : ", ") + sub->get_name();
    }
    return list;
}

std::string UsageProblem(const CLI::App& app, const CLI::ParseError& error) {
    const std::vector<std::string> left = app.remaining(true);
    for (const std::string& word : left) {
        if (LooksLikeOption(word)) {
            const std::size_t equals = word.find('=');
            return "unknown option " + Quoted(word.substr(0, equals));
        }
    }
    const std::string commands = CommandList(app);
    if (!commands.empty() && app.get_subcommands().empty()) {
        if (!left.empty()) return "unknown command " + Quoted(left.front()) + " (" + commands + ")";
        if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
            return "no command given: one of " + commands;
        }
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr && !left.empty()) {
        return "unexpected argument " + Quoted(left.front());
    }
    if (const auto* mismatch = dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
        // "--node: 1 required K missing": an option given without its value.
        const std::string what = mismatch->what();
        const std::size_t colon = what.find(':');
        if (colon != std::string::npos && what.size() > 8 &&
            what.compare(what.size() - 8, 8, " missing") == 0) {
            return what.substr(0, colon) + " wants a value";
        }
    }
    std::string text = error.what();
    // CLI11's own texts may run over lines; one line is wanted.
    for (char& c : text) {
        if (c == '\n') c = ' ';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

int ReportUsageError(const CLI::App& app, const CLI::ParseError& error) {
    return ReportUsageProblem(CommandName(app), UsageProblem(app, error));
}

int ReportUsageProblem(const std::string& command, const std::string& problem) {
    std::cerr << command << ": " << problem << ". Try '--help'.\n";
    return kUsageExitStatus;
}
