#pragma once

#include <QObject>

#include <memory>
#include <vector>

/** Runs each Qt Test object in turn inside one application, with an empty settings file and
    test-mode standard folders of its own; the exit code for main. */
int RunQtTests(int argc, char** argv, std::vector<std::unique_ptr<QObject>> tests);

/// The main of a test program made of several test classes.
#define SAPLA_QT_TEST_MAIN(...)                                                                    \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        return RunQtTests(argc, argv, sapla_test::Make<__VA_ARGS__>());                            \
    }

namespace sapla_test {
template <typename... Tests> std::vector<std::unique_ptr<QObject>> Make()
{
    std::vector<std::unique_ptr<QObject>> tests;
    (tests.emplace_back(std::make_unique<Tests>()), ...);
    return tests;
}
} // namespace sapla_test
