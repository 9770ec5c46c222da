// Serves a tree document as an executor's monitor server until stdin closes, for trying the
// monitor by hand: `fake_executor_serve tree.xml` prints the port, then plays a short run of
// statuses over the first uids of the document, round and round. Each tree's blackboard holds
// the step counter and a pose; a line "breakpoint UID" on stdin announces a reached breakpoint.
#include "fake_executor.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::uint16_t> Uids(const std::string& xml)
{
    std::vector<std::uint16_t> uids;
    const std::regex uid("_uid=\"([0-9]{1,5})\"");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), uid); it != std::sregex_iterator();
         ++it) {
        const unsigned long value = std::stoul((*it)[1].str());
        if (value <= 0xFFFF)
            uids.push_back(static_cast<std::uint16_t>(value));
    }
    return uids;
}

std::vector<std::string> TreeIds(const std::string& xml)
{
    std::vector<std::string> ids;
    const std::regex tree("<BehaviorTree ID=\"([^\"]+)\"");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), tree); it != std::sregex_iterator();
         ++it)
        ids.push_back((*it)[1].str());
    return ids;
}

std::string Blackboard(const std::vector<std::string>& trees, std::size_t step)
{
    nlohmann::json value = nlohmann::json::object();
    for (const std::string& tree : trees) {
        value[tree] = { { "step", step }, { "target", "kitchen" },
            { "pose", { { "x", 0.5 * double(step % 20) }, { "y", 1.25 } } } };
    }
    const std::vector<std::uint8_t> bytes = nlohmann::json::to_msgpack(value);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::cerr << "usage: fake_executor_serve TREE.xml\n";
        return 2;
    }
    std::ifstream file(argv[1]);
    std::stringstream text;
    text << file.rdbuf();
    if (!file) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    const std::string xml = text.str();
    const std::vector<std::uint16_t> uids = Uids(xml);
    const std::vector<std::string> trees = TreeIds(xml);

    sapla::testing::FakeExecutor fake;
    fake.setKeepRequests(false);
    fake.setTreeXml(xml);
    std::cout << fake.port() << std::endl;

    std::jthread player([&](std::stop_token stop) {
        std::vector<std::uint8_t> previous(uids.size(), 0);
        for (std::size_t step = 0; !stop.stop_requested(); ++step) {
            const std::uint64_t stamp = step * 700'000; // microseconds since the first step
            std::string changes;
            // Each node runs, then finishes (every third one fails), then goes idle after it.
            std::vector<std::pair<std::uint16_t, std::uint8_t>> statuses;
            for (std::size_t i = 0; i < uids.size(); ++i) {
                const std::size_t phase = (step + uids.size() - i) % (uids.size() + 2);
                const std::uint8_t finished = i % 3 == 2 ? 3 : 2;
                const std::uint8_t status = phase == 0 ? 1 : phase == 1 ? finished : finished + 10;
                statuses.emplace_back(uids[i], status);
                // A recording sees the idle-after-result values as plain IDLE, as executors send.
                const std::uint8_t recorded = status > 10 ? 0 : status;
                if (recorded != previous[i])
                    changes
                        += sapla::testing::FakeExecutor::TransitionBody(stamp, uids[i], recorded);
                previous[i] = recorded;
            }
            // Start and stop alternate: an odd count of toggles means the client records.
            const bool recording = fake.count(sapla::Monitor::TOGGLE_RECORDING) % 2 == 1;
            if (recording && !changes.empty())
                fake.pushTransitions(changes);
            fake.setStatusBody(sapla::testing::FakeExecutor::StatusBody(statuses));
            fake.setBlackboardBody(Blackboard(trees, step));
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
        }
    });
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        std::string uid;
        if (words >> command >> uid && command == "breakpoint")
            fake.publishBreakpoint(uid);
    }
    return 0;
}
