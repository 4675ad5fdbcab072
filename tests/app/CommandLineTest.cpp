// The program's command line: its options, "--" before names that begin with "-", Qt's own
// options left for Qt, and the misuses that end with the usage on standard error.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace
{

using Action = CommandLine::Action;

// The arguments leave out the program's own name. The row's name doubles as part of the test's
// name.
struct CommandLineCase {
    const char *name;
    QStringList arguments;
    Action action;
    QStringList files;
    const char *problemContains = "";
};

class CommandLineParse : public ::testing::TestWithParam<CommandLineCase>
{
};

} // namespace

TEST_P(CommandLineParse, ReadsWhatWasAsked)
{
    const CommandLineCase &row = GetParam();
    const CommandLine line = parseCommandLine(row.arguments);
    EXPECT_EQ(line.action, row.action);
    EXPECT_EQ(line.files, row.files);
    // A substring is enough, so a message may be reworded as long as it still names the refused
    // option.
    EXPECT_TRUE(line.problem.contains(QString::fromUtf8(row.problemContains))) << line.problem.toStdString();
    // Ties the message to the action both ways: a misuse has to explain itself, and an action that
    // can go ahead must leave the problem empty.
    EXPECT_EQ(line.problem.isEmpty(), row.action != Action::Misuse);
}

// The lambda makes each row's name the suffix of its test, so names must be unique and hold just
// letters, digits and underscores. Only the first "--" ends the options: {"a", "--", "--"} opens
// "a" and a file called "--". A Qt option drops out together with its value, so {"-platform",
// "offscreen", "a"} opens just "a", while "-platform" with nothing after it is a misuse.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineParse,
    ::testing::Values(
        CommandLineCase{"Nothing", {}, Action::Open, {}},
        CommandLineCase{"Files", {"a.quillmarigold", "dir/b"}, Action::Open, {"a.quillmarigold", "dir/b"}},
        CommandLineCase{"Help", {"--help"}, Action::Help, {}},
        CommandLineCase{"ShortHelp", {"-h"}, Action::Help, {}},
        CommandLineCase{"HelpAfterAFile", {"a", "--help"}, Action::Help, {}},
        CommandLineCase{"Version", {"--version"}, Action::Version, {}},
        CommandLineCase{"UnknownLong", {"--frobnicate"}, Action::Misuse, {}, "--frobnicate"},
        CommandLineCase{"UnknownShort", {"a", "-x"}, Action::Misuse, {}, "-x"},
        CommandLineCase{"ADashAlone", {"-"}, Action::Misuse, {}, "-"},
        CommandLineCase{
            "DashedNamesAfterTheEnd", {"--", "-notes", "--help"}, Action::Open, {"-notes", "--help"}},
        CommandLineCase{"OnlyTheFirstEndCounts", {"a", "--", "--"}, Action::Open, {"a", "--"}},
        CommandLineCase{"QtOptionWithValue", {"-platform", "offscreen", "a"}, Action::Open, {"a"}},
        CommandLineCase{"QtOptionTwoDashes", {"--style", "Fusion", "a"}, Action::Open, {"a"}},
        CommandLineCase{"QtOptionJoined", {"-style=Fusion"}, Action::Open, {}},
        CommandLineCase{"QtOptionAlone", {"-reverse", "a"}, Action::Open, {"a"}},
        CommandLineCase{"QtOptionWithoutItsValue", {"-platform"}, Action::Misuse, {}, "-platform"},
        CommandLineCase{"NewEntry", {"--new-entry"}, Action::NewEntry, {}},
        CommandLineCase{"NewEntryWithMore", {"--new-entry", "x"}, Action::Misuse, {}, "--new-entry"},
        CommandLineCase{"LookupWithoutName", {"--lookup"}, Action::Misuse, {}, "--lookup"},
        CommandLineCase{"LookupWithTwoNames", {"--lookup", "a", "b"}, Action::Misuse, {}, "--lookup"},
        CommandLineCase{"AServiceFormAfterAFile", {"a", "--lookup", "b"}, Action::Misuse, {}, "--lookup"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CommandLine, TheLookupNameIsTakenAsItIsAndTheUsageNamesEveryForm)
{
    // The argument after --lookup is taken whole, even with a leading dash and spaces, and needs
    // no "--" before it. The table has no column for lookupName, so the successful lookup is
    // checked here.
    const CommandLine line = parseCommandLine(QStringList{"--lookup", "-Wi-Fi at home"});
    EXPECT_EQ(line.action, Action::Lookup);
    EXPECT_EQ(line.lookupName, QStringLiteral("-Wi-Fi at home"));
    const QString usage = commandLineUsage();
    for (const char *form : {"--new-entry", "--lookup NAME", "--help", "--version", "-- FILE"})
        EXPECT_TRUE(usage.contains(QLatin1String(form))) << form;
    EXPECT_TRUE(usage.endsWith(u'\n'));
}
