// One program for the hooks widget tests, each class in its own temporary settings.
#include "hooks_widgets_fixture.h"

#include <iterator>

int main(int argc, char** argv)
{
    std::vector<std::unique_ptr<QObject>> tests;
    for (auto make : { HooksPanelTests, HookDialogTests, HookDecorationTests, HookAnswerTests }) {
        auto some = make();
        tests.insert(tests.end(), std::make_move_iterator(some.begin()),
            std::make_move_iterator(some.end()));
    }
    return RunQtTests(argc, argv, std::move(tests));
}
