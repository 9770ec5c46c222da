/*
 * Runs the checks for model names, port names and port values over tables of inputs and compares
 * the exact message, where an empty message means the input is accepted. Each table goes through a
 * helper that reduces a check's result to one string, so a single comparison covers both verdict
 * and wording. The port-name table is then extended and run again, to hold the reader's quick
 * yes-or-no test to the verdicts of the full check.
 */
#include "sapla2/validation.h"

#include "port_name.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

struct Case
{
    std::string input;
    std::string error; // empty: valid
};

// error() is read only when the result converts to false, so a refusal needs a non-empty message
// to show up as one here.
std::string Result(const sapla::Valid& result)
{
    return result ? std::string() : result.error();
}

void Check(
    const std::function<sapla::Valid(const std::string&)>& check, const std::vector<Case>& cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(Result(check(c.input)), c.error) << "input: [" << c.input << "]";
}

const std::string Reserved = "Reserved value: the words \"name\" and \"ID\" should not be used.";

TEST(Validation, ModelName)
{
    const std::string word = "Invalid model name: use only letters, digits and underscores.";
    // The forbidden word is matched whole and by case: "root" passes, and "Root " fails on its
    // space instead. A leading digit is fine here, unlike in port names.
    Check(sapla::CheckModelName,
        {
            { "", "Model name can not be empty" },
            { "Root", "The name 'Root' is forbidden" },
            { "root", "" },
            { "3D", "" },
            { "_Move_2", "" },
            { "My Node", word },
            { "Na\xc3\xafve", word },
            { "a-b", word },
            { "Root ", word },
        });
}

TEST(Validation, PortName)
{
    const std::string word = "Use only letters, digits and underscore.";
    // "9 a" breaks two rules and gets the message about characters, so that rule comes before the
    // one on leading digits.
    std::vector<Case> cases = {
        { "", "Can not be empty." },
        { "_fullpath", "" },
        { "__autoremap", "" },
        { "_uid", "" },
        { "_x", "" },
        { "goal", "" },
        { "Name", "" },
        { "2x", "Must not start with digits." },
        { "x2", "" },
        { "caf\xc3\xa9", word },
        { "a b", word },
        { "{a}", word },
        { "9 a", word },
    };
    for (const char* reserved :
        { "ID", "name", "_description", "_skipIf", "_successIf", "_failureIf", "_while",
            "_onSuccess", "_onFailure", "_onHalted", "_post", "_autoremap", "__shared_blackboard" })
        cases.push_back({ reserved, Reserved });
    Check(sapla::CheckPortName, cases);
    // The reader's quick test gives the same verdict.
    for (const char* extra : { "I", "IDs", "n", "names", "_", "__", "_post_", "x_ID" })
        cases.push_back({ extra, "" });
    for (const Case& c : cases) {
        EXPECT_EQ(sapla::detail::IsPortName(c.input), c.error.empty())
            << "input: [" << c.input << "]";
        EXPECT_EQ(sapla::detail::IsPortName(c.input), bool(sapla::CheckPortName(c.input)));
    }
}

TEST(Validation, PortValue)
{
    const std::string braces = "Blackboard values should start with '{' and end with '}'.";
    const std::string prefix = "Invalid port value:\n";
    // A '{' at the start or a '}' at the end makes the text a blackboard reference; braces in the
    // middle leave it plain. A line feed does not count as part of the name, so "{\n}" is empty.
    // The part after '@' is held to the reserved words while the part after '_' is not: "{@name}"
    // fails and "{_name}" passes.
    Check(sapla::CheckPortValue,
        {
            { "", "" },
            { "abc", "" },
            { "a {b} c", "" },
            { "{abc", braces },
            { "abc}", braces },
            { "{", braces },
            { "}", braces },
            { "{}", prefix + "Can not be empty." },
            { "{@}", prefix + "Value after `@`: Can not be empty." },
            { "{_}", prefix + "Value after `_`: Can not be empty." },
            { "{=}", "" },
            { "{_name}", "" },
            { "{_ID}", "" },
            { "{@target}", "" },
            { "{target}", "" },
            { "{name}", prefix + Reserved },
            { "{ID}", prefix + Reserved },
            { "{_skipIf}", "" },
            { "{__shared_blackboard}", "" },
            { "{_name_}", "" },
            { "{@name}", prefix + "Value after `@`: " + Reserved },
            { "{ab\ncd}", "" },
            { "{\n}", prefix + "Can not be empty." },
            { "{a b}", prefix + "Use only letters, digits and underscore." },
            { "{2x}", prefix + "Must not start with digits." },
            { "{@2x}", prefix + "Value after `@`: Must not start with digits." },
            { "{{x}}", prefix + "Use only letters, digits and underscore." },
        });
}

} // namespace
